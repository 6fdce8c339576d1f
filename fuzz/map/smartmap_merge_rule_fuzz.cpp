// The merge rule of a smart-map content text as the host sends it for a
// scene's placemarks: read, and when read, bounded and whole.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "smartmap/scene/smart_kml_scene_select.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  smartmap::SmartMergeRule rule;
  rule.ids.push_back("untouched");
  std::string why;
  if (!smartmap::ParseMergeRule(text, &rule, &why)) {
    // A refusal names its reason and leaves the output alone.
    if (why.empty() || rule.ids.size() != 1 || rule.ids[0] != "untouched") __builtin_trap();
    return 0;
  }
  if (rule.ids.size() > smartmap::kMaxMergeRuleIds || text.size() > smartmap::kMaxMergeRuleBytes) __builtin_trap();
  return 0;
}
