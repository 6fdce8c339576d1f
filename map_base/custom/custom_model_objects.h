// The model API objects the custom factory hands out: ModelImp places one
// static or UV-animated model in the model layer, MapSkeletonImp one
// animated model (skeletal, glTF or UV-animated glTF) in the skeleton layer.
// Each takes named model-container data, creates or reuses the matching
// entity and the layer's shared resource for the name, forwards settings to
// the entity and lays the entity out while it is visible, not hidden by
// collision and ready.
//
// Threads: an object belongs to its caller's thread; the registries it
// reaches lock themselves, and the collision state it shares with the
// collision pass is atomic.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/param/custom_model_api.h"
#include "map_base/custom/custom_scene.h"
#include "map_base/models/map_model_entity.h"
#include "model/animation_track_info.h"
#include "model/animation_tracks.h"
#include "model/skeleton/skeleton_api.h"
#include "model/skeleton_entity.h"
#include "model/uv_animation.h"
#include "qtk/codec/data_block.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace renderer {

// The UV-animated glTF entity. Its data is a UV animation pack (a zip of a
// model container, a JSON configuration and images) or, without a pack, a
// bare model container (a model with no UV data). Continuous animations run
// from StartAnimations; named ones play as the UV items of the entity's
// animation tracks (items of the UV type, and of either type when a named
// UV animation has the name), each item from its track's start while the
// track runs (a paused track holds its time). Once per update the states are
// evaluated anew, so the per-mesh queries read the current frame.
//
// The pack's images named by its custom texture records become textures at
// the first mesh query of a frame; a mesh's custom light texture shows while
// the mesh is animated.
class UvAnimationEntity : public maco::MapGLTFEntity {
 public:
  // `clock` (milliseconds; null: the monotonic clock) times the UV animations
  // and the entity's tracks.
  explicit UvAnimationEntity(TrackClock clock = nullptr);
  ~UvAnimationEntity() override;

  // The glTF parser over "raw_gltf_uv" entries as well.
  vitrel::SmartPtr<vitrel::Parser> CreateParser() override;
  // A UvEntityResource.
  vitrel::SmartPtr<vitrel::GraphicsResource> CreateResource() override;
  // Into the pending resource, else the current one, while it has no data:
  // a pack's configuration becomes the resource's UV records and its model
  // container is parsed as the glTF entity parses one; a bare container
  // clears the UV records. False, logged and the resource untouched, for no
  // UV resource, a resource that has data, a pack that cannot be split or a
  // configuration that cannot be read.
  bool SetData(vitrel::Framework* framework, vitrel::DataBlock* data) override;
  // The glTF entity's update, then UpdateUvAnimations.
  void Update(vitrel::Framework* framework) override;

  // Starts the continuous animations from the clock's time now (logged once
  // each; a second call changes nothing); without a current resource only
  // logged.
  void StartAnimations();
  // Times the UV animations with `clock` from now on (null: the monotonic
  // clock); running continuous animations start again at its time now, the
  // tracks' UV items go on from their elapsed time.
  void SetClock(TrackClock clock);
  bool AnimationsRunning() const { return running_; }
  // 1 while the continuous animations run, else 0.
  int32_t GetAnimationState() const { return running_ ? 1 : 0; }

  // Plays track `id` of GetTracks() and keeps its UV items (the first list
  // stays when the id is played again); kAnimationNoTrack for an unknown id.
  int32_t PlayAnimationTrack(int32_t id);
  // For an id played here: the track and its UV items from time 0, true.
  bool ReStartAnimationTrack(int32_t id);
  // For an id played here: its UV items and the track removed, true.
  bool RemoveAnimationTrack(int32_t id);
  // Every UV item list and every track removed; true.
  bool RemoveAllAnimationTrack();
  // The names of the UV items of every played track.
  void CollectActiveUvItems(std::vector<std::string>* items) const;
  // The named UV animations of the current resource (sorted), when it is
  // parsed.
  std::vector<std::string> GetUvAnimationNames() const;

