// Render styles of areas (kind 100): the single-feature area style with its
// colour transitions, textures, stencil and colour-mode settings, and the
// multi-area style that keeps one area style per feature key.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "map_base/core/effect/render_style.h"
#include "render/base/ref_counted.h"

namespace maco {

// Kind code of areas in the creator tables.
inline constexpr int32_t kAreaKind = 100;
// Style argument that makes the multi-area style.
inline constexpr int32_t kMultiAreaStyleArgument = 1;
// Load kind of area textures at the texture component.
inline constexpr int32_t kAreaTextureLoadKind = 18;
// Colour modes.
inline constexpr int32_t kAreaColorModeNone = -1;
inline constexpr int32_t kAreaColorModeOpacity = 0;
inline constexpr int32_t kAreaColorModeSecond = 1;
// Highest level the colour-mode-1 look-up goes one level above.
inline constexpr int32_t kAreaModeLookupMaxLevel = 21;
// Table mode that enables colour mode 0.
inline constexpr int32_t kAreaModeTableMode = 2;

class AreaRenderStyle : public RenderStyle {
 public:
  AreaRenderStyle();
  ~AreaRenderStyle() override;

  void Update(const RenderStyleUpdateContext& context) override;
  // ready = no current texture and a fill colour that is not zero; the
  // texture pair shifts; when ready the fill and second colours fade from
  // their current value towards `transition` at 1.0 with alpha 0.
  void MarkReady(const ColorTransition* transition = nullptr) override;

  bool IsWater() const { return water_ != 0; }
  vitrel::RefCounted* GetCurrentTexture() const { return current_texture_.Get(); }
  vitrel::RefCounted* GetPreviousTexture() const { return previous_texture_.Get(); }
  void SetTextures(vitrel::RefCounted* current, vitrel::RefCounted* previous) {
    current_texture_ = current;
    previous_texture_ = previous;
    has_texture_ = current != nullptr ? 1 : 0;
  }
  bool HasTexture() const { return has_texture_ != 0; }
  uint8_t GetPatternSource() const { return pattern_source_; }
  bool GetStencilSwitch() const { return stencil_switch_ != 0; }
  uint16_t GetStencilReference() const { return stencil_reference_; }
  void SetStencil(bool on, uint16_t reference) {
    stencil_switch_ = on ? 1 : 0;
    stencil_reference_ = reference;
  }
  int32_t GetColorMode() const { return color_mode_; }
  void SetColorMode(int32_t mode) { color_mode_ = mode; }
  const ColorTransition& GetFillColor() const { return fill_; }
  ColorTransition& MutableFillColor() { return fill_; }
  const ColorTransition& GetFarFadeColor() const { return far_fade_; }
  ColorTransition& MutableFarFadeColor() { return far_fade_; }
  bool GetFarFadeEnable() const { return far_fade_enable_ != 0; }
  void SetFarFadeEnable(bool on) { far_fade_enable_ = on ? 1 : 0; }
  float GetAlphaScale() const { return alpha_scale_; }
  void SetAlphaScale(float scale) { alpha_scale_ = scale; }
  const ColorTransition& GetSecondColor() const { return second_; }
  ColorTransition& MutableSecondColor() { return second_; }

  // Copies the settings of `other` (a fresh style's values for the
  // multi-area map).
  void CopyFrom(const AreaRenderStyle& other);

 private:
  void UpdateColorMode(const RenderStyleUpdateContext& context);

  vitrel::SmartPtr<vitrel::RefCounted> current_texture_;
  vitrel::SmartPtr<vitrel::RefCounted> previous_texture_;
  uint8_t has_texture_ = 0;
  uint8_t water_ = 0;
  uint8_t pattern_source_ = 0;
  uint8_t stencil_switch_ = 0;
  uint16_t stencil_reference_ = 0;
  int32_t color_mode_ = kAreaColorModeNone;
  ColorTransition fill_;
  ColorTransition far_fade_;
  uint8_t far_fade_enable_ = 0;
  float alpha_scale_ = 1.0f;
  ColorTransition second_;
};

// The 64-bit feature key of a multi-area style entry: sort key a
// zero-extended, ORed with b << 32, so keys with different b never meet.
uint64_t MultiAreaKey(int32_t a, int32_t b);

class MultiAreaRenderStyle : public RenderStyle {
 public:
  using StyleMap = std::unordered_map<uint64_t, vitrel::SmartPtr<AreaRenderStyle>>;

  MultiAreaRenderStyle();
  ~MultiAreaRenderStyle() override;

  // Finds or inserts the style of the context's key and updates it.
  void Update(const RenderStyleUpdateContext& context) override;
  void MarkReady(const ColorTransition* transition = nullptr) override;
  void ClearReady() override;
  // true: every mapped style is ready; false: clears them all.
  bool IsReady(bool query) override;

  // Light style of the mapped style under `key`; an unmapped key changes
  // nothing.
  void SetFeatureLightStyle(uint64_t key, LightStyle* style);
  // Pattern byte, second opacity and colour mode of the first mapped style.
  void TakeFirstStyleSettings();

  const StyleMap& GetStyles() const { return styles_; }
  AreaRenderStyle* Find(uint64_t key) const;
  bool GetStencilSwitch() const { return stencil_switch_ != 0; }
  uint16_t GetStencilReference() const { return stencil_reference_; }
  void SetStencil(bool on, uint16_t reference) {
    stencil_switch_ = on ? 1 : 0;
    stencil_reference_ = reference;
  }
  int32_t GetColorMode() const { return color_mode_; }

 private:
  StyleMap styles_;
  uint8_t stencil_switch_ = 0;
  uint16_t stencil_reference_ = 0;
  int32_t color_mode_ = kAreaColorModeNone;
};

// Argument 1 makes a multi-area style, any other an area style. The caller
// owns the reference.
RenderStyle* CreateAreaRenderStyle(int32_t argument);

}  // namespace maco
