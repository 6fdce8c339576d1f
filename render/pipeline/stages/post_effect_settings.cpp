/*
 * Holds the post-effect switches and copies the values the stages need into the pipeline's
 * records. Link supplies the borrowed record pointers, and the setters test them for null before
 * writing through. A change of HDR, linear space or exposure also sets the grading record's dirty
 * byte, which makes the grading stage bake its table again. The bloom switches and HDR raise
 * changed bytes that CheckCapabilities reads and clears.
 */
#include "render/pipeline/stages/post_effect_settings.h"

#include <math.h>

#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

// Must match the length of RaindropSettings::values, because SetRaindropValue uses it as the only
// upper bound on the index.
constexpr int32_t kRaindropValueCount = 6;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// The header only forward-declares Texture. The constructor and destructor stand here, where its
// full definition is included, because they build and release the SmartPtr<Texture> members.
CompositeSettings::CompositeSettings() = default;
CompositeSettings::~CompositeSettings() = default;

void PostEffectSettings::Link(PostStageSettings* stages) {
  bloom_ = stages != nullptr ? &stages->bloom : nullptr;
  color_grading_ = stages != nullptr ? &stages->color_grading : nullptr;
  grading_.Link(color_grading_);
  composite_ = stages != nullptr ? &stages->composite : nullptr;
  upscale_ = stages != nullptr ? &stages->upscale : nullptr;
  sharpen_ = stages != nullptr ? &stages->sharpen : nullptr;
  depth_of_field_ = stages != nullptr ? &stages->depth_of_field : nullptr;
  raindrop_ = stages != nullptr ? &stages->raindrop : nullptr;
  // A scale accepted before linking reaches both FSR1 records here and replaces their own default
  // of 0.65.
  if (upscale_ != nullptr) upscale_->render_scale = render_scale_;
  if (sharpen_ != nullptr) sharpen_->render_scale = render_scale_;
}

void PostEffectSettings::SetHighDynamicRange(bool on) {
  const uint8_t value = on ? 1 : 0;
  // Compares the normalised 0 or 1, so repeating the current state neither forces a new grading
  // bake nor triggers another capability check.
  if (value == high_dynamic_range_) return;
  high_dynamic_range_ = value;
  if (bloom_ != nullptr) bloom_->high_dynamic_range = value;
  if (color_grading_ != nullptr) {
    color_grading_->high_dynamic_range = value;
    color_grading_->dirty = 1;
  }
  if (composite_ != nullptr) composite_->high_dynamic_range = value;
  hdr_changed_ = 1;
}

void PostEffectSettings::SetLinearSpace(bool on) {
  const uint8_t value = on ? 1 : 0;
  if (value == linear_space_) return;
  linear_space_ = value;
  if (color_grading_ != nullptr) {
    color_grading_->linear_space = value;
    color_grading_->dirty = 1;
  }
  if (composite_ != nullptr) composite_->linear_space = value;
}

void PostEffectSettings::SetPostExposure(float value) {
  if (!SettingsDiffer(value, post_exposure_)) return;
  post_exposure_ = value;
  if (color_grading_ != nullptr) {
    color_grading_->post_exposure = value;
    color_grading_->dirty = 1;
  }
  if (composite_ != nullptr) composite_->post_exposure = value;
}

void PostEffectSettings::SetSceneBloom(uint8_t on) {
  scene_bloom_ = on;
  if (bloom_ != nullptr) bloom_->scene_bloom = on;
  // Raised even when the switch keeps its value, so each call makes the next CheckCapabilities ask
  // the render system again.
  bloom_changed_ = 1;
}

void PostEffectSettings::SetCustomBloom(uint8_t on) {
  custom_bloom_ = on;
  if (bloom_ != nullptr) bloom_->custom_bloom = on;
  bloom_changed_ = 1;
}