  // Advances the UV items of running tracks by the clock's time since the
  // previous call (or their play), and evaluates them and the continuous
  // animations (at the time since StartAnimations) into fresh states.
  void UpdateUvAnimations();
  // The current resource's state of `mesh` (see UvAnimationHandle); false
  // without a UV resource or an animated state.
  bool GetMeshUvState(const std::string& mesh, UvTransformState* state) const;
  // The current resource's first mapping record per channel of `mesh`.
  bool GetMeshUvMapping(const std::string& mesh, UvMappingState* state) const;
  // The mesh's transform and mapping as UV vectors, and its first custom
  // texture of the custom light kind while the mesh is animated (the
  // pack's images become textures at the first query with a render
  // system); false without a UV resource.
  bool GetMeshUvParams(vitrel::LayoutParameter* parameter, const std::string& mesh, MeshUvParams* params) override;

 private:
  struct UvTrack {
    std::vector<std::string> items;
    int64_t elapsed_ms = 0;
    int64_t last_ms = 0;  // the clock at the play, restart or last update
  };
  UvEntityResource* CurrentUv() const;

  TrackClock clock_;
  std::unordered_map<int32_t, UvTrack> uv_tracks_;
  // The last query's custom textures (kept to spare allocations).
  UvCustomTextureList mesh_textures_;
  bool running_ = false;
  int64_t continuous_start_ms_ = 0;
};

}  // namespace renderer

namespace maco {

// Model types of the custom objects and their resource type codes.
inline constexpr int32_t kCustomModelTypeObj = 0;
inline constexpr int32_t kCustomModelTypeGltf = 1;
inline constexpr int32_t kCustomModelTypeSkeleton = 2;
inline constexpr int32_t kCustomModelTypeGltfUv = 3;
inline constexpr int32_t kCustomModelTypeNone = 5;
inline constexpr int32_t kCustomResourceCodeGltf = 29;
inline constexpr int32_t kCustomResourceCodeObj = 31;
inline constexpr int32_t kCustomResourceCodeGltfUv = 33;
inline constexpr int32_t kCustomResourceCodeSkeleton = 2;
// Data of this many bytes or fewer is refused before its directory is read.
inline constexpr size_t kCustomMinDataLength = 11;
// Expiry interval of skeleton resources (ms).
inline constexpr int32_t kCustomSkeletonResourceLifetime = 2000;
// Degrees to radians (the world units per metre and the earth's radius are
// the model constants').
inline constexpr double kModelDegreesToRadians = 0.017453292519943;

// Data types GetDatType reports.
inline constexpr int32_t kModelDatNone = 0;
inline constexpr int32_t kModelDatObj = 1;
inline constexpr int32_t kModelDatSkeletonFlagged = 2;
inline constexpr int32_t kModelDatSkeleton = 3;
inline constexpr int32_t kModelDatGltf = 4;
inline constexpr int32_t kModelDatGltfUv = 5;

// Where a custom model stands: position, origin, scale, rotation (degrees
// about x, y and z) and the coordinate mode; the model matrix is rebuilt
// when something changed.
class ModelTransform {
 public:
  void SetPosition(const vitrel::Vector3d& position);
  void SetScale(const vitrel::Vector3f& scale);
  void SetRotation(const vitrel::Vector3f& degrees);
  void SetCoordMode(int32_t mode, const vitrel::Vector3d& origin);
  void SetOrigin(const vitrel::Vector3d& origin);

  // The model matrix for unit scale `u` (rebuilt when dirty): scale, then
  // rotation, then the translation to the converted position minus origin.
  const vitrel::Matrix4x4f& Update(float u);
  // The position converted by the coordinate mode, and its unit factor.
  vitrel::Vector3d ConvertedPosition(double* unit_factor) const;

  int32_t GetCoordMode() const { return mode_; }
  const vitrel::Vector3d& GetOrigin() const { return origin_; }
  const vitrel::Vector3f& GetScale() const { return scale_; }
  const vitrel::Vector3f& GetRotation() const { return rotation_; }
  float GetScaleFactor() const { return scale_factor_; }
  bool IsDirty() const { return dirty_; }

