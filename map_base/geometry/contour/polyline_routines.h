// Free geometric routines on polylines, rectangles and polygons, shared by
// the overlay line items' hit tests and label avoidance areas, collision,
// indoor maps, lane rendering, junction views and the 2D canvas:
//  - tests between segments, rectangles and polygons (double precision);
//  - clipping of a float polyline to a rectangle (Cohen-Sutherland);
//  - the sweep of a cross-section profile along a polyline into a mesh
//    (frames, positions, texture coordinates, grid indexes, normals);
//  - cumulative lengths of a float polyline and locating a distance in
//    them.
// Rectangles of the predicates are min x, min y, max x, max y; the clip
// rectangle is left, top, right, bottom with top the larger y. Pure
// functions; every count and index is checked.
#pragma once

#include <stdint.h>

#include <array>
#include <vector>

#include "render/math/math.h"

namespace maco {

// An axis-aligned bounding box of contour geometry.
struct BoundsD {
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
};

struct Point2d {
  double x = 0.0;
  double y = 0.0;
};

// Integer rectangle of RectiContainment.
struct Recti {
  int32_t minX = 0;
  int32_t minY = 0;
  int32_t maxX = 0;
  int32_t maxY = 0;
};

// Tolerances of the routines.
inline constexpr double kSegmentMinExtent = 1e-8;
inline constexpr double kIntersectDenominatorMin = 1e-8;
inline constexpr double kPointInPolygonRectTolerance = 1e-7;
// Long ranges are tested in runs of this many points, from this many on.
inline constexpr int32_t kNearRectRunPoints = 20;
inline constexpr int32_t kNearRectRunThreshold = 100;
// Sweep frames: direction scales and the angle margins.
inline constexpr double kSweepEndDirectionScale = 1000.0;
inline constexpr double kSweepJointDirectionScale = 10000.0;
inline constexpr double kSweepStraightMargin = 0.1;
inline constexpr double kRotationAxisMargin = 1e-5;
inline constexpr double kRotationAngleMin = 1e-8;
inline constexpr double kNormalLengthSquaredMin = 1e-8;

// RectiContainment results.
inline constexpr int32_t kRectNoContainment = 0;
inline constexpr int32_t kRectFirstContains = 1;
inline constexpr int32_t kRectSecondContains = 2;

// ---------------------------------------------------------------------------
// Tests

// 1 when a contains b, 2 when b contains a, else 0.
int32_t RectiContainment(const Recti& a, const Recti& b);

// The distance from p to the segment a-b (to the nearer end point when the
// projection falls outside); `t` gets the projection parameter.
double PointSegmentDistance(const Point2d& p, const Point2d& a, const Point2d& b, double* t);

// Whether the segment a-b touches the rectangle: inside, an end point
// inside, or crossing an edge; segments wholly beyond one side are
// rejected first.
bool SegmentIntersectsRect(const BoundsD& rect, const Point2d& a, const Point2d& b);

// Whether a segment of points[first..last] (inclusive; x and y) comes
// within `tolerance` of the rectangle. Ranges of 100 points or more are
// tested in runs of 20 points after a bound test of each run, stopping at
// the first hit. False for an empty or out-of-range index range.
bool SegmentsNearRect(const vitrel::Vector3d* points, int32_t count, int32_t first, int32_t last, const BoundsD& rect,
                      double tolerance);

// Decides whether a segment (from, to) may count for a tap.
class SegmentFilter {
 public:
  virtual ~SegmentFilter() = default;
  virtual bool accept(int32_t from, int32_t to) const = 0;
};

// The first segment of points[0..count) (x and y) within `tolerance` of p
// that `filter` (when given) accepts; -1 when none. Runs of 20 points whose
// bound, grown by the tolerance, misses p are passed over whole: the result
// is that of testing every segment in order.
int32_t FirstSegmentNearPoint(const vitrel::Vector3d* points, int32_t count, const Point2d& p, double tolerance,
                              const SegmentFilter* filter = nullptr);

// Whether the polygon of n points meets the rectangle. `bound` is the
// polygon's bounding box when the caller has it.
bool PolygonIntersectsRect(const Point2d* polygon, int32_t n, const BoundsD& rect, const BoundsD* bound = nullptr);

// Whether segments a0-a1 and b0-b1 meet. When `point` is given and the
// segments are not parallel, it gets the intersection (float precision)
// and `hasPoint` is set; parallel overlapping segments meet without one.
bool SegmentsIntersect(const Point2d& a0, const Point2d& a1, const Point2d& b0, const Point2d& b1, Point2d* point,
                       bool* hasPoint);

// Even-odd rule; with `rect`, a point outside it (grown by 1e-7) is
// outside first.
bool PointInPolygon(const Point2d& p, const Point2d* polygon, int32_t n, const BoundsD* rect = nullptr);

// ---------------------------------------------------------------------------
// Clipping

struct ClipRectF {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
};

// Outcode bits.
inline constexpr uint32_t kOutcodeLeft = 1u << 0;
inline constexpr uint32_t kOutcodeRight = 1u << 1;
inline constexpr uint32_t kOutcodeAbove = 1u << 2;
inline constexpr uint32_t kOutcodeBelow = 1u << 3;

uint32_t ClipOutcode(const ClipRectF& rect, float x, float y);

// Cohen-Sutherland clipping of the segment in place; `moved0`/`moved1`
// tell whether each end moved. False when nothing of it is visible.
bool ClipSegment(const ClipRectF& rect, float& x0, float& y0, float& x1, float& y1, bool* moved0, bool* moved1);

// Where a clipped piece enters or leaves the polyline: segment index and
// the parameter on it.
struct ClipEntry {
  int32_t segment = 0;
  float t = 0.0f;
};

// The pieces of the polyline inside the rectangle: each piece's entry and
// exit (in `entries`, two per piece when given) and its points: the
// interpolated entry point, the polyline's own points strictly inside the
// piece, the interpolated exit point (x, y and z interpolated).
void ClipPolyline(const vitrel::Vector3f* points, int32_t count, const ClipRectF& rect,
                  std::vector<std::vector<vitrel::Vector3f>>* pieces, std::vector<ClipEntry>* entries = nullptr);

// ---------------------------------------------------------------------------
// Sweeps

// A 4x4 double matrix, column-major.
using Frame = std::array<double, 16>;

Frame FrameIdentity();
Frame FrameMultiply(const Frame& a, const Frame& b);
// The frame applied to a point.
vitrel::Vector3d FrameApply(const Frame& f, const vitrel::Vector3d& p);
// The rotation taking `from` to `to` (Rodrigues; the axis (0, 0, 1) when
// they are parallel or opposite; identity for an angle below 1e-8).
Frame RotationBetween(const vitrel::Vector3d& from, const vitrel::Vector3d& to);

// The miter scale of the joint at `p` between `prev` and `next` (in the
// plane): 1 / (b . d1), b the bisector; 1 when the line runs straight on
// or turns back (within 0.1 of 0 or pi).
double JointMiterScale(const vitrel::Vector3f& prev, const vitrel::Vector3f& p, const vitrel::Vector3f& next);

// Frames of a profile along the polyline (at least 2 points): end frames
// at open ends, a joint frame at every inner point. False (no frames) for
// fewer than 2 points or too few for the closed ends.
bool SweepFrames(const vitrel::Vector3f* points, int32_t count, bool closedStart, bool closedEnd,
                 std::vector<Frame>* frames);

// A cross-section profile: points (x across, y up), per-point u (the last
// value is the total u), a length scale for v, closed and winding flags,
// and the u mapping bytes.
struct SweepProfile {
  std::vector<std::array<float, 2>> points;
  std::vector<float> u;
  float vScale = 1.0f;
  bool closed = false;
  bool flipWinding = false;
  // u halved.
  uint8_t halfU = 0;
  // u as 1 minus half of it.
  uint8_t mirrorHalfU = 0;
};

struct SweepMeshOut {
  std::vector<vitrel::Vector3f> positions;
  std::vector<vitrel::Vector2f> texcoords;
  std::vector<uint32_t> indexes;
};

// Sweeps profile `profileIndex` through the frames. Fails without frames,
// when `v` differs in length from the frames, for a profile index out of
// range or a profile whose u list is shorter than its points.
bool SweepMesh(const std::vector<Frame>& frames, const std::vector<float>& v, const std::vector<SweepProfile>& profiles,
               int32_t profileIndex, float x0, SweepMeshOut* out);

// Vertex normals of a triangle list (indexes out of range skipped).
void VertexNormals(const std::vector<vitrel::Vector3f>& positions, const std::vector<uint32_t>& indexes,
                   std::vector<vitrel::Vector3f>* normals);

// ---------------------------------------------------------------------------
// Lengths

// Entry 0 is 0; entry i the sum of the 2D segment lengths up to point i.
std::vector<float> CumulativeLengths(const vitrel::Vector3f* points, int32_t count);

// The last index k with lengths[k] <= s and the fraction towards k + 1 (0
// at the last entry). False when s is below the first entry or the list is
// empty.
bool LocateDistance(const std::vector<float>& lengths, float s, int32_t* index, float* fraction);

}  // namespace maco
