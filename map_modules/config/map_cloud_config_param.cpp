/*
 * Fills one object with render switches and settings, first from built-in defaults and then from a
 * JSON document laid over them. On initialize it resets the members and, if the cloud switch is
 * on, takes the text from a debug file or else from the config service. The parsed tree goes
 * through the section readers in a fixed order and is deleted before the loading method returns,
 * so a reader must not keep pointers into it. The read helpers defined here are shared by the
 * section readers and leave a target alone when its key is not found, which is how defaults
 * survive.
 */
#include "map_modules/config/map_cloud_config_param.h"

#include <cjson/cJSON.h>
#include <stdio.h>
#include <stdlib.h>

#include <limits>
#include <memory>

#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/map_cloud_config_read.h"
#include "platform/properties.h"
#include "qtk/file.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr int32_t kCloudLifecycleSlot = 0;

// One block of default values shared by several map states; each pair is (map mode, map state). It
// is filled from positional brace lists, so changing the field order would silently shift the
// numbers in resetToDefaults.
struct CloudPoiDefault {
  int32_t minZoom;
  int32_t maxZoom;
  int32_t maxNum;
  int32_t pitch;
  std::vector<std::pair<int32_t, int32_t>> states;
};

// Makes one record for each pair, in order, repeating the shared values: {16, 22, 7, 15, {{0, 0},
// {2, 0}}} gives two records, for modes 0 and 2, both with zoom 16 to 22, maxNum 7 and pitch 15.
std::vector<CloudPoiSceneRecord> CloudPoiDefaults(const CloudPoiDefault& d) {
  std::vector<CloudPoiSceneRecord> list;
  for (const auto& state : d.states) {
    CloudPoiSceneRecord record;
    record.mapMode = state.first;
    record.mapState = state.second;
    record.minZoom = d.minZoom;
    record.maxZoom = d.maxZoom;
    record.maxNum = d.maxNum;
    record.pitch = d.pitch;
    list.push_back(record);
  }
  return list;
}

// The integer rule at the width of `T`: true is 1, a number truncates and
// clamps to the range of `T`, anything else (NaN too) is 0.
template <typename T>
T CloudInteger(const cJSON* item) {
  if (item == nullptr) return 0;
  // cJSON holds booleans apart from numbers, so true needs its own test ahead of the number test;
  // false falls through to 0.
  if (cJSON_IsTrue(item)) return 1;
  if (!cJSON_IsNumber(item)) return 0;
  const double v = item->valuedouble;
  // NaN is unequal to itself. It has to leave here, since it would pass both range tests below and
  // reach the cast, which is undefined for it.
  if (!(v == v)) return 0;
  // The comparison must include equality: for int64_t the maximum becomes 2^63 as a double, one
  // more than the type holds, and casting that value would overflow. For int32_t, 3e9 gives
  // 2147483647.
  if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return static_cast<T>(v);
}

}  // namespace

// The value has passed through a double, so a whole number beyond 2^53 may arrive rounded.
int64_t CloudConfigInt64(const cJSON* item) { return CloudInteger<int64_t>(item); }

// An item of the wrong type is still written, as false: the text "1" switches off. Only an item
// that is not found leaves the target as it was.
void CloudReadBool(const cJSON* object, const char* key, bool* target) {
  if (const cJSON* item = CloudMember(object, key)) *target = CloudConfigBool(item);
}

void CloudReadInt(const cJSON* object, const char* key, int32_t* target) {
  if (const cJSON* item = CloudMember(object, key)) *target = CloudConfigInt(item);
}

void CloudReadFloat(const cJSON* object, const char* key, float* target) {
  if (const cJSON* item = CloudMember(object, key)) *target = CloudConfigFloat(item);
}

// Unlike the readers above, it leaves the target alone if the item has the wrong type. The text is
// copied, so it outlives the tree.
void CloudReadString(const cJSON* object, const char* key, std::string* target) {
  const cJSON* item = CloudMember(object, key);
  if (cJSON_IsString(item) && item->valuestring != nullptr) *target = item->valuestring;
}

int32_t CloudElementKey(const cJSON* element, const char* mode, const char* time, const char* state) {
  return CloudStateKey(CloudConfigInt(CloudMember(element, mode)), CloudConfigInt(CloudMember(element, time)),
                       CloudConfigInt(CloudMember(element, state)));
}

// Tests the truncated value: 1 and 2.7 are true, while 0.5, -1 and any text are false.
bool CloudConfigBool(const cJSON* item) { return CloudConfigInt(item) > 0; }

