// The info-window pop-up of the SDK overlay engine (type code 11): one per
// overlay layer, moved from point to point. It draws the window image the
// layer's host gives for the point, upright in screen space above the
// point's projection, refreshes it at the interval the host chooses and
// answers taps on the rectangle it drew last.
//
// Threads: the layer calls ShowFor, Hide, Update, HitTest and
// OnOverlayRemoved under its own lock, while Draw runs on the render thread
// inside the container's pass. The pop-up's mutex guards every member the
// two sides share; no call into the host or the point finder is made under
// it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/render/gl_draw_command.h"

class GLPointOverlay;
class GLTexture;

// Two triangles of three-float vertices.
inline constexpr int32_t kPopupVertices = 6;
inline constexpr int32_t kPopupFloatsPerVertex = 3;
inline constexpr int32_t kPopupMatrixFloats = 16;

// The pop-up's options: type code 11, drawn in level 5, and in view only
// while a window is shown.
class GLPopupOverlayOptions : public GLOverlayOptions {
 public:
  GLPopupOverlayOptions();
  void SetShown(bool shown) { shown_.store(shown, std::memory_order_relaxed); }
  bool IsShown() const { return shown_.load(std::memory_order_relaxed); }
  bool IntersectsView(const Rect& view) const override;

 private:
  std::atomic<bool> shown_{false};
};

// Where a window of w x h pixels lands for a point projected to (sx, sy) on
// a W x H screen (y downwards): its left and top edge; false when it lies
// beyond two window sizes off the screen.
struct GLPopupWindowRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};
bool PlacePopupWindow(double sx, double sy, int32_t offsetX, int32_t offsetY, float anchorX, float anchorY, int32_t w,
                      int32_t h, int32_t screenW, int32_t screenH, GLPopupWindowRect* rect);

// The refresh interval (ms) for the host's answer: below 1 (or none)
// never, up to 100 every 100 ms, above as given.
int64_t PopupRefreshIntervalMs(bool answered, int64_t millis);

// Milliseconds of the wall clock, the pop-up's default clock.
int64_t PopupWallClockMs();

class GLPopupOverlay : public GLOverlay {
 public:
  // Finds the point overlay of an id (null: none). The layer gives one that
  // searches the container, so the pop-up never keeps a pointer to a point
  // removed behind its back.
  using PointFinder = std::function<GLPointOverlay*(const std::string& id)>;

  GLPopupOverlay();
  ~GLPopupOverlay() override;

  void SetInfoWindowProvider(std::shared_ptr<GLInfoWindowProvider> provider);
  std::shared_ptr<GLInfoWindowProvider> InfoWindowProvider() const;
  void SetPointFinder(PointFinder finder);
  // The clock the refresh check reads (null: the wall clock).
  void SetClock(int64_t (*clock)());

  // Shows the window of `point`: nothing for null or a point whose window
  // is disabled; another point's window is hidden first. Asks the host for
  // the window image (then the contents image).
  void ShowFor(GLPointOverlay* point);
  // Drops the images and hides the window; the texture stays until
  // replaced.
  void Hide();
  // Re-reads the point's position, window offset and image (the host asked
  // for the window to be drawn again).
  void Update();
  // Whether screen (x, y) lands on the window drawn last (left and top
  // edges in, right and bottom out).
  bool HitTest(int32_t x, int32_t y) const;
  using GLOverlay::HitTest;
  // Forgets the point when it is the one of `id`.
  void OnOverlayRemoved(const std::string& id);
  // Sets the hit rectangle as a draw would (left, top, width, height).
  void SetScreenRect(int32_t left, int32_t top, int32_t width, int32_t height);

  void Draw() override;
  void Release() override;

  // The point whose window is shown (found by its id), or null.
  GLPointOverlay* BoundOverlay() const;
  std::string BoundId() const;
  // A window is shown for a point that is still there.
  bool Shown() const;
  bool HasWindowImage() const;
  std::shared_ptr<GLOverlayImage> WindowImage() const;
  GLPopupWindowRect HitRect() const;
  // How many textures the pop-up made (a new image makes one).
  int32_t TexturesMade() const;

 private:
  GLPointOverlay* FindPoint(GLPointOverlay* fallback, const std::string& id) const;
  // Asks the host for the point's window image and makes it current.
  void FetchContent(GLPointOverlay* point);
  void RefreshCheck();
  // The window's place over `point`, which stands at world (x, y): the
  // point's height and its screen offset with the window's; mutex_ held.
  void PlaceOverLocked(GLPointOverlay* point, double x, double y);
  void SubmitDraw(const float* vertices, const float* matrix, GLTexture* texture);

  mutable std::mutex mutex_;
  std::shared_ptr<GLInfoWindowProvider> provider_;
  PointFinder finder_;
  int64_t (*clock_)() = PopupWallClockMs;
  // The point (kept for a pop-up without a finder) and its id.
  GLPointOverlay* point_ = nullptr;
  std::string pointId_;
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  double positionX_ = 0.0;
  double positionY_ = 0.0;
  float height_ = 0.0f;
  bool enabled_ = true;
  bool shown_ = false;
  bool textureCurrent_ = false;
  float anchorX_;
  float anchorY_;
  GLPopupWindowRect hitRect_;
  // The visible bounds of the last draw (Update's view test).
  GLOverlayOptions::Rect lastView_;
  bool hasView_ = false;
  std::shared_ptr<GLOverlayImage> current_;
  std::shared_ptr<GLOverlayImage> window_;
  std::shared_ptr<GLTexture> texture_;
  int32_t texturesMade_ = 0;
  int64_t lastRefreshMs_ = 0;
  // Render thread only.
  GLDrawCommand command_;
  float vertices_[kPopupVertices * kPopupFloatsPerVertex] = {};
  float matrix_[kPopupMatrixFloats] = {};
};
