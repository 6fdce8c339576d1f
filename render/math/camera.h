// The render camera: turns a view posture (eye, target, up, field of view,
// clip distances) into view, projection and view-projection matrices and
// their inverses, keeps the culling frustum, and converts between world,
// camera-local and screen coordinates. World positions are double
// precision; the camera works in floats around the origin of its attached
// pose (world = origin + local).
#pragma once

#include <stdint.h>

#include <memory>

#include "render/base/cached_object.h"
#include "render/math/camera_pose.h"
#include "render/math/math.h"

namespace vitrel {

// Cached object with one owned attachment (the camera pose).
class CameraBase : public CachedObject {
 public:
  CameraBase() = default;
  ~CameraBase() override;
  CameraBase(const CameraBase&) = delete;
  CameraBase& operator=(const CameraBase&) = delete;

  // Forwards the origin to the attachment's SetOrigin (nothing without one).
  virtual void AttachmentQuery(const Vector3d& origin);
  // The attachment's origin; (0, 0, 0) without an attachment.
  virtual Vector3d GetOrigin() const;

  // Destroys the previous attachment and takes ownership of `pose`.
  void SetAttachment(std::unique_ptr<CameraPoseBase> pose);
  CameraPoseBase* GetAttachment() const { return attachment_.get(); }

 private:
  std::unique_ptr<CameraPoseBase> attachment_;
};

struct CameraViewport {
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 1;
  int16_t height = 1;
  float min_depth = 0.0f;
  float max_depth = 1.0f;
};

class Camera : public CameraBase {
 public:
  // Change flags.
  static constexpr int32_t kViewChanged = 0x1;
  static constexpr int32_t kProjectionChanged = 0x10;
  static constexpr int32_t kMatricesChanged = 0x100;
  // The left-handed mode.
  static constexpr int32_t kModeLeftHanded = 0;

  // Mode 0 is left-handed, any other value right-handed. Looks from (0,0,0)
  // at (0,0,1) with up (0,1,0); fovy pi/4, aspect 2, near 1, far 1000.
  explicit Camera(int32_t mode = 0);
  ~Camera() override;

  // Copies mode, viewports, parameters, vectors, matrices, frustum and flags
  // (not the attachment).
  virtual void CopyFrom(const Camera& other);

  // World point to screen: x, y in pixels, z the depth. With `clip` a point
  // outside the depth range gives (-10000, -10000, -10000) and false.
  virtual bool LocalToScreen(Vector3f& out, const Vector3f& local, bool clip);
  virtual bool WorldToScreen(Vector3f& out, const Vector3d& world, bool clip);
  // Screen point to the point of the ray at height `altitude` (local z).
  virtual void ScreenToLocal(Vector3f& out, const Vector2f& screen, float altitude);
  virtual void ScreenToWorld(Vector3d& out, const Vector2f& screen, float altitude);
  virtual Vector3f WorldToLocal(double x, double y, double z) const;
  virtual Vector3d LocalToWorld(const Vector3f& local) const;
  // Eight corners: at nearDistance then farDistance, each (right, top),
  // (left, top), (left, bottom), (right, bottom). Uses the stored vectors.
  virtual void GetFrustumCorners(Vector3f out[8], float near_distance, float far_distance) const;
  // Rebuilds the projection when its flag is set.
  virtual void UpdateProjection();

  Vector2f WorldToLocal2D(double x, double y) const;

  void LookAt(const Vector3f& eye, const Vector3f& target, const Vector3f& up);
  void SetPerspective(float fovy, float aspect, float near_plane, float far_plane);
  // Brings the matrices and the frustum up to date (nothing when no flag is
  // set).
  void UpdateMatrices();

  // Single-value setters: store only a change of more than 1e-8, then mark
  // the projection and matrices changed.
  void SetFovy(float fovy);
  void SetAspect(float aspect);
  void SetNear(float near_plane);
  void SetFar(float far_plane);
  void SetProjectionCenter(float cx, float cy);
  void SetViewport(const CameraViewport& viewport) { viewport_ = viewport; }
  void SetSecondViewport(const CameraViewport& viewport) { viewport2_ = viewport; }

  int32_t GetMode() const { return mode_; }
  int32_t GetFlags() const { return flags_; }
  const CameraViewport& GetViewport() const { return viewport_; }
  const CameraViewport& GetSecondViewport() const { return viewport2_; }
  float GetFovy() const { return fovy_; }
  float GetAspect() const { return aspect_; }
  float GetNear() const { return near_; }
  float GetFar() const { return far_; }
  Vector2f GetProjectionCenter() const { return Vector2f{center_x_, center_y_}; }
  const Vector3f& GetRight() const { return right_; }
  const Vector3f& GetUp() const { return up_; }
  // Points from the eye towards the target.
  const Vector3f& GetDirection() const { return direction_; }
  const Vector3f& GetEyePosition() const { return eye_; }
  const Matrix4x4f& GetViewMatrix() const { return view_; }
  const Matrix4x4f& GetWorldMatrix() const { return world_; }
  const Matrix4x4f& GetProjectionMatrix() const { return proj_; }
  const Matrix4x4f& GetInvProjectionMatrix() const { return inv_proj_; }
  const Matrix4x4f& GetViewProjMatrix() const { return view_proj_; }
  const Matrix4x4f& GetInvViewProjMatrix() const { return inv_view_proj_; }
  const Frustum& GetFrustum() const { return frustum_; }

 private:
  void LogNonFiniteScreenToLocal(const Vector2f& screen, const Vector3f& out, float altitude,
                                 const Vector3f& near_point, const Vector3f& far_point) const;

  int32_t flags_ = 0x111;
  int32_t mode_;
  CameraViewport viewport_;
  CameraViewport viewport2_;
  float fovy_ = 0.785398f;
  float aspect_ = 2.0f;
  float near_ = 1.0f;
  float far_ = 1000.0f;
  float center_x_ = 0.5f;
  float center_y_ = 0.5f;
  Vector3f right_;
  Vector3f up_;
  Vector3f direction_;
  Vector3f eye_;
  Matrix4x4f view_;
  Matrix4x4f world_;
  Matrix4x4f proj_;
  Matrix4x4f inv_proj_;
  Matrix4x4f view_proj_;
  Matrix4x4f inv_view_proj_;
  Frustum frustum_;
};

}  // namespace vitrel
