#include "OrvoCommon/gl_marker_overlay.h"

#include <math.h>

#include <chrono>
#include <cmath>
#include <utility>

#include "OrvoCommon/gl_overlay_animation.h"
#include "OrvoCommon/gl_overlay_animation_kinds.h"
#include "OrvoCommon/gl_overlay_constants.h"

namespace {

constexpr float kMarkerFullTurnDegrees = 360.0f;

}  // namespace

GLMarkerOptions::GLMarkerOptions() : GLOverlayOptions(orvo_common::kTypeMarker) { SetLevel(kMarkerDefaultLevel); }

void GLMarkerOptions::SetPosition(double x, double y) {
  Note("SetPosition");
  x_ = x;
  y_ = y;
  SetBoundRect(Rect{x, y, 0.0, 0.0});
}

void GLMarkerOptions::SetAltitude(float altitude) {
  Note("SetAltitude");
  if (altitude < 0.0f) return;
  altitude_ = altitude;
}

void GLMarkerOptions::SetTitle(const std::string& title) {
  Note("SetTitle");
  title_ = title;
}

void GLMarkerOptions::SetAnchorU(float u) {
  Note("SetAnchorU");
  anchorU_ = u;
}

void GLMarkerOptions::SetAnchorV(float v) {
  Note("SetAnchorV");
  anchorV_ = v;
}

void GLMarkerOptions::SetAngleOffset(float degrees) {
  Note("SetAngleOffset");
  angleOffset_ = degrees;
}

void GLMarkerOptions::SetRotate(float degrees) {
  Note("SetRotate");
  rotate_ = degrees;
}

void GLMarkerOptions::SetPeriod(int32_t period) {
  Note("SetPeriod");
  period_ = period;
}

void GLMarkerOptions::SetScreenX(int32_t x) {
  Note("SetScreenX");
  screenX_ = x;
}

void GLMarkerOptions::SetScreenY(int32_t y) {
  Note("SetScreenY");
  screenY_ = y;
}

void GLMarkerOptions::SetViewMode(bool viewMode) {
  Note("SetViewMode");
  viewMode_ = viewMode;
}

void GLMarkerOptions::SetOffsetX(int32_t x) {
  Note("SetOffsetX");
  offsetX_ = x;
}

void GLMarkerOptions::SetOffsetY(int32_t y) {
  Note("SetOffsetY");
  offsetY_ = y;
}

void GLMarkerOptions::SetFlat(bool flat) {
  Note("SetFlat");
  flat_ = flat;
}

void GLMarkerOptions::SetAlpha(float alpha) {
  Note("SetAlpha");
  alpha_ = alpha;
}

void GLMarkerOptions::SetCollisionDetection(bool on) {
  Note("SetCollisionDetection");
  collisionDetection_ = on;
}

void GLMarkerOptions::SetIcons(std::vector<orvo_common::ImageRef> icons) {
  Note("SetIcons");
  icons_ = std::move(icons);
}

void GLMarkerOptions::SetTop(bool top) {
  top_ = top;
  UpdateTopLevel();
}

void GLMarkerOptions::SetZIndex(int32_t zIndex) {
  Note("SetZIndex");
  GLOverlayOptions::SetZIndex(zIndex);
  UpdateTopLevel();
}

void GLMarkerOptions::UpdateTopLevel() {
  if (top_ || GetZIndex() == INT32_MAX) {
    if (GetLevel() != kMarkerTopLevel) {
      levelBelowTop_ = GetLevel();
      SetLevel(kMarkerTopLevel);
    }
  } else if (GetLevel() == kMarkerTopLevel) {
    SetLevel(levelBelowTop_);
  }
}

bool GLMarkerOptions::IntersectsView(const Rect& view) const {
  if (viewMode_ || !animationFinished_) return true;
  return GLOverlayOptions::IntersectsView(view);
}

void GLMarkerOverlay::ApplyOptions(GLMarkerOptions* options) {
  Note("ApplyOptions");
  if (options == nullptr) return;
  SetOptions(options);
  if (!options->ViewMode()) {
    x_ = options->PositionX();
    y_ = options->PositionY();
  }
  const float angle =
      fmodf(kMarkerFullTurnDegrees - fmodf(options->Rotate(), kMarkerFullTurnDegrees), kMarkerFullTurnDegrees);
  rotateAngle_ = angle;
  options->SetRotate(angle);
  icons_ = options->Icons();
  SetAlpha(options->Alpha());
  RequestRedraw();
}

int64_t MarkerAnimationClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int32_t GLMarkerOverlay::InfoWindowOffsetX() const {
  auto* options = dynamic_cast<GLMarkerOptions*>(GetOptions());
  return options != nullptr ? options->OffsetX() : 0;
}