 private:
  vitrel::Vector3d position_{0.0, 0.0, 0.0};
  vitrel::Vector3d origin_{0.0, 0.0, 0.0};
  vitrel::Vector3f scale_{1.0f, 1.0f, 1.0f};
  vitrel::Vector3f rotation_{0.0f, 0.0f, 0.0f};
  vitrel::Matrix4x4f matrix_ = vitrel::Matrix4x4f::Identity();
  bool dirty_ = true;
  float unit_ = 1.0f;
  float scale_factor_ = 1.0f;
  int32_t mode_ = kModelCoordWorld;
};

// The UV-animated glTF entity of the custom layers.
class CustomUvAnimationEntity : public renderer::UvAnimationEntity {
 public:
  CustomUvAnimationEntity() = default;
  ~CustomUvAnimationEntity() override = default;
  // The screen test of the glTF entity, then the view-volume test: the
  // world box must not lie wholly outside the camera's frustum.
  bool IsVisible(vitrel::Framework* framework) override;
  // The layer's effect: lays the entity out through its glTF batch effect,
  // which passes the meshes' UV values to the model stages.
  vitrel::SmartPtr<vitrel::RefCounted> CreateRenderEffects(vitrel::Framework* framework, int32_t pick_id) override;
  ModelTransform* GetModelTransform() { return &transform_; }
  void SetCoordMode(int32_t mode, const vitrel::Vector3d& origin) { transform_.SetCoordMode(mode, origin); }

 private:
  ModelTransform transform_;
  vitrel::SmartPtr<vitrel::RefCounted> effect_;
};

// The skeletal entity of the skeleton layer.
class CustomSkeletonEntity : public renderer::SkeletonEntity {
 public:
  CustomSkeletonEntity() = default;
  ~CustomSkeletonEntity() override = default;
  void OnResourceState(vitrel::Framework* framework, vitrel::GraphicsResource* resource) override;
  // The layer's effect: lays the entity of the layout's model item out
  // through its skeleton render effect.
  vitrel::SmartPtr<vitrel::RefCounted> CreateRenderEffects(vitrel::Framework* framework, int32_t pick_id) override;
  ModelTransform* GetModelTransform() { return &transform_; }
  void SetCoordMode(int32_t mode, const vitrel::Vector3d& origin) { transform_.SetCoordMode(mode, origin); }

 private:
  ModelTransform transform_;
  vitrel::SmartPtr<vitrel::RefCounted> effect_;
};

// The model type of the first entry of a model container (type 5 when the
// directory cannot be read).
int32_t CustomContainerType(const vitrel::DataBlock& data);

// Where the entity of an API object lives: the layer's registry, the id
// it is registered under and its collision state there.
struct CustomEntitySlot {
  vitrel::SmartPtr<renderer::ModelEntity> entity;
  vitrel::SmartPtr<CustomEntityState> state;
  uint64_t id = 0;
};

struct CustomPlacement;

// What the model and skeleton objects share: their layer, the slot of
// their entity in the layer's registry and the type of the data it holds.
class CustomEntityHolder {
 public:
  CustomEntityHolder(const CustomEntityHolder&) = delete;
  CustomEntityHolder& operator=(const CustomEntityHolder&) = delete;

  CustomLayerBase* GetLayer() const { return layer_.Get(); }
  CustomModelRegistry* GetRegistry() const { return layer_ ? layer_->GetRegistry() : nullptr; }
  renderer::ModelEntity* GetEntity() const { return slot_.entity.Get(); }
  CustomEntityState* GetEntityState() const { return slot_.state.Get(); }

 protected:
  explicit CustomEntityHolder(CustomLayerBase* layer);
  virtual ~CustomEntityHolder();

  // A new entity of the type, not registered yet; null for another type.
  virtual vitrel::SmartPtr<renderer::ModelEntity> MakeEntity(int32_t type) = 0;
  void ReleaseEntity();

