// Smart-map resource packages (a zip of a JSON description and images):
// unpacked both ways, the first entry alone and the whole package scanned.
#include <stddef.h>
#include <stdint.h>

#include <limits>
#include <string>

#include "smartmap/smart_map_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
  std::string json;
  smartmap::SmartMapHelper::UnzipResourcePackage(data, static_cast<int32_t>(size), json, nullptr, false);
  smartmap::SmartImageList images;
  smartmap::SmartMapHelper::UnzipResourcePackage(data, static_cast<int32_t>(size), json, &images, true);
  return 0;
}
