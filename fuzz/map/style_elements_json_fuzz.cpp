// What a host business hands over with its style elements: the JSON texts
// of the element properties and the notes of their points, and the scene
// data of the points (a scene record file) whose looks the properties set.
// Every kept entry has a non-empty id; the zoom bounds stay in their 16-bit
// range by construction; refused scene data gives no point.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/business/map_style_elements_data.h"
#include "map_modules/framework/view_framework/business/zv_style_element_labels.h"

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

  // The point-style path: the points of the bytes as scene data, each with
  // the look the properties give it.
  std::vector<veld::StyleElementPoint> points;
  const bool loaded = veld::LoadStyleElementScenePoints(std::vector<uint8_t>(data, data + size), "day", points);
  if (!loaded && !points.empty()) __builtin_trap();
  for (const veld::StyleElementPoint& point : points) {
    auto entry = properties.find(point.id);
    const veld::StyleElementPointLook look =
        veld::StyleElementLookOf(point, entry != properties.end() ? &entry->second : nullptr);
    (void)look;
    (void)veld::StyleElementPointKey(point.id);
  }
  return 0;
}
