// The frame context of a render pipeline: what all its pass nodes share for
// one frame. It holds the view's lights (three light lists, the light grid
// and the frame's sorted light list), the parameter holders whose values
// become the pipeline's shared uniform blocks (fog, fake lights, environment,
// colour adjustment, distance fade), the frame's two renderer lists with
// their culling results, the frame feature word and the default textures.
//
// The pipeline drives it in a fixed order each frame: on the logic thread
// Layout before the pass graph lays itself out, Publish after it and
// EndLayout last; on the render thread Prepare before the pass graph
// prepares. Every value that crosses threads goes through a three-slot
// hand-off.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/render_queue.h"
#include "render/handoff/frame_buffers.h"
#include "render/math/math.h"
#include "render/pipeline/lighting/ibl_parameters.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/scene/renderer.h"

namespace vitrel {

class Camera;
class ClusterLightManager;
class Framework;
class PassVariantResolver;
class RenderManager;
class RenderParameter;
class RenderSystem;
class StageRegistry;
class Texture;
class UniformBuffer;

// Frame flags of the pipeline settings that the frame context reads.
inline constexpr uint32_t kFrameFlagLighting = 0x10;
inline constexpr uint32_t kFrameFlagPointLights = 0x40;
inline constexpr uint32_t kFrameFlagSpotLights = 0x80;

// The second environment block of a pipeline: its first value and its
// changed flag.
struct SecondEnvironmentSettings {
  float first = 1.0f;
  uint8_t changed = 0;
};

// Fog values: the "PipelineFogParam" block data.
struct FogBlockData {
  float fog_color_enabled[4] = {0, 0, 0, 0};
  float fog_sun_color_amount[4] = {0, 0, 0, 0};
  float fog_depth_enabled = 0;
  float fog_depth_begin = 0;
  float fog_depth_end = 0;
  float fog_density = 0;
  float fog_depth_curve = 0;
  float fog_transmit_enabled = 0;
  float fog_transmit_curve = 0;
  float fog_height_enabled = 0;
  float fog_height_min = 0;
  float fog_height_max = 0;
  float fog_height_curve = 0;
};
static_assert(sizeof(FogBlockData) == 76, "fog block is 76 bytes");

// The fog parameters of a pipeline: current values (logic thread), their
// hand-off, and the uploaded "PipelineFogParam" block (render thread).
class FogParameters : public RefCounted {
 public:
  FogParameters();
  ~FogParameters() override;

  virtual void Publish();
  virtual void Prepare(RenderDrawParameter* parameter);

  FogBlockData& Values() { return values_; }
  // The fog the view's map configuration set (its "fog" element), kept
  // apart from the current values that the sky's fog rewrites each frame;
  // all zero (switched off) until a configuration writes it.
  FogBlockData& Configured() { return configured_; }
  const FogBlockData& RenderValues() { return buffers_.Render(); }
  UniformBuffer* GetBuffer() const { return block_.GetBuffer(); }
  uint32_t GetSuppress() const { return suppress_; }
  void SetSuppress(uint32_t word) { suppress_ = word; }
  // The 1x1 opaque black texture (render thread, once created).
  Texture* GetTexture() const { return texture_.Get(); }
  void SetTexture(Texture* texture);

 private:
  FogBlockData values_;
  FogBlockData configured_;
  FrameBuffers<FogBlockData> buffers_;
  BlockHolder block_;
  SmartPtr<Texture> texture_;
  uint32_t suppress_ = 0;
};

// Fake-light values: three directions and four colours (28 floats).
struct FakeLightValues {
  float values[28];
  FakeLightValues();
};

class FakeLightParameters : public RefCounted {
 public:
  FakeLightParameters();
  ~FakeLightParameters() override;

  virtual void Publish();
  // Acquires and turns the three directions into view space by the
  // parameter's view matrix (a parameter that is not a RenderParameter:
  // unchanged).
  virtual void Prepare(RenderDrawParameter* parameter);

  FakeLightValues& Values() { return values_; }
  // The render-side copy (directions in view space after Prepare).
  const FakeLightValues& GetRenderValues() { return buffers_.Render(); }

 private:
  FakeLightValues values_;
  FrameBuffers<FakeLightValues> buffers_;
};

class RenderTexture;

// The frame's planar reflection: the plane the reflection stage published
// and the texture it draws into (logic thread; empty while the stage is
// off).
class ReflectionRecord {
 public:
  ReflectionRecord();
  ~ReflectionRecord();
  ReflectionRecord(const ReflectionRecord&) = delete;
  ReflectionRecord& operator=(const ReflectionRecord&) = delete;

  // Copies the plane; answers the texture slot.
  SmartPtr<RenderTexture>* Publish(const float plane[4]);
  // A new RGBA8 texture of the size for `plane` (default sampler).
  SmartPtr<RenderTexture>* Create(const float plane[4], uint16_t width, uint16_t height);
  // Plane to zero, texture released.
  void Clear();
  const float* GetPlane() const { return plane_; }
  RenderTexture* GetTexture() const;

