// The engine's cloud configuration: the "engine_render" section of the
// host's remote configuration (or a debug file in the map data path), parsed
// into one object with a built-in default for every value, and the listener
// that re-reads the light switch while the engine runs. The step that
// applies the values to a map view is map_cloud_config.h's.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "app/cloud_config_service.h"
#include "map_modules/config/map_cloud_config_records.h"
#include "map_modules/config/zv_cloud_view_records.h"
#include "render/base/ref_counted.h"

struct cJSON;

namespace veld {

inline constexpr char kCloudConfigSection[] = "engine_render";
inline constexpr char kCloudConfigDebugFile[] = "orvo_cloud_config.json";
inline constexpr int32_t kCloudConfigListenerTag = 296;
// Metres to level-20 world units.
inline constexpr float kCloudWorldUnitsPerMetre = 6.698324f;

// A map state in which POIs are shown flying, collide with buildings or
// are drawn specially.
struct CloudPoiSceneRecord {
  int32_t mapMode = 0;
  int32_t mapState = 0;
  int32_t minZoom = 0;
  int32_t maxZoom = 0;
  int32_t maxNum = 0;
  int32_t pitch = 0;
};

// Readers of the document's common value rules (cJSON items, null allowed).
// Boolean: the integer value > 0. Integer: true is 1, numbers truncate,
// anything else 0. Float: the double value, no type check.
bool CloudConfigBool(const cJSON* item);
int32_t CloudConfigInt(const cJSON* item);
float CloudConfigFloat(const cJSON* item);

class MapCloudConfigParam : public vitrel::RefCounted {
 public:
  MapCloudConfigParam();
  ~MapCloudConfigParam() override;
  MapCloudConfigParam(const MapCloudConfigParam&) = delete;
  MapCloudConfigParam& operator=(const MapCloudConfigParam&) = delete;

  // Restores every document-driven value to its built-in default.
  void resetToDefaults();
  // Controller initialisation: defaults, then with the cloud switch on the
  // document; records the lifecycle trace. Always true.
  bool initialize(bool cloudSwitch, orvo_app::ICloudConfigService* service);
  // The debug file first, else the service's "engine_render" section; true
  // when a document was parsed.
  bool LoadCloudConfigMan(orvo_app::ICloudConfigService* service);
  // True with the debug file's text when the file holds at least one byte.
  bool loadDebugCloudConfig(std::string& text);
  // Parses `text`; false (nothing changed) when it is not JSON.
  bool parseFromText(const std::string& text);
  void parseDocument(const cJSON* root);
  void parseSections(const cJSON* root);
  // "light"."enable_light": the switch is cleared first, so a document
  // without the section turns light off.
  void parseLightConfig(const cJSON* root);

  void setMapDataPath(const std::string& path) { m_mapDataPath = path; }
  const std::string& getMapDataPath() const { return m_mapDataPath; }
  bool isCloudSwitchOn() const { return m_cloudSwitch; }
  bool isLoaded() const { return m_loaded; }
  bool isLightEnabled() const { return m_enableLight.load(std::memory_order_acquire); }
  // The debug file in the map data path is read only while this is on
  // (off by default; the controller sets it from its environment).
  void setDebugFileSwitch(bool on) { m_debugFileSwitch = on; }
  bool isDebugFileSwitchOn() const { return m_debugFileSwitch; }

  // Fixed values handed to new views.
  bool viewHintFlag = true;
  int32_t viewHintLevel = 2;
  bool viewFlag235 = false;

  // Switches and numbers of the document.
  bool gles2WarningEnable = false;
  bool carplayLight = true;
  bool screenShotUploadStatus = true;
  bool vsyncThreadEnable = false;
  int32_t starCnt = 30;
  int32_t maxRecordGLErrorCount = 100;
  bool ssaoEnable = false;
  bool styleSpmEnable = false;
  bool backgroudScaleWithMap = false;
  bool translateFps = true;
  bool styleDynamicCache = false;
  bool sketchEnable = false;
  bool customCallBackRender = false;
  bool anrMonitorEnable = false;
  FluencyStatisticsConfig fluencyStatistics;
  std::vector<CloudPoiSceneRecord> poiFlyList;
  std::vector<CloudPoiSceneRecord> poiCollideWithBuildingList;
  std::vector<CloudPoiSceneRecord> poiSpecialList;

  // Buildings, indoor maps, terrain and models: the values handed to engine
  // parameters (the records for the user parameters are in `sections`).
  bool treeAnimation = false;
  bool roundCornerOpen = true;
  float roundCornerFactorA = 0.06f;
  float roundCornerFactorB = 0.06f;
  int32_t roundCornerParam4 = 20;
  bool sdBuildingCollision = false;
  bool gpuDequant = true;
  bool localModelEnable = false;
  bool indoorParkingOffline = false;
  CloudLodBuilding lodBuilding;
  std::vector<CloudLodDisplay> lodDisplay;
  // Each entry replaces the entry of its key in the view's clip factors.
  std::map<int32_t, CloudClipFactor> clipFactors;
  // Immersive display: switches for engine parameters and its state table.
  CloudImmersive immersive;
  // The records the apply step copies into the view's user parameters.
  CloudViewSections sections;

 private:
  void resetBuildingDefaults();
  void resetFadingDefaults();
  // Buildings, indoor maps, terrain and models.
  void parseSmoothDisplay(const cJSON* root);
  void parseRoofOptim(const cJSON* root);
  void parseIndoorParking(const cJSON* root);
  void parseSeniorIndoor(const cJSON* root);
  bool parseSeniorIndoorConfigInner(const cJSON* section, SeniorIndoorConfig::Config* config);
  void parseRoundCorner(const cJSON* root);
  void parseHeatMap3D(const cJSON* root);
  void parseDem(const cJSON* root);
  void parseHeightScale(const cJSON* root);
  void parseCollisionHide(const cJSON* root);
  void parseRoofBorder(const cJSON* root);
  void parseModelVisible(const cJSON* root);
  void parseIndexBox(const cJSON* root);
  void parseTopography(const cJSON* root);
  void parseLodBuilding(const cJSON* root);
  void parseLodDisplay(const cJSON* root, const char* key, bool kind);
  void parseClipFactor(const cJSON* root);
  void parseTransparentEffect(const cJSON* root);
  void parseBuildHeightReduce(const cJSON* root);
  void parseEarthDisplay(const cJSON* root);
  // Distance fading, sky and effects.
  void parseFarFadeAlphaParam(const cJSON* root);
  void parseFarFadeColorParam(const cJSON* root);
  std::set<int32_t> parseMapStates(const cJSON* object);
  void parseWeather(const cJSON* root);
  void parseCruiseTmc(const cJSON* root);
  void parseScrollSky(const cJSON* root);
  void parseImmersive(const cJSON* root);
  void parseFxaa(const cJSON* root);
  void parseUnifiedLine(const cJSON* root);

  // Map-state scenes (map_cloud_config_scenes.cpp).
  void parsePoiSceneList(const cJSON* root, const char* key, std::vector<CloudPoiSceneRecord>* list);
  void parsePockmark(const cJSON* root);
  void parseFocusSetting(const cJSON* root);
  void parseHookSetting(const cJSON* root);
  void parseLabelOptions(const cJSON* root);
  void parseVsyncThread(const cJSON* root);
  void parseFluencyStatistics(const cJSON* root);

  bool m_cloudSwitch = false;
  bool m_loaded = false;
  bool m_debugFileSwitch = false;
  std::string m_mapDataPath;
  // Written by the listener while views may read it.
  std::atomic<bool> m_enableLight{false};
};

}  // namespace veld
