/*
 * Works out which custom models are hidden and which stand as obstacles, from world boxes built
 * out of a model's box and its published placement. The overlap resolver clears and sets the
 * overlap marks, the filter pass skips models so marked and settles the collision state of the
 * ready ones among the rest, and the registrar registers unmarked, ready obstacle models with the
 * common dispatch. They pass results on through flags in the shared entity state. Resolve wipes
 * the overlap marks, so a filter pass or a Sync that is to see this frame's marks has to follow
 * it.
 */
#include "map_base/custom/custom_collision.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "map_base/common/common_scene.h"
#include "map_base/core/keys/world_tile_index.h"
#include "map_base/custom/custom_constants.h"
#include "model/model_entity.h"
#include "qtk/geo_converter.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

// Follows the system clock, which can be set back, so a later call may return a smaller value than
// an earlier one.
int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An entity that has no resource yet counts as not ready. The entity itself must not be null.
bool Ready(renderer::ModelEntity* entity) {
  vitrel::SmartPtr<vitrel::GraphicsResource> resource = entity->GetResource();
  return resource && resource->IsReady();
}

// One coordinate out of six moving by more than the tolerance is enough; a shift of exactly the
// tolerance still counts as the same box.
bool BoxesDiffer(const vitrel::AABBox3d& a, const vitrel::AABBox3d& b) {
  const double* pairs[6][2] = {{&a.minimum.x, &b.minimum.x}, {&a.minimum.y, &b.minimum.y},
                               {&a.minimum.z, &b.minimum.z}, {&a.maximum.x, &b.maximum.x},
                               {&a.maximum.y, &b.maximum.y}, {&a.maximum.z, &b.maximum.z}};
  for (const auto& pair : pairs)
    if (std::fabs(*pair[0] - *pair[1]) > static_cast<double>(kObstacleMoveTolerance)) return true;
  return false;
}

CollisionBox ToCollisionBox(const vitrel::AABBox3d& box) {
  CollisionBox out;
  out.min[0] = box.minimum.x;
  out.min[1] = box.minimum.y;
  out.min[2] = box.minimum.z;
  out.max[0] = box.maximum.x;
  out.max[1] = box.maximum.y;
  out.max[2] = box.maximum.z;
  return out;
}

}  // namespace

bool HasRenderOrigin(const CustomEntityState* state) { return state != nullptr && state->HasPlacement(); }

