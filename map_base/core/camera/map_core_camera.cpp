/*
 * Keeps a map camera's pose in an orbit positioner and derives from it the view, screen
 * projections, ground hits and culling pyramids. Pose setters update the positioner first and then
 * the double-precision axes, which the screen conversions read directly. The base camera's view
 * follows only when the pose is applied, with eye coordinates relative to the target so that
 * floats stay precise. UpdateDerived runs that step, the matrices and the pyramids in order.
 * Copies carry all of this state, either as fresh clones or through a small pool that reuses
 * released ones.
 */
#include "map_base/core/camera/map_core_camera.h"

#include <math.h>

#include <memory>

namespace maco {

namespace {

// Units value of levels 0..22 of the map-core scale table.
constexpr int32_t kMapCoreScaleTable[23] = {7,     4600000, 2300000, 1150000, 570000, 280000, 140000, 70000,
                                            35000, 18000,   7300,    3600,    1800,   900,    450,    220,
                                            110,   57,      28,      14,      7,      3,      1};

constexpr double kMapCoreDegToRad = 0.017453292519943295;
constexpr double kMapCoreRadToDeg = 57.295779513082195;
// Elevation of a camera that looks straight down (degrees).
constexpr double kMapCoreStraightDown = 90.0;
// Half width of pyramid B across the view (world units).
constexpr double kPyramidBHalfWidth = 100.0;
// Changes of a distance below this are not changes.
constexpr double kMapCoreDistanceEpsilon = 1e-8;

// Compares with the stored value, not the last one offered, so a run of tiny steps is taken once
// their sum passes the limit. A NaN value fails the comparison and is never stored.
bool MapCoreStoreIfChanged(float& field, float value) {
  if (fabsf(field - value) > 1e-8f) {
    field = value;
    return true;
  }
  return false;
}

// A NaN component makes this false, so such a pose is always handed to the view again.
bool MapCoreSameVector(const vitrel::Vector3f& a, const vitrel::Vector3f& b) {
  return fabsf(a.x - b.x) <= 1e-8f && fabsf(a.y - b.y) <= 1e-8f && fabsf(a.z - b.z) <= 1e-8f;
}

bool MapCoreFinite(const vitrel::Vector3d& v) { return isfinite(v.x) && isfinite(v.y) && isfinite(v.z); }

double MapCoreLength(const vitrel::Vector3d& v) { return sqrt(vitrel::Vector3d::Dot(v, v)); }

}  // namespace

int32_t ScaleValueOfLevel(int32_t level) {
  if (level < 0 || level > 22) return 7;
  return kMapCoreScaleTable[level];
}

// Values fall steadily from level 1 to 21, so the first hit from the top is the smallest value
// above `units`. For 1000, level 13 (900) fails and level 12 (1800) is returned. The test is
// strict: exactly 1800 gives level 11. Anything from 4600000 up falls through to level 1.
int32_t LevelForScaleValue(double units) {
  // The highest level whose value still exceeds `units`.
  for (int32_t level = 21; level >= 1; --level) {
    if (kMapCoreScaleTable[level] > units) return level;
  }
  return 1;
}

MapCoreCamera::MapCoreCamera() : vitrel::Camera(0) {
  auto positioner = std::make_unique<vitrel::CameraPositioner>();
  // The raw pointer is taken before the move empties the unique_ptr, and SetOrbit below already
  // works through it.
  positioner_ = positioner.get();
  SetAttachment(std::move(positioner));
  SetOrbit(0.0f, 0.0f, 0.0f, 1.0f);
}

MapCoreCamera::~MapCoreCamera() = default;

vitrel::SmartPtr<MapCoreCamera> MapCoreCamera::Clone() const {
  vitrel::SmartPtr<MapCoreCamera> copy = vitrel::MakeSmart<MapCoreCamera>();
  copy->CopyFrom(*this);
  return copy;
}

// Prefers a released copy over an empty place, so the pool grows only while its copies are in use.
// The returned pointer adds a reference, which keeps that copy from being reused until the caller
// drops it.
vitrel::SmartPtr<MapCoreCamera> MapCoreCameraCopies::CopyOf(const MapCoreCamera& camera) {
  vitrel::SmartPtr<MapCoreCamera>* place = nullptr;
  for (vitrel::SmartPtr<MapCoreCamera>& kept : kept_) {
    if (!kept) {
      if (place == nullptr) place = &kept;
      continue;
    }
    // The count shows this place's reference alone: every reader is done
    // with it (their releases come before this load).
    if (kept->GetRefCount() != vitrel::kRefCountBias) continue;
    kept->CopyFrom(camera);
    return kept;
  }
  if (place == nullptr) {
    // Every copy still read: the oldest place gives way (its readers keep
    // their references).
    place = &kept_[next_];
    // Advances only when all four copies are held: the fifth camera held at once replaces place 0,
    // the sixth place 1.
    next_ = (next_ + 1) % kKept;
  }
  *place = camera.Clone();
  return *place;
}

// A copy reused by MapCoreCameraCopies still holds an earlier frame's values, so a new member must
// be added here too, or it stays stale there and at its default in a Clone.
void MapCoreCamera::CopyFrom(const vitrel::Camera& other) {
  if (&other == this) return;
  vitrel::Camera::CopyFrom(other);
  const MapCoreCamera* map = dynamic_cast<const MapCoreCamera*>(&other);
  // A plain render camera has no map state: the base part is taken over, while this camera's pose
  // and map values stay as they were.
  if (map == nullptr) return;
  // The state is copied into this camera's own positioner. Copying the pointer would tie this
  // camera to an object that the other one owns.
  positioner_->Assign(map->positioner_);
  up_vector_ = map->up_vector_;
  axis_forward_ = map->axis_forward_;
  axis_right_ = map->axis_right_;
  axis_up_ = map->axis_up_;
  // The record of the last applied pose travels with the base view copied above, so
  // ApplyPoseToView still skips correctly on the copy.
  view_eye_ = map->view_eye_;
  view_up_ = map->view_up_;
  view_valid_ = map->view_valid_;
  zoom_level_ = map->zoom_level_;
  previous_zoom_level_ = map->previous_zoom_level_;
  pixel_unit_ = map->pixel_unit_;
  logical_zoom_scale_ = map->logical_zoom_scale_;
  window_width_ = map->window_width_;
  window_height_ = map->window_height_;
  scaled_window_width_ = map->scaled_window_width_;
  scaled_window_height_ = map->scaled_window_height_;
  derived_value_ = map->derived_value_;
  pyramid_a_ = map->pyramid_a_;
  pyramid_b_ = map->pyramid_b_;
  pyramid_c_ = map->pyramid_c_;
  distance_frustum_.CopyFrom(map->distance_frustum_);
  distance_frustum_distance_ = map->distance_frustum_distance_;
}

vitrel::Vector3f MapCoreCamera::WorldToLocal(double x, double y, double z) const {
  const vitrel::Vector3d& target = positioner_->GetTarget();
  double dx = x - target.x;
  // Shifts dx by whole world widths. With the target at x = 134217000 and a point at -134217000,
  // dx is -268434000, the floor gives -1, and adding one width leaves 1456: the point lies just
  // east across the seam. The subtraction is done in double because floats near 2^27 are 8 units
  // apart.
  dx += floor((dx + kHalfWorldWidthUnits) / kWorldWidthUnits) * -kWorldWidthUnits;
  return vitrel::Vector3f(static_cast<float>(dx), static_cast<float>(y - target.y), static_cast<float>(z));
}

// The axes need no update here: eye and target move together, so the view direction stays the
// same.
void MapCoreCamera::SetTargetPoint(const vitrel::Vector3d& point) { positioner_->SetTarget(point); }

void MapCoreCamera::SetOrbit(float rotation, float pitch, float middle, float distance) {
  // Pitch is turned into an elevation: 30 degrees from straight down is stored as 60 degrees,
  // about 1.0472 radians, and GetOrbitPitchDegrees turns it back. `middle` is already in radians
  // and goes in unconverted.
  const vitrel::Vector3d angles((kMapCoreStraightDown - pitch) * kMapCoreDegToRad, middle, rotation * kMapCoreDegToRad);
  positioner_->SetOrbit(GetTargetPoint(), angles, distance);
  // The up vector has to be fetched before UpdateAxes, which builds the right axis from it.
  TakeUpVectorFromPositioner();
  UpdateAxes();
}

void MapCoreCamera::SetOrbit(float rotation, float pitch, float middle, float farValue, float distance) {
  positioner_->SetFarValue(farValue);
  SetOrbit(rotation, pitch, middle, distance);
}

float MapCoreCamera::GetOrbitRotationDegrees() const {
  return static_cast<float>(positioner_->GetThirdAngle() * kMapCoreRadToDeg);
}

float MapCoreCamera::GetOrbitPitchDegrees() const {
  return static_cast<float>(kMapCoreStraightDown - positioner_->GetFirstAngle() * kMapCoreRadToDeg);
}

float MapCoreCamera::GetOrbitMiddleDegrees() const {
  return static_cast<float>(positioner_->GetMiddleAngle() * kMapCoreRadToDeg);
}

void MapCoreCamera::SetOrbitOnSphere(float heading, float distance) {
  const vitrel::Vector3f angles(0.0f, 0.0f, static_cast<float>(heading * kMapCoreDegToRad));
  positioner_->SetFromOriginOnSphere(GetTargetPoint(), angles, distance);
  TakeUpVectorFromPositioner();
  UpdateAxes();
}

void MapCoreCamera::TakeUpVectorFromPositioner() { up_vector_ = positioner_->GetAxisZ(); }

void MapCoreCamera::ApplyPoseToView() {
  // Only the offset from the target matters, so panning with an unchanged offset leaves the view
  // alone; the local origin moves with the target instead.
  const vitrel::Vector3d rel = GetEyeWorld() - GetTargetPoint();
  const vitrel::Vector3f eye(static_cast<float>(rel.x), static_cast<float>(rel.y), static_cast<float>(rel.z));
  if (view_valid_ && MapCoreSameVector(eye, view_eye_) && MapCoreSameVector(up_vector_, view_up_)) return;
  LookAt(eye, vitrel::Vector3f(0, 0, 0), up_vector_);
  view_eye_ = eye;
  view_up_ = up_vector_;
  view_valid_ = true;
}

// Hands the projection its own current values: the call is made for the changed mark, not for new
// numbers.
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
  axis_forward_ = GetTargetPoint() - GetEyeWorld();
  vitrel::Vector3d::Normalize(axis_forward_);
  vitrel::Vector3d pose_up = vitrel::Vector3d::FromFloat(up_vector_);
  axis_right_ = vitrel::Vector3d::Cross(pose_up, axis_forward_);
  vitrel::Vector3d::Normalize(axis_right_);
  // Already of unit length, being the product of two perpendicular unit vectors. Looking straight
  // down with up (0, -1, 0), F = (0, 0, -1) gives S = (1, 0, 0) and U = (0, -1, 0), the defaults
  // of the fields.
  axis_up_ = vitrel::Vector3d::Cross(axis_forward_, axis_right_);
}

