#include "map_base/core/util/earcut.h"

#include <math.h>

#include <algorithm>
#include <utility>

namespace maco {

namespace {

constexpr double kZOrderScale = 32767.0;

// A z-order cell of a scaled coordinate: 0..32767 (anything else, NaN
// included, clamped).
uint32_t ZCell(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= kZOrderScale) return static_cast<uint32_t>(kZOrderScale);
  return static_cast<uint32_t>(v);
}

// a + b = sum + *error exactly (round to nearest, no extended precision).
double TwoSum(double a, double b, double* error) {
  const double sum = a + b;
  const double b_virtual = sum - a;
  const double a_virtual = sum - b_virtual;
  *error = (a - a_virtual) + (b - b_virtual);
  return sum;
}

// The sign of the exact sum of `count` (at most 8) doubles: the terms are
// gathered into a non-overlapping expansion, whose largest non-zero
// component has the sign of the sum.
int ExactSumSign(const double* terms, int count) {
  double expansion[8];
  int size = 0;
  for (int t = 0; t < count; ++t) {
    double q = terms[t];
    int kept = 0;
    for (int j = 0; j < size; ++j) {
      double error = 0.0;
      q = TwoSum(q, expansion[j], &error);
      if (error != 0.0) expansion[kept++] = error;
    }
    expansion[kept++] = q;
    size = kept;
  }
  for (int j = size - 1; j >= 0; --j) {
    if (expansion[j] != 0.0) return expansion[j] > 0.0 ? 1 : -1;
  }
  return 0;
}

// Two steps of the float grid, as a fraction of the magnitude: 2^-22.
constexpr double kFloatGridSteps = 1.0 / 4194304.0;

// What a point does to an ear (Earcut::Blocks).
constexpr int kClear = 0;
constexpr int kBlocked = 1;
constexpr int kAlong = 2;

}  // namespace

uint64_t EarcutStepBudget(uint64_t points) {
  uint64_t levels = 1;
  while ((uint64_t{1} << levels) < points && levels < 63) ++levels;
  return kEarcutStepsPerPoint * (points + 1) * levels + kEarcutStepsPerPoint;
}

int ExactTurnSlow(double ax, double ay, double bx, double by, double cx, double cy) {
  // Too close to call in doubles: for float coordinates each product of two
  // of them is exact, and the turn is their sum.
  const double terms[6] = {bx * cy, -(bx * ay), -(ax * cy), -(by * cx), by * ax, ay * cx};
  return ExactSumSign(terms, 6);
}

template <typename Point, typename Index>
struct Earcut<Point, Index>::Node {
  uint32_t i = 0;
  double x = 0.0;
  double y = 0.0;
  Node* prev = nullptr;
  Node* next = nullptr;
  uint32_t z = 0;
  Node* prev_z = nullptr;
  Node* next_z = nullptr;
  bool steiner = false;
};

// Hands out nodes from blocks of a size chosen at Reset. Release after a
// run keeps the first block when it is small (the next run of that size or
// less takes no memory), frees the others.
template <typename Point, typename Index>
struct Earcut<Point, Index>::Pool {
  std::vector<std::unique_ptr<Node[]>> blocks;
  size_t first_size = 0;
  size_t block_size = 1;
  size_t block = 0;
  size_t used = 0;

  void Reset(size_t size) {
    block_size = std::max<size_t>(size, 1);
    if (blocks.empty() || first_size < block_size) {
      blocks.clear();
      blocks.push_back(std::make_unique<Node[]>(block_size));
      first_size = block_size;
    }
    block = 0;
    used = 0;
  }
  void Release() {
    if (first_size > kEarcutKeptNodes) {
      blocks.clear();
      first_size = 0;
    } else {
      blocks.resize(std::min<size_t>(blocks.size(), 1));
    }
  }
  Node* Make(uint32_t i, double x, double y) {
    const size_t size = block == 0 ? first_size : block_size;
    if (used >= size) {
      ++block;
      used = 0;
      if (block >= blocks.size()) blocks.push_back(std::make_unique<Node[]>(block_size));
    }
    Node* n = &blocks[block][used++];
    *n = Node();
    n->i = i;
    n->x = x;
    n->y = y;
    return n;
  }
};

namespace {

template <typename N>
void RemoveNode(N* p) {
  p->next->prev = p->prev;
  p->prev->next = p->next;
  if (p->prev_z) p->prev_z->next_z = p->next_z;
  if (p->next_z) p->next_z->prev_z = p->prev_z;
}

template <typename N>
N* LeftMost(N* start) {
  N* p = start;
  N* left = start;
  do {
    if (p->x < left->x) left = p;
    p = p->next;
  } while (p != start);
  return left;
}

// Merge sort of the z-order list (Simon Tatham's linked-list sort).
template <typename N>
N* SortLinked(N* list) {
  int in_size = 1;
  int merges = 0;
  do {
    N* p = list;
    list = nullptr;
    N* tail = nullptr;
    merges = 0;
    while (p) {
      ++merges;
      N* q = p;
      int p_size = 0;
      for (int i = 0; i < in_size; ++i) {
        ++p_size;
        q = q->next_z;
        if (!q) break;
      }
      int q_size = in_size;
      while (p_size > 0 || (q_size > 0 && q)) {
        N* e;
        if (p_size == 0) {
          e = q;
          q = q->next_z;
          --q_size;
        } else if (q_size == 0 || !q) {
          e = p;
          p = p->next_z;
          --p_size;
        } else if (p->z <= q->z) {
          e = p;
          p = p->next_z;
          --p_size;
        } else {
          e = q;
          q = q->next_z;
          --q_size;
        }
        if (tail) {
          tail->next_z = e;
        } else {
          list = e;
        }
        e->prev_z = tail;
        tail = e;
      }
      p = q;
    }
    tail->next_z = nullptr;
    in_size *= 2;
  } while (merges > 1);
  return list;
}

}  // namespace

