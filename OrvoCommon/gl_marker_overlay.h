// Markers of the SDK overlay engine: the marker options (position in
// level-20 world units, icons, anchor, rotation and the other values the
// Java marker options carry) and the marker overlay that takes them over.
//
// Threads: options and overlay are written by the overlay layer's peer under
// its lock (the bridge's readers) and read by the thread that draws the
// layer under the same lock.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_animation.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_setter_log.h"

// Defaults of new marker options.
inline constexpr float kMarkerDefaultAnchorU = 0.5f;
inline constexpr float kMarkerDefaultAnchorV = 1.0f;
inline constexpr int32_t kMarkerDefaultLevel = 7;
inline constexpr int32_t kMarkerDefaultPeriod = 20;
inline constexpr float kMarkerDefaultAlpha = 1.0f;
// The level of a marker on top of every other overlay.
inline constexpr int32_t kMarkerTopLevel = 9;

class GLMarkerOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  GLMarkerOptions();

  // World position at level 20; the bounds become that point with no size.
  void SetPosition(double x, double y);
  double PositionX() const { return x_; }
  double PositionY() const { return y_; }
  // A negative altitude is ignored.
  void SetAltitude(float altitude);
  float Altitude() const { return altitude_; }
  void SetTitle(const std::string& title);
  const std::string& Title() const { return title_; }
  void SetAnchorU(float u);
  void SetAnchorV(float v);
  float AnchorU() const { return anchorU_; }
  float AnchorV() const { return anchorV_; }
  void SetAngleOffset(float degrees);
  float AngleOffset() const { return angleOffset_; }
  void SetRotate(float degrees);
  float Rotate() const { return rotate_; }
  void SetPeriod(int32_t period);
  int32_t Period() const { return period_; }
  void SetScreenX(int32_t x);
  void SetScreenY(int32_t y);
  int32_t ScreenX() const { return screenX_; }
  int32_t ScreenY() const { return screenY_; }
  // In view mode the marker is placed by its screen position.
  void SetViewMode(bool viewMode);
  bool ViewMode() const { return viewMode_; }
  void SetOffsetX(int32_t x);
  void SetOffsetY(int32_t y);
  int32_t OffsetX() const { return offsetX_; }
  int32_t OffsetY() const { return offsetY_; }
  void SetFlat(bool flat);
  bool Flat() const { return flat_; }
  void SetAlpha(float alpha);
  float Alpha() const { return alpha_; }
  void SetCollisionDetection(bool on);
  bool CollisionDetection() const { return collisionDetection_; }
  // Replaces the whole icon list.
  void SetIcons(std::vector<orvo_common::ImageRef> icons);
  const std::vector<orvo_common::ImageRef>& Icons() const { return icons_; }

  // While the top flag is set, or the z-index is INT32_MAX, the marker
  // draws at the top level; otherwise at the level it had before.
  void SetTop(bool top);
  bool Top() const { return top_; }
  void SetZIndex(int32_t zIndex) override;

  // Set at creation and when an animation ends; clear while one runs.
  // Atomic: the marker's animation changes it outside the layer's lock.
  void SetAnimationFinished(bool finished) { animationFinished_.store(finished, std::memory_order_release); }
  bool AnimationFinished() const { return animationFinished_.load(std::memory_order_acquire); }

  // A marker fixed on the screen, or one whose animation runs, is always in
  // view.
  bool IntersectsView(const Rect& view) const override;

 private:
  void UpdateTopLevel();

  double x_ = 0.0;
  double y_ = 0.0;
  float altitude_ = 0.0f;
  std::string title_;
  float anchorU_ = kMarkerDefaultAnchorU;
  float anchorV_ = kMarkerDefaultAnchorV;
  float angleOffset_ = 0.0f;
  float rotate_ = 0.0f;
  int32_t period_ = kMarkerDefaultPeriod;
  int32_t screenX_ = 0;
  int32_t screenY_ = 0;
  bool viewMode_ = false;
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  bool flat_ = false;
  float alpha_ = kMarkerDefaultAlpha;
  bool collisionDetection_ = false;
  std::vector<orvo_common::ImageRef> icons_;
  bool top_ = false;
  int32_t levelBelowTop_ = kMarkerDefaultLevel;
  std::atomic<bool> animationFinished_{true};
};

// The clock markers step their animations with: milliseconds of a steady
// clock.
int64_t MarkerAnimationClockMs();

// Placeholder: keeps the position, rotation, icons and alpha it takes from
// its options and steps its animation at each draw; Draw draws no icon and
// HitTest answers no hit (the marker renderer is not in this build).
class GLMarkerOverlay : public GLOverlay, public GLSetterLog {
 public:
  // Keeps the options; unless they are in view mode moves to their
  // position; takes their rotation (brought into [0, 360) as
  // (360 - (rotate mod 360)) mod 360 and written back to the options),
  // their icon list and their alpha.
  void ApplyOptions(GLMarkerOptions* options);

  double PositionX() const { return x_; }
  double PositionY() const { return y_; }
  float GetRotateAngle() const { return rotateAngle_; }
  const std::vector<orvo_common::ImageRef>& Icons() const { return icons_; }

  bool IsClickable() const { return clickable_; }
  void SetClickable(bool clickable) { clickable_ = clickable; }

  // The info window's switch and offsets (pixels).
  void SetInfoWindowShown(bool shown) { infoWindowShown_ = shown; }
  bool IsInfoWindowShown() const { return infoWindowShown_; }
  virtual int32_t InfoWindowOffsetX() const;
  virtual int32_t InfoWindowOffsetY() const;

  // The position held by the marker's options (level-20 world units) and
  // its height; (0, 0) and 0 without options.
  void GetPosition(double* x, double* y) const;
  float GetHeight() const;

  // The marker's animation: kept, not started (an empty one changes
  // nothing). The animation state is guarded by the marker's own lock,
  // shared with the thread that draws.
  void SetAnimation(std::shared_ptr<GLOverlayAnimation> animation);
  std::shared_ptr<GLOverlayAnimation> Animation() const;
  // Sets the listener of the kept animation (nothing without one).
  void SetAnimationListener(std::shared_ptr<GLAnimationListener> listener);
  // Arms the kept animation from its beginning; it runs from the next draw
  // (nothing without one). Reports false, as the Java layer expects.
  bool StartAnimation();
  bool AnimationRunning() const;
  // One step of the running animation at `nowMs`; Draw steps with `clock`.
  void StepAnimation(int64_t nowMs);
  void SetAnimationClock(int64_t (*clock)()) { clock_ = clock != nullptr ? clock : MarkerAnimationClockMs; }

  void Draw() override;

  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }

 private:
  double x_ = 0.0;
  double y_ = 0.0;
  float rotateAngle_ = 0.0f;
  std::vector<orvo_common::ImageRef> icons_;
  bool clickable_ = true;
  bool infoWindowShown_ = false;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  mutable std::mutex animationMutex_;
  std::shared_ptr<GLOverlayAnimation> animation_;
  std::shared_ptr<GLOverlayAnimation> running_;
  bool runningFromSet_ = false;
  GLAnimationTransform transformation_;
  int64_t (*clock_)() = MarkerAnimationClockMs;
};
