/*
 * Reads the positioner's angles in radians on each call and returns them in degrees, without
 * wrapping them into a range.
 */
#include "map_base/core/param/core_camera_angles.h"

#include "map_base/core/camera/map_core_camera.h"

namespace maco {

namespace {

constexpr double kOrbitRadToDeg = 57.295779513082195;

}  // namespace

float CameraPitchDegrees(const MapCoreCamera& camera) {
  return static_cast<float>(camera.GetPositioner().GetThirdAngle() * kOrbitRadToDeg);
}

float CameraElevationDegrees(const MapCoreCamera& camera) {
  // A first angle of 0.5236 (30 degrees) gives an elevation of 60.
  return static_cast<float>(90.0 - camera.GetPositioner().GetFirstAngle() * kOrbitRadToDeg);
}

float CameraRotationDegrees(const MapCoreCamera& camera) {
  return static_cast<float>(camera.GetPositioner().GetMiddleAngle() * kOrbitRadToDeg);
}

}  // namespace maco