// ---- The geometric tests.
//
// Orient is the sign of area(p, q, r) = (q.y - p.y)(r.x - q.x) -
// (q.x - p.x)(r.y - q.y), negative where p, q, r turn counter-clockwise
// (x right, y up): the rings are linked counter-clockwise with the polygon
// on their left, so a corner with a negative area is convex.

template <typename Point, typename Index>
int Earcut<Point, Index>::Orient(const Node* p, const Node* q, const Node* r) const {
  if (eps_ > 0.0) {
    const double area = (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
    const double span = std::max(fabs(q->x - p->x), fabs(q->y - p->y)) + std::max(fabs(r->x - q->x), fabs(r->y - q->y));
    const double tolerance = std::max(eps_, grid_ * span);
    return area > tolerance ? 1 : (area < -tolerance ? -1 : 0);
  }
  return -ExactTurn(p->x, p->y, q->x, q->y, r->x, r->y);
}

// The sign of the dot product (q - p) . (r - p).
template <typename Point, typename Index>
int Earcut<Point, Index>::DotSign(const Node* p, const Node* q, const Node* r) const {
  const double dot = (q->x - p->x) * (r->x - p->x) + (q->y - p->y) * (r->y - p->y);
  if (eps_ > 0.0) {
    const double span = std::max(fabs(q->x - p->x), fabs(q->y - p->y)) + std::max(fabs(r->x - p->x), fabs(r->y - p->y));
    const double tolerance = std::max(eps_, grid_ * span);
    return dot > tolerance ? 1 : (dot < -tolerance ? -1 : 0);
  }
  const double terms[8] = {q->x * r->x, -(q->x * p->x), -(p->x * r->x), p->x * p->x,
                           q->y * r->y, -(q->y * p->y), -(p->y * r->y), p->y * p->y};
  return ExactSumSign(terms, 8);
}

template <typename Point, typename Index>
bool Earcut<Point, Index>::Near(double a, double b) const {
  return fabs(a - b) <= near_;
}

template <typename Point, typename Index>
bool Earcut<Point, Index>::Equals(const Node* a, const Node* b) const {
  return Near(a->x, b->x) && Near(a->y, b->y);
}

// Whether p lies in the box spanned by a and b (for p on the line ab: on
// the segment).
template <typename Point, typename Index>
bool Earcut<Point, Index>::Between(const Node* a, const Node* b, const Node* p) const {
  return p->x >= std::min(a->x, b->x) - near_ && p->x <= std::max(a->x, b->x) + near_ &&
         p->y >= std::min(a->y, b->y) - near_ && p->y <= std::max(a->y, b->y) + near_;
}

template <typename Point, typename Index>
bool Earcut<Point, Index>::PointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px,
                                           double py) const {
  return (cx - px) * (ay - py) - (ax - px) * (cy - py) >= -eps_ &&
         (ax - px) * (by - py) - (bx - px) * (ay - py) >= -eps_ &&
         (bx - px) * (cy - py) - (cx - px) * (by - py) >= -eps_;
}

template <typename Point, typename Index>
bool Earcut<Point, Index>::Intersects(const Node* p1, const Node* q1, const Node* p2, const Node* q2) const {
  if ((Equals(p1, q1) && Equals(p2, q2)) || (Equals(p1, q2) && Equals(p2, q1))) return true;
  return (Orient(p1, q1, p2) > 0) != (Orient(p1, q1, q2) > 0) && (Orient(p2, q2, p1) > 0) != (Orient(p2, q2, q1) > 0);
}

template <typename Point, typename Index>
bool Earcut<Point, Index>::LocallyInside(const Node* a, const Node* b) const {
  return Orient(a->prev, a, a->next) < 0 ? Orient(a, b, a->next) >= 0 && Orient(a, a->prev, b) >= 0
                                         : Orient(a, b, a->prev) < 0 || Orient(a, a->next, b) < 0;
}

template <typename Point, typename Index>
bool Earcut<Point, Index>::MiddleInside(const Node* a, const Node* b) const {
  const Node* p = a;
  bool inside = false;
  const double px = (a->x + b->x) / 2;
  const double py = (a->y + b->y) / 2;
  do {
    Spend(1);
    if (((p->y > py) != (p->next->y > py)) && fabs(p->next->y - p->y) > near_ &&
        (px < (p->next->x - p->x) * (py - p->y) / (p->next->y - p->y) + p->x)) {
      inside = !inside;
    }
    p = p->next;
  } while (p != a);
  return inside;
}

template <typename Point, typename Index>
bool Earcut<Point, Index>::IntersectsPolygon(const Node* a, const Node* b) const {
  const Node* p = a;
  do {
    // Out of steps: counted as crossing, so that no diagonal is taken.
    if (!Spend(1)) return true;
    if (p->i != a->i && p->next->i != a->i && p->i != b->i && p->next->i != b->i && Intersects(p, p->next, a, b)) {
      return true;
    }
    p = p->next;
  } while (p != a);
  return false;
}

template <typename Point, typename Index>
bool Earcut<Point, Index>::IsValidDiagonal(const Node* a, const Node* b) const {
  return a->next->i != b->i && a->prev->i != b->i && !IntersectsPolygon(a, b) && LocallyInside(a, b) &&
         LocallyInside(b, a) && MiddleInside(a, b);
}

// ---- The triangulation.

