#include "OrvoCommon/gl_overlay_animation.h"

#include <math.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

void GLAnimationTransform::Reset() {
  const double unset = std::numeric_limits<double>::quiet_NaN();
  x = unset;
  y = unset;
  alpha = unset;
  rotate = unset;
  scaleX = unset;
  scaleY = unset;
}

float GLCosineInterpolator::getInterpolation(float fraction) {
  return static_cast<float>(0.5 + 0.5 * cos((static_cast<double>(fraction) + 1.0) * kPi));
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

std::shared_ptr<GLAnimationListener> GLOverlayAnimation::Listener() const {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  return listener_;
}

void GLOverlayAnimation::ApplyTransformation(GLAnimationTransform&, float) {}

void GLOverlayAnimation::setFillMode(int32_t mode) {
  const bool keepEnd = mode == kAnimationFillModeKeepEnd;
  fillAfter_ = keepEnd;
  fillBefore_ = !keepEnd;
  fillEnabled_ = !keepEnd;
}

void GLOverlayAnimation::setInterpolator(std::shared_ptr<GLInterpolator> interpolator) {
  if (interpolator != nullptr) interpolator_ = std::move(interpolator);
}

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

bool GLOverlayAnimation::Step(int64_t timeMs, GLAnimationTransform& t) {
  if (startTime_ == kAnimationNotStarted) startTime_ = timeMs;
  const int64_t elapsed = timeMs - startTime_ - startOffset_;
  double fraction;
  if (duration_ != 0) {
    fraction = static_cast<double>(elapsed) / static_cast<double>(duration_);
  } else {
    fraction = elapsed < 0 ? 0.0 : 1.0;
  }
  if (!fillEnabled_) fraction = std::clamp(fraction, 0.0, 1.0);
  if ((fillBefore_ || fraction >= 0.0) && (fillAfter_ || fraction <= 1.0)) {
    MarkStart();
    float f = static_cast<float>(std::clamp(fraction, 0.0, 1.0));
    if (reversing_) f = 1.0f - f;
    ApplyTransformation(t, interpolator_->getInterpolation(f));
  }
  if (fraction < 1.0) return true;
  if (repeatCount_ == kAnimationRepeatInfinite || repeated_ < repeatCount_) {
    if (repeatCount_ > 0) ++repeated_;
    if (repeatMode_ == kAnimationRepeatReverse) reversing_ = !reversing_;
    startTime_ = kAnimationNotStarted;
    return true;
  }
  MarkEnd();
  return false;
}

bool GLOverlayAnimation::HasListenerMarks() const {
  return startMark_.load(std::memory_order_acquire) || endMark_.load(std::memory_order_acquire);
}

void GLOverlayAnimation::DispatchNotifications() {
  std::shared_ptr<GLAnimationListener> listener = Listener();
  if (listener == nullptr) return;
  if (startMark_.exchange(false, std::memory_order_acq_rel)) listener->onAnimationStart();
  if (endMark_.exchange(false, std::memory_order_acq_rel)) listener->onAnimationEnd();
}

void GLOverlayAnimation::Reset() {
  startTime_ = kAnimationNotStarted;
  repeated_ = 0;
  reversing_ = false;
  started_ = false;
  ended_ = false;
  startMark_.store(false, std::memory_order_release);
  endMark_.store(false, std::memory_order_release);
}

GLAnimationSet::GLAnimationSet(bool shareInterpolator) : shareInterpolator_(shareInterpolator) {}

void GLAnimationSet::addAnimation(std::shared_ptr<GLOverlayAnimation> child) {
  if (child != nullptr) children_.push_back(std::move(child));
}

int64_t GLAnimationSet::Duration() const {
  if (DurationSet()) return GLOverlayAnimation::Duration();
  int64_t longest = 0;
  for (const auto& child : children_) longest = std::max(longest, child->Duration());
  return longest;
}

void GLAnimationSet::StartChildren() {
  for (const auto& child : children_) {
    child->Reset();
    if (DurationSet()) child->setDuration(GLOverlayAnimation::Duration());
    if (shareInterpolator_) child->setInterpolator(Interpolator());
  }
  running_ = true;
}

bool GLAnimationSet::Step(int64_t timeMs, GLAnimationTransform& t) {
  if (!running_) {
    if (Ended()) return false;
    StartChildren();
  }
  MarkStart();
  bool more = false;
  // In order: a later child writes over what an earlier one animates.
  for (const auto& child : children_) {
    if (!child->Ended() && child->Step(timeMs, t)) more = true;
  }
  if (more) return true;
  running_ = false;
  if (RepeatCount() == kAnimationRepeatInfinite || repeated_ < RepeatCount()) {
    if (RepeatCount() > 0) ++repeated_;
    return true;
  }
  MarkEnd();
  return false;
}

void GLAnimationSet::DispatchNotifications() {
  GLOverlayAnimation::DispatchNotifications();
  for (const auto& child : children_) child->DispatchNotifications();
}

bool GLAnimationSet::HasListenerMarks() const {
  if (GLOverlayAnimation::HasListenerMarks()) return true;
  for (const auto& child : children_) {
    if (child->HasListenerMarks()) return true;
  }
  return false;
}

void GLAnimationSet::Reset() {
  GLOverlayAnimation::Reset();
  running_ = false;
  repeated_ = 0;
  for (const auto& child : children_) child->Reset();
}

void GLAnimationEventQueue::Push(const std::shared_ptr<GLOverlayAnimation>& animation) {
  if (animation == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.push_back(animation);
}

void GLAnimationEventQueue::TakeAll(std::vector<std::shared_ptr<GLOverlayAnimation>>* out) {
  if (out == nullptr) return;
  out->clear();
  std::lock_guard<std::mutex> lock(mutex_);
  out->swap(queued_);
}

bool GLAnimationEventQueue::Empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_.empty();
}
