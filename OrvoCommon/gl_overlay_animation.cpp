/*
 * Advances timed animations one frame at a time and reports their start and end to listeners in a
 * separate pass. Step turns the frame time into a fraction, sends it through the interpolator and
 * lets ApplyTransformation write into the caller's transform; a group passes one transform through
 * its children. Step only sets atomic marks, and DispatchNotifications later turns them into
 * listener calls, so no listener runs inside Step. The event queue holds animations under its own
 * lock until a consumer takes them all at once.
 */
#include "OrvoCommon/gl_overlay_animation.h"

#include <math.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Floats at or beyond this magnitude do not truncate into 64 bits.
constexpr float kInt64FloatLimit = 9.2e18f;

// The truncated product, held inside the 64-bit range (NaN gives 0).
int64_t ScaledMs(int64_t value, float factor) {
  // The fraction is dropped toward zero: 333 ms scaled by 0.5 gives 166.5 and then 166. Float
  // keeps 24 significant bits, so large millisecond values are rounded even with a factor of 1.
  const float scaled = truncf(static_cast<float>(value) * factor);
  if (!(scaled == scaled)) return 0;
  // Converting a float outside the 64-bit range to an integer is undefined, so both ends are
  // caught before the cast.
  if (scaled >= kInt64FloatLimit) return std::numeric_limits<int64_t>::max();
  if (scaled <= -kInt64FloatLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(scaled);
}

}  // namespace

// NaN marks a field that no animation has written. NaN never compares equal, so a reader has to
// test for it with isnan.
void GLAnimationTransform::Reset() {
  const double unset = std::numeric_limits<double>::quiet_NaN();
  x = unset;
  y = unset;
  alpha = unset;
  rotate = unset;
  scaleX = unset;
  scaleY = unset;
}

// Eases in and out along half a cosine wave: 0 gives 0, 0.25 gives about 0.146, 0.5 gives 0.5 and
// 1 gives 1.
float GLCosineInterpolator::getInterpolation(float fraction) {
  return static_cast<float>(0.5 + 0.5 * cos((static_cast<double>(fraction) + 1.0) * kPi));
}

int64_t AnimationWallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Clears the started and ended latches along with the repeat progress, so the next run reports its
// start and end again.
void GLOverlayAnimation::SetStartTime(int64_t startTimeMs) {
  startTime_ = startTimeMs;
  started_ = false;
  ended_ = false;
  reversing_ = false;
  repeated_ = 0;
  more_ = true;
}

void GLOverlayAnimation::LimitDuration(int64_t limitMs) {
  // The offset alone uses up the limit, so nothing is left to play or repeat.
  if (startOffset_ > limitMs) {
    startOffset_ = limitMs;
    duration_ = 0;
    repeatCount_ = 0;
    return;
  }
  int64_t end = 0;
  // An end past the 64-bit range is past any limit.
  const bool endOverflows = __builtin_add_overflow(startOffset_, duration_, &end);
  if (endOverflows || limitMs < end) {
    duration_ = limitMs - startOffset_;
    end = limitMs;
  }
  if (duration_ <= 0) {
    duration_ = 0;
    repeatCount_ = 0;
    return;
  }
  // Every repeat waits through the offset again, so one run costs offset plus duration. With
  // offset 100, duration 400, 5 repeats and limit 1600, end is 500 and the product 2500 is over
  // the limit; 1600 / 500 - 1 leaves 2 repeats, three runs ending at 1500.
  int64_t allRuns = 0;
  const bool overflows = __builtin_mul_overflow(end, static_cast<int64_t>(repeatCount_), &allRuns);
  if (repeatCount_ < 0 || limitMs < repeatCount_ || overflows || limitMs < allRuns) {
    const int64_t fits = end != 0 ? limitMs / end - 1 : 0;
    repeatCount_ = fits < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(fits, std::numeric_limits<int32_t>::max()));
  }
}

