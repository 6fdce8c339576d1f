// The post-effect settings of a render pipeline: the one record through
// which the map core configures bloom, colour grading, the final composite,
// FXAA, FSR1 upscaling, depth of field and the raindrop effect, and the
// settings records of those stages that it points at.
//
// Logic thread only: the map core's state controller and the view's render
// controller write through the setters; the pipeline reads the switches
// when it enables its stages and runs the capability check once per frame.
// The stage records are owned by the pipeline (PipelineStageSettings) and
// linked into this record when the pipeline is built; a setter whose link is
// missing changes only this record.
#pragma once

#include <float.h>
#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/pipeline/color_grading_controls.h"

namespace vitrel {

class RenderSystem;
class Texture;

// A number kept with its range; Set clamps.
struct RangedFloat {
  float minimum;
  float maximum;
  float value;
  void Set(float v) { value = v < minimum ? minimum : (v > maximum ? maximum : v); }
};

// Render-system feature that confirms 16-bit float colour targets.
inline constexpr int32_t kRenderFeatureHalfFloatTargets = 6;
// Most noise textures the composite keeps for dithering.
inline constexpr int32_t kMaxNoiseTextures = 64;
// Renderer-feature limit while the post-effect pick switch is on.
inline constexpr float kPickFeatureLimit = 340.0f;

struct BloomSettings {
  uint8_t scene_bloom = 0;
  uint8_t custom_bloom = 0;
  uint8_t high_dynamic_range = 0;
  RangedFloat intensity{0.0f, FLT_MAX, 2.0f};
  RangedFloat prefilter_gain_exponent{-4.0f, 4.0f, 0.0f};
  RangedFloat threshold{0.0f, FLT_MAX, 1.0f};
  RangedFloat soft_knee{0.0f, 1.0f, 0.5f};
  RangedFloat diffusion{0.0f, 10.0f, 7.0f};
  float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

struct CompositeSettings {
  CompositeSettings();
  ~CompositeSettings();
  CompositeSettings(const CompositeSettings&) = delete;
  CompositeSettings& operator=(const CompositeSettings&) = delete;

  uint8_t dithering_enabled = 0;
  int32_t noise_texture_count = 0;
  SmartPtr<Texture> noise_textures[kMaxNoiseTextures];
  SmartPtr<Texture> custom_table;
  float custom_table_contribution = 1.0f;
  uint8_t high_dynamic_range = 0;
  uint8_t linear_space = 0;
  float post_exposure = 0.0f;
};

// FSR1's default render scale: the scene is drawn at this fraction of the
// view's width and height and upscaled to the full size.
inline constexpr float kFsr1DefaultRenderScale = 0.65f;

// Settings of the two FSR1 stages (edge-adaptive upscaling, sharpening).
struct Fsr1StageSettings {
  float sharpness = 0.2f;
  float render_scale = kFsr1DefaultRenderScale;
};

// Depth of field: off unless the enable byte is set; the focus values are
// view distances.
struct DepthOfFieldSettings {
  uint8_t enabled = 0;
  float focus_distance = 1300.0f;
  float focus_range = 500.0f;
  float near_transition = 200.0f;
  float far_transition = 1000.0f;
  float blur_amount = 1.0f;
  float first_blur_radius = 1.0f;
  float second_blur_radius = 1.0f;
  float maximum_distance = 999999.0f;
};

// Raindrop p0 .. p5: rain amount, drop size, fogginess, offset, grey,
// speed.
struct RaindropSettings {
  float values[6] = {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
};

// The records of the post stages, owned by the pipeline.
struct PostStageSettings {
  BloomSettings bloom;
  ColorGradingSettings color_grading;
  CompositeSettings composite;
  Fsr1StageSettings upscale;
  Fsr1StageSettings sharpen;
  DepthOfFieldSettings depth_of_field;
  RaindropSettings raindrop;
};

class PostEffectSettings {
 public:
  PostEffectSettings() = default;
  PostEffectSettings(const PostEffectSettings&) = delete;
  PostEffectSettings& operator=(const PostEffectSettings&) = delete;

  // Points every stage pointer at the records of `stages` (null unlinks).
  void Link(PostStageSettings* stages);

