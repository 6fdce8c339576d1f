/*
 * Steps chained animations once per frame and reports their progress to listeners. doAnimation
 * walks the m_next chain; for each member doAnimationInner asks readyToRun whether the delay has
 * passed, turns the clock into a fraction of the duration with normalizedTime, hands that to
 * applyStep and sends events through notify. Control calls such as forceEnd and setPaused only
 * change fields, which a later step acts upon. When a member whose style is not
 * kAnimationStyleOnce ends, restart sets its timing back to unset and the following step begins a
 * new cycle.
 */
#include "map_modules/base_api/animation/animation_base.h"

#include <math.h>

#include <atomic>

#include "map_base/core/util/duration_monitor.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/clock.h"
#include "render/base/engine_types.h"

namespace veld {

namespace {

constexpr char kAnimationLogTag[] = "animation";

std::atomic<AnimationClock> g_animationClock{nullptr};
std::atomic<uint32_t> g_animationLogLevel{kMapLogInfo};

}  // namespace

void SetAnimationClock(AnimationClock clock) { g_animationClock.store(clock); }

int64_t AnimationNow() {
  const AnimationClock clock = g_animationClock.load(std::memory_order_relaxed);
  return clock != nullptr ? clock() : qtk::MonotonicMillis();
}

void SetAnimationLogLevel(uint32_t level) { g_animationLogLevel.store(level); }

bool AnimationLogEnabled(uint32_t level) {
  return level >= g_animationLogLevel.load(std::memory_order_relaxed) && vitrel::GetLogger() != nullptr;
}

// ---------------------------------------------------------------------------
// Value types

void AnimationParam::Init(AnimationParam& param, int32_t duration, const InterpolatorDesc& desc, double to) {
  param.interpolator = desc;
  param.to = to;
  param.duration = duration;
  param.reserved = 0;
}

void AnimatedValue::set(const ::Animation::Interpolator* curve, double start, double target) {
  interpolator = curve;
  from = start;
  to = target;
  // The span is narrowed to float before the test. A span of 5e-9 stays inactive, so value()
  // answers `from` at every t, 1 included.
  active = curve != nullptr && fabsf(static_cast<float>(target - start)) > kAnimatedValueMinSpan;
}

double AnimatedValue::value(bool reverse, double t) const {
  if (!active || interpolator == nullptr) return from;
  double eased = from + (to - from) * interpolator->getInterpolation(static_cast<float>(t));
  // Snapping comes before the reflection, so it serves both directions. With from = 10 and to =
  // 20, an eased 13 reads 17 in reverse.
  if (fabs(to - eased) <= kAnimatedValueSnap) eased = to;
  return reverse ? to - (eased - from) : eased;
}

// ---------------------------------------------------------------------------
// AnimationBase

AnimationBase::AnimationBase(int32_t duration, const InterpolatorDesc& desc)
    : m_duration(duration), m_interpolator(CreateInterpolator(desc)) {}

// The curve made in the constructor is owned here, while an AnimatedValue only borrows the pointer
// and must not be evaluated after this.
AnimationBase::~AnimationBase() { DestroyInterpolator(m_interpolator); }

void AnimationBase::doAnimation(uint32_t engineId, void* userData) {
  // Iterative so that a long chain costs no stack; the chain holds each
  // member, and `current` keeps the one stepped alive through its listeners.
  AnimationBase* current = this;
  vitrel::SmartPtr<AnimationBase> keep;
  while (current != nullptr) {
    current->doAnimationInner(engineId, userData);
    // The link is read only after the step, so a member that a listener appends behind this one is
    // stepped in the same call.
    keep = current->m_next;
    current = keep.Get();
  }
}

void AnimationBase::setNeedFrames(int32_t first, int32_t second) {
  m_needFrames[0] = first;
  m_needFrames[1] = second;
  // A caller that wants explicit values and the lift together has to call setAutoLiftFps(true)
  // after this method.
  m_isAutoLiftFps = false;
}

void AnimationBase::getNeedFrames(int32_t& first, int32_t& second) const {
  first = m_needFrames[0];
  second = m_needFrames[1];
}

bool AnimationBase::isAllEnd() const {
  for (const AnimationBase* a = this; a != nullptr; a = a->m_next.Get()) {
    // A member that is paused or waiting for its delay has not ended, so it alone keeps the whole
    // chain unfinished.
    if (!a->isEnd()) return false;
  }
  return true;
}

bool AnimationBase::isAllInvalid() const {
  for (const AnimationBase* a = this; a != nullptr; a = a->m_next.Get()) {
    if (a->isValid()) return false;
  }
  return true;
}

void AnimationBase::forceEnd() {
  // Only the flag is set here. normalizedTime turns it into an end, and it runs only after
  // readyToRun agrees, so a paused or delayed member ends later.
  for (AnimationBase* a = this; a != nullptr; a = a->m_next.Get()) a->m_cancelled = true;
}

void AnimationBase::invalidate(bool force) {
  // A cancelled animation still owes its last step. Were it made invalid first, readyToRun would
  // refuse that step and listeners would get code 0 instead of code 4.
  if (m_cancelled && !force) return;
  m_valid = false;
}

MapAnimationWrap AnimationBase::append(const MapAnimationWrap& animation) {
  // addTime of the answer stays 0; the time in the argument is not carried over.
  MapAnimationWrap answer;
  answer.animation = animation.animation;
  AnimationBase* added = animation.animation.Get();
  if (added == nullptr) return answer;
  // Refuses a member of this chain, and a chain that already holds this
  // animation: either would close the chain into a ring.
  AnimationBase* last = this;
  for (AnimationBase* a = this; a != nullptr; a = a->m_next.Get()) {
    if (a == added) return answer;
    last = a;
  }
  for (const AnimationBase* a = added; a != nullptr; a = a->m_next.Get()) {
    if (a == this) {
      VELD_LOGE(kAnimationLogTag, "[this=%p]append of %p refused: its chain holds this animation",
                static_cast<void*>(this), static_cast<void*>(added));
      return answer;
    }
  }
  last->m_next = animation.animation;
  return answer;
}

void AnimationBase::setPaused(bool pause) {
  // One clock reading serves the whole chain, so its members are measured against the same
  // instant.
  const int64_t now = AnimationNow();
  for (AnimationBase* a = this; a != nullptr; a = a->m_next.Get()) {
    if (pause) {
      if (a->m_startTime != kAnimationUnset) a->m_pausedElapsed = now - a->m_startTime;
    } else if (a->m_pausedElapsed != 0) {
      a->m_startTime = now - a->m_pausedElapsed;
      a->m_effectiveStart =
          a->m_delayInterval < a->m_pausedElapsed ? now + a->m_delayInterval - a->m_pausedElapsed : kAnimationUnset;
    }
    a->m_paused = pause;
  }
}

void AnimationBase::setRepeat(const AnimationRepeatSetting& setting) {
  if (!m_repeat) m_repeat = std::make_unique<AnimationRepeat>();
  m_repeat->count = setting.count;
  m_repeat->interval = setting.interval;
  m_repeat->autoReverse = setting.mode == kAnimationRepeatModeAutoReverse ? 1 : 0;
  m_repeat->cyclesDone = 0;
  // Style 1 restarts like any style other than kAnimationStyleOnce, but unlike
  // kAnimationStylePingPong it leaves m_isNegative alone.
  m_style = 1;
}

bool AnimationBase::readyToRun() {
  if (!m_valid || m_isEnd || m_duration <= 0) {
    // Marking the end here lets isAllEnd answer true for an animation that can never run, so its
    // holder can drop it. A pause, tested below, does not end anything.
    m_isEnd = true;
    return false;
  }
  if (m_paused) return false;
  const int64_t now = AnimationNow();
  // The delay counts from the first unpaused step, not from setDelay. With a delay of 100 and a
  // first step at 1000, the animation becomes ready at 1100.
  if (m_startTime == kAnimationUnset) m_startTime = now;
  return m_delayInterval <= 0 || now - m_startTime >= m_delayInterval;
}

double AnimationBase::normalizedTime() {
  if (m_isEnd || m_duration < 1) return 1.0;
  const int64_t now = AnimationNow();
  // Dating the start one frame back makes the first step move already: with a duration of 160 ms
  // it yields t = 0.1 rather than 0.
  if (m_effectiveStart == kAnimationUnset) m_effectiveStart = now - kAnimationFrameMs;
  if (m_cancelled) {
    m_isEnd = true;
    return 1.0;
  }
  const double t = static_cast<double>(now - m_effectiveStart) / m_duration;
  // The test is strict: a step that lands exactly on 1.0 applies the final value, and the end is
  // reported by the next later step.
  if (t > 1.0) {
    m_isEnd = true;
    return 1.0;
  }
  if (t < 0.0) {
    m_isEnd = true;
    return 0.0;
  }
  return t;
}

void AnimationBase::notify(int32_t code, uint32_t engineId, void* userData) {
  // The event lives on the stack, so a listener must copy what it needs before it returns.
  AnimationEvent event;
  event.animation = this;
  event.code = code;
  event.userData = userData;
  event.engineId = engineId;
  const bool update = code == kAnimationEventUpdated;
  if (m_listener != nullptr && (!update || m_listener->wantsUpdates())) {
    DurationMonitor monitor(__FILE__, __LINE__, nullptr);
    m_listener->onAnimationEvent(&event);
  }
  // The first listener may already have stepped the animation; then the
  // owned listener is not told of the start.
  if (code == kAnimationEventStarted && m_effectiveStart != kAnimationUnset) return;
  if (m_ownedListener && (!update || m_ownedListener->wantsUpdates())) {
    DurationMonitor monitor(__FILE__, __LINE__, nullptr);
    m_ownedListener->onAnimationEvent(&event);
  }
}

void AnimationBase::doAnimationInner(uint32_t engineId, void* userData) {
  if (!readyToRun()) {
    if (!m_valid || m_duration <= 0) notify(kAnimationEventInvalid, engineId, userData);
    if (AnimationLogEnabled(kMapLogInfo)) {
      VELD_LOGI(kAnimationLogTag, "[this=%p]uEngineID:%d,_valid:%d,_isEnd:%d,_duration:%d return",
                static_cast<void*>(this), static_cast<int>(engineId), m_valid ? 1 : 0, m_isEnd ? 1 : 0, m_duration);
    }
    return;
  }
  m_delayInterval = 0;
  // This must precede normalizedTime, which sets m_effectiveStart; after that call the start could
  // no longer be recognised.
  if (m_effectiveStart == kAnimationUnset) notify(kAnimationEventStarted, engineId, userData);
  // readyToRun has just seen m_isEnd false, so it can be true here only if a start listener
  // stepped the animation to its end. The value is then not applied again.
  const bool wasEnded = m_isEnd;
  const double t = normalizedTime();
  if (AnimationLogEnabled(kMapLogInfo)) {
    VELD_LOGI(kAnimationLogTag,
              "[this=%p]uEngineID=%d, style=%d, _valid=%d, _isEnd=%d,%d, _delayInterval=%d, _duration=%d, "
              "_isNegative=%d, _isAutoLiftFps=%d, _needFrames=%d,%d, normalizedTime=%f",
              static_cast<void*>(this), static_cast<int>(engineId), m_style, m_valid ? 1 : 0, m_isEnd ? 1 : 0,
              m_cancelled ? 1 : 0, m_delayInterval, m_duration, m_isNegative ? 1 : 0, m_isAutoLiftFps ? 1 : 0,
              m_needFrames[0], m_needFrames[1], t);
  }
  if (!wasEnded) {
    applyStep(userData, t);
    notify(kAnimationEventUpdated, engineId, userData);
  }
  if (m_isEnd) notify(m_cancelled ? kAnimationEventCancelled : kAnimationEventEnded, engineId, userData);
  if (m_style != kAnimationStyleOnce && (isEnd() || isAllInvalid())) restart();
}

void AnimationBase::restart() {
  bool forwardCycle = false;
  // A restart in mid-cycle rewinds the timing but leaves the repeat direction and cycle count as
  // they are.
  if (m_repeat && m_isEnd) {
    if (m_repeat->autoReverse == 1) m_repeat->backwards = !m_repeat->backwards;
    if (m_repeat->backwards) {
      reverseValues();
    } else {
      forwardCycle = true;
      if (m_repeat->count != kAnimationRepeatEndless && m_repeat->cyclesDone < m_repeat->count) {
        ++m_repeat->cyclesDone;
      }
      // A forward cycle after a backwards one starts from fresh values:
      // otherwise it would replay the reversed ones.
      if (m_repeat->count == kAnimationRepeatEndless || m_repeat->cyclesDone >= m_repeat->count ||
          m_repeat->autoReverse == 1) {
        resetValues();
      }
    }
  }
  m_isEnd = false;
  m_cancelled = false;
  m_valid = true;
  m_startTime = kAnimationUnset;
  m_effectiveStart = kAnimationUnset;
  // Only forward cycles wait. With auto-reverse and an interval of 200, the backwards cycle
  // follows at once and the next forward one starts 200 ms after its first step.
  m_delayInterval = forwardCycle ? m_repeat->interval : 0;
  if (m_style == kAnimationStylePingPong) m_isNegative = !m_isNegative;
}

}  // namespace veld
