/*
 * Triangulates simple rings and clips rings against a four-cornered window, with helpers that thin
 * out dense rings. Triangulate first tries an exact path that strips corners without a turn and
 * hands the rest to the map core's ear clipper; if that path refuses, a plain ear clipper produces
 * the triangles. PolygonClipper threads subject points, window corners and crossings into linked
 * lists, then walks them to collect the output rings. Both classes keep their working buffers as
 * members, so one object serves one call at a time.
 */
#include "OrvoCommon/shape/gl_polygon_geometry.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

// The signed-area sum of a ring: terms in the points' precision, the
// running sum in single precision.
template <class T>
float SignedAreaSum(const PolygonPoint<T>* ring, size_t count) {
  // The sum is twice the signed area, positive for a counter-clockwise ring with y up: the unit
  // square (0,0), (1,0), (1,1), (0,1) gives 2. Callers use only its sign.
  float sum = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    const PolygonPoint<T>& prev = ring[(i + count - 1) % count];
    const PolygonPoint<T>& cur = ring[i];
    sum += static_cast<float>(prev.x * cur.y - cur.x * prev.y);
  }
  return sum;
}

template <class T>
int8_t Sign(T v) {
  return v > T(0) ? 1 : (v < T(0) ? -1 : 0);
}

// p.x (r.y - q.y) + q.x (p.y - r.y) + r.x (q.y - p.y), as fused steps.
template <class T>
T TurnValue(const PolygonPoint<T>& p, const PolygonPoint<T>& q, const PolygonPoint<T>& r) {
  // Positive for a right turn with y up, which suits the clockwise working order: (0,0), (1,0),
  // (1,1) turns left and gives -1. The Turn helper further down has the opposite sign.
  return std::fma(p.x, r.y - q.y, std::fma(q.x, p.y - r.y, r.x * (q.y - p.y)));
}

}  // namespace

template <class T>
int8_t PolygonTriangulatorT<T>::TurnAt(size_t position) const {
  // Positions count along working_, which shrinks as ears are cut; the values stored there are
  // indexes into the caller's ring.
  const size_t n = working_.size();
  const Point& p = ring_[working_[(position + n - 1) % n]];
  const Point& q = ring_[working_[position]];
  const Point& r = ring_[working_[(position + 1) % n]];
  return Sign(TurnValue(p, q, r));
}

template <class T>
bool PolygonTriangulatorT<T>::IsEar(size_t i) const {
  if (turns_[i] == kReflex) return false;
  const size_t n = working_.size();
  const Point& p = ring_[working_[(i + n - 1) % n]];
  const Point& q = ring_[working_[i]];
  const Point& r = ring_[working_[(i + 1) % n]];
  // Steps 2 to n - 2 visit the corners other than p, q and r; with n = 5 that is two corners.
  for (size_t step = 2; step + 1 < n; ++step) {
    const size_t k = (i + step) % n;
    // Convex corners can be skipped: if any corner of a simple ring lies inside the triangle, a
    // corner that is not convex does too.
    if (turns_[k] == kConvex) continue;
    const Point& s = ring_[working_[k]];
    // s in (p, q, r), edges included.
    if (TurnValue(s, r, p) >= T(0) && TurnValue(s, p, q) >= T(0) && TurnValue(s, q, r) >= T(0)) return false;
  }
  return true;
}

template <class T>
const std::vector<uint32_t>& PolygonTriangulatorT<T>::Triangulate(const Point* ring, size_t count) {
  // The result is a member returned by reference, so the next call on this object overwrites it.
  result_.clear();
  working_.clear();
  turns_.clear();
  if (ring == nullptr || count < 3 || count > kMaxRingPoints) return result_;
  ring_ = ring;
  // A ring of n points yields n - 2 triangles, so 6 points need 12 indexes.
  result_.reserve(3 * count - 6);
  // The exact path may have stored triangles before it gave up, so the result is emptied before
  // the plain clipper starts over.
  if (!TriangulateTurning(count)) {
    result_.clear();
    TriangulatePlain(count);
  }
  return result_;
}

