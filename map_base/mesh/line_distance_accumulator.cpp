/*
 * Works out the texture coordinates of a line's vertices, either fixed per side or growing with
 * the distance along the line. setTextureRange picks between the two, and that choice steers
 * addSegment and texCoordAt. In distance mode addSegment has to run for a segment before
 * texCoordAt is asked about its points, because the projection reads the stored segment.
 */
#include "map_base/mesh/line_distance_accumulator.h"

#include <math.h>

#include "map_base/mesh/line_builder_constants.h"

namespace maco {

namespace {
constexpr float kUnitFactorTolerance = 1e-6f;
}  // namespace

void LineDistanceAccumulator::projectOnSegment(const vitrel::Vector3f& point, float* along, float* length) const {
  *along = seg_dir.x * (point.x - seg_start.x) + seg_dir.y * (point.y - seg_start.y);
  *length = sqrtf(vitrel::Vector3f::Dot(seg_dir, seg_dir));
}

void LineDistanceAccumulator::addSegment(const vitrel::Vector3f& start, const vitrel::Vector3f& end) {
  if (distance_mode == 0) return;
  seg_start = vitrel::Vector3f(start.x, start.y, 0.0f);
  seg_end = vitrel::Vector3f(end.x, end.y, 0.0f);
  seg_dir = seg_end - seg_start;
  seg_length = sqrtf(vitrel::Vector3f::Dot(seg_dir, seg_dir));
  total_length += seg_length;
  mid_u = (u_left + u_right) * 0.5f;
  // Saved before distance grows below, so points of this segment are measured from its own start.
  distance_at_segment_start = distance;
  // Only the rest beyond whole repeats moves the texture on. A repeat
  // length of 0 (not a valid setting) adds the whole length rather than
  // dividing by zero.
  const float rest =
      repeat_length > 0.0f ? seg_length - repeat_length * truncf(seg_length / repeat_length) : seg_length;
  // With length 25 and repeat 10 the rest is 5; at scale 10, distance grows by 0.5.
  distance += rest / scale;
}

vitrel::Vector2f LineDistanceAccumulator::texCoordAt(const vitrel::Vector3f& point, vitrel::Vector2f* out, int32_t side,
                                                     int32_t mode) const {
  vitrel::Vector2f uv;
  if (distance_mode == 0) {
    uv.x = side == 1 ? u_left : u_right;
    uv.y = side == 1 ? v_left : v_right;
  } else {
    uv.x = side == 1 ? u_left : u_right;
    float along = 0, length = 0;
    projectOnSegment(point, &along, &length);
    // The segment vector is not of unit length, so the projection is divided by its length to give
    // point units. For the segment (0, 0) to (10, 0) and the point (4, 3), along is 40 and a is 4.
    // A segment of almost no length gives 0 instead of a division by zero.
    const float a = length > kLineTinyLength ? along / length : 0.0f;
    uv.y = mode == 1 ? a / scale : distance_at_segment_start + a / scale;
  }
  if (out != nullptr) *out = uv;
  return uv;
}

void LineDistanceAccumulator::setTextureRange(float left_u, float top_v, float right_u, float bottom_v, float repeat) {
  u_left = left_u;
  v_left = top_v;
  u_right = right_u;
  v_right = bottom_v;
  repeat_length = repeat;
  const float span = bottom_v - top_v;
  if (fabsf(span) > kLineTinyLength) {
    distance_mode = 1;
    scale = repeat / span;
  } else {
    distance_mode = 0;
    scale = 1.0f;
  }
}

void LineDistanceAccumulator::setCapRect(float u0, float v0, float u1, float v1) {
  cap_u0 = u0;
  cap_v0 = v0;
  cap_u1 = u1;
  cap_v1 = v1;
  setHeadRect(u0, v0, u1, v1);
}

void LineDistanceAccumulator::setHeadRect(float u0, float v0, float u1, float v1) {
  head_u0 = u0;
  head_v0 = v0;
  head_u1 = u1;
  head_v1 = v1;
}

vitrel::Vector2f LineWidthTexRange::uAt(vitrel::Vector2f* out, int32_t side, float factor) const {
  vitrel::Vector2f uv;
  uv.y = v;
  if (side == 1) {
    uv.x = (u0 + u1) * 0.5f;
  } else if (fabsf(1.0f - factor) <= kUnitFactorTolerance) {
    uv.x = side == 0 ? u0 : u1;
  } else {
    // With u0 = 0, u1 = 1 and factor 0.5, side 0 gives 0.25 and side 2 gives 0.75.
    uv.x = ((side != 0 ? u1 - u0 : u0 - u1) * factor + u0 + u1) * 0.5f;
  }
  if (out != nullptr) *out = uv;
  return uv;
}

}  // namespace maco
