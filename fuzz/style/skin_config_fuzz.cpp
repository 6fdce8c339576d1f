// Skin configuration documents as the host delivers them: parsed into a
// slot, then looked up for every mode state the entries could name.
#include <stddef.h>
#include <stdint.h>

#include <limits>
#include <memory>

#include "style/framework/zv_skin_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  CZvSkinConfigManager manager;
  manager.SetDataWithBuffer(data, static_cast<int32_t>(size), kSkinSlotDefault);
  if (!manager.IsLoaded(kSkinSlotDefault)) __builtin_trap();
  std::shared_ptr<const CZvSkinConfig> config = manager.GetConfig(kSkinSlotCustomStyleDefault);
  if (config == nullptr) __builtin_trap();
  for (int32_t mode = 0; mode < 4; ++mode) {
    for (int32_t time = 0; time < 3; ++time) {
      for (int32_t type : {kSkinStyleTypeBase, kSkinStyleTypeLight, kSkinStyleTypeHigh}) {
        if (config->GetFileName(mode, time, 0, type).size() > kSkinFileNameMaxLength) __builtin_trap();
      }
    }
  }
  return 0;
}