template <class T>
bool PolygonTriangulatorT<T>::TriangulateTurning(size_t count) {
  // The working order of the plain clipper: clockwise.
  const bool forward = SignedAreaSum(ring_, count) < 0.0f;
  // Maps a position in clockwise order back to the caller's index; for a reversed ring of 5,
  // position 0 is index 4.
  auto ringIndex = [forward, count](uint32_t position) {
    return forward ? position : static_cast<uint32_t>(count - 1 - position);
  };
  floats_.resize(count);
  for (uint32_t k = 0; k < count; ++k) {
    const Point& point = ring_[ringIndex(k)];
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    if constexpr (std::is_same_v<T, float>) {
      floats_[k] = {point.x, point.y, 0.0f};
    } else {
      // World points are large; their differences keep the precision.
      floats_[k] = {static_cast<float>(point.x - ring_[0].x), static_cast<float>(point.y - ring_[0].y), 0.0f};
    }
    // Finite doubles can still overflow to infinity when narrowed to float, so the stored values
    // are checked again.
    if (!std::isfinite(floats_[k].x) || !std::isfinite(floats_[k].y)) return false;
  }
  // The corners form a doubly linked ring, so one can be cut out without shifting the arrays.
  previous_.resize(count);
  next_.resize(count);
  for (uint32_t k = 0; k < count; ++k) {
    previous_[k] = k == 0 ? static_cast<uint32_t>(count - 1) : k - 1;
    next_[k] = k + 1 == count ? 0 : k + 1;
  }
  // Corners of no turn (on a straight run, a spike back along the run, or
  // a repeated point) are cut off first as triangles of no area.
  auto noTurn = [this](uint32_t a, uint32_t b, uint32_t c) {
    const maco::EarcutPoint3f& p = floats_[a];
    const maco::EarcutPoint3f& q = floats_[b];
    const maco::EarcutPoint3f& r = floats_[c];
    if (q.x == r.x && q.y == r.y) return true;
    return maco::ExactTurn(p.x, p.y, q.x, q.y, r.x, r.y) == 0;
  };
  size_t left = count;
  uint32_t p = 0;
  uint32_t end = 0;
  bool again = false;
  // Walks until a whole lap passes without a cut. A cut changes the turn at its neighbours, so the
  // walk steps back one corner and the lap starts again from there. The flat triangle is still
  // emitted to keep the total at count - 2: a square with an extra point halfway along one side
  // gives 1 flat triangle and 2 from the remaining 4 corners, 3 in all. Cutting stops at three
  // corners.
  do {
    again = false;
    if (left > 3 && noTurn(previous_[p], p, next_[p])) {
      result_.push_back(ringIndex(previous_[p]));
      result_.push_back(ringIndex(p));
      result_.push_back(ringIndex(next_[p]));
      // The removed corner keeps its own links, which is why previous_[p] can still be read after
      // the unlinking.
      next_[previous_[p]] = next_[p];
      previous_[next_[p]] = previous_[p];
      --left;
      p = end = previous_[p];
      again = true;
    } else {
      p = next_[p];
    }
  } while (again || p != end);
  if (left == 3) {
    result_.push_back(ringIndex(p));
    result_.push_back(ringIndex(next_[p]));
    result_.push_back(ringIndex(next_[next_[p]]));
    return true;
  }
  // The surviving corners are packed together for the clipper, and keptIndexes_ leads from its
  // numbering back to the caller's.
  kept_.clear();
  keptIndexes_.clear();
  uint32_t k = p;
  do {
    kept_.push_back(floats_[k]);
    keptIndexes_.push_back(ringIndex(k));
    k = next_[k];
  } while (k != p);
  // Exact arithmetic: the corners left all turn, exactly.
  if (!clipper_) clipper_ = std::make_unique<Clipper>(0.0);
  const maco::EarcutPoint3f* rings[1] = {kept_.data()};
  const uint32_t sizes[1] = {static_cast<uint32_t>(kept_.size())};
  clipper_->Run(rings, sizes, 1);
  const std::vector<uint32_t>& cut = clipper_->indices();
  // A full cut of m corners has m - 2 triangles; any other number makes Triangulate fall back to
  // the plain clipper.
  if (cut.size() != 3 * (kept_.size() - 2)) return false;
  // The map core's clipper gives its triangles counter-clockwise: each is
  // turned round.
  for (size_t t = 0; t < cut.size(); t += 3) {
    result_.push_back(keptIndexes_[cut[t]]);
    result_.push_back(keptIndexes_[cut[t + 2]]);
    result_.push_back(keptIndexes_[cut[t + 1]]);
  }
  return true;
}