void GLOverlayAnimation::ScaleDuration(float factor) {
  // Each value goes through float first, as the host's animations scale.
  startOffset_ = ScaledMs(startOffset_, factor);
  duration_ = ScaledMs(duration_, factor);
}

int64_t GLOverlayAnimation::TotalDuration() const {
  // Saturated: an animation repeating without end (count -1) totals 0.
  int64_t run = 0;
  // Repeats come on top of the first run: offset 100, duration 400 and count 2 total 500 * 3 =
  // 1500.
  int64_t total = 0;
  if (__builtin_add_overflow(startOffset_, duration_, &run) ||
      __builtin_mul_overflow(run, static_cast<int64_t>(repeatCount_) + 1, &total)) {
    return std::numeric_limits<int64_t>::max();
  }
  return total;
}

GLOverlayAnimation::GLOverlayAnimation() : interpolator_(std::make_shared<GLCosineInterpolator>()) {}

GLOverlayAnimation::~GLOverlayAnimation() = default;

void GLOverlayAnimation::setDuration(int64_t durationMs) {
  duration_ = durationMs < 0 ? 0 : durationMs;
  durationSet_ = true;
}

void GLOverlayAnimation::setRepeatMode(int32_t mode) { repeatMode_ = mode; }

void GLOverlayAnimation::setRepeatCount(int32_t count) { repeatCount_ = count < 0 ? kAnimationRepeatInfinite : count; }

void GLOverlayAnimation::setFillEnabled(bool enabled) { fillEnabled_ = enabled; }

void GLOverlayAnimation::setFillBefore(bool fillBefore) { fillBefore_ = fillBefore; }

void GLOverlayAnimation::setFillAfter(bool fillAfter) { fillAfter_ = fillAfter; }

void GLOverlayAnimation::setAnimationListener(std::shared_ptr<GLAnimationListener> listener) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listener_ = std::move(listener);
}

// Returns a counted reference taken under the lock, so the listener stays alive during a callback
// even if another thread replaces it meanwhile.
std::shared_ptr<GLAnimationListener> GLOverlayAnimation::Listener() const {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  return listener_;
}

void GLOverlayAnimation::ApplyTransformation(GLAnimationTransform&, float) {}

// Keeping the end turns fill off, which makes Step clamp the fraction first and go on applying the
// last value. The other modes turn fill on with only the before side set, so the transform is
// applied ahead of the start but no longer once the fraction passes 1.
void GLOverlayAnimation::setFillMode(int32_t mode) {
  if (mode == kAnimationFillModeKeepEnd) {
    setFillAfter(true);
    setFillBefore(false);
    setFillEnabled(false);
  } else {
    setFillAfter(false);
    setFillEnabled(true);
    setFillBefore(true);
  }
}

void GLOverlayAnimation::setInterpolator(std::shared_ptr<GLInterpolator> interpolator) {
  // Null is ignored, so the interpolator from the constructor stays and Step can call it
  // unchecked.
  if (interpolator != nullptr) interpolator_ = std::move(interpolator);
}

// The latch lets repeats pass through here without reporting a second start; it reopens in
// SetStartTime.
void GLOverlayAnimation::MarkStart() {
  if (started_) return;
  started_ = true;
  startMark_.store(true, std::memory_order_release);
}

void GLOverlayAnimation::MarkEnd() {
  if (ended_) return;
  ended_ = true;
  endMark_.store(true, std::memory_order_release);
}

void GLOverlayAnimation::SetEnded(bool ended) {
  ended_ = ended;
  endMark_.store(true, std::memory_order_release);
}