bool MapCoreCamera::WorldToScreenPoint(const vitrel::Vector3d& world, vitrel::Vector3f& out, bool clip) {
  const vitrel::Vector3d d = world - GetEyeWorld();
  double z = vitrel::Vector3d::Dot(d, axis_forward_);
  double n = GetNear();
  double fa = GetFar();
  // Depth is 0 at the near plane and 1 at the far plane, and not linear between: near 10, far 1000
  // and z = 20 give about 0.505. The fallback of -1 fails the clip test, while an unclipped call
  // looks at z alone.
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
  // Fractions of the viewport, measured from the projection centre. With a 90 degree field of view
  // (t = 1), aspect 2, z = 10 and 10 units to the right, this is 10 / 40 + 0.5 = 0.75 for a
  // centred projection. fy grows upwards and screen y downwards, hence the 1 - fy below.
  double fx = vitrel::Vector3d::Dot(d, axis_right_) / (z * 2.0 * t * aspect) + centre.x;
  double fy = vitrel::Vector3d::Dot(d, axis_up_) / (z * 2.0 * t) + centre.y;
  out.x = static_cast<float>(vp.x + fx * vp.width);
  out.y = static_cast<float>(vp.y + (1.0 - fy) * vp.height);
  out.z = static_cast<float>(depth);
  return true;
}

