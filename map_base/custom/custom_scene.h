// The custom scene and its two layers: the skeleton layer (kind 77) and the
// model layer (kind 78). Each layer owns a model registry and the group of
// entities found visible in the current frame; the scene keeps the update
// list of the registries, the enabled state of its collision work and the
// collision registrar and filter. Entities removed from a registry leave
// through the framework's reclaim list (its deferred release), once each.
//
// Threads: the layer list, the update list, the registries and the groups
// carry their own locks; the reclaim list takes entities from any thread.
// The frame passes (marks, cull, expiry, housekeeping: the view's logic
// thread) read the update list and the registries' entities through copies
// renewed after a change.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/config/scene_state_base.h"
#include "map_base/custom/custom_collision.h"
#include "map_base/custom/custom_model_registry.h"
#include "render/framework/layout/visitor.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

class CustomSceneState : public SceneStateBase {
 public:
  CustomSceneState() = default;
  ~CustomSceneState() override;

 private:
  // Kept for the scene's later passes; not read yet.
};

// Lists the entities of the registry that are inside the camera's frustum,
// have a resource and are still held by an API object.
class ModelCullVisitor : public vitrel::Visitor {
 public:
  // Always true; without a camera nothing is listed.
  bool DoVisit(vitrel::VisitorParameter* param) override;

 private:
  // The entities found in one visit before they go to the group at once
  // (kept for its room; a layer's visits do not overlap).
  std::vector<VisibleModel> found_;
};

// The base of both custom layers.
class CustomLayerBase : public MapCoreLayer {
 public:
  CustomLayerBase(vitrel::Framework* framework, int32_t trace_id, const char* trace_name);
  ~CustomLayerBase() override;

  // Attaches the cull visitor, makes the registry (bound to `scene`, added
  // to its update list, its removals going to the framework's reclaim list)
  // and registers the trace name. Once per layer; false for a null scene
  // or a second call.
  bool Setup(CustomScene* scene);
  // Clears the group, hands the group and the registry to the child visitor
  // and runs it.
  void Cull(vitrel::VisitorParameter* param) override;
  // Nothing: the model objects draw through their own effects.
  void SubmitLayout(vitrel::VisitorParameter* param) override;

  CustomModelRegistry* GetRegistry() const { return registry_.Get(); }
  ModelGroup* GetGroup() const { return group_.Get(); }
  int32_t GetTraceId() const { return trace_id_; }

 private:
  int32_t trace_id_;
  const char* trace_name_;
  vitrel::SmartPtr<CustomModelRegistry> registry_;
  vitrel::SmartPtr<ModelGroup> group_;
};

class CustomSkeletonLayer : public CustomLayerBase {
 public:
  explicit CustomSkeletonLayer(vitrel::Framework* framework);

  // The layer's key-to-integer map that its skeleton objects share.
  bool FindValue(uint64_t key, int32_t* out) const;
  // Inserts the pair unless the key is present.
  void EnsureValue(uint64_t key, int32_t value);

 private:
  mutable std::mutex values_lock_;
  std::unordered_map<uint64_t, int32_t> values_;
};

class CustomModelLayer : public CustomLayerBase {
 public:
  explicit CustomModelLayer(vitrel::Framework* framework);
};

class CustomScene : public MapCoreScene, public CustomObstacleDispatch {
 public:
  CustomScene();
  ~CustomScene() override;

  // The base step, then SetOwner.
  bool Initialize(vitrel::Framework* framework) override;
  // Stores the owner and makes the scene state, the collision filter and
  // the collision registrar; true.
  bool SetOwner(vitrel::Framework* owner);
  vitrel::Framework* GetOwner() const { return owner_; }

  // 1: `argument` points to the new enabled byte; a change from set to
  // clear first clears the registrar. 5, 11: every layer's reset hook;
  // 15, 41: every layer's style hook. Others: nothing.
  void UpdateState(int32_t op, void* argument) override;
  // Clears the frame mark of every registry of the update list, then sets
  // it on the registry of every enabled layer.
  void UpdateMarks();
  // The per-frame pass of every registry of the update list, then every
  // layer's housekeeping hook.
  void UpdateRegistries(int64_t now_ms);

  // The layer of `kind`; when missing, a new one bound to the owner is
  // added and set up. Null only for a kind that is neither 77 nor 78.
  vitrel::SmartPtr<CustomLayerBase> EnsureLayer(int32_t kind);
  // A new reference to the layer of `kind`, or null.
  vitrel::SmartPtr<CustomLayerBase> FindCustomLayer(int32_t kind) const;

  void AddToUpdateList(CustomModelRegistry* registry);
  size_t UpdateListCount() const;

  // The component table through which the common collision dispatch is
  // found (not owned); while none is set, the view's table as the map core
  // finds it from the owner.
  void SetComponentTable(vitrel::ComponentTable* table) { table_ = table; }
  // The dispatch in the common component of the table, or null.
  CommonCollisionImp* GetCommonCollision() const override;
  // Replaces the collision filter (a view's own filter kind).
  void SetCollisionFilter(std::unique_ptr<CustomCollisionFilter> filter) { filter_ = std::move(filter); }

  // The frame's collision pass (RunCustomCollisionPass). One at a time.
  void RunCollisionPass();

  CustomSceneState* GetState() const { return state_.Get(); }
  CustomCollisionRegistrar* GetRegistrar() const { return registrar_.get(); }
  CustomCollisionFilter* GetCollisionFilter() const { return filter_.get(); }

 private:
  vitrel::Framework* owner_ = nullptr;
  vitrel::ComponentTable* table_ = nullptr;
  vitrel::SmartPtr<CustomSceneState> state_;
  std::unique_ptr<CustomCollisionFilter> filter_;
  std::unique_ptr<CustomCollisionRegistrar> registrar_;
  // The collision pass's lists, kept for their room.
  ModelOverlapResolver overlaps_;
  std::vector<VisibleModel> pass_skeletons_;
  std::vector<VisibleModel> pass_models_;
  // The update list as the frame passes see it, copied after a change.
  const std::vector<vitrel::SmartPtr<CustomModelRegistry>>& FrameUpdateList();

  mutable std::mutex update_lock_;
  std::vector<vitrel::SmartPtr<CustomModelRegistry>> update_list_;
  std::atomic<uint64_t> update_version_{0};
  std::vector<vitrel::SmartPtr<CustomModelRegistry>> frame_update_list_;
  uint64_t frame_update_version_ = ~0ull;
  // Serialises EnsureLayer, so that two callers never add two layers.
  std::mutex ensure_lock_;
};

// The frame's collision pass of the scene: overlaps, registrar, then the
// filter over each layer (only while the frames-since-change state is below
// 2 or the last pass did not finish).
void RunCustomCollisionPass(CustomScene* scene);

}  // namespace maco
