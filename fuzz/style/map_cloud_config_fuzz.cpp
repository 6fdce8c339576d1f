// The engine's cloud configuration ("engine_render" section of the host's
// remote configuration, or the debug file) parsed into its object.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "map_modules/config/map_cloud_config.h"
#include "render/base/ref_counted.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::AsText(data, size);
  vitrel::SmartPtr<veld::MapCloudConfigParam> config = vitrel::MakeSmart<veld::MapCloudConfigParam>();
  config->parseFromText(text);
  return 0;
}
