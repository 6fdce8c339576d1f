// Overlay animations of the SDK overlay engine: the animation base with its
// timing (duration, start offset, repeats, fill rules, easing), the group of
// animations, the listener and easing interfaces the host implements, and
// the queue in which drawing markers leave animations whose listener is due.
//
// Threads: an animation is built and configured on one thread before it is
// handed to a marker; from then on the thread that draws the overlay layer
// steps it (under the layer's lock). The listener slot is guarded by the
// animation's own mutex, since the listener is called after the layer's
// lock is released and may be replaced meanwhile. The start and end marks
// are atomic.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// What one step of an animation changes on its overlay; NaN means "not
// set". The marker resets every member before a step and applies those the
// animation wrote.
struct GLAnimationTransform {
  double x;
  double y;
  double alpha;
  double rotate;
  double scaleX;
  double scaleY;

  GLAnimationTransform() { Reset(); }
  void Reset();
};

class GLAnimationListener {
 public:
  virtual ~GLAnimationListener() = default;
  virtual void onAnimationStart() = 0;
  virtual void onAnimationEnd() = 0;
};

class GLInterpolator {
 public:
  virtual ~GLInterpolator() = default;
  // Eased value of a time fraction in 0..1.
  virtual float getInterpolation(float fraction) = 0;
};

// Eases in and out: 0.5 + 0.5 * cos((t + 1) * pi).
class GLCosineInterpolator : public GLInterpolator {
 public:
  float getInterpolation(float fraction) override;
};

// Animation defaults and codes.
inline constexpr int64_t kAnimationDefaultDurationMs = 500;
inline constexpr int64_t kAnimationNotStarted = -1;
inline constexpr int32_t kAnimationRepeatInfinite = -1;
inline constexpr int32_t kAnimationRepeatRestart = 1;
inline constexpr int32_t kAnimationRepeatReverse = 2;
// Fill mode 0 keeps the end state; any other mode applies before the start
// and lets the time fraction run outside 0..1.
inline constexpr int32_t kAnimationFillModeKeepEnd = 0;

// Kind codes.
inline constexpr int32_t kAnimationKindPlain = 0;
inline constexpr int32_t kAnimationKindRotate = 1;
inline constexpr int32_t kAnimationKindScale = 2;
inline constexpr int32_t kAnimationKindTranslate = 3;
inline constexpr int32_t kAnimationKindAlpha = 4;
inline constexpr int32_t kAnimationKindSet = 5;

// The animation base. It changes nothing on its own (ApplyTransformation
// is empty) but runs with its timing and calls its listener like any kind.
// Milliseconds of the wall clock, the animations' default clock.
int64_t AnimationWallClockMs();

class GLOverlayAnimation {
 public:
  GLOverlayAnimation();
  virtual ~GLOverlayAnimation();
  GLOverlayAnimation(const GLOverlayAnimation&) = delete;
  GLOverlayAnimation& operator=(const GLOverlayAnimation&) = delete;

  virtual int32_t Kind() const { return kAnimationKindPlain; }
  // Negative durations become 0.
  virtual void setDuration(int64_t durationMs);
  virtual void SetStartOffset(int64_t offsetMs) { startOffset_ = offsetMs; }
  virtual void setRepeatMode(int32_t mode);
  // Negative counts become kAnimationRepeatInfinite.
  virtual void setRepeatCount(int32_t count);
  virtual void setFillEnabled(bool enabled);
  virtual void setFillBefore(bool fillBefore);
  virtual void setFillAfter(bool fillAfter);
  virtual void setAnimationListener(std::shared_ptr<GLAnimationListener> listener);
  // Writes what the kind animates at the eased fraction.
  virtual void ApplyTransformation(GLAnimationTransform& t, float eased);
  // kAnimationFillModeKeepEnd: fill-after on, fill-before and fill-enabled
  // off; other modes: fill-after off, fill-enabled and fill-before on
  // (through the setters, so that a group notes what was set).
  virtual void setFillMode(int32_t mode);
  // Null keeps the current easing.
  void setInterpolator(std::shared_ptr<GLInterpolator> interpolator);

  // One step at `timeMs` (wall clock): the first step fixes the start time;
  // answers whether the animation goes on. Sets the start mark at the first
  // step that applies a transformation and the end mark when the last run
  // has finished. The step that ends the animation still answers true once
  // after a reset (one more step, so that the caller draws the end state);
  // later steps answer false.
  virtual bool Step(int64_t timeMs, GLAnimationTransform& t);
  // Calls the listener's start and then end for the marks that are set,
  // once per mark, and clears them (without a listener too).
  virtual void DispatchNotifications();
  // Whether a listener call is due.
  virtual bool HasListenerMarks() const;
  // Clears the direction, the repeats done and the initialized state, and
  // grants the one more step again; the start time and the start and end
  // state stay (SetStartTime clears those).
  virtual void Reset();
  // Reset, then initialized. A group also hands its settings down to its
  // children and initializes them.
  virtual void Initialize();
  bool Initialized() const { return initialized_; }