namespace {

// The model's box from `min` to `max`, its eight corners scaled, turned and
// moved as the entity draws them at `at`.
bool PlacedBox(const double min[3], const double max[3], const CustomPlacement& at, vitrel::AABBox3d* box) {
  renderer::TransformController placement;
  const vitrel::Vector3f turn{static_cast<float>(at.rotation[0]), static_cast<float>(at.rotation[1]),
                              static_cast<float>(at.rotation[2])};
  // `*box` stays untouched when the placement is refused, so callers may use it only after a true
  // result.
  if (!placement.Set(0, at.position) || !placement.SetRotation(turn)) return false;
  double m[16];
  placement.GetWorldMatrix(at.scale, m);
  // Started inside out, so that the first corner sets both bounds on each axis.
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
  double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  // The three bits of `corner` choose max or min for x, y and z: corner 5 (binary 101) takes max
  // x, min y, max z. Eight corners are needed because a turn can make any of them the outermost
  // one; a 2 by 2 square turned by 45 degrees needs a box about 2.83 wide.
  for (int corner = 0; corner < 8; ++corner) {
    const double p[3] = {(corner & 1) != 0 ? max[0] : min[0], (corner & 2) != 0 ? max[1] : min[1],
                         (corner & 4) != 0 ? max[2] : min[2]};
    for (int i = 0; i < 3; ++i) {
      // The matrix is stored by columns: elements 12 to 14 hold the translation, and row i is read
      // at i, 4 + i and 8 + i.
      const double v = m[i] * p[0] + m[4 + i] * p[1] + m[8 + i] * p[2] + m[12 + i];
      lo[i] = std::min(lo[i], v);
      hi[i] = std::max(hi[i], v);
    }
  }
  *box = vitrel::AABBox3d(vitrel::Vector3d(lo[0], lo[1], lo[2]), vitrel::Vector3d(hi[0], hi[1], hi[2]));
  return true;
}

// Compares exactly, without a tolerance: it guards a kept result, and the slightest change of the
// model's box must rebuild it.
bool SameCorners(const double a[3], const double b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

constexpr int32_t kTileZoom = 20;

}  // namespace

bool CustomWorldBox(renderer::ModelEntity* entity, const CustomEntityState* state, vitrel::AABBox3d* box) {
  if (entity == nullptr) return false;
  double min[3];
  double max[3];
  if (!entity->GetBoundingBox(min, max, false)) return false;
  // The entity's own transform is not read: its API object writes it on
  // another thread.
  return PlacedBox(min, max, state != nullptr ? state->ReadPlacement() : CustomPlacement(), box);
}

bool CustomFrameWorldBox(renderer::ModelEntity* entity, CustomEntityState* state, vitrel::AABBox3d* box) {
  // Without a state there is nowhere to keep a box, so it is worked out on each call.
  if (state == nullptr) return CustomWorldBox(entity, state, box);
  if (entity == nullptr) return false;
  double min[3];
  double max[3];
  if (!entity->GetBoundingBox(min, max, false)) return false;
  CustomFrameBox& kept = state->frame_box;
  // An even sequence equal to the kept one: no placement was published
  // since the kept box was made.
  if (state->PlacementSequence() == kept.sequence && SameCorners(min, kept.model_min) &&
      SameCorners(max, kept.model_max)) {
    *box = kept.box;
    return true;
  }
  uint32_t sequence = 0;
  // The sequence is taken together with the placement it belongs to. Reusing the one compared
  // above could label the box with an older sequence if a placement was published in between.
  const CustomPlacement at = state->ReadPlacement(&sequence);
  if (!PlacedBox(min, max, at, box)) {
    // 1 is odd, so no settled, even sequence matches it and the next frame tries again instead of
    // returning the old box.
    kept.sequence = 1;
    return false;
  }
  kept.sequence = sequence;
  for (int i = 0; i < 3; ++i) {
    kept.model_min[i] = min[i];
    kept.model_max[i] = max[i];
  }
  kept.box = *box;
  // The kept tiles belong to the previous box; they are worked out again only when
  // CustomFrameTiles is asked for them.
  kept.has_tiles = false;
  return true;
}

// Call it after CustomFrameWorldBox returned true for the same non-null state: it reads the kept
// box without checking that one was made. The reference points into the state and its contents
// change when a new box's tiles are worked out.
const CustomTileRange& CustomFrameTiles(CustomEntityState* state) {
  CustomFrameBox& kept = state->frame_box;
  if (!kept.has_tiles) {
    kept.tiles = CustomCoveredTiles(kept.box);
    kept.has_tiles = true;
  }
  return kept.tiles;
}

CustomTileRange CustomCoveredTiles(const vitrel::AABBox3d& box) {
  double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
  // World x and y are used as pixels at zoom 20. Two opposite corners suffice, since the rectangle
  // is aligned to the axes. Mind the argument order: this call gives longitude first, while
  // TileOfLonLat takes latitude first.
  veld::PixelToLonLat(kTileZoom, box.minimum.x, box.minimum.y, lon0, lat0);
  veld::PixelToLonLat(kTileZoom, box.maximum.x, box.maximum.y, lon1, lat1);
  CustomTileRange range;
  qtk::geo::TileOfLonLat(kCollisionShapeTileLevel, lat0, lon0, range.x0, range.y0);
  qtk::geo::TileOfLonLat(kCollisionShapeTileLevel, lat1, lon1, range.x1, range.y1);
  // World y grows to the south while tile rows do too; either order of the
  // corners covers the same range.
  if (range.x0 > range.x1) std::swap(range.x0, range.x1);
  if (range.y0 > range.y1) std::swap(range.y0, range.y1);
  // Both ends are inclusive: x0 = 7 and x1 = 8 with y0 = y1 means two tiles.
  return range;
}

// --- custom filter --------------------------------------------------------------------

CustomCollisionFilter::~CustomCollisionFilter() = default;

int64_t CustomCollisionFilter::AddItem(const vitrel::AABBox3d& box, float priority, ItemCallback callback) {
  // The base hands its callbacks only the touch; the item's id is known
  // after the shape is added.
  auto id_holder = std::make_shared<std::atomic<int64_t>>(-1);
  std::function<void(int32_t)> touched;
  if (callback) {
    touched = [id_holder, callback](int32_t) { callback(id_holder->load(), true); };
  }
  uint32_t id = 0;
  if (!AddCollisionBox(box, std::move(touched), &id, priority)) return -1;
  id_holder->store(id);
  // The id is recorded only after the base accepted the box, so UpdateItem and RemoveItem refuse
  // it until then, and a refused box leaves no trace in the set.
  std::lock_guard<std::mutex> guard(ids_lock_);
  ids_.insert(id);
  return id;
}

bool CustomCollisionFilter::UpdateItem(int64_t id, const vitrel::AABBox3d& box) {
  {
    std::lock_guard<std::mutex> guard(ids_lock_);
    // The sign is tested before the cast, since -1, AddItem's failure value, would otherwise turn
    // into the id 4294967295.
    if (id < 0 || ids_.count(static_cast<uint32_t>(id)) == 0) return false;
  }
  UpdateCollisionBox(static_cast<uint32_t>(id), box);
  return true;
}

bool CustomCollisionFilter::RemoveItem(int64_t id) {
  {
    std::lock_guard<std::mutex> guard(ids_lock_);
    // Erasing under the lock is what claims the item: of two simultaneous removals only one gets
    // true and goes on to the base. The lock is released before that call, so it is not held while
    // the base works.
    if (id < 0 || ids_.erase(static_cast<uint32_t>(id)) == 0) return false;
  }
  RemoveCollisionBox(static_cast<uint32_t>(id));
  return true;
}

size_t CustomCollisionFilter::ItemCount() const {
  std::lock_guard<std::mutex> guard(ids_lock_);
  return ids_.size();
}

bool CustomCollisionFilter::CameraRayHit(const vitrel::AABBox3d& box, float height, double threshold, double distance) {
  (void)distance;
  bool hit = false;
  TestCameraBox(&hit, box, height, static_cast<float>(threshold));
  return hit;
}

bool CustomCollisionFilter::ViewFilterHit(const vitrel::AABBox3d& box) {
  // The view's camera-ray points (set through the collision interface): a
  // model standing on a sight line from the eye to one of them is hit.
  bool hit = false;
  TestCameraRay(&hit, box);
  return hit;
}

bool CustomCollisionFilter::DoCollision(vitrel::VisitorParameter* param) {
  // A null parameter and a parameter without a group both end as a null group, for which the pass
  // returns false.
  return DoCollision(param != nullptr ? VisibleGroupOf(param) : nullptr, 0);
}

// The shapes of each level-15 tile, flattened once per pass: every model
// of the pass is tested against the lists of the tiles its box covers.
class CustomCollisionFilter::TileShapes {
 public:
  // The result points either into the lists or to `merged_`, so it is good only until the next
  // ShapesOf or Clear: a further tile may make `lists_` grow and move its elements, and a further
  // merge overwrites `merged_`.
  const std::vector<const CollisionShape*>* ShapesOf(CustomCollisionFilter* filter, const CustomTileRange& tiles) {
    if (tiles.x0 == tiles.x1 && tiles.y0 == tiles.y1)
      return &Tile(filter, qtk::MakeGridKey(kCollisionShapeTileLevel, tiles.x0, tiles.y0));
    // Several tiles: each shape once, so that a lower item is told once.
    merged_.clear();
    for (int32_t x = tiles.x0; x <= tiles.x1; ++x) {
      for (int32_t y = tiles.y0; y <= tiles.y1; ++y) {
        const std::vector<const CollisionShape*>& list = Tile(filter, qtk::MakeGridKey(kCollisionShapeTileLevel, x, y));
        // Copied before the next Tile call, which may move the list that this reference names.
        merged_.insert(merged_.end(), list.begin(), list.end());
      }
    }
    // Sorting by address only brings duplicates together for `unique`; it gives no order of
    // priority. A shape lying across two tiles appears twice before this step and once after it.
    std::sort(merged_.begin(), merged_.end());
    merged_.erase(std::unique(merged_.begin(), merged_.end()), merged_.end());
    return &merged_;
  }

