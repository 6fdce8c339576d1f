// The traffic widths of a line style record, which the traffic grid
// resource and the traffic line expander both read: the width, the second
// width, their ratio, and F of the level growth.
#pragma once

namespace maco {

struct LayoutStyleRecord;

// The traffic values of a line style record: the width, the second width,
// their ratio (0 for a width within 1e-8 of 0) and F of the level growth.
struct TrafficStyleWidths {
  float width = 0.0f;
  float width2 = 0.0f;
  float ratio = 0.0f;
};

// Widths of a record's line item; false for a record without a line item
// or with both widths 0.
bool TrafficWidthsOf(const LayoutStyleRecord& record, TrafficStyleWidths* out);
// F(w, s) of the level growth (0 when both are within 1e-8 of 0).
float TrafficGrowthMeasure(float width, float width2);

}  // namespace maco
