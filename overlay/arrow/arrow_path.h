// Preparation of a turn arrow's stretch of route points before it is
// meshed, and the small geometric functions the arrow kinds share:
//
//  - copying the host's points, with repeated geographic points dropped;
//  - offsetting the path sideways by a few pixels (bevelled at outer and
//    reversing vertices), then thinning and removing spikes;
//  - thinning points closer than a distance (the last two always kept);
//  - removing spikes that double back;
//  - cutting the path so that it starts at its last sharp reversal;
//  - the reversal test, the join factor, the segment heading, the distance
//    of a world point from the camera and a clamped arc cosine.
//
// World points are level-20 world coordinates (vitrel::Vector3d); integer
// points are truncated copies. Pure functions on caller-owned arrays; no
// state, any thread.
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/core/map_overlay_types.h"
#include "render/math/math.h"

namespace veld {

class IMapView;
class MapBaseOverlayItem;

// A truncated world point.
struct ArrowIntPoint {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
};

// Geographic points closer than this in both x and y (degrees) repeat the
// point before them.
inline constexpr double kArrowDuplicateDegrees = 1e-6;
// The angle of the spike removal and of the reversal tests (degrees): a
// turn sharper than 180 minus it reverses the path.
inline constexpr float kArrowSharpTurnDegrees = 15.0f;
// Thinning distance after an offset, in pixels.
inline constexpr double kArrowOffsetThinPixels = 5.0;
// Side test of the offset: a turn counts when |cos| of the normals is at
// most this.
inline constexpr double kArrowSideCosineLimit = 0.99;
// A vertex whose normals' cosine is below this reverses the path.
inline constexpr float kArrowReversalCosine = -0.99f;
// Tolerances of the reversal cosine, the spike cosine, the point match of
// the keep list and the unit-vector normalisation.
inline constexpr double kArrowCosineTolerance = 1e-8;
inline constexpr double kArrowKeepTolerance = 1e-6;
inline constexpr double kArrowNormaliseEpsilon = 1e-12;
// Below this half-angle cosine the join factor is its limit.
inline constexpr double kArrowJoinMinCosine = 0.001;
// Heading turn of the reversal tests, and the angle range.
inline constexpr float kArrowHeadingTurn = 90.0f;
inline constexpr float kArrowFullTurn = 360.0f;
inline constexpr float kArrowHalfTurn = 180.0f;
// Metres per world unit (world units per metre: 6.698324).
inline constexpr double kArrowMetresPerWorldUnit = 1.0 / 6.698324;

// Clears `out` and copies `count` points (nothing for null or a count
// below 1). For the geographic types 0 and 4 a point is copied only when it
// differs from the last copied one by more than kArrowDuplicateDegrees in x
// or in y (z is not compared); other types copy every point.
void CopyArrowPoints(const Coord3D<double>* points, int32_t count, OverlayCoordType type,
                     std::vector<Coord3D<double>>& out);

// Offsets `points` sideways by `offsetPixels` x `unitsPerPixel` world
// units, then thins them (distance int(unitsPerPixel x 5)) and removes
// spikes (15 degrees). False (points unchanged) for an empty path or an
// offset of 0; else `points` holds the result (integer coordinates as
// doubles).
bool OffsetArrowPath(double unitsPerPixel, std::vector<vitrel::Vector3d>& points, int32_t offsetPixels);
// The same with the view's world units per pixel; false without a view or
// posture.
bool OffsetArrowPath(IMapView* view, std::vector<vitrel::Vector3d>& points, int32_t offsetPixels);

// Thins integer points: with more than two, the last two are kept and,
// walking back to the first, a point is kept when its x or y differs from
// the last kept point by at least `distance`; two or fewer are copied.
// `out` holds the kept points in path order; returns their number.
int32_t ThinArrowPoints(int32_t distance, const std::vector<ArrowIntPoint>& in, std::vector<ArrowIntPoint>& out);
// The same on world points (the last kept point and the differences
// truncated to integers); a point within kArrowKeepTolerance of an entry
// of `keep` is always kept. Nothing for null or a count below 1.
int32_t ThinArrowPoints(int32_t distance, const vitrel::Vector3d* in, int32_t count, std::vector<vitrel::Vector3d>& out,
                        const std::vector<vitrel::Vector3d>& keep);

// Removes spikes from five or more points: a point from the third to the
// third-last is dropped when the direction from the last kept point to it
// turns back from the first segment by 180 - `angleDegrees` or more. The
// first two and the last two points are kept. Returns the new count
// (`points` is resized to it).
int32_t RemoveArrowSpikes(std::vector<ArrowIntPoint>& points, float angleDegrees);

// Thins `count` points (`distance`) into `scratch`; when a vertex turns
// back by more than 180 - `angleDegrees`, the points from the last such
// vertex on are moved to the front of `scratch`. Returns the number of
// points at its front (`scratch` may hold more).
int32_t CutAtLastReversal(std::vector<vitrel::Vector3d>& scratch, int32_t distance, const vitrel::Vector3d* points,
                          int32_t count, float angleDegrees);

// True when the last segment points back within `angleDegrees` of the
// reverse of the first; false for null or fewer than three points.
bool IsArrowPathReversed(const vitrel::Vector3d* points, int32_t count, float angleDegrees);

// The join factor of unit directions p and q: the tangent of half the
// angle between them, at most `limit` (the limit when they nearly
// reverse). `raw` (optional) gets the uncapped value (-p.q when they
// reverse).
float ArrowJoinFactor(const float p[2], const float q[2], float limit, float* raw);

// Direction from a to b in degrees from +x toward +y, in [0, 360).
float ArrowSegmentHeading(const ArrowIntPoint& a, const ArrowIntPoint& b);

// Distance in metres between the camera's eye and the world point, through
// the item's overlay's view; 0 without overlay, view, environment or
// camera.
double ArrowDistanceFromCamera(const MapBaseOverlayItem* item, const vitrel::Vector3d& point);

// pi for x <= -1 and for NaN, 0 for x >= 1, else acos(x).
float ClampedArcCos(float x);

}  // namespace veld
