// The description of a tiled smart-map layer (an open layer): what the host
// or a scene's data gives as a small JSON document, the traffic state a
// scene passes into the layer's requests, and the request query every tile
// request of the layer carries.
//
// Threads: plain values; the logic thread fills and reads them.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace smartmap {

// The traffic layers the base map draws itself: never a smart layer.
inline constexpr int32_t kTrafficLayerId = 9001;
inline constexpr int32_t kTrafficEventLayerId = 9003;
// The two tile kinds smart tiles come in (32: longitude/latitude grids).
inline constexpr int32_t kSmartLayerTypeWorld = 16;
inline constexpr int32_t kSmartLayerTypeLonLat = 32;
// Layer POIs that share a POI id with the base map are filtered out.
inline constexpr int32_t kTileShowTypeFilterBasePoi = 1;
// The longest url a layer may name.
inline constexpr size_t kTileUrlMaxChars = 512;
inline constexpr int32_t kDefaultUpdatePeriodSec = 86400;
inline constexpr int32_t kDefaultPreloadMinZoom = 3;
// A zoom-to-data-level table covers zooms 0..20.
inline constexpr int32_t kZoomTableEntries = 21;
// The version of the smart tile format the requests ask for.
inline constexpr int32_t kSmartTileFormatVersion = 1610;
// The fixed head of a smart layer's request parameters.
inline constexpr char kSmartRequestHead[] = "dim=2&type=50&mapdataver=8&qxtraffic=9";

// One configured bound in world units, stored as given: x1, y2, x2, y1.
struct TileBound {
  int32_t x1 = 0;
  int32_t y2 = 0;
  int32_t x2 = 0;
  int32_t y1 = 0;
};

class TileSourceConfig {
 public:
  // Parses a document that need not be NUL-terminated; true on success.
  // Fields written before a failing step stay written.
  bool ParserJsonBuffer(const uint8_t* buffer, int32_t length);

  int32_t layerId = 0;
  int32_t subLayerId = 0;
  int32_t layerType = 0;
  int32_t showType = 0;
  int32_t minZoom = 0;
  int32_t maxZoom = 0;
  int32_t preloadMinZoom = kDefaultPreloadMinZoom;
  std::vector<TileBound> bounds;
  int32_t boundsCount() const { return static_cast<int32_t>(bounds.size()); }
  // At most kTileUrlMaxChars characters, kept whole.
  std::string url;
  int32_t updatePeriod = kDefaultUpdatePeriodSec;
  std::string commonParams;
  std::unordered_map<int32_t, int32_t> zoomToDataLevel;
  float alpha = 1.0f;
  bool typeForced = false;
  bool enablePreload = true;
};

// The traffic state of a scene, carried into every tile request.
struct TrafficState {
  // Stores point and type, and tmc only for type 1 with `useTmc`; true when
  // a stored value changed.
  bool SetTrafficState(int8_t point, int8_t type, int8_t tmcValue, bool useTmc);
  void SetFocusPoiId(const std::string& id) { focusPoiId = id; }
  void SetExtra(const std::string& fragment) { extra = fragment; }
  const std::string& GetExtra() const { return extra; }

  int8_t trafficPoint = 0;
  int8_t trafficType = 3;
  int8_t tmc = 1;
  std::string focusPoiId;
  // A JSON fragment inserted before the append parameter's closing brace.
  std::string extra;
};

// The append parameter: the traffic numbers (and the focus POI id) added to
// `baseJson` (an object; one that does not parse gives an empty text), or
// a new object when it is empty; then the extra fragment before the
// closing brace.
std::string BuildAppendParam(const TrafficState& state, const std::string& baseJson);

// What one tile request says about the layer and the view.
struct TileRequestValues {
  // The parameter text of the layer's request attributes.
  std::string head;
  int32_t layerType = 0;
  int32_t subLayerId = 0;
  std::string commonParams;
  std::string appendParam;
  std::string language;
  std::string styleVersion;
  float pitch = 0.0f;
  float angle = 0.0f;
  int32_t mode = 0;
  int32_t time = 0;
  int32_t state = 0;
  double gpsLon = 0.0;
  double gpsLat = 0.0;
  float level = 0.0f;
};

// The request head of a layer: the fixed head and the view's device grade
// (percent-encoded).
std::string SmartRequestHead(const std::string& deviceGrade);
// Appends the request query of `values` to `out`; the host's texts
// (common parameters, append parameter, style version) are percent-encoded.
void AppendTileRequestQuery(const TileRequestValues& values, std::string& out);

}  // namespace smartmap
