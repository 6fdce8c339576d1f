// The two texture sources of the area effects: the water-ripple texture with
// the ripple offset of a tile, and the background blur texture with the blur
// values of a light style. Each keeps one counted reference to the texture
// the map-core texture component hands out, loaded on first need.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

class LightShadowStyle;
using LightStyle = LightShadowStyle;

// Image requests: (request kind, image id).
inline constexpr int32_t kRippleTextureRequestKind = 29;
inline constexpr int32_t kRippleTextureId = 30004;
inline constexpr int32_t kBlurTextureRequestKind = 26;
inline constexpr int32_t kBlurTextureId = 34;
// Boolean state that enables the ripple texture.
inline constexpr int32_t kBoolStateRipple = 180;
// Value state whose data overrides the blur values.
inline constexpr int32_t kValueStateBlur = 26;
// Blur values of a blur record.
inline constexpr int32_t kBlurValueCount = 5;

// The blur record: an enable word (its low byte) and five blur values.
struct BackGroundBlurParam {
  uint32_t enable = 0;
  float values[kBlurValueCount] = {0.1f, 0.005f, -0.012f, 0.005f, 1.0f};

  bool IsEnabled() const { return (enable & 0xFFu) != 0; }
};

// A light style's blur entries are its material entries (a flag word and
// five values, laid out like the blur record).

// Fractional ripple offset of a tile: for x and y, q = origin / period and
// offset = q - trunc(q) (negative for a negative q). A period that is not
// a positive finite number gives (0, 0).
void ComputeRippleOffset(int32_t origin_x, int32_t origin_y, float period, float out[2]);

class RippleTextureSource {
 public:
  RippleTextureSource() = default;
  ~RippleTextureSource() = default;
  RippleTextureSource(const RippleTextureSource&) = delete;
  RippleTextureSource& operator=(const RippleTextureSource&) = delete;

  // With boolean state 180 clear: drops the texture, false. Otherwise true
  // when a texture is held afterwards (requested once while none is held).
  bool Load(vitrel::Framework* framework);
  void Release() { texture_ = nullptr; }
  vitrel::RefCounted* Get() const { return texture_.Get(); }

 private:
  vitrel::SmartPtr<vitrel::RefCounted> texture_;
};

class BackgroundNoiseHelper {
 public:
  BackgroundNoiseHelper() = default;
  ~BackgroundNoiseHelper() = default;
  BackgroundNoiseHelper(const BackgroundNoiseHelper&) = delete;
  BackgroundNoiseHelper& operator=(const BackgroundNoiseHelper&) = delete;

  // Fills `record` from the light style's blur entry `index` (or from value
  // state 26 when it holds data) once the blur texture is held. False
  // without a light style or the texture; an index out of range or a
  // disabled entry is logged and gives false.
  bool GetBackgroundBlur(int32_t index, LightStyle* light, BackGroundBlurParam* record, vitrel::Framework* framework);
  void Release() { texture_ = nullptr; }
  vitrel::RefCounted* GetBlurTexture() const { return texture_.Get(); }

 private:
  bool LoadTexture(vitrel::Framework* framework);

  vitrel::SmartPtr<vitrel::RefCounted> texture_;
};

}  // namespace maco
