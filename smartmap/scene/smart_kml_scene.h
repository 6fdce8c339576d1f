// The KML scene: one smart-map scene opened on a view. It asks its data
// loader for the scene's content, receives each expanded grid on the logic
// thread (the loader's pool tasks leave it in the scene's inbox, which the
// culling empties), gives the grid's items their components in the view's
// dynamic scene, publishes them every frame, retries failed loads and
// reports render-ready to the host.
//
// Threads: the view's logic thread; only the inbox is written from the
// pool (under its mutex).
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "smartmap/kml_weather_controller.h"
#include "smartmap/scene/kml_engine.h"
#include "smartmap/scene/kml_scene_controller.h"
#include "smartmap/scene/smart_coordinate_converter.h"
#include "smartmap/scene/smart_data_loader.h"
#include "smartmap/scene/smart_kml_scene_select.h"
#include "smartmap/scene/smart_scene_event_receiver.h"
#include "smartmap/scene/smart_scene_host.h"
#include "smartmap/scene/smart_scene_services.h"
#include "smartmap/smart_grid.h"
#include "smartmap/smart_heat_layer.h"
#include "smartmap/smart_posture.h"
#include "smartmap/smart_resource_manager.h"
#include "smartmap/tile/smart_tile_source.h"
#include "smartmap/tile/tile_source_config.h"

namespace smartmap {

// Messages a scene receives about its content.
inline constexpr int32_t kSceneMessageParsed = kKmlParseNoticeKind;
inline constexpr int32_t kSceneMessageDownloadFailed = 40;
// State operations.
inline constexpr int32_t kSceneStateVisible = 1;
inline constexpr int32_t kSceneStateChange = 5;
inline constexpr int32_t kSceneStateDropActions = 20001;
// A culling reloads at most this many times after failed loads.
inline constexpr int32_t kSceneRetryLimit = 4;
// Render-ready report types.
inline constexpr int32_t kRenderReadyKmlData = 0;
inline constexpr int32_t kRenderReadyJsonContent = 1;
// The framework states a configuration scene's tiled layers follow (the
// map's traffic display).
inline constexpr int32_t kTrafficBoolDynamic = 316;
inline constexpr int32_t kTrafficBoolTypeSwitch = 213;
inline constexpr int32_t kTrafficIntTypeMode = 60;
inline constexpr int32_t kTrafficBoolTmc = 136;
inline constexpr int32_t kTrafficIntTmcLevel = 39;
// Above this value of kTrafficIntTmcLevel the tmc value is used.
inline constexpr int32_t kTrafficTmcLevelThreshold = 16;
// Traffic types of a layer request.
inline constexpr int8_t kTrafficTypeLive = 1;
inline constexpr int8_t kTrafficTypeNone = 3;
// Timeline report types.
inline constexpr int32_t kTimelineStarted = 1;
inline constexpr int32_t kTimelineStopped = 2;

// The key hash of a scene key (its scene id): h = h * 131 + byte over the
// key's unsigned bytes, from 0, in 32-bit unsigned arithmetic.
uint32_t BkdrHash(const std::string& key);

class CZvSmartKMLScene;
class KmlSceneSelection;
class SceneTextsReady;

// Appends the data items of the scene's content and of its tiled layers
// whose feature is in `features` and whose zoom range meets [lowestZoom,
// highestZoom].
void CollectSceneRenderItems(CZvSmartKMLScene& scene, const std::set<std::string>& features,
                             std::vector<veld::MapDataPtr>& out, int32_t lowestZoom, int32_t highestZoom);

// The zoom of the view's camera (0 without one).
float ViewCameraZoom(vitrel::Framework* framework);
// Appends the components of the scene's content and of its tiled layers'
// ready tiles at `zoom`.
void CollectSceneComponents(CZvSmartKMLScene& scene, float zoom, std::vector<std::shared_ptr<veld::MapComponent>>& out);
// The frequency keys of the scene's tiled layers at `zoom`.
void CollectSceneFrequencyKeys(CZvSmartKMLScene& scene, float zoom, std::map<uint64_t, std::vector<uint64_t>>& perTile,
                               std::vector<uint64_t>& others);

class CZvSmartKMLScene : private KmlSceneControllerHost, private KmlWeatherHost, private KmlSelectionScene {
 public:
  // Both hosts outlive the scene.
  CZvSmartKMLScene(const SceneConfig& config, SmartLoaderHost* loaderHost, SmartSceneHost* host);
  virtual ~CZvSmartKMLScene();
  CZvSmartKMLScene(const CZvSmartKMLScene&) = delete;
  CZvSmartKMLScene& operator=(const CZvSmartKMLScene&) = delete;