void PostEffectSettings::SetBloomIntensity(float value) {
  // The limits come from this record's range, not from the one inside BloomSettings. The number
  // itself has no copy here, so without a link the call has no effect. With the default range, -1
  // is stored as 0.
  if (bloom_ != nullptr) bloom_->intensity.value = Clamp(value, intensity_range_.minimum, intensity_range_.maximum);
}

void PostEffectSettings::SetBloomPrefilterGainExponent(float value) {
  if (bloom_ != nullptr) {
    bloom_->prefilter_gain_exponent.value = Clamp(value, gain_exponent_range_.minimum, gain_exponent_range_.maximum);
  }
}

void PostEffectSettings::SetBloomThreshold(float value) {
  if (bloom_ != nullptr) bloom_->threshold.value = Clamp(value, threshold_range_.minimum, threshold_range_.maximum);
}

void PostEffectSettings::SetBloomSoftKnee(float value) {
  if (bloom_ != nullptr) bloom_->soft_knee.value = Clamp(value, soft_knee_range_.minimum, soft_knee_range_.maximum);
}

void PostEffectSettings::SetBloomDiffusion(float value) {
  if (bloom_ != nullptr) bloom_->diffusion.value = Clamp(value, diffusion_range_.minimum, diffusion_range_.maximum);
}

void PostEffectSettings::SetBloomTint(const float tint[4]) {
  if (bloom_ == nullptr) return;
  for (int i = 0; i < 4; ++i) bloom_->tint[i] = tint[i];
}

bool PostEffectSettings::HasCustomTable() const { return composite_ != nullptr && composite_->custom_table != nullptr; }

void PostEffectSettings::AddNoiseTexture(Texture* texture) {
  if (composite_ == nullptr || texture == nullptr) return;
  if (composite_->noise_texture_count >= kMaxNoiseTextures) return;
  // Fills the next free slot and then advances the count, so slots below the count hold non-null
  // textures, each with a reference of its own.
  composite_->noise_textures[composite_->noise_texture_count++] = SmartPtr<Texture>(texture);
}

void PostEffectSettings::ClearNoiseTextures() {
  if (composite_ == nullptr) return;
  // Resets all slots, so no texture stays referenced once the count is 0.
  for (SmartPtr<Texture>& texture : composite_->noise_textures) texture.Reset();
  composite_->noise_texture_count = 0;
}

void PostEffectSettings::SetDithering(uint8_t on) {
  if (composite_ != nullptr) composite_->dithering_enabled = on;
}

int32_t PostEffectSettings::GetNoiseTextureCount() const {
  return composite_ != nullptr ? composite_->noise_texture_count : 0;
}

bool PostEffectSettings::SetRenderScale(float scale) {
  // NaN fails both comparisons.
  if (!(scale > 0.0f && scale <= 1.0f)) return false;
  // Kept here as well as in the stage records, so that a later Link can pass it on.
  render_scale_ = scale;
  if (upscale_ != nullptr) upscale_->render_scale = scale;
  if (sharpen_ != nullptr) sharpen_->render_scale = scale;
  return true;
}

void PostEffectSettings::SetRaindropValue(int32_t index, float value) {
  if (raindrop_ == nullptr || index < 0 || index >= kRaindropValueCount) return;
  raindrop_->values[index] = value;
}

void PostEffectSettings::CheckCapabilities(RenderSystem* render_system) {
  // Without a render system there is nobody to ask yet: the check waits.
  if (render_system == nullptr) return;
  if (bloom_changed_ != 0 || hdr_changed_ != 0) {
    if (!render_system->IsSupport(kRenderFeatureHalfFloatTargets)) {
      SetHighDynamicRange(false);
      scene_bloom_ = 0;
      if (bloom_ != nullptr) bloom_->scene_bloom = 0;
    }
  }
  // Cleared last, because SetHighDynamicRange(false) above may itself raise hdr_changed_. Clearing
  // earlier would repeat the check on the next frame.
  bloom_changed_ = 0;
  hdr_changed_ = 0;
}

}  // namespace vitrel
