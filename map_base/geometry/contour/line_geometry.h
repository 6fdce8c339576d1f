// The contour container of the map core: base-map plugins, render effects,
// indoor layers and lane rendering collect decoded polylines and polygon
// rings in it before they build meshes from them.
//
// All points of all contours lie in one flat float array, two (2D) or three
// (3D) floats per point, contour after contour. The container keeps a running
// bounding rectangle in doubles, can record the length of every segment and
// the total of every contour, and can split long segments so that no piece
// exceeds a maximum length.
//
// Storage grows in fixed steps: the capacities given at construction are
// also the steps by which points and contours are added when room runs out.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "render/math/math.h"

namespace maco {

// Bounds of a geometry without points: min = 2^31 - 1, max = -(2^31 - 1).
inline constexpr double kLineGeometryEmptyMin = 2147483647.0;
inline constexpr double kLineGeometryEmptyMax = -2147483647.0;
// Two points closer than this on every axis are the same point.
inline constexpr float kLineGeometrySamePoint = 1e-6f;
// Densification is on only for a maximum segment length above this.
inline constexpr float kLineGeometryMinSegmentLength = 1e-4f;
// Most pieces one segment may be split into; a longer split is refused
// rather than filling memory with points.
inline constexpr uint32_t kLineGeometryMaxPiecesPerSegment = 1u << 20;
// Floats per point of the two point sizes.
inline constexpr uint16_t kLineGeometryStride2D = 2;
inline constexpr uint16_t kLineGeometryStride3D = 3;

class LineGeometry {
 public:
  struct Bounds {
    double minX = kLineGeometryEmptyMin;
    double minY = kLineGeometryEmptyMin;
    double maxX = kLineGeometryEmptyMax;
    double maxY = kLineGeometryEmptyMax;
  };

  // Room for `contourCapacity` contours and `pointCapacity` points, two
  // floats per point when `twoD`, else three. The capacities are also the
  // growth steps (a capacity of 0 grows by 1).
  LineGeometry(uint32_t contourCapacity, uint32_t pointCapacity, bool twoD);
  virtual ~LineGeometry();

  LineGeometry(const LineGeometry&) = delete;
  LineGeometry& operator=(const LineGeometry&) = delete;

  // Turns recording of segment and contour lengths on or off. Lengths of
  // points added while it was off read 0.
  void SetTrackLengths(bool on);
  bool TrackLengths() const { return trackLengths_; }

  // A locked geometry accepts no point and no contour.
  void SetLocked(bool locked) { locked_ = locked; }
  bool Locked() const { return locked_; }

  // Segments longer than this are split into equal pieces when added; 0 (or
  // anything not above kLineGeometryMinSegmentLength) turns splitting off.
  void SetMaxSegmentLength(float length) { maxSegmentLength_ = length; }
  float MaxSegmentLength() const { return maxSegmentLength_; }

  // Starts a new contour with its first point (z is kept only in 3D).
  // Returns 1, or 0 when locked or when no room can be made.
  int BeginContour(float x, float y, float z = 0.0f);
  int BeginContour(const vitrel::Vector3f& p) { return BeginContour(p.x, p.y, p.z); }

  // Appends a point to the last contour, split into pieces when the segment
  // from the last point is longer than the maximum segment length. Returns 1
  // when the point was added; 0, changing nothing, when locked, before the
  // first contour, for a point within kLineGeometrySamePoint of the last one
  // on every axis, when no room can be made, or when the split would need
  // more than kLineGeometryMaxPiecesPerSegment pieces.
  int AddPoint(float x, float y, float z = 0.0f);
  int AddPoint(const vitrel::Vector3f& p) { return AddPoint(p.x, p.y, p.z); }

  // Removes the last point (and its recorded length). A contour left without
  // points is removed with it. Does nothing without contours. The bounds are
  // kept.
  void RemoveLastPoint();

