// Depth-information labels of congested traffic stretches: the texts of a
// depth info's items (distance, duration, speed) and the label that carries
// them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "map_base/poi/point_label_services.h"
#include "map_base/roads/traffic/traffic_records.h"
#include "render/base/ref_counted.h"

namespace maco {

// One text item of a depth label.
using DepthTextItem = DepthLabelText;

// The text of one depth item: type 1 "%u米, " up to 1000 metres, else
// "%.1f公里, " in kilometres; type 2 "%u分钟"; type 3 "时速: %ukm/h". False
// for any other type (such an item gets no text item).
bool FormatDepthItemText(const TpidDepthInfoItem& item, std::string* text);

// The text items of a depth info, in item order; items of an unknown type
// are skipped.
std::vector<DepthTextItem> MakeDepthTextItems(const CZvTpidDepthInfo& info, uint64_t styleKey);

// A depth-information label as the traffic resource keeps it: the request
// the view's map-core label component made the label from, and the label
// item it made.
class TrafficDepthLabel : public vitrel::RefCounted {
 public:
  TrafficDepthLabel() = default;
  ~TrafficDepthLabel() override {}

  DepthLabelRequest request;
  vitrel::SmartPtr<veld::BaseLabelItem> item;
  // The integer level of the last update.
  int32_t updateLevel = -1;
};

}  // namespace maco
