/*
 * Maintains the camera's matrices lazily and uses them to convert points between local, world and
 * screen space. LookAt rebuilds the view side at once, while the projection setters only store
 * values and raise change flags. UpdateMatrices then rebuilds what depends on them, and the
 * conversions between screen and local space call it first. The matrix getters do not, so code
 * reading a matrix after a change has to call UpdateMatrices itself. Points are treated as row
 * vectors: view comes before projection in products, and the translation sits in elements 12 to
 * 14.
 */
#include "render/math/camera.h"

#include <math.h>

#include "render/base/log.h"

namespace vitrel {

// ---------------------------------------------------------------------------
// CameraBase

CameraBase::~CameraBase() = default;

void CameraBase::SetAttachment(std::unique_ptr<CameraPoseBase> pose) { attachment_ = std::move(pose); }

void CameraBase::AttachmentQuery(const Vector3d& origin) {
  if (attachment_ != nullptr) attachment_->SetOrigin(origin);
}

Vector3d CameraBase::GetOrigin() const {
  // A zero origin makes local and world coordinates coincide.
  if (attachment_ == nullptr) return Vector3d(0, 0, 0);
  return attachment_->GetOrigin();
}

// ---------------------------------------------------------------------------
// Camera

Camera::Camera(int32_t mode)
    : mode_(mode),
      view_(Matrix4x4f::Identity()),
      world_(Matrix4x4f::Identity()),
      proj_(Matrix4x4f::Identity()),
      inv_proj_(Matrix4x4f::Identity()),
      view_proj_(Matrix4x4f::Identity()),
      inv_view_proj_(Matrix4x4f::Identity()) {
  LookAt(Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0));
  fovy_ = Mathf::kPi / 4;
  aspect_ = 2.0f;
  near_ = 1.0f;
  far_ = 1000.0f;
  // Together with the flags LookAt raises, everything is now pending: the projection and the
  // combined matrices stay identity until the first UpdateMatrices.
  flags_ |= kProjectionChanged | kMatricesChanged;
}

Camera::~Camera() = default;

void Camera::CopyFrom(const Camera& o) {
  if (&o == this) return;
  mode_ = o.mode_;
  viewport_ = o.viewport_;
  viewport2_ = o.viewport2_;
  fovy_ = o.fovy_;
  aspect_ = o.aspect_;
  near_ = o.near_;
  far_ = o.far_;
  center_x_ = o.center_x_;
  center_y_ = o.center_y_;
  right_ = o.right_;
  up_ = o.up_;
  direction_ = o.direction_;
  eye_ = o.eye_;
  view_ = o.view_;
  world_ = o.world_;
  proj_ = o.proj_;
  inv_proj_ = o.inv_proj_;
  view_proj_ = o.view_proj_;
  inv_view_proj_ = o.inv_view_proj_;
  frustum_.CopyFrom(o.frustum_);
  // The flags travel with the matrices, so a change still pending in the source stays pending here
  // and is rebuilt from the copied parameters.
  flags_ = o.flags_;
}

void Camera::LookAt(const Vector3f& eye, const Vector3f& target, const Vector3f& up) {
  if (mode_ == 0) {
    Matrix4x4f::LookAtLH(view_, eye, target, up);
  } else {
    Matrix4x4f::LookAtRH(view_, eye, target, up);
  }
  // The camera axes are the columns of the view matrix's rotation part, hence the stride of 4. The
  // third column points forward in left-handed mode and backward in right-handed mode, so it is
  // negated there to keep direction_ pointing at the target.
  const float* m = view_.m;
  right_ = Vector3f(m[0], m[4], m[8]);
  up_ = Vector3f(m[1], m[5], m[9]);
  Vector3f f(m[2], m[6], m[10]);
  direction_ = mode_ == 0 ? f : -f;
  // The inverse of the view matrix places the camera in local space, so its translation is the eye
  // position. If the view cannot be inverted, the identity fallback makes eye_ (0, 0, 0).
  if (!Matrix4x4f::Invert(world_, view_)) world_ = Matrix4x4f::Identity();
  eye_ = Vector3f(world_.m[12], world_.m[13], world_.m[14]);
  flags_ |= kViewChanged | kMatricesChanged;
}

// Stores and flags unconditionally, so each call costs a projection rebuild even with unchanged
// values.
void Camera::SetPerspective(float fovy, float aspect, float near_plane, float far_plane) {
  fovy_ = fovy;
  aspect_ = aspect;
  near_ = near_plane;
  far_ = far_plane;
  flags_ |= kProjectionChanged | kMatricesChanged;
}

namespace {

bool CameraStoreIfChanged(float& field, float value) {
  // At 1.0 and above, neighbouring floats are further apart than 1e-8, so there every change
  // counts; the threshold only filters tiny differences between small values. A NaN value fails
  // the comparison and is not stored.
  if (fabsf(field - value) > 1e-8f) {
    field = value;
    return true;
  }
  return false;
}

}  // namespace

void Camera::SetFovy(float fovy) {
  if (CameraStoreIfChanged(fovy_, fovy)) flags_ |= kProjectionChanged | kMatricesChanged;
}

