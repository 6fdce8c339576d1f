/*
 * Turns world coordinates into whole pixels of a square world map at the view's level, then into
 * local coordinates relative to origin_, and fits a pitched or top-down perspective camera to a
 * world rectangle. Both camera fits go through FitStart first, which sets the scale, viewport and
 * fit distance they build on. They leave the result in camera_, view_ and projection_. When
 * FitStart fails, they return with the previous matrices still in place.
 */
#include "junction/cross_roads_map_svc_base.h"

#include <math.h>

#include "qtk/number_cast.h"

namespace {

// Share of the field of view by which the pitched camera looks past the
// junction centre.
constexpr double kShiftShare = 0.050000012;
constexpr float kNearShare = 0.1f;
// Multiplies a near plane that is itself a tenth of the viewing distance, so the default far plane
// lies at 40 times that distance.
constexpr float kFarPerNear = 400.0f;
constexpr float kTopDownFarPerNear = 1000.0f;
constexpr double kWorldTile = 256.0;

// Side of the world map in pixels, doubling with each level: level 10 gives 256 * 1024 = 262144.
double WorldSize(int32_t level) { return kWorldTile * ldexp(1.0, level); }

}  // namespace

// Solves clip z = clip w for the view depth, with the z row in m[10], m[14] and the w row in
// m[11], m[15]. The far plane has depth 1 after the divide in both common depth ranges, so either
// convention works.
float ProjectionFarPlane(const float m[16]) { return fabsf((m[15] - m[14]) / (m[10] - m[11])); }

// Column-major, with the translation in 12 to 14. Depth n maps to 0 and f to 1; passing b greater
// than t flips y. Each pair of limits must differ, as their differences are divisors.
void MakeCrossOrthoMatrix(float l, float r, float b, float t, float n, float f, float out[16]) {
  for (int i = 0; i < 16; ++i) out[i] = 0.0f;
  out[0] = 2.0f / (r - l);
  out[5] = 2.0f / (t - b);
  out[10] = 1.0f / (f - n);
  out[12] = -(l + r) / (r - l);
  out[13] = -(b + t) / (t - b);
  out[14] = -n / (f - n);
  out[15] = 1.0f;
}

void CrossViewParams::FittedRect(double out[4]) const {
  const double w = static_cast<double>(areaRect.xmax - areaRect.xmin);
  const double h = static_cast<double>(areaRect.ymax - areaRect.ymin);
  const double r = h != 0.0 ? w / h : 1.0;
  const double cx = (bounds[0] + bounds[2]) * 0.5;
  const double cy = (bounds[1] + bounds[3]) * 0.5;
  // The area's aspect alone picks the side that is kept. For bounds of 100 by 100 and an area of
  // 200 by 100, r is 2 and half is 100, so x spans 200 and y stays 100, before the margin.
  if (r > 1.0) {
    const double half = r * (bounds[3] - bounds[1]) / 2.0;
    out[0] = cx - half - kCrossFitMargin;
    out[2] = cx + half + kCrossFitMargin;
    out[1] = bounds[1] - kCrossFitMargin;
    out[3] = bounds[3] + kCrossFitMargin;
  } else {
    const double half = (bounds[2] - bounds[0]) / (2.0 * r);
    out[0] = bounds[0] - kCrossFitMargin;
    out[2] = bounds[2] + kCrossFitMargin;
    out[1] = cy - half - kCrossFitMargin;
    out[3] = cy + half + kCrossFitMargin;
  }
}

CrossRoadsMapSvcBase::CrossRoadsMapSvcBase(vitrel::Framework* framework, int32_t level)
    : framework_(framework), level_(level) {}

CrossRoadsMapSvcBase::~CrossRoadsMapSvcBase() {}

void CrossRoadsMapSvcBase::WorldPixel(double x, double y, int32_t out[2]) const {
  const double size = WorldSize(level_);
  const double k = size / kCrossCircumference;
  out[0] = qtk::SaturatingCast<int32_t>(floor((x + kCrossHalfCircumference) * k + 0.5));
  // Pixel y grows downward while world y grows upward, hence the subtraction from size.
  out[1] = qtk::SaturatingCast<int32_t>(floor(size - (y + kCrossHalfCircumference) * k + 0.5));
}

