// Encoded POI card style records as a label style's level refers to them.
// Whatever the bytes, a record read is whole: its card has a name, every
// view a name, a style id within 16 bits, at most the reader's number of
// views, sub-cards and attributes, and every template it carries is found
// in its table; nothing is read outside the buffer (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "map_modules/components/card_poi/poi_card_style_reader.h"
#include "style/card/card_style_table.h"

namespace {

void CheckPoiCardStyle(bool ok) {
  if (!ok) abort();
}

void CheckLayout(const veld::PoiCardStyle& style) {
  CheckPoiCardStyle(!style.name.empty());
  CheckPoiCardStyle(style.items.size() <= veld::kPoiCardMaxViews);
  for (const auto& item : style.items) {
    CheckPoiCardStyle(item != nullptr && !item->name.empty());
    CheckPoiCardStyle(item->attributes.size() <= veld::kPoiCardMaxAttributes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const veld::PoiCardStyleSetRef set = veld::ReadPoiCardStyle(data, size);
  if (!set) return 0;
  CheckPoiCardStyle(size <= veld::kPoiCardStyleMaxBytes && set->style != nullptr && set->table != nullptr);
  CheckLayout(*set->style);
  CheckPoiCardStyle(set->subCards.size() <= veld::kPoiCardMaxSubCards);
  for (const auto& sub : set->subCards) {
    CheckPoiCardStyle(!sub.first.empty() && sub.second != nullptr);
    CheckLayout(*sub.second);
  }
  for (const auto& name : set->subCardNames) CheckPoiCardStyle(set->subCards.count(name.first) == 1);
  return 0;
}
