// The smart-map controller of one map view: it records the configuration
// of every smart-map scene it creates on its view, creates, finds and
// removes the scenes by key and guid, routes the host's scene operations to
// them (keeping feature switches, filter items and refresh texts for scenes
// that do not exist yet), follows map-mode changes with their mode scenes,
// keeps the open layers' parameters and the GPS position, and saves the
// smart map's small records in the view's key-value store.
//
// Threads: the view's logic thread; only the GPS position and the open-layer
// parameters are read from other threads, each under its own mutex.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "smartmap/scene/smart_kml_scene.h"
#include "smartmap/service/immersive_card_state.h"
#include "smartmap/service/smart_kv_records.h"
#include "smartmap/service/smart_scene_node.h"
#include "smartmap/tile/tile_source_config.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace zrc {
class MapTextureCache;
}  // namespace zrc

namespace veld {
class MapFrequencyCache;

// The open-layer parameter record of the host (the record of the business
// message "open layer parameters").
struct SetOpenlayerParam {
  int32_t layerId = 0;
  int32_t minZoom = 0;
  int32_t maxZoom = 0;
  float alpha = 1.0f;
};
}  // namespace veld

namespace smartmap {

class CZvSmartInterfaceImpl;

// Open layers the base map draws itself: kTrafficLayerId and
// kTrafficEventLayerId (tile/tile_source_config.h).
inline constexpr int32_t kOpenLayerTypeSmart = 16;
// The map state that opens mode scenes whatever the view's smart-map need.
inline constexpr int32_t kSmartMapStateAlways = 47;
// Messages of the controller.
inline constexpr int32_t kSmartMessageMapActive = 1;
inline constexpr int32_t kSmartMessageFirstFrame = 2;
inline constexpr int32_t kSmartMessageBundleTheme = 32;
inline constexpr int32_t kSmartMessageLast = 35;
// The cloud bundle update's request mode of a theme message.
inline constexpr int32_t kSmartBundleRequestMode = 14;
// A scene's state operation that drops its pending actions.
inline constexpr int32_t kSmartSelectionClearValue = -1;
inline constexpr char kSmartFileCachePrefix[] = "smartmap_file_cache_";
inline constexpr char kSmartGlobalSwitchKey[] = "global";
inline constexpr char kSmartOwnUserKey[] = "1000";

struct SmartGpsPosition {
  double longitude = 999.0;
  double latitude = 999.0;
  double height = 0.0;
};

struct SmartModeState {
  int32_t mapMode = 0;
  int32_t mapTime = 0;
  int32_t mapState = 0;
};

// The four map-mode lists of the view's user parameters.
struct SmartModeLists {
  std::vector<int32_t> excludedStates;
  std::vector<SmartModeState> excludedTriples;
  std::vector<int32_t> serviceStates;
  std::vector<SmartModeState> serviceTriples;
};

// A message for the controller: its type, the engine id it names, an int32
// payload (map active) or a text (a bundle theme).
struct SmartMapMessage {
  int32_t type = 0;
  uint32_t engineId = 0;
  int32_t value = 0;
  std::string text;
};

// One rule of a style rule group: the style keys it applies to (main key
// in the high half, sub key in the low half) and the style value they take.
struct SmartStyleRule {
  std::vector<uint64_t> styleKeys;
  uint16_t styleValue = 0;
  uint8_t flag = 0;
};

// What the controller needs of its view.
class SmartControllerHost {
 public:
  virtual ~SmartControllerHost() = default;
  virtual uint32_t engineId() = 0;
  virtual uint64_t logicThreadId() = 0;
  // The calling thread's id (the engine's thread service by default).
  virtual uint64_t currentThreadId();
  virtual vitrel::Framework* framework() { return nullptr; }
  // The view's key-value store of kind 81; null: no records.
  virtual fsdata::MapDataLoader* recordStore() { return nullptr; }
  // Builds the scene object of a configuration (null: no scene of that
  // kind); the scene is bound by the controller.
  virtual std::unique_ptr<CZvSmartKMLScene> createScene(const SceneConfig& config) = 0;
  // Adds an open layer described by the host's bytes to the global scene;
  // false when the description is not taken.
  virtual bool addOpenLayer(SmartSceneNode* globalScene, const uint8_t* data, uint32_t size) = 0;
  virtual SmartModeState currentModeState() { return SmartModeState(); }
  virtual SmartModeLists modeLists() { return SmartModeLists(); }
  // The view's own smart-map flag.
  virtual bool smartMapFlag() { return false; }
  // The view's state 324 (timing traces).
  virtual bool loadCostTraces() { return false; }
  virtual void updateCloudBundle(int32_t requestMode, const std::string& theme) {
    (void)requestMode;
    (void)theme;
  }
  // Clears the selected alias of the view's smart-grid render objects.
  virtual void clearSelectedAlias() {}
  // Runs `task` later on the logic thread; false when the view has no
  // poster (the task is dropped).
  virtual bool postToLogic(std::function<void()> task) {
    (void)task;
    return false;
  }
  // An immediate label refresh of the given source.
  virtual void refreshLabelsImmediately(int32_t source) { (void)source; }
  // The card that shows a POI in the view's scenes; null: none.
  virtual std::shared_ptr<ImmersiveCard> findImmersiveCard(const std::string& poiId) {
    (void)poiId;
    return nullptr;
  }
  // The view's host event sink; false: the view has none (nothing reported).
  virtual bool hasHostEventSink() { return false; }
  virtual void reportCardAnimation(uint32_t engineId, int32_t code, int32_t state, const std::string& poiId) {
    (void)engineId;
    (void)code;
    (void)state;
    (void)poiId;
  }
  // Wall-clock milliseconds of the immersive timers.
  virtual int64_t nowMillis();
  // The rules of a rule group of one of the view's style tables; false
  // when the table or the group is missing.
  virtual bool findStyleRules(uint64_t styleTableId, uint32_t ruleGroupId, std::vector<SmartStyleRule>& out) {
    (void)styleTableId;
    (void)ruleGroupId;
    (void)out;
    return false;
  }
};

class CZvSmartMapController {
 public:
  // `host` outlives the controller.
  explicit CZvSmartMapController(SmartControllerHost* host);
  virtual ~CZvSmartMapController();
  CZvSmartMapController(const CZvSmartMapController&) = delete;
  CZvSmartMapController& operator=(const CZvSmartMapController&) = delete;

