// The base of every view and overlay animation: an engine reference-counted
// object that owns the timing (delay, duration, normalised time, repeat,
// reverse, pause, cancel), the easing curve and the event reporting. A kind
// adds only onDoAnimation, which reads its target's start value on its first
// running step and writes the eased value on every step.
//
// Whoever holds an animation (a view's animation manager, or an item that
// keeps its current animation) calls doAnimation once per logic frame on the
// logic thread and drops it when isAllEnd or isAllInvalid answers true.
// doAnimation steps this animation and every animation reached through
// `next` in the same call: the members of a chain run side by side, and a
// member that should follow another is given a delay.
//
// Animations take no locks; they are created, stepped, paused and destroyed
// on the logic thread. Stepping allocates nothing.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_modules/base_api/animation/interpolator_factory.h"
#include "render/base/ref_counted.h"

namespace veld {

class AnimationBase;

// Event codes an animation listener receives.
inline constexpr int32_t kAnimationEventInvalid = 0;    // a step found it invalid or its duration <= 0
inline constexpr int32_t kAnimationEventStarted = 1;    // first step after the delay
inline constexpr int32_t kAnimationEventUpdated = 2;    // a step applied a value (to listeners that want updates)
inline constexpr int32_t kAnimationEventEnded = 3;      // the step in which it ended normally
inline constexpr int32_t kAnimationEventCancelled = 4;  // the step in which a cancelled animation ended
inline constexpr int32_t kAnimationEventRemoved = 5;    // its holder dropped it (sent by the view's manager)

// User values that mark camera animations for the view's animation manager.
inline constexpr uint64_t kAnimationCameraUserValueFirst = 20001;
inline constexpr uint64_t kAnimationCameraUserValueLast = 20010;

// Timing constants of the step.
inline constexpr int64_t kAnimationFrameMs = 16;  // the first running step is one frame in
inline constexpr int64_t kAnimationUnset = -1;    // start times not yet set
inline constexpr int32_t kAnimationNeedFramesDefault = 10;
inline constexpr int32_t kAnimationNeedFramesSecondDefault = -1;
inline constexpr int32_t kAnimationRepeatEndless = -1;
inline constexpr int32_t kAnimationRepeatModeAutoReverse = 1;
inline constexpr int32_t kAnimationStyleOnce = 0;
inline constexpr int32_t kAnimationStylePingPong = 2;  // restarts and flips the reverse flag
// |to - from| (in float32) at or below this leaves an animated value inactive.
inline constexpr float kAnimatedValueMinSpan = 1e-8f;
// An eased value this close to its target snaps to it.
inline constexpr double kAnimatedValueSnap = 1.0000000116860974e-7;

// The parameter block an animation is made from (copied by value).
struct AnimationParam {
  InterpolatorDesc interpolator;
  double to = 0.0;       // target value of the animated property
  int32_t duration = 0;  // ms
  int32_t reserved = 0;  // no kind reads it

  static void Init(AnimationParam& param, int32_t duration, const InterpolatorDesc& desc, double to);
};

// One animated scalar of a kind. The interpolator is borrowed from the
// animation.
struct AnimatedValue {
  const ::Animation::Interpolator* interpolator = nullptr;
  double from = 0.0;
  double to = 0.0;
  bool active = false;

  // Stores the three values; active exactly when an interpolator is present
  // and the span (in float32) exceeds kAnimatedValueMinSpan.
  void set(const ::Animation::Interpolator* curve, double start, double target);
  // The eased value at normalised time `t`; with `reverse`, reflected
  // between the two ends. `from` while inactive.
  double value(bool reverse, double t) const;
};

// The repeat setting, given as (count, interval, mode).
struct AnimationRepeatSetting {
  int32_t count = 0;     // kAnimationRepeatEndless: endless
  int32_t interval = 0;  // ms between forward cycles
  int32_t mode = 0;      // kAnimationRepeatModeAutoReverse: every other cycle plays backwards
};

struct AnimationRepeat {
  int32_t count = 0;
  int32_t interval = 0;
  int32_t autoReverse = 0;
  int32_t cyclesDone = 0;
  bool backwards = false;
};

// What a listener receives.
struct AnimationEvent {
  AnimationBase* animation = nullptr;
  int32_t code = 0;
  void* userData = nullptr;
  uint32_t engineId = 0;
};

class IAnimationListener {
 public:
  virtual ~IAnimationListener() {}
  virtual void onAnimationEvent(const AnimationEvent* event) = 0;
  // Whether the listener receives code 2 after every applied step.
  virtual bool wantsUpdates() const { return false; }
};

// A queued animation handle: a counted reference and the wall-clock time
// (ms) it was added to its holder.
struct MapAnimationWrap {
  vitrel::SmartPtr<AnimationBase> animation;
  uint64_t addTime = 0;
};

// The clock of the animations: monotonic milliseconds.
using AnimationClock = int64_t (*)();
// Sets the clock of every animation (null: qtk::MonotonicMillis). Tests
// inject theirs; set it before animations are stepped.
void SetAnimationClock(AnimationClock clock);
int64_t AnimationNow();

// The lowest level (kMapLogInfo ... kMapLogError bits) at which the per-step
// lines of the animations are formatted and written; lines below it, and all
// lines while no engine logger is installed, cost nothing.
void SetAnimationLogLevel(uint32_t level);
bool AnimationLogEnabled(uint32_t level);

class AnimationBase : public vitrel::RefCounted {
 public:
  // `duration` in ms; the interpolator is made from `desc` (none for an
  // unknown type: the animation's values then stay inactive).
  AnimationBase(int32_t duration, const InterpolatorDesc& desc);
  ~AnimationBase() override;
  AnimationBase(const AnimationBase&) = delete;
  AnimationBase& operator=(const AnimationBase&) = delete;