// A negative sourceLevel means x and y are world coordinates; otherwise they are pixels of that
// level, with y already growing downward. z is neither scaled nor shifted by the origin.
void CrossRoadsMapSvcBase::ToLocal(double x, double y, double z, int32_t sourceLevel, int32_t out[3]) const {
  if (sourceLevel < 0) {
    const double size = WorldSize(level_);
    const double k = size / kCrossCircumference;
    const double px = (x + kCrossHalfCircumference) * k + 0.5;
    const double py = size - (y + kCrossHalfCircumference) * k + 0.5;
    // Coordinates from the buffer may be anything: far ones saturate.
    out[0] = qtk::SaturatingCast<int32_t>(px - origin_[0]);
    out[1] = qtk::SaturatingCast<int32_t>(py - origin_[1]);
  } else {
    // Whole units of the source level scaled by a power of two (exact in
    // doubles; a quotient truncated toward zero as an integer division
    // would).
    const int32_t shift = level_ - sourceLevel;
    // With level_ 18 and sourceLevel 20 the shift is -2, so -7 becomes -1.75 and then -1.
    const double sx = trunc(ldexp(static_cast<double>(qtk::SaturatingCast<int32_t>(x)), shift));
    const double sy = trunc(ldexp(static_cast<double>(qtk::SaturatingCast<int32_t>(y)), shift));
    out[0] = qtk::SaturatingCast<int32_t>(sx - origin_[0]);
    out[1] = qtk::SaturatingCast<int32_t>(sy - origin_[1]);
  }
  out[2] = qtk::SaturatingCast<int32_t>(z);
}

bool CrossRoadsMapSvcBase::FitStart(const double rect[4], int32_t width, int32_t height, float fovDegrees,
                                    float* fitDistance) {
  const double size = WorldSize(level_);
  const double k = size / kCrossCircumference;
  const double pw =
      trunc(((rect[2] + kCrossHalfCircumference) * k + 0.5) - ((rect[0] + kCrossHalfCircumference) * k + 0.5));
  // Local units per world unit, which FitPitchedCamera needs to scale the camera height. It is set
  // before the checks below, so it can change even when the fit fails.
  if (rect[2] - rect[0] > 0) scale_ = static_cast<float>(pw / (rect[2] - rect[0]));
  if (height == 0) return false;
  const double ph = trunc((size - (rect[1] + kCrossHalfCircumference) * k + 0.5) -
                          (size - (rect[3] + kCrossHalfCircumference) * k + 0.5));
  // A rectangle less than one pixel high truncates to 0 and would otherwise be a divisor.
  if (ph == 0) return false;
  const double rho = pw / ph;
  const double r = static_cast<double>(width) / height;
  const double phi = fovDegrees * kCrossDegToRad;
  // Half the visible height that holds the whole rectangle. With pw 400, ph 100 and r 2, rho is 4,
  // so half is 400 * 0.5 / 2 = 100: the view covers 200 by 400 and the width just fits.
  const double half = rho > r ? pw * 0.5 / r : ph * 0.5;
  const double distance = half / tan(phi / 2);
  unitsPerPixel_ = static_cast<float>(distance * tan(phi / 2) / (height * 0.5));
  secondScale_ = 1.0f;
  // The viewport holds 16-bit sizes, so width and height must stay within 32767.
  viewport_ = CrossViewport{0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height), 0.0f, 1.0f};
  vitrel::CameraViewport cameraViewport;
  cameraViewport.width = viewport_.width;
  cameraViewport.height = viewport_.height;
  camera_.SetViewport(cameraViewport);
  *fitDistance = static_cast<float>(distance);
  return true;
}