  // Once; later calls do nothing. True.
  virtual bool bindFramework(vitrel::Framework* framework);
  // The scene's event receiver joins the framework's scene-event object
  // (when the framework has one; once while bound). stop() leaves it.
  void registerWithFramework();
  // Null before binding.
  SmartSceneEventReceiver* eventReceiver() { return m_eventReceiver.Get(); }
  // Loads with force and asks for a frame.
  void openScene();
  // Another key: the content goes, the scene loads the key (not forced).
  void changeScene(const std::string& key);
  // Content the host hands over: expanded on the pool as a loaded answer
  // would be (with `width` and `height` as its screen size); nothing for
  // empty bytes. False when nothing was queued.
  bool openSceneWithData(const SceneConfig& config, const std::string& bytes, int32_t width, int32_t height);
  virtual void loadScenes(bool force);
  // The frame's step: received content handed over (also while hidden),
  // then, while active, retries or, in this order: the frame emptied and
  // marked ready with the style flag, the waiting texts, the weather, the
  // content's culling, the tiled layers, the filters, the heat, the ready
  // animations and the traffic inputs; the frame's readiness is kept.
  virtual void OnCulling(SmartCullFrame& frame);
  // The styles changed: the next culling carries the flag, then clears it.
  void SetStyleChanged(bool changed);
  void UpdateState(int32_t op, void* arg);
  // A message about the scene's content (the inbox delivers them).
  void onMessage(int32_t type, const std::string& kmzId, const vitrel::SmartPtr<SmartGrid>& grid);
  // -1 when the data is not taken.
  int8_t handleKMLDataSource(const std::string& id, const vitrel::SmartPtr<SmartGrid>& grid);
  void notifyRenderReady(int32_t type, const std::vector<std::string>& values);
  void notifyAnimationTimelineType(bool started, int32_t timelineId, const std::string& name);
  // The host's posture: the description goes to the host with the
  // scene's parameter as its key (when there is one).
  void setMapPosture(veld::SmartPostureDesc& desc);
  // Stores each code's state (in key order); nothing for an empty map.
  void setFeatureCodeSwitch(const std::map<std::string, bool>& switches);
  const std::map<std::string, bool>& featureCodeSwitches() const { return m_featureCodeSwitches; }
  // Leaves the listener list, drops the content and stops the tiled
  // layers.
  virtual void stop();

  // Selection, highlight, the pending actions of taps and template
  // animations.
  KmlSceneSelection& selection() { return *m_selection; }

  // Tiled layers (open layers), in the order they were added. A layer is
  // known by its key: layer id in the low 32 bits, sub-layer id in the high
  // 32 bits. False when a layer with the key exists (nothing is added).
  bool addTileSouce(const TileSourceConfig& config);
  void removeTileSource(int32_t layerId, int32_t subLayerId);
  void removeTileSourcesOfLayer(int32_t layerId);
  // The first layer with the id; an id no layer has changes nothing.
  void setTileSourceVisible(int32_t layerId, bool visible);
  void setTileSourceZoom(int32_t layerId, int32_t minZoom, int32_t maxZoom, float alpha);
  // A new refresh parameter: every layer asks again with its cache cleared.
  void refreshData(const std::string& param);
  // The refresh parameter without a refresh.
  void setRefreshParam(const std::string& param) { m_refreshParam = param; }
  const std::string& refreshParam() const { return m_refreshParam; }
  void clearTileSourceGrids();
  void setFocusPoiId(const std::string& id) { m_traffic.SetFocusPoiId(id); }
  // A different extra fragment refreshes every layer; true when it did.
  bool setRefreshExtra(const std::string& extra);
  void refreshAllTileSources();
  // The traffic display of the view, followed by configuration scenes that
  // are not service scenes; true when the layers were refreshed.
  bool updateDynamicTraffic();
  const TrafficState& trafficState() const { return m_traffic; }
  size_t tileSourceCount() const override { return m_tileSources.size(); }
  CZvSmartTileSource* tileSource(size_t index) override {
    return index < m_tileSources.size() ? m_tileSources[index].Get() : nullptr;
  }
  CZvSmartTileSource* findTileSource(int32_t layerId, int32_t subLayerId);
  // Times the layers were asked again (refreshAllTileSources and
  // refreshData).
  int32_t tileRefreshes() const { return m_tileRefreshes; }