void Camera::SetAspect(float aspect) {
  if (CameraStoreIfChanged(aspect_, aspect)) flags_ |= kProjectionChanged | kMatricesChanged;
}

void Camera::SetNear(float near_plane) {
  if (CameraStoreIfChanged(near_, near_plane)) flags_ |= kProjectionChanged | kMatricesChanged;
}

void Camera::SetFar(float far_plane) {
  if (CameraStoreIfChanged(far_, far_plane)) flags_ |= kProjectionChanged | kMatricesChanged;
}

void Camera::SetProjectionCenter(float cx, float cy) {
  bool changed = CameraStoreIfChanged(center_x_, cx);
  // The call stands left of || so that center_y_ is stored even when center_x_ has already
  // changed; the other way round, short-circuiting would skip it.
  changed = CameraStoreIfChanged(center_y_, cy) || changed;
  if (changed) flags_ |= kProjectionChanged | kMatricesChanged;
}

void Camera::UpdateProjection() {
  if ((flags_ & kProjectionChanged) == 0) return;
  // Size of the near plane window, which the projection centre then splits around the view axis.
  // With the defaults h = 2 * 1 * tan(pi/8) = 0.828 and w = 1.657, so a centre of 0.5 gives left
  // -0.828 and right 0.828. A center_x_ of 0.25 would give -0.414 and 1.243.
  float h = 2.0f * near_ * Mathf::tan_(fovy_ / 2.0f);
  float w = h * aspect_;
  float left = -w * center_x_;
  float right = left + w;
  float bottom = -h * center_y_;
  float top = bottom + h;
  if (mode_ == 0) {
    Matrix4x4f::PerspectiveOffCenterLH(proj_, left, right, bottom, top, near_, far_);
  } else {
    Matrix4x4f::PerspectiveOffCenterRH(proj_, left, right, bottom, top, near_, far_);
  }
  if (!Matrix4x4f::Invert(inv_proj_, proj_)) inv_proj_ = Matrix4x4f::Identity();
  // Clears only its own flag: kMatricesChanged must survive a direct call, or UpdateMatrices would
  // return early with an old view-projection.
  flags_ &= ~kProjectionChanged;
}

void Camera::UpdateMatrices() {
  if (flags_ == 0) return;
  // Has to run before the product below, which reads proj_.
  UpdateProjection();
  Matrix4x4f::Multiply(view_proj_, view_, proj_);
  if (!Matrix4x4f::Invert(inv_view_proj_, view_proj_)) inv_view_proj_ = Matrix4x4f::Identity();
  // With a pose attached, the frustum is also given the world origin; otherwise it is built from
  // the local matrix alone.
  if (GetAttachment() != nullptr) {
    frustum_.FromWorld(view_proj_, GetOrigin());
  } else {
    frustum_.FromMatrix(view_proj_);
  }
  flags_ = 0;
}

bool Camera::LocalToScreen(Vector3f& out, const Vector3f& local, bool clip) {
  UpdateMatrices();
  Vector3f ndc = Matrix4x4f::ProjectPoint(view_proj_, local);
  // Only depth is tested, with a small tolerance around 0 to 1. A point beyond the sides still
  // returns true, with pixels outside the viewport.
  if (clip && (ndc.z < -0.00001f || ndc.z > 1.00001f)) {
    out = Vector3f(-10000.0f, -10000.0f, -10000.0f);
    return false;
  }
  // Maps -1..1 to pixels; y is flipped because screen y grows downwards. In an 800 by 600 viewport
  // at (0, 0), ndc (0, 1) becomes (400, 0).
  out.x = (ndc.x + 1.0f) / 2.0f * viewport_.width + viewport_.x;
  out.y = (1.0f - (ndc.y + 1.0f) / 2.0f) * viewport_.height + viewport_.y;
  out.z = ndc.z;
  return true;
}

bool Camera::WorldToScreen(Vector3f& out, const Vector3d& world, bool clip) {
  return LocalToScreen(out, WorldToLocal(world.x, world.y, world.z), clip);
}

void Camera::ScreenToLocal(Vector3f& out, const Vector2f& screen, float altitude) {
  UpdateMatrices();
  // Inverse of the pixel mapping in LocalToScreen, including the y flip.
  float nx = (screen.x - viewport_.x) / viewport_.width * 2.0f - 1.0f;
  float ny = -(screen.y - viewport_.y) / viewport_.height * 2.0f + 1.0f;
  Vector3f near_point = Matrix4x4f::ProjectPoint(inv_view_proj_, Vector3f(nx, ny, viewport_.min_depth));
  Vector3f far_point = Matrix4x4f::ProjectPoint(inv_view_proj_, Vector3f(nx, ny, viewport_.max_depth));
  // Fraction of the way from the near to the far point at which the ray meets the altitude: near z
  // 100, far z -900 and altitude 0 give t = 0.1. It is not clamped, so an altitude outside that
  // span yields a point on the extended line.
  float t = (near_point.z - altitude) / (near_point.z - far_point.z);
  out.x = near_point.x + t * (far_point.x - near_point.x);
  out.y = near_point.y + t * (far_point.y - near_point.y);
  out.z = altitude;
  // A ray parallel to the altitude plane divides by zero above and ends up here. The values are
  // logged, and `out` keeps them as computed.
  if (!isfinite(altitude) || !isfinite(out.x) || !isfinite(out.y)) {
    LogNonFiniteScreenToLocal(screen, out, altitude, near_point, far_point);
  }
}

