#include "map_base/layout/render_style.h"

#include "map_base/layout/layout_rule.h"

namespace maco {

bool LayoutRenderStyle::TestChange(bool flag) {
  if (flag) return changed_ != 0;
  changed_ = 0;
  return false;
}

void LineRenderStyle::UpdateFromParameter(const MapStyleParameter& parameter) {
  UpdateWidths(parameter);
  UpdateLight(parameter);
}

void LineRenderStyle::UpdateWidths(const MapStyleParameter& parameter) {
  const LayoutStyleRecord* record = parameter.record;
  if (record == nullptr || record->style_kind != kStyleKindLine) return;
  previous_width_ = width_;
  previous_second_width_ = second_width_;
  width_ = record->width;
  second_width_ = record->second_width;
}

}  // namespace maco