bool GLOverlayAnimation::Step(int64_t timeMs, GLAnimationTransform& t) {
  if (startTime_ == kAnimationNotStarted) startTime_ = timeMs;
  // The time fraction in float, as the host's animations compute it.
  float fraction;
  if (duration_ != 0) {
    // With start 1000, offset 200 and duration 400, time 1300 gives 0.25, while time 1100 gives
    // -0.25, still inside the offset.
    fraction = static_cast<float>(timeMs - startTime_ - startOffset_) / static_cast<float>(duration_);
  } else {
    // A zero duration would divide by zero; such an animation is complete as soon as its start
    // time is reached.
    fraction = startTime_ > timeMs ? 0.0f : 1.0f;
  }
  const bool expired = fraction >= 1.0f;
  more_ = !expired;
  // Without fill the clamp comes before the range test, so the test passes at any time and the
  // fill flags have no effect. With fill the raw fraction is tested against them first and clamped
  // afterwards.
  if (!fillEnabled_) fraction = std::clamp(fraction, 0.0f, 1.0f);
  if ((fraction >= 0.0f || fillBefore_) && (fraction <= 1.0f || fillAfter_)) {
    MarkStart();
    if (fillEnabled_) fraction = std::clamp(fraction, 0.0f, 1.0f);
    if (reversing_) fraction = 1.0f - fraction;
    ApplyTransformation(t, interpolator_->getInterpolation(fraction));
  }
  if (expired) {
    // The repeats are done (also when a limit cut the count below them).
    if (repeatCount_ != kAnimationRepeatInfinite && repeated_ >= repeatCount_) {
      MarkEnd();
    } else {
      // A count of -1 repeats without end and without counting.
      if (repeatCount_ > 0) ++repeated_;
      if (repeatMode_ == kAnimationRepeatReverse) reversing_ = !reversing_;
      // The next Step takes its own time as the start of the next run, so the offset is waited
      // through again.
      startTime_ = kAnimationNotStarted;
      more_ = true;
    }
  }
  // The first finishing step after a Reset still returns true, which gives the caller one further
  // step before it sees false.
  if (!more_ && oneMoreTime_) {
    oneMoreTime_ = false;
    return true;
  }
  return more_;
}

bool GLOverlayAnimation::HasListenerMarks() const {
  return startMark_.load(std::memory_order_acquire) || endMark_.load(std::memory_order_acquire);
}

void GLOverlayAnimation::DispatchNotifications() {
  // The marks are cleared with or without a listener: one left set would
  // have the marker queue the animation again at every frame.
  std::shared_ptr<GLAnimationListener> listener = Listener();
  if (startMark_.exchange(false, std::memory_order_acq_rel) && listener != nullptr) listener->onAnimationStart();
  if (endMark_.exchange(false, std::memory_order_acq_rel) && listener != nullptr) listener->onAnimationEnd();
}

// Leaves the start time and the started and ended latches alone; SetStartTime rewinds those.
void GLOverlayAnimation::Reset() {
  reversing_ = false;
  initialized_ = false;
  repeated_ = 0;
  more_ = true;
  oneMoreTime_ = true;
}

void GLOverlayAnimation::Initialize() {
  Reset();
  initialized_ = true;
}

GLAnimationSet::GLAnimationSet(bool shareInterpolator) : shareInterpolator_(shareInterpolator) {
  // A group starts at time 0 unless started otherwise.
  GLOverlayAnimation::SetStartTime(0);
}

void GLAnimationSet::addAnimation(std::shared_ptr<GLOverlayAnimation> child) {
  if (child != nullptr) children_.push_back(std::move(child));
}

// The flag records that the group was given a value, so Initialize overrides the children only
// with settings made on the group.
void GLAnimationSet::SetStartOffset(int64_t offsetMs) {
  GLOverlayAnimation::SetStartOffset(offsetMs);
  startOffsetSet_ = true;
}

void GLAnimationSet::setRepeatMode(int32_t mode) {
  GLOverlayAnimation::setRepeatMode(mode);
  repeatModeSet_ = true;
}

void GLAnimationSet::setFillBefore(bool fillBefore) {
  GLOverlayAnimation::setFillBefore(fillBefore);
  fillBeforeSet_ = true;
}

