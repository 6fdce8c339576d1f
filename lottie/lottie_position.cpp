/*
 * Reads positions from JSON and animates points along curved paths. ReadPosition takes either a
 * "k" list, whose elements become path keyframes, or separate x and y float values. Keyframes may
 * arrive without an end, so a curve is built once while reading and again in FixPathEndFrames,
 * after the end has been borrowed from the next keyframe. The finished value hands its keyframes
 * to PathKeyframeAnimation, which turns progress into a distance along the curve, or joins two
 * float animations when the axes are split.
 */
#include "lottie/lottie_position.h"

#include <math.h>

#include "lottie/layers/lottie_path_measure.h"

namespace orvo {
namespace lottie {

namespace {

// Serves both as a limit on coordinate differences and on squared tangent lengths. A tangent of
// (0.001, 0) squares to 1e-6 and bends the path, while (0.00001, 0) squares to 1e-10 and counts as
// straight.
constexpr float kTangentEpsilon = 1e-8f;

bool SamePoint(const Vector2_f& a, const Vector2_f& b) {
  return fabsf(a.x - b.x) <= kTangentEpsilon && fabsf(a.y - b.y) <= kTangentEpsilon;
}

}  // namespace

void PathKeyframe::buildPath() {
  // A null path is the sign for PathKeyframeAnimation::getValue to use the plain point
  // interpolation. Equal ends give no path even when tangents are present.
  if (!hasStartValue || !hasEndValue || SamePoint(startValue, endValue)) {
    path.reset();
    return;
  }
  if (path == nullptr) path = std::make_unique<PathBuffer>();
  // Emptied first so that building again starts a new curve instead of appending to the old one.
  path->reset();
  path->moveTo(startValue.x, startValue.y);
  const bool bent = outTangent != nullptr && inTangent != nullptr &&
                    (fabsf(outTangent->x * outTangent->x + outTangent->y * outTangent->y) > kTangentEpsilon ||
                     fabsf(inTangent->x * inTangent->x + inTangent->y * inTangent->y) > kTangentEpsilon);
  if (bent) {
    // Tangents are offsets from their own key, not positions: start (10, 10) with out (5, 0) and
    // end (30, 10) with in (-5, 0) give the control points (15, 10) and (25, 10).
    path->cubicTo(startValue.x + outTangent->x, startValue.y + outTangent->y, endValue.x + inTangent->x,
                  endValue.y + inTangent->y, endValue.x, endValue.y);
  } else {
    path->lineTo(endValue.x, endValue.y);
  }
}

std::unique_ptr<PathKeyframe> ReadPointKeyframe(const cJSON* element, const Composition* composition) {
  auto keyframe = std::make_unique<PathKeyframe>();
  if (cJSON_IsObject(element)) {
    // The parser yields a plain keyframe, so its fields are carried over by hand; a field left out
    // here would not reach the path keyframe.
    std::unique_ptr<Keyframe<Vector2_f>> read =
        KeyframesParser<Vector2_f>::parseKeyframe(composition, element, PointParser());
    if (read == nullptr) return nullptr;
    keyframe->compositionStart = read->compositionStart;
    keyframe->compositionEnd = read->compositionEnd;
    keyframe->startValue = read->startValue;
    keyframe->endValue = read->endValue;
    keyframe->hasStartValue = read->hasStartValue;
    keyframe->hasEndValue = read->hasEndValue;
    keyframe->easing = read->easing;
    keyframe->startFrame = read->startFrame;
    keyframe->endFrame = read->endFrame;
    keyframe->outTangent = std::move(read->outTangent);
    keyframe->inTangent = std::move(read->inTangent);
  } else {
    Vector2_f point;
    if (!JsonUtils::jsonToPoint(element, &point)) return nullptr;
    // A bare point is a keyframe that stands still: both ends are equal, so buildPath leaves it
    // without a path.
    keyframe->startValue = keyframe->endValue = point;
    keyframe->hasStartValue = keyframe->hasEndValue = true;
    if (composition != nullptr) {
      keyframe->compositionStart = static_cast<float>(composition->startFrame);
      keyframe->compositionEnd = static_cast<float>(composition->endFrame);
    }
  }
  // Must follow the values and tangents. A keyframe still lacking its end gets no path here and
  // waits for FixPathEndFrames.
  keyframe->buildPath();
  return keyframe;
}

void FixPathEndFrames(KeyframeList<Vector2_f>* list) {
  const size_t n = list->size();
  // Written as i + 1 < n because n - 1 would wrap around for an empty list.
  for (size_t i = 0; i + 1 < n; ++i) {
    Keyframe<Vector2_f>& keyframe = *(*list)[i];
    const Keyframe<Vector2_f>& next = *(*list)[i + 1];
    keyframe.endFrame = next.startFrame;
    if (!keyframe.hasEndValue && next.hasStartValue) {
      keyframe.endValue = next.startValue;
      if (keyframe.kind == kKeyframeKindPath) {
        keyframe.hasEndValue = true;
        static_cast<PathKeyframe&>(keyframe).buildPath();
      }
    }
  }
  // A last keyframe with a start alone has already served as the end of the one before. Keys at
  // frame 0 with (0, 0) and frame 30 with (100, 0) leave one keyframe, running from 0 to 30 and
  // from (0, 0) to (100, 0). A lone keyframe without an end is dropped too, which leaves the list
  // empty.
  if (n > 0 && !(list->back()->hasStartValue && list->back()->hasEndValue)) list->pop_back();
}

LottieRef<AnimatablePathValue> ReadPathValue(const Composition* composition, const cJSON* member) {
  if (member == nullptr) return LottieRef<AnimatablePathValue>();
  const cJSON* k = cJSON_IsObject(member) ? cJSON_GetObjectItemCaseSensitive(member, "k") : member;
  if (k == nullptr) return LottieRef<AnimatablePathValue>();
  KeyframeList<Vector2_f> list;
  if (cJSON_IsArray(k)) {
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, k) {
      std::unique_ptr<PathKeyframe> keyframe = ReadPointKeyframe(element, composition);
      if (keyframe != nullptr) list.push_back(std::move(keyframe));
      // A number means the array is itself one point, so [100, 200, 0] yields at most one
      // keyframe, not three.
      if (cJSON_IsNumber(element)) break;
    }
    FixPathEndFrames(&list);
  } else {
    std::unique_ptr<PathKeyframe> keyframe = ReadPointKeyframe(k, composition);
    if (keyframe != nullptr) list.push_back(std::move(keyframe));
  }
  return LottieRef<AnimatablePathValue>::New(std::move(list));
}

LottieRef<AnimatableKeyframeValue> ReadPosition(const Composition* composition, const cJSON* object) {
  if (object == nullptr) return LottieRef<AnimatableKeyframeValue>();
  // Once "k" is present the split axes are not consulted, even if no keyframe could be read from
  // it.
  if (cJSON_GetObjectItemCaseSensitive(object, "k") != nullptr) {
    LottieRef<AnimatablePathValue> path = ReadPathValue(composition, object);
    if (path) return LottieRef<AnimatableKeyframeValue>(path.Get());
  }
  const cJSON* x = cJSON_GetObjectItemCaseSensitive(object, "x");
  const cJSON* y = cJSON_GetObjectItemCaseSensitive(object, "y");
  // The temporary reference lives to the end of the full expression, so the object is still held
  // when the outer reference takes its own count. A missing axis stays empty and later reads as 0.
  return LottieRef<AnimatableKeyframeValue>(LottieRef<AnimatableSplitDimensionPathValue>::New(
                                                x ? ParseFloatValue(x, composition) : LottieRef<AnimatableFloatValue>(),
                                                y ? ParseFloatValue(y, composition) : LottieRef<AnimatableFloatValue>())
                                                .Get());
}

PathKeyframeAnimation::PathKeyframeAnimation(const KeyframeList<Vector2_f>& keyframes)
    : PointKeyframeAnimation(keyframes), m_measure(std::make_unique<PathMeasure>()) {}

PathKeyframeAnimation::~PathKeyframeAnimation() = default;

Vector2_f PathKeyframeAnimation::getValue(Keyframe<Vector2_f>* k, float f) {
  if (k == nullptr || k->kind != kKeyframeKindPath) return PointKeyframeAnimation::getValue(k, f);
  const PathKeyframe* keyframe = static_cast<const PathKeyframe*>(k);
  if (keyframe->path == nullptr) return PointKeyframeAnimation::getValue(k, f);
  // Measuring is repeated only when the keyframe changes. The test compares addresses, so a path
  // rebuilt in place would keep its old measure.
  if (m_measured != k) {
    m_measure->setPath(*keyframe->path);
    m_measured = k;
  }
  Vector2_f pos;
  // Progress is a share of arc length, which keeps the speed even along the bend: on a curve 200
  // long, f = 0.25 gives the point 50 from the start.
  if (!m_measure->getPosTan(f * m_measure->getLength(), &pos, nullptr)) return PointKeyframeAnimation::getValue(k, f);
  return pos;
}

LottieRef<BaseKeyframeAnimation<Vector2_f, Vector2_f>> AnimatablePathValue::createPointAnimation() const {
  LottieRef<PathKeyframeAnimation> animation = LottieRef<PathKeyframeAnimation>::New(m_keyframes);
  animation->keepKeyframeOwner(this);
  return LottieRef<BaseKeyframeAnimation<Vector2_f, Vector2_f>>(animation.Get());
}

LottieRef<KeyframeAnimationBase> AnimatablePathValue::createAnimation() const {
  return LottieRef<KeyframeAnimationBase>(createPointAnimation().Get());
}

LottieRef<BaseKeyframeAnimation<Vector2_f, Vector2_f>> AnimatableSplitDimensionPathValue::createPointAnimation() const {
  LottieRef<FloatKeyframeAnimation> x = m_x ? m_x->createTypedAnimation() : LottieRef<FloatKeyframeAnimation>();
  LottieRef<FloatKeyframeAnimation> y = m_y ? m_y->createTypedAnimation() : LottieRef<FloatKeyframeAnimation>();
  return LottieRef<BaseKeyframeAnimation<Vector2_f, Vector2_f>>(
      LottieRef<SplitDimensionPathKeyframeAnimation>::New(x, y).Get());
}

LottieRef<KeyframeAnimationBase> AnimatableSplitDimensionPathValue::createAnimation() const {
  return LottieRef<KeyframeAnimationBase>(createPointAnimation().Get());
}

SplitDimensionPathKeyframeAnimation::SplitDimensionPathKeyframeAnimation(LottieRef<FloatKeyframeAnimation> x,
                                                                         LottieRef<FloatKeyframeAnimation> y)
    : BaseKeyframeAnimation(KeyframeList<Vector2_f>()), m_x(std::move(x)), m_y(std::move(y)) {
  // The base class gets no keyframes here, so this first call is what gives m_point a value before
  // any progress is set.
  setProgress(0.0f);
}

// The order matters: both axes move first, then the point is sampled, and listeners are told last
// so that they read the new point.
void SplitDimensionPathKeyframeAnimation::setProgress(float p) {
  if (m_x) m_x->setProgress(p);
  if (m_y) m_y->setProgress(p);
  m_point.x = m_x ? m_x->getValue() : 0.0f;
  m_point.y = m_y ? m_y->getValue() : 0.0f;
  notifyListeners();
}

}  // namespace lottie
}  // namespace orvo
