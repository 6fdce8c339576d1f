// Texture state of a line mesh builder: the fixed texture coordinates of
// the two sides and of the caps, and, in distance mode, the running
// along-line distance that gives the texture v of each vertex.
#pragma once

#include <stdint.h>

#include "render/math/math.h"

namespace maco {

struct LineDistanceAccumulator {
  // Projects `point` on the current segment: the dot product with the
  // segment vector (xy) and the segment vector's length.
  void projectOnSegment(const vitrel::Vector3f& point, float* along, float* length) const;
  // In distance mode: makes start-end the current segment, adds its length
  // to totalLength and the rest of its length beyond whole repeats (divided
  // by scale) to distance. Nothing when distance mode is off.
  void addSegment(const vitrel::Vector3f& start, const vitrel::Vector3f& end);
  // The texture coordinate of `point` on `side` (1 left, 0 right). Distance
  // mode off: the side's fixed (u, v). On: the side's u, and v the point's
  // share of the current segment over scale, plus (mode 0) the distance at
  // the segment's start.
  vitrel::Vector2f texCoordAt(const vitrel::Vector3f& point, vitrel::Vector2f* out, int32_t side, int32_t mode) const;
  // Sets the side texture coordinates (left u and top v, right u and bottom
  // v) and the repeat length. Distance mode is on when the v span exceeds
  // 1e-8, with scale = repeat length / (bottom v - top v); else scale 1.
  void setTextureRange(float left_u, float top_v, float right_u, float bottom_v, float repeat);
  // Sets the cap (tail) and the head rectangle to the same corners.
  void setCapRect(float u0, float v0, float u1, float v1);
  // Sets the head rectangle alone.
  void setHeadRect(float u0, float v0, float u1, float v1);

  float u_left = 0, v_left = 0;
  float u_right = 0, v_right = 0;
  // The cap rectangle (the tail cap of a line; x0, y0, x1, y1) and the head
  // rectangle beside it (the head of an arrow).
  float cap_u0 = 0, cap_v0 = 0, cap_u1 = 0, cap_v1 = 0;
  float head_u0 = 0, head_v0 = 0, head_u1 = 0, head_v1 = 0;
  // Along-line length of one texture repeat, in point units.
  float repeat_length = 0;
  float distance = 0;
  vitrel::Vector3f seg_dir;
  float seg_length = 0;
  // Point units per texture v.
  float scale = 1.0f;
  float total_length = 0;
  vitrel::Vector3f seg_start;
  vitrel::Vector3f seg_end;
  float mid_u = 0;
  float distance_at_segment_start = 0;
  uint8_t distance_mode = 0;
};

// A texture range across a line: u0 on one side, u1 on the other, and v.
struct LineWidthTexRange {
  // (u, v) on `side`: 1 the middle; with factor 1, u0 for side 0 and u1
  // otherwise; else the middle moved by `factor` of the half span towards
  // u1 (side != 0) or u0.
  vitrel::Vector2f uAt(vitrel::Vector2f* out, int32_t side, float factor) const;

  float u0 = 0;
  float v = 0;
  float u1 = 0;
};

}  // namespace maco
