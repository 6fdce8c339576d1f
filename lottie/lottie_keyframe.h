// Keyframes of an animatable property and their easing. The member "k" of a
// property object is one static value or an array of keyframe objects; it
// is read into a list of keyframe records for any value type T through a
// value parser, completed by the end-frame pass. A keyframe covers a range
// of composition progress and eases its fraction linearly or by a cubic
// Bezier curve.
#pragma once

#include <cjson/cJSON.h>
#include <math.h>

#include <memory>
#include <vector>

#include "lottie/lottie_composition.h"
#include "lottie/lottie_json.h"
#include "lottie/lottie_matrix.h"
#include "lottie/lottie_ref.h"
#include "qtk/refcount.h"

namespace orvo {
namespace lottie {

// Composition frames of a keyframe made from a static value.
inline constexpr float kNoCompositionFrame = -1.0f;
// Tolerance for the "not set" marks, for an end frame of 0 and for flat steps in the Bezier table.
inline constexpr float kKeyframeEpsilon = 1e-6f;
// Keyframe kinds.
inline constexpr int kKeyframeKindValue = 0;
// Makes setEndFrames count an end value borrowed from the next keyframe as the keyframe's own.
inline constexpr int kKeyframeKindPath = 1;
// The bounds an easing control point is clamped to.
inline constexpr float kEasingMaxX = 1.0f;
inline constexpr float kEasingMaxY = 100.0f;

// Maps the linear fraction within a keyframe to the eased one. The protected destructors rule out
// stack objects and a direct delete by users; instances are held through LottieRef.
class Interpolator : public qtk::RefBase {
 public:
  virtual float getInterpolation(float x) const = 0;

 protected:
  ~Interpolator() override {}
};

class LinearInterpolator : public Interpolator {
 public:
  // Passes x through even outside 0 to 1, where the Bezier form answers 0 or 1.
  float getInterpolation(float x) const override { return x; }

 protected:
  ~LinearInterpolator() override {}
};

// The cubic Bezier curve from (0, 0) to (1, 1) with control points c1 and
// c2, held as a table of samples.
class BezierInterpolator : public Interpolator {
 public:
  // 50 samples make 49 steps, and each interpolator carries its own table.
  static constexpr int kSamples = 50;

  BezierInterpolator(Vector2_f c1, Vector2_f c2);
  float getInterpolation(float x) const override;

 protected:
  ~BezierInterpolator() override {}

 private:
  Vector2_f m_samples[kSamples];
};

// One stretch of the animation, running from startValue to endValue. The progress getters compute
// on first use and keep the result, so the frames and composition bounds must be final before
// either is called; later changes to them go unnoticed.
template <typename T>
class Keyframe {
 public:
  virtual ~Keyframe() {}

  // Both bounds must be set. Otherwise the keyframe counts as static and spans progress 0 to 1.
  bool hasCompositionFrames() const {
    return fabsf(compositionStart - kNoCompositionFrame) > kKeyframeEpsilon &&
           fabsf(compositionEnd - kNoCompositionFrame) > kKeyframeEpsilon;
  }
  // With a composition from 10 to 110, a start frame of 35 gives (35 - 10) / 100 = 0.25.
  float getStartProgress() {
    if (!hasCompositionFrames()) return 0.0f;
    if (fabsf(m_startProgress - kNoCompositionFrame) > kKeyframeEpsilon) return m_startProgress;
    m_startProgress = Fraction(startFrame);
    return m_startProgress;
  }
  float getEndProgress() {
    if (!hasCompositionFrames()) return 1.0f;
    if (fabsf(m_endProgress - kNoCompositionFrame) > kKeyframeEpsilon) return m_endProgress;
    // An end frame of 0 means that no following keyframe supplied one, so the keyframe lasts to
    // the end of the composition.
    m_endProgress = fabsf(endFrame) <= kKeyframeEpsilon ? 1.0f : Fraction(endFrame);
    return m_endProgress;
  }
  // Half-open, so two neighbours never both claim the frame where they meet. Progress 1 is
  // therefore outside a keyframe that ends at 1.
  bool containsProgress(float p) { return p >= getStartProgress() && p < getEndProgress(); }