// The inverse of WorldToScreenPoint: both use the same axes, centre and field of view, so a change
// to one has to be made in the other.
void MapCoreCamera::ScreenRay(float sx, float sy, vitrel::Vector3d& origin, vitrel::Vector3d& direction) {
  const vitrel::CameraViewport& vp = GetViewport();
  // An empty viewport counts as one pixel, which avoids a division by zero.
  double w = vp.width > 0 ? vp.width : 1;
  double h = vp.height > 0 ? vp.height : 1;
  vitrel::Vector2f centre = GetProjectionCenter();
  double fx = (sx - vp.x) / w - centre.x;
  double fy = (1.0 - (sy - vp.y) / h) - centre.y;
  double t = tan(GetFovy() / 2.0);
  direction = axis_forward_ + axis_right_ * (fx * 2.0 * t * GetAspect()) + axis_up_ * (fy * 2.0 * t);
  vitrel::Vector3d::Normalize(direction);
  origin = GetEyeWorld();
}

bool MapCoreCamera::ScreenToGround(float sx, float sy, double ground_z, vitrel::Vector3d& out) {
  vitrel::Vector3d origin;
  vitrel::Vector3d dir;
  ScreenRay(sx, sy, origin, dir);
  if (fabs(dir.z) < 1e-9) return false;
  // Distance along the unit ray: from height 100 with dir.z = -0.5 to ground 0 it is 200. A
  // negative value means the plane lies behind the eye.
  double t = (ground_z - origin.z) / dir.z;
  if (!(t >= 0.0) || !isfinite(t)) return false;
  out = vitrel::Vector3d(origin.x + dir.x * t, origin.y + dir.y * t, ground_z);
  return true;
}

