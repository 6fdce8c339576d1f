// The animation descriptors of card animations: one animated property of a
// card over a duration with a cubic Bezier curve from one value to
// another. The label card fades build them, the style's state-transition
// animations are stored in the same form, and the card animation player
// copies them into its tracks.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/base_api/animation/card_animation_curve.h"
#include "map_modules/components/card_content/card_content_constants.h"

namespace veld {

// Words of a from or to value.
inline constexpr int32_t kCardAnimationValueWords = 11;

// A from or to value: eleven 32-bit words, the first two used as floats
// by alpha (alpha, 1) and scale (x scale, y scale).
struct CardAnimationValue {
  CardAnimationValue() : CardAnimationValue(1.0f, 1.0f) {}
  CardAnimationValue(float a, float b) : words{} {
    words[0] = a;
    words[1] = b;
  }
  float first() const { return words[0]; }
  float second() const { return words[1]; }
  float words[kCardAnimationValueWords];
};

inline constexpr CardAnimationCurve kCardCurveEase{0.33f, 0.0f, 0.67f, 1.0f};
inline constexpr CardAnimationCurve kCardCurveOvershoot{0.33f, 0.0f, 0.55f, 1.35f};

struct CardAnimationDescriptor {
  std::string name;
  int32_t property = kCardAnimatedNone;
  float durationMs = 0.0f;
  float secondTiming = 0.0f;
  int32_t repeat = 1;
  CardAnimationCurve curve;
  CardAnimationValue from;
  CardAnimationValue to;
  std::string tail;
};

// The descriptors of one play call, in play order.
struct CardAnimationDescriptors {
  std::vector<CardAnimationDescriptor> items;
};

}  // namespace veld
