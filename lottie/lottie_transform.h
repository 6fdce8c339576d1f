// The animated 2D transform of a layer ("ks") or of a shape group: anchor,
// position, scale, rotation and opacity with start and end opacity; its
// animation (one keyframe animation per property) composes the matrix of a
// frame. Skew and 3D properties are not read.
#pragma once

#include <cjson/cJSON.h>

#include "lottie/lottie_animatable_value.h"
#include "lottie/lottie_keyframe_animation.h"
#include "lottie/lottie_matrix.h"
#include "lottie/lottie_position.h"
#include "lottie/lottie_ref.h"

namespace orvo {
namespace lottie {

class AnimatableTransform : public qtk::RefBase {
 public:
  static LottieRef<AnimatableTransform> Parse(const Composition* composition, const cJSON* json);
  static LottieRef<AnimatableTransform> MakeEmpty() { return LottieRef<AnimatableTransform>::New(); }

  LottieRef<AnimatablePathValue> anchor;
  // A path value or the split "x" and "y".
  LottieRef<AnimatableKeyframeValue> position;
  LottieRef<AnimatableScaleValue> scale;
  LottieRef<AnimatableFloatValue> rotation;
  LottieRef<AnimatableIntegerValue> opacity;
  LottieRef<AnimatableFloatValue> startOpacity;
  LottieRef<AnimatableFloatValue> endOpacity;

 protected:
  ~AnimatableTransform() override {}
};

class TransformAnimation {
 public:
  explicit TransformAnimation(const AnimatableTransform* transform);
  void addListener(AnimationListener* listener);
  void setProgress(float progress);
  // Recomputed on every call: T(position) R(rotation) S(scale) T(-anchor).
  Matrix getMatrix();
  IntegerKeyframeAnimation* opacity() const { return m_opacity.Get(); }

 private:
  LottieRef<BaseKeyframeAnimation<Vector2_f, Vector2_f>> m_anchor;
  LottieRef<BaseKeyframeAnimation<Vector2_f, Vector2_f>> m_position;
  LottieRef<ScaleKeyframeAnimation> m_scale;
  LottieRef<FloatKeyframeAnimation> m_rotation;
  LottieRef<IntegerKeyframeAnimation> m_opacity;
  LottieRef<FloatKeyframeAnimation> m_startOpacity;
  LottieRef<FloatKeyframeAnimation> m_endOpacity;
  Matrix m_matrix;
};

}  // namespace lottie
}  // namespace orvo
