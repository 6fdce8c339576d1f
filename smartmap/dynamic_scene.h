// The view's dynamic scene: the map-core scene of the "dynamic" scene type,
// which hosts the view's scene component manager, initialises it once and
// culls it every frame; its plugin, which the view registers ahead of the
// built-in stand-in of that scene type; and DynamicSceneApi, the manager's
// operations as the interface that the rest of the smart map uses.
//
// Threads: the logic thread initialises and culls; the interface's add
// operations may come from the scene parse on the pool (the manager locks).
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_base/core/config/map_core_plugin.h"
#include "map_base/core/config/map_core_scene.h"
#include "smartmap/scene_component_manager.h"
#include "style/framework/zv_style_framework.h"

namespace vitrel {
class CreatorRegistry;
}  // namespace vitrel

namespace smartmap {

// The scene type the plugin serves.
inline constexpr char kDynamicSceneType[] = "dynamic";
// The scene's own value set by its initialisation.
inline constexpr float kDynamicSceneValue = 1000.0f;
// The keys under which a view's service registry hands out the interface:
// the service id of the "dynamic" plugin (the map core numbers its plugins'
// service ids in its plugin name order from 0x5E0001) and the interface id
// (after the map core's own interface ids 0x51A0001 to 0x51A0005).
inline constexpr uint32_t kDynamicSceneCreatorId = 0x5E000Eu;
inline constexpr uint32_t kDynamicSceneApiInterface = 0x51A0006u;

// The scene component manager's operations, forwarded to the manager of
// one dynamic scene. The scene embeds one for its own use; the view's
// service registry hands out counted ones that keep their scene (and so
// its manager) alive while they are held.
class DynamicSceneApi : public vitrel::RefCounted {
 public:
  explicit DynamicSceneApi(SceneComponentManager* manager, vitrel::SmartPtr<vitrel::RefCounted> owner = nullptr)
      : m_manager(manager), m_owner(std::move(owner)) {}
  ~DynamicSceneApi() override = default;

  virtual int32_t RegisterComponent(int32_t id, std::shared_ptr<veld::MapComponent> component) {
    return m_manager->RegisterComponent(id, std::move(component));
  }
  virtual int32_t AddPointComponent(const veld::MapDataPtr& item) { return m_manager->AddPointComponent(item); }
  virtual int32_t AddLineComponent(const veld::MapDataPtr& item) { return m_manager->AddLineComponent(item); }
  virtual int32_t AddLineSurfaceComponents(const veld::MapDataPtr& item) {
    return m_manager->AddLineSurfaceComponents(item);
  }
  virtual int32_t AddAreaComponents(const veld::MapDataPtr& item) { return m_manager->AddAreaComponents(item); }
  virtual int32_t AddGroundOverlayComponent(const veld::MapDataPtr& item) {
    return m_manager->AddGroundOverlayComponent(item);
  }
  virtual int32_t AddParticleComponent(const veld::MapDataPtr& item) { return m_manager->AddParticleComponent(item); }
  virtual int32_t AddSkeletonComponent(const veld::MapDataPtr& item) { return m_manager->AddSkeletonComponent(item); }
  virtual int32_t AddModelComponent(const veld::MapDataPtr& item) { return m_manager->AddModelComponent(item); }
  virtual int32_t AddVideoComponent(const veld::MapDataPtr& item) { return m_manager->AddVideoComponent(item); }
  virtual int32_t AddLottieComponent(const veld::MapDataPtr& item) { return m_manager->AddLottieComponent(item); }
  virtual int32_t AddLightComponent(const veld::MapDataPtr& item) { return m_manager->AddLightComponent(item); }
  virtual int32_t AddGroupComponent(const veld::MapDataPtr& item) { return m_manager->AddGroupComponent(item); }
  virtual int32_t AddLightningComponent(const veld::MapDataPtr& item) { return m_manager->AddLightningComponent(item); }
  virtual int32_t AddRipplesComponent(const veld::MapDataPtr& item) { return m_manager->AddRipplesComponent(item); }
  virtual int32_t AddRaindropComponent(const veld::MapDataPtr& item) { return m_manager->AddRaindropComponent(item); }
  virtual int32_t AddIndicativeArrowComponent(const veld::MapDataPtr& item) {
    return m_manager->AddIndicativeArrowComponent(item);
  }
  // The add operation of the item's type.
  virtual int32_t AddItemComponent(const veld::MapDataPtr& item) { return m_manager->AddItemComponent(item); }
  virtual void ApplyItemUpdate(const SmartStyleUpdate& update) { m_manager->ApplyItemUpdate(update); }
  virtual void RemoveComponent(int32_t id) { m_manager->RemoveComponent(id); }
  virtual veld::MapDataPtr GetItemOfComponent(int32_t id) { return m_manager->GetItemOfComponent(id); }
  virtual veld::MapDataPtr GetItemIfInRange(vitrel::Framework* framework, int32_t id, float zoom) {
    return m_manager->GetItemIfInRange(framework, id, zoom);
  }
  virtual void SetComponentVisible(int32_t id, bool visible) { m_manager->SetComponentVisible(id, visible); }
  virtual void CollectCollisionCandidates(vitrel::Framework* framework,
                                          std::vector<std::shared_ptr<veld::MapComponent>>& out) {
    m_manager->CollectCollisionCandidates(framework, out);
  }
  virtual void CollectScreenCards(float zoom, std::vector<veld::MapDataPtr>& out) {
    m_manager->CollectScreenCards(zoom, out);
  }
  virtual void CollectLabelComponents(std::unordered_map<int32_t, std::shared_ptr<veld::MapComponent>>& out) {
    m_manager->CollectLabelComponents(out);
  }
  virtual veld::MapDataPtr HitTest(vitrel::Framework* framework, int32_t pickId, float x, float y) {
    return m_manager->HitTest(framework, pickId, x, y);
  }
  virtual void AttachToLayer(int32_t type, int32_t layerKey) { m_manager->AttachToLayer(type, layerKey); }
  virtual std::shared_ptr<veld::MapComponent> GetComponent(int32_t id) { return m_manager->GetComponent(id); }
  virtual void SetSelectedKey(const std::string& key) { m_manager->SetSelectedKey(key); }
  virtual void GetVisibleStats(size_t& count, int64_t& idSum) { m_manager->GetVisibleStats(count, idSum); }

