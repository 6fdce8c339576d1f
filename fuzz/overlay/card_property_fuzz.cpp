// Card label properties from outside text: the bytes are lines of
// "key<TAB>value" pairs (a line without a tab is a key with the rest of the
// input as its value). Each pair is parsed alone, then all of them are
// assigned and updated as a property map and emitted at a few zoom levels;
// the key is also taken apart with the card style text slices. Whatever
// the text, a parsed key is the template key of its property, the emitted
// lists stay parallel, and nothing is read outside a buffer (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "labels/card/map_label_card_data.h"
#include "map_modules/components/card/text_slice.h"

namespace {

constexpr size_t kCardPropertyFuzzMaxBytes = 1 << 14;
constexpr float kZooms[] = {-1.0f, 3.0f, 12.9f, 13.0f, 22.0f, 40.0f};

void CheckCardProperty(bool ok) {
  if (!ok) abort();
}

void TakeApart(const std::string& key) {
  const veld::card::TextSlice piece(key);
  const veld::card::TextSlice trimmed = piece.trim();
  CheckCardProperty(trimmed.length() <= piece.length());
  std::vector<veld::card::TextSlice> parts;
  trimmed.split('$', parts);
  for (const veld::card::TextSlice& part : parts) {
    CheckCardProperty(part.data() >= trimmed.data() &&
                      part.data() + part.length() <= trimmed.data() + trimmed.length());
    const int32_t at = part.indexOf('_');
    CheckCardProperty(at < part.length() && part.lastIndexOf('_') >= at);
    if (at >= 0) CheckCardProperty(part.sub(0, at).indexOf('_') == -1);
    veld::card::namesEqual(part, "list");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kCardPropertyFuzzMaxBytes) return 0;
  const std::string text = fuzz::AsText(data, size);
  veld::CardStringMap map;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t tab = line.find('\t');
    const std::string key = tab == std::string::npos ? line : line.substr(0, tab);
    const std::string value = tab == std::string::npos ? text.substr(end) : line.substr(tab + 1);
    start = end + 1;

    std::string templateKey;
    veld::CardPropertyBinding binding;
    if (veld::CardProperties::parseProperty(key, value, templateKey, binding)) {
      std::string again;
      veld::CardProperties::templateKeyOf(key, again);
      CheckCardProperty(again == templateKey);
      CheckCardProperty(!templateKey.empty());
      if (!binding.isList) CheckCardProperty(binding.values.size() == 1);
    }
    TakeApart(key);
    map[key] = value;
  }

  veld::CardProperties properties;
  properties.assign(map);
  veld::CardStringMap changes;
  for (const auto& entry : map) changes[entry.first] = entry.second.substr(0, entry.second.size() / 2);
  properties.update(changes);
  for (float zoom : kZooms) {
    veld::CardKeyList keys;
    veld::CardValueLists values;
    veld::CardLayoutList layouts;
    properties.emitForZoom(keys, values, layouts, zoom);
    CheckCardProperty(keys.size() == values.size() && values.size() == layouts.size());
  }
  return 0;
}
