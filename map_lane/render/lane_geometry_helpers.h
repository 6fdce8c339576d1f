// LaneTool geometry helpers of the lane element creators: offsets placed in
// a sweep frame, the span of a boundary segment cut out of its boundary
// line, thinning, reversing and measuring point lists, flat outlines
// triangulated in a frame, cap texture coordinates, and the descending
// point sort of the builder's final pass. Free functions; they write only
// into what they are given.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_mesh_helpers.h"

namespace lane {

// Placement modes: which of (across, along, up) an offset applies.
constexpr int32_t kLaneOffsetAcross = 0;
constexpr int32_t kLaneOffsetAlong = 1;
constexpr int32_t kLaneOffsetUp = 2;
constexpr int32_t kLaneOffsetAcrossUp = 4;  // any other mode: all three

// Span codes of a boundary segment: point indexes (low and high 16 bits of
// `first`) or fractions of the line's length (`first` and `second` as float
// bits).
constexpr uint32_t kLaneSpanIndexes = 2;
constexpr uint32_t kLaneSpanFractions = 3;
// A span's end is emitted as a point of its own when it lies further than
// this beyond the start of its segment.
constexpr float kLaneSpanEndSlack = 0.01f;

// The across texture coordinate of cap vertices.
constexpr float kLaneCapTextureU = 0.9315069f;
// The heights the cap search starts from.
constexpr float kLaneCapLowestStart = 10000.0f;
constexpr float kLaneCapHighestStart = -10000.0f;
// The height coordinate of a flat cap (all points at one height).
constexpr float kLaneCapFlatV = 0.5f;

struct LanePlacement {
  float across, along, up;
  float mode;
};
struct LanePlacementD {
  double across, along, up;
  double mode;
};

// A point with an identifier, as the k-d tree and the point sort take them.
struct LaneKdItem {
  float x, y, z;
  uint32_t id;
};

namespace LaneTool {

// anchor + across * side + along * forward + up * up for the parts the mode
// selects, in double precision, stored as floats.
LaneVec3f PlaceOffset(const LanePlacement& offset, const LaneSweepFrame& frame);
LaneVec3f PlaceOffsetD(const LanePlacementD& offset, const LaneSweepFrame& frame);

// The points of `line` that `span` covers (an index span inclusive, or a
// length span with its cut points); empty for other codes and for spans
// that cover nothing.
std::vector<LaneVec3f> ExtractSpan(const veld::lnds::LaneGeometry& line, const veld::lnds::LaneCodedValue& span);

// Drops every point within `minDistance` (3-d) of the last one kept; the
// first and the last point always stay.
void ThinPoints(std::vector<LaneVec3f>& points, double minDistance);
void ReversePoints(LaneVec3f* first, LaneVec3f* last);
// The 3-d length from index `start` to index `end`; 0 for fewer than two
// points or a negative start (an end past the last point stops there).
double PolylineLength(const std::vector<LaneVec3f>& points, int32_t start, int32_t end);

// Triangulates `outline` (across, up pairs) with the odd winding rule and
// places the vertices in the frame's side-up plane. Both outputs are
// cleared first and stay empty for fewer than two pairs or a failed
// tessellation.
void TriangulatePolygon(std::vector<LaneVec3f>& outPoints, std::vector<uint32_t>& outIndexes,
                        const LaneSweepFrame& frame, const std::vector<veld::lnds::LaneFloat2>& outline);

// Per point (0.9315069, height fraction between the lowest and highest z,
// 1, 0), 0.5 for a flat cap; returns the lowest z.
float CapTextureCoords(const std::vector<LaneVec3f>& points, std::vector<std::array<float, 4>>& out);

// Descending lexicographic order of (x, y, z).
void SortPoints(LaneKdItem* first, LaneKdItem* last);

}  // namespace LaneTool
}  // namespace lane