void CrossRoadsMapSvcBase::FitPitchedCamera(const CrossViewParams& params, const double rect[4], int32_t width,
                                            int32_t height, CrossCameraRecord* record, float mapAngle,
                                            vitrel::Vector3f* eye, vitrel::Vector3f* target) {
  float distance = 0.0f;
  if (!FitStart(rect, width, height, record->fov, &distance)) return;
  const double phi = record->fov * kCrossDegToRad;
  const double p = record->pitch * kCrossDegToRad;
  const double lift = static_cast<double>(scale_) * record->height;
  const double sp = sin(p);
  // Length of the view axis from the eye to the ground: a lift of 100 at a pitch of 30 degrees
  // gives 200. A level camera has no such point and uses the lift itself.
  const float x = static_cast<float>(fabs(sp) > kCrossEpsilon ? lift / sp : lift);
  // Planes left at zero are filled in and written back to the caller's record. The near plane
  // comes first because the far default multiplies it.
  if (fabsf(record->nearPlane) <= kCrossEpsilon) record->nearPlane = kNearShare * x;
  if (fabsf(record->farPlane) <= kCrossEpsilon) record->farPlane = kFarPerNear * record->nearPlane;
  const double delta = atan(tan(phi / 2) * 2 * kShiftShare);
  const double tp = tan(p);
  // Ground distance between the view axis and a ray steeper by delta. Moving the target ahead by
  // it puts the junction centre on that steeper ray, about 5% of the viewport height below the
  // middle, or 30 pixels of 600.
  const double shift = (fabs(tp) > kCrossEpsilon ? lift / tp : 0.0) - lift * tan(M_PI / 2 - p - delta);
  const double theta = mapAngle * kCrossDegToRad;
  // Angle 0 looks along +x and 90 along -y, which is rising world y because local y is flipped.
  const vitrel::Vector3f forward(static_cast<float>(cos(-theta)), static_cast<float>(sin(-theta)), 0.0f);
  int32_t c[3];
  ToLocal(params.centre[0], params.centre[1], 0.0, -1, c);
  const vitrel::Vector3f centre(static_cast<float>(c[0]), static_cast<float>(c[1]), 0.0f);
  const vitrel::Vector3f t = centre + forward * static_cast<float>(shift);
  const vitrel::Vector3f e =
      t - forward * static_cast<float>(x * cos(p)) + vitrel::Vector3f(0, 0, static_cast<float>(lift));
  // Perpendicular to the view direction, and still valid when the pitch is 90 degrees and the
  // camera looks straight down.
  const vitrel::Vector3f up = forward * static_cast<float>(sp) + vitrel::Vector3f(0, 0, static_cast<float>(cos(p)));
  camera_.LookAt(e, t, up);
  camera_.SetPerspective(static_cast<float>(phi), static_cast<float>(width) / height, record->nearPlane,
                         record->farPlane);
  view_ = camera_.GetViewMatrix();
  camera_.UpdateMatrices();
  projection_ = camera_.GetProjectionMatrix();
  if (eye != nullptr) *eye = e;
  if (target != nullptr) *target = t;
}

void CrossRoadsMapSvcBase::FitTopDownCamera(const CrossViewParams& params, const double rect[4], int32_t width,
                                            int32_t height, float fov, float mapAngle) {
  float distance = 0.0f;
  if (!FitStart(rect, width, height, fov, &distance)) return;
  int32_t c[3];
  ToLocal(params.centre[0], params.centre[1], 0.0, -1, c);
  const double theta = mapAngle * kCrossDegToRad;
  // The view runs along -z, so the map heading has to serve as the up vector; the z axis would be
  // parallel to the view.
  const vitrel::Vector3f up(static_cast<float>(cos(-theta)), static_cast<float>(sin(-theta)), 0.0f);
  const vitrel::Vector3f eye(static_cast<float>(c[0]), static_cast<float>(c[1]), distance);
  const vitrel::Vector3f target(eye.x, eye.y, distance - 1.0f);
  camera_.LookAt(eye, target, up);
  const float nearPlane = kNearShare * distance;
  camera_.SetPerspective(static_cast<float>(fov * kCrossDegToRad), static_cast<float>(width) / height, nearPlane,
                         kTopDownFarPerNear * nearPlane);
  view_ = camera_.GetViewMatrix();
  camera_.UpdateMatrices();
  projection_ = camera_.GetProjectionMatrix();
}
