// Markers of the SDK overlay engine: the marker options (position in
// level-20 world units, icons, anchor, rotation and the other values the
// Java marker options carry) and the marker overlay that takes them over.
//
// Threads: options and overlay are written by the overlay layer's peer (the
// bridge's readers, the host's marker commands) and by the thread that draws
// the layer; the draw reads its own values and takes no lock. A host thread
// reads the marker through HostView(), the values the last change or draw
// published, and sets its clickable switch and its animation through calls
// that only leave a value or a note for the next draw.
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
#include "OrvoCommon/gl_point_overlay.h"
#include "OrvoCommon/gl_setter_log.h"
#include "qtk/thread/seq_snapshot.h"

class GLDrawCommand;
class GLOverlayMapContext;
class GLTexture;

// The style configuration's built-in image of the default marker icon.
inline constexpr int32_t kMarkerDefaultIconImage = 4;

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

  // Set at creation and when the draw ends the last run asked for; clear
  // from a start until then.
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

// The clock markers step their animations and time their first draw with:
// milliseconds of a steady clock.
int64_t MarkerAnimationClockMs();

// The quad of a marker: four vertices of 10 floats (40 bytes): corner offset
// x, y (screen pixels from the anchor, y down the screen) and relative
// position x, y (world units); u, v; rotation and tilt (degrees), alpha and
// height.
inline constexpr int kMarkerQuadVertices = 4;
inline constexpr int kMarkerFloatsPerVertex = 10;
inline constexpr int kMarkerVertexStride = kMarkerFloatsPerVertex * 4;
inline constexpr int kMarkerTextureCoordOffset = 4;
inline constexpr int kMarkerBearingOffset = 6;
// The marker's key for its collision footprint: this prefix and the
// object's address modulo kMarkerFootprintKeyModulo.
inline constexpr char kMarkerFootprintKeyPrefix[] = "marker_";
inline constexpr uintptr_t kMarkerFootprintKeyModulo = 1000000000u;
// The footprint group the marker reports under.
inline constexpr int32_t kMarkerFootprintGroup = -1;
// Corners closer than this to the last reported ones are not sent again
// (level-20 world units: 1e-9 degrees of longitude).
inline constexpr double kMarkerFootprintEpsilon = 268435456.0 / 360.0 * 1e-9;
// How long after its first draw a shown marker keeps asking for the
// information window to be redrawn every frame (ms).
inline constexpr int64_t kMarkerInfoWindowSettleMs = 1001;

// What a host thread may read of a marker on any thread, published whole by
// the marker's writer after each change and each draw.
struct GLMarkerHostView {
  // The options' position (0, 0 without options), level-20 world units.
  double x = 0.0;
  double y = 0.0;
  float height = 0.0f;
  float alpha = 1.0f;
  // The stored rotation (GetRotateAngle).
  float rotateAngle = 0.0f;
  int32_t infoWindowOffsetX = 0;
  int32_t infoWindowOffsetY = 0;
  int32_t screenX = 0;
  int32_t screenY = 0;
  bool hasOptions = false;
  bool viewMode = false;
  bool infoWindowShown = false;

  bool operator==(const GLMarkerHostView& o) const {
    return x == o.x && y == o.y && height == o.height && alpha == o.alpha && rotateAngle == o.rotateAngle &&
           infoWindowOffsetX == o.infoWindowOffsetX && infoWindowOffsetY == o.infoWindowOffsetY &&
           screenX == o.screenX && screenY == o.screenY && hasOptions == o.hasOptions && viewMode == o.viewMode &&
           infoWindowShown == o.infoWindowShown;
  }
  bool operator!=(const GLMarkerHostView& o) const { return !(*this == o); }
};

// One marker: an icon, or a cycle of icons shown "period" frames each,
// standing at a map point at a constant pixel size, facing the viewer
// (billboard) or lying flat on the map. Drawn by the program "markerShader";
// tap-tested in screen pixels; reports its screen footprint to the engine
// when its options ask for collision detection.
class GLMarkerOverlay : public GLPointOverlay, public GLSetterLog {
 public:
  GLMarkerOverlay();
  ~GLMarkerOverlay() override;

  // Keeps the options; unless they are in view mode moves to their
  // position; takes their rotation, their icon list and their alpha.
  void ApplyOptions(GLMarkerOptions* options);

  double PositionX() const { return x_; }
  double PositionY() const { return y_; }
  // The angle last given to SetRotation, and the stored form the options
  // hold and the marker draws with: (360 - (a mod 360)) mod 360.
  void SetRotation(float angle);
  float GetRotation() const { return rotationGiven_; }
  float GetRotateAngle() const { return rotateAngle_; }
  // Moves the marker to the world point (x, y) and out of view mode.
  void SetWorldPosition(double x, double y);
  // A screen point in view mode (the marker stays in view mode), else a
  // world point.
  void SetAnimationPosition(double x, double y);
  // The non-empty entries become the icons; textures are made anew.
  void SetIcons(const std::vector<orvo_common::ImageRef>& icons);
  const std::vector<orvo_common::ImageRef>& Icons() const { return icons_; }

  // Any thread.
  bool IsClickable() const { return clickable_.load(std::memory_order_acquire); }
  void SetClickable(bool clickable) { clickable_.store(clickable, std::memory_order_release); }

  // The marker as its writer published it last; any thread, no lock.
  GLMarkerHostView HostView() const { return hostView_.load(); }

  // Nothing while the information window is disabled; otherwise stores the
  // switch and asks for a redraw.
  void SetInfoWindowShown(bool shown) override;
  void SetAlpha(float alpha) override;
  // The options' position (0, 0 without options).
  void GetPosition(double* x, double* y) const override;
  // The turned icon's screen rectangle around its anchor's screen point;
  // (0, 0, 0, 0) without a map context.
  GLScreenBounds GetScreenBounds() override;
  // Whether the screen point (x, y) (pixels) lies on the turned icon.
  bool HitTest(float x, float y);
  using GLOverlay::HitTest;

