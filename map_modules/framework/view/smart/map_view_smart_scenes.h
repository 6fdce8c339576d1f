// The smart-map scenes of one view: they load through the view's data
// access manager with the view's own service address, give their items
// components in the view's dynamic scene, cull in that scene's frame on the
// logic thread, and their render-ready reports reach the view's observers
// as a business event. The dynamic scene's visible components are drawn in
// the layout nodes of their layer keys (this object's layer sink), in the
// colours of the open scenes' styles.
//
// Threads: the logic thread (opening, frames, reports); the data access
// manager's answers reach the scenes through their loaders' inboxes.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map_modules/framework/view/smart/map_view_smart_layers.h"
#include "map_modules/framework/view_framework/zv_smart_component_factory.h"
#include "render/framework/scenes/scene_events.h"
#include "scene/area/map_polygon_component.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/filters/smart_view_services.h"
#include "smartmap/scene/smart_config_scene.h"
#include "smartmap/scene/smart_kml_scene.h"
#include "smartmap/scene/smart_loader_services.h"
#include "smartmap/scene/smart_scene_services.h"

namespace vitrel {
class Framework;
}

namespace orvo_app {
class IAppStorage;
}

namespace smartmap {
class CZvSmartMapController;
}

namespace veld {

class MapViewObserverMgr;

// The dynamic scene's id in the view's scene manager.
inline constexpr int32_t kViewDynamicSceneId = 34;
// The timing-trace state of the view's framework.
inline constexpr int32_t kBoolStateLoadCostTraces = 324;

// What the configuration scenes of a view reach through it: the data access
// manager's data query and observer, the smart map's click records in the
// view's key-value store, the administrative codes of the process's code
// service, and the view's load-cost trace switch.
class MapViewSmartConfigAccess : public smartmap::SmartConfigHost {
 public:
  // `framework` (may be null: every query is refused) outlives this object.
  explicit MapViewSmartConfigAccess(vitrel::Framework* framework) : m_framework(framework) {}

  // The click record store (null: no clicks are sent); it outlives its use.
  void setClickStore(fsdata::MapDataLoader* store) { m_clickStore = store; }

  bool queryConfig(const veld::DataQueryParam& query, std::vector<veld::DataQueryResult>& results) override;
  void releaseResults(std::vector<veld::DataQueryResult>& results) override;
  void registerConfigObserver() override;
  fsdata::MapDataLoader* clickStore() override { return m_clickStore; }
  int32_t checkAdcode(int32_t longitudeE6, int32_t latitudeE6, int32_t level, std::vector<int32_t>& codes) override;
  bool loadCostTraces() override;

 private:
  vitrel::Framework* m_framework;
  fsdata::MapDataLoader* m_clickStore = nullptr;
};

// The view's smart-grid render objects and the label animation side of
// its smart-map scenes: the item highlights and highlight records the
// scenes' selections set, the placemark whose alias is drawn selected, and
// the template animations handed to the view's label animation service.
class MapViewSmartRenderObjects : public smartmap::SmartRenderObjects, public smartmap::SmartLabelAnimations {
 public:
  // `framework` (may be null: no animation is taken) outlives this object.
  explicit MapViewSmartRenderObjects(vitrel::Framework* framework) : m_framework(framework) {}

  // smartmap::SmartRenderObjects: a highlighted item is drawn in the
  // highlight style of its style map (the view's scene styles keep the
  // set) and a frame is asked for; a record's selected flag switches its
  // item the same way.
  void setItemHighlight(int32_t renderId, bool on) override;
  void applyHighlight(const smartmap::SmartHighlightRecord& record) override;
  // A different id than the kept one sets the change flag.
  void setSelectedAliasId(const std::string& placemarkId) override;

  // smartmap::SmartLabelAnimations: over the framework's label animation
  // service (false without one).
  bool add(const smartmap::SmartLabelAnimationPlay& play) override;
  void stop(int32_t token) override;
  void resume(int32_t token) override;

