// LaneTool mesh helpers: per-point frames along a polyline for profile
// sweeps, the texture repeat fitting of a sweep, triangle index patterns,
// lengths, simplification, grid keys and tile pixels. Free functions; they
// write only into what they are given.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_element_records.h"

namespace lane {

// A lane-local point in metres (x east, y north, z up).
struct LaneVec3f {
  float x, y, z;
};

// The columns of one sweep frame: side direction (in the ground plane,
// scaled by the miter), forward direction, up (0, 0, 1) and the anchor. A
// profile point (u, v) lands at anchor + side * u + up * v.
struct LaneSweepFrame {
  veld::lnds::LaneVec3d side;
  veld::lnds::LaneVec3d forward;
  veld::lnds::LaneVec3d up;
  veld::lnds::LaneVec3d anchor;
};

struct LaneRepeatFit {
  bool ok;
  int32_t count;
  double repeat;
};

// Segment directions are scaled by this before they are normalised, which
// keeps very short segments stable.
constexpr double kLaneDirectionScale = 10000.0;
constexpr double kLaneZeroDirection = 1e-4;
constexpr double kLaneZeroDot = 1e-8;
constexpr double kLaneMiterMin = 0.2;
constexpr double kLaneMiterMax = 5.0;
constexpr double kLaneRingClosure = 1e-8;
// The ceiling of a repeat count is taken when it is this close above.
constexpr double kLaneRepeatCeilWindow = 0.2;
constexpr double kLaneSimplifyShortChord = 1e-4;

namespace LaneTool {

LaneSweepFrame BisectorFrame(const LaneVec3f& previous, const LaneVec3f& current, const LaneVec3f& next, bool miter);
LaneSweepFrame EndFrame(const LaneVec3f& a, const LaneVec3f& b, bool atEnd);
// Frames of an open polyline (one per point; with a neighbour flag the end
// point only gives the direction) or of a closed ring (3 or more points; a
// repeated last point is not a point of its own, and the last frame copies
// the first).
void BuildSweepFrames(const std::vector<LaneVec3f>& points, bool startNeighbour, bool endNeighbour, bool miter,
                      bool closed, std::vector<LaneSweepFrame>& frames);

// The repeat count and length of a texture along `length`.
LaneRepeatFit FitRepeats(double length, double repeat, bool fitExactly);

// Two triangles per cell of rows x cols points, row-major; `ring` closes
// each row to its first point, `cap` joins the last row to the first.
void GridTriangles(uint32_t rows, uint32_t cols, bool winding, bool ring, bool cap, std::vector<uint32_t>& out);
// The 3 * count - 6 indexes of a strip over count vertices.
void FanTriangles(uint32_t count, bool winding, std::vector<uint32_t>& out);

// Running lengths from 0 (plan lengths with ignoreZ).
void CumulativeLengths(const LaneVec3f* points, size_t count, bool ignoreZ, std::vector<double>& out);
// Ramer-Douglas-Peucker in 3-d; the end points always stay.
void Simplify(const std::vector<LaneVec3f>& points, double tolerance, std::vector<LaneVec3f>& out);

// The 64-bit grid key: the level in bits 48-52 and (as style level) 53-57,
// x in 0-23, y in 24-47, the type in 58-63.
uint64_t MakeGridKey(uint32_t level, uint32_t x, uint32_t y, uint32_t type);
// The triangles of the strip between polyline L (vertices 0 .. a - 1) and
// polyline R (vertices a .. a + b - 1): the cursor that has covered less of
// its line (by half of its next segment's share of the 3-d length) moves
// on. `out` is cleared first; nothing for a side of fewer than one point.
void ZipStripIndexes(const LaneFloat3* positions, size_t a, size_t b, std::vector<uint32_t>& out);
// Per point, the unit vector perpendicular to the polyline that points up
// (a segment (dx, dy, dz) gives (-dx dz, -dy dz, dx^2 + dy^2)); inner
// points average their two segments. (0, 0, 1) where the line has no plan
// length.
void PointNormals(const LaneFloat3* points, size_t count, LaneFloat3* out);

struct LaneTilePixel {
  double column, row;
};
LaneTilePixel ToTilePixel(double size, double resolution, double x, double y, double originX, double originY);

}  // namespace LaneTool
}  // namespace lane
