// The model entity bases: a model entity holds the resource of one model
// (current and pending), the data block it was given, its opacity and its
// transform, and makes the parser and the render effect of its kind.
// GLTFEntity adds what glTF models carry: a renderer pool per kind, an
// override matrix, a render mode, a skin record and an animation mode.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/animation_tracks.h"
#include "model/gltf_entity_batches.h"
#include "model/model_data_holder.h"
#include "qtk/codec/data_block.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework_services.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/visitor.h"
#include "render/math/math.h"
#include "render/system/render_states.h"

namespace vitrel {
class Camera;
class Framework;
class LayoutParameter;
class Texture;
}  // namespace vitrel

namespace renderer {

// Where a model stands: a coordinate mode and a world position.
class TransformController {
 public:
  TransformController() = default;
  virtual ~TransformController() = default;

  // Stores the coordinate mode and the position (three doubles; null keeps
  // the position). A position that is not finite in single precision (the
  // precision of the render matrices) is refused: false, nothing changes.
  virtual bool Set(int32_t mode, const double* position);
  const double* GetPosition() const { return position_; }
  int32_t GetMode() const { return mode_; }
  // Euler angles in degrees about x, y and z (turned about x first, then y,
  // then z). An angle that is not finite is refused: false, nothing
  // changes.
  bool SetRotation(const vitrel::Vector3f& degrees);
  const vitrel::Vector3f& GetRotation() const { return rotation_; }
  // The world matrix (column-major 4x4 doubles) for a uniform scale: the
  // scale, then the rotation, then the translation to the position (S x R x
  // T in the engine's row-vector products). The position is already in the
  // frame the entity is drawn in; its coordinate mode is the caller's.
  void GetWorldMatrix(double scale, double matrix[16]) const;

 private:
  int32_t mode_ = 0;
  double position_[3] = {0.0, 0.0, 0.0};
  vitrel::Vector3f rotation_{0.0f, 0.0f, 0.0f};
};

// The render unit of an entity, as its owner numbers them.
using ModelRenderUnit = int32_t;

// The value pair (a 32-bit value and a float) and the parameter record of an
// entity.
struct ModelValuePair {
  int32_t value = 0;
  float number = 0.0f;
};
struct ModelParamRecord {
  int32_t words[4] = {0, 0, 0, 0};
  float second_opacity = 1.0f;
  int32_t more[3] = {0, 0, 0};
};

// An entity leaves its registry through the framework's reclaim list (the
// deferred release of the render side): its queued word keeps it from being
// queued twice.
class ModelEntity : public vitrel::ReclaimObject {
 public:
  ModelEntity();
  ~ModelEntity() override;
  ModelEntity(const ModelEntity&) = delete;
  ModelEntity& operator=(const ModelEntity&) = delete;

  virtual void SetFramework(vitrel::Framework* framework) { framework_ = framework; }
  virtual vitrel::Framework* GetFramework() const { return framework_; }
  // The current resource with a reference, or null.
  virtual vitrel::SmartPtr<vitrel::GraphicsResource> GetResource() const { return current_; }
  virtual void SetOpacity(float opacity) { opacity_ = opacity; }
  virtual float GetOpacity() const { return opacity_; }
  // A new resource of the entity's kind; the base makes none.
  virtual vitrel::SmartPtr<vitrel::GraphicsResource> CreateResource() { return nullptr; }
  // Per-frame handling of a resource's state: a parsed resource (7) goes to
  // the framework's resource queue; one whose bytes wait (5) is parsed here
  // with the entity's parser and options (to 7 or 12), unless the
  // asynchronous parse was asked for (it then waits for the map's parse
  // task); other states: nothing.
  virtual void OnResourceState(vitrel::Framework* framework, vitrel::GraphicsResource* resource);
  // The asynchronous parse of the base: none (one log line, false).
  virtual bool ParseModelAsync(vitrel::Framework* framework, vitrel::GraphicsResource* resource);
  // The effect that lays the entity out, or null; the base makes none.
  virtual vitrel::SmartPtr<vitrel::RefCounted> CreateRenderEffects(vitrel::Framework* framework, int32_t pick_id);
  virtual ModelEntity* Self() { return this; }
  // Resource-state handling of the current resource.
  virtual void Update(vitrel::Framework* framework);
  // A new parser for the entity's data; the base makes none.
  virtual vitrel::SmartPtr<vitrel::Parser> CreateParser() { return nullptr; }
  // Keeps a copy of the data for parsing when the target resource (the
  // pending one, else the current one) has received none yet (state 0)
  // and the block holds bytes; the target then waits for its parse
  // (state 5). True in every case.
  virtual bool SetData(vitrel::Framework* framework, vitrel::DataBlock* data);
  // The model's box; false (nothing written) without a model.
  virtual bool GetBoundingBox(double min[3], double max[3], bool world);
  virtual int32_t GetScaleMode() const { return scale_mode_; }
  // Stores the resource as current when there is none, else as pending.
  virtual void SetResource(vitrel::GraphicsResource* resource);
  virtual bool HitTest(vitrel::Framework* framework, const double point[3]);
  virtual bool IsVisible(vitrel::Framework* framework);
  // Places the model (the transform's Set); false when the position is
  // refused.
  virtual bool UpdateRenderParam(int32_t mode, const double* position);
  virtual void SetValuePair(int32_t value, float number) {
    value_pair_.value = value;
    value_pair_.number = number;
  }
  virtual ModelValuePair* GetValuePair() { return &value_pair_; }
  virtual void SetFlagB(bool flag) { flag_b_ = flag ? 1 : 0; }
  virtual bool AnyFlag() const { return flag_a_ != 0 || flag_b_ != 0; }
  virtual void SetFlagA(bool flag) { flag_a_ = flag ? 1 : 0; }
  virtual bool GetFlagA() const { return flag_a_ != 0; }
  virtual int32_t GetZero() const { return 0; }
  virtual ModelParamRecord* GetParamRecord() { return &param_record_; }
  // The model's address, copied into the names of the renderers it draws.
  void SetUrl(const std::string& url) { url_ = url; }
  const std::string& GetUrl() const { return url_; }
  virtual void EnsureTransform();
  // Keeps the material; the base answers false.
  virtual bool SetMeshMaterial(const char* name, vitrel::RefCounted* material);

