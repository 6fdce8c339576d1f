// The style record of a level as the layout rules and the render styles
// read it.
#pragma once

#include <stdint.h>

namespace maco {

// The style record of one level.
struct LayoutStyleRecord {
  int32_t effect_type = 0;
  // The two line-kind codes and the line category they give.
  uint8_t line_kinds[2] = {0, 0};
  int32_t line_category = 0;
  // Kind of the style part (kStyleKindLine for a line style) and its widths.
  int32_t style_kind = 0;
  float width = 0.0f;
  float second_width = 0.0f;
  float scale_factor = 1.0f;
  uint8_t scale_flag = 0;
  uint32_t feature_code = 0;
  // Light colours (ARGB) and values of the two light sets.
  uint32_t light_colors[2] = {0, 0};
  uint32_t second_light_colors[2] = {0, 0};
  int32_t light_values[2] = {0, 0};
  // Fill and casing colours (ARGB) of a line style from the style file; both
  // 0 when the style gives none.
  uint32_t fill_color = 0;
  uint32_t casing_color = 0;
  // The width factor the record's layer gives its lines (0: none given).
  float width_factor = 0.0f;
};

}  // namespace maco
