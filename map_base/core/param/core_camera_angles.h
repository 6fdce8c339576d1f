// The orbit angles of a map-core camera in degrees, as map-core code logs
// and compares them: the pitch, the elevation (90 minus the positioner's
// first angle) and the rotation.
#pragma once

namespace maco {

class MapCoreCamera;

float CameraPitchDegrees(const MapCoreCamera& camera);
float CameraElevationDegrees(const MapCoreCamera& camera);
float CameraRotationDegrees(const MapCoreCamera& camera);

}  // namespace maco