  // --- switches ---
  void SetHighDynamicRange(bool on);
  void SetLinearSpace(bool on);
  void SetPostExposure(float value);
  void SetMode(int32_t mode) { mode_ = mode; }
  void SetPick(uint8_t pick) { pick_ = pick; }
  void SetFxaa(uint8_t fxaa) { fxaa_ = fxaa; }
  int32_t GetMode() const { return mode_; }
  uint8_t GetPick() const { return pick_; }
  bool GetFxaa() const { return fxaa_ != 0; }
  bool GetHighDynamicRange() const { return high_dynamic_range_ != 0; }
  bool GetLinearSpace() const { return linear_space_ != 0; }
  float GetPostExposure() const { return post_exposure_; }
  bool IsHighDynamicRangeChanged() const { return hdr_changed_ != 0; }

  // --- bloom block ---
  void SetSceneBloom(uint8_t on);
  void SetCustomBloom(uint8_t on);
  bool GetSceneBloom() const { return scene_bloom_ != 0; }
  bool GetCustomBloom() const { return custom_bloom_ != 0; }
  void SetBloomIntensity(float value);
  void SetBloomPrefilterGainExponent(float value);
  void SetBloomThreshold(float value);
  void SetBloomSoftKnee(float value);
  void SetBloomDiffusion(float value);
  void SetBloomTint(const float tint[4]);
  bool IsBloomChanged() const { return bloom_changed_ != 0; }

  // --- colour-grading block: the switch here, the values through
  // Grading() (a real change marks the table dirty) ---
  void SetColorAdjustment(uint8_t on) { color_adjustment_ = on; }
  bool GetColorAdjustment() const { return color_adjustment_ != 0; }
  ColorGradingControls& Grading() { return grading_; }

  // --- composite ---
  bool HasCustomTable() const;
  // Ignored once kMaxNoiseTextures are held; null is ignored.
  void AddNoiseTexture(Texture* texture);
  void ClearNoiseTextures();
  void SetDithering(uint8_t on);
  int32_t GetNoiseTextureCount() const;

  // --- FSR1 ---
  float GetRenderScale() const { return render_scale_; }
  bool GetFsr1() const { return fsr1_ != 0; }
  void SetFsr1(int32_t on) { fsr1_ = on; }
  // Refuses a scale outside (0, 1] (false; the last valid one stays) and
  // hands a valid one to both FSR1 stages.
  bool SetRenderScale(float scale);

  // --- raindrop parameters p0 .. p5 (index out of range: ignored) ---
  void SetRaindropValue(int32_t index, float value);

  // Once per frame from the stage enabling: when bloom or the HDR switch
  // changed and the render system cannot confirm float colour targets,
  // HDR goes off and scene bloom is cleared; both changed bytes clear.
  void CheckCapabilities(RenderSystem* render_system);

  BloomSettings* Bloom() const { return bloom_; }
  ColorGradingSettings* ColorGrading() const { return color_grading_; }
  CompositeSettings* Composite() const { return composite_; }
  Fsr1StageSettings* Upscale() const { return upscale_; }
  Fsr1StageSettings* Sharpen() const { return sharpen_; }
  DepthOfFieldSettings* DepthOfField() const { return depth_of_field_; }
  RaindropSettings* Raindrop() const { return raindrop_; }
  const RangedFloat& IntensityRange() const { return intensity_range_; }

 private:
  int32_t mode_ = 1;
  uint8_t pick_ = 0;
  uint8_t fxaa_ = 0;
  uint8_t high_dynamic_range_ = 0;
  float post_exposure_ = 0.0f;
  uint8_t linear_space_ = 0;
  // Bloom block.
  uint8_t scene_bloom_ = 0;
  uint8_t custom_bloom_ = 0;
  BloomSettings* bloom_ = nullptr;
  RangedFloat intensity_range_{0.0f, FLT_MAX, 0.0f};
  RangedFloat gain_exponent_range_{-4.0f, 4.0f, 0.0f};
  RangedFloat threshold_range_{0.0f, FLT_MAX, 0.0f};
  RangedFloat soft_knee_range_{0.0f, 1.0f, 0.0f};
  RangedFloat diffusion_range_{0.0f, 10.0f, 0.0f};
  uint8_t bloom_changed_ = 0;
  // Colour-grading block.
  ColorGradingSettings* color_grading_ = nullptr;
  ColorGradingControls grading_;
  uint8_t color_adjustment_ = 0;
  uint8_t hdr_changed_ = 0;
  CompositeSettings* composite_ = nullptr;
  // FSR1 block.
  float render_scale_ = 0.65f;
  int32_t fsr1_ = 0;
  Fsr1StageSettings* upscale_ = nullptr;
  Fsr1StageSettings* sharpen_ = nullptr;
  DepthOfFieldSettings* depth_of_field_ = nullptr;
  RaindropSettings* raindrop_ = nullptr;
};

}  // namespace vitrel