template <typename Point, typename Index>
Earcut<Point, Index>::Earcut(double epsilon)
    : eps_(epsilon > 0.0 ? epsilon : 0.0), near_(eps_), pool_(std::make_unique<Pool>()) {}

template <typename Point, typename Index>
Earcut<Point, Index>::~Earcut() = default;

template <typename Point, typename Index>
void Earcut<Point, Index>::Run(const Point* const* rings, const uint32_t* sizes, uint32_t ring_count,
                               const uint32_t* first_indexes) {
  indices_.clear();
  vertices_ = 0;
  hashing_ = false;
  steps_ = 0;
  step_budget_ = 0;
  if (rings == nullptr || sizes == nullptr || ring_count == 0) return;

  int64_t threshold = kEarcutHashThreshold;
  uint64_t total = 0;
  for (uint32_t r = 0; r < ring_count && threshold >= 0; ++r) {
    threshold -= sizes[r];
    total += sizes[r];
  }
  uint64_t points = 0;
  for (uint32_t r = 0; r < ring_count; ++r) points += sizes[r];
  // A point that is not finite leaves the polygon undefined: nothing is
  // triangulated (and the ring walks below could not end on it).
  double magnitude = 0.0;
  for (uint32_t r = 0; r < ring_count; ++r) {
    if (rings[r] == nullptr) continue;
    for (uint32_t i = 0; i < sizes[r]; ++i) {
      const double x = fabs(static_cast<double>(rings[r][i].x));
      const double y = fabs(static_cast<double>(rings[r][i].y));
      if (!(x < HUGE_VAL) || !(y < HUGE_VAL)) return;
      magnitude = std::max(magnitude, std::max(x, y));
    }
  }
  step_budget_ = EarcutStepBudget(points);
  pool_->Reset(static_cast<size_t>(total * 3 / 2));
  indices_.reserve(static_cast<size_t>(total + sizes[0]));
  if (eps_ > 0.0) {
    // The tolerances grow to the precision of the points: floats of
    // magnitude m lie on a grid of steps up to m * 2^-23, so a point meant
    // to lie on an edge (or at another point) may miss it by about a step,
    // and an area by a step times the lengths of the sides.
    grid_ = magnitude * kFloatGridSteps;
    near_ = std::max(eps_, grid_);
  }
  Node* outer = LinkedRing(rings[0], sizes[0], true, first_indexes ? first_indexes[0] : 0);
  if (outer == nullptr || outer->next == outer->prev) {
    pool_->Release();
    return;
  }
  if (ring_count > 1) outer = EliminateHoles(rings, sizes, ring_count, first_indexes, outer);

  hashing_ = threshold < 0;
  if (hashing_) {
    Node* p = outer->next;
    min_x_ = outer->x;
    min_y_ = outer->y;
    double max_x = outer->x;
    double max_y = outer->y;
    do {
      min_x_ = std::min(min_x_, p->x);
      min_y_ = std::min(min_y_, p->y);
      max_x = std::max(max_x, p->x);
      max_y = std::max(max_y, p->y);
      p = p->next;
    } while (p != outer);
    const double size = std::max(max_x - min_x_, max_y - min_y_);
    inv_size_ = fabs(size) > kEarcutEpsilon ? 1.0 / size : 0.0;
  }
  EarSlice(outer, 0);
  pool_->Release();
}

template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::LinkedRing(const Point* points, uint32_t size,
                                                                      bool clockwise, uint32_t first) {
  Node* last = nullptr;
  if (points != nullptr && size > 0) {
    double sum = 0.0;
    for (uint32_t i = 0, j = size - 1; i < size; j = i++) {
      sum += (static_cast<double>(points[j].x) - points[i].x) * (static_cast<double>(points[i].y) + points[j].y);
    }
    // A point repeated right after itself (a closing point given twice, a
    // run of one point) is linked once: the ring's edges of no length
    // would give its corners no direction, and a run of thousands of them
    // costs every later walk.
    const auto link = [&](uint32_t i) {
      if (last != nullptr && Near(last->x, points[i].x) && Near(last->y, points[i].y)) return;
      last = InsertNode(first + i, points[i].x, points[i].y, last);
    };
    if (clockwise == (sum > 0)) {
      for (uint32_t i = 0; i < size; ++i) link(i);
    } else {
      for (uint32_t i = size; i-- > 0;) link(i);
    }
    while (last && last != last->next && Equals(last, last->next)) {
      Node* next = last->next;
      RemoveNode(last);
      last = next;
    }
    // A ring of one point given once is no ring (one given more than once
    // stays a point: a hole of one is a Steiner point).
    if (size == 1) last = nullptr;
  }
  vertices_ += size;
  return last;
}

template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::InsertNode(uint32_t index, double x, double y, Node* last) {
  Node* p = pool_->Make(index, x, y);
  if (!last) {
    p->prev = p;
    p->next = p;
  } else {
    p->next = last->next;
    p->prev = last;
    last->next->prev = p;
    last->next = p;
  }
  return p;
}

template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::FilterPoints(Node* start, Node* end) {
  if (!start) return start;
  if (!end) end = start;
  Node* p = start;
  bool again;
  do {
    // Out of steps, the ring is left as filtered so far (whole).
    if (!Spend(1)) break;
    again = false;
    if (!p->steiner && (Equals(p, p->next) || Orient(p->prev, p, p->next) == 0)) {
      RemoveNode(p);
      p = end = p->prev;
      if (p == p->next) break;
      again = true;
    } else {
      p = p->next;
    }
  } while (again || p != end);
  return end;
}