 private:
  SceneComponentManager* m_manager;
  vitrel::SmartPtr<vitrel::RefCounted> m_owner;
};

// The interface of the view's dynamic scene from the view's service
// registry (a new reference), or null without a registry, without a
// dynamic scene or when the registry does not offer it.
vitrel::SmartPtr<DynamicSceneApi> FindDynamicSceneApi(vitrel::CreatorRegistry* registry);

// What a view runs in its dynamic scene's frame, on the logic thread, before
// the scene component manager culls (the view's smart-map scenes).
class DynamicSceneFrameHook {
 public:
  virtual ~DynamicSceneFrameHook() = default;
  virtual void onDynamicSceneFrame(vitrel::Framework* framework) = 0;
};

// Runs the given step with the view's style framework; false (nothing run)
// when the view has none or released it.
using DynamicSceneStyleAccess = std::function<bool(const std::function<void(CZvStyleFramework*)>&)>;

// Tells a scene component manager that the view's static style changed and
// keeps the view's style key (the id of the current static style manager)
// for the scene's culling; forwards nothing once detached (the style
// framework's list may keep it longer than the manager).
class SceneStyleListener : public IStyleListener {
 public:
  explicit SceneStyleListener(SceneComponentManager* manager) : m_manager(manager) {}
  void OnStaticStyleChanged(maco::StyleManager* manager) override;
  void OnStyleStateText(const std::string* text) override { (void)text; }
  bool IsStyleListenerReady() override { return true; }
  void Detach();
  int64_t styleKey() const { return m_styleKey.load(std::memory_order_acquire); }

 private:
  std::mutex m_lock;
  SceneComponentManager* m_manager;
  std::atomic<int64_t> m_styleKey{0};
};

// The hooks and sinks are kept per owner: every host of the scene (each
// smart-map scene set of a view sharing it) adds its own and removes only
// its own, so one that goes leaves the others' in place.
class DynamicScene : public maco::MapCoreScene {
 public:
  explicit DynamicScene(SceneLayerSink* sink = nullptr, SceneComponentFactory* factory = nullptr,
                        DynamicSceneStyleAccess styles = nullptr)
      : m_fan(this), m_factory(factory), m_styles(std::move(styles)), m_api(&m_manager) {
    if (sink != nullptr) m_sinks.push_back(sink);
  }
  ~DynamicScene() override;