  // Lets the pass's copies of the shapes go; the lists keep their room.
  void Clear() {
    // The raw pointers go before the copies that keep their shapes alive. Resetting `used_` also
    // makes the next pass ask the filter again; without it, tiles would be found with the lists of
    // an earlier pass.
    for (size_t i = 0; i < used_; ++i) lists_[i].shapes.clear();
    used_ = 0;
    held_.clear();
  }

 private:
  struct List {
    uint64_t key = 0;
    std::vector<const CollisionShape*> shapes;
  };

  // A pass meets few tiles: they are looked up in order.
  const std::vector<const CollisionShape*>& Tile(CustomCollisionFilter* filter, uint64_t key) {
    for (size_t i = 0; i < used_; ++i)
      if (lists_[i].key == key) return lists_[i].shapes;
    if (used_ == lists_.size()) lists_.emplace_back();
    List& list = lists_[used_++];
    // The key is entered even when the filter has no shapes for the tile, so an empty tile is also
    // asked for only once per pass.
    list.key = key;
    std::optional<CollisionShapeSet> shapes = filter->GetTileCollisionShapes(key);
    if (shapes) {
      // The copies keep the shapes alive for the pass.
      held_.push_back(std::move(*shapes));
      for (const CollisionShapePtr& shape : held_.back()) list.shapes.push_back(shape.get());
    }
    return list.shapes;
  }

