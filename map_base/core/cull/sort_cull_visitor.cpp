#include "map_base/core/cull/sort_cull_visitor.h"

#include <math.h>

#include <algorithm>
#include <vector>

#include "map_base/core/grid/cull_collector.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/key_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace maco {

namespace {
// The group is sorted only while the map changed in the last frame.
constexpr int32_t kSortWhileFramesBelow = 2;

struct SortEntry {
  int32_t level;
  float distance;
  uint64_t key;
  size_t index;
};

// The camera's position on the ground plane in world units; false without a
// camera.
bool FocusPoint(vitrel::VisitorParameter* param, double* x, double* y) {
  vitrel::Camera* camera = param->GetCamera();
  if (camera == nullptr && param->GetFramework() != nullptr) camera = param->GetFramework()->GetCamera();
  if (camera == nullptr) return false;
  const vitrel::Vector3f focus = vitrel::Vector3f::AddOffset(camera->GetEyePosition(), camera->GetOrigin());
  *x = focus.x;
  *y = focus.y;
  return true;
}

// Smaller level first; then nearer; then (with a focus) by key; then the
// place in the list, so that the order is total.
bool SortsBefore(const SortEntry& a, const SortEntry& b, bool has_focus) {
  if (a.level != b.level) return a.level < b.level;
  if (a.distance != b.distance) return a.distance < b.distance;
  if (has_focus && a.key != b.key) return a.key < b.key;
  return a.index < b.index;
}

// Distance of the key's tile centre (integer midpoint, truncated) from the
// focus; 0 when the key has no bounds or there is no focus.
float CentreDistance(uint64_t key, bool has_focus, double focus_x, double focus_y) {
  GridRect rect;
  if (!has_focus || !GetGridKeyBounds(rect, key, false)) return 0.0f;
  const int32_t cx = static_cast<int32_t>((static_cast<float>(rect.left) + static_cast<float>(rect.right)) / 2.0f);
  const int32_t cy = static_cast<int32_t>((static_cast<float>(rect.top) + static_cast<float>(rect.bottom)) / 2.0f);
  const float dx = static_cast<float>(cx - focus_x);
  const float dy = static_cast<float>(cy - focus_y);
  const float distance = sqrtf(dx * dx + dy * dy);
  // Not-a-number would break the sort's ordering: such tiles go last.
  return isnan(distance) ? INFINITY : distance;
}
}  // namespace

SortCullVisitor::SortCullVisitor() { SetId(kCullKindSort); }

SortCullVisitor::~SortCullVisitor() = default;

bool SortCullVisitor::DoVisit(vitrel::VisitorParameter* param) {
  if (param == nullptr) return false;
  TileGroup* group = static_cast<TileGroup*>(GetCullTileGroup(param));
  if (group == nullptr) return false;
  vitrel::Framework* framework = param->GetFramework();
  vitrel::StateMachine* states = framework ? framework->GetStateMachine() : nullptr;
  if (states != nullptr && states->GetInt(vitrel::kIntStateFramesSinceChange) >= kSortWhileFramesBelow) return true;

  double focus_x = 0;
  double focus_y = 0;
  const bool has_focus = FocusPoint(param, &focus_x, &focus_y);
  // The sort's storage is kept by the thread from frame to frame (the
  // loader copies the keys), so that a frame's sort allocates nothing once
  // it is big enough.
  struct Sorting {
    bool has_focus;
    double focus_x;
    double focus_y;
    KeyList* keys;
    std::vector<SortEntry>* order;
    TileGroup::Grids* sorted;
  };
  thread_local const vitrel::SmartPtr<KeyList> keys = vitrel::MakeSmart<KeyList>();
  thread_local std::vector<SortEntry> order_storage;
  thread_local TileGroup::Grids sorted_storage;
  keys->Keys().clear();
  const Sorting sorting{has_focus, focus_x, focus_y, keys.Get(), &order_storage, &sorted_storage};
  // One pointer captured: the call's function object needs no heap.
  const Sorting* run = &sorting;
  group->WithLock([run](TileGroup::Grids& grids) {
    const bool has_focus = run->has_focus;
    const double focus_x = run->focus_x;
    const double focus_y = run->focus_y;
    KeyList* keys = run->keys;
    std::vector<SortEntry>& order = *run->order;
    order.clear();
    order.reserve(grids.size());
    for (size_t i = 0; i < grids.size(); ++i) {
      const uint64_t key = grids[i]->GetGuid();
      order.push_back(SortEntry{GridKeyLevel(key), CentreDistance(key, has_focus, focus_x, focus_y), key, i});
    }
    // Tiles at one distance (a flat view centred between tiles has many) go
    // by key, so that the group's order, which the layers draw in, does not
    // depend on the order the grids came into the group; grids of one key
    // keep their order. Without a focus no distance is known and the
    // group's own order (the covering's, nearest first) stays. The place in
    // the group ends every tie, so the order is total.
    std::sort(order.begin(), order.end(),
              [has_focus](const SortEntry& a, const SortEntry& b) { return SortsBefore(a, b, has_focus); });
    TileGroup::Grids& sorted = *run->sorted;
    sorted.clear();
    sorted.reserve(grids.size());
    keys->Keys().reserve(grids.size());
    for (const SortEntry& entry : order) {
      keys->Keys().push_back(grids[entry.index]->GetGuid() & kBareGridKeyMask);
      sorted.push_back(std::move(grids[entry.index]));
    }
    // The group takes the sorted array; its old storage (emptied) is kept
    // for the next frame.
    grids.swap(sorted);
    sorted.clear();
  });

  // The call's collector, when it has one, names the source and the grids
  // the filters kept: the loader is asked for those, in the same order.
  CullCollector* collector = GetCullCollector(param);
  if (collector != nullptr && collector->GetResultCount() > 0) {
    const CullCollector::Results& results = collector->GetResults();
    order_storage.clear();
    for (size_t i = 0; i < results.size(); ++i) {
      const uint64_t key = results[i]->GetGuid();
      order_storage.push_back(SortEntry{GridKeyLevel(key), CentreDistance(key, has_focus, focus_x, focus_y), key, i});
    }
    std::sort(order_storage.begin(), order_storage.end(),
              [has_focus](const SortEntry& a, const SortEntry& b) { return SortsBefore(a, b, has_focus); });
    keys->Keys().clear();
    for (const SortEntry& entry : order_storage) keys->Keys().push_back(entry.key & kBareGridKeyMask);
  }
  TileSource* source = collector != nullptr && collector->GetSource() != nullptr
                           ? collector->GetSource()
                           : static_cast<TileSource*>(param->GetSlotF());
  TileLoader* loader = source ? source->GetLoader() : nullptr;
  if (loader != nullptr) loader->SetRequestTiles(keys.Get());
  return true;
}

}  // namespace maco