int32_t CloudConfigInt(const cJSON* item) { return CloudInteger<int32_t>(item); }

// Has no case for true, which gives 0.0 here but 1 in CloudConfigInt.
float CloudConfigFloat(const cJSON* item) {
  return item != nullptr && cJSON_IsNumber(item) ? static_cast<float>(item->valuedouble) : 0.0f;
}

MapCloudConfigParam::MapCloudConfigParam() { resetToDefaults(); }

MapCloudConfigParam::~MapCloudConfigParam() {}

// Gives the members known values before a document is laid over them. Many readers leave alone
// what a document does not name, so a member without a reset could carry an earlier document's
// value into the next initialize.
void MapCloudConfigParam::resetToDefaults() {
  gles2WarningEnable = false;
  carplayLight = true;
  screenShotUploadStatus = true;
  vsyncThreadEnable = false;
  starCnt = 30;
  maxRecordGLErrorCount = 100;
  ssaoEnable = false;
  styleSpmEnable = false;
  translateFps = true;
  styleDynamicCache = false;
  sketchEnable = false;
  fluencyStatistics = FluencyStatisticsConfig();
  resetBuildingDefaults();
  resetFadingDefaults();
  poiCollideWithBuildingList = CloudPoiDefaults({16, 18, 50, 15, {{0, 0}, {0, 34}, {0, 29}}});
  poiFlyList = CloudPoiDefaults({17,
                                 22,
                                 50,
                                 0,
                                 {{0, 0},
                                  {2, 0},
                                  {0, 4},
                                  {0, 22},
                                  {0, 3},
                                  {0, 11},
                                  {0, 12},
                                  {0, 29},
                                  {0, 58},
                                  {3, 3},
                                  {3, 11},
                                  {3, 12},
                                  {3, 29},
                                  {3, 58}}});
  poiSpecialList = CloudPoiDefaults({16, 22, 7, 15, {{0, 0}, {2, 0}}});
  sections.pockmark = CloudPockmark();
  sections.focus = CloudFocusSetting();
  sections.hook = CloudHookSetting();
  sections.labelOptions = CloudLabelOptions();
  // Last: the switches that close the defaults.
  backgroudScaleWithMap = false;
  customCallBackRender = false;
  anrMonitorEnable = false;
}

// The reset has to come before the load, or it would wipe what the document set. The result is
// true even if no document could be loaded; the defaults then stand.
bool MapCloudConfigParam::initialize(bool cloudSwitch, orvo_app::ICloudConfigService* service) {
  resetToDefaults();
  m_cloudSwitch = cloudSwitch;
  if (m_cloudSwitch) LoadCloudConfigMan(service);
  // Set after the load, so these two values hold whatever the document says.
  viewHintFlag = true;
  viewHintLevel = 2;
  char trace[64];
  snprintf(trace, sizeof trace, "Cloud [%d,%d,%d]", poiCollideWithBuildingList.empty() ? 0 : 1,
           poiFlyList.empty() ? 0 : 1, poiSpecialList.empty() ? 0 : 1);
  RecordLifecycleTrace(kCloudLifecycleSlot, trace);
  return true;
}

// Every failure returns false and leaves text untouched, and LoadCloudConfigMan then turns to the
// service.
bool MapCloudConfigParam::loadDebugCloudConfig(std::string& text) {
  if (!m_debugFileSwitch) return false;
  qtk::File file(m_mapDataPath + kCloudConfigDebugFile);
  if (!file.Exists()) return false;
  const int64_t size = file.Size();
  if (size <= 0) return false;
  FILE* handle = qtk::OpenFile(file.path().c_str(), "rb");
  if (handle == nullptr) return false;
  std::string content(static_cast<size_t>(size), '\0');
  const size_t read = fread(&content[0], 1, content.size(), handle);
  qtk::CloseFile(handle);
  // A short read is refused, as half a document must not be parsed; the handle is already closed,
  // so this return does not leak it.
  if (read != content.size()) return false;
  text.swap(content);
  return true;
}

// A debug file, if one can be read, takes the place of the service, which may then be null. If the
// file's text does not parse, the result is false and the service is not asked.
bool MapCloudConfigParam::LoadCloudConfigMan(orvo_app::ICloudConfigService* service) {
  std::string text;
  if (loadDebugCloudConfig(text)) {
    VELD_LOGI(kCloudTag, "[this=%p]orvo debugCloud %s", this, text.c_str());
  } else {
    if (service == nullptr) return false;
    if (!service->getDefaultValue(kCloudConfigSection, &text)) return false;
    VELD_LOGI(kCloudTag, "[this=%p] engine_render JSON = %s", this, text.c_str());
  }
  cJSON* root = cJSON_ParseWithLength(text.c_str(), text.size());
  if (root == nullptr) return false;
  parseDocument(root);
  m_loaded = true;
  cJSON_Delete(root);
  return true;
}

