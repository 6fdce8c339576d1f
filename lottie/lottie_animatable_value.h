// Animatable value holders: a parsed property's keyframe list, owned by a
// counted holder that makes the keyframe animation of the property on
// request; the value parsers that read one value of each type; and the
// factories the layer, shape and transform parsers call. A missing property
// gives a holder without keyframes, whose animation yields the type's
// default value.
#pragma once

#include <cjson/cJSON.h>
#include <stdint.h>

#include "lottie/lottie_composition.h"
#include "lottie/lottie_keyframe.h"
#include "lottie/lottie_keyframe_animation.h"
#include "lottie/lottie_ref.h"

namespace orvo {
namespace lottie {

// A scale of 100 in a document is a factor of 1.
inline constexpr float kLottieScalePercent = 100.0f;
inline constexpr float kColorChannelMax = 255.0f;

class FloatParser : public ValueParser<float> {
 public:
  bool parse(const cJSON* json, float scale, float& out) const override;
};
class IntegerParser : public ValueParser<int32_t> {
 public:
  bool parse(const cJSON* json, float scale, int32_t& out) const override;
};
class PointParser : public ValueParser<Vector2_f> {
 public:
  bool parse(const cJSON* json, float scale, Vector2_f& out) const override;
};
class ScaleParser : public ValueParser<Vector2_f> {
 public:
  bool parse(const cJSON* json, float scale, Vector2_f& out) const override;
};
// [r, g, b, a] or {"r", "g", "b", "a"} in 0..1; three components are
// opaque.
class ColorParser : public ValueParser<Color> {
 public:
  bool parse(const cJSON* json, float scale, Color& out) const override;
};

class AnimatableKeyframeValue : public qtk::RefBase {
 public:
  virtual LottieRef<KeyframeAnimationBase> createAnimation() const = 0;
  virtual bool isStatic() const = 0;
  virtual bool isSplitDimension() const { return false; }

 protected:
  ~AnimatableKeyframeValue() override {}
};

// The holder of value type T whose animations are of type Animation.
template <typename T, typename Animation>
class AnimatableValue : public AnimatableKeyframeValue {
 public:
  AnimatableValue() {}
  explicit AnimatableValue(KeyframeList<T> keyframes) : m_keyframes(std::move(keyframes)) {}

  LottieRef<KeyframeAnimationBase> createAnimation() const override {
    return LottieRef<KeyframeAnimationBase>(createTypedAnimation().Get());
  }
  LottieRef<Animation> createTypedAnimation() const {
    LottieRef<Animation> animation = LottieRef<Animation>::New(m_keyframes);
    animation->keepKeyframeOwner(this);
    return animation;
  }
  bool isStatic() const override {
    return m_keyframes.empty() || (m_keyframes.size() == 1 && !m_keyframes.front()->easing);
  }
  const KeyframeList<T>& getKeyframes() const { return m_keyframes; }

 protected:
  ~AnimatableValue() override {}

 private:
  KeyframeList<T> m_keyframes;
};

using AnimatableFloatValue = AnimatableValue<float, FloatKeyframeAnimation>;
using AnimatableIntegerValue = AnimatableValue<int32_t, IntegerKeyframeAnimation>;
using AnimatablePointValue = AnimatableValue<Vector2_f, PointKeyframeAnimation>;
using AnimatableScaleValue = AnimatableValue<Vector2_f, ScaleKeyframeAnimation>;
using AnimatableColorValue = AnimatableValue<Color, ColorKeyframeAnimation>;

// The factories: the property's keyframes read with the type's parser.
LottieRef<AnimatableFloatValue> ParseFloatValue(const cJSON* property, const Composition* composition);
LottieRef<AnimatableIntegerValue> ParseIntegerValue(const cJSON* property, const Composition* composition);
LottieRef<AnimatablePointValue> ParsePointValue(const cJSON* property, const Composition* composition);
LottieRef<AnimatableScaleValue> ParseScaleValue(const cJSON* property, const Composition* composition);
LottieRef<AnimatableColorValue> ParseColorValue(const cJSON* property, const Composition* composition);

}  // namespace lottie
}  // namespace orvo