vitrel::Vector2f MapCoreCamera::WorldToScreenDelta(const vitrel::Vector3d& world) {
  vitrel::Vector3f screen;
  // Unclipped, so a point beyond the far plane still gets its real offset.
  WorldToScreenPoint(world, screen, false);
  const vitrel::CameraViewport& vp = GetViewport();
  vitrel::Vector2f centre = GetProjectionCenter();
  vitrel::Vector2f out;
  out.x = screen.x - (vp.x + centre.x * vp.width);
  out.y = screen.y - (vp.y + (1.0f - centre.y) * vp.height);
  return out;
}

void MapCoreCamera::BuildPyramidA() {
  const double n = positioner_->GetFarValue();
  const double t = vitrel::Mathf::tan_(GetFovy() / 2.0f);
  // The far value is the negated distance, so the minus sign makes the depth positive: -300 gives
  // 100. With t = 1 and aspect 2 the half sizes there are 200 and 100.
  const double third = -n / 3.0;
  pyramid_a_.pyramid.Build(pyramid_a_.boxMin, pyramid_a_.boxMax, GetEyeWorld(), vitrel::Vector3d::FromFloat(GetUp()),
                           vitrel::Vector3d::FromFloat(GetRight()), vitrel::Vector3d::FromFloat(GetDirection()), third,
                           third * t * GetAspect(), third * t);
}

// Takes the full depth, but its half width is fixed, whatever the aspect; only the half height
// follows the field of view.
void MapCoreCamera::BuildPyramidB() {
  const double n = positioner_->GetFarValue();
  const double t = vitrel::Mathf::tan_(GetFovy() / 2.0f);
  pyramid_b_.pyramid.Build(pyramid_b_.boxMin, pyramid_b_.boxMax, GetEyeWorld(), vitrel::Vector3d::FromFloat(GetUp()),
                           vitrel::Vector3d::FromFloat(GetRight()), vitrel::Vector3d::FromFloat(GetDirection()), -n,
                           kPyramidBHalfWidth, -n * t);
}