// Lays the text over the present values without a reset, so settings it does not name can keep
// what an earlier document gave them. It neither looks at m_cloudSwitch nor sets m_loaded.
bool MapCloudConfigParam::parseFromText(const std::string& text) {
  cJSON* root = cJSON_ParseWithLength(text.c_str(), text.size());
  if (root == nullptr) return false;
  parseDocument(root);
  cJSON_Delete(root);
  return true;
}

void MapCloudConfigParam::parseDocument(const cJSON* root) {
  parseSections(root);
  parseLightConfig(root);
}

void MapCloudConfigParam::parseSections(const cJSON* root) {
  // Readers in their fixed order: where two write one member, the later wins.
  if (const cJSON* item = CloudMember(root, "gles2_warning_enable")) gles2WarningEnable = CloudConfigInt(item) != 0;
  if (const cJSON* item = CloudMember(root, "carplay_light")) carplayLight = CloudConfigBool(item);
  if (const cJSON* item = CloudMember(root, "screen_shot_upload_status")) {
    // Tested against 0 rather than with CloudConfigBool, so -1 counts as on here.
    screenShotUploadStatus = CloudConfigInt(item) != 0;
    VELD_LOGI(kCloudTag, "[this=%p]parseScreenShotUploadStatus %d", this, screenShotUploadStatus ? 1 : 0);
  }
  parseSmoothDisplay(root);
  parseIndoorParking(root);
  parsePoiSceneList(root, "is_POI_fly", &poiFlyList);
  parsePoiSceneList(root, "poi_collide_with_building", &poiCollideWithBuildingList);
  parsePoiSceneList(root, "is_POI_special", &poiSpecialList);
  parsePockmark(root);
  parseLabelOptions(root);
  parseFocusSetting(root);
  parseHookSetting(root);
  parseWeather(root);
  parseCruiseTmc(root);
  parseScrollSky(root);
  parseVsyncThread(root);
  parseImmersive(root);
  parseSeniorIndoor(root);
  if (const cJSON* item = CloudMember(root, "starCnt")) {
    starCnt = CloudConfigInt(item);
    VELD_LOGI(kCloudTag, "[this=%p]parseStarCnt %d", this, starCnt);
  }
  if (const cJSON* item = CloudMember(root, "maxRecordGLErrorCount")) {
    maxRecordGLErrorCount = CloudConfigInt(item);
    VELD_LOGI(kCloudTag, "[this=%p]orvo maxRecordGLErrorCount %d", this, maxRecordGLErrorCount);
  }
  parseRoundCorner(root);
  parseRoofOptim(root);
  parseHeatMap3D(root);
  parseDem(root);
  if (const cJSON* item = CloudMember(CloudMember(root, "ssao"), "enable_ssao")) ssaoEnable = CloudConfigBool(item);
  parseFxaa(root);
  parseHeightScale(root);
  parseCollisionHide(root);
  parseFarFadeAlphaParam(root);
  parseFarFadeColorParam(root);
  parseRoofBorder(root);
  parseModelVisible(root);
  CloudReadBool(CloudMember(root, "sdBuildingCollision"), "enable_sd_building_collision", &sdBuildingCollision);
  parseFluencyStatistics(root);
  if (const cJSON* item = CloudMember(root, "style_spm_enable")) styleSpmEnable = CloudConfigBool(item);
  if (const cJSON* meshopt = CloudMember(root, "meshopt")) {
    CloudReadBool(meshopt, "gpuDequant", &gpuDequant);
    VELD_LOGI(kCloudTag, "[this=%p]gpuDequant: %d", this, gpuDequant ? 1 : 0);
  }
  parseIndexBox(root);
  if (const cJSON* item = CloudMember(root, "backgroudScaleWithMap")) backgroudScaleWithMap = CloudConfigBool(item);
  parseTopography(root);
  parseLodBuilding(root);
  if (const cJSON* item = CloudMember(CloudMember(root, "config_param"), "translate_fps")) {
    translateFps = CloudConfigBool(item);
    VELD_LOGI(kCloudTag, "[this=%p]translate_fps: enable=%d", this, translateFps ? 1 : 0);
  }
  parseLodDisplay(root, "lod_display_config", false);
  parseLodDisplay(root, "lod_precision_config", true);
  if (const cJSON* item = CloudMember(CloudMember(root, "style_dynamic_cache"), "enable")) {
    styleDynamicCache = CloudConfigBool(item);
    VELD_LOGI(kCloudTag, "[this=%p]style_dynamic_cache=%d", this, styleDynamicCache ? 1 : 0);
  }
  parseClipFactor(root);
  if (const cJSON* item = CloudMember(root, "sketch_enable")) sketchEnable = CloudConfigBool(item);
  parseTransparentEffect(root);
  if (const cJSON* item = CloudMember(CloudMember(root, "customCallBackRender"), "enable")) {
    customCallBackRender = CloudConfigBool(item);
  }
  if (const cJSON* item = CloudMember(CloudMember(root, "anr_monitor"), "enable")) {
    anrMonitorEnable = CloudConfigBool(item);
  }
  parseBuildHeightReduce(root);
  CloudReadBool(root, "local_model_enable", &localModelEnable);
  parseUnifiedLine(root);
  parseEarthDisplay(root);
}