  bool isHighlighted(int32_t renderId) const { return m_highlighted.count(renderId) != 0; }
  const std::vector<smartmap::SmartHighlightRecord>& appliedHighlights() const { return m_applied; }
  const std::string& selectedAliasId() const { return m_selectedAlias; }
  // The selected alias changed since the flag was last taken.
  bool takeAliasChanged() {
    const bool changed = m_aliasChanged;
    m_aliasChanged = false;
    return changed;
  }

 private:
  vitrel::Framework* m_framework;
  std::set<int32_t> m_highlighted;
  std::vector<smartmap::SmartHighlightRecord> m_applied;
  std::string m_selectedAlias;
  bool m_aliasChanged = false;
};

class MapViewSmartScenes : public smartmap::SmartSceneHost, public smartmap::DynamicSceneFrameHook {
 public:
  // `framework`, `dynamicScene` and `observers` outlive this object; the
  // scene's frame hook is this object until it goes.
  MapViewSmartScenes(vitrel::Framework* framework, smartmap::DynamicScene* dynamicScene, MapViewObserverMgr* observers,
                     int32_t engineId, smartmap::SmartDataAccessHost::BaseUrl baseUrl);
  ~MapViewSmartScenes() override;
  MapViewSmartScenes(const MapViewSmartScenes&) = delete;
  MapViewSmartScenes& operator=(const MapViewSmartScenes&) = delete;

  // Creates a scene of the configuration in the view's framework and opens
  // it (a forced load); null for a configuration of an unknown type.
  smartmap::CZvSmartKMLScene* openScene(const smartmap::SceneConfig& config);
  // A scene of the configuration over this object's hosts (a KML,
  // configuration or package scene by its type), bound to nothing and not
  // kept (the view's smart-map controller keeps it); null for another type.
  std::unique_ptr<smartmap::CZvSmartKMLScene> makeScene(const smartmap::SceneConfig& config);
  // The controller whose scenes cull in this object's frames too (null:
  // none); it outlives its use here.
  void setController(smartmap::CZvSmartMapController* controller) { m_controller = controller; }
  // The store of the scenes' tiled layers (null: their tiles are not kept);
  // it outlives this object.
  void setTileStore(orvo_app::IAppStorage* store) { m_tileStore = store; }
  // The store of the configuration scenes' click records (null: no clicks
  // are sent); it outlives this object.
  void setClickStore(fsdata::MapDataLoader* store) { m_configAccess.setClickStore(store); }
  smartmap::SmartConfigHost& configAccess() { return m_configAccess; }
  // Stops and drops every scene.
  void closeAll();
  size_t sceneCount() const { return m_scenes.size(); }
  smartmap::CZvSmartKMLScene* openedScene(size_t index) {
    return index < m_scenes.size() ? m_scenes[index].get() : nullptr;
  }
  // Items the scenes published in the last frame.
  size_t publishedItems() const { return m_published; }
  const MapViewSmartLayers& layers() const { return m_layers; }
  // The first open scene (own, then the controller's) with a data style
  // of the style map `styleKey` under `pair` (its normal style by
  // default): its colour; false when none has one.
  bool findStyle(int64_t styleKey, int32_t styleState, FlatStyle* out, const char* pair = smartmap::kNormalStylePair);
  // The style records of the first open scene that lists some under the
  // pair of the style map `styleKey` (the point placemarks' styles).
  void findPointStyles(int64_t styleKey, const std::string& pair, std::vector<smartmap::SmartStylePtr>& out);
  // The decoded image `name` of the first open scene's grids that holds
  // one (the point placemarks' label images); null when none does.
  std::shared_ptr<zrc::CZvMapImage> findImage(const std::string& name);

  // smartmap::DynamicSceneFrameHook
  void onDynamicSceneFrame(vitrel::Framework* framework) override;