template <class T>
void PolygonTriangulatorT<T>::TriangulatePlain(size_t count) {
  working_.resize(count);
  if (SignedAreaSum(ring_, count) < 0.0f) {
    for (size_t i = 0; i < count; ++i) working_[i] = static_cast<uint32_t>(i);
  } else {
    for (size_t i = 0; i < count; ++i) working_[i] = static_cast<uint32_t>(count - 1 - i);
  }
  turns_.resize(count);
  for (size_t i = 0; i < count; ++i) turns_[i] = TurnAt(i);
  while (working_.size() > 3) {
    const size_t n = working_.size();
    size_t ear = n;
    // Takes the first true ear. If there is none, the next loop accepts any corner that is not
    // reflex, and failing that corner 0 is cut, so every round removes one corner and the loop
    // ends even for a ring that crosses itself.
    for (size_t i = 0; i < n && ear == n; ++i) {
      if (IsEar(i)) ear = i;
    }
    for (size_t i = 0; i < n && ear == n; ++i) {
      if (turns_[i] != kReflex) ear = i;
    }
    if (ear == n) ear = 0;
    result_.push_back(working_[(ear + n - 1) % n]);
    result_.push_back(working_[ear]);
    result_.push_back(working_[(ear + 1) % n]);
    working_.erase(working_.begin() + static_cast<ptrdiff_t>(ear));
    turns_.erase(turns_.begin() + static_cast<ptrdiff_t>(ear));
    // Only the two neighbours of the cut corner can change their turn. Their positions are taken
    // after the erase: cutting ear 4 of 5 leaves m = 4, before = 3 and after = 0.
    const size_t m = working_.size();
    const size_t before = ear == 0 ? m - 1 : ear - 1;
    const size_t after = ear == m ? 0 : ear;
    turns_[before] = TurnAt(before);
    turns_[after] = TurnAt(after);
  }
  result_.push_back(working_[0]);
  result_.push_back(working_[1]);
  result_.push_back(working_[2]);
}

// The template bodies live in this source file, so a further point type needs its own
// instantiation here.
template class PolygonTriangulatorT<double>;
template class PolygonTriangulatorT<float>;

