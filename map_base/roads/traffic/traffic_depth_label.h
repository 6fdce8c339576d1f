// Depth-information labels of congested traffic stretches: the texts of a
// depth info's items (distance, duration, speed) and the label that carries
// them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "map_base/roads/traffic/traffic_data_parser.h"
#include "render/base/ref_counted.h"

namespace maco {

// One text item of a depth label.
struct DepthTextItem {
  int32_t kind = 0;
  bool lineBreak = false;
  std::string text;
  uint64_t styleKey = 0;
};

// The text of one depth item: type 1 "%u米, " up to 1000 metres, else
// "%.1f公里, " in kilometres; type 2 "%u分钟"; type 3 "时速: %ukm/h". False
// for any other type (such an item gets no text item).
bool FormatDepthItemText(const TpidDepthInfoItem& item, std::string* text);

// The text items of a depth info, in item order; items of an unknown type
// are skipped.
std::vector<DepthTextItem> MakeDepthTextItems(const CZvTpidDepthInfo& info, uint64_t styleKey);

// A depth-information label as the traffic resource keeps it: a label item
// with the texts, id, kind, level and flags the label component makes the
// label from.
// Placeholder: the map-core label component does not exist yet; the
// traffic resource makes this label item itself and nothing draws it.
class TrafficDepthLabel : public veld::BaseLabelItem {
 public:
  TrafficDepthLabel() = default;
  ~TrafficDepthLabel() override {}

  std::vector<DepthTextItem> items;
  uint32_t depthInfoId = 0;
  uint32_t kind = 0;
  // The grid's style level (truncated) as a float, and the caller's value.
  float level = 0.0f;
  float value = 0.0f;
  uint32_t flags = 0;
  int32_t labelValue = 0;
  int32_t dataType = 0;
  // The integer level of the last update.
  int32_t updateLevel = -1;
};

}  // namespace maco
