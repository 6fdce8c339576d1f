/*
 * Connects a scene manager to the view's frames, style changes and layer sinks. Initialize
 * prepares the manager and the style listener; OnCulling then runs the frame hooks and culls with
 * the current style key and zoom. The plugin makes the scenes, keeps a reference to each until
 * UnbindScenes, and hands out an interface to the newest. The style listener can outlive its
 * scene, so it must be detached before the manager is destroyed.
 */
#include "smartmap/dynamic_scene.h"

#include <algorithm>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/style/style_manager.h"
#include "render/base/creator_registry.h"
#include "render/framework/layout/visitor.h"
#include "smartmap/scene/scene_item_registry.h"

namespace smartmap {

// The key is stored before the manager is told, so the new key is already in place when
// OnStyleChanged runs. Holding the lock during that call makes Detach wait for it to finish.
void SceneStyleListener::OnStaticStyleChanged(maco::StyleManager* manager) {
  m_styleKey.store(manager != nullptr ? static_cast<int64_t>(manager->GetId()) : 0, std::memory_order_release);
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_manager != nullptr) m_manager->OnStyleChanged(true);
}

// Once this returns, no call into the manager is running or can start. It must not be called from
// within OnStyleChanged, which runs under the same non-recursive lock.
void SceneStyleListener::Detach() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_manager = nullptr;
}

DynamicScene::~DynamicScene() {
  // The style framework may still share the listener, which points at a member of this scene.
  // Detaching here happens before that member is destroyed.
  if (m_styleListener) m_styleListener->Detach();
}

bool DynamicScene::Initialize(vitrel::Framework* framework) {
  if (m_initialised) return true;
  // A failure here leaves m_initialised false, so the call can be repeated; after success, further
  // calls return early and add no second listener.
  if (!maco::MapCoreScene::Initialize(framework)) return false;
  m_framework = framework;
  m_manager.Init(framework, managerSink(), m_factory);
  // The view's scene item registry, which the scene loads register their
  // items with; it lives as long as the view's service table.
  AddSceneItemRegistry(framework);
  if (m_styles) {
    m_styleListener = std::make_shared<SceneStyleListener>(&m_manager);
    // The result is kept so that Unbind knows whether there is a listener to remove.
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
  // A hook may remove itself (its host going) from inside its frame.
  for (size_t i = 0; i < m_frameHooks.size(); ++i) {
    DynamicSceneFrameHook* hook = m_frameHooks[i];
    hook->onDynamicSceneFrame(m_framework);
    // If the list shifted, the next hook now sits at this index, so the step is taken back. When
    // the first of A, B and C removes itself, i wraps below 0, the loop's increment brings it back
    // to 0, and B runs. The old pointer is only compared, never followed, as the hook may be gone.
    if (i < m_frameHooks.size() && m_frameHooks[i] != hook) --i;
  }
  SceneCullInputs inputs;
  inputs.framework = m_framework;
  if (m_styleListener) inputs.styleKey = m_styleListener->styleKey();
  if (param != nullptr) {
    // Without a visitor parameter or a camera of this type, the zoom keeps the default of
    // SceneCullInputs.
    if (auto* camera = dynamic_cast<maco::MapCoreCamera*>(param->GetCamera())) inputs.zoom = camera->GetZoomLevel();
  }
  m_manager.Cull(inputs);
}

// Sinks are held as plain pointers, once each, so a sink has to be removed before it is destroyed.
void DynamicScene::addLayerSink(SceneLayerSink* sink) {
  if (sink == nullptr || std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end()) return;
  m_sinks.push_back(sink);
  m_manager.SetLayerSink(managerSink());
}

void DynamicScene::removeLayerSink(SceneLayerSink* sink) {
  m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
  m_manager.SetLayerSink(managerSink());
}

void DynamicScene::addFrameHook(DynamicSceneFrameHook* hook) {
  if (hook == nullptr || std::find(m_frameHooks.begin(), m_frameHooks.end(), hook) != m_frameHooks.end()) return;
  m_frameHooks.push_back(hook);
}

void DynamicScene::removeFrameHook(DynamicSceneFrameHook* hook) {
  m_frameHooks.erase(std::remove(m_frameHooks.begin(), m_frameHooks.end(), hook), m_frameHooks.end());
}

void DynamicScene::SinkFan::beginAttach() {
  for (SceneLayerSink* sink : m_scene->m_sinks) sink->beginAttach();
}

bool DynamicScene::SinkFan::attachComponent(int32_t nodeId, const std::shared_ptr<veld::MapComponent>& component) {
  bool attached = false;
  // The sink is called before the || so that an earlier success does not short-circuit the
  // remaining sinks. With no sinks the result is false.
  for (SceneLayerSink* sink : m_scene->m_sinks) attached = sink->attachComponent(nodeId, component) || attached;
  return attached;
}

// Detaching comes first, so the manager hears of no further style change whatever becomes of the
// removal. m_styles is cleared last because it is the way to reach the style framework. A second
// call finds nothing left to remove.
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
  // Kept for unbinding and for handing out its interface.
  m_scenes.push_back(vitrel::SmartPtr<DynamicScene>(scene));
  return scene;
}

vitrel::RefCounted* DynamicScenePlugin::CreateInterface(uint32_t interfaceId) {
  if (interfaceId != kDynamicSceneApiInterface || m_scenes.empty()) return nullptr;
  // The scene last made: a configuration that is read again makes the
  // view's scenes anew.
  DynamicScene* scene = m_scenes.back().Get();
  // The manager belongs to the scene, so the interface also takes a reference to the scene to keep
  // the manager pointer valid.
  vitrel::SmartPtr<DynamicSceneApi> api =
      vitrel::MakeSmart<DynamicSceneApi>(&scene->manager(), vitrel::SmartPtr<vitrel::RefCounted>(scene));
  // The caller receives this reference; FindDynamicSceneApi adopts it without adding another.
  return api.Detach();
}

vitrel::SmartPtr<DynamicSceneApi> FindDynamicSceneApi(vitrel::CreatorRegistry* registry) {
  if (registry == nullptr) return vitrel::SmartPtr<DynamicSceneApi>();
  vitrel::RefCounted* object = registry->Create(kDynamicSceneCreatorId, kDynamicSceneApiInterface);
  auto* api = dynamic_cast<DynamicSceneApi*>(object);
  if (api == nullptr) {
    // An object of another type still carries the reference handed over by Create, which has to be
    // given back here.
    if (object != nullptr) object->Release();
    return vitrel::SmartPtr<DynamicSceneApi>();
  }
  return vitrel::SmartPtr<DynamicSceneApi>::Adopt(api);
}

// Afterwards CreateInterface returns null until another scene is made, and such a scene gets an
// empty m_styles and so registers no style listener.
void DynamicScenePlugin::UnbindScenes() {
  for (const auto& scene : m_scenes) scene->Unbind();
  m_scenes.clear();
  m_styles = nullptr;
}

bool RegisterDynamicScenePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                                SceneLayerSink* sink, SceneComponentFactory* factory) {
  if (registry == nullptr) return false;
  // The plugin is not handed back, so a caller that needs UnbindScenes later makes its own and
  // uses the other overload.
  vitrel::SmartPtr<DynamicScenePlugin> plugin = vitrel::MakeSmart<DynamicScenePlugin>(sink, factory);
  return registry->Register(framework, kDynamicSceneType, plugin.Get());
}

bool RegisterDynamicScenePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                                DynamicScenePlugin* plugin) {
  if (registry == nullptr || plugin == nullptr) return false;
  return registry->Register(framework, kDynamicSceneType, plugin);
}

}  // namespace smartmap
