// The frame bookkeeping of a map posture: what the view's logic frame and
// its message functors record on the posture besides the camera (operation
// state and mode, change flags, gesture depth, the switches the functors
// set, touch and refresh counts), taking it over from a snapshot, and the
// read-out of all the posture's values.
#pragma once

#include <stdint.h>

#include "map_modules/framework/posture/map_posture_types.h"

namespace veld {

struct MapPostureState;
class MapPostureQueries;

struct MapPostureFrameRecord {
  MapPostureFrameRecord(const MapPostureState& postureState, const MapPostureQueries& postureQueries)
      : m_state(postureState), m_queries(postureQueries) {}
  MapPostureFrameRecord(const MapPostureFrameRecord&) = delete;
  MapPostureFrameRecord& operator=(const MapPostureFrameRecord&) = delete;

  // Counts the gesture and tells the camera.
  void OnGestureBegin();
  void OnGestureEnd();
  // Raw touch events: counted for the gesture statistics.
  void handleTouch(const void* touch);
  // Brings the render camera up to date with the camera values (counted).
  void refreshCamera();
  // The map and globe cameras have no switch and no naked-eye projection of
  // their own: both are only kept for the read-out.
  void setCameraSwitch(bool on) { cameraSwitch = on; }
  void setNakeEyeProjectionCenterPercent(float a, float b, float c, float d);
  // The bookkeeping of `snapshot`; with `keepFlags` the change flags stay.
  void takeFrom(const MapPostureFrameRecord& snapshot, bool keepFlags);
  // A read-out of the current values.
  const MapPostureValues& values() const;

  bool animation = false;  // a posture driven by animations
  int32_t state = 0;
  int32_t mode = 0;
  int32_t changeFlags = 0;
  int32_t gestureDepth = 0;
  bool cameraPosAnchor = false;
  bool cameraSwitch = false;
  bool userTilt = false;
  float nakeEye[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int64_t touchCount = 0;
  int64_t refreshCount = 0;

 private:
  const MapPostureState& m_state;
  const MapPostureQueries& m_queries;
  mutable MapPostureValues m_readout;
};

}  // namespace veld
