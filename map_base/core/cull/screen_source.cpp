/*
 * Runs the source's filter to fill the key list, then publishes a snapshot of the view for other
 * threads to query. Update builds the snapshot locally and swaps it in under the write lock; the
 * queries copy it out under the read lock and do their geometry afterwards. Initialize has to come
 * first, as it creates the lock that both sides use.
 */
#include "map_base/core/cull/screen_source.h"

#include <string.h>

#include "map_base/core/cull/view_covering.h"
#include "map_base/core/grid/cull_collector.h"
#include "map_base/core/keys/grid_key.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {

namespace {
constexpr int32_t kQuadCorners = 4;

// A quadrilateral without area (none copied yet) shows nothing.
bool HasArea(const ViewQuad& quad) {
  // Shoelace sum, twice the signed area. The unit square gives 0 + 1 + 1 + 0 = 2, or -2 in the
  // other winding, so only zero is tested.
  double twice_area = 0;
  for (int32_t i = 0; i < kQuadCorners; ++i) {
    const ViewPoint& a = quad.p[i];
    const ViewPoint& b = quad.p[(i + 1) % kQuadCorners];
    twice_area += a.x * b.y - b.x * a.y;
  }
  return twice_area != 0;
}

}  // namespace

ScreenSource::ScreenSource() = default;

ScreenSource::~ScreenSource() {
  if (lock_) qtk::RWLockDestroy(lock_.get());
}

bool ScreenSource::Initialize(vitrel::Scene* scene) {
  SetScene(scene);
  // A second call keeps the existing lock, which readers may be holding.
  if (!lock_) {
    lock_ = std::make_unique<qtk::RWLock>();
    qtk::RWLockInit(lock_.get());
  }
  return true;
}

bool ScreenSource::Update(vitrel::VisitorParameter* param) {
  vitrel::Framework* framework = GetFramework();
  if (framework == nullptr && param != nullptr) framework = param->GetFramework();
  vitrel::StateMachine* states = framework ? framework->GetStateMachine() : nullptr;
  // The view copied by the last full update stays in force after this return.
  if (states == nullptr || !states->GetBool(vitrel::kBoolStateLogicProducedFrame)) return false;

  // A fresh collector for this call; the key list is the result here.
  CullCollector collector(this, GetScene(), nullptr);
  if (param != nullptr) {
    param->SetSlotA(&keys_);
    param->SetSlotC(&collector);
    SetCullInputs(param, GetDataType() >= 0 ? static_cast<uint32_t>(GetDataType()) : 0, &cull_settings_);
    // The sort cull casts this slot back to TileSource*, so the pointer must go in as exactly that
    // type.
    param->SetSlotF(static_cast<TileSource*>(this));
    if (vitrel::Visitor* filter = GetFilter()) filter->Visit(param);
    // The collector dies with this call.
    param->SetSlotC(nullptr);
  }

  // A family without a view leaves none behind.
  const VisibleArea& area = GetVisibleArea(param);
  ViewQuad copies[kViewQuadCount] = {};
  for (int32_t i = 0; i < kViewQuadCount; ++i) {
    if (area.families[i].known) copies[i] = area.families[i].quad;
  }
  const bool globe = states->GetBool(vitrel::kBoolStateGlobe);
  // Taken only now, so readers wait for a short copy and not for the filter run.
  qtk::RWLockWriteGuard guard(lock_.get());
  memcpy(quads_, copies, sizeof quads_);
  globe_ = globe;
  return true;
}

bool ScreenSource::IsKeyInView(uint64_t key, uint32_t data_type) {
  {
    // The inner scope frees the lock before GetViewQuad takes it again on the same thread.
    qtk::RWLockReadGuard guard(lock_.get());
    if (globe_) return true;
  }
  GridRect bounds;
  if (!GetGridKeyBounds(bounds, key, false)) return false;
  const ViewQuad quad = GetViewQuad(GetViewFamily(data_type));
  return HasArea(quad) && PolygonOverlapsIntRect(bounds, quad.p, kQuadCorners, nullptr);
}

ViewQuad ScreenSource::GetViewQuad(int32_t index) const {
  ViewQuad copy = {};
  if (index < 0 || index >= kViewQuadCount) return copy;
  qtk::RWLockReadGuard guard(lock_.get());
  copy = quads_[index];
  return copy;
}

bool ScreenSource::HasView(uint32_t data_type) const { return HasArea(GetViewQuad(GetViewFamily(data_type))); }

}  // namespace maco
