// Render styles as the layout rules drive them: a render style (sort key,
// flags word, light style) with the effect type, the render effect made for
// it, the fade values the rules read and write, and the update from a style
// parameter.
#pragma once

#include <stdint.h>

#include "map_base/core/effect/render_style.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/style/light_style_controler.h"
#include "render/base/ref_counted.h"

namespace maco {

struct MapStyleParameter;

class LayoutRenderStyle : public RenderStyle {
 public:
  // The layout rules start a style with an empty flags word.
  explicit LayoutRenderStyle(uint64_t style_key) : style_key_(style_key) { SetFlags(0); }
  ~LayoutRenderStyle() override {}
  LayoutRenderStyle(const LayoutRenderStyle&) = delete;
  LayoutRenderStyle& operator=(const LayoutRenderStyle&) = delete;

  // Brings the style up to date from the parameter's record.
  virtual void UpdateFromParameter(const MapStyleParameter& parameter) { (void)parameter; }
  // With `flag`: answers the change flag; without: clears it and answers
  // false.
  virtual bool TestChange(bool flag);
  // The base's IsReady(bool) stays callable beside this one.
  using RenderStyle::IsReady;
  virtual bool IsReady() const { return true; }
  virtual void Reset() {}
  virtual void ReleaseStyleResources(bool flag) { (void)flag; }
  virtual void EndFade() { fading_ = 0; }

  uint64_t GetStyleKey() const { return style_key_; }
  int32_t GetEffectType() const { return effect_type_; }
  void SetEffectType(int32_t type) { effect_type_ = type; }
  vitrel::RefCounted* GetRenderEffect() const { return effect_.Get(); }
  void SetRenderEffect(vitrel::RefCounted* effect) { effect_ = effect; }
  // The light style as the rules look it up (any style object); the flags
  // word is left as it is.
  StyleObject* GetLightStyle() const { return GetLightStyleObject(); }
  void SetLightStyle(StyleObject* style) { AssignLightStyle(style); }
  bool IsEnabled() const { return enabled_ != 0; }
  void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }
  void SetChanged(bool changed) { changed_ = changed ? 1 : 0; }
  uint32_t GetFlagWord() const { return GetFlags(); }
  void SetFlagWord(uint32_t flags) { SetFlags(flags); }
  bool IsCoarse() const { return coarse_ != 0; }
  void SetCoarse(bool coarse) { coarse_ = coarse ? 1 : 0; }
  uint16_t GetGridValue() const { return grid_value_; }
  void SetGridValue(uint16_t value) { grid_value_ = value; }
  float GetCameraValue() const { return camera_value_; }
  void SetCameraValue(float value) { camera_value_ = value; }
  float GetFade(int32_t index) const { return fade_[index == 1 ? 1 : 0]; }
  void SetFade(int32_t index, float value) { fade_[index == 1 ? 1 : 0] = value; }
  bool IsFading() const { return fading_ != 0; }
  void SetFading(bool fading) { fading_ = fading ? 1 : 0; }

 protected:
  uint64_t style_key_;
  int32_t effect_type_ = kEffectTypeUnset;
  vitrel::SmartPtr<vitrel::RefCounted> effect_;
  uint8_t enabled_ = 1;
  uint8_t changed_ = 0;
  uint8_t coarse_ = 0;
  uint16_t grid_value_ = 0;
  float camera_value_ = 0.0f;
  float fade_[2] = {0.0f, 1.0f};
  uint8_t fading_ = 0;
};

}  // namespace maco
