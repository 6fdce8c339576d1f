#include "map_base/core/util/polygon_triangulation.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "map_base/core/util/earcut.h"
#include "render/geometry/contour_tessellator.h"

namespace maco {

namespace {

// How far the area the ear clipper's triangles cover may stray from the
// polygon's (rounding of the sums), as a fraction of it.
constexpr double kCoverageTolerance = 1e-7;

// Where GLU's sweep puts the triangles of the calling thread's polygons,
// reused from polygon to polygon: fresh buffers for each polygon in between
// would cost a tenth of the time. Buffers grown beyond kScratchKeepFloats
// floats are let go after the polygon.
struct SweepScratch {
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
};
thread_local SweepScratch t_sweep;
constexpr size_t kScratchKeepFloats = 3 * 4096;

// ---- Ear clipping of rings that neither cross nor touch.

// One contour of three points or more: its points [begin, end) of the
// polygon's point list.
struct RingSpan {
  uint32_t begin = 0;
  uint32_t end = 0;
  double signed_area = 0.0;  // counter-clockwise positive
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  int32_t depth = 0;  // rings around it
  int32_t parent = -1;
};

// An edge between two distinct points of a ring; `at` numbers the edges of
// its ring in order, `count` of them.
struct RingEdge {
  float ax, ay, bx, by;
  uint32_t ring;
  uint32_t at;
  uint32_t count;
};

// An edge still open in the sweep: its box's right side and height.
struct OpenEdge {
  float max_x, min_y, max_y;
  uint32_t edge;
};

// What one thread keeps from polygon to polygon.
struct EarScratch {
  Earcut<EarcutPoint3f, uint16_t> earcut{0.0};
  std::vector<RingSpan> rings;
  std::vector<RingEdge> edges;
  std::vector<uint64_t> order;
  std::vector<OpenEdge> open;
  std::vector<const EarcutPoint3f*> group_points;
  std::vector<uint32_t> group_sizes;
  std::vector<uint32_t> group_firsts;
  std::vector<uint16_t> indices;
};
thread_local EarScratch t_ear;

int Turn(float ax, float ay, float bx, float by, float cx, float cy) { return ExactTurn(ax, ay, bx, by, cx, cy); }

bool InBox(float ax, float ay, float bx, float by, float px, float py) {
  return px >= std::min(ax, bx) && px <= std::max(ax, bx) && py >= std::min(ay, by) && py <= std::max(ay, by);
}

// Whether two edges share a point (their ends included), exactly.
bool EdgesMeet(const RingEdge& e, const RingEdge& f) {
  const int o1 = Turn(e.ax, e.ay, e.bx, e.by, f.ax, f.ay);
  const int o2 = Turn(e.ax, e.ay, e.bx, e.by, f.bx, f.by);
  if (o1 * o2 > 0) return false;
  const int o3 = Turn(f.ax, f.ay, f.bx, f.by, e.ax, e.ay);
  const int o4 = Turn(f.ax, f.ay, f.bx, f.by, e.bx, e.by);
  if (o1 * o2 < 0 && o3 * o4 < 0) return true;
  return (o1 == 0 && InBox(e.ax, e.ay, e.bx, e.by, f.ax, f.ay)) ||
         (o2 == 0 && InBox(e.ax, e.ay, e.bx, e.by, f.bx, f.by)) ||
         (o3 == 0 && InBox(f.ax, f.ay, f.bx, f.by, e.ax, e.ay)) ||
         (o4 == 0 && InBox(f.ax, f.ay, f.bx, f.by, e.bx, e.by));
}

// Whether the edge after e (from e's end to (x, y)) folds back onto e.
bool FoldsBack(const RingEdge& e, float x, float y) {
  if (Turn(e.ax, e.ay, e.bx, e.by, x, y) != 0) return false;
  if (e.ax != e.bx) return (e.ax > e.bx) == (x > e.bx);
  return (e.ay > e.by) == (y > e.by);
}

// A float's bits as an unsigned number of the same order.
uint32_t OrderedBits(float v) {
  uint32_t bits;
  memcpy(&bits, &v, sizeof bits);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// The rings' edges, between distinct points (a point repeated next to
// itself, or the first one repeated at the end, makes no edge), each ring's
// edges in order. False when a ring has fewer than three distinct points
// (it encloses nothing but may lie on others) or two edges in a row fold
// back onto each other (a spike): left to the sweep tessellator.
bool CollectEdges(const float* points, EarScratch* scratch) {
  scratch->edges.clear();
  auto same = [points](uint32_t a, uint32_t b) {
    return points[a * 3] == points[b * 3] && points[a * 3 + 1] == points[b * 3 + 1];
  };
  for (uint32_t r = 0; r < scratch->rings.size(); ++r) {
    const RingSpan& ring = scratch->rings[r];
    const size_t first_edge = scratch->edges.size();
    // The last point that differs from the first closes the ring.
    uint32_t last = ring.end - 1;
    while (last > ring.begin && same(last, ring.begin)) --last;
    if (last == ring.begin) return false;
    uint32_t from = last;
    for (uint32_t i = ring.begin; i <= last; ++i) {
      if (same(i, from)) continue;
      const float x = points[i * 3];
      const float y = points[i * 3 + 1];
      if (scratch->edges.size() > first_edge && FoldsBack(scratch->edges.back(), x, y)) return false;
      scratch->edges.push_back({points[from * 3], points[from * 3 + 1], x, y, r,
                                static_cast<uint32_t>(scratch->edges.size() - first_edge), 0});
      from = i;
    }
    const uint32_t count = static_cast<uint32_t>(scratch->edges.size() - first_edge);
    if (count < 3) return false;
    // The ring's last edge runs into its first.
    const RingEdge& first = scratch->edges[first_edge];
    if (FoldsBack(scratch->edges.back(), first.bx, first.by)) return false;
    for (size_t k = first_edge; k < scratch->edges.size(); ++k) scratch->edges[k].count = count;
  }
  return true;
}

// Whether no two edges of the rings meet but neighbours at their shared
// point: the rings are simple and apart. A sweep over x with the edges
// sorted by their left end, each edge tested against those still open whose
// y range meets its own, exactly (neighbours in a ring were tested for
// folding back when collected).
bool RingsAreApart(EarScratch* scratch) {
  const std::vector<RingEdge>& edges = scratch->edges;
  std::vector<uint64_t>& order = scratch->order;
  std::vector<OpenEdge>& open = scratch->open;
  order.resize(edges.size());
  for (uint32_t i = 0; i < edges.size(); ++i) {
    order[i] = static_cast<uint64_t>(OrderedBits(std::min(edges[i].ax, edges[i].bx))) << 32 | i;
  }
  std::sort(order.begin(), order.end());
  open.clear();
  for (const uint64_t key : order) {
    const uint32_t i = static_cast<uint32_t>(key);
    const RingEdge& e = edges[i];
    const float min_x = std::min(e.ax, e.bx);
    const float min_y = std::min(e.ay, e.by);
    const float max_y = std::max(e.ay, e.by);
    size_t kept = 0;
    for (size_t k = 0; k < open.size(); ++k) {
      const OpenEdge o = open[k];
      if (o.max_x < min_x) continue;
      open[kept++] = o;
      if (o.max_y < min_y || max_y < o.min_y) continue;
      const RingEdge& f = edges[o.edge];
      if (f.ring == e.ring) {
        const uint32_t step = e.at > f.at ? e.at - f.at : f.at - e.at;
        if (step == 1 || step + 1 == e.count) continue;
      }
      if (EdgesMeet(e, f)) return false;
    }
    open.resize(kept);
    open.push_back({std::max(e.ax, e.bx), min_y, max_y, i});
  }
  return true;
}

// Whether the ring, one of distinct points and no fold, turns once round a
// point and always forward: then every ray from the point meets it once, so
// it is simple. Its vertex mean (in floats) is the point; counter-clockwise
// rings are read forward, clockwise ones backward.
bool StarAroundMean(const float* points, const RingSpan& ring) {
  double sum_x = 0.0;
  double sum_y = 0.0;
  for (uint32_t i = ring.begin; i < ring.end; ++i) {
    sum_x += points[i * 3];
    sum_y += points[i * 3 + 1];
  }
  const double n = ring.end - ring.begin;
  const float cx = static_cast<float>(sum_x / n);
  const float cy = static_cast<float>(sum_y / n);
  const int forward = ring.signed_area > 0 ? 1 : -1;
  // Each edge must turn forward round the point; the ray to the right of it
  // is then crossed once, upwards, per turn (an edge ending on it counts,
  // one starting on it does not).
  int crossings = 0;
  for (uint32_t i = ring.begin, j = ring.end - 1; i < ring.end; j = i++) {
    const float ax = points[j * 3], ay = points[j * 3 + 1];
    const float bx = points[i * 3], by = points[i * 3 + 1];
    if (Turn(cx, cy, ax, ay, bx, by) != forward) return false;
    const bool a_above = forward > 0 ? ay > cy : ay < cy;
    const bool b_above = forward > 0 ? by > cy : by < cy;
    if (!a_above && b_above && (ax > cx || bx > cx)) ++crossings;
  }
  return crossings == 1;
}

// Whether the point lies inside the ring (crossing count, exact; the point
// is on none of the ring's edges).
bool InsideRing(const float* points, const RingSpan& ring, float px, float py) {
  bool inside = false;
  for (uint32_t i = ring.begin, j = ring.end - 1; i < ring.end; j = i++) {
    const float ax = points[j * 3], ay = points[j * 3 + 1];
    const float bx = points[i * 3], by = points[i * 3 + 1];
    if ((ay > py) != (by > py)) {
      const int turn = Turn(ax, ay, bx, by, px, py);
      if (by > ay ? turn > 0 : turn < 0) inside = !inside;
    }
  }
  return inside;
}

// Each ring's depth (the rings around it) and parent (the innermost of
// them); the rings are apart, so one point of a ring tells.
void NestRings(const float* points, std::vector<RingSpan>* rings) {
  for (RingSpan& ring : *rings) {
    ring.depth = 0;
    ring.parent = -1;
  }
  if (rings->size() < 2) return;
  for (size_t i = 0; i < rings->size(); ++i) {
    RingSpan& inner = (*rings)[i];
    const float px = points[inner.begin * 3];
    const float py = points[inner.begin * 3 + 1];
    for (size_t j = 0; j < rings->size(); ++j) {
      const RingSpan& outer = (*rings)[j];
      if (j == i || px < outer.min_x || px > outer.max_x || py < outer.min_y || py > outer.max_y) continue;
      if (InsideRing(points, outer, px, py)) ++inner.depth;
    }
  }
  for (size_t i = 0; i < rings->size(); ++i) {
    RingSpan& inner = (*rings)[i];
    if (inner.depth == 0) continue;
    const float px = points[inner.begin * 3];
    const float py = points[inner.begin * 3 + 1];
    for (size_t j = 0; j < rings->size(); ++j) {
      const RingSpan& outer = (*rings)[j];
      if (j == i || outer.depth != inner.depth - 1) continue;
      if (px < outer.min_x || px > outer.max_x || py < outer.min_y || py > outer.max_y) continue;
      if (InsideRing(points, outer, px, py)) {
        inner.parent = static_cast<int32_t>(j);
        break;
      }
    }
  }
}

// Triangulates rings that neither cross nor touch by ear clipping: each ring
// at an even depth with the rings directly inside it as holes. The
// triangles turn the way the contours do on the whole (as the sweep
// tessellator's do). False when the rings touch or cross, or when the
// triangles do not cover the polygon's area (left to the sweep).
bool EarClipApartRings(const std::vector<float>& contour, const std::vector<int32_t>& contour_ends,
                       std::vector<uint16_t>* indices) {
  EarScratch& scratch = t_ear;
  const float* points = contour.data();
  const uint32_t count = static_cast<uint32_t>(contour.size() / TriangulatedPolygon::kFloatsPerVertex);
  scratch.rings.clear();
  double total_signed = 0.0;
  uint32_t begin = 0;
  for (size_t c = 0; c <= contour_ends.size() && begin < count; ++c) {
    const uint32_t end = c < contour_ends.size() ? static_cast<uint32_t>(contour_ends[c]) : count;
    if (end - begin >= 3) {
      RingSpan ring;
      ring.begin = begin;
      ring.end = end;
      ring.min_x = ring.max_x = points[begin * 3];
      ring.min_y = ring.max_y = points[begin * 3 + 1];
      // Twice the area, from the first point (as the triangles' areas are
      // measured: no large terms that cancel).
      const double x0 = points[begin * 3], y0 = points[begin * 3 + 1];
      double sum = 0.0;
      for (uint32_t i = begin, j = end - 1; i < end; j = i++) {
        const double xi = points[i * 3] - x0, yi = points[i * 3 + 1] - y0;
        const double xj = points[j * 3] - x0, yj = points[j * 3 + 1] - y0;
        sum += xj * yi - xi * yj;
        ring.min_x = std::min(ring.min_x, points[i * 3]);
        ring.max_x = std::max(ring.max_x, points[i * 3]);
        ring.min_y = std::min(ring.min_y, points[i * 3 + 1]);
        ring.max_y = std::max(ring.max_y, points[i * 3 + 1]);
      }
      ring.signed_area = sum / 2.0;
      total_signed += ring.signed_area;
      scratch.rings.push_back(ring);
    }
    begin = end;
  }
  indices->clear();
  if (scratch.rings.empty()) return true;
  // A lone ring that turns once round its vertex mean, always forward, is
  // simple; others are swept.
  const bool star = scratch.rings.size() == 1 && StarAroundMean(points, scratch.rings[0]);
  if (!star && (!CollectEdges(points, &scratch) || !RingsAreApart(&scratch))) return false;
  NestRings(points, &scratch.rings);

  double expected = 0.0;
  for (uint32_t r = 0; r < scratch.rings.size(); ++r) {
    const RingSpan& outer = scratch.rings[r];
    if (outer.depth % 2 != 0) continue;
    scratch.group_points.assign(1, reinterpret_cast<const EarcutPoint3f*>(points + outer.begin * 3));
    scratch.group_sizes.assign(1, outer.end - outer.begin);
    scratch.group_firsts.assign(1, outer.begin);
    expected += fabs(outer.signed_area);
    for (const RingSpan& hole : scratch.rings) {
      if (hole.parent != static_cast<int32_t>(r)) continue;
      scratch.group_points.push_back(reinterpret_cast<const EarcutPoint3f*>(points + hole.begin * 3));
      scratch.group_sizes.push_back(hole.end - hole.begin);
      scratch.group_firsts.push_back(hole.begin);
      expected -= fabs(hole.signed_area);
    }
    scratch.earcut.Run(scratch.group_points.data(), scratch.group_sizes.data(),
                       static_cast<uint32_t>(scratch.group_points.size()), scratch.group_firsts.data());
    const std::vector<uint16_t>& cut = scratch.earcut.indices();
    indices->insert(indices->end(), cut.begin(), cut.end());
  }
  // The clipper's triangles turn counter-clockwise; the area they cover
  // must be the polygon's.
  double covered = 0.0;
  for (size_t t = 0; t + 2 < indices->size(); t += 3) {
    const float* a = points + (*indices)[t] * 3;
    const float* b = points + (*indices)[t + 1] * 3;
    const float* c = points + (*indices)[t + 2] * 3;
    covered += (static_cast<double>(b[0]) - a[0]) * (static_cast<double>(c[1]) - a[1]) -
               (static_cast<double>(c[0]) - a[0]) * (static_cast<double>(b[1]) - a[1]);
  }
  covered /= 2.0;
  if (!(fabs(covered - expected) <= kCoverageTolerance * expected)) return false;
  if (total_signed < 0.0) {
    for (size_t t = 0; t + 2 < indices->size(); t += 3) std::swap((*indices)[t + 1], (*indices)[t + 2]);
  }
  return true;
}

}  // namespace

void TriangulatedPolygon::AppendPoint(float x, float y, float z) {
  contour_.push_back(x);
  contour_.push_back(y);
  contour_.push_back(z);
  ++contourCount_;
}

void TriangulatedPolygon::EndContour() {
  const int32_t begin = contourEnds_.empty() ? 0 : contourEnds_.back();
  if (contourCount_ > begin) contourEnds_.push_back(contourCount_);
}

int32_t TriangulatedPolygon::GetRingCount() const {
  const int32_t begin = contourEnds_.empty() ? 0 : contourEnds_.back();
  return static_cast<int32_t>(contourEnds_.size()) + (contourCount_ > begin ? 1 : 0);
}

void TriangulatedPolygon::Clear() { *this = TriangulatedPolygon(); }

bool TriangulatePolygon(TriangulatedPolygon* polygon) {
  if (polygon == nullptr) return false;
  const std::vector<float>& contour = polygon->contour_;
  const size_t points = contour.size() / TriangulatedPolygon::kFloatsPerVertex;
  if (points > static_cast<size_t>(TriangulatedPolygon::kMaxVertices)) return false;
  for (size_t i = 0; i < points; ++i) {
    const float* point = &contour[i * TriangulatedPolygon::kFloatsPerVertex];
    if (!isfinite(point[0]) || !isfinite(point[1])) return false;
  }

  // Rings that neither cross nor touch are ear clipped; the vertices are the
  // contour's points.
  std::vector<uint16_t>& ear_indices = t_ear.indices;
  if (EarClipApartRings(contour, polygon->contourEnds_, &ear_indices)) {
    polygon->vertices_.resize(points * TriangulatedPolygon::kFloatsPerVertex);
    for (size_t i = 0; i < points; ++i) {
      polygon->vertices_[i * 3] = contour[i * 3];
      polygon->vertices_[i * 3 + 1] = contour[i * 3 + 1];
      polygon->vertices_[i * 3 + 2] = 0.0f;
    }
    polygon->indices_.assign(ear_indices.begin(), ear_indices.end());
    polygon->vertexCount_ = static_cast<int32_t>(points);
    polygon->indexCount_ = static_cast<int32_t>(ear_indices.size());
    if (ear_indices.capacity() > kScratchKeepFloats) std::vector<uint16_t>().swap(ear_indices);
    return true;
  }

  // The rest go to GLU's sweep, which adds points where edges cross; the
  // contours' points stay the first vertices, in the plane z = 0.
  SweepScratch& sweep = t_sweep;
  vitrel::ContourSet contours;
  contours.points = contour.data();
  contours.point_count = points;
  contours.stride = TriangulatedPolygon::kFloatsPerVertex;
  contours.contour_ends = polygon->contourEnds_.data();
  contours.contour_count = polygon->contourEnds_.size();
  const bool done =
      vitrel::TessellateContoursOdd(contours, TriangulatedPolygon::kMaxVertices, &sweep.vertices, &sweep.indices);
  if (done) {
    // Copied into the polygon's own buffers (which keep their capacity when
    // a polygon is triangulated again).
    const size_t vertex_count = sweep.vertices.size() / 2;
    polygon->vertices_.resize(vertex_count * TriangulatedPolygon::kFloatsPerVertex);
    for (size_t i = 0; i < vertex_count; ++i) {
      polygon->vertices_[i * 3] = sweep.vertices[i * 2];
      polygon->vertices_[i * 3 + 1] = sweep.vertices[i * 2 + 1];
      polygon->vertices_[i * 3 + 2] = 0.0f;
    }
    polygon->indices_.assign(sweep.indices.begin(), sweep.indices.end());
    polygon->vertexCount_ = static_cast<int32_t>(vertex_count);
    polygon->indexCount_ = static_cast<int32_t>(sweep.indices.size());
  }
  if (sweep.vertices.capacity() > kScratchKeepFloats) sweep = SweepScratch();
  return done;
}

}  // namespace maco