// Whether direction q from o lies strictly inside the turn from direction
// `from` counter-clockwise to direction `to` (all three distinct from o).
template <typename Point, typename Index>
bool Earcut<Point, Index>::WithinTurn(const Node* o, const Node* from, const Node* to, const Node* q) const {
  // The half turn a direction lies in (0 along `from`, 1 left of it, 2
  // opposite, 3 right), then the turn between two directions of one half.
  auto half = [this, o, from](const Node* v) {
    const int side = Orient(o, from, v);
    if (side < 0) return 1;
    if (side > 0) return 3;
    return DotSign(o, from, v) > 0 ? 0 : 2;
  };
  const int hq = half(q);
  if (hq == 0) return false;
  const int ht = half(to);
  if (ht == 0) return true;
  if (hq != ht) return hq < ht;
  if (hq == 2) return false;
  return Orient(o, q, to) < 0;
}

// A hole that crosses itself at one of its points (it passes the point
// twice, and each pass runs from one side of the other pass to the other)
// encloses, by the odd rule, the loops either side of the point: the ring is
// cut there into those loops, each turned the way of a hole, so that each
// is a hole of its own touching the other at the point. Loops that lie one
// inside the other are left joined (the inner one is no hole then). Each
// resulting ring goes to `take`.
template <typename Point, typename Index>
template <typename Take>
void Earcut<Point, Index>::SplitCrossings(Node* list, const Take& take) {
  // Loops still to look at; each ring is searched for a point it passes
  // twice by sorting its nodes by place.
  std::vector<Node*>& pending = split_pending_;
  std::vector<Node*>& nodes = split_nodes_;
  pending.clear();
  pending.push_back(list);
  while (!pending.empty()) {
    Node* ring = pending.back();
    pending.pop_back();
    nodes.clear();
    Node* p = ring;
    do {
      nodes.push_back(p);
      p = p->next;
    } while (p != ring);
    Spend(nodes.size());
    Node* cut_a = nullptr;
    Node* cut_b = nullptr;
    // A crossing needs two loops of two other points each, and a point
    // passed twice: a small ring is looked over pair by pair for one first.
    bool repeats = nodes.size() > kEarcutPairwiseRing;
    for (size_t i = 0; !repeats && nodes.size() >= 6 && i + 1 < nodes.size(); ++i) {
      Spend(nodes.size() - i);
      for (size_t j = i + 1; j < nodes.size() && !repeats; ++j) repeats = Equals(nodes[i], nodes[j]);
    }
    if (nodes.size() >= 6 && repeats) {
      std::sort(nodes.begin(), nodes.end(),
                [](const Node* a, const Node* b) { return a->x < b->x || (a->x == b->x && a->y < b->y); });
      Spend(nodes.size());
      for (size_t i = 0; i + 1 < nodes.size() && cut_a == nullptr && !Exhausted(); ++i) {
        for (size_t j = i + 1; j < nodes.size() && Near(nodes[j]->x, nodes[i]->x) && Spend(1); ++j) {
          Node* x1 = nodes[i];
          Node* x2 = nodes[j];
          if (x2->x == x1->x && !Near(x2->y, x1->y)) {
            // The rest of this column lies higher still.
            while (j + 1 < nodes.size() && nodes[j + 1]->x == x1->x) ++j;
            continue;
          }
          if (!Equals(x1, x2) || x1->next == x2 || x2->next == x1) continue;
          const Node* a = x1->prev;
          const Node* b = x1->next;
          const Node* c = x2->prev;
          const Node* d = x2->next;
          if (Equals(a, x1) || Equals(b, x1) || Equals(c, x1) || Equals(d, x1)) continue;
          // The second pass crosses the first when exactly one of its
          // neighbours lies within the turn from b to a.
          if (WithinTurn(x1, b, a, c) == WithinTurn(x1, b, a, d)) continue;
          // Nor may either neighbour lie along the first pass.
          if (Orient(x1, a, c) == 0 || Orient(x1, b, c) == 0 || Orient(x1, a, d) == 0 || Orient(x1, b, d) == 0) {
            continue;
          }
          cut_a = x1;
          cut_b = x2;
          break;
        }
      }
    }
    if (cut_a == nullptr) {
      take(ring);
      continue;
    }
    // x1 -> b ... c -> x2 -> d ... a -> x1 becomes the loops
    // x1 -> d ... a -> x1 and x2 -> b ... c -> x2.
    Node* b = cut_a->next;
    Node* d = cut_b->next;
    cut_a->next = d;
    d->prev = cut_a;
    cut_b->next = b;
    b->prev = cut_b;
    if (LoopInside(cut_a, cut_b) || LoopInside(cut_b, cut_a)) {
      cut_a->next = b;
      b->prev = cut_a;
      cut_b->next = d;
      d->prev = cut_b;
      take(ring);
      continue;
    }
    for (Node* loop : {cut_a, cut_b}) {
      TurnAsHole(loop);
      pending.push_back(loop);
    }
  }
}

// Whether the loop through `inner` lies inside the loop through `outer` (the
// two touch at their first nodes): the middle of inner's first edge, by the
// odd rule over outer's edges.
template <typename Point, typename Index>
bool Earcut<Point, Index>::LoopInside(const Node* inner, const Node* outer) const {
  const double px = (inner->x + inner->next->x) / 2;
  const double py = (inner->y + inner->next->y) / 2;
  bool inside = false;
  const Node* p = outer;
  do {
    Spend(1);
    const Node* q = p->next;
    if ((p->y > py) != (q->y > py) && px < (q->x - p->x) * (py - p->y) / (q->y - p->y) + p->x) inside = !inside;
    p = q;
  } while (p != outer);
  return inside;
}