  // The marker's animation: kept, not started (an empty one changes
  // nothing). Set, listened to and started from any thread: the calls leave
  // the animation and the start with the marker's host mailbox, which the
  // next draw (StepAnimation) takes over; the draw alone steps and finishes
  // the running animation and locks the mailbox only when a note is in it.
  void SetAnimation(std::shared_ptr<GLOverlayAnimation> animation);
  std::shared_ptr<GLOverlayAnimation> Animation() const;
  // Sets the listener of the kept animation (nothing without one).
  void SetAnimationListener(std::shared_ptr<GLAnimationListener> listener);
  // Arms the kept animation from its beginning; it runs from the next draw
  // (nothing without one). Reports false, as the Java layer expects.
  bool StartAnimation();
  // True from a start until the draw finishes that run; any thread.
  bool AnimationRunning() const;
  // One step of the running animation at `nowMs`; once it has ended, the
  // next call finishes it instead: what its last step did not set goes back
  // to its value at the first step. Draw steps with `clock`.
  void StepAnimation(int64_t nowMs);
  void SetAnimationClock(int64_t (*clock)()) { clock_ = clock != nullptr ? clock : MarkerAnimationClockMs; }

  // Per frame: steps the animation, loads the icons' textures, picks the
  // icon of the frame, builds the quad, reports the footprint and submits
  // one draw command.
  void Draw() override;
  // Removes the footprint, drops the textures; the marker draws no more.
  void Release() override;

  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }
  // The icon drawn last (index into Icons()), -1 before the first.
  int32_t CurrentIconIndex() const { return currentIndex_; }
  const float* Quad() const { return quad_; }
  // How often the footprint was sent to the engine.
  int32_t FootprintsSent() const { return footprintsSent_; }

 private:
  GLMarkerOptions* MarkerOptions() const;
  void LoadTextures(GLOverlayMapContext* context);
  void UpdateRelativePosition(const GLOverlayMapContext* context);
  void BuildGeometry(GLOverlayMapContext* context, GLMarkerOptions* options);
  // The anchor's screen point: the options' screen point in view mode,
  // else the position projected at the marker's height.
  void AnchorScreenPoint(const GLMarkerOptions& options, double* sx, double* sy) const;
  void ReportFootprint(GLOverlayMapContext* context, const GLMarkerOptions& options);
  // Ends the running animation.
  void FinishAnimation(bool viewMode);
  // A marker fixed on the screen: the screen point (x, y) becomes its
  // options' screen point and its position.
  void MoveOnScreen(GLMarkerOptions* options, double x, double y);
  // A marker without icons: the style configuration's built-in default
  // icon becomes its only icon; while the configuration has none, the
  // marker keeps asking at every draw. True when it took the icon.
  bool TakeDefaultIcon();
  // Takes over what the host left in the mailbox; true when a start was in
  // it.
  bool TakeHostAnimation();
  // Publishes the host view when it changed since the last publication.
  void PublishHostView();
  void SubmitDraw(GLOverlayMapContext* context);
  std::string FootprintKey() const;

  double x_ = 0.0;
  double y_ = 0.0;
  float rotationGiven_ = 0.0f;
  float rotateAngle_ = 0.0f;
  bool firstDrawDone_ = false;
  int64_t firstDrawTime_ = 0;
  double relativeX_ = 0.0;
  double relativeY_ = 0.0;
  float quad_[kMarkerQuadVertices * kMarkerFloatsPerVertex] = {};
  bool viewModeTracking_ = true;
  bool released_ = false;
  bool texturesComplete_ = false;
  bool defaultIconWanted_ = false;
  int32_t frameCounter_ = 0;
  int32_t currentIndex_ = -1;
  int32_t iconWidth_ = 0;
  int32_t iconHeight_ = 0;
  std::vector<orvo_common::ImageRef> icons_;
  std::shared_ptr<GLTexture> currentTexture_;
  std::vector<std::shared_ptr<GLTexture>> textures_;
  std::atomic<bool> clickable_{true};
  float iconScaleX_ = 1.0f;
  float iconScaleY_ = 1.0f;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  std::unique_ptr<GLDrawCommand> command_;
  double footprint_[8] = {};
  bool footprintReported_ = false;
  int32_t footprintsSent_ = 0;
  // The host mailbox: the animation kept for the host and a start asked
  // for, under the mailbox lock; the flag tells the draw a note is in it.
  mutable std::mutex animationMutex_;
  std::shared_ptr<GLOverlayAnimation> hostAnimation_;
  std::atomic<bool> animationMail_{false};
  // Starts asked for and starts the draw took over; with runningPublished_
  // they answer AnimationRunning on any thread.
  std::atomic<uint32_t> startsAsked_{0};
  std::atomic<uint32_t> startsTaken_{0};
  std::atomic<bool> runningPublished_{false};
  // The draw's own: the animation it was given and the one it runs.
  std::shared_ptr<GLOverlayAnimation> animation_;
  std::shared_ptr<GLOverlayAnimation> running_;
  uint32_t startsSeen_ = 0;
  bool runningFromSet_ = false;
  // The marker as the running animation's first step found it.
  struct AnimationStartState {
    bool captured = false;
    double x = 0.0;
    double y = 0.0;
    float alpha = 1.0f;
    float rotation = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
  };
  AnimationStartState startState_;
  GLAnimationTransform transformation_;
  int64_t (*clock_)() = MarkerAnimationClockMs;
  GLMarkerHostView published_;
  qtk::SeqSnapshot<GLMarkerHostView> hostView_;
};
