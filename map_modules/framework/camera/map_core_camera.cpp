/*
 * Keeps a camera pose in double-precision world coordinates and feeds it to the float render
 * camera relative to the target. The orbit setters place the eye and rebuild the three view axes;
 * ApplyPoseToView later turns the pose into the view matrix. Point and ray conversions work
 * directly from those axes and from the base camera's lens, viewport and projection centre, so
 * they need no matrices. Map values such as the zoom level are stored alongside and mark the
 * camera changed when they differ.
 */
#include "map_modules/framework/camera/map_core_camera.h"

#include <math.h>

namespace maco {

namespace {

// Units value of levels 0..22 of the map-core scale table.
constexpr int32_t kMapCoreScaleTable[23] = {7,    4600000, 2300000, 1150000, 570000, 280000, 140000, 70000,
                                            35000, 18000,   7300,    3600,    1800,   900,    450,    220,
                                            110,   57,      28,      14,      7,      3,      1};

constexpr double kMapCoreDegToRad = 0.017453292519943295;

// A NaN value fails the comparison, so it is never stored and reports no change.
bool MapCoreStoreIfChanged(float& field, float value) {
  if (fabsf(field - value) > 1e-8f) {
    field = value;
    return true;
  }
  return false;
}

bool MapCoreSameVector(const vitrel::Vector3f& a, const vitrel::Vector3f& b) {
  return fabsf(a.x - b.x) <= 1e-8f && fabsf(a.y - b.y) <= 1e-8f && fabsf(a.z - b.z) <= 1e-8f;
}

}  // namespace

int32_t ScaleValueOfLevel(int32_t level) {
  if (level < 0 || level > 22) return 7;
  return kMapCoreScaleTable[level];
}

// With 1000 units the search passes the smaller values and stops at level 12, whose value is 1800.
// An equal value does not count: 900 also gives 12, although level 13 holds exactly 900. Units of
// 4600000 or more fall through to level 1.
int32_t LevelForScaleValue(double units) {
  // The highest level whose value still exceeds `units`.
  for (int32_t level = 21; level >= 1; --level) {
    if (kMapCoreScaleTable[level] > units) return level;
  }
  return 1;
}

MapCoreCamera::MapCoreCamera() : vitrel::Camera(0) { SetOrbit(0.0f, 0.0f, 0.0f, -1.0f, 1.0f); }

MapCoreCamera::~MapCoreCamera() = default;

void MapCoreCamera::CopyFrom(const vitrel::Camera& other) {
  if (&other == this) return;
  vitrel::Camera::CopyFrom(other);
  // A plain render camera has no pose to offer, so in that case target, eye and map values stay as
  // they are.
  const MapCoreCamera* map = dynamic_cast<const MapCoreCamera*>(&other);
  if (map == nullptr) return;
  target_ = map->target_;
  eye_world_ = map->eye_world_;
  up_vector_ = map->up_vector_;
  axis_forward_ = map->axis_forward_;
  axis_right_ = map->axis_right_;
  axis_up_ = map->axis_up_;
  // The cached view pose travels with the base view matrix copied above; ApplyPoseToView relies on
  // the two belonging together when it skips work.
  view_eye_ = map->view_eye_;
  view_up_ = map->view_up_;
  view_valid_ = map->view_valid_;
  distance_ = map->distance_;
  zoom_level_ = map->zoom_level_;
  previous_zoom_level_ = map->previous_zoom_level_;
  pixel_unit_ = map->pixel_unit_;
  logical_zoom_scale_ = map->logical_zoom_scale_;
  window_width_ = map->window_width_;
  window_height_ = map->window_height_;
  scaled_window_width_ = map->scaled_window_width_;
  scaled_window_height_ = map->scaled_window_height_;
  derived_value_ = map->derived_value_;
}

// The axes depend on the difference between target and eye alone, so moving both together needs no
// UpdateAxes.
void MapCoreCamera::SetTarget(const vitrel::Vector3d& target) {
  vitrel::Vector3d offset = eye_world_ - target_;
  target_ = target;
  eye_world_ = target + offset;
}

void MapCoreCamera::SetOrbit(float heading, float pitch, float /*roll*/, float /*near_distance*/, float distance) {
  double h = heading * kMapCoreDegToRad;
  double p = pitch * kMapCoreDegToRad;
  // Horizontal forward direction (compass heading, y south) and up.
  double fx = sin(h);
  double fy = -cos(h);
  double sp = sin(p);
  double cp = cos(p);
  // At heading 90, pitch 30 and distance 10, forward is (1, 0): the eye lands 5 units west of the
  // target and 8.66 above it, with up (0.866, 0, 0.5). That up vector is perpendicular to the view
  // direction at any pitch, so the axes stay defined even when looking straight down.
  eye_world_ = vitrel::Vector3d(target_.x - fx * distance * sp, target_.y - fy * distance * sp,
                                target_.z + distance * cp);
  up_vector_ = vitrel::Vector3f(static_cast<float>(fx * cp), static_cast<float>(fy * cp), static_cast<float>(sp));
  distance_ = distance;
  UpdateAxes();
}

void MapCoreCamera::SetOrbitOnSphere(float heading, float distance) {
  vitrel::Vector3d n = target_;
  double len = vitrel::Vector3d::Normalize(n);
  // A target at the earth's centre has no direction of its own, so the z axis stands in.
  if (len <= 1e-8) n = vitrel::Vector3d(0, 0, 1);
  // East and north of the local frame (x = r cos(lat) sin(lon),
  // y = r cos(lat) cos(lon), z = r sin(lat)).
  vitrel::Vector3d east(n.y, -n.x, 0.0);
  // At a pole the horizontal part of the normal vanishes and east is undefined; a fixed x axis is
  // taken instead.
  if (vitrel::Vector3d::Normalize(east) <= 1e-8) east = vitrel::Vector3d(1, 0, 0);
  vitrel::Vector3d north = vitrel::Vector3d::Cross(n, east);
  vitrel::Vector3d::Normalize(north);
  double h = heading * kMapCoreDegToRad;
  vitrel::Vector3d up = north * cos(h) + east * sin(h);
  eye_world_ = target_ + n * distance;
  up_vector_ = vitrel::Vector3f(static_cast<float>(up.x), static_cast<float>(up.y), static_cast<float>(up.z));
  distance_ = distance;
  UpdateAxes();
}

void MapCoreCamera::ApplyPoseToView() {
  // The difference is taken in double before the cast. World coordinates near 200 million would
  // step by 16 in a float, which would make the view jitter; relative to the target they stay
  // small.
  vitrel::Vector3d rel = eye_world_ - target_;
  vitrel::Vector3f eye(static_cast<float>(rel.x), static_cast<float>(rel.y), static_cast<float>(rel.z));
  if (view_valid_ && MapCoreSameVector(eye, view_eye_) && MapCoreSameVector(up_vector_, view_up_)) return;
  LookAt(eye, vitrel::Vector3f(0, 0, 0), up_vector_);
  view_eye_ = eye;
  view_up_ = up_vector_;
  view_valid_ = true;
}

// Hands the lens its own current values, so nothing about the projection differs; the call is made
// for the change marking alone.
void MapCoreCamera::MarkChanged() { SetPerspective(GetFovy(), GetAspect(), GetNear(), GetFar()); }

void MapCoreCamera::SetZoomLevel(float level) {
  if (MapCoreStoreIfChanged(zoom_level_, level)) MarkChanged();
}

void MapCoreCamera::SetPreviousZoomLevel(float level) {
  if (MapCoreStoreIfChanged(previous_zoom_level_, level)) MarkChanged();
}

void MapCoreCamera::SetPixelUnit(float unit) {
  if (MapCoreStoreIfChanged(pixel_unit_, unit)) MarkChanged();
}

void MapCoreCamera::SetLogicalZoomScale(float scale) {
  if (MapCoreStoreIfChanged(logical_zoom_scale_, scale)) MarkChanged();
}

void MapCoreCamera::SetWindowSize(int32_t width, int32_t height) {
  if (width == window_width_ && height == window_height_) return;
  window_width_ = width;
  window_height_ = height;
  MarkChanged();
}

void MapCoreCamera::SetScaledWindowSize(uint32_t width, uint32_t height) {
  if (width == scaled_window_width_ && height == scaled_window_height_) return;
  scaled_window_width_ = width;
  scaled_window_height_ = height;
  MarkChanged();
}

void MapCoreCamera::UpdateAxes() {
  // The axes of the left-handed look-at: F towards the target, S = up x F,
  // U = F x S.
  axis_forward_ = target_ - eye_world_;
  vitrel::Vector3d::Normalize(axis_forward_);
  vitrel::Vector3d pose_up = vitrel::Vector3d::FromFloat(up_vector_);
  axis_right_ = vitrel::Vector3d::Cross(pose_up, axis_forward_);
  vitrel::Vector3d::Normalize(axis_right_);
  // Needs no normalising, because forward and right are already perpendicular unit vectors.
  axis_up_ = vitrel::Vector3d::Cross(axis_forward_, axis_right_);
}

bool MapCoreCamera::WorldToScreenPoint(const vitrel::Vector3d& world, vitrel::Vector3f& out, bool clip) {
  vitrel::Vector3d f;
  vitrel::Vector3d r;
  vitrel::Vector3d u;
  PoseAxes(f, r, u);
  vitrel::Vector3d d = world - eye_world_;
  double z = vitrel::Vector3d::Dot(d, f);
  double n = GetNear();
  double fa = GetFar();
  // Depth is 0 on the near plane and 1 on the far plane, not linear between: with near 1 and far
  // 4, a point at distance 2 gets 0.667. A point in the eye's plane or an empty depth range gets
  // -1, which the clip test rejects.
  double depth = (fabs(z) > 1e-300 && fabs(fa - n) > 1e-300) ? fa / (fa - n) * (1.0 - n / z) : -1.0;
  bool outside = clip ? (depth < -0.00001 || depth > 1.00001 || z <= 0.0) : !(z > 0.0);
  if (outside) {
    out = vitrel::Vector3f(-10000.0f, -10000.0f, -10000.0f);
    return false;
  }
  double t = tan(GetFovy() / 2.0);
  double aspect = GetAspect();
  vitrel::Vector2f centre = GetProjectionCenter();
  const vitrel::CameraViewport& vp = GetViewport();
  // Dividing by the view's extent at depth z gives a fraction of the viewport, counted from the
  // projection centre. The vertical fraction grows upwards while pixel rows grow downwards, hence
  // the 1 - fy below: a centre.y of 0.3 puts the view axis at 70 percent of the height.
  double fx = vitrel::Vector3d::Dot(d, r) / (z * 2.0 * t * aspect) + centre.x;
  double fy = vitrel::Vector3d::Dot(d, u) / (z * 2.0 * t) + centre.y;
  out.x = static_cast<float>(vp.x + fx * vp.width);
  out.y = static_cast<float>(vp.y + (1.0 - fy) * vp.height);
  out.z = static_cast<float>(depth);
  return true;
}

void MapCoreCamera::ScreenRay(float sx, float sy, vitrel::Vector3d& origin, vitrel::Vector3d& direction) {
  vitrel::Vector3d f;
  vitrel::Vector3d r;
  vitrel::Vector3d u;
  PoseAxes(f, r, u);
  const vitrel::CameraViewport& vp = GetViewport();
  // An empty viewport is treated as one pixel to avoid dividing by zero.
  double w = vp.width > 0 ? vp.width : 1;
  double h = vp.height > 0 ? vp.height : 1;
  vitrel::Vector2f centre = GetProjectionCenter();
  // Reverses the steps of WorldToScreenPoint; a change to the projection formula there has to be
  // mirrored here.
  double fx = (sx - vp.x) / w - centre.x;
  double fy = (1.0 - (sy - vp.y) / h) - centre.y;
  double t = tan(GetFovy() / 2.0);
  direction = f + r * (fx * 2.0 * t * GetAspect()) + u * (fy * 2.0 * t);
  vitrel::Vector3d::Normalize(direction);
  origin = eye_world_;
}

bool MapCoreCamera::ScreenToGround(float sx, float sy, double ground_z, vitrel::Vector3d& out) {
  vitrel::Vector3d origin;
  vitrel::Vector3d dir;
  ScreenRay(sx, sy, origin, dir);
  if (fabs(dir.z) < 1e-9) return false;
  // From an eye at height 100 with dir.z of -0.5, the plane z = 0 is reached after t = 200. The
  // negated comparison below also turns away a NaN.
  double t = (ground_z - origin.z) / dir.z;
  if (!(t >= 0.0) || !isfinite(t)) return false;
  out = vitrel::Vector3d(origin.x + dir.x * t, origin.y + dir.y * t, ground_z);
  return true;
}

vitrel::Vector2f MapCoreCamera::WorldToScreenDelta(const vitrel::Vector3d& world) {
  vitrel::Vector3f screen;
  WorldToScreenPoint(world, screen, false);
  const vitrel::CameraViewport& vp = GetViewport();
  vitrel::Vector2f centre = GetProjectionCenter();
  vitrel::Vector2f out;
  // The vertical centre is flipped as in WorldToScreenPoint, so a positive y offset lies below the
  // projection centre.
  out.x = screen.x - (vp.x + centre.x * vp.width);
  out.y = screen.y - (vp.y + (1.0f - centre.y) * vp.height);
  return out;
}

void MapCoreCamera::UpdateDerived(double value) {
  // The view must follow the pose before the matrices are built from it.
  ApplyPoseToView();
  UpdateMatrices();
  derived_value_ = value;
}

}  // namespace maco