  std::vector<List> lists_;
  size_t used_ = 0;
  std::vector<CollisionShapeSet> held_;
  std::vector<const CollisionShape*> merged_;
};

CustomCollisionFilter::CustomCollisionFilter(vitrel::Framework* owner)
    : BaseCollisionFilter(owner), tiles_(std::make_unique<TileShapes>()) {}

bool CustomCollisionFilter::DoCollision(ModelGroup* group, int32_t view_mode) {
  if (group == nullptr) return false;
  return DoCollision(group->Snapshot(), view_mode);
}

bool CustomCollisionFilter::DoCollision(const std::vector<VisibleModel>& models, int32_t view_mode) {
  if (models.empty()) return false;
  bool done = true;
  // Asked once for the whole pass: without items the tile lookups are skipped altogether.
  const bool has_items = ItemCount() != 0;
  for (const VisibleModel& model : models) {
    CustomEntityState* state = model.state.Get();
    // A model skipped here or for a missing resource or box keeps its collision state from an
    // earlier pass. Only the missing resource makes the pass report that it is unfinished.
    if (state->hidden_by_overlap.load()) continue;
    if (!Ready(model.entity.Get())) {
      done = false;
      continue;
    }
    vitrel::AABBox3d box;
    if (model.has_box) {
      box = model.box;
    } else if (!CustomWorldBox(model.entity.Get(), state, &box)) {
      continue;
    }
    const float priority = state->priority.load();
    const int32_t mode = state->mode.load();

    // Items: an equal or higher one hides the model; otherwise the lower
    // ones it meets are told to hide.
    bool hit = false;
    if (has_items) {
      const std::vector<const CollisionShape*>* list =
          tiles_->ShapesOf(this, model.has_box ? model.tiles : CustomCoveredTiles(box));
      if (list != nullptr && !list->empty()) TestCollisionShapeList(&hit, *list, box, priority);
    }

    // The tests run from items to camera ray to view points, and a hit ends the search, so the
    // later ones are spared for a model that is already hidden.
    if (!hit && (mode & kCollideCameraRay) != 0) {
      const float height = static_cast<float>(box.maximum.z - box.minimum.z);
      // The threshold is handed over twice, first in world units to match the box and then in
      // metres.
      hit = CameraRayHit(box, height, kCameraRayThresholdMetres * kWorldUnitsPerMetre, kCameraRayThresholdMetres);
    }
    int32_t collision = hit ? kCollisionHit : kCollisionFree;
    if (!hit && (mode & kCollideViewFilter) != 0 && (view_mode == 1 || view_mode == 2)) {
      hit = ViewFilterHit(box);
      // In view mode 1 the model is hidden just as in mode 2; only the recorded state differs. In
      // mode 0 this test does not run.
      if (hit) collision = view_mode == 2 ? kCollisionHit : kCollisionHitInViewMode1;
    }

    CustomCollisionRecord& record = state->record;
    if (hit) {
      const int64_t now = WallClockMs();
      // Until the latch is set, each hit moves the first time along with the last one; from then
      // on the first time stands still and the two span the duration of the hits.
      if (!record.latch) record.first_hit_ms = now;
      record.last_hit_ms = now;
    }
    record.state = collision;
    // Written only on a change, so a steady state costs a read and no store to a flag that is
    // shared.
    if (state->hidden_by_collision.load() != hit) state->hidden_by_collision.store(hit);
  }
  tiles_->Clear();
  return done;
}

// --- registrar ------------------------------------------------------------------------

CustomCollisionRegistrar::~CustomCollisionRegistrar() = default;

void CustomCollisionRegistrar::Register(CommonCollisionImp* common, const VisibleModel& model) {
  Registration registration;
  registration.model = model;
  // A model without a box is not entered in the map, so it is tried again on the next Sync that
  // still finds it a candidate.
  if (!CustomWorldBox(model.entity.Get(), model.state.Get(), &registration.box)) return;
  CustomEntityState* state = model.state.Get();
  CollisionItemDescriptor item;
  // The callback owns a reference to the state, so the state outlives the visible list for as long
  // as the callback is kept.
  vitrel::SmartPtr<CustomEntityState> held(state);
  item.on_visibility = [held](int64_t, bool hidden) { held->hidden_by_overlap.store(hidden); };
  common->AddBoxItems(&registration.items, ToCollisionBox(registration.box), item, kObstacleKinds,
                      state->priority.load());
  state->moved.store(false);
  registered_[model.id] = std::move(registration);
}

void CustomCollisionRegistrar::Update(CommonCollisionImp* common, Registration* registration) {
  CustomEntityState* state = registration->model.state.Get();
  // The flag is taken before the placement is read: a move flagged during the work below stays set
  // for the next Sync.
  if (!state->moved.exchange(false)) return;
  vitrel::AABBox3d box;
  if (!CustomWorldBox(registration->model.entity.Get(), state, &box)) return;
  // Compared with the box last sent, not the one last seen, so small moves add up until they pass
  // the tolerance and are sent.
  if (!BoxesDiffer(box, registration->box)) return;
  for (const CollisionItemRef& ref : registration->items) common->UpdateBoxItems(ref.id, ToCollisionBox(box), ref.kind);
  registration->box = box;
}

// Without a dispatch there is nothing to remove the items from, and only the list of them is
// dropped. The caller erases the map entry.
void CustomCollisionRegistrar::Unregister(CommonCollisionImp* common, Registration* registration) {
  if (common != nullptr)
    for (const CollisionItemRef& ref : registration->items) common->RemoveBoxItems(ref.id, ref.kind);
  registration->items.clear();
}

void CustomCollisionRegistrar::Sync(const std::vector<VisibleModel>& skeletons,
                                    const std::vector<VisibleModel>& models) {
  std::unordered_map<uint64_t, const VisibleModel*> candidates;
  for (const auto* list : {&skeletons, &models}) {
    for (const VisibleModel& model : *list) {
      if ((model.state->mode.load() & kCollideObstacle) == 0) continue;
      // A mark set through Register's callback counts here too: unless Resolve clears it first,
      // the model loses its registration.
      if (model.state->hidden_by_overlap.load()) continue;
      if (!Ready(model.entity.Get())) continue;
      // Points into the caller's lists, which must stay unchanged during the call. An id present
      // in both lists is kept once, with the entry from `models`.
      candidates[model.id] = &model;
    }
  }
  if (candidates.empty()) {
    ClearAll();
    return;
  }
  CommonCollisionImp* common = dispatch_ != nullptr ? dispatch_->GetCommonCollision() : nullptr;
  if (common == nullptr) {
    ClearAll();
    return;
  }
  std::lock_guard<std::mutex> guard(lock_);
  for (auto it = registered_.begin(); it != registered_.end();) {
    auto found = candidates.find(it->first);
    if (found == candidates.end()) {
      Unregister(common, &it->second);
      it = registered_.erase(it);
      continue;
    }
    Update(common, &it->second);
    // What is already registered is struck out, so that only new models are left for the loop that
    // registers.
    candidates.erase(found);
    ++it;
  }
  for (const auto& candidate : candidates) Register(common, *candidate.second);
}

void CustomCollisionRegistrar::ClearAll() {
  // Declared before the lock guards, so it is destroyed after they are released: the entity
  // references drop without the lock held. The dispatch is likewise asked for between the two
  // locks, not under one.
  std::unordered_map<uint64_t, Registration> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (registered_.empty()) return;
  }
  CommonCollisionImp* common = dispatch_ != nullptr ? dispatch_->GetCommonCollision() : nullptr;
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& entry : registered_) Unregister(common, &entry.second);
  gone.swap(registered_);
}