// Links the loop through `start` the way LinkedRing links a hole.
template <typename Point, typename Index>
void Earcut<Point, Index>::TurnAsHole(Node* start) {
  double sum = 0.0;
  Node* p = start;
  do {
    Spend(1);
    sum += (p->x - p->next->x) * (p->next->y + p->y);
    p = p->next;
  } while (p != start);
  // Holes are linked with the sum LinkedRing computes not positive.
  if (sum <= 0) return;
  p = start;
  do {
    Node* next = p->next;
    std::swap(p->next, p->prev);
    p = next;
  } while (p != start);
}

template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::EliminateHoles(const Point* const* rings,
                                                                          const uint32_t* sizes, uint32_t ring_count,
                                                                          const uint32_t* first_indexes, Node* outer) {
  std::vector<HoleRing> queue;
  auto enqueue = [&queue](Node* list) {
    HoleRing hole{LeftMost(list), list->x, list->y, list->y};
    const Node* p = list;
    do {
      hole.max_x = std::max(hole.max_x, p->x);
      hole.min_y = std::min(hole.min_y, p->y);
      hole.max_y = std::max(hole.max_y, p->y);
      p = p->next;
    } while (p != list);
    queue.push_back(hole);
  };
  for (uint32_t r = 1; r < ring_count; ++r) {
    Node* list = LinkedRing(rings[r], sizes[r], false, first_indexes ? first_indexes[r] : vertices_);
    if (list) {
      if (list == list->next) {
        list->steiner = true;
        enqueue(list);
      } else {
        SplitCrossings(list, enqueue);
      }
    }
  }
  std::sort(queue.begin(), queue.end(), [](const HoleRing& a, const HoleRing& b) { return a.node->x < b.node->x; });
  // Out of steps, the holes not joined yet are left out.
  for (size_t h = 0; h < queue.size() && !Exhausted(); ++h) {
    Node* hole = queue[h].node;
    Node* touch = nullptr;
    Node* bridge = TouchingJoin(queue[h], outer, &touch);
    if (bridge != nullptr) {
      hole = touch;
    } else {
      bridge = CheckedBridge(hole, FindBridge(hole, outer), outer, queue, h + 1);
    }
    if (bridge) {
      Node* b = SplitPolygon(bridge, hole);
      // The filter may take the node `outer` named; it answers one that
      // stays in the ring.
      Node* kept = FilterPoints(b, b->next);
      outer = FilterPoints(kept, kept->next);
    }
  }
  return outer;
}

template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::FindBridge(Node* hole, Node* outer) {
  Node* p = outer;
  const double hx = hole->x;
  const double hy = hole->y;
  double qx = -INFINITY;
  Node* m = nullptr;
  do {
    Spend(1);
    if (hy <= p->y && hy >= p->next->y && fabs(p->next->y - p->y) > near_) {
      const double x = p->x + (hy - p->y) * (p->next->x - p->x) / (p->next->y - p->y);
      if (x <= hx && x > qx) {
        qx = x;
        if (Near(x, hx)) {
          if (Near(hy, p->y)) return p;
          if (Near(hy, p->next->y)) return p->next;
        }
        m = p->x < p->next->x ? p : p->next;
      }
    }
    p = p->next;
  } while (p != outer);
  if (!m) return nullptr;
  if (Near(hx, qx)) return m->prev;

  const Node* stop = m;
  const double mx = m->x;
  const double my = m->y;
  double tan_min = INFINITY;
  p = m->next;
  while (p != stop) {
    Spend(1);
    if (hx >= p->x && p->x >= mx && !Near(hx, p->x) &&
        PointInTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
      const double tan_cur = fabs(hy - p->y) / (hx - p->x);
      if ((tan_cur < tan_min || (Near(tan_cur, tan_min) && p->x > m->x)) && LocallyInside(p, hole)) {
        m = p;
        tan_min = tan_cur;
      }
    }
    p = p->next;
  }
  return m;
}

// Where the hole touches the rings joined so far: a point of theirs at one
// of the hole's points, or an edge of theirs through one (which gets a
// point there), with the hole inside the corner there. The hole is joined
// at that point, so that the joined ring passes through it once for each
// ring, and no bridge runs past it. Null when the hole touches nothing; else
// `*at` is the hole's point of the touch.
template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::TouchingJoin(const HoleRing& hole, Node* outer, Node** at) {
  // Only edges that reach into the hole's box can touch it.
  const double min_x = hole.node->x - near_;
  const double max_x = hole.max_x + near_;
  const double min_y = hole.min_y - near_;
  const double max_y = hole.max_y + near_;
  Node* p = outer;
  do {
    if (!Spend(1)) return nullptr;
    Node* n = p->next;
    if (std::max(p->x, n->x) >= min_x && std::min(p->x, n->x) <= max_x && std::max(p->y, n->y) >= min_y &&
        std::min(p->y, n->y) <= max_y) {
      Node* h = hole.node;
      do {
        if (!Spend(1)) return nullptr;
        if (Equals(p, h)) {
          if (HoleFitsCorner(p, h)) {
            *at = h;
            return p;
          }
        } else if (!Equals(n, h) && Orient(p, n, h) == 0 && Between(p, n, h)) {
          Node* split = InsertNode(h->i, h->x, h->y, p);
          if (HoleFitsCorner(split, h)) {
            *at = h;
            return split;
          }
          RemoveNode(split);
        }
        h = h->next;
      } while (h != hole.node);
    }
    p = n;
  } while (p != outer);
  return nullptr;
}

