#include "map_modules/framework/view_framework/zv_sky_layout_source.h"

#include <algorithm>

#include "map_base/sky/env_scene.h"
#include "map_modules/framework/camera/zv_camera_control_set.h"
#include "map_modules/framework/camera/zv_map_camera_control.h"
#include "map_modules/framework/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/zv_map_resource_provider.h"
#include "render/framework/framework.h"

CZvSkyLayoutSource::~CZvSkyLayoutSource() = default;

float CZvSkyLayoutSource::SkyDepth(CZvMapCameraControl* camera) {
  maco::MapCoreCamera* render = camera != nullptr ? camera->getRenderCamera() : nullptr;
  if (render == nullptr) return 1.0f;
  vitrel::Vector3d far = camera->param().farPoint;
  if (camera->param().farFromEye && far.z > 0.0) far.z = 0.0;
  vitrel::Vector3f screen;
  // The window depth d in [0, 1] of the far point; its normalised device
  // depth is 2d - 1.
  if (!render->WorldToScreenPoint(far, screen, false)) return 1.0f;
  return std::min(2.0f * screen.z - 1.0f, 1.0f);
}

bool CZvSkyLayoutSource::GetSkyLayoutFrame(maco::SkyLayoutFrame* out) {
  if (m_user == nullptr || out == nullptr) return false;
  vitrel::Framework* framework = m_user->GetFramework();
  CZvCameraControlSet* set = m_user->getCameraControlSet();
  CZvMapCameraControl* camera = set != nullptr ? set->current() : nullptr;
  if (framework == nullptr || camera == nullptr || camera->getRenderCamera() == nullptr) return false;
  const CameraControlParam& param = camera->param();
  maco::SkyLayoutFrame frame;
  frame.sceneOptionOn = m_user->IsSceneOptionOn();
  frame.skyVisible = param.skyVisible;
  frame.viewport[0] = param.viewport.left;
  frame.viewport[1] = param.viewport.top;
  frame.viewport[2] = param.viewport.width;
  frame.viewport[3] = param.viewport.height;
  frame.skyHeight = param.computedSkyHeight;
  frame.depth = SkyDepth(camera);
  // The view has no sky override: the scene's current sky shows.
  const maco::EnvScene* scene = maco::FindEnvScene(framework);
  frame.skyType = scene != nullptr ? scene->GetCurrentSkyType() : maco::kSkyNone;
  *out = frame;
  return true;
}

vitrel::Texture* CZvSkyLayoutSource::GetSkyTexture(int32_t id) {
  return m_resources != nullptr ? m_resources->RequireTexture(kMapResourceKindSky, id) : nullptr;
}

vitrel::RenderSystem* CZvSkyLayoutSource::GetRenderSystem() {
  vitrel::Framework* framework = m_user != nullptr ? m_user->GetFramework() : nullptr;
  return framework != nullptr ? framework->GetRenderSystem() : nullptr;
}