size_t CustomCollisionRegistrar::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return registered_.size();
}

bool CustomCollisionRegistrar::Contains(uint64_t id) const {
  std::lock_guard<std::mutex> guard(lock_);
  return registered_.count(id) != 0;
}

CollisionItemList CustomCollisionRegistrar::ItemsOf(uint64_t id) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = registered_.find(id);
  // Returned as a copy, because the entry may be changed or erased once the lock is released.
  return it == registered_.end() ? CollisionItemList() : it->second.items;
}

// --- overlaps and the pass --------------------------------------------------------------

void ModelOverlapResolver::Resolve(const std::vector<VisibleModel>& skeletons,
                                   const std::vector<VisibleModel>& models) {
  // The entries of the last call point into lists that may be gone by now, so they are dropped
  // before anything reads them. Clearing keeps the allocated room.
  mutual_.clear();
  others_.clear();
  uint32_t order = 0;
  for (const auto* list : {&skeletons, &models}) {
    for (const VisibleModel& model : *list) {
      model.state->hidden_by_overlap.store(false);
      ((model.state->mode.load() & kCollideMutual) != 0 ? mutual_ : others_)
          .push_back({&model, {}, model.state->priority.load(), order++, false});
    }
  }
  // This return has to come after the loop above, which clears old marks even when no model is in
  // the mutual mode. Boxes are worked out only past this point.
  if (mutual_.empty()) return;
  for (auto* list : {&mutual_, &others_}) {
    for (Boxed& entry : *list) {
      if (entry.model->has_box) {
        entry.box = entry.model->box;
        entry.has_box = true;
      } else {
        entry.has_box = CustomWorldBox(entry.model->entity.Get(), entry.model->state.Get(), &entry.box);
      }
    }
  }
  // Higher priorities first, equal ones in list order (a priority that is
  // not a number last: the order stays a strict one).
  auto rank = [](float priority) { return std::isnan(priority) ? -HUGE_VALF : priority; };
  // Example: priorities 5, 9, 5 in list order sort to 9, then the first 5, then the second.
  // HideLower relies on this for equal priorities, as it hides the one passed second.
  auto by_priority = [&rank](const Boxed& a, const Boxed& b) {
    const float pa = rank(a.priority);
    const float pb = rank(b.priority);
    return pa != pb ? pa > pb : a.order < b.order;
  };
  std::sort(mutual_.begin(), mutual_.end(), by_priority);
  std::sort(others_.begin(), others_.end(), by_priority);

  for (size_t i = 0; i + 1 < mutual_.size(); ++i) {
    const Boxed& a = mutual_[i];
    // A hidden model hides no others, which is why the highest priority goes first. With
    // priorities 9, 5 and 1, where 9 meets 5 and 5 meets 1 but 9 does not meet 1, the 5 is hidden
    // and the 1 stays.
    if (!a.has_box || a.model->state->IsHidden()) continue;
    for (size_t j = i + 1; j < mutual_.size(); ++j) {
      const Boxed& b = mutual_[j];
      if (!b.has_box || !BoxesOverlap(a.box, b.box) || b.model->state->IsHidden()) continue;
      HideLower(a, b);
      if (a.model->state->IsHidden()) break;
    }
  }
  // Runs after the mutual models are settled among themselves, so only the remaining ones act on
  // the others. Models in `others_` are not tested against each other.
  for (const Boxed& a : mutual_) {
    if (!a.has_box || a.model->state->IsHidden()) continue;
    for (const Boxed& b : others_) {
      if (!b.has_box || !BoxesOverlap(a.box, b.box)) continue;
      if (b.model->state->IsHidden() || !HasRenderOrigin(b.model->state.Get())) continue;
      HideLower(a, b);
      // Unlike in the sorted mutual list, the other model may rank higher here: with 3 for `a` and
      // 5 for `b`, `a` is hidden and must not go on hiding more.
      if (a.model->state->IsHidden()) break;
    }
  }
}

void ModelOverlapResolver::HideLower(const Boxed& first, const Boxed& later) {
  (first.priority < later.priority ? first : later).model->state->hidden_by_overlap.store(true);
}

void ResolveModelOverlaps(const std::vector<VisibleModel>& skeletons, const std::vector<VisibleModel>& models) {
  ModelOverlapResolver resolver;
  resolver.Resolve(skeletons, models);
}

}  // namespace maco
