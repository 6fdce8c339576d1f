// The line builder of the navigation end line: the polyline item's
// builder, whose built line narrows (or widens) evenly from its first
// point to its last: every vertex's extrusion is scaled by 1 + (ratio - 1)
// x t, t the vertex's position projected onto the line from its first to
// its last point (0 to 1).
#pragma once

#include "overlay/line/overlay_line_builders.h"
#include "render/math/math.h"

namespace veld {

class NaviTaperLineBuilder : public PolylineLineBuilder {
 public:
  explicit NaviTaperLineBuilder(bool flat) : PolylineLineBuilder(flat) {}

  // The last point's width over the first point's (1: an even line; at
  // least 0).
  void setEndRatio(float ratio) { m_ratio = ratio > 0.0f ? ratio : 0.0f; }
  float endRatio() const { return m_ratio; }

  void reset() override;
  void moveTo(bool startCap, float x, float y, float z) override;
  void lineTo(float x, float y, float z) override;
  bool finish() override;

 private:
  void taper(int32_t mesh);

  float m_ratio = 1.0f;
  bool m_hasFirst = false;
  vitrel::Vector3f m_first;
  vitrel::Vector3f m_last;
};

}  // namespace veld
