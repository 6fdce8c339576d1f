#include "map_base/roads/traffic/traffic_depth_label.h"

#include <stdio.h>

#include "map_base/roads/traffic/traffic_constants.h"

namespace maco {

bool FormatDepthItemText(const TpidDepthInfoItem& item, std::string* text) {
  if (text == nullptr) return false;
  char buffer[64];
  switch (item.type) {
    case kDepthItemDistance:
      if (item.value <= kDepthMetresMax) {
        snprintf(buffer, sizeof(buffer), "%u%s, ", item.value, kDepthUnitMetres);
      } else {
        snprintf(buffer, sizeof(buffer), "%.1f%s, ", item.value * kDepthKilometresPerMetre, kDepthUnitKilometres);
      }
      break;
    case kDepthItemDuration:
      snprintf(buffer, sizeof(buffer), "%u%s", item.value, kDepthUnitMinutes);
      break;
    case kDepthItemSpeed:
      snprintf(buffer, sizeof(buffer), "%s: %ukm/h", kDepthSpeedPrefix, item.value);
      break;
    default:
      return false;
  }
  *text = buffer;
  return true;
}

std::vector<DepthTextItem> MakeDepthTextItems(const CZvTpidDepthInfo& info, uint64_t styleKey) {
  std::vector<DepthTextItem> items;
  for (const TpidDepthInfoItem& item : info.items) {
    DepthTextItem text;
    // An item of an unknown type has no text of its own: it is skipped
    // rather than given the text of the item before it.
    if (!FormatDepthItemText(item, &text.text)) continue;
    text.kind = kDepthTextItemKind;
    text.lineBreak = item.lineBreak != 0;
    text.styleKey = styleKey;
    items.push_back(std::move(text));
  }
  return items;
}

}  // namespace maco