  // Removes every contour and point and empties the bounds. Storage, the
  // lock, length tracking and the maximum segment length stay.
  void Clear();

  // A copy of every contour, with this geometry's point size.
  std::unique_ptr<LineGeometry> Clone() const;
  // A copy with `stride` floats per point (2 gives a 2D copy, anything else
  // a 3D one): a narrowed copy drops z, a widened copy sets z to 0. Lengths,
  // length tracking and bounds are copied, the lock and the maximum segment
  // length are not; the copy's capacities are its counts, so appending to it
  // grows it first.
  std::unique_ptr<LineGeometry> CopyWithStride(uint16_t stride) const;

  // Writes the coordinates of every point in order to `out`, one point every
  // `byteStride` bytes (rounded down to a multiple of 4). False, writing
  // nothing, when the step is shorter than a point or the points do not fit
  // in `outBytes`.
  bool ExportPoints(void* out, size_t outBytes, uint32_t byteStride) const;

  uint16_t Stride() const { return stride_; }
  bool Is2D() const { return stride_ == kLineGeometryStride2D; }
  uint32_t ContourCount() const { return contourCount_; }
  uint32_t PointCount() const { return pointCount_; }
  uint32_t ContourCapacity() const { return contourCapacity_; }
  uint32_t PointCapacity() const { return pointCapacity_; }
  // Points of contour i (0 for an index out of range).
  uint32_t ContourPointCount(uint32_t i) const { return i < contourCount_ ? contourCounts_[i] : 0; }
  // Index of the first point of contour i among all points.
  uint32_t ContourFirstPoint(uint32_t i) const { return i < contourCount_ ? contourFirst_[i] : 0; }
  // First coordinate of contour i (null for an index out of range). Valid
  // until the geometry grows.
  const float* ContourPoints(uint32_t i) const;
  // All coordinates, Stride() floats per point.
  const float* Coordinates() const { return coordinates_.data(); }
  // Point `index` among all points as (x, y, z), z = 0 in 2D.
  vitrel::Vector3f Point(uint32_t index) const;
  const Bounds& GetBounds() const { return bounds_; }

  // Recorded length of the segment that ends at point `index` (0 for the
  // first point of a contour, without tracking, or out of range).
  float SegmentLength(uint32_t index) const;
  // Sum of the recorded segment lengths of contour i.
  float ContourLength(uint32_t i) const;

 private:
  bool EnsurePointRoom(uint32_t extra);
  bool EnsureContourRoom();
  void StorePoint(float x, float y, float z, float length);
  void ExpandBounds(double x, double y);

  std::vector<uint32_t> contourCounts_;
  // First point of each contour, as an index into the points (offsets stay
  // valid when the coordinate array moves).
  std::vector<uint32_t> contourFirst_;
  uint32_t contourCount_ = 0;
  uint16_t stride_;
  std::vector<float> coordinates_;
  uint32_t pointCount_ = 0;
  uint32_t contourGrowStep_;
  uint32_t pointGrowStep_;
  uint32_t contourCapacity_;
  uint32_t pointCapacity_;
  // Length of the segment ending at each point, by point index: every point
  // belongs to exactly one contour, so one array serves all of them.
  std::vector<float> segmentLengths_;
  std::vector<float> contourLengths_;
  bool locked_ = false;
  bool trackLengths_ = false;
  Bounds bounds_;
  float maxSegmentLength_ = 0.0f;
};

// A 2D geometry of one contour's capacity.
class LineGeometry2D : public LineGeometry {
 public:
  explicit LineGeometry2D(uint32_t pointCapacity) : LineGeometry(1, pointCapacity, true) {}
};

// A 3D geometry of one contour's capacity.
class LineGeometry3D : public LineGeometry {
 public:
  explicit LineGeometry3D(uint32_t pointCapacity) : LineGeometry(1, pointCapacity, false) {}
};

}  // namespace maco
