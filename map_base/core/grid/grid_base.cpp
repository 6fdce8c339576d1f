/*
 * Moves a tile's resource on by one step per update and judges when the grid can be dropped. Touch
 * stamps the grid and fills an empty one, and the expiry test later works from that stamp. Update
 * hands the current resource to UpdateImp, whose choice rests on the resource's state alone, so a
 * step that could not be taken is tried again on the next update. Loader, framework and data type
 * are all reached through the source.
 */
#include "map_base/core/grid/grid_base.h"

#include <atomic>

#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_links.h"
#include "render/base/log.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"

namespace maco {

namespace {
// The last-commit time lies one millisecond past the commit.
constexpr int64_t kCommitTimeOffsetMs = 1;
constexpr char kGridLogTag[] = "maps";
}  // namespace

GridBase::GridBase(TileSource* source) : source_(source) {}

GridBase::~GridBase() = default;

// Grids touched in the same logic frame get the same stamp, however long the frame takes.
int64_t GridBase::FrameTime() const {
  vitrel::Framework* framework = source_ ? SourceFramework(source_) : nullptr;
  if (framework == nullptr) return vitrel::EngineTimeMillis();
  return framework->GetFrameRecord().logic_begin_ms.load();
}

bool GridBase::Touch() {
  SetTime(FrameTime());
  if (vitrel::GraphicsResource* resource = CurrentResource()) {
    return resource->GetState() == vitrel::kTileComplete;
  }
  // The base CreateResource gives null, so such a grid stays empty and comes here on each Touch.
  // `created` keeps its reference until SetResource has returned.
  vitrel::SmartPtr<vitrel::GraphicsResource> created = CreateResource();
  SetResource(created.Get());
  return false;
}

bool GridBase::IsExpired(int64_t now_ms, float factor) {
  // Both counts are atomic loads with acquire order: a reference released on
  // another thread is seen together with everything that thread did before.
  if (GetRefCount() != vitrel::kRefCountBias) return false;
  if (!IsTimeExpired(now_ms, factor)) return false;
  vitrel::GraphicsResource* resource = CurrentResource();
  // A resource that someone else still holds, for instance while it is being loaded, keeps the
  // grid from expiring even when its time is up.
  return resource == nullptr || resource->GetRefCount() == vitrel::kRefCountBias;
}

void GridBase::CollectIfComplete(std::vector<vitrel::SmartPtr<vitrel::GraphicsResource>>* list) {
  vitrel::GraphicsResource* resource = GetCompleteResource();
  if (list != nullptr && resource != nullptr) list->emplace_back(resource);
}

vitrel::GraphicsResource* GridBase::GetCompleteResource() const {
  vitrel::GraphicsResource* resource = CurrentResource();
  return resource != nullptr && resource->GetState() == vitrel::kTileComplete ? resource : nullptr;
}

void GridBase::Update(vitrel::VisitorParameter* param) { UpdateImp(param, CurrentResource()); }

bool GridBase::RequestFromCache(bool skip, vitrel::GraphicsResource* resource) {
  TileLoader* loader = source_ ? SourceLoader(source_) : nullptr;
  const int32_t type = source_ ? SourceDataType(source_) : 0;
  if (skip || loader == nullptr || loader->GetDataCache(type) == nullptr) return true;
  loader->WaitInDataCache(type, resource);
  return false;
}

vitrel::SmartPtr<vitrel::GraphicsResource> GridBase::CreateResource() { return nullptr; }

void GridBase::UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) {
  (void)param;
  if (resource == nullptr || source_ == nullptr) return;
  switch (resource->GetState()) {
    case vitrel::kTileNeedsData:
    case vitrel::kTileNeedsOnline:
      // A source asks only for the tiles it still wants (those in view).
      if (!SourceWants(source_, this)) break;
      if (TileLoader* loader = SourceLoader(source_)) loader->RequestData(resource);
      break;
    case vitrel::kTileExpanded: {
      vitrel::Framework* framework = SourceFramework(source_);
      vitrel::ResourceQueue* queue = framework ? framework->GetResourceQueue() : nullptr;
      if (queue == nullptr) {
        // The state is left as it is, so the next update tries the commit again.
        VITREL_LOGE(kGridLogTag, "[this=%p] no resource queue to commit to", static_cast<void*>(this));
        break;
      }
      queue->Commit(resource, false);
      // Written after the commit: a thread that reads this time with acquire order also sees what
      // this thread did in Commit. A clock reading of 5000 is stored as 5001.
      framework->GetFrameRecord().last_commit_ms.store(vitrel::EngineTimeMillis() + kCommitTimeOffsetMs,
                                                       std::memory_order_release);
      break;
    }
    default:
      break;
  }
}

}  // namespace maco
