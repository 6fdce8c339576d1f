// The collision work of the custom scene: the filter that decides which of
// the visible custom models are hidden by collision items, the camera ray
// and the view test; the registrar that keeps chosen models registered as
// obstacles with the common collision dispatch that the scene hands it;
// the mutual overlap test of the models. The scene's per-frame pass runs
// them in order.
//
// Threads: the collision pass runs where the dispatch's frame pass runs;
// the filter and the registrar lock their own maps.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map_base/common/base_collision_filter.h"
#include "map_base/common/common_collision.h"
#include "map_base/core/keys/world_tile_index.h"
#include "map_base/custom/custom_model_registry.h"
#include "model/model_entity.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
class VisitorParameter;
}  // namespace vitrel

namespace maco {

// Where the registrar finds the common collision dispatch that its
// obstacles are registered with (the custom scene).
class CustomObstacleDispatch {
 public:
  virtual ~CustomObstacleDispatch() = default;
  // The dispatch, or null while there is none.
  virtual CommonCollisionImp* GetCommonCollision() const = 0;
};

// The world box of an entity: its model's box scaled and moved to its
// render origin as its API object published them in `state` (the default
// placement without a state); false when the entity has no box. The
// entity's own transform is not read: its API object writes it on another
// thread.
bool CustomWorldBox(renderer::ModelEntity* entity, const CustomEntityState* state, vitrel::AABBox3d* box);
// CustomWorldBox for the frame passes: the box kept in the state's frame
// box while the model's box and the placement stay as they were, made
// anew (and kept) after a change of either. The frame passes' thread only.
bool CustomFrameWorldBox(renderer::ModelEntity* entity, CustomEntityState* state, vitrel::AABBox3d* box);
// The level-15 tiles of the box CustomFrameWorldBox last kept in `state`,
// worked out once for that box. The frame passes' thread only.
const CustomTileRange& CustomFrameTiles(CustomEntityState* state);
// The level-15 tiles the x-y rectangle of `box` covers, as the collision
// filter indexes its items.
CustomTileRange CustomCoveredTiles(const vitrel::AABBox3d& box);
// Whether the entity has a render origin: its API object published a
// placement.
bool HasRenderOrigin(const CustomEntityState* state);

// The custom models' collision filter on the shared filter base: box items
// with priorities (the base's shape levels) and hit callbacks indexed by
// the level-15 tiles they cover, the camera-ray gate and the view test.
class CustomCollisionFilter : public BaseCollisionFilter {
 public:
  // Called with (item id, true) when a model of higher priority meets the
  // item.
  using ItemCallback = std::function<void(int64_t, bool)>;

  explicit CustomCollisionFilter(vitrel::Framework* owner);
  ~CustomCollisionFilter() override;

  // A new box item; its id, or -1 when the base refused it.
  int64_t AddItem(const vitrel::AABBox3d& box, float priority, ItemCallback callback);
  // False for an unknown id.
  bool UpdateItem(int64_t id, const vitrel::AABBox3d& box);
  bool RemoveItem(int64_t id);
  size_t ItemCount() const;

  // The camera-ray test of a box of `height`: the base's camera box test
  // with the world-unit threshold (`distance` is the same in metres).
  virtual bool CameraRayHit(const vitrel::AABBox3d& box, float height, double threshold, double distance);
  // The view-dependent test: the base's camera-ray test of the box against
  // the view's camera-ray points (no points: no hit).
  virtual bool ViewFilterHit(const vitrel::AABBox3d& box);

  // Decides the hidden-by-collision state of every entity of `group`
  // (view mode: the view's custom-collision mode), testing world boxes as
  // CustomWorldBox gives them (or the cull found them: VisibleModel). False
  // when the list is missing or empty or an entity's resource was not
  // ready. One pass at a time.
  bool DoCollision(ModelGroup* group, int32_t view_mode);
  // The same over a list taken from a group.
  bool DoCollision(const std::vector<VisibleModel>& models, int32_t view_mode);
  // The base's pass over a visitor parameter: the group its slot A holds,
  // in view mode 0.
  bool DoCollision(vitrel::VisitorParameter* param) override;

  // Set while the last pass did not finish (initially set).
  bool GetPassFlag() const { return pass_flag_; }
  void SetPassFlag(bool flag) { pass_flag_ = flag; }
  vitrel::Framework* GetOwner() const { return GetFramework(); }

 private:
  class TileShapes;

  // The tiles' shapes of the running pass (kept for their room).
  std::unique_ptr<TileShapes> tiles_;
  mutable std::mutex ids_lock_;
  std::unordered_set<uint32_t> ids_;
  bool pass_flag_ = true;
};

// The world boxes of the visible models that act as obstacles, registered
// with the common collision dispatch under box items of kinds 1 and 128.
class CustomCollisionRegistrar {
 public:
  explicit CustomCollisionRegistrar(CustomObstacleDispatch* dispatch) : dispatch_(dispatch) {}
  ~CustomCollisionRegistrar();
  CustomCollisionRegistrar(const CustomCollisionRegistrar&) = delete;
  CustomCollisionRegistrar& operator=(const CustomCollisionRegistrar&) = delete;

  // Brings the registrations in line with the visible lists: candidates are
  // visible, ready, not hidden by overlap and in collision mode 2.
  void Sync(const std::vector<VisibleModel>& skeletons, const std::vector<VisibleModel>& models);
  void Sync(const std::vector<VisibleModel>& visible) { Sync(visible, {}); }
  // Removes every registration (the entities' references go too).
  void ClearAll();
  size_t Count() const;
  bool Contains(uint64_t id) const;
  // The (kind, item id) pairs of an entity.
  CollisionItemList ItemsOf(uint64_t id) const;

 private:
  struct Registration {
    VisibleModel model;
    CollisionItemList items;
    vitrel::AABBox3d box;
  };
  void Register(CommonCollisionImp* common, const VisibleModel& model);
  void Update(CommonCollisionImp* common, Registration* registration);
  void Unregister(CommonCollisionImp* common, Registration* registration);

  CustomObstacleDispatch* dispatch_;
  mutable std::mutex lock_;
  std::unordered_map<uint64_t, Registration> registered_;
};

// The mutual overlap test over the skeleton list, then the model list:
// each model's overlap mark is cleared, then of two overlapping models in
// the mutual mode the lower priority is hidden (on equal priority the one
// listed later), and so is a model in another mode with a render origin
// that a mutual one meets. Keeps its lists for the next frame.
class ModelOverlapResolver {
 public:
  void Resolve(const std::vector<VisibleModel>& skeletons, const std::vector<VisibleModel>& models);

 private:
  // One model with its world box and its priority, read once.
  struct Boxed {
    const VisibleModel* model;
    vitrel::AABBox3d box;
    float priority;
    // The place in the lists: the order among equal priorities.
    uint32_t order;
    bool has_box;
  };
  // Hides the lower priority of two overlapping models; on equal priority
  // `later`.
  static void HideLower(const Boxed& first, const Boxed& later);

  std::vector<Boxed> mutual_;
  std::vector<Boxed> others_;
};

// The same with lists of its own.
void ResolveModelOverlaps(const std::vector<VisibleModel>& skeletons, const std::vector<VisibleModel>& models);

}  // namespace maco