int32_t GLMarkerOverlay::InfoWindowOffsetY() const {
  auto* options = dynamic_cast<GLMarkerOptions*>(GetOptions());
  return options != nullptr ? options->OffsetY() : 0;
}

void GLMarkerOverlay::GetPosition(double* x, double* y) const {
  auto* options = dynamic_cast<GLMarkerOptions*>(GetOptions());
  if (x != nullptr) *x = options != nullptr ? options->PositionX() : 0.0;
  if (y != nullptr) *y = options != nullptr ? options->PositionY() : 0.0;
}

float GLMarkerOverlay::GetHeight() const {
  auto* options = dynamic_cast<GLMarkerOptions*>(GetOptions());
  return options != nullptr ? options->Altitude() : 0.0f;
}

void GLMarkerOverlay::SetAnimation(std::shared_ptr<GLOverlayAnimation> animation) {
  if (animation == nullptr) return;
  std::lock_guard<std::mutex> lock(animationMutex_);
  animation_ = std::move(animation);
}

std::shared_ptr<GLOverlayAnimation> GLMarkerOverlay::Animation() const {
  std::lock_guard<std::mutex> lock(animationMutex_);
  return animation_;
}

void GLMarkerOverlay::SetAnimationListener(std::shared_ptr<GLAnimationListener> listener) {
  std::lock_guard<std::mutex> lock(animationMutex_);
  if (animation_ != nullptr) animation_->setAnimationListener(std::move(listener));
}

bool GLMarkerOverlay::StartAnimation() {
  std::lock_guard<std::mutex> lock(animationMutex_);
  if (animation_ == nullptr) return false;
  animation_->Reset();
  running_ = animation_;
  runningFromSet_ = false;
  if (auto* options = dynamic_cast<GLMarkerOptions*>(GetOptions())) options->SetAnimationFinished(false);
  RequestRedraw();
  return false;
}

bool GLMarkerOverlay::AnimationRunning() const {
  std::lock_guard<std::mutex> lock(animationMutex_);
  return running_ != nullptr;
}

namespace {

// Gives every translation of `animation` (itself or in its groups) the
// marker's position as its start.
void SetTranslationStart(GLOverlayAnimation* animation, double x, double y) {
  if (auto* translate = dynamic_cast<GLTranslateAnimation*>(animation)) translate->SetFrom(x, y);
  if (auto* group = dynamic_cast<GLAnimationSet*>(animation)) {
    for (size_t i = 0; i < group->ChildCount(); ++i) SetTranslationStart(group->Child(i).get(), x, y);
  }
}

}  // namespace

void GLMarkerOverlay::StepAnimation(int64_t nowMs) {
  std::shared_ptr<GLOverlayAnimation> due;
  {
    std::lock_guard<std::mutex> lock(animationMutex_);
    if (running_ == nullptr) return;
    auto* options = dynamic_cast<GLMarkerOptions*>(GetOptions());
    const bool viewMode = options != nullptr && options->ViewMode();
    if (!runningFromSet_) {
      SetTranslationStart(running_.get(), x_, y_);
      runningFromSet_ = true;
    }
    transformation_.Reset();
    const bool goesOn = running_->Step(nowMs, transformation_);
    const GLAnimationTransform& t = transformation_;
    // Placeholder: a marker fixed on the screen would move between screen
    // points (its target projected through the map state), which the
    // marker cannot reach here; its translation is not applied.
    if (!viewMode && !std::isnan(t.x) && !std::isnan(t.y)) {
      x_ = t.x;
      y_ = t.y;
    }
    if (!std::isnan(t.alpha)) SetAlpha(static_cast<float>(t.alpha));
    if (!std::isnan(t.rotate)) rotateAngle_ = static_cast<float>(t.rotate);
    if (!std::isnan(t.scaleX)) scaleX_ = static_cast<float>(t.scaleX);
    if (!std::isnan(t.scaleY)) scaleY_ = static_cast<float>(t.scaleY);
    if (running_->HasListenerMarks()) due = running_;
    if (!goesOn) {
      running_.reset();
      if (options != nullptr) options->SetAnimationFinished(true);
    }
  }
  RequestRedraw();
  if (due == nullptr) return;
  // The listener runs where the layer chooses: after its draw, outside its
  // lock; without a queue, here.
  if (GLAnimationEventQueue* events = AnimationEvents()) {
    events->Push(due);
  } else {
    due->DispatchNotifications();
  }
}

void GLMarkerOverlay::Draw() { StepAnimation(clock_()); }
