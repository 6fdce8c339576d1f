// The engine's cloud configuration: the "engine_render" section of the
// host's remote configuration (or a debug file in the map data path), parsed
// into one object with a built-in default for every value, the listener
// that re-reads the light switch while the engine runs, and the step that
// applies the values to a map view.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/cloud_config_service.h"
#include "map_modules/framework/config/i_map_config_view.h"
#include "map_modules/framework/config/zv_map_user_parameter.h"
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

 private:
  void parsePoiSceneList(const cJSON* root, const char* key, std::vector<CloudPoiSceneRecord>* list);
  void parseVsyncThread(const cJSON* root);
  void parseFluencyStatistics(const cJSON* root);

  bool m_cloudSwitch = false;
  bool m_loaded = false;
  std::string m_mapDataPath;
  // Written by the listener while views may read it.
  std::atomic<bool> m_enableLight{false};
};

// Copies the configuration into the view: engine parameters and the
// records of its user parameters. Nothing when either is null.
void MapCloudConfigApply(IMapConfigView* view, MapCloudConfigParam* config);

// The configuration a new view uses: its own text when that parses, else
// the controller's object. The view's user parameters keep a reference to
// it; the apply step runs once. Returns the object used.
MapCloudConfigParam* MapCloudConfigForView(IMapConfigView* view, MapCloudConfigParam* controllerConfig,
                                           const std::string& viewText);

}  // namespace veld