  // Steps this animation and every animation of its chain, in chain order.
  virtual void doAnimation(uint32_t engineId, void* userData);

  // The borrowed listener.
  virtual void setListener(IAnimationListener* listener) { m_listener = listener; }
  virtual IAnimationListener* getListener() const { return m_listener; }
  // The owned listener, released with the animation.
  void setOwnedListener(std::unique_ptr<IAnimationListener> listener) { m_ownedListener = std::move(listener); }

  virtual uint64_t getUserValue() const { return m_userValue; }
  virtual void setUserValue(uint64_t value) { m_userValue = value; }
  virtual int32_t getDuration() const { return m_duration; }
  virtual int64_t getStartTime() const { return m_startTime; }
  virtual int32_t getDelay() const { return m_delayInterval; }
  virtual void setDelay(int32_t ms) { m_delayInterval = ms; }
  // Stores both values and switches the automatic frame-rate lift off.
  virtual void setNeedFrames(int32_t first, int32_t second);
  virtual void getNeedFrames(int32_t& first, int32_t& second) const;
  virtual bool isReversedNow() const { return m_isNegative && m_style == kAnimationStylePingPong; }
  virtual bool isEnd() const { return m_isEnd; }
  // This animation and every animation of its chain have ended.
  virtual bool isAllEnd() const;
  virtual void restart();
  // Cancels this animation and every animation of its chain: each ends at
  // its next running step with t = 1 and code 4.
  virtual void forceEnd();
  // Clears the valid flag, unless the animation is cancelled and `force` is
  // false.
  virtual void invalidate(bool force);
  virtual void setStyle(int32_t style) { m_style = style; }
  virtual int32_t getStyle() const { return m_style; }
  virtual bool isValid() const { return m_valid; }
  // This animation and every animation of its chain are invalid.
  virtual bool isAllInvalid() const;
  // Appends `animation` at the end of the chain and answers a new reference
  // to it. Nothing is appended (the answer is the animation itself) when it
  // is this animation or already sits anywhere in the chain, so no ring can
  // form; an empty handle answers an empty handle.
  virtual MapAnimationWrap append(const MapAnimationWrap& animation);
  virtual vitrel::SmartPtr<AnimationBase> getNext() const { return m_next; }
  virtual bool isAutoLiftFps() const { return m_isAutoLiftFps; }
  virtual void setAutoLiftFps(bool on) { m_isAutoLiftFps = on; }
  // Pauses or resumes this animation and every animation of its chain.
  virtual void setPaused(bool pause);
  virtual bool isPaused() const { return m_paused; }
  // 0 for the kinds without a kind number.
  virtual int32_t getKind() const { return 0; }

  // The two stored values.
  virtual void setStoredValue1(int32_t value) { m_stored1 = value; }
  virtual int32_t getStoredValue1() const { return m_stored1; }
  virtual void setStoredValue2(int32_t value) { m_stored2 = value; }
  virtual int32_t getStoredValue2() const { return m_stored2; }

  // Creates or overwrites the repeat setting, resets its cycle count and
  // makes the animation restart when it ends (style 1).
  void setRepeat(const AnimationRepeatSetting& setting);
  const AnimationRepeat* getRepeat() const { return m_repeat.get(); }
  bool isCancelled() const { return m_cancelled; }
  const ::Animation::Interpolator* getInterpolator() const { return m_interpolator; }

 protected:
  // Writes the value of normalised time `t` to the target.
  virtual void onDoAnimation(void* userData, double t) = 0;
  // The step's write: onDoAnimation here; a holder family may wrap it (for
  // example in the lock its targets take anyway).
  virtual void applyStep(void* userData, double t) { onDoAnimation(userData, t); }
  // One step of this animation alone.
  virtual void doAnimationInner(uint32_t engineId, void* userData);
  virtual double normalizedTime();
  virtual bool readyToRun();
  // Used by the repeat step; kinds with values to turn round override them.
  virtual void reverseValues() {}
  virtual void resetValues() {}

  // Sends `code` to the borrowed and then the owned listener: an update
  // (code 2) only to a listener that wants updates, a start to the owned
  // listener only while the animation has not been stepped yet.
  void notify(int32_t code, uint32_t engineId, void* userData);

  uint64_t m_userValue = 0;
  IAnimationListener* m_listener = nullptr;
  std::unique_ptr<IAnimationListener> m_ownedListener;
  vitrel::SmartPtr<AnimationBase> m_next;
  int64_t m_startTime = kAnimationUnset;
  int64_t m_effectiveStart = kAnimationUnset;
  int32_t m_duration;
  int32_t m_delayInterval = 0;
  bool m_isEnd = false;
  bool m_cancelled = false;
  bool m_valid = true;
  int32_t m_style = kAnimationStyleOnce;
  bool m_isNegative = false;
  bool m_isAutoLiftFps = true;
  int32_t m_needFrames[2] = {kAnimationNeedFramesDefault, kAnimationNeedFramesSecondDefault};
  bool m_paused = false;
  int64_t m_pausedElapsed = 0;
  ::Animation::Interpolator* m_interpolator;
  int32_t m_stored1 = 0;
  int32_t m_stored2 = 0;
  std::unique_ptr<AnimationRepeat> m_repeat;
};

}  // namespace veld
