// The records that the cloud document's sections on buildings, indoor maps,
// terrain, models, distance fading, the sky and traffic widths fill, with
// their built-in defaults, and the block of them that the apply step copies
// into a view's user parameters (CloudViewSections). Keys named "key" are
// map-state keys: mode << 16 | time << 8 | state, one byte each.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "map_base/sky/env_scene.h"

namespace veld {

// Metres to world units; the readers multiply lengths given in metres.
inline constexpr float kCloudMetresToWorld = 6.698324f;

// --- buildings, indoor, terrain and models ------------------------------------------

struct CloudLevelScale {
  bool onoff = false;
  int32_t mode = -1;
};

struct CloudBuildAnimation {
  bool enable = true;
  int32_t duration = 400;
  std::set<int32_t> states{0, 256};
};

// The 2D roof optimisation; the lengths are world units.
struct CloudRoofOptim {
  bool onoff = true;
  float pitchRange = 30.0f;
  float maxHeightScale = 1.0f;
  float minHeightScale = 0.1f;
  float day2dColorScale = 1.02f;
  float day3dColorScale = 1.0f;
  float night2dColorScale = 0.8f;
  float night3dColorScale = 1.0f;
  float max2dHeight = 15.0f * kCloudMetresToWorld;
  float min2dHeight = 8.0f * kCloudMetresToWorld;
  std::set<int32_t> states;
};

struct CloudHeightScale {
  int32_t mapMode = 0;
  int32_t mapState = 0;
  float scale = 1.0f;
  float scaleLod3 = 1.0f;
  float scaleLod4 = 1.0f;
};

// Four (height, scale) pairs; heights read from a document are world units.
inline constexpr size_t kCloudHeightReducePairs = 4;
struct CloudHeightReduceScene {
  bool valid = false;
  float pairs[kCloudHeightReducePairs][2] = {{20.0f, 1.0f}, {60.0f, 1.0f}, {100.0f, 1.0f}, {150.0f, 1.0f}};
};

struct CloudHeightReduce {
  std::vector<CloudHeightReduceScene> scenes;
  std::map<int32_t, int32_t> keys;  // key -> scene index
};

// Hide-animation types a document may choose.
inline constexpr int32_t kCloudHideAnimationTypeLast = 2;
struct CloudCollisionHide {
  float alpha = 0.0f;
  int32_t fadeinTime = 1000;
  int32_t fadeoutTime = 1000;
  int32_t fadeoutNoRespondingTime = 5000;
  int32_t hideAnimationType = 1;
};

struct CloudRoofBorder {
  int32_t key = 0;
  int32_t mapMode = 0;
  int32_t mapState = 0;
  int32_t enable = 0;
};

// Heights in metres as the document gives them.
struct CloudLodBuilding {
  bool present = false;
  float nearMinH = 0.0f;
  float midMinH = 0.0f;
  float farMinH = 0.0f;
  bool noRoundLod = false;
};

struct CloudLodDisplay {
  bool enable = false;
  bool kind = false;  // false: "lod_display_config", true: "lod_precision_config"
  float farRatio = 0.2f;
  float midRatio = 0.1f;
  float minPitch = 40.0f;
  float minLevel = 16.0f;
  float maxLevel = 19.0f;
};

struct CloudTransparentEffect {
  float lod2WallAlpha = 1.0f;
  float lod4Alpha = 1.0f;
  float roadnameOcclusionAlpha = 1.0f;
  float poiOcclusionAlpha = 1.0f;
  std::map<uint32_t, float> wallColorRatios;  // theme-id hash -> ratio
};

struct CloudModelVisible {
  int32_t mapMode = 0;
  int32_t mapState = 0;
  int32_t minZoom = 16;
  int32_t maxZoom = 20;
  bool lod3Display = true;
  bool lod4Display = true;
  bool attachmentDisplay = true;
};

struct SeniorIndoorConfig {
  struct Config {
    bool enable = true;
    bool building = true;
    std::set<int32_t> models;
    std::set<int32_t> states;
  };
  // Fixed; no document key changes it.
  uint8_t first = 18;
  Config boutique;
  Config generalize;
};

struct CloudIndoorParking {
  bool enable = false;
  bool showDefault = false;
  int32_t cullMode = 0;
  int32_t showLevel = 0;
  std::vector<std::string> showList;
};

struct CloudDemEntry {
  bool enable = false;
  bool animation = true;
  int32_t mapMode = 0;
  int32_t mapState = 0;
  int32_t minLevel = 3;
  int32_t maxLevel = 9;
  float animationStart = 0.5f;
};

struct CloudTopography {
  std::vector<std::pair<int32_t, int32_t>> ranges;  // (min, max) zoom
  std::map<int32_t, int32_t> keys;                  // key -> range index
};

struct CloudEarthDisplay {
  bool m_enable = false;
  int32_t m_mapMode = -1;
  int32_t m_mapState = -1;
  int32_t m_minLevel = 0;
  int32_t m_maxLevel = 0;
};

struct CloudHeatMap3D {
  bool enable = true;
  float pitch3dTo2d = 15.0f;
  float heightScalePercent = 0.8f;
};

struct CloudIndexBox {
  bool enable = true;
  std::string url;
};

// Culling margins of one map state (the user parameters' clip factors).
inline constexpr float kCloudClipRoad = 1.0f;
inline constexpr float kCloudClipPoi = 1.8f;
inline constexpr float kCloudClipBuild = 1.3f;
inline constexpr float kCloudClipTree = 1.3f;
struct CloudClipFactor {
  float road = kCloudClipRoad;
  float poi = kCloudClipPoi;
  float build = kCloudClipBuild;
  float tree = kCloudClipTree;
};

// --- distance fading ----------------------------------------------------------------

// Element kinds of the distance fading and the section keys naming their
// configuration, in the order the readers visit them.
inline constexpr int32_t kCloudFadeBuilding = 0;
inline constexpr int32_t kCloudFadeTree = 1;
inline constexpr int32_t kCloudFadePolygon = 2;
inline constexpr int32_t kCloudFadeBackground = 3;
inline constexpr int32_t kCloudFadeIndexModel = 4;
inline constexpr int32_t kCloudFadeIndoor = 5;
inline constexpr int32_t kCloudFadePoi = 6;
inline constexpr int32_t kCloudFadeLane = 7;
inline constexpr int32_t kCloudFadeLaneModel = 8;
struct CloudFadeKindKey {
  const char* key;
  int32_t kind;
};
inline constexpr CloudFadeKindKey kCloudFadeKindKeys[] = {{"buildingIndex", kCloudFadeBuilding},
                                                          {"treeIndex", kCloudFadeTree},
                                                          {"polygonIndex", kCloudFadePolygon},
                                                          {"backgroundIndex", kCloudFadeBackground},
                                                          {"laneIndex", kCloudFadeLane},
                                                          {"laneModelIndex", kCloudFadeLaneModel},
                                                          {"indexModelIndex", kCloudFadeIndexModel},
                                                          {"indoorIndex", kCloudFadeIndoor},
                                                          {"poiIndex", kCloudFadePoi}};

struct CloudFadeAlphaScene {
  bool enabled = true;
  float x0 = 1.0f;
  float x1 = 1.5f;
  float y0 = 1.0f;
  float y1 = 0.0f;
};

struct CloudFadeColorScene {
  bool enabled = true;
  float x0 = 300.0f;
  float x1 = 600.0f;
  float y0 = 1.0f;
  float y1 = 0.0f;
  std::map<int32_t, std::array<float, 4>> levels;  // level -> (x0, x1, y0, y1)
};

template <typename Scene>
struct CloudFadeConfig {
  std::vector<Scene> scenes;
  std::map<int32_t, size_t> keys;  // key -> position in scenes
};

template <typename Scene>
struct CloudFarFade {
  bool enable = false;
  std::map<int32_t, CloudFadeConfig<Scene>> configs;  // index -> configuration
  std::map<int32_t, int32_t> kinds;                   // element kind -> index
};
using CloudFarFadeAlpha = CloudFarFade<CloudFadeAlphaScene>;
using CloudFarFadeColor = CloudFarFade<CloudFadeColorScene>;

// --- sky, effects and traffic -------------------------------------------------------

struct CloudImmersive {
  bool onoff = false;
  bool gaussianOnoff = false;
  int32_t labelShowMaterial = 0;
  std::map<int32_t, int32_t> states;  // key -> 1
};

struct CloudUnifiedLine {
  float ratio = 0.0f;
  bool enable = false;
  float x0 = 0.0f;
  float x1 = 0.0f;
  float y0 = 0.0f;
  float y1 = 0.0f;
};

// Traffic line widths in cruise: level -> (2d, road).
struct CloudTrafficWidth {
  bool on = true;
  std::map<int32_t, std::array<float, 2>> levels;
};

// --- map-state scenes: pockmarks, focus, hook, label options -------------------------

// A page of the pockmark rules: (mode, time, state) and its minimum level
// (30: the common minimum level).
struct CloudPockmarkPage {
  int32_t mode = 0;
  int32_t time = 0;
  int32_t state = 0;
  int32_t minZoom = 30;
};

// "pockmark_enable" (0 none, 1 the common minimum level, 2 per page),
// "pockmark_minzoom" and the pages.
struct CloudPockmark {
  int32_t enable = 0;
  int32_t minZoom = 3;
  std::vector<CloudPockmarkPage> pages;
};

// "focus_setting": the focus switch, its values, the focused map-state keys
// (mode << 16 | time << 8 | state) and the feature codes of each key.
struct CloudFocusSetting {
  bool onoff = false;
  float distance2d = 20000.0f;
  float distance3d = 500.0f;
  float pitch3d = 55.0f;
  int32_t duration = 1200;
  std::set<int32_t> keys{0, 256};
  std::map<int32_t, std::vector<std::string>> featureCodes{{0, {"none"}}, {256, {"none"}}};
};

// "hook_setting": the main-map hook switches, its values and the hooked
// map-state keys in their order (57 and 313 close a read list).
struct CloudHookSetting {
  bool hookEnable = false;
  bool hookSceneEnable = false;
  int32_t zoomLevelMin = 10;
  int32_t zoomLevelMax = 20;
  int32_t requestExpireTime = 0;
  int32_t dissipationTime = 10;
  int32_t recommendNum = 2;
  int32_t recommendMainKey = 12025;
  int32_t recommendSubKey = 14;
  std::vector<int32_t> keys{0, 256};
  std::map<int32_t, std::pair<int32_t, int32_t>> keyTable;  // key -> (main key, sub key)
  std::string pageId = "P00001";
};

// "labelopt": the label options the views read.
struct CloudLabelOptions {
  bool enableVitrel = true;
  bool enableSync = true;
  int32_t asyncCount = 0;
  bool usePersistent = true;
  int32_t maxOpt = 400;
  float i18nRoadNameScaleFactor = 1.0f;
  bool enableZhLineBreak = false;
};

// Limits of the lists a document may carry; longer lists and texts are
// cut with a log line.
inline constexpr size_t kCloudMaxListEntries = 256;
inline constexpr size_t kCloudMaxFeatureCodes = 256;
inline constexpr size_t kCloudMaxFeatureCodeLength = 64;

// What the apply step copies into a view's user parameters.
struct CloudViewSections {
  CloudLevelScale levelScale;
  CloudBuildAnimation buildAnimation;
  CloudRoofOptim roofOptim;
  SeniorIndoorConfig seniorIndoor;
  CloudHeatMap3D heatMap3D;
  std::map<int32_t, CloudDemEntry> dem;
  std::map<int32_t, CloudHeightScale> heightScale;
  CloudCollisionHide collisionHide;
  std::map<int32_t, CloudRoofBorder> roofBorder;
  std::map<int32_t, CloudModelVisible> modelVisible;
  CloudIndexBox indexBox;
  CloudTopography topography;
  std::map<int32_t, CloudTransparentEffect> transparentEffect;
  CloudHeightReduce heightReduce;
  std::map<int32_t, CloudIndoorParking> indoorParking;
  std::map<int32_t, CloudEarthDisplay> earthDisplay;
  CloudFarFadeAlpha fadeAlpha;
  CloudFarFadeColor fadeColor;
  maco::ScrollSkyConfig scrollSky;
  maco::TransparentSkyConfig transparentSky;
  CloudTrafficWidth trafficWidth;
  std::map<std::string, bool> fxaaPerformance;
  std::vector<std::pair<int32_t, int32_t>> weather;  // (type, code)
  CloudUnifiedLine unifiedLine;
  CloudPockmark pockmark;
  CloudFocusSetting focus;
  CloudHookSetting hook;
  CloudLabelOptions labelOptions;
};

}  // namespace veld