  // The entity new data of `type` goes to. A registered entity is read by
  // the frame passes on other threads, so it never changes its resource:
  // only the same shared resource (`shared`, null for data not shared yet)
  // keeps it; other data gets a new entity (the old one released), set up
  // completely before RegisterFresh.
  struct DataTarget {
    vitrel::SmartPtr<renderer::ModelEntity> entity;
    // The earlier entity's state (its collision settings carry over).
    vitrel::SmartPtr<CustomEntityState> previous;
    bool fresh = false;
  };
  // False when no entity of the type can be made.
  bool TakeEntityFor(int32_t type, const vitrel::GraphicsResource* shared, DataTarget* target);
  // Registers a fresh target's entity (with `placement` when given) as the
  // holder of `type` data; true for a kept one.
  bool RegisterFresh(const DataTarget& target, int32_t type, const CustomPlacement* placement);
  // Whether the layer's registry shares data under `name`.
  bool HasSharedResource(const std::string& name) const;
  // The entity's box: in world units (placed) with `world`, else its own;
  // false without an entity box.
  bool EntityBox(vitrel::AABBox3d* box, bool world) const;
  // Brings the entity up to date with the layout's framework (else its
  // own) and lays it out as a `layer_kind` item when it is ready, visible
  // and not hidden (`self` and `noun` for the log); true when it was.
  bool LayoutHeldEntity(vitrel::LayoutParameter* lp, const void* self, const char* noun, int32_t layer_kind);

  vitrel::SmartPtr<CustomLayerBase> layer_;
  CustomEntitySlot slot_;
  int32_t type_ = kCustomModelTypeNone;
  bool created_ = false;
};

class ModelImp : public ModelApi, public CustomEntityHolder {
 public:
  explicit ModelImp(CustomLayerBase* layer);
  ~ModelImp() override;

  // Takes named model-container data: "obj" (type 0), "raw_gltf" and
  // "raw_gltf_ext1" (1), "raw_gltf_uv" (3). Data shared under the name is
  // reused and not parsed again.
  bool SetData(const std::string& name, vitrel::DataBlock& data) override;
  // False without an entity or for an opacity outside [0, 1] (the entity
  // keeps its opacity).
  bool SetAlphaParam(float alpha) override;
  void SetPosition(const vitrel::Vector3d& position) override;
  void SetScale(const vitrel::Vector3f& scale) override;
  void SetRotation(const vitrel::Vector3f& degrees) override;
  bool SetMeshMaterial(const std::string& mesh, vitrel::RefCounted* material) override;
  // glTF entities only.
  bool SetRenderMode(int32_t mode) override;
  bool SetRenderUnit(int32_t unit) override;
  bool SetDepthStencilDesc(const vitrel::DepthStencilDesc& desc) override;
  bool SetBlendSeparateDesc(const vitrel::BlendDesc& desc) override;
  bool SetVisibleScenes(const std::vector<std::string>& names) override;
  bool SetUnlitPipeline(bool unlit) override;
  void SetCoordMode(int32_t mode, const vitrel::Vector3d& origin) override;
  void SetOrigin(const vitrel::Vector3d& origin);
  // Read by the collision pass of the scene.
  void SetCollision(int32_t mode, float priority) override;
  // The model matrix for unit scale 1; identity without an entity.
  vitrel::Matrix4x4f GetTransform();
  bool GetBox(vitrel::AABBox3d& box, bool world) override;
  bool HasSharedData(const std::string& name) const override;
  bool HasResource() const override;
  bool IsResourceReady() const override;
  // The entity's visibility test (for the UV-animated kind the screen test
  // and the view-volume test); false without an entity.
  bool IsVisibleInView(vitrel::Framework* framework);
  // The entity's screen test alone: a corner of its world box projects
  // into the viewport (glTF kinds; an OBJ entity has none and answers
  // false); false without an entity.
  bool PassesScreenTest(vitrel::Framework* framework);
  int32_t GetModelType() const { return type_; }
  void SetVisible(bool visible) override;
  // Lays the entity out with `lp` (the layer's record current) when it is
  // visible, not hidden and ready; true when its effect was laid out.
  bool Layout(vitrel::LayoutParameter* lp) override;

 private:
  bool CheckEntity(const char* operation, int line, bool error) const;
  // Runs `set` on the entity as a glTF entity; false (logged as `operation`
  // without an entity) when there is none.
  template <typename Set>
  bool SetOnGltf(const char* operation, int line, Set set);
  vitrel::SmartPtr<renderer::ModelEntity> MakeEntity(int32_t type) override;
  // The transform's position and scale on `entity`, then published.
  void ApplyPlacement(renderer::ModelEntity* entity);
  // What `entity` holds of its placement, published in the state the frame
  // passes read (they never read the entity's own transform, which this
  // object writes on its caller's thread).
  void PublishPlacement(renderer::ModelEntity* entity);

