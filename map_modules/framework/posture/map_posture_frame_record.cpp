/*
 * Keeps a posture's per-frame bookkeeping next to the camera and gathers both into one read-out.
 * Gesture and refresh calls update a counter here and pass the event on to the camera when there
 * is one, so counting goes on without a camera. The read-out takes camera values through the
 * queries object and from the camera itself, and the rest from the shared posture state and this
 * record; taking over a snapshot touches this record only.
 */
#include "map_modules/framework/posture/map_posture_frame_record.h"

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/framework/posture/map_posture_queries.h"
#include "map_modules/framework/posture/map_posture_state.h"

// Information lines of the posture: only while the posture log is on.
#define POSTURE_RECORD_LOGI(...)                                                                                 \
  do {                                                                                                           \
    if (m_state.logOn()) ::veld::MapLogPrint(::veld::kMapLogInfo, kPostureTag, __func__, __LINE__, __VA_ARGS__); \
  } while (0)

namespace veld {

void MapPostureFrameRecord::OnGestureBegin() {
  ++gestureDepth;
  if (CZvMapCameraControl* camera = m_state.camera()) camera->onGestureBegin();
  POSTURE_RECORD_LOGI("[this=%p][engineid=%d]notify camera gesture begin!", m_state.owner, m_state.engineId);
}

void MapPostureFrameRecord::OnGestureEnd() {
  // The depth stops at 0, so an end without a begin cannot drive it negative and upset later
  // pairs; the camera is told of the end even then.
  if (gestureDepth > 0) --gestureDepth;
  if (CZvMapCameraControl* camera = m_state.camera()) camera->onGestureEnd();
  POSTURE_RECORD_LOGI("[this=%p][engineid=%d]notify camera gesture end!", m_state.owner, m_state.engineId);
}

void MapPostureFrameRecord::handleTouch(const void* touch) {
  if (touch != nullptr) ++touchCount;
}

void MapPostureFrameRecord::refreshCamera() {
  ++refreshCount;
  if (CZvMapCameraControl* camera = m_state.camera()) camera->refresh();
}

void MapPostureFrameRecord::setNakeEyeProjectionCenterPercent(float a, float b, float c, float d) {
  nakeEye[0] = a;
  nakeEye[1] = b;
  nakeEye[2] = c;
  nakeEye[3] = d;
}

// `animation`, `touchCount` and `refreshCount` are not taken over and stay this record's own.
void MapPostureFrameRecord::takeFrom(const MapPostureFrameRecord& snapshot, bool keepFlags) {
  state = snapshot.state;
  mode = snapshot.mode;
  gestureDepth = snapshot.gestureDepth;
  cameraPosAnchor = snapshot.cameraPosAnchor;
  cameraSwitch = snapshot.cameraSwitch;
  userTilt = snapshot.userTilt;
  for (int32_t i = 0; i < 4; ++i) nakeEye[i] = snapshot.nakeEye[i];
  if (!keepFlags) changeFlags = snapshot.changeFlags;
}

// Rebuilds the one `m_readout` member on each call and returns a reference to it, so a later call
// overwrites what an earlier caller still holds; copy the result to keep it.
const MapPostureValues& MapPostureFrameRecord::values() const {
  MapPostureValues& v = m_readout;
  // Starting from defaults matters where a value is filled conditionally: without a camera
  // `skyHeight` keeps its default instead of the value of the previous call.
  v = MapPostureValues();
  m_queries.getMapCenter(v.centerX, v.centerY, v.centerZ);
  v.zoomLevel = m_queries.getZoomLevel();
  v.minZoomLevel = m_queries.getMinZoomLevel();
  v.maxZoomLevel = m_queries.getMaxZoomLevel();
  v.pitch = m_queries.getPitchAngle();
  v.mapAngle = m_queries.getRollAngle();
  m_queries.getProjectionCenter(v.projectionCenterX, v.projectionCenterY);
  m_queries.getScreenSize(v.screenWidth, v.screenHeight);
  v.zoomScale = m_state.mapZoomScale;
  if (CZvMapCameraControl* camera = m_state.camera()) v.skyHeight = camera->param().winSkyHeight;
  for (int32_t i = 0; i < 4; ++i) v.nakeEyeCenter[i] = nakeEye[i];
  v.movableArea = m_state.movableArea;
  const MapScreenAdapterParam& adapter = m_state.screenAdapter;
  v.screenAdapter.type = adapter.screenType;
  v.screenAdapter.x = adapter.use_nx;
  v.screenAdapter.y = adapter.use_ny;
  v.screenAdapter.width = adapter.width;
  v.screenAdapter.height = adapter.height;
  v.cameraPosAnchor = cameraPosAnchor;
  v.cameraSwitch = cameraSwitch;
  v.userTilt = userTilt;
  v.gestureDepth = gestureDepth;
  v.state = state;
  v.mode = mode;
  v.sceneType = m_state.sceneType;
  v.cameraType = m_state.getCurrentCameraType();
  v.changeFlags = changeFlags;
  v.refreshCount = refreshCount;
  return v;
}

}  // namespace veld

#undef POSTURE_RECORD_LOGI
