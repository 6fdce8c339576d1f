// The per-frame derivation of a map camera control: the steps that turn its
// posture values into the render camera (zoom limits and field of view,
// camera distance and orbit, far point, near and far planes, projection
// centre, matrices, sky row) in the order of a recalculation, and the
// setting of centre and zoom. Each step works on the control's parameter
// block and render camera and calls the control's own operations where a
// kind of control may differ (the globe overrides several), so a
// recalculation dispatches exactly as the control's interface does.
#pragma once

#include "map_modules/camera/zv_camera_types.h"

class CZvMapCameraControl;
class CamLevelTables;
class CamViewMatrices;

class CamPoseSteps {
 public:
  // applyZoomLimits, updateDistance, updateFarPoint, updateMatrices (with
  // high pitch), updateSky, updateViewBounds (with the sky row), then the
  // render camera's derived values.
  static void recalculate(CZvMapCameraControl& control);
  // Centre again at the current zoom, then distance, matrices (without far
  // point) and view bounds.
  static void refresh(CZvMapCameraControl& control);

  // Sky hidden, high-pitch mode from the pitch threshold, field of view of
  // the zoom, pitch clamped to the limit at the render camera's zoom.
  static void applyZoomLimits(CZvMapCameraControl& control);
  // fieldOfView := the table value at zoomLevel (also on the render camera).
  static void updateFieldOfView(CZvMapCameraControl& control);
  // The same at the render camera's zoom.
  static void refreshFieldOfView(CZvMapCameraControl& control);
  // Previous zoom level of the parameter block and the render camera.
  static void setPreviousZoomLevel(CZvMapCameraControl& control, float level);
  // Camera distance from the focal length and pixels per unit; the render
  // camera orbits the target at that distance.
  static void updateDistance(CZvMapCameraControl& control);
  // The table's far point, ahead of the target by the far value less the
  // ground behind it under the bottom screen edge.
  static vitrel::Vector3d computeFarPoint(CZvMapCameraControl& control);
  // When high pitch: farPoint := the far point of the live view (at least
  // where a flat camera's far plane meets the ground) and its distance.
  static void updateFarPoint(CZvMapCameraControl& control);
  static void setNearFar(CZvMapCameraControl& control, double far);
  // View from the camera's pose and projection centre (forced to the middle,
  // or shifted for a naked-eye eye) to the render camera.
  static void Update(CZvMapCameraControl& control, CameraControlParam& param);
  // Far plane, the control's Update, the matrix copies (into `matrices`)
  // and the pixel unit at the projection-centre row.
  static void updateMatrices(CZvMapCameraControl& control, CamViewMatrices& matrices, bool withFar);
  // Sky row and horizon distance of the far point; the sky height published
  // to the engine parameters.
  static void updateSky(CZvMapCameraControl& control, const CamLevelTables& tables);

  // The first step of setting the centre: `zoom`, kept within the zoom
  // limits, goes to the render camera and the parameters. Returns `point`
  // with each axis that is not finite taken from the current centre.
  static vitrel::Vector3d takeZoomAndCenter(CZvMapCameraControl& control, const vitrel::Vector3d& point, float zoom);
  // Zoom clamped, centre kept inside the world (x wrapped, y held so that
  // the viewport stays on the map), target and centre forms set.
  static void setCenter(CZvMapCameraControl& control, const vitrel::Vector3d& point, float zoom);
};
