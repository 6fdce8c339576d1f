// The per-layer registries of the custom scene: model entities by id, the
// shared model resources and the IBL texture sets by the key of their name,
// and the list of entities found visible in a frame.
//
// Threads: every registry and every group has its own lock, held for each
// insertion, removal and append and for the walks of other threads (the API
// objects reach them from any thread). The frame passes (cull, expiry and
// housekeeping, one after another on the view's logic thread) walk the
// registry's copy for the frame instead, taken under the lock only when the
// registry changed since their last walk.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/param/custom_model_api.h"
#include "model/model_entity.h"
#include "model/model_image_based_light.h"
#include "render/base/ref_counted.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/visitor.h"
#include "render/math/math.h"

namespace maco {

class CustomScene;

// The key of a data name, URL or IBL name (veld::StringToHashKey).
uint64_t CustomDataKey(const std::string& name);

// Collision states of the record.
inline constexpr int32_t kCollisionFree = 0;
inline constexpr int32_t kCollisionHit = 1;
inline constexpr int32_t kCollisionHitInViewMode1 = 2;

// What the collision pass keeps about one hit.
struct CustomCollisionRecord {
  int64_t first_hit_ms = 0;
  int64_t last_hit_ms = 0;
  int32_t state = kCollisionFree;
  // While set the first-hit time stays.
  bool latch = false;
};

// The collision settings and outcome of one registered entity. The API
// objects write the settings; the collision pass writes the outcome (the
// record only on the pass's thread).
// Where an entity stands as the frame passes see it: the position of its
// render origin, its uniform scale and its turn (Euler angles in degrees),
// published by its API object.
struct CustomPlacement {
  double position[3] = {0.0, 0.0, 0.0};
  double scale = 1.0;
  double rotation[3] = {0.0, 0.0, 0.0};
};

// The level-15 tiles a world box covers: columns x0 to x1, rows y0 to y1
// (the tiles the collision filter indexes its items under).
struct CustomTileRange {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = -1;
  int32_t y1 = -1;
};

// What the cull keeps of an entity's world box from one frame to the next:
// the box, its tiles once asked for, and what it was made from (the
// placement's sequence and the model's own box). Only the frame passes'
// thread reads and writes it.
struct CustomFrameBox {
  // Odd: nothing kept (a published placement has an even sequence).
  uint32_t sequence = 1;
  double model_min[3] = {0.0, 0.0, 0.0};
  double model_max[3] = {0.0, 0.0, 0.0};
  vitrel::AABBox3d box;
  bool has_tiles = false;
  CustomTileRange tiles;
};

class CustomEntityState : public vitrel::RefCounted {
 public:
  // The API object's thread (one writer): the new placement, published
  // whole; the passes never see half of it.
  void PublishPlacement(const CustomPlacement& placement);
  // Any thread: the last placement published (the default placement
  // before the first).
  CustomPlacement ReadPlacement() const;
  // The same with the sequence it was published under: equal sequences
  // (always even) mean the same placement.
  CustomPlacement ReadPlacement(uint32_t* sequence) const;
  // The sequence of the last placement, odd while one is being written.
  uint32_t PlacementSequence() const { return placement_sequence_.load(std::memory_order_acquire); }
  // Whether a placement was published.
  bool HasPlacement() const { return placement_sequence_.load(std::memory_order_acquire) != 0; }

  std::atomic<int32_t> mode{0};
  std::atomic<float> priority{0.0f};
  std::atomic<bool> hidden_by_overlap{false};
  std::atomic<bool> hidden_by_collision{false};
  // Set when the entity moved since the obstacle box was last updated.
  std::atomic<bool> moved{true};
  // The API object's visible switch; a hidden entity is not laid out.
  std::atomic<bool> visible{true};
  CustomCollisionRecord record;
  // The cull's world box (its thread only).
  CustomFrameBox frame_box;
  // The IBL set the entity was given (written by its API object only).
  vitrel::SmartPtr<vitrel::RefCounted> ibl_set;

  bool IsHidden() const { return hidden_by_overlap.load() || hidden_by_collision.load(); }

