/*
 * Moves a skeleton item's blend colour through repeating cycles. normalizedTime turns the clock
 * into a fraction of the current cycle, and onDoAnimation folds that fraction, mixes the two
 * colours in colorAt and hands the result to the item. The first step after construction or
 * restart also sets up the animated value from 0 to 1.
 */
#include "overlay/point/skeleton/map_skeleton_blend_animation.h"

#include <math.h>

#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"

namespace veld {

namespace {

constexpr uint32_t kBlendOpaque = 0xFF000000u;
constexpr float kBlendFoldHalf = 0.5f;

// R, G, B, A of an ARGB word.
void SplitColor(uint32_t argb, int32_t out[4]) {
  out[0] = static_cast<int32_t>((argb >> 16) & 0xFF);
  out[1] = static_cast<int32_t>((argb >> 8) & 0xFF);
  out[2] = static_cast<int32_t>(argb & 0xFF);
  out[3] = static_cast<int32_t>((argb >> 24) & 0xFF);
}

InterpolatorDesc LinearCurve() {
  InterpolatorDesc desc;
  desc.type = kAnimationCurveLinear;
  return desc;
}

}  // namespace

AnimationSkeletonBlendColor::AnimationSkeletonBlendColor(int32_t durationMs, int32_t repeatNum, uint32_t blendColor)
    : OverlayAnimation(0, durationMs, LinearCurve()), m_blendColor(blendColor), m_repeatNum(repeatNum) {
  AnimationParam::Init(m_param, durationMs, LinearCurve(), 1.0);
  SplitColor(blendColor, m_colorA);
  SplitColor(kBlendColorWhite, m_colorB);
}

double AnimationSkeletonBlendColor::normalizedTime() {
  if (m_isEnd) return 1.0;
  if (m_cancelled) {
    m_isEnd = true;
    return 1.0;
  }
  // Guards the division and modulo by the duration below.
  if (m_duration < 1) return 1.0;
  const int64_t now = AnimationNow();
  // Starting one frame in the past makes the first step's elapsed time one frame instead of zero.
  if (m_effectiveStart == kAnimationUnset) m_effectiveStart = now - kAnimationFrameMs;
  const int64_t elapsed = now - m_effectiveStart;
  // With a duration of 1000, three repeats and 2500 elapsed, the cycle index is 2 and the result
  // 0.5; at 3000 the index reaches 3 and the animation ends.
  m_cycleIndex = static_cast<int32_t>(elapsed / m_duration);
  if (m_repeatNum >= 1) {
    if (m_cycleIndex >= m_repeatNum) {
      m_isEnd = true;
      return 1.0;
    }
    return static_cast<double>(elapsed % m_duration) / m_duration;
  }
  if (m_repeatNum == kBlendRepeatEndless) return static_cast<double>(elapsed % m_duration) / m_duration;
  return AnimationBase::normalizedTime();
}

void AnimationSkeletonBlendColor::restart() {
  AnimationBase::restart();
  m_cycleIndex = 0;
  m_started = false;
}

// A fraction of 0 gives colour B and 1 gives colour A: channels 55 in A and 255 in B give 205 at
// 0.25. The alpha of the blend colour is ignored.
uint32_t AnimationSkeletonBlendColor::colorAt(float b) const {
  int32_t channel[3];
  for (int i = 0; i < 3; ++i) {
    channel[i] = static_cast<int32_t>(
        truncf(static_cast<float>(m_colorB[i]) + static_cast<float>(m_colorA[i] - m_colorB[i]) * b));
  }
  return kBlendOpaque | (static_cast<uint32_t>(channel[0] & 0xFF) << 16) |
         (static_cast<uint32_t>(channel[1] & 0xFF) << 8) | static_cast<uint32_t>(channel[2] & 0xFF);
}

void AnimationSkeletonBlendColor::onDoAnimation(void* userData, double t) {
  MapBaseOverlayItem* item = ItemOf(userData);
  if (!m_started) {
    m_started = true;
    m_value.set(getInterpolator(), 0.0, 1.0);
  }
  if (!m_value.active) return;
  if (m_targetType != kBlendTargetSkeleton || item == nullptr ||
      (item->getItemType() & kMapOverlayItemTypeSkeleton) == 0) {
    return;
  }
  auto* target = dynamic_cast<SkeletonBlendTarget*>(item);
  if (target == nullptr) return;
  double b = m_value.value(false, t);
  // The fold peaks mid-cycle: 0.25 and 0.75 both give 0.5, and 0.5 gives 1.
  if (m_pingPong) b = b < kBlendFoldHalf ? 2.0 * b : 2.0 * (1.0 - b);
  target->applyBlendColor(colorAt(static_cast<float>(b)));
}

}  // namespace veld