// The bridge the search found when it holds; else the nearest point of the
// joined rings that a bridge touching nothing reaches. Null when there is
// none (a hole outside the polygon or crossing it).
template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::CheckedBridge(Node* hole, Node* found, Node* outer,
                                                                         const std::vector<HoleRing>& holes,
                                                                         size_t next_hole) {
  if (found != nullptr) {
    if (Equals(found, hole) ? HoleFitsCorner(found, hole)
                            : LocallyInside(found, hole) && LocallyInside(hole, found) &&
                                  BridgeIsClear(found, hole, outer, holes, next_hole)) {
      return found;
    }
  }
  std::vector<std::pair<double, Node*>> candidates;
  Node* p = outer;
  do {
    Spend(1);
    if (!Equals(p, hole)) {
      const double dx = p->x - hole->x;
      const double dy = p->y - hole->y;
      candidates.emplace_back(dx * dx + dy * dy, p);
    }
    p = p->next;
  } while (p != outer);
  std::sort(candidates.begin(), candidates.end(),
            [](const std::pair<double, Node*>& a, const std::pair<double, Node*>& b) { return a.first < b.first; });
  for (const auto& candidate : candidates) {
    if (Exhausted()) return nullptr;
    Node* m = candidate.second;
    if (LocallyInside(m, hole) && LocallyInside(hole, m) && BridgeIsClear(m, hole, outer, holes, next_hole)) return m;
  }
  return nullptr;
}

// Whether the segment between two points of different places meets no edge
// of the joined rings, of this hole or of the holes still to join, but at its
// ends; where an end lies on an edge, the segment leaves it to the edge's
// inner side.
template <typename Point, typename Index>
bool Earcut<Point, Index>::BridgeIsClear(const Node* from, const Node* to, const Node* outer,
                                         const std::vector<HoleRing>& holes, size_t next_hole) const {
  // Edges whose box the bridge's box misses cannot touch it.
  const double margin = 2.0 * near_;
  const double min_x = std::min(from->x, to->x) - margin;
  const double max_x = std::max(from->x, to->x) + margin;
  const double min_y = std::min(from->y, to->y) - margin;
  const double max_y = std::max(from->y, to->y) + margin;
  auto touches = [&](const Node* u, const Node* v) {
    if ((u->x < min_x && v->x < min_x) || (u->x > max_x && v->x > max_x) || (u->y < min_y && v->y < min_y) ||
        (u->y > max_y && v->y > max_y)) {
      return false;
    }
    const int o1 = Orient(from, to, u);
    const int o2 = Orient(from, to, v);
    if (o1 == 0 && !Equals(u, from) && !Equals(u, to) && Between(from, to, u)) return true;
    if (o2 == 0 && !Equals(v, from) && !Equals(v, to) && Between(from, to, v)) return true;
    if (o1 == 0 && o2 == 0) {
      if ((Equals(u, from) && Equals(v, to)) || (Equals(u, to) && Equals(v, from))) return true;
      return (!Equals(from, u) && !Equals(from, v) && Between(u, v, from)) ||
             (!Equals(to, u) && !Equals(to, v) && Between(u, v, to));
    }
    if (o1 * o2 > 0) return false;
    const int o3 = Orient(u, v, from);
    const int o4 = Orient(u, v, to);
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    // An end on the edge (not at its ends): the bridge must leave to the
    // edge's left, the side the polygon lies on.
    if (o3 == 0 && !Equals(from, u) && !Equals(from, v) && Between(u, v, from) && o4 >= 0) return true;
    if (o4 == 0 && !Equals(to, u) && !Equals(to, v) && Between(u, v, to) && o3 >= 0) return true;
    return false;
  };
  auto ring_clear = [this, &touches](const Node* start) {
    const Node* u = start;
    do {
      // Out of steps: not clear, so that the bridge is not taken.
      if (!Spend(1) || touches(u, u->next)) return false;
      u = u->next;
    } while (u != start);
    return true;
  };
  if (!ring_clear(outer)) return false;
  // Nor can holes whose box it misses.
  for (size_t h = next_hole > 0 ? next_hole - 1 : 0; h < holes.size(); ++h) {
    const HoleRing& hole = holes[h];
    if (hole.node->x > max_x || hole.max_x < min_x || hole.min_y > max_y || hole.max_y < min_y) continue;
    if (!ring_clear(hole.node)) return false;
  }
  return true;
}

// Whether the hole, touching the ring at `corner`'s point, lies within the
// corner: the hole's own angle there (between its edges, on their right)
// inside the corner's angle (from the corner's next edge counter-clockwise
// to its previous one). A corner of no angle takes nothing.
template <typename Point, typename Index>
bool Earcut<Point, Index>::HoleFitsCorner(const Node* corner, const Node* hole) const {
  auto distinct = [this](const Node* from, bool forward) -> const Node* {
    const Node* p = forward ? from->next : from->prev;
    while (p != from && Equals(p, from) && Spend(1)) p = forward ? p->next : p->prev;
    if (Exhausted()) return nullptr;
    return p == from ? nullptr : p;
  };
  const Node* cn = distinct(corner, true);
  const Node* cp = distinct(corner, false);
  const Node* hn = distinct(hole, true);
  const Node* hp = distinct(hole, false);
  if (cn == nullptr || cp == nullptr || hn == nullptr || hp == nullptr) return false;
  // Angles counter-clockwise from the direction to cn: the half turn a
  // direction lies in (0 along cn, 1 left of it, 2 opposite, 3 right), then
  // the turn between two directions of one half.
  auto half = [this, corner, cn](const Node* q) {
    const int side = Orient(corner, cn, q);
    if (side < 0) return 1;
    if (side > 0) return 3;
    return DotSign(corner, cn, q) > 0 ? 0 : 2;
  };
  auto compare = [this, corner, &half](const Node* u, const Node* v) {
    const int hu = half(u);
    const int hv = half(v);
    if (hu != hv) return hu < hv ? -1 : 1;
    if (hu == 0 || hu == 2) return 0;
    return Orient(corner, u, v);
  };
  if (half(cp) == 0) return false;
  return compare(hp, hn) <= 0 && compare(hn, cp) <= 0;
}

