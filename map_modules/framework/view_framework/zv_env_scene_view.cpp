/*
 * Answers the environment scene's questions about the view from the user parameters behind m_user,
 * and pushes the map mode state to that scene when it changes. The getters walk from m_user to the
 * camera or the cloud records and fall back when a link is missing: false, zero degrees or default
 * settings. SyncMapModeState keeps the last state it delivered, so an unchanged frame ends at the
 * comparison.
 */
#include "map_modules/framework/view_framework/zv_env_scene_view.h"

#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/map_cloud_config_records.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "qtk/geo_converter.h"

CZvEnvSceneView::~CZvEnvSceneView() = default;

bool CZvEnvSceneView::GetMapCenter(double center[3]) {
  CZvCameraControlSet* set = m_user != nullptr ? m_user->getCameraControlSet() : nullptr;
  CZvMapCameraControl* camera = set != nullptr ? set->current() : nullptr;
  if (camera == nullptr) return false;
  const vitrel::Vector3d target = camera->getTarget();
  center[0] = target.x;
  center[1] = target.y;
  center[2] = target.z;
  return true;
}

// The camera is only tested for presence; the conversion uses center alone. Both results are
// always written, 0 and 0 without a camera.
void CZvEnvSceneView::WorldToLonLat(const double center[3], double* longitude, double* latitude) {
  CZvCameraControlSet* set = m_user != nullptr ? m_user->getCameraControlSet() : nullptr;
  CZvMapCameraControl* camera = set != nullptr ? set->current() : nullptr;
  double lon = 0.0;
  double lat = 0.0;
  if (camera != nullptr) veld::Pixel20ToLonLat(center[0], center[1], true, lon, lat);
  *longitude = lon;
  *latitude = lat;
}

maco::ScrollSkyConfig CZvEnvSceneView::GetScrollSkyConfig() {
  const veld::CloudViewSections* cloud = m_user != nullptr ? m_user->GetCloudRecords().GetCloudSections() : nullptr;
  return cloud != nullptr ? cloud->scrollSky : maco::DefaultCloudScrollSkyConfig();
}

maco::TransparentSkyConfig CZvEnvSceneView::GetTransparentSkyConfig() {
  const veld::CloudViewSections* cloud = m_user != nullptr ? m_user->GetCloudRecords().GetCloudSections() : nullptr;
  return cloud != nullptr ? cloud->transparentSky : maco::TransparentSkyConfig();
}

maco::MapModeState CZvEnvSceneView::GetMapModeState() {
  return m_user != nullptr ? m_user->getMapModeState() : maco::MapModeState();
}

bool CZvEnvSceneView::SyncMapModeState(vitrel::Framework* framework) {
  if (m_user == nullptr) return false;
  const maco::MapModeState state = m_user->getMapModeState();
  // m_synced lets the first state through even when it equals the default m_lastState. Both are
  // updated only after a scene is found, so a state met too early is tried again.
  if (m_synced && state == m_lastState) return false;
  maco::EnvScene* scene = maco::FindEnvScene(framework);
  // Without the scene yet, the state counts as unseen.
  if (scene == nullptr) return false;
  m_synced = true;
  m_lastState = state;
  scene->UpdateMapModeState(state);
  return true;
}
