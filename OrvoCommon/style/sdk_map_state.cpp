/*
 * Holds the map centre, zoom, ground height and angles, and derives the camera matrices that
 * convert between screen and P20 points. The setters of SdkMapState pass distances and angles on
 * to SdkCamera, whose recompute rebuilds the matrices. The camera works relative to the map
 * centre, so moving the centre rebuilds nothing and the conversions add or subtract it. The plane
 * geometry functions at the end keep no state.
 */
#include "OrvoCommon/style/sdk_map_state.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "OrvoEngineOpenAdapter/open_storage/gl_matrix_array.h"

namespace orvo_common {
namespace {

constexpr double kDegreesToRadians = M_PI / 180.0;
// The near plane is the eye distance over this, the far plane the eye
// distance times the other; an eye close to the plane keeps a near plane of 1.
constexpr float kNearDivisor = 50.0f;
constexpr float kFarFactor = 15.0f;
constexpr float kLowEyeFactor = 1.1f;
constexpr int32_t kP20Level = 20;

// result = m x (x, y, z, w).
void Transform(const float* m, float x, float y, float z, float w, float* result) {
  const float v[4] = {x, y, z, w};
  GLMatrixArray::MultiplyVector(result, m, v);
}

}  // namespace

void SdkCamera::setViewport(int32_t width, int32_t height, float scale) {
  scale_ = scale;
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  aspect_ = height != 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  recompute();
}

void SdkCamera::setDistances(float eyeHeight, float eyeDistance) {
  if (eyeHeight == eyeHeight_ && eyeDistance == eyeDistance_) return;
  if (eyeHeight != eyeHeight_) dirty_ = true;
  eyeHeight_ = eyeHeight;
  eyeDistance_ = eyeDistance;
  recompute();
}

void SdkCamera::setMapAngle(float degrees) {
  if (degrees == mapAngle_) return;
  mapAngle_ = degrees;
  dirty_ = true;
  recompute();
}

void SdkCamera::setCameraDegree(float degrees) {
  if (degrees == tilt_) return;
  dirty_ = true;
  // At 90 degrees the line of sight would run parallel to up_, which has no height part, and
  // LookAt could not build its axes from the two.
  tilt_ = std::clamp(degrees, -kSdkMaxTilt, kSdkMaxTilt);
  recompute();
}

void SdkCamera::recompute() {
  const double tilt = tilt_ * kDegreesToRadians;
  const double angle = mapAngle_ * kDegreesToRadians;
  const float b = eyeDistance_;
  const float d = eyeHeight_;
  if (dirty_) {
    // The camera looks at the point d - b above the origin, and the eye lies on a sphere of radius
    // b around it. With b = d = 1000, angle 0 and tilt 60 the eye is at about (0, -866, 500); with
    // tilt 0 it is straight above at (0, 0, 1000).
    centre_[2] = d - b;
    eye_[0] = static_cast<float>(b * sin(-tilt) * sin(angle));
    eye_[1] = static_cast<float>(b * sin(-tilt) * cos(angle));
    eye_[2] = static_cast<float>(b * cos(-tilt) + d - b);
    dirty_ = false;
  }
  up_[0] = static_cast<float>(sin(angle));
  up_[1] = static_cast<float>(cos(angle));
  up_[2] = 0.0f;
  near_ = b / kNearDivisor;
  far_ = b * kFarFactor;
  // d - b is the ground height. With ground 1000, b = 100 and tilt 60 the eye is at 1050, below
  // 1000 * 1.1 = 1100, so the near plane is 1 instead of 100 / 50 = 2.
  if ((d - b) * kLowEyeFactor > eye_[2]) near_ = 1.0f;
  GLMatrixArray::Perspective(perspective_, 0, fieldOfView_, aspect_, near_, far_);
  const float h = d * static_cast<float>(tan(fieldOfView_ * kDegreesToRadians / 2.0));
  GLMatrixArray::Ortho(orthographic_, 0, -aspect_ * h, aspect_ * h, -h, h, near_, far_);
  GLMatrixArray::LookAt(view_, 0, eye_[0], eye_[1], eye_[2], centre_[0], centre_[1], centre_[2], up_[0], up_[1],
                        up_[2]);
  GLMatrixArray::Scale(view_, 0, scale_, -scale_, scale_);
  GLMatrixArray::Multiply(viewProjection_, 0, perspective_, 0, view_, 0);
  GLMatrixArray::Invert(inverseViewProjection_, 0, viewProjection_, 0);
}

void SdkMapState::setViewport(int32_t width, int32_t height) {
  scale_ = kSdkViewportScale;
  camera_.setViewport(width, height, 1.0f);
  // Picks the distance at which a pixel covers 1 / scale_ P20 units at zoom 20, so scale_ has to
  // be set first. A height of 1000 gives 500 / tan(30) / 2, about 433; half the view there spans
  // 433 * tan(30) = 250 units for 500 pixels.
  baseDistance_ = static_cast<float>((height / 2) / tan(camera_.fieldOfView() * kDegreesToRadians / 2.0) / scale_);
  if (eyeHeight_ != kSdkEyeHeightUnset) moveCamera();
}

void SdkMapState::setMapCenter(double x, double y) {
  centreX_ = static_cast<int32_t>(std::clamp(x, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
  centreY_ = static_cast<int32_t>(std::clamp(y, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

void SdkMapState::setMapZoomer(float zoom) {
  if (zoom == zoom_) return;
  zoom_ = std::clamp(zoom, static_cast<float>(minZoom_), static_cast<float>(maxZoom_));
  moveCamera();
}

void SdkMapState::moveCamera() {
  // The distance doubles with each level below 20: zoom 18 gives four times baseDistance_.
  const float b = static_cast<float>(baseDistance_ * exp2(kP20Level - zoom_));
  eyeHeight_ = groundHeight_ + b;
  camera_.setDistances(eyeHeight_, b);
}

void SdkMapState::setGroundHeight(float height) {
  groundHeight_ = height;
  const double eye = baseDistance_ * exp2(kP20Level - static_cast<double>(zoom_)) + height;
  eyeHeight_ = static_cast<float>(eye);
  if (eyeHeight_ == kSdkEyeHeightUnset) return;
  const double zoom = kP20Level - log2((eye - height) / baseDistance_);
  zoom_ = static_cast<float>(std::clamp(zoom, static_cast<double>(kSdkMinZoom), static_cast<double>(kSdkMaxZoom)));
  camera_.setDistances(eyeHeight_, static_cast<float>(eye - height));
}

void SdkMapState::setMapAngle(float degrees) {
  mapAngle_ = degrees;
  camera_.setMapAngle(degrees);
}

void SdkMapState::setCameraDegree(float degrees) {
  cameraDegree_ = degrees;
  camera_.setCameraDegree(degrees);
}

float SdkMapState::getMapState(SdkMapStateValues* out) const {
  if (out != nullptr) *out = SdkMapStateValues{centreX_, centreY_, zoom_, groundHeight_, mapAngle_, cameraDegree_};
  return zoom_;
}

void SdkMapState::getCameraPosition(float* x, float* y, float* z) const {
  *x = camera_.eye()[0] + static_cast<float>(centreX_);
  *y = static_cast<float>(centreY_) - camera_.eye()[1];
  *z = camera_.eye()[2];
}

float SdkMapState::getGLUnitWithWin(float pixels) const {
  return static_cast<float>(exp2(kP20Level - zoom_) * pixels / scale_);
}

const float* SdkMapState::viewMatrix() {
  // The caller gets the state's own buffer, whose contents follow the camera only at the next
  // call.
  memcpy(viewOut_, camera_.view(), sizeof(viewOut_));
  return viewOut_;
}

const float* SdkMapState::projectionMatrix() {
  memcpy(projectionOut_, camera_.perspective(), sizeof(projectionOut_));
  return projectionOut_;
}

void SdkMapState::screenToP20Point(float sx, float sy, double* x, double* y) const {
  *x = centreX_;
  *y = centreY_;
  // Without a viewport no screen point has a place on the map.
  if (camera_.width() <= 0 || camera_.height() <= 0) return;
  const float nx = 2.0f * sx / static_cast<float>(camera_.width()) - 1.0f;
  const float ny = 2.0f * sy / static_cast<float>(camera_.height()) - 1.0f;
  const float n = camera_.nearPlane();
  const float f = camera_.farPlane();
  float nearPoint[4];
  float farPoint[4];
  // Clip coordinates are given already multiplied by w, which for a perspective matrix is the
  // depth: n on the near plane, f on the far plane. The inverse then yields points with w = 1, and
  // no division is needed. -ny is there because screen rows grow downwards.
  Transform(camera_.inverseViewProjection(), nx * n, -ny * n, -n, n, nearPoint);
  Transform(camera_.inverseViewProjection(), nx * f, -ny * f, f, f, farPoint);
  const float dz = nearPoint[2] - farPoint[2];
  if (dz == 0.0f) return;  // a ray along the plane meets it nowhere
  // Solves for the ground height on the line near + t * (near - far). With near z 90, far z -110
  // and ground 0, t is -90 / 200 = -0.45, and 90 - 0.45 * 200 = 0.
  const float t = -(nearPoint[2] - groundHeight_) / dz;
  *x = nearPoint[0] + t * (nearPoint[0] - farPoint[0]) + static_cast<float>(centreX_);
  *y = nearPoint[1] + t * (nearPoint[1] - farPoint[1]) + static_cast<float>(centreY_);
}

void SdkMapState::p20ToScreenPoint(double x, double y, double z, float* sx, float* sy) const {
  // A z of exactly 0 stands for a point on the ground.
  const float pz = z == 0.0 ? groundHeight_ : static_cast<float>(z);
  float c[4];
  // The centre is subtracted in double before the cast: a float has 24 bits of precision and would
  // round large P20 values by whole units.
  Transform(camera_.viewProjection(), static_cast<float>(x - centreX_), static_cast<float>(y - centreY_), pz, 1.0f, c);
  if (c[3] != 0.0f) {
    c[0] /= c[3];
    c[1] /= c[3];
  }
  *sx = (c[0] + 1.0f) * 0.5f * static_cast<float>(camera_.width());
  *sy = (1.0f - c[1]) * 0.5f * static_cast<float>(camera_.height());
}

void SdkMapState::getSkyHeight(int32_t* row, int32_t* height) const {
  *height = camera_.height();
  const float f = camera_.farPlane();
  float top[4];
  float bottom[4];
  Transform(camera_.inverseViewProjection(), 0.0f, f, -f, f, top);
  Transform(camera_.inverseViewProjection(), 0.0f, -f, -f, f, bottom);
  const float dz = top[2] - bottom[2];
  const float t = dz != 0.0f ? -(top[2] - groundHeight_) / dz : 0.0f;
  const float gx = top[0] + t * (top[0] - bottom[0]);
  const float gy = top[1] + t * (top[1] - bottom[1]);
  float c[4];
  Transform(camera_.viewProjection(), gx, gy, groundHeight_, 1.0f, c);
  const float w = c[3] != 0.0f ? c[3] : 1.0f;
  float m = c[1] / w;
  // NaN differs from itself and would pass through clamp, and casting it to int32_t is undefined.
  // An m of 1 gives row 0, 0 the middle and -1 the viewport height.
  m = m != m ? 1.0f : std::clamp(m, -1.0f, 1.0f);  // no horizon on screen: the top row
  *row = static_cast<int32_t>((1.0f - m) * 0.5f * static_cast<float>(camera_.height()));
}

std::unique_ptr<SdkMapState> SdkMapState::clone() const {
  auto copy = std::make_unique<SdkMapState>();
  copy->centreX_ = centreX_;
  copy->centreY_ = centreY_;
  copy->zoom_ = zoom_;
  copy->groundHeight_ = groundHeight_;
  copy->mapAngle_ = mapAngle_;
  copy->cameraDegree_ = cameraDegree_;
  copy->scale_ = scale_;
  copy->baseDistance_ = baseDistance_;
  copy->camera_ = camera_;
  // Only the stored vector is reset; the copied matrices stay, and the next recompute sets it from
  // the angle again.
  copy->camera_.up_[0] = 0.0f;
  copy->camera_.up_[1] = 1.0f;
  copy->camera_.up_[2] = 0.0f;
  return copy;
}

bool rectsOverlap(const PlaneRect& a, const PlaneRect& b) {
  // Touching edges count: spans 0..10 and 10..20 overlap.
  return b.x <= a.x + a.w && a.x <= b.x + b.w && b.y <= a.y + a.h && a.y <= b.y + b.h;
}

bool rectContains(const PlaneRect& r, double px, double py) {
  return r.x <= px && px <= r.x + r.w && r.y <= py && py <= r.y + r.h;
}

PlaneRect rectInset(const PlaneRect& r, double dx, double dy) {
  return {r.x + dx, r.y + dy, r.w - 2 * dx, r.h - 2 * dy};
}

PlaneRect rectUnion(const PlaneRect& a, const PlaneRect& b) {
  const double left = std::min(a.x, b.x);
  const double top = std::min(a.y, b.y);
  const double right = std::max(a.x + a.w, b.x + b.w);
  const double bottom = std::max(a.y + a.h, b.y + b.h);
  return {left, top, right - left, bottom - top};
}

bool pointInPolygon(const double* vertices, int32_t n, double px, double py) {
  if (vertices == nullptr || n < 3) return false;
  bool inside = false;
  for (int32_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = vertices[2 * i];
    const double yi = vertices[2 * i + 1];
    const double xj = vertices[2 * j];
    const double yj = vertices[2 * j + 1];
    // Counts the edges crossed to the right of the point. The first test also makes sure that yj -
    // yi is not 0. In a square 0..10 the point (5, 5) passes only the edge at x = 10, one flip,
    // hence inside.
    if ((py < yj) != (py < yi) && px < xi + (py - yi) * (xj - xi) / (yj - yi)) inside = !inside;
  }
  return inside;
}

bool lineIntersection(const PlaneSegment& a, const PlaneSegment& b, double* x, double* y) {
  const double m = (a.x1 - a.x2) * (b.y1 - b.y2) - (a.y1 - a.y2) * (b.x1 - b.x2);
  if (m == 0.0) return false;
  const double e = a.x1 * a.y2 - a.y1 * a.x2;
  const double f = b.x1 * b.y2 - b.y1 * b.x2;
  // A vertical line hands over its x and a horizontal one its y unrounded, since segmentsIntersect
  // tests against a range of no width there. For (0,0)-(4,4) and (0,4)-(4,0), m = -32, e = 0, f =
  // -16, and x = -64 / -32 = 2.
  double px = a.x1 == a.x2 ? a.x1 : b.x1 == b.x2 ? b.x1 : (e * (b.x1 - b.x2) - (a.x1 - a.x2) * f) / m;
  double py = a.y1 == a.y2 ? a.y1 : b.y1 == b.y2 ? b.y1 : (e * (b.y1 - b.y2) - (a.y1 - a.y2) * f) / m;
  if (!isfinite(px) || !isfinite(py)) return false;
  *x = px;
  *y = py;
  return true;
}

bool segmentsIntersect(const PlaneSegment& a, const PlaneSegment& b, double* x, double* y) {
  double px = 0.0;
  double py = 0.0;
  // Segments on the same line give false here even if they overlap. x and y are written only on
  // success.
  if (!lineIntersection(a, b, &px, &py)) return false;
  auto within = [px, py](const PlaneSegment& s) {
    return std::min(s.x1, s.x2) <= px && px <= std::max(s.x1, s.x2) && std::min(s.y1, s.y2) <= py &&
           py <= std::max(s.y1, s.y2);
  };
  if (!within(a) || !within(b)) return false;
  *x = px;
  *y = py;
  return true;
}

}  // namespace orvo_common
