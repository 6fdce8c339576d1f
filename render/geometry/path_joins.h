// The pieces every path stroker and filler of the engine shares: join
// computation over a flattened path's points, the vertices of round and
// bevel joins and of butt, square and round caps, circular arcs as cubic
// commands and the circle of a rounded corner between two lines.
//
// Join and cap vertices are appended as PathVertex (x, y, u, v); the
// offsets are the points' scaled normals (not normalised), u runs across
// the outline from `lu`/`u0` to `ru`/`u1`.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/geometry/path_points.h"

namespace vitrel {

// Normalises (x, y) when its length exceeds 1e-6; returns the length.
float NormalizePathVector(float* x, float* y);
// Squared distance from (x, y) to the segment p-q.
float PathSegmentDistanceSquared(float x, float y, float px, float py, float qx, float qy);
// A count from a float of points' angles or a command's numbers: `count`
// truncated within [lo, hi] (hi >= lo), lo for a count that is no number.
int32_t CountWithin(float count, int32_t lo, int32_t hi);
// Most divisions of a curve.
inline constexpr int32_t kPathMaxCurveDivisions = 1024;
// Pieces of an arc of radius `r` over `arc` radians within `tolerance`; at
// least 2, at most kPathMaxCurveDivisions (2 for a radius that is no
// number).
int32_t PathCurveDivisions(float r, float arc, float tolerance);
void PutPathVertex(std::vector<PathVertex>* out, float x, float y, float u, float v);

// Extrusions, turn and bevel flags of the `count` points of one path (the
// last point precedes the first); `bevel_count` gets the points with a
// bevel or inner bevel, `convex` whether every point turns left.
void ComputePathJoins(PathPoint* pts, int32_t count, float w, int32_t join, float miter_limit, int32_t* bevel_count,
                      bool* convex);

void PathRoundJoin(std::vector<PathVertex>* out, const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu,
                   float ru, int32_t ncap);
// Ten vertices: the corner cut straight (bevel) or folded at the miter
// point on the inner side.
void PathBevelJoin(std::vector<PathVertex>* out, const PathPoint& p0, const PathPoint& p1, float lw, float rw, float lu,
                   float ru);
// Butt and square caps: the end shifted by `d` along the direction, with an
// `aa` wide fringe.
void PathButtCapStart(std::vector<PathVertex>* out, const PathPoint& p, float dx, float dy, float w, float d, float aa,
                      float u0, float u1);
void PathButtCapEnd(std::vector<PathVertex>* out, const PathPoint& p, float dx, float dy, float w, float d, float aa,
                    float u0, float u1);
void PathRoundCapStart(std::vector<PathVertex>* out, const PathPoint& p, float dx, float dy, float w, int32_t ncap,
                       float u0, float u1);
void PathRoundCapEnd(std::vector<PathVertex>* out, const PathPoint& p, float dx, float dy, float w, int32_t ncap,
                     float u0, float u1);

// Floats BuildArcCommands writes at most: a move or line and five curves.
inline constexpr int32_t kArcCommandFloats = 3 + 5 * 7;
// The commands of a circular arc about (cx, cy) from a0 to a1 (radians) in
// `direction` (kPathClockwise, else counter-clockwise), in one to five
// cubic pieces, starting with a move or a line to its first point. Returns
// the floats written to `out` (kArcCommandFloats room).
int32_t BuildArcCommands(int32_t direction, float cx, float cy, float r, float a0, float a1, bool start_with_move,
                         float* out);

struct ArcCircle {
  float cx = 0, cy = 0, a0 = 0, a1 = 0;
  int32_t direction = kPathCounterClockwise;
};
// The arc of `radius` rounding the corner at (x1, y1) between the lines
// from (x0, y0) and to (x2, y2); false when the corner degenerates (the
// caller draws a line to (x1, y1)).
bool ArcToCircle(float x0, float y0, float x1, float y1, float x2, float y2, float radius, float dist_tolerance,
                 ArcCircle* out);

}  // namespace vitrel