// Starts from false rather than from the present value, so a document without "enable_light"
// switches the light off.
void MapCloudConfigParam::parseLightConfig(const cJSON* root) {
  bool enable = false;
  if (const cJSON* item = CloudMember(CloudMember(root, "light"), "enable_light")) enable = CloudConfigBool(item);
  // Release order lets a thread that loads the flag with acquire order, and sees this value, also
  // see the members parseSections wrote before it; parseDocument therefore calls this method last.
  m_enableLight.store(enable, std::memory_order_release);
  VELD_LOGI(kCloudTag, "[this=%p]enable_light %d", this, enable ? 1 : 0);
}

// The platform check runs on every call, even if the document has no "VsyncThread", and can only
// switch the thread off.
void MapCloudConfigParam::parseVsyncThread(const cJSON* root) {
  if (const cJSON* item = CloudMember(CloudMember(root, "VsyncThread"), "enable")) {
    vsyncThreadEnable = CloudConfigBool(item);
  }
  // The frame-pacing thread needs Android SDK level 24 or above.
  const std::string sdk = platform::GetSystemProperty("ro.build.version.sdk");
  char* end = nullptr;
  const long level = sdk.empty() ? 0 : strtol(sdk.c_str(), &end, 10);
  // The whole property must be a number: for "24" strtol stops at the end and the switch keeps its
  // value, while "23", an empty property or "24x" turns it off.
  if (sdk.empty() || end == nullptr || *end != '\0' || level <= 23) vsyncThreadEnable = false;
  VELD_LOGI(kCloudTag, "[this=%p]VsyncThread cloud config:[ enable-%d]", this, vsyncThreadEnable ? 1 : 0);
}

// Two tables, one for each value type, pair a key with its member, so a new setting needs only a
// new row. A key that is not found leaves its member unchanged.
void MapCloudConfigParam::parseFluencyStatistics(const cJSON* root) {
  const cJSON* section = CloudMember(root, "fluencyStatistics");
  if (section == nullptr) return;
  FluencyStatisticsConfig& c = fluencyStatistics;
  struct BoolKey {
    const char* key;
    bool* target;
  } bools[] = {{"enable_gesture_and_animation", &c.enableGestureAnimation},
               {"enable_navigation", &c.enableNavigation},
               {"enable_screen_showmap", &c.enableScreenShowMap},
               {"enable_tile_showmap", &c.enableTileShowMap}};
  for (const BoolKey& entry : bools) {
    if (const cJSON* item = CloudMember(section, entry.key)) *entry.target = CloudConfigBool(item);
  }
  struct FloatKey {
    const char* key;
    float* target;
  } floats[] = {{"gesture_min_statistice_time", &c.gestureMinStatisticeTime},
                {"gesture_max_statistice_time", &c.gestureMaxStatisticeTime},
                {"animation_min_statistice_time", &c.animationMinStatisticeTime},
                {"navi_lose_time", &c.naviLoseTime},
                {"navi_delay_time", &c.naviDelayTime},
                {"navi_min_statistice_time", &c.naviMinStatisticeTime},
                {"navi_max_statistice_time", &c.naviMaxStatisticeTime},
                {"show_map_statistice_time", &c.showMapStatisticeTime}};
  for (const FloatKey& entry : floats) {
    if (const cJSON* item = CloudMember(section, entry.key)) *entry.target = CloudConfigFloat(item);
  }
}

}  // namespace veld
