#include "overlay/core/map_overlay_animation.h"

#include <math.h>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

void OverlayAnimation::start() {
  m_started.store(true);
  m_running.store(true);
}

void OverlayAnimation::end() {
  m_ended.store(true);
  m_running.store(false);
}

void OverlayAnimation::stop(bool force) {
  if (!m_started.load() || force) m_running.store(false);
}

OverlayAnimationWrap OverlayAnimation::getNextOverlay() const {
  return OverlayAnimationWrap(dynamic_cast<OverlayAnimation*>(getNext().Get()));
}

void OverlayAnimation::reset() {
  m_started.store(false);
  m_running.store(false);
  m_ended.store(false);
  m_startTime = kAnimationUnset;
  m_effectiveStart = kAnimationUnset;
  m_isEnd = false;
  m_cancelled = false;
  m_counter = 0;
}

bool OverlayAnimation::stepItem(int32_t frame, MapOverlayItemProxy* item) {
  if (item == nullptr) return false;
  doAnimation(static_cast<uint32_t>(frame), item);
  return !isAllEnd();
}

void OverlayAnimation::doAnimationInner(uint32_t engineId, void* userData) {
  if (!m_timed) {
    // The plain form: the members behind it step after this (doAnimation
    // walks the chain); it ends once they all have.
    if (m_isEnd) return;
    if (!m_started.load()) start();
    const AnimationBase* next = getNext().Get();
    if (next == nullptr || next->isAllEnd() || next->isAllInvalid()) {
      m_isEnd = true;
      end();
      return;
    }
    ++m_counter;
    return;
  }
  void* data = userData != nullptr ? userData : static_cast<void*>(getTarget());
  // Started and running from its first step on, its delay included.
  if (!m_started.load() && !m_isEnd) start();
  const bool endedBefore = m_isEnd;
  AnimationBase::doAnimationInner(engineId, data);
  // A step counts when it ran past the delay: the animation is running, or
  // it ended (or restarted) in this step.
  const bool ranNow = m_effectiveStart != kAnimationUnset || m_isEnd || m_startTime == kAnimationUnset;
  if (!endedBefore && !m_paused && m_delayInterval <= 0 && ranNow) ++m_counter;
  if (m_isEnd) {
    end();
  } else if (hasEnded()) {
    // A restart brought it back.
    m_ended.store(false);
    m_running.store(true);
  }
}

// ---------------------------------------------------------------------------
// AnimationOverlayAlpha

AnimationOverlayAlpha::AnimationOverlayAlpha(const AnimationParam& param, double from)
    : AnimationOverlayAlpha(0, param, from) {}

AnimationOverlayAlpha::AnimationOverlayAlpha(int32_t id, const AnimationParam& param, double from)
    : OverlayAnimation(id, param.duration, param.interpolator), m_param(param), m_from(from) {}

void AnimationOverlayAlpha::reverseValues() {
  m_swapped = true;
  m_started = false;
}

void AnimationOverlayAlpha::resetValues() {
  m_swapped = false;
  m_started = false;
}

bool Coord3DIsDifferent(const Coord3D<double>& a, const Coord3D<double>& b) {
  return fabs(a.x - b.x) > kAnimationValueEpsilon || fabs(a.y - b.y) > kAnimationValueEpsilon ||
         fabs(a.z - b.z) > kAnimationValueEpsilon;
}

}  // namespace veld