  // smartmap::SmartSceneHost
  bool renderReady(uint32_t engineId, const smartmap::SmartRenderReadyRecord& record) override;
  void requireRender(int32_t reason) override;
  smartmap::DynamicSceneApi* components() override;
  // The camera's integer zoom and its screen's ground rectangle in world
  // units; the globe camera shows every data source.
  bool cullView(smartmap::KmlCullView& view) override;
  // The camera's zoom and target point (in degrees, longitude wrapped).
  float zoom() override;
  bool mapCenter(double& longitude, double& latitude) override;
  bool posture(uint32_t engineId, const veld::SmartPostureDesc& desc) override;
  bool timeline(uint32_t engineId, const smartmap::SmartTimelineRecord& record) override;
  // The view's zoom, clocks and frame requests (no frequency cache and no
  // feature-code registry yet: what needs them answers its default).
  smartmap::expression::EvaluateServices* evaluateServices() override { return &m_evaluate; }
  // Tiled layers: their grids live in the dynamic scene, load through the
  // view's data access manager into the tile store, and cull over the
  // ground under the screen.
  vitrel::Scene* tileScene() override;
  void tileServices(smartmap::SmartTileServices& services) override;
  bool tileArea(maco::VisibleArea& area) override;
  void tileLayersChanged() override;
  // Selections and template animations: the view's render objects, the
  // message proxy over the controller's scene node, the view's frame
  // requests.
  smartmap::SmartRenderObjects* renderObjects() override { return &m_renderObjects; }
  smartmap::SmartLabelAnimations* labelAnimations() override { return &m_renderObjects; }
  bool applyKmlContent(smartmap::CZvSmartKMLScene& scene, uint32_t guid, const std::string& json, int32_t width,
                       int32_t height) override;
  void requireFrames(int32_t count) override;
  void requireRenderEx(int32_t reason, int32_t frames) override;
  // The scenes' content animations go to the view's JSON animation reader
  // through `player` (unset: refused).
  void setJsonAnimationPlayer(std::function<bool(const std::string&)> player) {
    m_jsonAnimationPlayer = std::move(player);
  }
  bool playJsonAnimations(const std::string& text) override {
    return m_jsonAnimationPlayer && m_jsonAnimationPlayer(text);
  }
  MapViewSmartRenderObjects& renderObjectService() { return m_renderObjects; }
  // The view's scene-event object (null without a framework).
  vitrel::SceneEventHub* sceneEvents() { return m_sceneEvents.Get(); }

 private:
  vitrel::Framework* m_framework;
  std::function<bool(const std::string&)> m_jsonAnimationPlayer;
  smartmap::DynamicScene* m_dynamicScene;
  MapViewObserverMgr* m_observers;
  int32_t m_engineId;
  smartmap::SmartDataAccessHost m_access;
  MapViewSmartConfigAccess m_configAccess;
  smartmap::expression::FrameworkEvaluateServices m_evaluate;
  std::vector<std::unique_ptr<smartmap::CZvSmartKMLScene>> m_scenes;
  // Reused every frame (its vectors keep their capacity).
  smartmap::SmartCullFrame m_frame;
  // Visits the own scenes, then the controller's, until `visit` says done.
  void forEachOpenScene(const std::function<bool(smartmap::CZvSmartKMLScene&)>& visit);
  // Sends one business event of `type` to the view's observers.
  bool notify(int32_t type, const void* payload);
  size_t m_published = 0;
  smartmap::CZvSmartMapController* m_controller = nullptr;
  orvo_app::IAppStorage* m_tileStore = nullptr;
  MapViewSmartLayers m_layers;
  vitrel::SmartPtr<SmartSceneStyles> m_styles;
  std::vector<smartmap::SmartStylePtr> m_styleRecords;
  MapViewSmartRenderObjects m_renderObjects;
  vitrel::SmartPtr<vitrel::SceneEventHub> m_sceneEvents;
};

}  // namespace veld
