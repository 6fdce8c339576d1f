// Tiled layer documents as the host or a scene's data gives them: parsed
// into a layer configuration; the same bytes then serve as the base of the
// append parameter, and the parsed texts go into a request query.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "smartmap/tile/tile_source_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  smartmap::TileSourceConfig config;
  const bool parsed = config.ParserJsonBuffer(data, static_cast<int32_t>(size));
  smartmap::TrafficState state;
  state.SetFocusPoiId(config.url);
  state.SetExtra(config.commonParams);
  const std::string append = smartmap::BuildAppendParam(state, std::string(reinterpret_cast<const char*>(data), size));
  if (parsed) {
    smartmap::TileRequestValues values;
    values.head = smartmap::SmartRequestHead(config.url);
    values.layerType = config.layerType;
    values.subLayerId = config.subLayerId;
    values.commonParams = config.commonParams;
    values.appendParam = append;
    std::string query;
    smartmap::AppendTileRequestQuery(values, query);
  }
  return 0;
}