 private:
  // A sequence lock: odd while a placement is being written.
  std::atomic<uint32_t> placement_sequence_{0};
  // Position, scale, rotation.
  std::atomic<double> placement_[7] = {{0.0}, {0.0}, {0.0}, {1.0}, {0.0}, {0.0}, {0.0}};
};

// One entity of a visible list.
struct VisibleModel {
  uint64_t id = 0;
  vitrel::SmartPtr<renderer::ModelEntity> entity;
  vitrel::SmartPtr<CustomEntityState> state;
  // With `has_box` (a list the cull made): the world box the entity was
  // found visible with and its tiles, which the frame's collision work
  // tests; without it they are computed from the entity.
  bool has_box = false;
  vitrel::AABBox3d box;
  CustomTileRange tiles;
};

// The entities the cull visitor found visible in the current frame.
class ModelGroup : public vitrel::RefCounted {
 public:
  ModelGroup() = default;
  ~ModelGroup() override;

  // A null entity or state is ignored.
  void Append(uint64_t id, renderer::ModelEntity* entity, CustomEntityState* state);
  // Moves every entry of `models` in (one lock for all) and empties it.
  void AppendAll(std::vector<VisibleModel>* models);
  // Releases every reference.
  void Clear();
  size_t Count() const;
  // A copy of the list with its own references.
  std::vector<VisibleModel> Snapshot() const;
  // The same into `out`, which keeps its room.
  void CopyTo(std::vector<VisibleModel>* out) const;
  // The entry at `index` with its own references; false past the end.
  bool At(size_t index, VisibleModel* out) const;

 private:
  mutable std::mutex lock_;
  std::vector<VisibleModel> entities_;
};

// One IBL parameter set: three texture references (diffuse, specular, look-up
// table), the integer mode (the specular map's mip count) and, when the
// three are textures, the image-based light the glTF entities draw with.
class CustomIblSet : public vitrel::RefCounted {
 public:
  vitrel::SmartPtr<vitrel::RefCounted> textures[3];
  int32_t mode = 0;
  vitrel::SmartPtr<renderer::ModelImageBasedLight> light;
};

// One entity as the frame passes see it. The entity is the registry's; one
// removed since the copy was taken is held by the framework's reclaim list
// until the frame is committed, after which the next walk takes a new copy.
struct CustomFrameEntity {
  uint64_t id = 0;
  renderer::ModelEntity* entity = nullptr;
  // Held by the registry or, in the frame's copy, by the copy.
  CustomEntityState* state = nullptr;
};

class CustomModelRegistry : public vitrel::RefCounted {
 public:
  // Receives each entity the registry removes, before the registry lets its
  // reference go.
  using RemovalHook = std::function<void(renderer::ModelEntity*)>;

  explicit CustomModelRegistry(CustomScene* scene);
  ~CustomModelRegistry() override;
  CustomModelRegistry(const CustomModelRegistry&) = delete;
  CustomModelRegistry& operator=(const CustomModelRegistry&) = delete;

  CustomScene* GetScene() const { return scene_; }
  void SetRemovalHook(RemovalHook hook);

  // --- entities by id ---
  // Takes a reference and gives the entity a fresh collision state; false
  // for null or a taken id.
  bool AddEntity(uint64_t id, renderer::ModelEntity* entity);
  // With the state the entity starts with (set up before the passes can
  // see the entity); false for a null state.
  bool AddEntity(uint64_t id, renderer::ModelEntity* entity, CustomEntityState* state);
  vitrel::SmartPtr<renderer::ModelEntity> FindEntity(uint64_t id) const;
  vitrel::SmartPtr<CustomEntityState> FindEntityState(uint64_t id) const;
  // Removes through the removal hook; false when the id is unknown.
  bool RemoveEntity(uint64_t id);
  size_t EntityCount() const;
  // The frame passes' thread only: calls `visit(const CustomFrameEntity&)`
  // for every entity. With a removal hook (the reclaim list of a set-up
  // layer) the walk reads the frame's copy, taken again only after a
  // change; without one a removed entity is released at once, so the walk
  // holds the registry's lock.
  template <class Visit>
  void ForEachFrameEntity(Visit&& visit);

  // --- shared resources by name ---
  // The resource stored for exactly `name`: a name whose key another name
  // already holds misses.
  // `type_code`, when given, gets the code the resource was added with.
  vitrel::SmartPtr<vitrel::GraphicsResource> FindResource(const std::string& name, int32_t* type_code = nullptr) const;
  // Takes a reference; false for null or when the key is taken (by this name
  // or another one with the same key). `type_code` says which kind of model
  // data the resource holds.
  bool AddResource(const std::string& name, vitrel::GraphicsResource* resource, int32_t type_code = 0);
  size_t ResourceCount() const;