void Camera::ScreenToWorld(Vector3d& out, const Vector2f& screen, float altitude) {
  Vector3f local;
  ScreenToLocal(local, screen, altitude);
  out = LocalToWorld(local);
}

Vector3f Camera::WorldToLocal(double x, double y, double z) const {
  Vector3d origin = GetOrigin();
  // Subtracts in double and narrows afterwards. For x = 12000000.25 and origin 12000000 this keeps
  // 0.25, which a float of that size could not hold.
  return Vector3f(static_cast<float>(x - origin.x), static_cast<float>(y - origin.y), static_cast<float>(z - origin.z));
}

Vector3d Camera::LocalToWorld(const Vector3f& local) const {
  Vector3d origin = GetOrigin();
  return Vector3d(origin.x + local.x, origin.y + local.y, origin.z + local.z);
}

Vector2f Camera::WorldToLocal2D(double x, double y) const {
  Vector3d origin = GetOrigin();
  return Vector2f{static_cast<float>(x - origin.x), static_cast<float>(y - origin.y)};
}

void Camera::GetFrustumCorners(Vector3f out[8], float near_distance, float far_distance) const {
  const float distances[2] = {near_distance, far_distance};
  // Works from the stored parameters and vectors, not the matrices, so setter changes take effect
  // here without UpdateMatrices. The centre splits the window as in UpdateProjection: with the
  // defaults, d = 10 puts the corners 8.28 to either side and 4.14 above and below the axis.
  float tan_half = Mathf::tan_(fovy_ / 2.0f);
  for (int i = 0; i < 2; ++i) {
    float d = distances[i];
    float h = 2.0f * d * tan_half;
    float w = h * aspect_;
    Vector3f centre = eye_ + direction_ * d;
    Vector3f right_off = right_ * ((1.0f - center_x_) * w);
    Vector3f left_off = right_ * (-center_x_ * w);
    Vector3f top_off = up_ * ((1.0f - center_y_) * h);
    Vector3f bottom_off = up_ * (-center_y_ * h);
    out[i * 4 + 0] = centre + right_off + top_off;
    out[i * 4 + 1] = centre + left_off + top_off;
    out[i * 4 + 2] = centre + left_off + bottom_off;
    out[i * 4 + 3] = centre + right_off + bottom_off;
  }
}

void Camera::LogNonFiniteScreenToLocal(const Vector2f& screen, const Vector3f& out, float altitude, const Vector3f& np,
                                       const Vector3f& fp) const {
  // ScreenToLocal has just updated the matrices, so these are the ones it used. Each bracket
  // prints four consecutive elements, and the arguments must stay in the order and types of the
  // format string.
  const float* iv = inv_view_proj_.m;
  const float* pr = proj_.m;
  const float* vw = view_.m;
  VITREL_LOGI(kLogTagCore,
              "ScreenToLocal screen[%f %f] local[%f %f %f] altitude[%f] m_viewport[%d %d %d %d %f %f] "
              "nearPoint[%f %f %f] farPoint[%f %f %f] "
              "m_invVPMatrix[[%f %f %f %f][%f %f %f %f][%f %f %f %f][%f %f %f %f]] "
              "m_projMatrix[[%f %f %f %f][%f %f %f %f][%f %f %f %f][%f %f %f %f]]"
              "[m_zn(%f) m_zf(%f) m_fovy(%f) m_aspect(%f) m_projCenter[%f %f]] "
              "m_viewMatrix[[%f %f %f %f][%f %f %f %f][%f %f %f %f][%f %f %f %f]]",
              screen.x, screen.y, out.x, out.y, out.z, altitude, viewport_.x, viewport_.y, viewport_.width,
              viewport_.height, viewport_.min_depth, viewport_.max_depth, np.x, np.y, np.z, fp.x, fp.y, fp.z, iv[0],
              iv[1], iv[2], iv[3], iv[4], iv[5], iv[6], iv[7], iv[8], iv[9], iv[10], iv[11], iv[12], iv[13], iv[14],
              iv[15], pr[0], pr[1], pr[2], pr[3], pr[4], pr[5], pr[6], pr[7], pr[8], pr[9], pr[10], pr[11], pr[12],
              pr[13], pr[14], pr[15], near_, far_, fovy_, aspect_, center_x_, center_y_, vw[0], vw[1], vw[2], vw[3],
              vw[4], vw[5], vw[6], vw[7], vw[8], vw[9], vw[10], vw[11], vw[12], vw[13], vw[14], vw[15]);
}

}  // namespace vitrel
