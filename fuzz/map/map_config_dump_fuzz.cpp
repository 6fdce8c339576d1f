// The map configuration summary over outside text: whatever the bytes, it
// reads them or gives an error, and its readable form keeps to its cap.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "map_base/core/config/map_config_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const maco::MapConfigDump dump = maco::DumpMapConfig(reinterpret_cast<const char*>(data), size);
  if (dump.text.size() > maco::kMapConfigDumpMaxTextBytes) abort();
  if (!dump.ok && (dump.error.empty() || !dump.text.empty())) abort();
  return 0;
}
