/*
 * Refreshes a render camera before copying its matrices, so the copies hold that moment's state
 * until the next capture.
 */
#include "map_modules/camera/zv_camera_view_matrices.h"

#include "map_base/core/camera/map_core_camera.h"

CamViewMatrices::CamViewMatrices()
    : m_view(vitrel::Matrix4x4f::Identity()),
      m_proj(vitrel::Matrix4x4f::Identity()),
      m_viewProj(vitrel::Matrix4x4f::Identity()),
      m_invViewProj(vitrel::Matrix4x4f::Identity()) {}

void CamViewMatrices::capture(maco::MapCoreCamera& camera) {
  camera.UpdateProjection();
  camera.UpdateMatrices();
  m_view = camera.GetViewMatrix();
  m_proj = camera.GetProjectionMatrix();
  m_viewProj = camera.GetViewProjMatrix();
  m_invViewProj = camera.GetInvViewProjMatrix();
}

// Does not refresh the camera's projection first. The view-projection pair still comes from the
// camera, so it need not equal `projection` combined with the view matrix.
void CamViewMatrices::captureWithProjection(maco::MapCoreCamera& camera, const vitrel::Matrix4x4f& projection) {
  camera.UpdateMatrices();
  m_proj = projection;
  m_view = camera.GetViewMatrix();
  m_viewProj = camera.GetViewProjMatrix();
  m_invViewProj = camera.GetInvViewProjMatrix();
}
