// The polygon geometry of the SDK overlay engine's shape kinds:
//
// - PolygonTriangulator: one simple ring (no holes) into triangles by ear
//   clipping. The ring is walked in one winding whatever its input winding,
//   so the triangles always turn the same way (clockwise, x right, y up),
//   and a ring of n points always gives n - 2 triangles: corners on a
//   straight run and repeated points become triangles of no area. The
//   corners that turn go to the map core's ear clipper (z-order hashed
//   above a few dozen points); when it cannot give one triangle per corner
//   (a ring that crosses itself), the plain quadratic clipper takes the
//   whole ring. A double variant works on world points (polygon fills), a
//   float variant on points relative to a tile origin (building roofs).
//   Indexes are 32-bit: rings of any size come out whole, and callers
//   narrow them to 16 bits when they fit.
// - PolygonClipper: one simple ring (concave allowed) cut against a convex
//   quadrilateral window by a Weiler-Atherton traversal: intersections are
//   threaded into the subject's and the window's linked lists, classified
//   as entering or leaving, and the inside parts are traced by switching
//   lists at each intersection. Each part comes back as its own ring.
//
// Both objects are owned by their user and reused; their lists keep their
// capacity between calls. Threads: the thread that draws the overlay layer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/util/earcut.h"

template <class T>
struct PolygonPoint {
  T x;
  T y;
};

template <class T>
class PolygonTriangulatorT {
 public:
  using Point = PolygonPoint<T>;
  // Three ring indexes per triangle; valid until the next call. Empty for
  // fewer than three points.
  const std::vector<uint32_t>& Triangulate(const Point* ring, size_t count);

  // The turn value of a convex corner of the working order (a reflex one
  // has the opposite sign).
  static constexpr int8_t kConvex = 1;
  static constexpr int8_t kReflex = -1;
  // The most points a ring may have (its indexes are 32-bit).
  static constexpr size_t kMaxRingPoints = UINT32_MAX;

 private:
  using Clipper = maco::Earcut<maco::EarcutPoint3f, uint32_t>;

  // The ear clipper of the map core over the corners that turn; false when
  // it did not give one triangle per corner.
  bool TriangulateTurning(size_t count);
  // The plain clipper over the whole ring (rings the map core's clipper
  // cannot cut into one triangle per corner).
  void TriangulatePlain(size_t count);
  int8_t TurnAt(size_t position) const;
  bool IsEar(size_t position) const;

  const Point* ring_ = nullptr;
  std::vector<uint32_t> working_;
  std::vector<int8_t> turns_;
  std::vector<uint32_t> result_;
  // The ring as floats relative to its first point, the links of the walk
  // that drops corners of no turn, and the corners kept.
  std::vector<maco::EarcutPoint3f> floats_;
  std::vector<uint32_t> previous_;
  std::vector<uint32_t> next_;
  std::vector<maco::EarcutPoint3f> kept_;
  std::vector<uint32_t> keptIndexes_;
  std::unique_ptr<Clipper> clipper_;
};

// World points (polygon fills) and tile-relative float points (roofs).
using PolygonTriangulator = PolygonTriangulatorT<double>;
using PolygonTriangulatorF = PolygonTriangulatorT<float>;

class PolygonClipper {
 public:
  using Point = PolygonPoint<double>;
  using Ring = std::vector<Point>;

  PolygonClipper();
  // The window's four corners, in either order.
  void SetWindow(const Point corners[4]);
  // Empties `output` and appends the parts of `subject` inside the window.
  // False only for a subject of fewer than three points. A point within
  // `tolerance` (in both coordinates) of the ring's previous one is left out.
  bool Clip(const Ring& subject, std::vector<Ring>* output, double tolerance);

  // Whether `p` lies inside `ring` (even-odd).
  static bool Inside(const Point& p, const Point* ring, size_t count);

 private:
  static constexpr uint64_t kUnset = ~uint64_t{0};
  static constexpr int32_t kEntering = 0;
  static constexpr int32_t kLeaving = 1;

  const Point& PointOf(uint64_t node) const;
  bool IsIntersection(uint64_t node) const { return node >= n_ + 4; }
  uint64_t LinkSlot(uint64_t node, bool window) const;
  uint64_t Next(uint64_t node, bool window) const;
  void SetNext(uint64_t node, bool window, uint64_t next);
  void AddIntersection(const Point& p, uint64_t e, uint64_t f, int32_t a, int32_t b);
  int32_t Outcode(const Point& p) const;
  static void Append(Ring* ring, const Point& p, double tolerance);

  const Ring* subject_ = nullptr;
  uint64_t n_ = 0;
  Point negative_[4] = {};
  Point positive_[4] = {};
  const Point* window_ = positive_;
  int32_t windowSign_ = 0;
  std::vector<Point> intersections_;
  std::vector<int32_t> kinds_;
  std::vector<uint64_t> visited_;
  std::vector<uint64_t> links_;
  std::vector<uint64_t> crossing_;
};

// Fill rings of this many points or more are clipped to the view before
// they are triangulated.
inline constexpr size_t kClipRingPoints = 100;

// A fill ring's points for one zoom (x, y pairs): the first point, then
// each point that lies `tolerance` or more from the last one kept along x
// or y; a closing copy of the first point is dropped.
void ReduceRingPoints(const double* xy, int32_t count, double tolerance, std::vector<double>* out);
// The reduction tolerance of a fill ring of `count` points, in pixels: 2
// below 5001 points; for larger rings 10 above zoom 12, else half the zoom
// plus half the outline width, at most 200.
double RingReductionPixels(int32_t count, float zoom, double outlineWidth);
