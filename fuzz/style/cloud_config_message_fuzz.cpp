// A cloud-configuration change as the host delivers it: the section's new
// text handed to the engine's listener (no render devices to re-apply to).
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "map_modules/config/map_cloud_config.h"
#include "map_modules/framework/device/map_cloud_config_listener.h"
#include "render/base/ref_counted.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vitrel::SmartPtr<veld::MapCloudConfigParam> config = vitrel::MakeSmart<veld::MapCloudConfigParam>();
  veld::MapCloudConfigListener listener(config.Get(), nullptr);
  listener.onCloudConfigChanged(fuzz::AsText(data, size));
  return 0;
}
