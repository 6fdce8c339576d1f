// The space monitor's dynamic configuration file: the input is the whole
// file, decoded (trailer, frame, strands, JSON rows) and turned into cache
// items.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "storage/containers/cache_container.h"
#include "storage/space_monitor_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<gc_dir_config::ExcelCol> rows;
  if (gc_dir_config::decodeDynamicConfig(data, size, &rows)) {
    for (const gc_dir_config::ExcelCol& row : rows) {
      orvo_app::CacheItem item = orvo_app::cacheItemFromRow(row);
      if (item.path.size() > size) __builtin_trap();  // a row's path comes from the input
    }
  }
  gc_dir_config::scramble(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