namespace {

using ClipPoint = PolygonPoint<double>;

int32_t Turn(const ClipPoint& a, const ClipPoint& b, const ClipPoint& p) {
  // Positive when p lies left of the line from a to b, with y up: (0,0), (1,0), (1,1) gives 1.
  const double v = (b.x - a.x) * (p.y - b.y) - (b.y - a.y) * (p.x - b.x);
  return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

double Distance2(const ClipPoint& a, const ClipPoint& b) {
  // Left squared because the callers only compare distances.
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

}  // namespace

PolygonClipper::PolygonClipper() {
  const Point unit[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  SetWindow(unit);
}

void PolygonClipper::SetWindow(const Point corners[4]) {
  // Both windings of the window are stored so that Clip can pick the one matching its subject. The
  // corners must follow the outline of a convex shape, since Outcode tests a point against each
  // side in turn.
  const bool negative = SignedAreaSum(corners, 4) < 0.0f;
  Point* given = negative ? negative_ : positive_;
  Point* reversed = negative ? positive_ : negative_;
  for (int i = 0; i < 4; ++i) {
    given[i] = corners[i];
    reversed[i] = corners[3 - i];
  }
}

bool PolygonClipper::Inside(const Point& p, const Point* ring, size_t count) {
  if (count == 0) return false;
  float minX = static_cast<float>(ring[0].x), maxX = minX;
  float minY = static_cast<float>(ring[0].y), maxY = minY;
  for (size_t i = 1; i < count; ++i) {
    minX = std::min(minX, static_cast<float>(ring[i].x));
    maxX = std::max(maxX, static_cast<float>(ring[i].x));
    minY = std::min(minY, static_cast<float>(ring[i].y));
    maxY = std::max(maxY, static_cast<float>(ring[i].y));
  }
  if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY) return false;
  bool inside = false;
  for (size_t i = 0; i < count; ++i) {
    const Point& cur = ring[i];
    const Point& prev = ring[(i + count - 1) % count];
    // An edge counts only when its ends lie on different sides of p.y, so horizontal edges drop
    // out and the divisor is never zero.
    if ((cur.y > p.y) != (prev.y > p.y) && p.x < cur.x + (p.y - cur.y) * (prev.x - cur.x) / (prev.y - cur.y)) {
      inside = !inside;
    }
  }
  return inside;
}

const PolygonClipper::Point& PolygonClipper::PointOf(uint64_t node) const {
  // Nodes share one numbering: subject points first, then 4 window corners, then crossings. With 5
  // subject points the corners are 5 to 8 and the first crossing is 9.
  if (node < n_) return (*subject_)[node];
  if (node < n_ + 4) return window_[node - n_];
  return intersections_[node - n_ - 4];
}

uint64_t PolygonClipper::LinkSlot(uint64_t node, bool window) const {
  if (!IsIntersection(node)) return node;
  // A crossing lies on both lists and so owns two slots, subject link first. With 5 subject
  // points, node 10 uses slot 11 for the subject and 12 for the window.
  return n_ + 4 + 2 * (node - n_ - 4) + (window ? 1 : 0);
}

uint64_t PolygonClipper::Next(uint64_t node, bool window) const {
  const uint64_t slot = LinkSlot(node, window);
  if (slot >= links_.size() || links_[slot] == kUnset) {
    puts("Polygon Clipper error: get linked list error");
    return 0;
  }
  return links_[slot];
}

void PolygonClipper::SetNext(uint64_t node, bool window, uint64_t next) {
  const uint64_t slot = LinkSlot(node, window);
  if (slot >= links_.size()) {
    puts("Polygon Clipper error: set linked list error");
    return;
  }
  links_[slot] = next;
}

int32_t PolygonClipper::Outcode(const Point& p) const {
  int32_t code = 0;
  for (int32_t c = 0; c < 4; ++c) {
    // Bit c is set unless p is strictly on the inner side of the edge ending at corner c, so a
    // point on the boundary counts as outside. For the unit square taken counter-clockwise from
    // (0,0), the point (-1, 0.5) gets code 1 and (2, 0.5) gets code 4.
    if (Turn(window_[(c + 3) % 4], window_[c], p) != windowSign_) code |= 1 << c;
  }
  return code;
}

void PolygonClipper::AddIntersection(const Point& p, uint64_t e, uint64_t f, int32_t a, int32_t b) {
  // The number is taken before the push, and exactly two link slots are added per crossing;
  // LinkSlot's arithmetic depends on both.
  const uint64_t node = n_ + 4 + intersections_.size();
  intersections_.push_back(p);
  links_.push_back(kUnset);
  links_.push_back(kUnset);
  // Threaded into the subject list between e and f, ordered by distance from e.
  const Point& from = (*subject_)[e];
  uint64_t cur = e;
  for (;;) {
    const uint64_t next = Next(cur, false);
    if (next == f || !(Distance2(from, p) > Distance2(from, PointOf(next)))) break;
    cur = next;
  }
  // The new node takes over the old link before cur is redirected, otherwise the rest of the list
  // would be lost.
  SetNext(node, false, Next(cur, false));
  SetNext(cur, false, node);
  // And into the window list between corners a and b, ordered from a.
  const Point& corner = window_[a];
  const uint64_t cornerB = n_ + static_cast<uint64_t>(b);
  cur = n_ + static_cast<uint64_t>(a);
  for (;;) {
    const uint64_t next = Next(cur, true);
    if (next == cornerB || !(Distance2(corner, p) > Distance2(corner, PointOf(next)))) break;
    cur = next;
  }
  SetNext(node, true, Next(cur, true));
  SetNext(cur, true, node);

  const Point& l = (*subject_)[e];
  const Point& g = (*subject_)[f];
  const Point& wa = window_[a];
  const Point& wb = window_[b];
  int32_t kind = kEntering;
  // Tells whether the subject edge from l to g goes into or out of the window at this side. It is
  // leaving when g lies on the side's line, or beyond it while l is on the inner side.
  if (Turn(wa, wb, g) != windowSign_ && (Turn(wa, wb, g) == 0 || Turn(wa, wb, l) == windowSign_)) kind = kLeaving;
  kinds_.push_back(kind);
  visited_.push_back(0);
}

void PolygonClipper::Append(Ring* ring, const Point& p, double tolerance) {
  // Compares with the last point alone, and both axes must be within the tolerance; a tolerance of
  // 0 drops exact repeats.
  if (!ring->empty() && fabs(ring->back().x - p.x) <= tolerance && fabs(ring->back().y - p.y) <= tolerance) return;
  ring->push_back(p);
}

bool PolygonClipper::Clip(const Ring& subject, std::vector<Ring>* output, double tolerance) {
  // The output is emptied first, so subject must not be one of its rings. The result is false only
  // for fewer than 3 points; a subject wholly outside returns true with no rings.
  output->clear();
  if (subject.size() < 3) return false;
  subject_ = &subject;
  n_ = subject.size();
  // The window is taken in the subject's winding, so that both lists run the same way round when
  // the walk below switches between them.
  window_ = SignedAreaSum(subject.data(), subject.size()) < 0.0f ? negative_ : positive_;
  windowSign_ = Turn(window_[0], window_[1], window_[2]);
  intersections_.clear();
  kinds_.clear();
  visited_.clear();
  crossing_.clear();
  links_.clear();
  links_.reserve(2 * n_ + 8);
  // Both lists start as closed loops: the last subject point links to point 0 and the last corner
  // to the first corner.
  for (uint64_t k = 0; k < n_; ++k) links_.push_back(k + 1 < n_ ? k + 1 : 0);
  for (uint64_t c = 0; c < 4; ++c) links_.push_back(n_ + (c + 1) % 4);

  // Edges that may cross the window's boundary.
  std::vector<int32_t> codes(n_);
  for (uint64_t k = 0; k < n_; ++k) codes[k] = Outcode(subject[k]);
  for (uint64_t k = 0; k < n_; ++k) {
    const int32_t a = codes[k];
    const int32_t b = codes[(k + 1) % n_];
    // Skips edges with both ends inside, and edges whose ends are both beyond the same side. Codes
    // 1 and 4 share no bit and are kept; codes 1 and 3 share bit 0 and are dropped.
    if ((a & b) == 0 && (a | b) != 0) crossing_.push_back(k);
  }
  static const int32_t kEdges[4][2] = {{3, 0}, {0, 1}, {1, 2}, {2, 3}};
  for (const auto& edge : kEdges) {
    const Point& wa = window_[edge[0]];
    const Point& wb = window_[edge[1]];
    for (uint64_t k : crossing_) {
      const uint64_t next = (k + 1) % n_;
      const Point& l = subject[k];
      const Point& g = subject[next];
      const float d = static_cast<float>((g.x - l.x) * (wb.y - wa.y) - (g.y - l.y) * (wb.x - wa.x));
      if (d == 0.0f) continue;
      const float t = static_cast<float>(((g.x - l.x) * (wa.y - l.y) - (wa.x - l.x) * (g.y - l.y)) / -d);
      // u is the fraction along the subject edge and t the one along the window side. From (0.5,
      // 0.5) to (2.5, 0.5) against the side (1,0)-(1,1), d = 2, u = 0.25 and t = 0.5, so the
      // crossing is (1, 0.5).
      const float u = static_cast<float>(((wa.x - l.x) * (wb.y - wa.y) - (wa.y - l.y) * (wb.x - wa.x)) / d);
      // The bounds are strict, so merely touching an end point makes no crossing.
      if (!(t > 0.0f && t < 1.0f && u > 0.0f && u < 1.0f)) continue;
      const Point p{l.x + u * (g.x - l.x), l.y + u * (g.y - l.y)};
      AddIntersection(p, k, next, edge[0], edge[1]);
    }
  }

  // With fewer than two crossings there is nothing to trace: the answer is the whole window, the
  // whole subject or nothing.
  if (intersections_.size() < 2) {
    if (Inside(window_[0], subject.data(), subject.size())) {
      output->push_back(Ring(window_, window_ + 4));
    } else if (Inside(subject[0], window_, 4)) {
      output->push_back(subject);
    }
    return true;
  }

  // Each unvisited entering crossing starts a ring, so one subject can yield several. The walk
  // follows the subject while it is inside, changes to the window list at a leaving crossing and
  // back at an entering one, until it meets its start.
  for (size_t j = 0; j < intersections_.size(); ++j) {
    if (kinds_[j] != kEntering || visited_[j] != 0) continue;
    Ring ring;
    Append(&ring, intersections_[j], tolerance);
    visited_[j] = 1;
    const uint64_t start = n_ + 4 + j;
    uint64_t cur = start;
    bool window = false;
    for (;;) {
      const uint64_t next = Next(cur, window);
      if (next == start) break;
      Append(&ring, PointOf(next), tolerance);
      // More points than link slots means the walk is circling without reaching its start, so the
      // ring is discarded.
      if (ring.size() > links_.size()) {
        ring.clear();
        break;
      }
      if (IsIntersection(next)) {
        const size_t index = static_cast<size_t>(next - n_ - 4);
        visited_[index] = 1;
        window = kinds_[index] != kEntering;
      }
      cur = next;
    }
    // The tolerance may have thinned a small ring below three points; such a ring is left out.
    if (ring.size() >= 3) output->push_back(std::move(ring));
  }
  return true;
}

namespace {

constexpr int32_t kLargeRingPoints = 5001;
constexpr double kSmallRingTolerance = 2.0;
constexpr double kLargeRingNearTolerance = 10.0;
constexpr float kLargeRingNearZoom = 12.0f;
constexpr double kLargeRingToleranceCap = 200.0;

}  // namespace

void ReduceRingPoints(const double* xy, int32_t count, double tolerance, std::vector<double>* out) {
  out->clear();
  if (xy == nullptr || count <= 0) return;
  // The first point is kept unconditionally. Since out is cleared and then grown, xy must not
  // point into it.
  out->push_back(xy[0]);
  out->push_back(xy[1]);
  for (int32_t i = 1; i < count; ++i) {
    const double lx = (*out)[out->size() - 2];
    const double ly = (*out)[out->size() - 1];
    // Distance is measured from the last kept point, not the previous input point, so small steps
    // add up: with tolerance 2, x values 0, 1, 2, 3, 4 on a level line keep 0, 2 and 4.
    if (fabs(xy[2 * i] - lx) >= tolerance || fabs(xy[2 * i + 1] - ly) >= tolerance) {
      out->push_back(xy[2 * i]);
      out->push_back(xy[2 * i + 1]);
    }
  }
  const size_t n = out->size();
  // A closing point equal to the first is removed; n counts doubles, so 4 means two points.
  if (n >= 4 && (*out)[n - 2] == (*out)[0] && (*out)[n - 1] == (*out)[1]) out->resize(n - 2);
}

// Picks the thinning tolerance from the ring's size and the zoom. Up to 5000 points give 2; for
// 6000 points, zoom 13 gives 10, and zoom 10 with an outline of 4 gives 5 + 2 = 7.
double RingReductionPixels(int32_t count, float zoom, double outlineWidth) {
  if (count < kLargeRingPoints) return kSmallRingTolerance;
  return zoom > kLargeRingNearZoom ? kLargeRingNearTolerance
                                   : std::min(0.5 * zoom + 0.5 * outlineWidth, kLargeRingToleranceCap);
}