template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::SplitPolygon(Node* a, Node* b) {
  Node* a2 = pool_->Make(a->i, a->x, a->y);
  Node* b2 = pool_->Make(b->i, b->x, b->y);
  Node* an = a->next;
  Node* bp = b->prev;
  a->next = b;
  b->prev = a;
  a2->next = an;
  an->prev = a2;
  b2->next = a2;
  a2->prev = b2;
  bp->next = b2;
  b2->prev = bp;
  return b2;
}

template <typename Point, typename Index>
void Earcut<Point, Index>::Emit(Node* a, Node* b, Node* c) {
  indices_.push_back(static_cast<Index>(a->i));
  indices_.push_back(static_cast<Index>(b->i));
  indices_.push_back(static_cast<Index>(c->i));
}

template <typename Point, typename Index>
void Earcut<Point, Index>::EarSlice(Node* ear, int pass) {
  if (!ear || Exhausted()) return;
  if (pass == 0 && hashing_) IndexCurve(ear);
  Node* stop = ear;
  while (ear->prev != ear->next) {
    // Out of steps, what is left of the ring stays untriangulated.
    if (!Spend(1)) return;
    Node* prev = ear->prev;
    Node* next = ear->next;
    if (hashing_ ? IsEarHashed(ear, pass) : IsEar(ear, pass)) {
      Emit(prev, ear, next);
      RemoveNode(ear);
      ear = next->next;
      stop = next->next;
      continue;
    }
    ear = next;
    if (ear == stop) {
      if (pass == 0) {
        EarSlice(FilterPoints(ear, nullptr), 1);
      } else if (pass == 1) {
        ear = CureLocalIntersections(FilterPoints(ear, nullptr));
        EarSlice(ear, 2);
      } else {
        SplitEarcut(ear);
      }
      break;
    }
  }
}

// What p does to (a, b, c), a convex corner: kBlocked when p lies inside
// the triangle, or on its border with an edge leaving p into it (in the
// first pass a point on the open diagonal a-c blocks too, so that the cut
// leaves no point in the middle of a triangle's side while other ears
// remain); kAlong when p lies on the border with an edge along it (the
// border may be a slit with the ring on both sides); else kClear.
template <typename Point, typename Index>
int Earcut<Point, Index>::Blocks(const Node* a, const Node* b, const Node* c, const Node* p, int pass) const {
  const int ab = Orient(a, b, p);
  if (ab > 0) return kClear;
  const int bc = Orient(b, c, p);
  if (bc > 0) return kClear;
  const int ca = Orient(c, a, p);
  if (ca > 0) return kClear;
  if (ab < 0 && bc < 0 && ca < 0) return kBlocked;
  if (pass == 0 && ca == 0 && ab < 0 && bc < 0) return kBlocked;
  int along = kClear;
  for (const Node* q : {p->prev, p->next}) {
    const int qab = ab == 0 ? Orient(a, b, q) : -1;
    const int qbc = bc == 0 ? Orient(b, c, q) : -1;
    const int qca = ca == 0 ? Orient(c, a, q) : -1;
    if (qab < 0 && qbc < 0 && qca < 0) return kBlocked;
    if ((ab == 0 && qab == 0) || (bc == 0 && qbc == 0) || (ca == 0 && qca == 0)) along = kAlong;
  }
  return along;
}

// The winding number of the ring around the middle of (a, b, c), for an
// ear whose border carries edges of the ring: 1 when the triangle lies in
// the polygon, 0 where the ring only runs both ways along slits that
// enclose nothing.
template <typename Point, typename Index>
bool Earcut<Point, Index>::EarEnclosed(const Node* a, const Node* b, const Node* c) const {
  const double px = (a->x + b->x + c->x) / 3.0;
  const double py = (a->y + b->y + c->y) / 3.0;
  int winding = 0;
  const Node* p = a;
  do {
    Spend(1);
    const Node* q = p->next;
    const double side = (q->x - p->x) * (py - p->y) - (px - p->x) * (q->y - p->y);
    if (p->y <= py) {
      if (q->y > py && side > 0) ++winding;
    } else if (q->y <= py && side < 0) {
      --winding;
    }
    p = q;
  } while (p != a);
  return winding == 1;
}

// An ear: a convex corner whose triangle no part of the ring reaches into.
// (The edges at a and at c need no test of their own: one that entered the
// triangle would cross an edge or leave a point inside it.)
template <typename Point, typename Index>
bool Earcut<Point, Index>::IsEar(Node* ear, int pass) const {
  const Node* a = ear->prev;
  const Node* b = ear;
  const Node* c = ear->next;
  if (Orient(a, b, c) >= 0) return false;
  // Only points in the triangle's box (widened by the tolerance) can touch
  // it.
  const double margin = 2.0 * near_;
  const double min_x = std::min({a->x, b->x, c->x}) - margin;
  const double min_y = std::min({a->y, b->y, c->y}) - margin;
  const double max_x = std::max({a->x, b->x, c->x}) + margin;
  const double max_y = std::max({a->y, b->y, c->y}) + margin;
  bool along = false;
  const Node* p = ear->next->next;
  while (p != ear->prev) {
    if (!Spend(1)) return false;
    if (p->x >= min_x && p->x <= max_x && p->y >= min_y && p->y <= max_y) {
      const int blocks = Blocks(a, b, c, p, pass);
      if (blocks == kBlocked) return false;
      along = along || blocks == kAlong;
    }
    p = p->next;
  }
  return !along || EarEnclosed(a, b, c);
}