void GLAnimationSet::setFillAfter(bool fillAfter) {
  GLOverlayAnimation::setFillAfter(fillAfter);
  fillAfterSet_ = true;
}

// Without a duration of its own the group reports its longest child, or 0 when it has none.
int64_t GLAnimationSet::Duration() const {
  if (DurationSet()) return GLOverlayAnimation::Duration();
  int64_t longest = 0;
  for (const auto& child : children_) longest = std::max(longest, child->Duration());
  return longest;
}

void GLAnimationSet::Initialize() {
  GLOverlayAnimation::Initialize();
  for (const auto& child : children_) {
    if (DurationSet()) child->setDuration(GLOverlayAnimation::Duration());
    if (fillAfterSet_) child->setFillAfter(FillAfter());
    if (fillBeforeSet_) child->setFillBefore(FillBefore());
    if (repeatModeSet_) child->setRepeatMode(RepeatMode());
    if (shareInterpolator_) child->setInterpolator(Interpolator());
    // Added to the child's own offset, at every initialization.
    if (startOffsetSet_) child->SetStartOffset(StartOffset() + child->StartOffset());
    child->Initialize();
  }
}

bool GLAnimationSet::Step(int64_t timeMs, GLAnimationTransform& t) {
  if (!Initialized()) Initialize();
  t.Reset();
  bool more = false;
  bool started = false;
  // Starts true and is narrowed by each child, so a group without children ends at its first step.
  bool ended = true;
  // The children share one transform and run from last to first, so where two write the same field
  // the earlier-added child writes later.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    GLOverlayAnimation& child = **it;
    // The child's call stands left of the ||, so it is made even when another child has already
    // asked for more.
    more = child.StepScaled(timeMs, t, ScaleFactor()) || more;
    started = started || child.Started();
    ended = ended && child.Ended();
  }
  if (started) MarkStart();
  if (ended != Ended()) SetEnded(ended);
  return more;
}

void GLAnimationSet::DispatchNotifications() {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->DispatchNotifications();
  GLOverlayAnimation::DispatchNotifications();
}

bool GLAnimationSet::HasListenerMarks() const {
  if (GLOverlayAnimation::HasListenerMarks()) return true;
  for (const auto& child : children_) {
    if (child->HasListenerMarks()) return true;
  }
  return false;
}

// Children get the same start time, so they play side by side and are set apart only by their
// offsets.
void GLAnimationSet::SetStartTime(int64_t startTimeMs) {
  GLOverlayAnimation::SetStartTime(startTimeMs);
  for (const auto& child : children_) child->SetStartTime(startTimeMs);
}

void GLAnimationSet::LimitDuration(int64_t limitMs) {
  GLOverlayAnimation::LimitDuration(limitMs);
  for (const auto& child : children_) child->LimitDuration(limitMs);
}

void GLAnimationSet::ScaleDuration(float factor) {
  for (const auto& child : children_) child->ScaleDuration(factor);
}

// Children overlap in time, so the longest one counts instead of the sum. The group's own offset
// shows up here only after Initialize has added it to the children.
int64_t GLAnimationSet::TotalDuration() const {
  int64_t longest = 0;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) longest = std::max(longest, (*it)->TotalDuration());
  return longest;
}

void GLAnimationEventQueue::Push(const std::shared_ptr<GLOverlayAnimation>& animation) {
  if (animation == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.push_back(animation);
}

void GLAnimationEventQueue::TakeAll(std::vector<std::shared_ptr<GLOverlayAnimation>>* out) {
  if (out == nullptr) return;
  // Old references are dropped before the lock is taken, so destructors they trigger do not run
  // under it. The swap then empties the queue in constant time.
  out->clear();
  std::lock_guard<std::mutex> lock(mutex_);
  out->swap(queued_);
}

bool GLAnimationEventQueue::Empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_.empty();
}
