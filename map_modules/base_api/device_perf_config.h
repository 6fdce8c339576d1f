// The performance configuration of a device grade and level: which lighting
// effects, rendering features, display levels of detail, sky limits, trees
// and immersive effects a map view may use. The performance configuration
// reader (MapPerfConfigParser) fills it from a document, the performance
// schedule attaches the grade, level and action it was chosen for, and the
// view's performance controller applies it.
//
// A plain value record: whoever holds one owns it; the schedule shares one
// read-only record between the views it reaches.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace veld {

// Bits of DevicePerfConfig::sectionMask: the sections a document held.
inline constexpr int32_t kPerfSectionLight = 0x1;
inline constexpr int32_t kPerfSectionPerformance = 0x4;
inline constexpr int32_t kPerfSectionDisplayLod = 0x10;
inline constexpr int32_t kPerfSectionSky = 0x20;
inline constexpr int32_t kPerfSectionTrees = 0x40;
inline constexpr int32_t kPerfSectionImmersive = 0x80;

// Device grades (DevicePerfConfig::grade) and their levels.
inline constexpr int32_t kPerfGradeHigh = 0;
inline constexpr int32_t kPerfGradeMiddle = 1;
inline constexpr int32_t kPerfGradeLow = 2;
inline constexpr int32_t kPerfGradeNone = 3;
inline constexpr int32_t kPerfMaxLevel = 2;
inline constexpr int32_t kPerfLevelsPerGrade = 3;
inline constexpr char kPerfDefaultGradeName[] = "device_grade_low0";

// The key of the per-mode tables (trees, ignore pixel, final pass): the low
// byte of the map mode above the low byte of the map state, so that map mode
// 256 keys like map mode 0.
inline int32_t PerfModeStateKey(int32_t mapMode, int32_t mapState) {
  return static_cast<int32_t>((static_cast<uint32_t>(mapMode) & 0xFFu) << 16 |
                              (static_cast<uint32_t>(mapState) & 0xFFu));
}

// "light": lighting switches of the device.
struct LightCloudConfig {
  bool enable = false;
  bool point = false;
  bool spot = false;
  bool partLight = false;
  bool fog = false;
  bool shadow = false;
  bool reflection = false;
  bool bloom = false;
  bool prez = false;
  bool ssao = false;
  int32_t minValidLevel = 16;
};

// One "ignore_pixel" entry: the pixel sizes below which objects and tiles are
// not drawn in a map mode and state.
struct IgnorePixelConfig {
  int32_t key = 0;
  int32_t mapMode = 0;
  int32_t mapState = 0;
  float objIgnorePixel = 0.0f;
  float tileIgnorePixel = 0.0f;
};

// One "final_pass" entry: the final pass options of a map mode and state.
struct FinalPassConfig {
  int32_t key = 0;
  int32_t mapMode = 0;
  int32_t mapState = 0;
  bool msaa = false;
  bool depthContinue = false;
};

// "performance": frame rate, resolution scale, far plane and feature switches.
struct PerformanceConfig {
  float farPlane = 0.0f;
  float resolution = 1.0f;
  int32_t fps = 30;
  bool raiseBuilding2d = false;
  bool buildingAnimation = false;
  bool treeAnimation = false;
  bool buildingCorner = false;
  bool pbr = false;
  bool quadTree = false;
  bool poiDepthCulling = false;
  bool simple3d = true;
  bool lowMemory = false;
  bool fxaa = true;
  bool msaa = true;
  bool indexModel = true;
  // Keyed by PerfModeStateKey; the first entry of a key stays.
  std::unordered_map<int32_t, IgnorePixelConfig> ignorePixels;
  std::unordered_map<int32_t, FinalPassConfig> finalPasses;
};
// The performance section under its second name.
using PerfCloudConfig = PerformanceConfig;

// "showsky_landscape" / "showsky_vertical": when the sky shows.
struct ShowSkyConfig {
  float minShowSkyPitch = 40.0f;
  float maxShowSkyPitch = 80.0f;
  float minShowSkyLevel = 15.5f;
  float maxShowSkyPercent = 0.3f;
  // Set by no document.
  float limit = 85.0f;
};

// One "treeDisplayConfig" entry.
struct TreeCloudConfig {
  int32_t mapMode = 0;
  int32_t mapState = 0;
  int32_t minZoom = 17;
  int32_t maxZoom = 20;
  bool enable = false;
  std::unordered_set<std::string> themeIds;
};

// One "lodConfig" entry, named "precisionLod" (precision true) or
// "displayLod".
struct DisplayLodCloudConfig {
  bool enable = false;
  bool precision = false;
  float lod1 = 0.2f;
  float lod2 = 0.1f;
  float minPitch = 40.0f;
  float minLevel = 16.0f;
  float maxLevel = 19.0f;
};

// "immersive".
struct ImmersiveCloudConfig {
  bool enable = false;
  bool compressTexture = false;
  bool gaussianEnable = false;
};

struct DevicePerfConfig {
  LightCloudConfig light;
  PerformanceConfig performance;
  ShowSkyConfig showSkyLandscape;
  ShowSkyConfig showSkyVertical;
  // Keyed by PerfModeStateKey; the first entry of a key stays.
  std::unordered_map<int32_t, TreeCloudConfig> trees;
  std::vector<DisplayLodCloudConfig> displayLods;
  ImmersiveCloudConfig immersive;
  // kPerfSection* bits of the sections read (0: none).
  int32_t sectionMask = 0;
  int32_t grade = kPerfGradeNone;
  // The scheduler's action id; a schedule is stored only when both it and
  // the section mask are non-zero.
  int32_t actionId = 0;
  // Performance level within the grade (0 to 2).
  int32_t level = 0;
  // The map view the schedule is for; 0 for every view.
  int32_t mapViewId = 0;
  // The grade name ("device_grade_high3", ...).
  std::string name = kPerfDefaultGradeName;
  std::string actionGroup;
  std::string actionName;
};

// What a view's user parameters keep of the configuration last applied, for
// the parts of the view that read them per map mode and state.
struct PerfViewTables {
  std::unordered_map<int32_t, TreeCloudConfig> trees;
  std::unordered_map<int32_t, IgnorePixelConfig> ignorePixels;
  std::unordered_map<int32_t, FinalPassConfig> finalPasses;
  // Told (engine id, resolution scale) when a configuration is applied;
  // empty: nobody listens.
  std::function<void(int32_t, float)> resolutionHandler;
};

}  // namespace veld