  bool IsAsyncParse() const { return async_parse_ != 0; }
  // Parse options the base's parse passes on: keep quantised attributes for
  // the GPU, keep compressed textures compressed.
  void SetParseOptions(bool gpu_dequant, bool keep_compressed_textures) {
    gpu_dequant_ = gpu_dequant;
    keep_compressed_textures_ = keep_compressed_textures;
  }
  void SetAsyncParse(bool async) { async_parse_ = async ? 1 : 0; }
  float GetScale() const { return scale_; }
  // False (the scale unchanged) for a scale that is not finite.
  bool SetScale(float scale);
  // The model's turn, Euler angles in degrees (TransformController::
  // SetRotation); false for an angle that is not finite.
  bool SetRotation(const vitrel::Vector3f& degrees);
  TransformController* GetTransform() const { return transform_.get(); }
  // The render unit the owner draws the entity into (0 at construction),
  // kept for it to read back.
  void SetRenderUnit(ModelRenderUnit unit) { render_unit_ = unit; }
  ModelRenderUnit GetRenderUnit() const { return render_unit_; }
  // The placement (scale, turn, position) as a single-precision matrix,
  // relative to the camera's origin when a camera is given.
  vitrel::Matrix4x4f PlacedMatrix(const vitrel::Camera* camera);
  vitrel::GraphicsResource* GetPendingResource() const { return pending_.Get(); }
  maco::ModelDataHolder* GetDataHolder() const { return data_holder_.Get(); }

