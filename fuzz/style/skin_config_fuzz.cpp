// Skin configuration documents as the host delivers them: parsed into a
// slot, then looked up for every mode state the entries could name. An
// empty buffer changes nothing (the slot stays unloaded, and a loaded slot
// keeps its configuration); any other buffer loads the slot, also when it
// parses to an empty configuration, and a zero byte ends the document.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <limits>
#include <memory>

#include "style/framework/zv_skin_config.h"

namespace {

// Every look-up of the mode states the fuzzed entries most likely name.
void CheckLookups(const CZvSkinConfig& config) {
  for (int32_t mode = 0; mode < 4; ++mode) {
    for (int32_t time = 0; time < 3; ++time) {
      for (int32_t state = 0; state < 2; ++state) {
        const bool found = config.FindEntry(mode, time, state) != nullptr;
        for (int32_t type : {kSkinStyleTypeBase, kSkinStyleTypeLight, kSkinStyleTypeHigh}) {
          const std::string name = config.GetFileName(mode, time, state, type);
          if (name.size() > kSkinFileNameMaxLength || (!found && !name.empty())) __builtin_trap();
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  const int32_t length = static_cast<int32_t>(size);
  CZvSkinConfigManager manager;
  manager.SetDataWithBuffer(data, length, kSkinSlotDefault);
  if (size == 0) {
    // Nothing to parse: nothing changes.
    if (manager.IsLoaded(kSkinSlotDefault) || manager.GetConfig(kSkinSlotCustomStyleDefault) != nullptr) {
      __builtin_trap();
    }
    return 0;
  }
  if (!manager.IsLoaded(kSkinSlotDefault)) __builtin_trap();
  std::shared_ptr<const CZvSkinConfig> config = manager.GetConfig(kSkinSlotCustomStyleDefault);
  // The custom-style slot falls back to the default one.
  if (config == nullptr || config != manager.GetConfig(kSkinSlotDefault)) __builtin_trap();
  CheckLookups(*config);

  // The document ends at its first zero byte.
  const void* zero = memchr(data, 0, size);
  if (zero != nullptr) {
    const int32_t textLength = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - data);
    std::shared_ptr<const CZvSkinConfig> text = CZvSkinConfig::Parse(data, textLength);
    if (text->GetEntryCount() != config->GetEntryCount()) __builtin_trap();
  }

  // An empty buffer afterwards keeps the loaded configuration.
  manager.SetDataWithBuffer(data, 0, kSkinSlotDefault);
  if (!manager.IsLoaded(kSkinSlotDefault) || manager.GetConfig(kSkinSlotDefault) != config) __builtin_trap();
  return 0;
}
