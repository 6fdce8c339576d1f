/*
 * Reads numbers and comma-separated lists out of configuration text; the integer list combines the
 * item splitter with the saturating integer reader.
 */
#include "map_base/core/config/map_config_text.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace maco {

int32_t ConfigTextToInt(const char* text) {
  if (text == nullptr) return 0;
  const long long value = strtoll(text, nullptr, 10);
  // strtoll clamps to the 64-bit range first, so 3000000000 and a thirty-digit number both end up
  // as 2147483647.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

double ConfigTextToDouble(const char* text) {
  if (text == nullptr) return 0.0;
  return strtod(text, nullptr);
}

void ForEachConfigListItem(const char* text, const std::function<void(const char* item)>& visit) {
  if (text == nullptr) return;
  std::string item;
  for (const char* at = text;; ++at) {
    if (*at == ',' || *at == '\0') {
      // The item pointer lasts only for the call, because the buffer is reused; "3,,7" visits "3"
      // and then "7".
      if (!item.empty()) visit(item.c_str());
      item.clear();
      if (*at == '\0') return;
    } else {
      item.push_back(*at);
    }
  }
}

void ForEachConfigListInt(const char* text, const std::function<void(int32_t value)>& visit) {
  ForEachConfigListItem(text, [&visit](const char* item) { visit(ConfigTextToInt(item)); });
}

bool ConfigTextEquals(const char* text, const char* expected) {
  return text != nullptr && expected != nullptr && strcmp(text, expected) == 0;
}

}  // namespace maco