 private:
  float plane_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  SmartPtr<RenderTexture> texture_;
};

// Bits of the frame context's feature word that the enabling sets.
inline constexpr uint32_t kPipelineFeatureDepthNormal = 0x2;
inline constexpr uint32_t kPipelineFeatureBloom = 0x200;
inline constexpr uint32_t kPipelineFeatureReflection = 0x400;
inline constexpr uint32_t kPipelineFeatureShadow = 0x800;
inline constexpr uint32_t kPipelineFeatureFog = 0x1000;
inline constexpr uint32_t kPipelineFeatureFxaa = 0x2000;
inline constexpr uint32_t kPipelineFeatureRaindrop = 0x4000;
inline constexpr uint32_t kPipelineFeatureOcclusion = 0x8000;
inline constexpr uint32_t kPipelineFeatureFsr = 0x10000;
inline constexpr uint32_t kPipelineFeatureDepthOfField = 0x20000;

class PipelineContext : public RefCounted {
 public:
  // `threaded`: logic and render run on two threads (locked hand-offs).
  PipelineContext(Framework* framework, bool threaded);
  ~PipelineContext() override;
  PipelineContext(const PipelineContext&) = delete;
  PipelineContext& operator=(const PipelineContext&) = delete;

  // Keeps the render system and registers a new built-in technique library
  // with its render manager; null or the same system: nothing. A render
  // system without a manager yet (not initialised) gets the library at the
  // first Prepare after it has one.
  void SetRenderContext(RenderSystem* render_system);

  // Logic thread, in this order each frame.
  // `camera`: the frame's camera (null: the framework's current camera).
  void Layout(Camera* camera);
  void Publish();
  void EndLayout();
  // Render thread. First registers a new built-in technique library with
  // the frame's render manager unless this context registered one in the
  // manager's current session: the render system was initialised after it
  // was given to the pipeline, or its manager was shut down (the libraries
  // dropped) and made ready again since.
  void Prepare(RenderParameter* parameter);

  // Per-frame results.
  bool IsClusterLighting() const { return cluster_lighting_ != 0; }
  int32_t GetGridLightCount() const { return grid_light_count_; }
  uint32_t* GetFeatureWord() { return &feature_word_; }
  bool GetFeature(int i) const { return i >= 0 && i < 7 && features_[i] != 0; }

  // Render thread: the "PipelineDirectLight" block of a light at its
  // construction values with shadow factor -1, created on first use.
  UniformBuffer* GetDefaultDirectLightBuffer();

  // Members.
  Framework* GetFramework() const { return framework_; }
  PipelineSettings& Settings() { return settings_; }
  RenderSystem* GetRenderSystem() const { return render_system_; }
  RenderSystem** GetRenderSystemSlot() { return &render_system_; }
  int32_t GetRenderSystemVersion() const;
  Camera* GetCamera() const { return camera_; }
  StageRegistry* GetStageRegistry() const { return registry_.Get(); }
  RenderParameter* GetRenderParameter() const { return parameter_.get(); }
  // n = 1 (main scene) or 2 (late scene); null otherwise.
  RefQueue<Renderer>* GetRendererList(int n);
  // Render objects laid out into the main scene (RenderPipeline::
  // AddRenderObject), each with the size renderer list 1 had when it came:
  // the main scene pass draws it there among the renderers, inside its
  // target. Emptied with the renderer lists. The positions are read under
  // the object list's lock.
  void AddSceneObject(RenderObj* object);
  void ClearSceneObjects();
  RefQueue<RenderObj>* GetSceneObjectList() { return &scene_objects_; }
  const std::vector<size_t>& GetSceneObjectPositions() const { return scene_object_positions_; }
  LightList* GetDirectionalLights() { return &directional_lights_; }
  LightList* GetConfiguredLights() { return &configured_lights_; }
  LightList* GetContentLights() { return &content_lights_; }
  LightGrid* GetLightGrid() { return &grid_; }
  // Lights of this frame, ascending by camera distance (logic thread).
  const std::vector<SmartPtr<LightObj>>& GetSortedLights() const { return sorted_lights_; }
  // The directional and configured lights as the frame's layout found them
  // (copied under each list's lock once, at its start): what the layout's
  // passes hand each renderer, without locking a list per renderer.
  const std::vector<SmartPtr<LightObj>>& GetFrameDirectionalLights() const { return frame_directional_lights_; }
  const std::vector<SmartPtr<LightObj>>& GetFrameConfiguredLights() const { return frame_configured_lights_; }
  // Logic thread, between layouts and without a list lock: the four values
  // of the directional or configured light `id` that the last layout found
  // (false for any other id). Each layout hands the values it holds to
  // those lights, until they are set again.
  bool SetLightValues(int32_t id, const float values[4]);
  // Logic thread: the farthest cascade's light camera of the casting sun as
  // the cascaded shadow stage placed it in the last layout (`valid` false
  // when no sun cast a shadow in it).
  void SetShadowLightCamera(const ShadowLightCamera& camera) { shadow_light_camera_ = camera; }
  const ShadowLightCamera& GetShadowLightCamera() const { return shadow_light_camera_; }
  FogParameters* GetFogParameters() const { return fog_.Get(); }
  IblShRegistry* GetIblRegistry() { return &ibl_; }
  // The frame's own image-based lighting object.
  IblShParameters* GetDefaultIbl() const { return default_ibl_.Get(); }
  SecondEnvironmentSettings& SecondEnvironment() { return second_environment_; }
  float GetFogEnabledValue() const;
  uint32_t GetFogSuppress() const;
  FakeLightParameters* GetFakeLightParameters() const { return fake_lights_.Get(); }
  EnvironmentParamRegistry* GetEnvironmentRegistry() { return &environment_; }
  ColorAdjustmentParamRegistry* GetColorAdjustmentRegistry() { return &color_adjustment_; }
  ColorAdjustmentParam* GetDefaultColorAdjustment() const { return default_color_adjustment_.Get(); }
  DistanceFadeList* GetDistanceFadeList() { return &distance_fade_; }
  Texture* GetWhiteTexture() const { return white_texture_.Get(); }
  // Render thread: where the light passes resolve missing pass variants.
  PassVariantResolver* GetPassVariantResolver() const { return resolver_.get(); }
  Texture* GetWhiteCubeTexture() const { return white_cube_.Get(); }
  // The clustered light manager: the three buffers clustered shading binds.
  ClusterLightManager* GetClusterLightManager() const { return cluster_lights_.get(); }
  ReflectionRecord& GetReflectionRecord() { return reflection_; }

