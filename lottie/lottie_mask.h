// A layer mask: an animated outline with a combination mode and an
// opacity, read from one element of "masksProperties". The inversion flag
// ("inv") is not read.
#pragma once

#include <cjson/cJSON.h>

#include <memory>

#include "lottie/lottie_animatable_value.h"
#include "lottie/lottie_ref.h"
#include "lottie/lottie_shape_values.h"

namespace orvo {
namespace lottie {

inline constexpr int kMaskModeAdd = 0;
inline constexpr int kMaskModeSubtract = 1;
inline constexpr int kMaskModeIntersect = 2;

using AnimatableShapeValue = AnimatableValue<ShapeData, ShapeKeyframeAnimation>;
LottieRef<AnimatableShapeValue> ParseShapeValue(const cJSON* property, const Composition* composition);

struct Mask {
  virtual ~Mask() {}
  int mode = kMaskModeAdd;
  LottieRef<AnimatableShapeValue> path;
  LottieRef<AnimatableIntegerValue> opacity;
};

class MaskParser {
 public:
  // Null for no mask object.
  static std::unique_ptr<Mask> parse(const Composition* composition, const cJSON* mask);
};

}  // namespace lottie
}  // namespace orvo