  float compositionStart = kNoCompositionFrame;
  float compositionEnd = kNoCompositionFrame;
  T startValue{};
  T endValue{};
  // The values mean something only along with these flags; a failed parse leaves the flag false.
  bool hasStartValue = false;
  bool hasEndValue = false;
  // parseStaticValue does not set an easing, while parseKeyframe sets one on each keyframe it
  // returns.
  LottieRef<Interpolator> easing;
  float startFrame = 0.0f;
  float endFrame = 0.0f;
  // parseKeyframe sets both tangents or neither.
  std::unique_ptr<Vector2_f> outTangent;
  std::unique_ptr<Vector2_f> inTangent;
  int kind = kKeyframeKindValue;

 private:
  // A composition of one frame puts every keyframe at progress 0.
  float Fraction(float frame) const {
    const float span = compositionEnd - compositionStart;
    return span > 0.0f ? (frame - compositionStart) / span : 0.0f;
  }

  // kNoCompositionFrame here means "not computed yet".
  float m_startProgress = kNoCompositionFrame;
  float m_endProgress = kNoCompositionFrame;
};

template <typename T>
using KeyframeList = std::vector<std::unique_ptr<Keyframe<T>>>;

template <typename T>
class ValueParser {
 public:
  virtual ~ValueParser() {}
  // False for a null node or a value the type refuses.
  virtual bool parse(const cJSON* json, float scale, T& out) const = 0;
};

template <typename T>
class KeyframesParser {
 public:
  // Returns the size of the whole list, including entries `out` held before, or 0 at once when
  // there is no "k".
  static int parse(const cJSON* property, const Composition* composition, const ValueParser<T>& parser,
                   KeyframeList<T>* out);
  static std::unique_ptr<Keyframe<T>> parseKeyframe(const Composition* composition, const cJSON* json,
                                                    const ValueParser<T>& parser);
  static std::unique_ptr<Keyframe<T>> parseStaticValue(const cJSON* json, const ValueParser<T>& parser);
  static void setEndFrames(KeyframeList<T>* list);
};

template <typename T>
int KeyframesParser<T>::parse(const cJSON* property, const Composition* composition, const ValueParser<T>& parser,
                              KeyframeList<T>* out) {
  const cJSON* k = property != nullptr ? cJSON_GetObjectItemCaseSensitive(property, "k") : nullptr;
  if (k == nullptr) return 0;
  // An array that begins with a number is one value with several components, such as [100, 50]. An
  // empty array takes the other branch and adds nothing.
  if (!cJSON_IsArray(k) || (k->child != nullptr && cJSON_IsNumber(k->child))) {
    // A static value; one the parser refuses gives no keyframes.
    std::unique_ptr<Keyframe<T>> keyframe = parseStaticValue(k, parser);
    if (keyframe != nullptr) out->push_back(std::move(keyframe));
  } else {
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, k) {
      std::unique_ptr<Keyframe<T>> keyframe = parseKeyframe(composition, element, parser);
      if (keyframe != nullptr) out->push_back(std::move(keyframe));
    }
  }
  // Has to wait until the list is complete, because each end frame comes from the following
  // keyframe.
  setEndFrames(out);
  return static_cast<int>(out->size());
}

template <typename T>
std::unique_ptr<Keyframe<T>> KeyframesParser<T>::parseStaticValue(const cJSON* json, const ValueParser<T>& parser) {
  T value{};
  if (!parser.parse(json, 1.0f, value)) return nullptr;
  auto keyframe = std::make_unique<Keyframe<T>>();
  // Equal ends make the value constant, and the composition frames stay unset, so the keyframe
  // covers progress 0 to 1.
  keyframe->startValue = value;
  keyframe->endValue = value;
  keyframe->hasStartValue = true;
  keyframe->hasEndValue = true;
  return keyframe;
}

template <typename T>
std::unique_ptr<Keyframe<T>> KeyframesParser<T>::parseKeyframe(const Composition* composition, const cJSON* json,
                                                               const ValueParser<T>& parser) {
  // Without a composition there are no bounds to turn frames into progress, so only static values
  // can be read.
  if (composition == nullptr) return nullptr;
  auto keyframe = std::make_unique<Keyframe<T>>();
  keyframe->compositionStart = static_cast<float>(composition->startFrame);
  keyframe->compositionEnd = static_cast<float>(composition->endFrame);
  keyframe->startFrame = JsonToFloat(JsonReadFloat(cJSON_GetObjectItemCaseSensitive(json, "t")));
  keyframe->hasStartValue = parser.parse(cJSON_GetObjectItemCaseSensitive(json, "s"), 1.0f, keyframe->startValue);
  // "e" may be missing; setEndFrames then takes the end value from the next keyframe.
  keyframe->hasEndValue = parser.parse(cJSON_GetObjectItemCaseSensitive(json, "e"), 1.0f, keyframe->endValue);
  Vector2_f o, i, to, ti;
  const bool hasO = JsonUtils::jsonToPoint(cJSON_GetObjectItemCaseSensitive(json, "o"), &o);
  const bool hasI = JsonUtils::jsonToPoint(cJSON_GetObjectItemCaseSensitive(json, "i"), &i);
  const bool hasTo = JsonUtils::jsonToPoint(cJSON_GetObjectItemCaseSensitive(json, "to"), &to);
  const bool hasTi = JsonUtils::jsonToPoint(cJSON_GetObjectItemCaseSensitive(json, "ti"), &ti);
  // A hold keyframe: the start value also becomes the end value, replacing any "e", so the value
  // stays put until the next keyframe begins. Setting hasEndValue keeps setEndFrames from putting
  // the next start value there.
  if (JsonReadInt(cJSON_GetObjectItemCaseSensitive(json, "h")) == 1) {
    keyframe->endValue = keyframe->startValue;
    keyframe->hasEndValue = true;
    keyframe->easing = LottieRef<Interpolator>::New<LinearInterpolator>();
  } else if (hasO && hasI) {
    // Limits a control point on both sides: (0.3, 250) becomes (0.3, 100).
    auto clamp = [](Vector2_f p) {
      p.x = fminf(fmaxf(p.x, -kEasingMaxX), kEasingMaxX);
      p.y = fminf(fmaxf(p.y, -kEasingMaxY), kEasingMaxY);
      return p;
    };
    keyframe->easing = LottieRef<Interpolator>::New<BezierInterpolator>(clamp(o), clamp(i));
  } else {
    // One control point alone is not enough for a curve, so it is ignored.
    keyframe->easing = LottieRef<Interpolator>::New<LinearInterpolator>();
  }
  if (hasTo && hasTi) {
    keyframe->outTangent = std::make_unique<Vector2_f>(to);
    keyframe->inTangent = std::make_unique<Vector2_f>(ti);
  }
  return keyframe;
}

// For start frames 0, 30 and 60, the first two keyframes end at 30 and 60 and the last keeps end
// frame 0. Run it once per list: a borrowed end value leaves hasEndValue false for the value kind,
// so a second pass could drop a keyframe that is still needed.
template <typename T>
void KeyframesParser<T>::setEndFrames(KeyframeList<T>* list) {
  const size_t n = list->size();
  // Comparing i + 1 with n keeps an empty list from wrapping the unsigned size.
  for (size_t i = 0; i + 1 < n; ++i) {
    Keyframe<T>& keyframe = *(*list)[i];
    const Keyframe<T>& next = *(*list)[i + 1];
    keyframe.endFrame = next.startFrame;
    if (!keyframe.hasEndValue && next.hasStartValue) {
      keyframe.endValue = next.startValue;
      if (keyframe.kind == kKeyframeKindPath) keyframe.hasEndValue = true;
    }
  }
  // A closing keyframe often has only a start value, which its predecessor has already borrowed,
  // so it is dropped. A lone keyframe without an end value goes too, leaving the list empty.
  if (n > 0 && !(list->back()->hasStartValue && list->back()->hasEndValue)) list->pop_back();
}

}  // namespace lottie
}  // namespace orvo
