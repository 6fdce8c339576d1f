/*
 * Serves the built-in style files by name from the compiled-in table, using a linear scan.
 */
#include "style/framework/default_style_set.h"

#include <string.h>

#include "style/framework/default_style_set_data.h"

bool FindDefaultStyleResource(const char* name, const uint8_t** data, size_t* length) {
  if (name == nullptr) return false;
  for (size_t i = 0; i < kDefaultStyleResourceCount; ++i) {
    // The match is exact and case-sensitive. On a miss neither output is written.
    if (strcmp(kDefaultStyleResources[i].name, name) != 0) continue;
    // Either output may be null, so a caller can test for presence alone.
    if (data != nullptr) *data = kDefaultStyleResources[i].data;
    if (length != nullptr) *length = kDefaultStyleResources[i].length;
    return true;
  }
  return false;
}

std::vector<std::string> ListDefaultStyleResources() {
  std::vector<std::string> names;
  names.reserve(kDefaultStyleResourceCount);
  for (size_t i = 0; i < kDefaultStyleResourceCount; ++i) names.emplace_back(kDefaultStyleResources[i].name);
  return names;
}
