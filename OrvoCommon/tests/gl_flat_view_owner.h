// An owner of overlay containers for tests and benchmarks: a flat top-down
// camera, north up and untilted, over a square frame of `framePx` pixels
// whose middle is the map centre, `unitsPerPixel` level-20 world units to a
// screen pixel, y down the screen (southwards). It answers the matrices it
// was given (none: null) and a flat ground (altitude 0 everywhere). And a
// listener that makes no overlays.
#pragma once

#include <stdint.h>
#include <string.h>

#include "OrvoCommon/core/gl_overlay_map_context.h"

namespace orvo_owner_test {

inline constexpr int kMatrixFloats = 16;
inline constexpr float kIdentityMatrix[kMatrixFloats] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// What a flat view is made of: the frame of `framePx` square about the
// centre, and what else the owner answers. The matrices are column-major
// and copied.
struct FlatView {
  FlatView(double x, double y, double frame, double units = 1.0)
      : centreX(x), centreY(y), framePx(frame), unitsPerPixel(units) {}
  // The same matrix for view, projection and both.
  FlatView& AllMatrices(const float* matrix) {
    view = projection = viewProjection = matrix;
    return *this;
  }

  double centreX;
  double centreY;
  double framePx;
  double unitsPerPixel;
  float zoom = 20.0f;
  float fieldOfView = 1.0f;
  const float* view = nullptr;
  const float* projection = nullptr;
  const float* viewProjection = nullptr;
};

class FlatViewOwner : public OverlayContainerOwner {
 public:
  explicit FlatViewOwner(const FlatView& view) : view_(view) {
    view_.view = Keep(view.view, viewMatrix_);
    view_.projection = Keep(view.projection, projectionMatrix_);
    view_.viewProjection = Keep(view.viewProjection, viewProjectionMatrix_);
  }

  void GetScreenSize(double* width, double* height) override { *width = *height = view_.framePx; }
  void GetMapCenter(double* x, double* y) override {
    *x = view_.centreX;
    *y = view_.centreY;
  }
  float GetMapZoomer() override { return view_.zoom; }
  float GetCameraDegree() override { return 0.0f; }
  float GetMapAngle() override { return 0.0f; }
  const float* GetViewMatrix() override { return view_.view; }
  const float* GetProjectionMatrix() override { return view_.projection; }
  const float* GetViewProjectionMatrix() override { return view_.viewProjection; }
  float GetFieldOfView() override { return view_.fieldOfView; }
  void ScreenToWorld(float x, float y, double* wx, double* wy) override {
    *wx = view_.centreX + (x - view_.framePx / 2) * view_.unitsPerPixel;
    *wy = view_.centreY + (y - view_.framePx / 2) * view_.unitsPerPixel;
  }
  void WorldToScreen(double x, double y, double, double* sx, double* sy) override {
    *sx = (x - view_.centreX) / view_.unitsPerPixel + view_.framePx / 2;
    *sy = (y - view_.centreY) / view_.unitsPerPixel + view_.framePx / 2;
  }
  float GetGLUnitWithWin(float pixels, float) override { return pixels * static_cast<float>(view_.unitsPerPixel); }
  bool GetTerrainAltitude(float* altitude, int32_t, int32_t, int32_t) override {
    *altitude = 0.0f;
    return true;
  }
  // The screen corners (0, 0), (frame, 0), (frame, frame), (0, frame).
  void GetVisibleQuad(double quad[8]) override {
    const double f = view_.framePx;
    const double s[8] = {0, 0, f, 0, f, f, 0, f};
    for (int i = 0; i < 8; i += 2)
      ScreenToWorld(static_cast<float>(s[i]), static_cast<float>(s[i + 1]), &quad[i], &quad[i + 1]);
  }

 private:
  static const float* Keep(const float* given, float* kept) {
    if (given == nullptr) return nullptr;
    memcpy(kept, given, kMatrixFloats * sizeof(float));
    return kept;
  }

  FlatView view_;
  float viewMatrix_[kMatrixFloats] = {};
  float projectionMatrix_[kMatrixFloats] = {};
  float viewProjectionMatrix_[kMatrixFloats] = {};
};

// The layer's side of a container whose overlays the caller makes itself.
class NoOverlaysListener : public GLOverlayListener {
 public:
  GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
};

}  // namespace orvo_owner_test