 protected:
  vitrel::SmartPtr<vitrel::GraphicsResource> current_;
  vitrel::SmartPtr<vitrel::GraphicsResource> pending_;
  vitrel::Framework* framework_ = nullptr;
  vitrel::SmartPtr<maco::ModelDataHolder> data_holder_;
  uint8_t async_parse_ = 0;
  bool gpu_dequant_ = false;
  bool keep_compressed_textures_ = true;
  std::unique_ptr<TransformController> transform_;
  float opacity_ = 1.0f;
  float scale_ = 1.0f;
  int32_t scale_mode_ = 0;
  ModelValuePair value_pair_;
  uint8_t flag_a_ = 0;
  uint8_t flag_b_ = 0;
  ModelParamRecord param_record_;
  ModelRenderUnit render_unit_ = 0;
  std::string url_;
};

// The skin of a glTF model (joint data); empty without skinning.
struct GLTFSkinRecord {
  std::vector<uint8_t> joint_data;
  bool HasData() const { return !joint_data.empty(); }
};

class ModelGLTFRenderEffect;
class PooledModelRenderEffect;
class RenderEffectPool;

// Render modes of a glTF entity (the batch effect GetModelRenderer picks).
inline constexpr int32_t kRenderModeDefault = 0;
inline constexpr int32_t kRenderModePbr = 1;
inline constexpr int32_t kRenderModeToon = 3;
inline constexpr int32_t kRenderModePbrSh = 4;

// Alpha factor of the outline passes' colour pass.
inline constexpr float kDefaultOutlineAlpha = 0.45f;

// The render parameter of a glTF entity: the alpha of its parts, an
// override depth pass before everything, the two-step outline passes after
// the main pass and the alpha factor of the outline's colour pass.
struct ModelRenderParam {
  float alpha = 1.0f;
  bool override_pass = false;
  bool outline_pass = false;
  float outline_alpha = kDefaultOutlineAlpha;
};

// The UV values of one mesh the batch effects hand the model stages: the
// six UV vectors, and the mesh's custom light texture (null: none) with its
// texture-coordinate set and colour factor.
struct MeshUvParams {
  float vectors[6][4] = {};
  vitrel::Texture* texture = nullptr;
  int32_t texture_set = 0;
  float texture_factor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class GLTFEntity : public ModelEntity {
 public:
  // `clock` drives the entity's animation tracks (null: the wall clock).
  explicit GLTFEntity(TrackClock clock = nullptr);
  ~GLTFEntity() override;

  // With a current model the resource becomes the pending one (an earlier
  // pending one is released) and the setters write the pending settings
  // until the swap (a null resource withdraws the pending one); without a
  // current model it becomes current with default settings.
  void SetResource(vitrel::GraphicsResource* resource) override;
  // Per frame: the resource states of the current and the pending model;
  // a pending model that is ready (state 9) replaces the current one and
  // its settings become current. Then the batches are built once per model,
  // the blend batches sorted far to near and custom materials applied.
  void Update(vitrel::Framework* framework) override;

  // Custom materials of the writable settings, by mesh name and by material
  // name (a null material is kept as an empty entry). False without a
  // parsed current model, even while a replacement is pending.
  bool SetCustomMeshMaterial(const std::string& mesh, ModelMaterial* material);
  bool SetCustomMaterial(const std::string& name, ModelMaterial* material);
  void RemoveAllMaterial();

  const std::vector<vitrel::SmartPtr<SceneBatchInfo>>& GetSceneBatches() const { return scene_batches_; }
  const GLTFEntitySettings& GetCurrentSettings() const { return current_settings_; }
  AnimationTrackSet& GetTracks() { return tracks_; }

  // A new model render effect of `type` (kRenderEffect*, 0 to 3) tied to
  // the entity's pool; null for other types (the map core makes type 4).
  virtual vitrel::SmartPtr<PooledModelRenderEffect> CreateRenderEffect(uint32_t type);
  // An idle effect of `type` from the pool, else a new one; null for a type
  // CreateRenderEffect does not make. An effect whose last reference is
  // dropped goes back to the pool while the entity lives.
  vitrel::SmartPtr<PooledModelRenderEffect> AcquireRenderEffect(uint32_t type);
  RenderEffectPool* GetRenderEffectPool() const { return effect_pool_.Get(); }
  // The batch effect of the render mode, the model's attributes and the
  // device (made on first need and kept).
  ModelGLTFRenderEffect* GetModelRenderer(vitrel::Framework* framework);
  // The ready model has texture coordinates (set 0) and normals.
  bool HasTexcoordAndNormal() const;
  // Render-system versions 0, 2 and 7.
  static bool IsLimitedRenderDevice(const vitrel::Framework* framework);

  const ModelRenderParam& GetRenderParam() const { return render_param_; }
  void SetRenderParam(const ModelRenderParam& param) { render_param_ = param; }
  const vitrel::BlendDesc& GetBlendDesc() const { return blend_desc_; }
  void SetBlendDesc(const vitrel::BlendDesc& desc) { blend_desc_ = desc; }
  const vitrel::DepthStencilDesc& GetDepthStencilDesc() const { return depth_stencil_desc_; }
  void SetDepthStencilDesc(const vitrel::DepthStencilDesc& desc) { depth_stencil_desc_ = desc; }
  // Scenes drawn by name; empty: every scene.
  const std::vector<std::string>& GetVisibleScenes() const { return visible_scenes_; }
  void SetVisibleScenes(const std::vector<std::string>& names) { visible_scenes_ = names; }
  // Copies `count` lights into the writable settings; at most
  // kModelUniLightCount fit (the rest are dropped with a log line). False
  // for a null list of a non-zero count.
  bool SetUniLight(const UniLight* lights, uint32_t count);
  // The current lights and their count.
  const UniLight* GetUniLights(uint32_t* count) const;
  // The node poses the animation tracks wrote in the last update (one per
  // node of the model; the rest pose before any track played).
  const std::vector<NodePose>& GetNodePoses() const { return node_poses_; }
  // The image-based light of the writable settings (null clears).
  void SetImageBasedLight(vitrel::RefCounted* light) { Writable().image_based_light = light; }

  bool HasOverrideMatrix() const { return has_override_matrix_; }
  const float* GetOverrideMatrix() const { return override_matrix_; }
  // False (the matrix unchanged) when a value of it is not finite.
  bool SetOverrideMatrix(const float matrix[16]);
  void ClearOverrideMatrix() { has_override_matrix_ = false; }
  // The model matrix the effects draw with, in the local frame of `camera`:
  // the override matrix when set (as given), else the placement at the
  // entity's scale, translated by minus the camera's origin (the render
  // matrices are single precision, world positions too large for them).
  // Null camera: the placement in world units.
  vitrel::Matrix4x4f ModelMatrix(const vitrel::Camera* camera);
  int32_t GetRenderMode() const { return render_mode_; }
  void SetRenderMode(int32_t mode) { render_mode_ = mode; }
  // While set, every batch is laid out as a material with the unlit flag
  // (the lit effects hand it to the default layout); cleared, each batch
  // takes its material's own flag again. Kept across model changes.
  void SetPipelineUnlitModeEnable(bool enable);
  bool IsPipelineUnlitMode() const { return pipeline_unlit_; }
  // Whether the entity's ready model has batches to lay out.
  bool HasModelBatches();
  bool HasAnimationData() const { return animation_data_; }
  void SetAnimationData(bool has) { animation_data_ = has; }
  GLTFSkinRecord& GetSkin() { return skin_; }
  int32_t GetAnimationRenderMode() const { return animation_render_mode_; }
  void SetAnimationRenderMode(int32_t mode) { animation_render_mode_ = mode; }
  // Releases the render objects made for one node.
  virtual void ReleaseNodeRenderObjects(std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* objects);
  // Animation frame step; the base does nothing.
  virtual void OnAnimationFrame(vitrel::Framework* framework);

  // Set by entities whose meshes have generated or animated texture
  // coordinates; the batch effects ask GetMeshUvParams only then.
  bool HasUvAnimation() const { return uv_animation_; }
  // The UV values of `mesh` in the frame `parameter` lays out; false (the
  // values untouched) when the mesh has none. The base has none.
  virtual bool GetMeshUvParams(vitrel::LayoutParameter* parameter, const std::string& mesh, MeshUvParams* params);

 protected:
  void SetUvAnimation(bool on) { uv_animation_ = on; }

 private:
  // Source-alpha blending (off until a batch needs it) and a depth test
  // that writes.
  static vitrel::BlendDesc DefaultModelBlend();
  static vitrel::DepthStencilDesc DefaultModelDepthStencil();
  GLTFEntitySettings& Writable() { return pending_writes_ ? pending_settings_ : current_settings_; }
  md::GLTFResource* ReadyModel() const;
  void ForgetModel();
  void SyncSceneBatchInfo();
  void SortTransparentBatches(vitrel::Framework* framework);
  bool UpdateMaterials();
  // Advances the animation tracks over the model's rest poses; true when an
  // item was applied.
  bool UpdateAnimations();
  // The joint matrices of skinned batches from the node poses:
  // inverse(world(mesh)) x world(joint) x inverse bind matrix.
  void UpdateJointMatrices();
  void ApplyCustomMaterial(const md::GLTFResource& model, SceneBatch* batch);

  GLTFEntitySettings current_settings_;
  GLTFEntitySettings pending_settings_;
  bool pending_writes_ = false;
  bool batches_synced_ = false;
  std::vector<vitrel::SmartPtr<SceneBatchInfo>> scene_batches_;
  std::unordered_set<std::string> mesh_names_;
  std::unordered_set<std::string> material_names_;
  AnimationTrackSet tracks_;
  std::vector<NodePose> rest_poses_;
  std::vector<NodePose> node_poses_;
  // Per node: the world matrix of the poses, and whether it is computed
  // (kept between frames to spare allocations).
  std::vector<vitrel::Matrix4x4f> node_worlds_;
  std::vector<uint8_t> node_world_done_;
  std::vector<size_t> joint_chain_;
  vitrel::SmartPtr<RenderEffectPool> effect_pool_;
  // The batch effects, each made on first need.
  vitrel::SmartPtr<ModelGLTFRenderEffect> default_effect_;
  vitrel::SmartPtr<ModelGLTFRenderEffect> pbr_effect_;
  vitrel::SmartPtr<ModelGLTFRenderEffect> pbr_sh_effect_;
  vitrel::SmartPtr<ModelGLTFRenderEffect> pbr_ibl_effect_;
  vitrel::SmartPtr<ModelGLTFRenderEffect> toon_effect_;
  ModelRenderParam render_param_;
  vitrel::BlendDesc blend_desc_ = DefaultModelBlend();
  vitrel::DepthStencilDesc depth_stencil_desc_ = DefaultModelDepthStencil();
  std::vector<std::string> visible_scenes_;
  bool has_override_matrix_ = false;
  float override_matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t render_mode_ = 0;
  bool pipeline_unlit_ = false;
  bool animation_data_ = false;
  GLTFSkinRecord skin_;
  int32_t animation_render_mode_ = 0;
  bool uv_animation_ = false;
};

}  // namespace renderer
