// Copies of a render camera's view, projection, view-projection and inverse
// view-projection matrices, taken by the camera control at the end of each
// matrix update, so that readers get the matrices of the last update
// without touching the render camera.
#pragma once

#include "render/math/math.h"

namespace maco {
class MapCoreCamera;
}

class CamViewMatrices {
 public:
  // All four start as identities.
  CamViewMatrices();

  // Brings the camera's projection and matrices up to date and copies them.
  void capture(maco::MapCoreCamera& camera);
  // Brings the camera's matrices up to date and copies them, with
  // `projection` in place of the camera's projection matrix.
  void captureWithProjection(maco::MapCoreCamera& camera, const vitrel::Matrix4x4f& projection);

  const vitrel::Matrix4x4f& getViewMatrix() const { return m_view; }
  const vitrel::Matrix4x4f& getProjectionMatrix() const { return m_proj; }
  const vitrel::Matrix4x4f& getViewProjMatrix() const { return m_viewProj; }
  const vitrel::Matrix4x4f& getInvViewProjMatrix() const { return m_invViewProj; }

 private:
  vitrel::Matrix4x4f m_view;
  vitrel::Matrix4x4f m_proj;
  vitrel::Matrix4x4f m_viewProj;
  vitrel::Matrix4x4f m_invViewProj;
};