  // The start time (kAnimationNotStarted: the next step's time); clears
  // started, ended, the direction and the repeats done. A group passes it
  // on to its children.
  virtual void SetStartTime(int64_t startTimeMs);
  // The next step becomes the start.
  void Start() { SetStartTime(kAnimationNotStarted); }
  // Starts at the clock's now (milliseconds).
  void StartNow(int64_t (*clock)() = AnimationWallClockMs) { SetStartTime(clock()); }
  // Shortens the animation to end by `limitMs`: offset, duration and
  // repeats are cut to fit. A group cuts itself, then each child.
  virtual void LimitDuration(int64_t limitMs);
  // Scales the start offset and the duration by `factor` (each truncated);
  // a group scales its children only.
  virtual void ScaleDuration(float factor);
  // (start offset + duration) x (repeats + 1); a group the longest of its
  // children's.
  virtual int64_t TotalDuration() const;
  // One step with the scale factor stored first (the timing does not read
  // it).
  bool StepScaled(int64_t timeMs, GLAnimationTransform& t, float factor) {
    scaleFactor_ = factor;
    return Step(timeMs, t);
  }
  float ScaleFactor() const { return scaleFactor_; }

  virtual int64_t Duration() const { return duration_; }
  int64_t StartTime() const { return startTime_; }
  int64_t StartOffset() const { return startOffset_; }
  int32_t RepeatCount() const { return repeatCount_; }
  int32_t RepeatMode() const { return repeatMode_; }
  bool FillBefore() const { return fillBefore_; }
  bool FillAfter() const { return fillAfter_; }
  bool FillEnabled() const { return fillEnabled_; }
  const std::shared_ptr<GLInterpolator>& Interpolator() const { return interpolator_; }
  std::shared_ptr<GLAnimationListener> Listener() const;
  // Whether the last run has finished.
  bool Ended() const { return ended_; }
  bool Started() const { return started_; }

 protected:
  // Whether the duration was set (a group then imposes it on its children).
  bool DurationSet() const { return durationSet_; }
  void MarkStart();
  void MarkEnd();
  // Raises the end mark and takes `ended` as the ended state (a group's
  // state follows its children's, either way).
  void SetEnded(bool ended);

 private:
  int64_t duration_ = kAnimationDefaultDurationMs;
  bool durationSet_ = false;
  int64_t startTime_ = kAnimationNotStarted;
  int64_t startOffset_ = 0;
  int32_t repeatCount_ = 0;
  int32_t repeatMode_ = kAnimationRepeatRestart;
  int32_t repeated_ = 0;
  bool reversing_ = false;
  bool fillBefore_ = true;
  bool fillAfter_ = false;
  bool fillEnabled_ = false;
  bool started_ = false;
  bool ended_ = false;
  bool initialized_ = false;
  bool more_ = true;
  bool oneMoreTime_ = true;
  std::atomic<bool> startMark_{false};
  std::atomic<bool> endMark_{false};
  std::shared_ptr<GLInterpolator> interpolator_;
  float scaleFactor_ = 1.0f;
  mutable std::mutex listenerMutex_;
  std::shared_ptr<GLAnimationListener> listener_;
};

// A group of animations stepped together. Each child runs with its own
// timing; the group's own timing (start time, repeats, fill rules) takes no
// part in a step. At its first step (or after a reset) the group
// initializes: what was set on it (duration, fill after, fill before,
// repeat mode, start offset, and with the share switch its easing) is
// handed down to each child, the start offset added to the child's own,
// and each child is initialized. The group has started when a child has,
// and has ended when every child has. Its duration is its own when one was
// set, else the longest child's.
class GLAnimationSet : public GLOverlayAnimation {
 public:
  explicit GLAnimationSet(bool shareInterpolator);

  int32_t Kind() const override { return kAnimationKindSet; }
  // Nothing for null.
  void addAnimation(std::shared_ptr<GLOverlayAnimation> child);
  size_t ChildCount() const { return children_.size(); }
  const std::shared_ptr<GLOverlayAnimation>& Child(size_t index) const { return children_[index]; }
  bool ShareInterpolator() const { return shareInterpolator_; }

  void SetStartOffset(int64_t offsetMs) override;
  void setRepeatMode(int32_t mode) override;
  void setFillBefore(bool fillBefore) override;
  void setFillAfter(bool fillAfter) override;
  int64_t Duration() const override;
  // Every child from the last to the first into one record (reset first):
  // where two children set the same value, the first in the list wins.
  bool Step(int64_t timeMs, GLAnimationTransform& t) override;
  // Each child's listener from the last to the first, then the group's.
  void DispatchNotifications() override;
  bool HasListenerMarks() const override;
  void Initialize() override;
  void SetStartTime(int64_t startTimeMs) override;
  void LimitDuration(int64_t limitMs) override;
  void ScaleDuration(float factor) override;
  int64_t TotalDuration() const override;

 private:
  bool shareInterpolator_;
  // What was set on the group, and so is handed down.
  bool fillAfterSet_ = false;
  bool fillBeforeSet_ = false;
  bool repeatModeSet_ = false;
  bool startOffsetSet_ = false;
  std::vector<std::shared_ptr<GLOverlayAnimation>> children_;
};

// Animations whose listener is due, left by the markers while they draw and
// taken by the overlay layer once the draw has released its lock. No
// allocation once the buffers have grown to the number of animations.
class GLAnimationEventQueue {
 public:
  void Push(const std::shared_ptr<GLOverlayAnimation>& animation);
  // Moves the queued animations into `out` (cleared first).
  void TakeAll(std::vector<std::shared_ptr<GLOverlayAnimation>>* out);
  bool Empty() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<GLOverlayAnimation>> queued_;
};
