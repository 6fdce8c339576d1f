// The plain records and tables that the core user parameters keep for other
// parts of the map core: filled by the cloud configuration, the light style
// and the base-map layers, and read by the render effects. They are data
// only; their owners give them meaning.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// A region fade: content fades with the distance from a centre, projected on
// a direction or measured as it is.
struct RegionFade {
  // Start distance, end distance, value at start, value at end.
  struct Range {
    float startDistance = 300.0f;
    float endDistance = 600.0f;
    float startValue = 1.0f;
    float endValue = 0.0f;
  };
  uint8_t enabled = 0;
  uint8_t reserved1 = 0;
  uint8_t projected = 0;
  uint8_t reserved2 = 0;
  float alternativeCentre[2] = {0.0f, 0.0f};
  float alternativeValue = 0.0f;
  float mainCentre[2] = {0.0f, 0.0f};
  float mainValue = 0.0f;
  float direction[3] = {0.0f, 0.0f, 0.0f};
  Range first;
  Range second;
  float further[3] = {0.0f, 0.0f, 0.0f};
};

// Level ranges by key: the key gives an index into the (first level, last
// level) pairs.
// The display record of the view: the subway scene copies its integer at
// start, and the subway grids style with its two floats and integer while
// it is valid.
struct CoreDisplayRecord {
  bool valid = false;
  float first = 0.0f;
  float second = 0.0f;
  int32_t value = 0;
};

struct LevelRangeTable {
  std::unordered_map<int32_t, int32_t> indexByKey;
  std::vector<std::pair<int32_t, int32_t>> ranges;
};

// A filter on the map mode and the map time.
struct ModeTimeFilter {
  bool enabled = false;
  std::vector<int32_t> modes;
  std::vector<int32_t> times;
};

// The six values set whole; the first is also float state 82.
struct SixFloatRecord {
  float values[6] = {0.45f, 0.0f, 1.0f, 1.5f, 1.0f, 0.0f};
};

// The timing values of a building effect, replaced whole.
struct TimingRecord {
  float factor = 0.4f;
  int32_t values[4] = {1500, 2000, 5000, 0};
};

// The cloud switch with its two values (float states 66 and 67).
struct CloudSwitchRecord {
  bool enabled = false;
  float first = 0.0f;
  float second = 0.0f;
};

// Keyed records copied from the cloud configuration.
struct KeyedRecordA {
  int32_t value = 0;
  std::unordered_map<int32_t, int32_t> first;
  std::unordered_map<int32_t, int32_t> second;
};
struct KeyedRecordB {
  int32_t value = 0;
  std::unordered_map<int32_t, int32_t> table;
  // The two steps of CoreUserParameter::LookupTwoStep: id -> intermediate
  // id -> result.
  std::unordered_map<int32_t, int32_t> firstStep;
  std::unordered_map<int32_t, int32_t> secondStep;
};
struct KeyedRecordC {
  std::unordered_map<int32_t, int32_t> first;
  std::unordered_map<int32_t, int32_t> second;
};

// A flag byte with a text.
struct FlagTextRecord {
  uint8_t flag = 0;
  std::string text;
};

// A colour of the colour-pick table with its layout node.
struct ColorPickEntry {
  float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t layoutNodeId = 0;
};

// The view's background colour (and a second colour) per zoom level,
// blended between the previous and the current colour.
struct ZoomColorEntry {
  float current[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float previous[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
// The zoom colours' blend with the next level: applied when enabled and
// the mode is 1, with the factor as the next level's weight.
struct LevelBlendRecord {
  static constexpr int32_t kModeBlend = 1;
  uint8_t enabled = 0;
  float factor = 0.0f;
  int32_t mode = 0;
};
struct ZoomColorTables {
  static constexpr int32_t kEntries = 23;
  static constexpr int32_t kFirstLevel = 1;
  static constexpr int32_t kLastLevel = 22;
  ZoomColorEntry first[kEntries];
  ZoomColorEntry second[kEntries];
  // Levels 1 to 22.
  uint8_t flags[kLastLevel] = {};
};

// One fog parameter set of the light style.
struct FogParamRecord {
  float fog_color[4] = {0.5f, 0.6f, 0.7f, 1.0f};
  float sun_color[4] = {1.0f, 0.9f, 0.7f, 1.0f};
  bool depth_enable = true;
  float depth_begin = 0.0f;
  float depth_end = 1.0f;
  float depth_density = 1.0f;
  float depth_curve = 1.0f;
  bool transmit_enable = false;
  float transmit_curve = 1.0f;
  bool height_enable = false;
  float height_min = 0.0f;
  float height_max = 10.0f;
  float height_curve = 1.0f;
  float minPitch = 0.0f;
  float maxPitch = 90.0f;
  float minLevel = 0.0f;
  float maxLevel = 23.0f;
};

// A plane fog entry: two values and a kind for the zooms of its level
// range (published as float states 94 and 95 and integer state 80).
struct PlaneFogEntry {
  float paramA = 0.0f;
  float paramB = 0.0f;
  int32_t kind = 0;
  float minLevel = 0.0f;
  float maxLevel = 0.0f;
};

// Fog settings of the light style: the fog type (-1 to 2), the fog
// parameter sets by fog time and the plane fog entries by key, each list in
// ascending minimum level.
struct FogSettings {
  int32_t fogType = 0;
  std::map<int32_t, std::vector<FogParamRecord>> fogLists;
  std::map<int32_t, std::vector<PlaneFogEntry>> planeFogParams;
};

// One shadow split entry of the light style: for the zooms from the first
// to the last level, the split count (1, 2 or 4) and the split weights.
struct PssmConfig {
  int32_t firstLevel = 3;
  int32_t lastLevel = 22;
  int32_t pssmCount = 1;
  float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
};

// Light angles by key (two floats each), in key order.
using LightAngleTable = std::map<int32_t, std::pair<float, float>>;
