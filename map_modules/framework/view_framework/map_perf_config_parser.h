// The reader of performance configuration documents: a JSON object with the
// sections "light", "performance", "lodConfig", "showsky_vertical",
// "showsky_landscape", "treeDisplayConfig" and "immersive" becomes a
// DevicePerfConfig. Member names are matched without regard to ASCII case; a
// missing member leaves its default; a boolean is true when the member's
// integer value is above 0. Each section read sets its bit of the record's
// section mask (kPerfSection*).
//
// The documents come from the host's performance scheduler and from a debug
// file: outside input. Any text is accepted; a text that is not JSON is
// refused. The reader keeps no state beyond its log owner; any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/base_api/device_perf_config.h"

struct cJSON;

namespace veld {

class MapPerfConfigParser {
 public:
  // Fills `config` from the document tree section by section; false only for
  // a null tree.
  bool Parse(const cJSON* document, DevicePerfConfig& config);
  // Parses `size` bytes of JSON text and fills `config` from it; false (the
  // record unchanged) for text that is not JSON.
  bool ParseText(const char* text, size_t size, DevicePerfConfig& config);

  // The section readers; each answers whether its section counts as present.
  bool parseLight(const cJSON* document, LightCloudConfig& light);
  bool parsePerformance(const cJSON* document, PerformanceConfig& performance);
  bool parseDisplayLod(const cJSON* document, std::vector<DisplayLodCloudConfig>& lods);
  bool parseShowSky(const cJSON* document, ShowSkyConfig& vertical, ShowSkyConfig& landscape);
  bool parseTree(const cJSON* document, std::unordered_map<int32_t, TreeCloudConfig>& trees);
  bool parseImmersive(const cJSON* document, ImmersiveCloudConfig& immersive);
};

}  // namespace veld
