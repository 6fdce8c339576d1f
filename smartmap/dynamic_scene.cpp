#include "smartmap/dynamic_scene.h"

#include "map_base/core/camera/map_core_camera.h"
#include "render/framework/layout/visitor.h"

namespace smartmap {

void SceneStyleListener::OnStaticStyleChanged(maco::StyleManager* manager) {
  (void)manager;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_manager != nullptr) m_manager->OnStyleChanged(true);
}

void SceneStyleListener::Detach() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_manager = nullptr;
}

DynamicScene::~DynamicScene() {
  if (m_styleListener) m_styleListener->Detach();
}

bool DynamicScene::Initialize(vitrel::Framework* framework) {
  if (m_initialised) return true;
  if (!maco::MapCoreScene::Initialize(framework)) return false;
  m_framework = framework;
  m_manager.Init(framework, m_sink, m_factory);
  if (m_styles) {
    m_styleListener = std::make_shared<SceneStyleListener>(&m_manager);
    m_styleListening = m_styles([this](CZvStyleFramework* styles) {
      if (styles != nullptr) styles->AddStyleListener(m_styleListener);
    });
  }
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

void DynamicScene::Unbind() {
  if (m_styleListener) m_styleListener->Detach();
  if (m_styleListening && m_styles) {
    m_styles([this](CZvStyleFramework* styles) {
      if (styles != nullptr) styles->RemoveStyleListener(m_styleListener);
    });
  }
  m_styleListening = false;
  m_styles = nullptr;
}

maco::MapCoreScene* DynamicScenePlugin::CreateScene(const char* type) {
  (void)type;
  auto* scene = new DynamicScene(m_sink, m_factory, m_styles);
  // Only a scene that listens to the view's styles is kept for unbinding.
  if (m_styles) m_scenes.push_back(vitrel::SmartPtr<DynamicScene>(scene));
  return scene;
}

void DynamicScenePlugin::UnbindScenes() {
  for (const auto& scene : m_scenes) scene->Unbind();
  m_scenes.clear();
  m_styles = nullptr;
}

bool RegisterDynamicScenePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                                SceneLayerSink* sink, SceneComponentFactory* factory) {
  if (registry == nullptr) return false;
  vitrel::SmartPtr<DynamicScenePlugin> plugin = vitrel::MakeSmart<DynamicScenePlugin>(sink, factory);
  return registry->Register(framework, kDynamicSceneType, plugin.Get());
}

bool RegisterDynamicScenePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                                DynamicScenePlugin* plugin) {
  if (registry == nullptr || plugin == nullptr) return false;
  return registry->Register(framework, kDynamicSceneType, plugin);
}

}  // namespace smartmap
