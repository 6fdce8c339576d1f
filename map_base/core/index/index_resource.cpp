/*
 * Moves an index tile through its load states and decides when its data is out of date. Update is
 * the per-frame step: it completes a parsed tile, or hands one that needs data to the loader of
 * its owner source. The base class judges age by the frame clock, while the derived class compares
 * batch versions and also owns the octree that its nodes go into. Settings and versions come
 * through the owner source, and without one a tile is neither requested nor expired.
 */
#include "map_base/core/index/index_resource.h"

#include <inttypes.h>

#include <memory>

#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/load/load_log.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"

namespace maco {

IndexBaseResource::IndexBaseResource() = default;

IndexBaseResource::~IndexBaseResource() = default;

bool IndexBaseResource::IsReady() { return GetState() == vitrel::kTileComplete; }

int64_t IndexBaseResource::NowMs() const {
  if (clock_) return clock_();
  vitrel::Framework* framework = source_ != nullptr ? source_->GetFramework() : nullptr;
  return framework != nullptr ? framework->GetFrameRecord().logic_begin_ms.load() : 0;
}

void IndexBaseResource::Update(vitrel::VisitorParameter* /*parameter*/) {
  const int32_t state = GetState();
  if (state == vitrel::kTileExpanded) {
    SetState(vitrel::kTileComplete);
    return;
  }
  TileLoader* loader = source_ != nullptr ? source_->GetLoader() : nullptr;
  if (state == vitrel::kTileRequested && loader != nullptr) {
    HttpDataObserver* cache = loader->GetDataCache(data_type_);
    // Only a version strictly above the stamp ends the wait; at an equal version the resource
    // stays requested.
    if (cache != nullptr && cache->GetVersion() > GetVersionStamp()) SetState(vitrel::kTileNeedsData);
  }
  // The state is read again because the step above may have just changed it, so the request goes
  // out in the same frame.
  if (GetState() == vitrel::kTileNeedsData && loader != nullptr) loader->RequestData(this);
}

bool IndexBaseResource::IsExpired() {
  TileSourceAttr* attributes = source_ != nullptr ? source_->GetSourceAttr() : nullptr;
  if (attributes == nullptr) return false;
  // Whole seconds, rounded down. With neither clock nor framework this is 0, and a positive
  // request time then counts as fresh.
  const int32_t now = static_cast<int32_t>(NowMs() / kIndexMsPerSecond);
  const int32_t request_time = attributes->GetRequestDataTime();
  const int32_t interval = attributes->GetRequestValue();
  // A request stamped after the frame time is fresh: the difference would
  // wrap as an unsigned count and ask for a reload every frame.
  if (now < request_time) return false;
  const int64_t elapsed = static_cast<int64_t>(now) - request_time;
  // A request time of 940 with an interval of 60 is still fresh at 999 and expires at 1000.
  const bool expired = elapsed >= interval;
  if (expired) {
    MACO_LOAD_LOGI(kIndexLogTagCustom, "[this=%p]Time Expired, requestDatatime = %u, curtime = %u, m_expireTime = %d",
                   static_cast<void*>(this), static_cast<uint32_t>(request_time), static_cast<uint32_t>(now), interval);
  }
  return expired;
}

void IndexBaseResource::SetBatchVersion(int32_t version) { batch_version_.store(version, std::memory_order_release); }

IndexResource::IndexResource(const vitrel::Vector3d& minimum, const vitrel::Vector3d& maximum) {
  // Building here gives the octree its root before any AddIndexNode, which would otherwise drop
  // its nodes.
  octree_.Build(minimum, maximum, kIndexOctreeMaxDepth);
}

IndexResource::~IndexResource() = default;

void IndexResource::AddIndexNode(IndexNode* node) {
  if (node == nullptr) return;
  octree_.Insert(std::make_unique<IndexOctreeElement>(node));
}

void IndexResource::SetBatchVersion(int32_t version) {
  IndexBaseResource::SetBatchVersion(version);
  // The call is virtual, so an attached IndexResource passes the version on to its own attached
  // object; such a chain must not lead back to itself.
  if (IndexBaseResource* attached = GetAttachedObject()) attached->SetBatchVersion(version);
}

bool IndexResource::IsExpired() {
  TileSourceAttr* attributes = GetOwnerSource() != nullptr ? GetOwnerSource()->GetSourceAttr() : nullptr;
  const int32_t global = attributes != nullptr ? static_cast<int32_t>(attributes->GetDataVersion(GetDataType())) : 0;
  const int32_t batch = GetBatchVersion();
  // Batch 7 against global 8 is expired, and so is 7 against 6, since any difference counts. A 0
  // on either side means no version is known and keeps the tile.
  const bool expired = batch != 0 && global != batch && global >= 1;
  if (expired) {
    MACO_LOAD_LOGI(kIndexLogTagBmd,
                   "[this=%p]BatchVersion Expired\xEF\xBC\x9A%d, %" PRIu64 ", BatchVersion=%d, globalBatchVersion=%d ",
                   static_cast<void*>(this), GetDataType(), GetGridKey(), batch, global);
  }
  return expired;
}

}  // namespace maco