  virtual bool init(int32_t needSmartMap);
  virtual bool uninit();
  // Creates the view's smart-map interface, then the global scene.
  virtual void start();
  virtual void resetScenes();
  virtual void stopScenes();
  virtual void addUsrKeyWithDepsView(uint32_t uDepsMapEngineId, const std::string& strUsrKey);
  virtual void updateGPSLocation(const SmartGpsPosition& position);
  virtual SmartGpsPosition getGPSLocation();
  virtual CZvSmartInterfaceImpl* getSmartInterface() { return m_interface.get(); }
  virtual void setTextureCache(zrc::MapTextureCache* cache) { m_textureCache = cache; }
  virtual void setSceneActive(uint32_t engineId, const std::string& sceneKey, bool active);
  virtual void dispatchMessage(const SmartMapMessage& message, uint32_t guid);
  virtual void clearSelection();
  virtual void appendOpenLayer(const uint8_t* data, uint32_t nSize);
  virtual void deleteOpenLayer(int32_t nLayerId);
  virtual void setOpenlayerOn(int32_t nLayerId, bool bOn);
  virtual veld::SetOpenlayerParam getOpenLayerParam(int32_t nLayerId);
  virtual void setOpenLayerParam(const veld::SetOpenlayerParam& param);

  bool CheckThread() const;
  uint32_t getEngineId() const;
  SmartControllerHost* host() const { return m_host; }

  SmartSceneNode* findScene(const SceneConfig& config);
  int32_t findConfigIndex(const SceneConfig& config);
  SmartSceneNode* findSceneForEvent(const SceneConfig& config);
  SmartSceneNode* findSceneByGuid(int32_t guid);
  SmartSceneNode* globalScene();
  SmartSceneNode* createKMLSceneNode(SceneConfig& config);
  void RemoveSceneNode(const SceneConfig& config);
  void collectSceneGuids(uint32_t engineId, std::vector<int32_t>& out);
  // The view's framework goes: the scene objects are dropped (their
  // configurations stay recorded and no operation finds a scene for them).
  void releaseSceneObjects();
  // The scenes of the view in creation order (guids without a scene are
  // skipped).
  void forEachScene(const std::function<void(SmartSceneNode&)>& visit);