  // Once: keeps the framework, initialises the manager with it, registers
  // the manager's style listener with the view's style framework, sets the
  // scene's value and marks it initialised; later calls change nothing.
  bool Initialize(vitrel::Framework* framework) override;
  // Removes the style listener from the view's style framework and lets go
  // of the access (before the view's style framework goes).
  void Unbind();
  // The map-core scene's culling, then the manager's cull at the camera's
  // zoom.
  void OnCulling(vitrel::VisitorParameter* param) override;

  // A sink (not owned) of the manager's later attach steps, before or
  // after the initialisation: each attach step goes to every sink added
  // and not removed, in the order they were added; logic thread. Adding a
  // sink twice or removing one not added changes nothing.
  void addLayerSink(SceneLayerSink* sink);
  void removeLayerSink(SceneLayerSink* sink);
  // A hook (not owned) that runs in every later culling, in the order the
  // hooks were added; logic thread.
  void addFrameHook(DynamicSceneFrameHook* hook);
  void removeFrameHook(DynamicSceneFrameHook* hook);
  size_t frameHookCount() const { return m_frameHooks.size(); }
  size_t layerSinkCount() const { return m_sinks.size(); }

  bool isInitialised() const { return m_initialised; }
  // The listener registered with the view's style framework (null without
  // a style access or before the initialisation).
  SceneStyleListener* styleListener() const { return m_styleListener.get(); }
  float value() const { return m_value; }
  SceneComponentManager& manager() { return m_manager; }
  // The scene's own interface (the view's service registry hands out
  // counted ones through the plugin: FindDynamicSceneApi).
  DynamicSceneApi* api() { return &m_api; }

 private:
  // What the manager attaches through: each step to every sink.
  class SinkFan : public SceneLayerSink {
   public:
    explicit SinkFan(DynamicScene* scene) : m_scene(scene) {}
    void beginAttach() override;
    bool attachComponent(int32_t nodeId, const std::shared_ptr<veld::MapComponent>& component) override;

   private:
    DynamicScene* m_scene;
  };
  // The manager's sink: the fan while any sink is added, else none.
  SceneLayerSink* managerSink() { return m_sinks.empty() ? nullptr : &m_fan; }

  std::vector<SceneLayerSink*> m_sinks;
  SinkFan m_fan;
  SceneComponentFactory* m_factory;
  DynamicSceneStyleAccess m_styles;
  std::shared_ptr<SceneStyleListener> m_styleListener;
  bool m_styleListening = false;
  SceneComponentManager m_manager;
  DynamicSceneApi m_api;
  vitrel::Framework* m_framework = nullptr;
  std::vector<DynamicSceneFrameHook*> m_frameHooks;
  float m_value = 0.0f;
  bool m_initialised = false;
};

class DynamicScenePlugin : public maco::MapCorePlugin {
 public:
  explicit DynamicScenePlugin(SceneLayerSink* sink = nullptr, SceneComponentFactory* factory = nullptr,
                              DynamicSceneStyleAccess styles = nullptr)
      : m_sink(sink), m_factory(factory), m_styles(std::move(styles)) {}
  maco::MapCoreScene* CreateScene(const char* type) override;
  // kDynamicSceneApiInterface: a counted interface of the scene it made
  // last (holding that scene); null for any other id or before a scene.
  vitrel::RefCounted* CreateInterface(uint32_t interfaceId) override;
  // Unbinds every scene it made and lets go of them and of the style
  // access; the view calls it before its style framework goes. No
  // interface is handed out afterwards.
  void UnbindScenes();

 private:
  SceneLayerSink* m_sink;
  SceneComponentFactory* m_factory;
  DynamicSceneStyleAccess m_styles;
  std::vector<vitrel::SmartPtr<DynamicScene>> m_scenes;
};

// Registers the dynamic scene's plugin for its scene type; false when the
// type has a plugin already. The scenes it makes create their components
// through `factory` (kept by the caller for the registry's life).
bool RegisterDynamicScenePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                                SceneLayerSink* sink = nullptr, SceneComponentFactory* factory = nullptr);
// Registers the caller's plugin (which the caller keeps to unbind its
// scenes); false for no plugin or when the type has a plugin already.
bool RegisterDynamicScenePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                                DynamicScenePlugin* plugin);

}  // namespace smartmap
