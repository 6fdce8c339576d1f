#include "smartmap/dynamic_scene.h"

#include "map_base/core/camera/map_core_camera.h"
#include "render/framework/layout/visitor.h"

namespace smartmap {

bool DynamicScene::Initialize(vitrel::Framework* framework) {
  if (m_initialised) return true;
  if (!maco::MapCoreScene::Initialize(framework)) return false;
  m_framework = framework;
  m_manager.Init(framework, m_sink, m_factory);
  m_value = kDynamicSceneValue;
  m_initialised = true;
  return true;
}

void DynamicScene::OnCulling(vitrel::VisitorParameter* param) {
  maco::MapCoreScene::OnCulling(param);
  if (m_frameHook != nullptr) m_frameHook->onDynamicSceneFrame(m_framework);
  SceneCullInputs inputs;
  inputs.framework = m_framework;
  if (param != nullptr) {
    if (auto* camera = dynamic_cast<maco::MapCoreCamera*>(param->GetCamera())) inputs.zoom = camera->GetZoomLevel();
  }
  m_manager.Cull(inputs);
}

maco::MapCoreScene* DynamicScenePlugin::CreateScene(const char* type) {
  (void)type;
  return new DynamicScene(m_sink, m_factory);
}

bool RegisterDynamicScenePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                                SceneLayerSink* sink, SceneComponentFactory* factory) {
  if (registry == nullptr) return false;
  vitrel::SmartPtr<DynamicScenePlugin> plugin = vitrel::MakeSmart<DynamicScenePlugin>(sink, factory);
  return registry->Register(framework, kDynamicSceneType, plugin.Get());
}

}  // namespace smartmap