  void setFeatureCodeSwitch(const SceneConfig& config, const std::string& json, bool on);
  void setFilterItem(const SceneConfig& config, const std::string& featureCode, const std::string& json);
  void refreshSceneData(const SceneConfig& config, const std::string& data);
  void updateParamFocusId(const SceneConfig& config, const std::string& value);
  void UpdatePoiClickInfo(const SceneConfig& config, const std::string& info);
  void cleanTileCache();
  // The scene of the key takes the batch state of the listed placemarks
  // (`value` points to an int32) / the host's posture (false when there
  // is no such scene or off the logic thread).
  void setDataStateBatch(int32_t type, void* value, std::vector<std::string>* placemarkIds,
                         const std::string& sceneKey);
  bool setMapPosture(veld::SmartPostureDesc& desc, const std::string& sceneKey);
  void setStyleManagerGuid(uint64_t guid);
  void updateStyleBundleVersion(const std::string& version);
  void changeMapModeState(const SmartModeState& state);
  void onMessage(const SmartMapMessage& message);

  bool save2LevelKvDBRecord(const std::string& section, const std::string& type, const vitrel::Variants& content,
                            int32_t mode);
  bool save1LevelKvDBRecord(const std::string& section, const vitrel::Variants& item, int32_t mode);

  const std::vector<SceneConfig>& sceneConfigs() const { return m_sceneConfigs; }
  bool isInitialised() const { return m_initialised; }
  bool isFirstFrameDone() const { return m_firstFrameDone.load(std::memory_order_acquire); }
  const std::string& clickStoreName() const { return m_clickStoreName; }
  const std::string& fileCachePrefix() const { return m_fileCachePrefix; }
  veld::MapFrequencyCache* frequencyCache() const { return m_frequencyCache.get(); }
  const std::string& poiClickInfo() const { return m_poiClickInfo; }
  // Keys with operations kept for a scene that does not exist yet.
  size_t pendingKeys() const {
    return m_pendingFeatureSwitches.size() + m_pendingRefreshData.size() + m_pendingFilterItems.size();
  }

 private:
  SmartSceneNode* openModeScene(const std::string& key, uint32_t engineId, bool service, bool timeChanged);
  SceneConfig newConfigScene(const std::string& key, uint32_t engineId);
  void deliverPending(SmartSceneNode& node);
  void onMapActive(const SmartMapMessage& message);

  SmartControllerHost* m_host;
  std::vector<SceneConfig> m_sceneConfigs;
  std::unordered_map<int32_t, std::unique_ptr<SmartSceneNode>> m_scenes;
  std::map<uint32_t, std::string> m_depsViewUserKeys;
  std::map<int32_t, veld::SetOpenlayerParam> m_openLayerParams;
  std::mutex m_openLayerLock;
  std::map<std::string, FeatureSwitches> m_pendingFeatureSwitches;
  std::unordered_map<std::string, std::string> m_pendingRefreshData;
  FeatureSwitches m_globalFeatureSwitches;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> m_pendingFilterItems;
  bool m_initialised = false;
  // Read by GPS updates from any thread.
  std::atomic<bool> m_firstFrameDone{false};
  std::atomic<int32_t> m_needSmartMap{0};
  int32_t m_mapMode = -1;
  int32_t m_mapTime = -1;
  int32_t m_mapState = -1;
  bool m_modeStateValid = false;
  std::mutex m_gpsLock;
  SmartGpsPosition m_gpsPosition;
  zrc::MapTextureCache* m_textureCache = nullptr;
  std::string m_clickStoreName;
  std::string m_fileCachePrefix;
  uint64_t m_styleManagerGuid = 0;
  std::string m_styleBundleVersion;
  std::unique_ptr<veld::MapFrequencyCache> m_frequencyCache;
  std::string m_poiClickInfo;
  SmartKvRecords m_records;
  std::unique_ptr<CZvSmartInterfaceImpl> m_interface;
};

}  // namespace smartmap
