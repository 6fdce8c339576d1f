// LaneTool line smoothing and offsets: Bézier rounding of the corners of a
// centre line, left and right offset lines by a per-point width, point list
// conversions, polyline parameters, per-point miter directions and the ear
// clipping of cap polygons. Free functions; each writes only into the
// containers it is given.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_mesh_helpers.h"
#include "map_lane/render/lane_render_math.h"

namespace lane {

// Geographic mode: metres to degrees at the equator, and the scale that
// coordinates, weights and gaps take while they are worked on.
constexpr double kLaneDegreesPerMetre = 8.983152841195196e-6;
constexpr double kLaneGeographicScale = 1e9;
// World-unit mode: a neighbour nearer than gap + this joins a smoothed run.
constexpr double kLaneSwitchJoinSlack = 0.01;
// A run of more control points than this is kept as it is.
constexpr size_t kLaneMaxBezierControls = 9;
// Bézier samples: this many per control point, less kLaneBezierSampleBase.
constexpr int32_t kLaneBezierSamplesPerControl = 10;
constexpr int32_t kLaneBezierSampleBase = 20;
// Offset miters and their window; within kLaneZeroDot of 0 the miter is 1.
constexpr double kLaneOffsetMiterMin = 0.2;
constexpr double kLaneOffsetMiterMax = 2.0;
// OffsetPolygon divides by at least this.
constexpr double kLanePolygonMiterFloor = 0.5;

// A polyline position: the segment's index and the fraction along it.
struct LaneLineParam {
  int32_t segment;
  double fraction;
};

namespace LaneTool {

// SmoothLineEx with every weight `weight` and every switch set. Needs 3 or
// more points; true when the line changed.
bool SmoothLine(std::vector<veld::lnds::LaneVec3d>& points, double weight, double gap);
// Rounds the runs of set switches with RoundCorners, after keeping `gap`
// free of rounding at both ends (a first or last segment shorter than the
// gap makes its inner point hard; one not longer than its weight gets a
// hard point `gap` from its end). Geographic points are (longitude,
// latitude, height) and take weights and gap in metres; with `worldUnits`
// weights and gap are metres and the points level-20 world units. Needs 3
// or more points and one switch and weight per point; replaces points and
// weights when the result has more points. True when the line changed.
bool SmoothLineEx(std::vector<veld::lnds::LaneVec3d>& points, bool geographic, bool worldUnits,
                  const std::vector<bool>& switches, std::vector<double>& weights, double gap);
// The Bézier corner rounding of one run: each corner (or chain of corners
// closer than the largest weight) becomes a curve from half the largest
// weight before it to half that after it. Needs 3 or more points, one
// weight per point and a largest weight above 0; replaces the input when
// the result has more points (true then).
bool RoundCorners(std::vector<veld::lnds::LaneVec3d>& points, std::vector<double>& weights);

// Left and right lines at half the width to each side (left = point +
// normal * half width, the normal being (dy, -dx) of the direction, mitred
// at inner points by 0.2 to 2). Need 2 or more points and, for the Ex form,
// one width per point; false (outputs emptied) otherwise.
bool OffsetLine(const std::vector<veld::lnds::LaneVec3d>& centre, std::vector<LaneVec3f>& left,
                std::vector<LaneVec3f>& right, bool geographic, double width);
bool OffsetLineEx(const std::vector<veld::lnds::LaneVec3d>& centre, std::vector<LaneVec3f>& left,
                  std::vector<LaneVec3f>& right, const std::vector<double>& widths, bool geographic);

void ToFloatPoints(const std::vector<veld::lnds::LaneVec3d>& in, std::vector<LaneVec3f>& out);
void ToDoublePoints(const std::vector<LaneVec3f>& in, std::vector<veld::lnds::LaneVec3d>& out);

// The point at `param`: linear within the segment, the segment's start at
// fraction 0 or on the last point (a segment past the end is the last
// point). (0, 0, 0) for no points.
veld::lnds::LaneVec3d PointAtParameter(const std::vector<veld::lnds::LaneVec3d>& points, LaneLineParam param);

// Per-point miter directions (in the plane) of a polygon or open line.
void OffsetPolygon(const std::vector<veld::lnds::LaneVec3d>& points, bool closed, std::vector<LaneVec2d>& out);

// Triangulates a simple polygon (in the plane) into `out` (three indexes
// per triangle, appended). Corners are clipped in ring order when they are
// ears: they turn the way the ring does (clockwise for a clockwise ring) or
// not at all, and no other remaining vertex lies in their triangle. What
// remains when no corner can be clipped goes to the odd-winding
// tessellator. False when the rest cannot be triangulated without
// new vertices (the triangles clipped before stay in `out`).
bool EarClip(const veld::lnds::LaneVec3d* points, size_t count, std::vector<uint32_t>& out);

}  // namespace LaneTool
}  // namespace lane