  // --- IBL texture sets by name (same rules as the resources) ---
  vitrel::SmartPtr<vitrel::RefCounted> FindIblSet(const std::string& name) const;
  bool AddIblSet(const std::string& name, vitrel::RefCounted* set);
  size_t IblSetCount() const;

  // The per-frame mark: set while the registry's layer is enabled.
  void SetFrameMark(bool mark) { frame_mark_.store(mark, std::memory_order_relaxed); }
  bool HasFrameMark() const { return frame_mark_.load(std::memory_order_relaxed); }

  // The per-frame pass at clock value `now_ms`: removes expired entities
  // (through the removal hook), expired resources that only the registry
  // still holds and IBL sets that only the registry still holds. An entity
  // has expired when the registry is its only holder and its resource is
  // missing or expired; an entity an API object still holds stays.
  // Runs on the frame passes' thread; a registry's lock is taken only when
  // something in it has expired (or it changed since the last pass).
  void Update(int64_t now_ms);

 private:
  // Renews the frame's copy of the entities when the registry changed
  // since it was taken (frame passes' thread).
  void RefreshFrameEntities();
  // The frame's copies of the resources and IBL sets (only this pass
  // removes them, so the copies' pointers stay good between its runs).
  void RefreshFrameNamed();
  bool AnyEntityExpired(int64_t now_ms);
  bool AnyResourceExpired(int64_t now_ms) const;
  bool AnyIblSetUnheld() const;
  void RemoveExpiredEntities(int64_t now_ms);
  void RemoveExpiredResources(int64_t now_ms);
  void RemoveUnheldIblSets();

  template <class T>
  struct Named {
    std::string name;
    vitrel::SmartPtr<T> object;
    int32_t type_code = 0;
  };

  CustomScene* scene_;
  std::atomic<bool> frame_mark_{false};

  mutable std::mutex entity_lock_;
  struct EntityEntry {
    vitrel::SmartPtr<renderer::ModelEntity> entity;
    vitrel::SmartPtr<CustomEntityState> state;
  };
  std::unordered_map<uint64_t, EntityEntry> entities_;
  RemovalHook removal_hook_;
  // Set with a removal hook: removed entities outlive the frame's walk.
  std::atomic<bool> deferred_release_{false};
  // Bumped under the lock at every change of the map.
  std::atomic<uint64_t> entity_version_{0};
  // The frame passes' copy and the version it was taken at; the copy holds
  // the states (an entity removed since stays in the reclaim list).
  std::vector<CustomFrameEntity> frame_entities_;
  std::vector<vitrel::SmartPtr<CustomEntityState>> frame_states_;
  uint64_t frame_entity_version_ = ~0ull;

  mutable std::mutex resource_lock_;
  std::unordered_map<uint64_t, Named<vitrel::GraphicsResource>> resources_;
  std::atomic<uint64_t> resource_version_{0};
  std::vector<vitrel::GraphicsResource*> frame_resources_;
  uint64_t frame_resource_version_ = ~0ull;

  mutable std::mutex ibl_lock_;
  std::unordered_map<uint64_t, Named<vitrel::RefCounted>> ibl_sets_;
  std::atomic<uint64_t> ibl_version_{0};
  std::vector<vitrel::RefCounted*> frame_ibl_sets_;
  uint64_t frame_ibl_version_ = ~0ull;
};

template <class Visit>
void CustomModelRegistry::ForEachFrameEntity(Visit&& visit) {
  if (!deferred_release_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(entity_lock_);
    for (const auto& entry : entities_) {
      const CustomFrameEntity frame{entry.first, entry.second.entity.Get(), entry.second.state.Get()};
      visit(frame);
    }
    return;
  }
  RefreshFrameEntities();
  for (const CustomFrameEntity& frame : frame_entities_) visit(frame);
}

// What the layers hand their child visitors in the visitor parameter: slot
// A points to the layer's group, slot C to its registry.
inline ModelGroup* VisibleGroupOf(vitrel::VisitorParameter* param) {
  return static_cast<ModelGroup*>(param->GetSlotA());
}
inline CustomModelRegistry* RegistryOf(vitrel::VisitorParameter* param) {
  return static_cast<CustomModelRegistry*>(param->GetSlotC());
}

}  // namespace maco
