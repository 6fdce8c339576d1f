// Position values: positions and anchor points whose keyframes may move
// along a cubic curve bent by their spatial tangents ("to", "ti"), each
// path keyframe with the curve built into a path buffer; and positions
// given as separate "x" and "y" values.
#pragma once

#include <cjson/cJSON.h>
#include <stddef.h>

#include <memory>
#include <vector>

#include "lottie/lottie_animatable_value.h"
#include "lottie/lottie_keyframe.h"
#include "lottie/lottie_keyframe_animation.h"
#include "lottie/lottie_matrix.h"
#include "lottie/lottie_path_buffer.h"
#include "lottie/lottie_ref.h"

namespace orvo {
namespace lottie {

// A point keyframe of a position, with the curve it moves along (none when
// it does not move).
class PathKeyframe : public Keyframe<Vector2_f> {
 public:
  PathKeyframe() { kind = kKeyframeKindPath; }
  void buildPath();
  std::unique_ptr<PathBuffer> path;
};

class AnimatablePathValue : public AnimatableKeyframeValue {
 public:
  explicit AnimatablePathValue(KeyframeList<Vector2_f> keyframes) : m_keyframes(std::move(keyframes)) {}
  // Points move along each keyframe's curve by arc length (a keyframe
  // without one on the straight line between its keys).
  LottieRef<KeyframeAnimationBase> createAnimation() const override;
  LottieRef<BaseKeyframeAnimation<Vector2_f, Vector2_f>> createPointAnimation() const;
  // Exactly one keyframe without easing.
  bool isStatic() const override { return m_keyframes.size() == 1 && !m_keyframes.front()->easing; }
  const KeyframeList<Vector2_f>& getKeyframes() const { return m_keyframes; }

 protected:
  ~AnimatablePathValue() override {}

 private:
  KeyframeList<Vector2_f> m_keyframes;
};

class AnimatableSplitDimensionPathValue : public AnimatableKeyframeValue {
 public:
  AnimatableSplitDimensionPathValue(LottieRef<AnimatableFloatValue> x, LottieRef<AnimatableFloatValue> y)
      : m_x(std::move(x)), m_y(std::move(y)) {}
  LottieRef<KeyframeAnimationBase> createAnimation() const override;
  LottieRef<BaseKeyframeAnimation<Vector2_f, Vector2_f>> createPointAnimation() const;
  bool isStatic() const override { return (!m_x || m_x->isStatic()) && (!m_y || m_y->isStatic()); }
  bool isSplitDimension() const override { return true; }

 protected:
  ~AnimatableSplitDimensionPathValue() override {}

 private:
  LottieRef<AnimatableFloatValue> m_x;
  LottieRef<AnimatableFloatValue> m_y;
};

// The point of an x and a y float animation; told of every progress.
class SplitDimensionPathKeyframeAnimation : public BaseKeyframeAnimation<Vector2_f, Vector2_f> {
 public:
  SplitDimensionPathKeyframeAnimation(LottieRef<FloatKeyframeAnimation> x, LottieRef<FloatKeyframeAnimation> y);
  void setProgress(float p) override;
  Vector2_f getValue() override { return m_point; }
  Vector2_f getValue(Keyframe<Vector2_f>*, float) override { return m_point; }

 protected:
  ~SplitDimensionPathKeyframeAnimation() override {}

 private:
  LottieRef<FloatKeyframeAnimation> m_x;
  LottieRef<FloatKeyframeAnimation> m_y;
  Vector2_f m_point;
};

class PathMeasure;

// A point animation along the curves of path keyframes, measured once per
// keyframe it is on.
class PathKeyframeAnimation : public PointKeyframeAnimation {
 public:
  explicit PathKeyframeAnimation(const KeyframeList<Vector2_f>& keyframes);
  using PointKeyframeAnimation::getValue;
  Vector2_f getValue(Keyframe<Vector2_f>* k, float f) override;

 protected:
  ~PathKeyframeAnimation() override;

 private:
  const Keyframe<Vector2_f>* m_measured = nullptr;
  std::unique_ptr<PathMeasure> m_measure;
};

// The "k" of a member (or the member itself as "k"); none without "k".
LottieRef<AnimatablePathValue> ReadPathValue(const Composition* composition, const cJSON* member);
// "k" as a path value, else the split "x" and "y"; none for no object.
LottieRef<AnimatableKeyframeValue> ReadPosition(const Composition* composition, const cJSON* object);
std::unique_ptr<PathKeyframe> ReadPointKeyframe(const cJSON* element, const Composition* composition);
void FixPathEndFrames(KeyframeList<Vector2_f>* list);

}  // namespace lottie
}  // namespace orvo