// Finds where the view's bottom edge meets the ground and spans a wedge from the target towards
// the middle of that edge. Unlike A and B, its apex is the target and not the eye.
void MapCoreCamera::BuildPyramidC() {
  const vitrel::Vector3d e = GetEyeWorld();
  const vitrel::Vector3d target = GetTargetPoint();
  const vitrel::Vector3d r = vitrel::Vector3d::FromFloat(GetRight());
  const vitrel::Vector3d u = vitrel::Vector3d::FromFloat(GetUp());
  const vitrel::Vector3d f = vitrel::Vector3d::FromFloat(GetDirection());
  const double d = positioner_->GetDistance();
  const double t = vitrel::Mathf::tan_(GetFovy() / 2.0f);
  const vitrel::Vector2f centre = GetProjectionCenter();
  // The bottom corners of the view at the target's distance.
  const double h = 2.0 * d * t;
  const double w = GetAspect() * h;
  const vitrel::Vector3d c0 = e + f * d;
  const vitrel::Vector3d p1 = c0 - r * (w * centre.x) - u * (h * centre.y);
  const vitrel::Vector3d p2 = c0 + r * ((1.0 - centre.x) * w) - u * (h * centre.y);
  // Their rays down to the ground plane z = 0.
  const vitrel::Vector3d g1 = e + (p1 - e) * (-e.z / (p1.z - e.z));
  // The factor stretches the corner vector until it has dropped by the eye's height: eye at 100
  // and corner at 20 give -100 / -80 = 1.25. A corner level with the eye divides by zero, and the
  // finite check below catches the result.
  const vitrel::Vector3d g2 = e + (p2 - e) * (-e.z / (p2.z - e.z));
  vitrel::Vector3d along = g2 - g1;
  const double length = MapCoreLength(along);
  vitrel::Vector3d::Normalize(along);
  double half = length / 2.0;
  const vitrel::Vector3d middle = g1 + along * half;
  vitrel::Vector3d toMiddle = middle - target;
  const double lv = MapCoreLength(toMiddle);
  vitrel::Vector3d::Normalize(toMiddle);
  const double reach = MapCoreLength(vitrel::Vector3d(e.x, e.y, 0.0) - target);
  double radius = lv;
  // The wedge must reach at least as far as the point beneath the eye. The half width grows in
  // proportion, so the opening angle is kept: lv 50, half 40 and reach 100 give half 80. If lv is
  // 0, half turns non-finite and the wedge is not used.
  if (reach > lv) {
    radius = reach;
    half = half * reach / lv;
  }
  // Horizontal and perpendicular to toMiddle: (0, 1) gives (1, 0).
  vitrel::Vector3d side(toMiddle.y, -toMiddle.x, 0.0);
  vitrel::Vector3d::Normalize(side);
  const bool usable = MapCoreFinite(g1) && MapCoreFinite(g2) && isfinite(radius) && isfinite(half) &&
                      MapCoreFinite(toMiddle) && MapCoreFinite(side);
  if (!usable) {
    // A bottom edge that never meets the ground (a ray level with the
    // horizon or pointing up): the footprint is unknown, so the pyramid
    // keeps every box rather than dropping tiles it cannot judge.
    pyramid_c_.pyramid.Clear();
    pyramid_c_.boxMin = vitrel::Vector3d(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
    pyramid_c_.boxMax = vitrel::Vector3d(HUGE_VAL, HUGE_VAL, HUGE_VAL);
    return;
  }
  pyramid_c_.pyramid.Build(pyramid_c_.boxMin, pyramid_c_.boxMax, target, vitrel::Vector3d(0, 0, 1), side, toMiddle,
                           radius, half, -half);
}

// Answers from the pyramid and box of the last build; moving the camera does not refresh them.
int32_t MapCoreCamera::TestBoxPyramidA(const IntPoint3& boxMin, const IntPoint3& boxMax) const {
  return ViewPyramid::TestBox(pyramid_a_.pyramid, pyramid_a_.boxMin, pyramid_a_.boxMax, boxMin, boxMax);
}

int32_t MapCoreCamera::TestBoxPyramidB(const IntPoint3& boxMin, const IntPoint3& boxMax) const {
  return ViewPyramid::TestBox(pyramid_b_.pyramid, pyramid_b_.boxMin, pyramid_b_.boxMax, boxMin, boxMax);
}

int32_t MapCoreCamera::TestBoxPyramidC(const IntPoint3& boxMin, const IntPoint3& boxMax) const {
  return ViewPyramid::TestBox(pyramid_c_.pyramid, pyramid_c_.boxMin, pyramid_c_.boxMax, boxMin, boxMax);
}

// Works on a temporary copy, so this camera's own pose, view and matrices stay untouched and only
// the record changes.
void MapCoreCamera::FrustumAtDistance(double distance) {
  MapCoreCamera temp;
  temp.CopyFrom(*this);
  if (fabs(distance - temp.GetCameraDistance()) > kMapCoreDistanceEpsilon) {
    // The eye moves along the view direction; the view is looked at anew.
    vitrel::CameraPositioner& positioner = *temp.positioner_;
    // Target and frame axes are passed back unchanged; only the distance differs.
    positioner.SetFrame(positioner.GetTarget(), vitrel::Vector3d::FromFloat(positioner.GetAxisX()),
                        vitrel::Vector3d::FromFloat(positioner.GetAxisY()),
                        vitrel::Vector3d::FromFloat(positioner.GetAxisZ()), static_cast<float>(distance));
    temp.UpdateAxes();
    // Drops the copied record of the applied pose, so the call below is sure to set the view
    // again.
    temp.view_valid_ = false;
  }
  temp.ApplyPoseToView();
  // The frustum is read only after the pose has reached the view and the matrices have been
  // rebuilt from it.
  temp.UpdateMatrices();
  distance_frustum_.CopyFrom(temp.GetFrustum());
  distance_frustum_distance_ = distance;
}

void MapCoreCamera::UpdateDerived(double value) {
  // The order matters: pyramids A, B and C take their directions from the base camera, so the pose
  // has to be applied before they are built.
  ApplyPoseToView();
  UpdateMatrices();
  BuildPyramidA();
  BuildPyramidB();
  BuildPyramidC();
  derived_value_ = value;
}

vitrel::SmartPtr<vitrel::Camera> CloneRenderCamera(const vitrel::Camera& camera) {
  // The run-time type decides, so a map camera passed as a plain camera keeps its pose, map values
  // and pyramids.
  if (const auto* map = dynamic_cast<const MapCoreCamera*>(&camera)) return map->Clone();
  vitrel::SmartPtr<vitrel::Camera> copy = vitrel::MakeSmart<vitrel::Camera>(camera.GetMode());
  copy->CopyFrom(camera);
  return copy;
}

}  // namespace maco
