// The plugin of scene type "overlay": it makes the overlay scene and its
// component (CMapOverlayComponent), whose interface the overlays facet
// finds through the view's component table (IMapOverlaySceneInterface under
// GetOverlayComponentId()). Registering the plugin also registers the
// overlay insertion-point node types, so that the map configuration
// document's layout tree gets them.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>

#include "map_base/core/config/map_core_plugin.h"
#include "map_modules/framework/overlay_scene/map_overlay_scene.h"
#include "overlay/core/i_map_overlay_scene_interface.h"
#include "render/framework/scenes/component_table.h"

class CZvMapUserParameter;
class CZvStyleFramework;

namespace veld {

// The interface of one overlay scene: forwards to it while the scene
// lives (a scene that goes first detaches itself; the calls then do
// nothing and answer their neutral values).
class CMapOverlaySceneInterfaceImpl : public IMapOverlaySceneInterface, public OverlaySceneLink {
 public:
  explicit CMapOverlaySceneInterfaceImpl(CMapOverlayScene* scene) : m_scene(scene) {
    if (m_scene != nullptr) m_scene->setSceneInterface(this);
  }
  ~CMapOverlaySceneInterfaceImpl() override;

  void initOverlayScene(qtk::Mutex* mutex, MapOverlayWrapArray* overlays, MapOverlayWrapArray* storeOverlays) override {
    if (m_scene != nullptr) m_scene->initOverlayScene(mutex, overlays, storeOverlays);
  }
  void requestStorePurge() override {
    if (m_scene != nullptr) m_scene->requestStorePurge();
  }
  void resetQueues() override {
    if (m_scene != nullptr) m_scene->resetQueues();
  }
  bool needsContinuousRender() override { return m_scene != nullptr && m_scene->needsContinuousRender(); }
  const OverlayTopPriority* getTopPriorityOverlay() override {
    return m_scene != nullptr ? m_scene->getTopPriorityOverlay() : nullptr;
  }
  bool getFpsRequest(int32_t& rate, int32_t& reason) override {
    return m_scene != nullptr && m_scene->getFpsRequest(rate, reason);
  }
  void detachScene() override { m_scene = nullptr; }

 private:
  CMapOverlayScene* m_scene;
};

// The overlay scene's component host: attaching it to an overlay scene
// makes the scene's interface and keeps it under its key.
class CMapOverlayComponent : public vitrel::ComponentHost {
 public:
  CMapOverlayComponent() = default;
  ~CMapOverlayComponent() override;
  void AttachScene(vitrel::Scene* scene) override;
};

class CMapOverlayScenePlugin : public maco::MapCorePlugin {
 public:
  explicit CMapOverlayScenePlugin(OverlaySceneView* view) : m_view(view) {}
  ~CMapOverlayScenePlugin() override;

  // "overlay" gives a new overlay scene reading the plugin's view.
  maco::MapCoreScene* CreateScene(const char* type) override;
  // The overlay component; its id to `componentId`.
  vitrel::ComponentHost* CreateComponent(const char* type, int32_t* componentId) override;

 private:
  OverlaySceneView* m_view;
};

// Registers the insertion-point node types and a new overlay plugin under
// "overlay" (a name already taken keeps its plugin) whose scenes read `view`
// (not owned; it outlives the scenes). Register it before the view's
// stand-in scene plugins.
bool RegisterOverlayScenePlugin(maco::MapCorePluginRegistry* registry, vitrel::Framework* framework,
                                OverlaySceneView* view);

// The overlay scene's view over a view's user parameters: the page id and
// focus feature codes of the feature-code filter, the hook test (the hooked
// map states), the map mode state and the camera zoom.
class UserParameterOverlaySceneView : public OverlaySceneView {
 public:
  // Runs its argument with the view's style framework while there is one;
  // false when there is none (any more).
  using StyleUser = std::function<bool(const std::function<void(CZvStyleFramework*)>&)>;

  UserParameterOverlaySceneView(CZvMapUserParameter* parameters, vitrel::CreatorRegistry* creators)
      : m_parameters(parameters), m_creators(creators) {}
  void SetStyleUser(StyleUser user) { m_styles = std::move(user); }
  void SetCreatorRegistry(vitrel::CreatorRegistry* creators) { m_creators = creators; }

  bool IsMainMapPage() override;
  bool HasFocusFeatureCodes(uint32_t key) override;
  bool IsFocusFeatureCode(uint32_t key, const std::string& code) override;
  bool IsHookEnabled() override;
  MapModeState GetMapModeState() override;
  float GetCameraZoom() override;
  bool AddStyleListener(const std::shared_ptr<IStyleListener>& listener) override;
  bool RemoveStyleListener(const std::shared_ptr<IStyleListener>& listener) override;
  vitrel::CreatorRegistry* GetCreatorRegistry() override { return m_creators; }

 private:
  CZvMapUserParameter* m_parameters;
  vitrel::CreatorRegistry* m_creators;
  StyleUser m_styles;
};

}  // namespace veld