template <typename Point, typename Index>
bool Earcut<Point, Index>::IsEarHashed(Node* ear, int pass) const {
  const Node* a = ear->prev;
  const Node* b = ear;
  const Node* c = ear->next;
  if (Orient(a, b, c) >= 0) return false;
  const double margin = 2.0 * near_;
  const double min_tx = std::min({a->x, b->x, c->x}) - margin;
  const double min_ty = std::min({a->y, b->y, c->y}) - margin;
  const double max_tx = std::max({a->x, b->x, c->x}) + margin;
  const double max_ty = std::max({a->y, b->y, c->y}) + margin;
  const uint32_t min_z = ZOrder(min_tx, min_ty);
  const uint32_t max_z = ZOrder(max_tx, max_ty);

  const Node* p = ear->prev_z;
  const Node* n = ear->next_z;
  bool along = false;
  auto blocks = [&](const Node* q) {
    // Out of steps: blocked, so that no ear is cut.
    if (!Spend(1)) return true;
    if (q == a || q == b || q == c) return false;
    if (q->x < min_tx || q->x > max_tx || q->y < min_ty || q->y > max_ty) return false;
    const int effect = Blocks(a, b, c, q, pass);
    along = along || effect == kAlong;
    return effect == kBlocked;
  };
  while (p && p->z >= min_z && n && n->z <= max_z) {
    if (blocks(p)) return false;
    p = p->prev_z;
    if (blocks(n)) return false;
    n = n->next_z;
  }
  while (p && p->z >= min_z) {
    if (blocks(p)) return false;
    p = p->prev_z;
  }
  while (n && n->z <= max_z) {
    if (blocks(n)) return false;
    n = n->next_z;
  }
  return !along || EarEnclosed(a, b, c);
}

template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::CureLocalIntersections(Node* start) {
  if (!start) return start;
  Node* p = start;
  do {
    if (!Spend(1)) break;
    Node* a = p->prev;
    Node* b = p->next->next;
    if (!Equals(a, b) && Intersects(a, p, p->next, b) && LocallyInside(a, b) && LocallyInside(b, a)) {
      Emit(a, p, b);
      RemoveNode(p);
      RemoveNode(p->next);
      p = start = b;
    }
    p = p->next;
  } while (p != start);
  return FilterPoints(p, nullptr);
}

template <typename Point, typename Index>
void Earcut<Point, Index>::SplitEarcut(Node* start) {
  if (!start) return;
  Node* a = start;
  do {
    Node* b = a->next->next;
    while (b != a->prev) {
      if (!Spend(1)) return;
      if (a->i != b->i && IsValidDiagonal(a, b)) {
        Node* c = SplitPolygon(a, b);
        a = FilterPoints(a, a->next);
        c = FilterPoints(c, c->next);
        EarSlice(a, 0);
        EarSlice(c, 0);
        return;
      }
      b = b->next;
    }
    a = a->next;
  } while (a != start);
}

template <typename Point, typename Index>
void Earcut<Point, Index>::IndexCurve(Node* start) {
  Node* p = start;
  do {
    p->z = p->z ? p->z : ZOrder(p->x, p->y);
    p->prev_z = p->prev;
    p->next_z = p->next;
    p = p->next;
  } while (p != start);
  p->prev_z->next_z = nullptr;
  p->prev_z = nullptr;
  SortLinked(p);
}

template <typename Point, typename Index>
uint32_t Earcut<Point, Index>::ZOrder(double xd, double yd) const {
  uint32_t x = ZCell(kZOrderScale * (xd - min_x_) * inv_size_);
  uint32_t y = ZCell(kZOrderScale * (yd - min_y_) * inv_size_);
  x = (x | (x << 8)) & 0x00FF00FF;
  x = (x | (x << 4)) & 0x0F0F0F0F;
  x = (x | (x << 2)) & 0x33333333;
  x = (x | (x << 1)) & 0x55555555;
  y = (y | (y << 8)) & 0x00FF00FF;
  y = (y | (y << 4)) & 0x0F0F0F0F;
  y = (y | (y << 2)) & 0x33333333;
  y = (y | (y << 1)) & 0x55555555;
  return x | (y << 1);
}

template <typename Point, typename Index>
uint32_t TriangulatePolygon(Earcut<Point, Index>* earcut, const Point* const* rings, const uint32_t* sizes,
                            uint32_t ring_count, std::vector<Index>* out) {
  earcut->Run(rings, sizes, ring_count);
  const size_t n = earcut->indices().size();
  if (n == 0 || n % 3 != 0) return 0;
  out->swap(earcut->indices());
  earcut->indices().clear();
  return static_cast<uint32_t>(n / 3);
}

template class Earcut<EarcutPoint3f, uint32_t>;
template class Earcut<EarcutPoint2f, uint16_t>;
template class Earcut<EarcutPoint3f, uint16_t>;

template uint32_t TriangulatePolygon(Earcut<EarcutPoint3f, uint32_t>*, const EarcutPoint3f* const*, const uint32_t*,
                                     uint32_t, std::vector<uint32_t>*);
template uint32_t TriangulatePolygon(Earcut<EarcutPoint2f, uint16_t>*, const EarcutPoint2f* const*, const uint32_t*,
                                     uint32_t, std::vector<uint16_t>*);
template uint32_t TriangulatePolygon(Earcut<EarcutPoint3f, uint16_t>*, const EarcutPoint3f* const*, const uint32_t*,
                                     uint32_t, std::vector<uint16_t>*);

}  // namespace maco
