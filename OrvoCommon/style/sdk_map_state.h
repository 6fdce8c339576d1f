// The SDK map-engine wrapper's own map state for the Java map-state object:
// centre (P20), zoom, angles and the perspective camera that converts
// between screen points and P20 points; and the plane geometry used with
// these coordinates.
#pragma once

#include <stdint.h>

#include <memory>

namespace orvo_common {

inline constexpr int kSdkMatrixFloats = 16;
inline constexpr int32_t kSdkMaxZoom = 20;
inline constexpr int32_t kSdkMinZoom = 3;
inline constexpr float kSdkMaxTilt = 89.0f;
inline constexpr float kSdkFieldOfView = 60.0f;  // vertical, degrees
inline constexpr float kSdkDefaultEyeHeight = 1024.0f;
inline constexpr float kSdkDefaultFar = 4096.0f;
inline constexpr float kSdkViewportScale = 2.0f;  // the state's scale once a viewport is set
inline constexpr float kSdkEyeHeightUnset = -1.0f;

class SdkCamera {
 public:
  virtual ~SdkCamera() = default;

  void setViewport(int32_t width, int32_t height, float scale);
  // D the eye height, b the eye's distance to the centre.
  void setDistances(float eyeHeight, float eyeDistance);
  void setMapAngle(float degrees);
  // Kept in -89..89.
  void setCameraDegree(float degrees);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  float tilt() const { return tilt_; }
  float nearPlane() const { return near_; }
  float farPlane() const { return far_; }
  float fieldOfView() const { return fieldOfView_; }
  const float* eye() const { return eye_; }
  const float* up() const { return up_; }
  const float* perspective() const { return perspective_; }
  const float* view() const { return view_; }
  const float* viewProjection() const { return viewProjection_; }
  const float* inverseViewProjection() const { return inverseViewProjection_; }
  const float* orthographic() const { return orthographic_; }

 private:
  void recompute();

  int32_t width_ = 0;
  int32_t height_ = 0;
  float aspect_ = 1.0f;
  float perspective_[kSdkMatrixFloats] = {};
  float view_[kSdkMatrixFloats] = {};
  float viewProjection_[kSdkMatrixFloats] = {};
  float inverseViewProjection_[kSdkMatrixFloats] = {};
  float orthographic_[kSdkMatrixFloats] = {};
  float near_ = 1.0f;
  float far_ = kSdkDefaultFar;
  float eyeHeight_ = kSdkDefaultEyeHeight;
  float eyeDistance_ = 0.0f;
  float centre_[3] = {0.0f, 0.0f, 0.0f};
  float up_[3] = {0.0f, 1.0f, 0.0f};
  float mapAngle_ = 0.0f;
  float tilt_ = 0.0f;
  float eye_[3] = {0.0f, 0.0f, 0.0f};
  float fieldOfView_ = kSdkFieldOfView;
  float scale_ = 1.0f;
  bool dirty_ = true;

  friend class SdkMapState;
};

struct SdkMapStateValues {
  int32_t centreX = 0;
  int32_t centreY = 0;
  float zoom = 0.0f;
  float groundHeight = 0.0f;
  float mapAngle = 0.0f;
  float cameraDegree = 0.0f;
};

class SdkMapState {
 public:
  virtual ~SdkMapState() = default;

  void setViewport(int32_t width, int32_t height);
  void setMapCenter(double x, double y);
  void setMapZoomer(float zoom);
  void setGroundHeight(float height);
  void setMapAngle(float degrees);
  void setCameraDegree(float degrees);

  float groundHeight() const { return groundHeight_; }
  float fieldOfView() const { return camera_.fieldOfView(); }
  int32_t viewportWidth() const { return camera_.width(); }
  int32_t viewportHeight() const { return camera_.height(); }
  float scale() const { return scale_; }
  int32_t maxZoom() const { return maxZoom_; }
  int32_t minZoom() const { return minZoom_; }
  float eyeHeight() const { return eyeHeight_; }
  float baseDistance() const { return baseDistance_; }
  const SdkCamera& camera() const { return camera_; }

  // Fills `out`; returns the zoom.
  float getMapState(SdkMapStateValues* out) const;
  void getCameraPosition(float* x, float* y, float* z) const;
  // The P20 length of `pixels` screen pixels.
  float getGLUnitWithWin(float pixels) const;
  const float* viewMatrix();
  const float* projectionMatrix();
  void screenToP20Point(float sx, float sy, double* x, double* y) const;
  void p20ToScreenPoint(double x, double y, double z, float* sx, float* sy) const;
  // The screen row where the map plane meets the horizon, and the viewport
  // height.
  void getSkyHeight(int32_t* row, int32_t* height) const;
  std::unique_ptr<SdkMapState> clone() const;

 private:
  void moveCamera();

  SdkCamera camera_;
  int32_t centreX_ = 0;
  int32_t centreY_ = 0;
  float zoom_ = 0.0f;
  float groundHeight_ = 0.0f;
  float mapAngle_ = 0.0f;
  float cameraDegree_ = 0.0f;
  float viewOut_[kSdkMatrixFloats] = {};
  float projectionOut_[kSdkMatrixFloats] = {};
  float scale_ = 1.0f;
  int32_t maxZoom_ = kSdkMaxZoom;
  int32_t minZoom_ = kSdkMinZoom;
  float eyeHeight_ = kSdkEyeHeightUnset;
  float baseDistance_ = 1.0f;
};

// Plane geometry: rectangles as (x, y, w, h), segments as (x1, y1, x2, y2).
struct PlaneRect {
  double x, y, w, h;
};
struct PlaneSegment {
  double x1, y1, x2, y2;
};
bool rectsOverlap(const PlaneRect& a, const PlaneRect& b);
bool rectContains(const PlaneRect& r, double px, double py);
PlaneRect rectInset(const PlaneRect& r, double dx, double dy);
PlaneRect rectUnion(const PlaneRect& a, const PlaneRect& b);
// Even-odd test over `n` vertices (x, y pairs); false below three.
bool pointInPolygon(const double* vertices, int32_t n, double px, double py);
bool lineIntersection(const PlaneSegment& a, const PlaneSegment& b, double* x, double* y);
bool segmentsIntersect(const PlaneSegment& a, const PlaneSegment& b, double* x, double* y);

}  // namespace orvo_common
