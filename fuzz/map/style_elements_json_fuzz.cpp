// The JSON texts a host business hands over with its style elements: the
// element properties and the notes of their points. Every kept entry has a
// non-empty id; the zoom bounds stay in their 16-bit range by construction.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "map_modules/business/map_style_elements_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  veld::StyleElementPropertiesMap properties;
  const bool parsed = veld::ParseStyleElementProperties(text, properties);
  if (!parsed && !properties.empty()) __builtin_trap();
  for (const auto& entry : properties) {
    if (entry.first.empty()) __builtin_trap();
    veld::StyleElementPoint point;
    point.id = entry.first;
    veld::StyleElementPointLook look = veld::StyleElementLookOf(point, &entry.second);
    if (entry.second.rankKey != 0 && look.rankKey != entry.second.rankKey) __builtin_trap();
  }
  veld::StyleElementNotesMap notes;
  if (!veld::ParseStyleElementNotes(text, notes) && !notes.empty()) __builtin_trap();
  for (const auto& entry : notes) {
    if (entry.first.empty()) __builtin_trap();
  }
  (void)veld::StyleElementPointKey(text);
  return 0;
}