  // The steps of Layout (exposed for the pass graph and tests).
  void EvaluateFeatures();
  void QueryLightGrid();
  void UpdateClusterLights();
  void CollectLights();
  void CullRenderers();

 private:
  void CreateDefaultTextures();
  // Light test of one light; `target` null: no insertion.
  void TestLight(LightObj* light, bool updated, std::vector<SmartPtr<LightObj>>* target);
  void ClearSortedLights();
  // Registers a new built-in technique library with `manager` unless one
  // was registered in the manager's current session.
  void InstallTechniqueLibrary(RenderManager* manager);

  PipelineSettings settings_;
  Framework* framework_;
  RenderSystem* render_system_ = nullptr;
  Camera* camera_ = nullptr;
  std::unique_ptr<RenderParameter> parameter_;
  SmartPtr<StageRegistry> registry_;
  RefQueue<Renderer> renderers_[2];
  RefQueue<RenderObj> scene_objects_{true};
  std::vector<size_t> scene_object_positions_;
  LightGrid grid_;
  LightList directional_lights_;
  LightList configured_lights_;
  LightList content_lights_;
  std::vector<SmartPtr<LightObj>> sorted_lights_;
  std::vector<SmartPtr<LightObj>> frame_directional_lights_;
  std::vector<SmartPtr<LightObj>> frame_configured_lights_;
  // Ids of the directional and configured lights of the last layout (no
  // references: they outlive the layout's copies).
  std::vector<int32_t> frame_light_ids_;
  struct LightValues {
    int32_t id;
    float values[4];
  };
  std::vector<LightValues> light_values_;
  ShadowLightCamera shadow_light_camera_;
  SmartPtr<FogParameters> fog_;
  IblShRegistry ibl_;
  SmartPtr<IblShParameters> default_ibl_;
  SecondEnvironmentSettings second_environment_;
  EnvironmentParamRegistry environment_;
  ColorAdjustmentParamRegistry color_adjustment_;
  SmartPtr<ColorAdjustmentParam> default_color_adjustment_;
  SmartPtr<FakeLightParameters> fake_lights_;
  DistanceFadeList distance_fade_;
  SmartPtr<Texture> white_texture_;
  SmartPtr<Texture> white_cube_;
  std::unique_ptr<BlockHolder> default_direct_block_;
  std::unique_ptr<PassVariantResolver> resolver_;
  std::unique_ptr<ClusterLightManager> cluster_lights_;
  uint8_t cluster_lighting_ = 0;
  int32_t grid_light_count_ = 0;
  uint8_t features_[7] = {};
  uint32_t feature_word_ = 0;
  ReflectionRecord reflection_;
  uint8_t defaults_created_ = 0;
  // The render manager session of the last library registration (0: none).
  // SetRenderContext may run on the logic thread, Prepare on the render
  // thread.
  std::atomic<uint32_t> library_session_{0};
};

}  // namespace vitrel
