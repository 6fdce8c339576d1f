/*
 * Reads two widths and their ratio from a line style record, and separately turns two widths into
 * a measure that is 0 when they give no band.
 */
#include "map_base/roads/traffic/traffic_style_widths.h"

#include <algorithm>
#include <cmath>

#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/layout_style_record.h"
#include "map_base/roads/traffic/traffic_constants.h"

namespace maco {

bool TrafficWidthsOf(const LayoutStyleRecord& record, TrafficStyleWidths* out) {
  if (out == nullptr || record.style_kind != kStyleKindLine) return false;
  TrafficStyleWidths widths;
  widths.width = record.width * record.scale_factor;
  // Not scaled, unlike the first width: width 4, scale factor 2 and second width 4 give 8, 4 and
  // ratio 0.5.
  widths.width2 = record.second_width;
  if (std::fabs(widths.width) <= kTrafficWidthEpsilon && std::fabs(widths.width2) <= kTrafficWidthEpsilon) {
    return false;
  }
  widths.ratio = std::fabs(widths.width) <= kTrafficWidthEpsilon ? 0.0f : widths.width2 / widths.width;
  *out = widths;
  return true;
}

float TrafficGrowthMeasure(float width, float width2) {
  if (std::fabs(width) <= kTrafficWidthEpsilon && std::fabs(width2) <= kTrafficWidthEpsilon) return 0.0f;
  // Falling back to width2 makes the quotient below 1, leaving just the capped band ratio.
  const float base = width > 0.0f ? width : width2;
  // A negative width with a zero width2 can pass the epsilon test and get here.
  if (base == 0.0f) return 0.0f;
  const float r = std::min(width2 / base * kTrafficBandRatio, kTrafficBandRatioMax);
  // A ratio that is not positive gives no band (no division by it).
  if (!(r > 0.0f)) return 0.0f;
  return (1.0f - std::max(kTrafficBandGapBase - r, 0.0f) - kTrafficBandEdge) / r * width2 * 0.5f;
}

}  // namespace maco
