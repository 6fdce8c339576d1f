/*
 * Reads a transform's JSON into one animatable value per property, then makes keyframe animations
 * from them and composes their current values into a matrix. An absent key leaves its property
 * null, and Parse() also drops a static anchor, path position, scale or rotation that changes
 * nothing. The animation side tests each member for null, so a dropped property costs nothing per
 * frame. Call setProgress() before getMatrix() to get the matrix of a given frame.
 */
#include "lottie/lottie_transform.h"

#include <math.h>

#include "lottie/lottie_log.h"

namespace orvo {
namespace lottie {

namespace {

// Near 1 this amounts to an exact test, since the closest float below 1 is already about 6e-8
// away. NaN fails the comparison too, so such a value is not taken for neutral.
constexpr float kNeutralEpsilon = 1e-8f;

bool IsPoint(const Vector2_f& p, float x, float y) {
  return fabsf(p.x - x) <= kNeutralEpsilon && fabsf(p.y - y) <= kNeutralEpsilon;
}

template <typename Holder>
bool StaticFirst(const Holder& holder) {
  // The order matters: the pointer is tested before it is used, and a true result lets the caller
  // take front() of the keyframes.
  return holder && holder->isStatic() && !holder->getKeyframes().empty();
}

}  // namespace

LottieRef<AnimatableTransform> AnimatableTransform::Parse(const Composition* composition, const cJSON* json) {
  LottieRef<AnimatableTransform> t = MakeEmpty();
  if (const cJSON* a = JsonMember(json, "a")) t->anchor = ReadPathValue(composition, a);
  if (const cJSON* p = JsonMember(json, "p")) t->position = ReadPosition(composition, p);
  if (const cJSON* s = JsonMember(json, "s")) t->scale = ParseScaleValue(s, composition);
  // Only logged; the remaining 2D properties are still read.
  if (JsonMember(json, "rz") != nullptr) LOTTIE_LOGI("Lottie doesn't support 3D layers.");
  if (const cJSON* r = JsonMember(json, "r")) t->rotation = ParseFloatValue(r, composition);
  if (const cJSON* o = JsonMember(json, "o")) t->opacity = ParseIntegerValue(o, composition);
  if (const cJSON* so = JsonMember(json, "so")) t->startOpacity = ParseFloatValue(so, composition);
  if (const cJSON* eo = JsonMember(json, "eo")) t->endOpacity = ParseFloatValue(eo, composition);
  if (StaticFirst(t->anchor) && IsPoint(t->anchor->getKeyframes().front()->startValue, 0.0f, 0.0f)) {
    t->anchor.Reset();
  }
  if (t->position && !t->position->isSplitDimension()) {
    // The cast holds only because isSplitDimension() was false. A split position is kept even when
    // both its parts are zero.
    const auto* path = static_cast<const AnimatablePathValue*>(t->position.Get());
    if (path->isStatic() && IsPoint(path->getKeyframes().front()->startValue, 0.0f, 0.0f)) t->position.Reset();
  }
  // Scale values are factors here, so the neutral value is 1 and not 100.
  if (StaticFirst(t->scale) && IsPoint(t->scale->getKeyframes().front()->startValue, 1.0f, 1.0f)) t->scale.Reset();
  if (StaticFirst(t->rotation) && fabsf(t->rotation->getKeyframes().front()->startValue) <= kNeutralEpsilon) {
    t->rotation.Reset();
  }
  return t;
}

TransformAnimation::TransformAnimation(const AnimatableTransform* t) {
  // Every member stays null, and getMatrix() then applies no step at all.
  if (t == nullptr) return;
  if (t->anchor) m_anchor = t->anchor->createPointAnimation();
  if (t->position) {
    if (t->position->isSplitDimension()) {
      m_position = static_cast<const AnimatableSplitDimensionPathValue*>(t->position.Get())->createPointAnimation();
    } else {
      m_position = static_cast<const AnimatablePathValue*>(t->position.Get())->createPointAnimation();
    }
  }
  if (t->scale) m_scale = t->scale->createTypedAnimation();
  if (t->rotation) m_rotation = t->rotation->createTypedAnimation();
  if (t->opacity) m_opacity = t->opacity->createTypedAnimation();
  if (t->startOpacity) m_startOpacity = t->startOpacity->createTypedAnimation();
  if (t->endOpacity) m_endOpacity = t->endOpacity->createTypedAnimation();
}

void TransformAnimation::addListener(AnimationListener* listener) {
  if (m_anchor) m_anchor->addUpdateListener(listener);
  if (m_position) m_position->addUpdateListener(listener);
  if (m_scale) m_scale->addUpdateListener(listener);
  if (m_rotation) m_rotation->addUpdateListener(listener);
  if (m_opacity) m_opacity->addUpdateListener(listener);
  if (m_startOpacity) m_startOpacity->addUpdateListener(listener);
  if (m_endOpacity) m_endOpacity->addUpdateListener(listener);
}

void TransformAnimation::setProgress(float progress) {
  if (m_anchor) m_anchor->setProgress(progress);
  if (m_position) m_position->setProgress(progress);
  if (m_scale) m_scale->setProgress(progress);
  if (m_rotation) m_rotation->setProgress(progress);
  if (m_opacity) m_opacity->setProgress(progress);
  if (m_startOpacity) m_startOpacity->setProgress(progress);
  if (m_endOpacity) m_endOpacity->setProgress(progress);
}

// Each step goes in front of the point before the earlier ones, so a point meets them in reverse:
// anchor, scale, rotation, position. With anchor (10, 0), scale 2, no rotation and position (100,
// 50), the point (15, 0) becomes (5, 0), then (10, 0), then (110, 50).
Matrix TransformAnimation::getMatrix() {
  m_matrix.reset();
  if (m_position) {
    const Vector2_f p = m_position->getValue();
    if (!IsPoint(p, 0.0f, 0.0f)) m_matrix.preTranslate(p.x, p.y);
  }
  if (m_rotation) {
    const float r = m_rotation->getValue();
    // Keyframes hold degrees and the matrix takes radians: 90 becomes about 1.5708.
    if (fabsf(r) > kNeutralEpsilon) m_matrix.preRotate(r * kLottieDegreesToRadians);
  }
  if (m_scale) {
    const Vector2_f s = m_scale->getValue();
    if (!IsPoint(s, 1.0f, 1.0f)) m_matrix.preScale(s.x, s.y);
  }
  if (m_anchor) {
    const Vector2_f a = m_anchor->getValue();
    if (!IsPoint(a, 0.0f, 0.0f)) m_matrix.preTranslate(-a.x, -a.y);
  }
  return m_matrix;
}

}  // namespace lottie
}  // namespace orvo
