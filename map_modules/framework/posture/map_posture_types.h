// The small types of a map posture: the change sources a frame records, the
// scene kinds, the construction flag of a detached posture, and the
// read-out of a posture's values for logs and tests.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/i_map_posture.h"

namespace veld {

// Change sources recorded by setChangeFlags.
enum MapPostureChangeFlag : int32_t {
  kPostureChangeMessage = 1,
  kPostureChangeGesture = 2,
  kPostureChangeAnimation = 4,
  kPostureChangeNavigation = 8,
};

// Scene kinds of a posture (switchCameraScene / changeSceneType).
enum MapPostureSceneType : uint32_t {
  kPostureSceneNormal = 0,
  kPostureSceneRealCity = 1,
  kPostureSceneIndoor = 3,  // the globe camera
};

// Construction flag: take a private clone of the view's camera set.
inline constexpr int32_t kPostureFlagDetached = 0x1;

// A read-out of the posture's values (values()), for logs and tests.
struct MapPostureValues {
  double centerX = 0.0;
  double centerY = 0.0;
  double centerZ = 0.0;
  float zoomLevel = -1.0f;
  float minZoomLevel = 3.0f;
  float maxZoomLevel = 20.0f;
  float pitch = -1.0f;     // camera pitch, degrees
  float mapAngle = -1.0f;  // map rotation, degrees in [0, 360)
  float yaw = 0.0f;
  float projectionCenterX = 0.0f;  // pixels
  float projectionCenterY = 0.0f;
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
  float zoomScale = 1.0f;  // the map zoom scale
  float skyHeight = -1.0f;
  float nakeEyeCenter[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  MapPostureRect movableArea;
  MapScreenAdapter screenAdapter;
  bool cameraPosAnchor = false;
  bool cameraSwitch = false;
  bool userTilt = false;
  int32_t gestureDepth = 0;  // OnGestureBegin minus OnGestureEnd
  int32_t state = 0;         // operation state (1 and 4: posture messages skip)
  int32_t mode = 0;          // 1 blocks navigation states
  uint32_t sceneType = kPostureSceneNormal;
  int32_t cameraType = 0;
  int32_t changeFlags = 0;
  int64_t refreshCount = 0;  // camera refreshes
};

}  // namespace veld
