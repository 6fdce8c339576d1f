// A map-core camera for line label tests: a 512 x 512 view of 45 degrees
// looking at a target from 1000 world units, at a chosen pitch, with its
// pixel unit set to the world size of a pixel at the target.
#pragma once

#include <math.h>

#include "map_base/core/camera/map_core_camera.h"

namespace line_label_test {

inline constexpr double kTargetX = 1000000.0;
inline constexpr double kTargetY = 1000000.0;
inline constexpr float kViewSize = 512.0f;
inline constexpr float kEyeDistance = 1000.0f;

inline void SetUpCamera(maco::MapCoreCamera& camera, float pitchDegrees) {
  const float fovy = static_cast<float>(M_PI / 4.0);
  camera.SetFieldOfView(fovy);
  camera.SetAspect(1.0f);
  camera.SetNear(1.0f);
  camera.SetFar(100000.0f);
  vitrel::CameraViewport viewport;
  viewport.width = static_cast<int16_t>(kViewSize);
  viewport.height = static_cast<int16_t>(kViewSize);
  camera.SetViewport(viewport);
  camera.SetTargetPoint(vitrel::Vector3d(kTargetX, kTargetY, 0.0));
  camera.SetOrbit(0.0f, pitchDegrees, 0.0f, -kEyeDistance, kEyeDistance);
  camera.SetPixelUnit(2.0f * kEyeDistance * tanf(fovy / 2.0f) / kViewSize);
  camera.UpdateDerived(0.0);
}

}  // namespace line_label_test
