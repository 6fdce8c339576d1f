// The light-shadow style of a layer or render kind: which lights light it,
// whether it takes part in the environment light, whether it casts and
// receives shadows, reflections and ambient occlusion, and its material
// values. Made from a layer's "style" pairs of the map configuration
// document and from the light style message.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "map_base/core/style/style_ids.h"
#include "map_base/core/style/style_object.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class LightList;
}

namespace maco {

// One material entry of a light-shadow style: a flag, four values and a
// sixth value (1.0 when the message gives none).
struct LightShadowMaterial {
  int32_t flag = 0;
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float last = 1.0f;
};

class LightShadowStyle : public StyleObject {
 public:
  LightShadowStyle() = default;
  ~LightShadowStyle() override {}
  LightShadowStyle(const LightShadowStyle&) = delete;
  LightShadowStyle& operator=(const LightShadowStyle&) = delete;
  // A style has no sub-styles.
  StyleObject* LookupSubStyle(int32_t) override { return nullptr; }

  // A light of kind 1, 2 or 3 (directional, point, spot) sets flag bit 13,
  // 14 or 15; other kinds change nothing.
  void AddLightKind(int32_t lightKind);

  void SetMetallic(float value) { metallic_ = value; }
  float GetMetallic() const { return metallic_; }
  void SetRoughness(float value) { roughness_ = value; }
  float GetRoughness() const { return roughness_; }
  void SetReflectionIntensity(float value) { reflection_intensity_ = value; }
  float GetReflectionIntensity() const { return reflection_intensity_; }
  void SetReflectionHeight(float value) { reflection_height_ = value; }
  float GetReflectionHeight() const { return reflection_height_; }
  // The first and second of the two further floats.
  void SetFirstFactor(float value) { factors_[0] = value; }
  float GetFirstFactor() const { return factors_[0]; }
  void SetSecondFactor(float value) { factors_[1] = value; }
  float GetSecondFactor() const { return factors_[1]; }
  // The 32-bit value after the two further floats.
  void SetExtraValue(int32_t value) { extra_value_ = value; }
  int32_t GetExtraValue() const { return extra_value_; }
  void SetLightLayerMask(int32_t mask) { light_layer_mask_ = mask; }
  int32_t GetLightLayerMask() const { return light_layer_mask_; }

  uint32_t GetFlags() const { return flags_; }
  // The whole flags word := first | second.
  void SetFlags(uint32_t first, uint32_t second) { flags_ = first | second; }
  void SetFlag(uint32_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
  bool HasFlag(uint32_t bit) const { return (flags_ & bit) != 0; }
  void SetShadowProduce(bool on) { SetFlag(kLightShadowShadowProduce, on); }
  void SetShadowReceive(bool on) { SetFlag(kLightShadowShadowReceive, on); }
  void SetReflectionProduce(bool on) { SetFlag(kLightShadowReflectionProduce, on); }
  void SetReflectionReceive(bool on) { SetFlag(kLightShadowReflectionReceive, on); }
  void SetEnvironment(bool on) { SetFlag(kLightShadowEnvironment, on); }
  void SetAoProduce(bool on) { SetFlag(kLightShadowAoProduce, on); }
  void SetAoReceive(bool on) { SetFlag(kLightShadowAoReceive, on); }

  // The three lists the light style message fills, in message order: the
  // colours (32-bit values) with their exposures, and the material entries.
  std::vector<uint32_t>& GetColorList() { return colors_; }
  std::vector<float>& GetExposureList() { return exposures_; }
  std::vector<LightShadowMaterial>& GetMaterialList() { return materials_; }

 private:
  uint32_t flags_ = kLightShadowFlagBase;
  float metallic_ = 0.0f;
  float roughness_ = 1.0f;
  float reflection_intensity_ = 0.0f;
  float reflection_height_ = -1.0f;
  float factors_[2] = {1.0f, 1.0f};
  int32_t extra_value_ = 0;
  std::vector<uint32_t> colors_;
  std::vector<float> exposures_;
  std::vector<LightShadowMaterial> materials_;
  int32_t light_layer_mask_ = -1;
};

// Name/value texts of a style, in order.
using StylePairs = std::vector<std::pair<std::string, std::string>>;

// A light-shadow style made from name/value pairs, in order: the light
// layer mask (and the kinds of the listed lights it shares a bit with), the
// lights named by id, the flags (a flag is set only by the text "true") and
// the material values. The light lists are the render settings' directional
// and point-and-spot lists (either may be null). Other names are passed
// over.
vitrel::SmartPtr<LightShadowStyle> CreateLightShadowStyle(const StylePairs& pairs, vitrel::LightList* directional,
                                                          vitrel::LightList* pointSpot);

}  // namespace maco
