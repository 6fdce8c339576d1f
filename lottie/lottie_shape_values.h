// The two object value types of the player: the colour stops of a gradient
// and the outline of a path, their value parsers (the flat number array of
// a gradient, the "v", "i", "o", "c" of a path), their keyframe animations
// and how they blend between two keyframes.
#pragma once

#include <cjson/cJSON.h>
#include <stdint.h>

#include <vector>

#include "lottie/lottie_animatable_value.h"
#include "lottie/lottie_composition.h"
#include "lottie/lottie_keyframe.h"
#include "lottie/lottie_keyframe_animation.h"
#include "lottie/lottie_matrix.h"
#include "lottie/lottie_ref.h"

namespace orvo {
namespace lottie {

inline constexpr float kLottiePointEpsilon = 1e-8f;
// The stop count of a gradient that gives none ("p" absent).
inline constexpr int32_t kUnknownStopCount = -1;

class GradientColors : public qtk::RefBase {
 public:
  std::vector<float> positions;
  std::vector<Color> colors;
  // Drawable only with one colour per position.
  bool isDrawable() const { return !positions.empty() && positions.size() == colors.size(); }

 protected:
  ~GradientColors() override {}
};

struct CubicCurveData {
  virtual ~CubicCurveData() {}
  Vector2_f controlPoint1;
  Vector2_f controlPoint2;
  Vector2_f vertex;
};

struct ShapeData {
  virtual ~ShapeData() {}
  std::vector<CubicCurveData> curves;
  Vector2_f initialPoint;
  bool closed = false;
};

// What a path's outline is turned into: a move, lines and cubics, a close.
class PathSink {
 public:
  virtual ~PathSink() {}
  virtual void resetPath() = 0;
  virtual void moveTo(float x, float y) = 0;
  virtual void lineTo(float x, float y) = 0;
  virtual void cubicTo(float x1, float y1, float x2, float y2, float x3, float y3) = 0;
  virtual void closePath() = 0;
};
// A curve whose control points lie on its ends is a line.
void ShapeDataToPath(const ShapeData& shape, PathSink* sink);

class ShapeDataParser : public ValueParser<ShapeData> {
 public:
  bool parse(const cJSON* json, float scale, ShapeData& out) const override;
};

// Keeps the colour stop count it was made with (or the one the first array
// gives) for the later values of the property; the count is never more than
// the array holds.
class GradientColorParser : public ValueParser<LottieRef<GradientColors>> {
 public:
  explicit GradientColorParser(int32_t stopCount) : m_stopCount(stopCount) {}
  bool parse(const cJSON* json, float scale, LottieRef<GradientColors>& out) const override;

 private:
  mutable int32_t m_stopCount;
};

// Gamma-correct blend of two colours; alpha blends linearly.
Color BlendColor(const Color& start, const Color& end, float p);
// The blend of two gradients into `out` over the stops both have.
void BlendGradients(const GradientColors& start, const GradientColors& end, float p, GradientColors* out);
// The blend of two outlines into `out`; different curve counts leave it.
void BlendShapes(const ShapeData& start, const ShapeData& end, float p, ShapeData* out);

class GradientColorKeyframeAnimation
    : public BaseKeyframeAnimation<LottieRef<GradientColors>, LottieRef<GradientColors>> {
 public:
  explicit GradientColorKeyframeAnimation(const KeyframeList<LottieRef<GradientColors>>& keyframes);
  using BaseKeyframeAnimation::getValue;
  LottieRef<GradientColors> getValue(Keyframe<LottieRef<GradientColors>>* k, float p) override;

 protected:
  ~GradientColorKeyframeAnimation() override {}

 private:
  LottieRef<GradientColors> m_scratch;
};

// The value is the blended outline (null when it has no curves); the render
// object that draws it is made by the shape contents.
class ShapeKeyframeAnimation : public BaseKeyframeAnimation<ShapeData, const ShapeData*> {
 public:
  using BaseKeyframeAnimation::BaseKeyframeAnimation;
  using BaseKeyframeAnimation::getValue;
  const ShapeData* getValue(Keyframe<ShapeData>* k, float p) override;

 protected:
  ~ShapeKeyframeAnimation() override {}

 private:
  ShapeData m_scratch;
};

using AnimatableGradientColorValue = AnimatableValue<LottieRef<GradientColors>, GradientColorKeyframeAnimation>;
// The gradient colours of a gradient object's "k" with its stop count ("p",
// kUnknownStopCount when absent).
LottieRef<AnimatableGradientColorValue> ParseGradientColorValue(const cJSON* property, const Composition* composition,
                                                                int32_t stopCount);

}  // namespace lottie
}  // namespace orvo
