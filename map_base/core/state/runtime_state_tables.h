// The configuration tables that the view's user parameters keep per map
// mode, state and time for the runtime state, and the records the runtime
// state keeps there (far-fade records, the copied profile block). Entries
// keyed "by mode-state-time" use integer state 45, those keyed "by mode key"
// integer state 46.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/state/far_fade.h"
#include "map_base/core/state/feature_profile.h"
#include "render/base/ref_counted.h"

namespace maco {

// The building style whose model tables apply.
inline constexpr char kLegoBuildingStyle[] = "f_lego";

struct LevelRangeEntry {
  int32_t minimum = 0;
  int32_t maximum = 0;
};

struct TreeEntry {
  bool enabled = false;
  int32_t minimum = 0;
  int32_t maximum = 0;
  // Building style names the entry applies to; empty: all.
  std::vector<std::string> styleNames;
};

struct IndexModelEntry {
  bool lod3 = false;
  bool lod4 = false;
  bool third = false;
  int32_t minimum = 0;
  int32_t maximum = 0;
};

struct CarParkEntry {
  int32_t zoom = 0;
  int32_t level = 0;
  bool flag = false;
};

struct TransparencyEntry {
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::unordered_map<int32_t, float> byKey;
};

// A light of the zoom-ranged light table.
struct ZoomLightEntry {
  int32_t minZoom = 0;
  int32_t maxZoom = 0;
  int32_t lightId = 0;
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// A light whose direction follows the camera.
struct CameraLightEntry {
  int32_t lightId = 0;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  // Azimuth and elevation, degrees.
  float angle[2] = {0.0f, 0.0f};
};

// The model style record: an enable flag and four (distance, value) pairs.
struct ModelStyleRecord {
  bool enable = false;
  float pairs[4][2] = {{20.0f, 1.0f}, {60.0f, 1.0f}, {100.0f, 1.0f}, {150.0f, 1.0f}};
};

// Size of the post-processing block that the profile hands to the far fade
// and unified building settings.
inline constexpr size_t kPostProcessBlockFloats = 21;

struct RuntimeStateTables {
  // Layer filter: off means every layer is allowed.
  bool layerFilterOn = false;
  std::vector<uint8_t> allowedLayers;
  bool IsLayerEnabled(int32_t layer) const;

  // "A flag of the user parameters" that enables the height animation.
  bool heightAnimation = false;
  // The view's runtime theme id: its buildings' style ("f_lego" for the
  // lego buildings); its host fills it before each frame.
  std::string buildingStyleName;
  int32_t transparencyKey = 0;
  // Light mode 1 scales the light values by the shadow volume.
  int32_t lightMode = 0;

  // By mode key (integer state 46).
  std::unordered_map<int32_t, bool> roofBorder;
  std::unordered_map<int32_t, LevelRangeEntry> topography;
  std::unordered_map<int32_t, TreeEntry> tree;
  std::unordered_map<int32_t, IndexModelEntry> indexModel;
  std::unordered_map<int32_t, std::array<float, 2>> pixelIgnore;
  std::unordered_map<int32_t, std::array<float, 3>> buildingScale;
  std::unordered_map<int32_t, TransparencyEntry> transparency;
  std::unordered_map<int32_t, ModelStyleRecord> modelStyles;
  // Indoor configurations: present for the mode keys they serve.
  std::unordered_map<int32_t, bool> indoorFirst;
  std::unordered_map<int32_t, bool> indoorSecond;
  // By mode-state-time key (integer state 45).
  std::unordered_map<int32_t, CarParkEntry> carPark;
  std::unordered_map<int32_t, std::array<bool, 2>> queueFlags;

  bool trafficScaleOn = false;
  std::map<int32_t, std::array<float, 2>> trafficScale;
  std::vector<ZoomLightEntry> zoomLights;
  std::vector<CameraLightEntry> cameraLights;

  // Written by the runtime state.
  ModelStyleRecord modelStyle;
  FarFadeConfig farFade;
  std::optional<UnifiedBuildingConfig> unified;
  // The feature profile's type-2 record of the current mode, state and
  // time (shared: records are never changed once loaded).
  vitrel::SmartPtr<FeatureRecordType2> featureRecord;
  bool hasPostProcessBlock = false;
  float postProcessBlock[kPostProcessBlockFloats] = {};
};

}  // namespace maco