  bool isActive() const override;
  bool isRenderComplete() const;
  bool hasReceivedData() const override { return m_hasReceivedData; }
  int32_t retryCount() const { return m_retryCount; }
  const SceneConfig& config() const override { return m_config; }
  // The data sources filed so far.
  const std::map<std::string, vitrel::SmartPtr<SmartGrid>>& grids() const { return m_controller->dataSources(); }
  CZvSmartMapDataLoader* loader() { return m_loader.Get(); }
  // The scene's resources and style registry (logic thread).
  CZvSmartMapResourceManager* resources() const override { return m_resources.Get(); }
  KMLSceneController& controller() override { return *m_controller; }

  KMLWeatherController& weather() { return *m_weather; }

 protected:
  // What the scene kinds built on this one share: the view, the bound
  // framework (null before binding), where expanded content is delivered
  // (the scene's inbox) and the count of retried loads.
  SmartSceneHost* m_host;
  vitrel::Framework* m_framework = nullptr;
  std::weak_ptr<SmartExpandReceiver> m_contentReceiver;
  int32_t m_retryCount = 0;

 private:
  class Inbox;
  friend int32_t NotifySceneCards(CZvSmartKMLScene& scene, SmartCardEventHandler& handler,
                                  vitrel::Framework* framework);
  void dropGrids();
  void releaseData();

  // KmlSceneControllerHost
  DynamicSceneApi* controllerComponents() override;
  void fillBoundRequest(SceneRequestParam& param) override;
  void postureData(const vitrel::SmartPtr<CZvSmartMapPostureData>& posture) override;
  void contentChanged() override;

  // KmlWeatherHost
  std::string categoryId() override { return m_config.sceneIdText; }
  void removeDataSource(const std::string& id) override { m_controller->RemoveDataSource(id); }
  float zoomLevel() override { return static_cast<float>(m_cullZoom); }
  bool checkNeedPlay(int32_t& code) override { return m_host != nullptr && m_host->weatherPlay(code); }

  SceneConfig m_config;
  vitrel::SmartPtr<CZvSmartMapDataLoader> m_loader;
  std::shared_ptr<Inbox> m_inbox;
  // Told when the scene's waiting texts were built on the pool.
  std::shared_ptr<SceneTextsReady> m_textsReady;
  SmartResourceManagerPtr m_resources;
  std::unique_ptr<KMLSceneController> m_controller;
  vitrel::SmartPtr<KMLWeatherController> m_weather;
  std::unique_ptr<CZvSmartHeatRenderController> m_heat;
  // The frame's heat grids (storage kept between frames).
  std::vector<HeatGridView> m_heatGrids;
  // The zoom of the last culling (the weather controller's).
  int32_t m_cullZoom = 0;
  std::map<std::string, bool> m_featureCodeSwitches;
  std::unique_ptr<KmlSceneSelection> m_selection;
  vitrel::SmartPtr<SmartSceneEventReceiver> m_eventReceiver;
  bool m_bound = false;
  bool m_visible = true;
  bool m_hasReceivedData = false;
  bool m_lastFrameReady = true;
  // Set by the view when the styles changed; the next culling carries it
  // in its frame and clears it.
  bool m_styleChanged = false;
  std::vector<vitrel::SmartPtr<CZvSmartTileSource>> m_tileSources;
  std::string m_refreshParam;
  TrafficState m_traffic;
  int32_t m_tileRefreshes = 0;
};

// The tiled layers' frame over the view's visible area (nothing without
// one); a layer in its zoom window whose visible tiles are not all ready
// clears the frame's ready flag.
void CullSceneTileSources(const std::vector<vitrel::SmartPtr<CZvSmartTileSource>>& sources, SmartSceneHost* host,
                          SmartCullFrame& frame);
// Hides, stops and drops every layer.
void StopSceneTileSources(std::vector<vitrel::SmartPtr<CZvSmartTileSource>>& sources);

// The converter of a scene's coordinate strategy (chosen once, when the
// scene is made; empty for none), which its data loader's parses place
// placemarks through.
std::shared_ptr<SmartCoordinateConverter> SceneCoordinateConverter(CZvSmartKMLScene& scene);

// The style records a scene's placemarks are drawn with (logic thread):
// its own, else those its tiled layers' tiles carry.
void FindSceneStyleRecords(CZvSmartKMLScene& scene, uint64_t mapKey, const std::string& pair,
                           std::vector<SmartStylePtr>& out);
// The image of that name in the scene's data sources or its layers' tiles;
// null when none holds it.
std::shared_ptr<zrc::CZvMapImage> FindSceneImage(CZvSmartKMLScene& scene, const std::string& name);

}  // namespace smartmap