  ModelTransform transform_;
};

class MapSkeletonImp : public renderer::ISkeleton, public CustomEntityHolder {
 public:
  explicit MapSkeletonImp(CustomLayerBase* layer);
  ~MapSkeletonImp() override;

  // glTF (type 1), UV-animated glTF (3) or, for data that is no readable
  // model container, skeleton data (2); "obj" containers are refused.
  bool SetData(vitrel::Framework* framework, const std::string& url, vitrel::DataBlock& data) override;
  void SetParseOption(bool option) { parse_option_ = option; }
  void SetGltfOption(int32_t option) { gltf_option_ = option; }
  // glTF kinds: one IBL set per name, shared by every entity given it.
  // Skeleton kind: the textures go to the entity.
  bool SetIBL(vitrel::Framework* framework, const std::string& name, vitrel::RefCounted* a, vitrel::RefCounted* b,
              vitrel::RefCounted* c, int32_t mode) override;
  bool SetRenderMode(int32_t mode) override;
  // The entity's answer; false without an entity.
  bool SetTransform(const vitrel::Matrix4x4f& model, const vitrel::Matrix4x4f& a, const vitrel::Matrix4x4f& b) override;
  void SetCoordMode(int32_t mode, const vitrel::Vector3d& origin);
  bool SetMeshMaterial(const std::string& mesh, vitrel::RefCounted* material) override;

  void SetKeepEntity(bool keep) override { keep_entity_ = keep; }
  void Update(vitrel::Framework* framework) override;
  bool SetBorder(const vitrel::Vector4f& color, float width) override;
  bool SetRenderParam(const renderer::ModelRenderParam& param) override;
  bool SetMaterial(const std::string& material, vitrel::RefCounted* value) override;
  // The skeleton runtime keeps no separate material table to drop, mesh
  // part states or blend colours: these answer false.
  bool RemoveAllMaterial() override { return false; }
  bool SetMeshPartDesc(const std::string&, bool, float) override { return false; }
  bool SetBlendColor(const vitrel::Vector4f&) override { return false; }

  int32_t AddAnimationTrack(const renderer::AnimationTrackInfo& info) override;
  bool PlayAnimationTrack(int32_t id) override;
  bool ResumeAnimationTrack(int32_t id);
  bool ResumeAllAnimationTrack();
  bool PauseAnimationTrack(int32_t id) override;
  bool PauseAllAnimationTrack();
  bool ReStartAnimationTrack(int32_t id);
  bool StopAnimationTrack(int32_t id) override;
  bool StopAllAnimationTrack() override;
  bool RemoveAnimationTrack(int32_t id) override;
  bool RemoveAllAnimationTrack() override;
  std::string GetCurrentAnimation(int32_t id) override;
  bool GetAnimationInfo(std::vector<renderer::AnimationItemInfo>* out) override;
  bool IsPlaying() override;
  int32_t GetLastPlayResult() const override { return last_play_result_; }

  bool GetBox(vitrel::AABBox3d& box, bool world) override;
  bool HasSharedData(const std::string& url) const override;
  bool IsDataReady(const std::string& url) const override;
  bool HasEntity() const { return static_cast<bool>(slot_.entity); }
  void SetCollision(int32_t mode, float priority) override;
  bool FindLayerValue(uint64_t key, int32_t* out) const;
  void EnsureLayerValue(uint64_t key, int32_t value);
  int32_t GetDatType() const;
  vitrel::SmartPtr<vitrel::GraphicsResource> GetResource() const;
  void SetVisible(bool visible);
  bool IsVisible() const;
  void SetFramework(vitrel::Framework* framework);
  bool Layout(vitrel::LayoutParameter* lp) override;

  int32_t GetDataType() const { return type_; }

 private:
  bool CheckEntity(const char* operation, int line, bool error) const;
  vitrel::SmartPtr<renderer::ModelEntity> MakeEntity(int32_t type) override;
  renderer::SkeletonEntity* Skeleton() const;

  std::string resource_name_;
  int32_t gltf_option_ = 0;
  int32_t last_play_result_ = 0;
  bool parse_option_ = false;
  bool keep_entity_ = false;
};

}  // namespace maco
