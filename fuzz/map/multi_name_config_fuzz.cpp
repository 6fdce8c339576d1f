// The view configuration's POI multi-name table as the data service answers
// it: decoded, then applied to a configuration bound to a view whose logic
// thread is the calling one.
#include <stddef.h>
#include <stdint.h>

#include <limits>
#include <string>
#include <unordered_map>

#include "map_data/online_data/map_data_records.h"
#include "map_modules/framework/view/map_view_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > std::numeric_limits<uint32_t>::max()) return 0;
  std::unordered_map<int32_t, std::string> names;
  veld::DecodeMultiNameConfig(data, size, &names);

  veld::MapViewConfig config;
  veld::MapViewConfigHost host;
  host.isLogicThread = []() { return true; };
  config.bindView(host);
  config.OnConfigResult(veld::kConfigDataType, 1, veld::kConfigResultApplyFirst, data, static_cast<uint32_t>(size));
  std::string name;
  for (const auto& entry : names) config.getMultiName(entry.first, name);
  return 0;
}
