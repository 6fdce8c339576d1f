/*
 * Cuts a polygon with holes into triangles by ear clipping on circular linked lists of nodes. Run
 * links the outer ring, joins each hole to it by a bridge, and hands the single resulting outline
 * to EarSlice, which cuts off corners until two nodes remain. When no corner can be cut, EarSlice
 * retries after filtering points, then after curing small self-crossings, and at last splits the
 * outline in two. Large inputs also get a list sorted by z-order, which narrows the search for
 * blocking points. Nodes live in a pool that is emptied as Run ends, so only the indices outlast
 * it.
 */
#include "map_base/buildings/earcut.h"

#include <math.h>

#include <algorithm>

namespace maco {

namespace {

// An absolute tolerance, applied alike to coordinate differences and to the doubled areas from
// Area, so it doesn't scale with the size of the polygon.
constexpr double kEps = kEarcutEpsilon;
constexpr double kZOrderScale = 32767.0;

bool Near(double a, double b) { return fabs(a - b) <= kEps; }

// A z-order cell of a scaled coordinate: 0..32767 (anything else, NaN
// included, clamped).
uint32_t ZCell(double v) {
  if (!(v > 0.0)) return 0;
  // Converting a double beyond the range of uint32_t is undefined, so the limit is applied before
  // the cast.
  if (v >= kZOrderScale) return static_cast<uint32_t>(kZOrderScale);
  return static_cast<uint32_t>(v);
}

}  // namespace

// One corner of an outline. i numbers the input points across all rings and can occur on several
// nodes, since SplitPolygon copies nodes. prev and next form a circle, while prev_z and next_z
// form a list ending in null.
template <typename Point, typename Index>
struct Earcut<Point, Index>::Node {
  uint32_t i = 0;
  double x = 0.0;
  double y = 0.0;
  Node* prev = nullptr;
  Node* next = nullptr;
  // 0 also stands for "not computed yet" in IndexCurve. A node whose real value is 0 is simply
  // computed again.
  uint32_t z = 0;
  Node* prev_z = nullptr;
  Node* next_z = nullptr;
  // Set on a hole that has shrunk to one node. FilterPoints would otherwise remove it as a
  // duplicate of itself.
  bool steiner = false;
};

// Hands out nodes from blocks; frees every block at Reset and destruction.
template <typename Point, typename Index>
struct Earcut<Point, Index>::Pool {
  std::vector<std::unique_ptr<Node[]>> blocks;
  size_t block_size = 1;
  size_t used = 0;

  // Marks the current block as full, so the next Make allocates one. Raising size 0 to 1 keeps
  // Make from handing out a node of an empty block. All earlier node pointers become invalid.
  void Reset(size_t size) {
    blocks.clear();
    block_size = std::max<size_t>(size, 1);
    used = block_size;
  }
  Node* Make(uint32_t i, double x, double y) {
    if (used >= block_size) {
      blocks.push_back(std::make_unique<Node[]>(block_size));
      used = 0;
    }
    // Blocks are not resized, so growing the outer vector moves only the owning pointers and the
    // nodes keep their addresses.
    Node* n = &blocks.back()[used++];
    *n = Node();
    n->i = i;
    n->x = x;
    n->y = y;
    return n;
  }
};

namespace {

// Twice the signed area of p, q, r. For (0, 0), (1, 0), (1, 1) it is -1. LinkedRing orders the
// outer ring so that an outward corner gives a negative value and a reflex one a positive value.
template <typename N>
double Area(const N* p, const N* q, const N* r) {
  return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
}

template <typename N>
bool Equals(const N* a, const N* b) {
  return Near(a->x, b->x) && Near(a->y, b->y);
}

// Points on an edge count as inside. The corners must come in the order that makes Area negative,
// otherwise the three signs are reversed.
bool PointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
  return (cx - px) * (ay - py) - (ax - px) * (cy - py) >= -kEps &&
         (ax - px) * (by - py) - (bx - px) * (ay - py) >= -kEps &&
         (bx - px) * (cy - py) - (cx - px) * (by - py) >= -kEps;
}

// Two segments with the same end points count as crossing. Otherwise the ends of each must lie on
// different sides of the other, where a point on the line falls on the not-positive side.
template <typename N>
bool Intersects(const N* p1, const N* q1, const N* p2, const N* q2) {
  if ((Equals(p1, q1) && Equals(p2, q2)) || (Equals(p1, q2) && Equals(p2, q1))) return true;
  return (Area(p1, q1, p2) > kEps) != (Area(p1, q1, q2) > kEps) &&
         (Area(p2, q2, p1) > kEps) != (Area(p2, q2, q1) > kEps);
}

// Tells whether the line from a to b starts out into the polygon. At an outward corner b must lie
// between both edges. At a reflex or straight one it is enough to be on the inner side of either.
template <typename N>
bool LocallyInside(const N* a, const N* b) {
  return Area(a->prev, a, a->next) < -kEps ? Area(a, b, a->next) >= -kEps && Area(a, a->prev, b) >= -kEps
                                           : Area(a, b, a->prev) < -kEps || Area(a, a->next, b) < -kEps;
}

template <typename N>
bool MiddleInside(const N* a, const N* b) {
  const N* p = a;
  bool inside = false;
  const double px = (a->x + b->x) / 2;
  const double py = (a->y + b->y) / 2;
  do {
    // Even-odd test: each edge crossed by a ray from the midpoint flips the result. Nearly level
    // edges are skipped, as the slope below divides by their height.
    if (((p->y > py) != (p->next->y > py)) && fabs(p->next->y - p->y) > kEps &&
        (px < (p->next->x - p->x) * (py - p->y) / (p->next->y - p->y) + p->x)) {
      inside = !inside;
    }
    p = p->next;
  } while (p != a);
  return inside;
}

template <typename N>
bool IntersectsPolygon(const N* a, const N* b) {
  const N* p = a;
  do {
    // Edges ending at a or b touch the diagonal anyway and are skipped. The comparison uses i, not
    // the pointer, so that copies made by SplitPolygon are recognised too.
    if (p->i != a->i && p->next->i != a->i && p->i != b->i && p->next->i != b->i && Intersects(p, p->next, a, b)) {
      return true;
    }
    p = p->next;
  } while (p != a);
  return false;
}

// Direct neighbours are refused, since that line is already an edge. The comparisons of i come
// first because the crossing and midpoint tests walk the whole outline.
template <typename N>
bool IsValidDiagonal(const N* a, const N* b) {
  return a->next->i != b->i && a->prev->i != b->i && !IntersectsPolygon(a, b) && LocallyInside(a, b) &&
         LocallyInside(b, a) && MiddleInside(a, b);
}

// Unlinks p from both lists but leaves p's own links and memory intact. FilterPoints and
// CureLocalIntersections rely on this when they read p->prev or p->next afterwards.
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
  // Sorted runs double in length on each pass until one pass needs a single merge. Five nodes take
  // 3, 2 and then 1 merges, with run lengths 1, 2 and 4.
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
      // Moves q past the first run. p_size holds the run's true length, which can be shorter at
      // the end of the list.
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
        // Only next_z is followed while merging, so prev_z is rebuilt here as each node is
        // appended.
        e->prev_z = tail;
        tail = e;
      }
      p = q;
    }
    // The last node may still point into the old order, so the list is cut here. The list must not
    // be empty, or tail would be null.
    tail->next_z = nullptr;
    in_size *= 2;
  } while (merges > 1);
  return list;
}

}  // namespace

template <typename Point, typename Index>
Earcut<Point, Index>::Earcut() : pool_(std::make_unique<Pool>()) {}

// Defaulted here because the pool's unique_ptr needs the complete Pool type to delete it.
template <typename Point, typename Index>
Earcut<Point, Index>::~Earcut() = default;

// rings[0] is the outline and the others are holes. Indices count through the rings in turn: after
// an outline of 4 points, the first hole starts at 4. Without a usable outline the index list
// stays empty.
template <typename Point, typename Index>
void Earcut<Point, Index>::Run(const Point* const* rings, const uint32_t* sizes, uint32_t ring_count) {
  indices_.clear();
  vertices_ = 0;
  hashing_ = false;
  if (rings == nullptr || sizes == nullptr || ring_count == 0) return;

  int64_t threshold = kEarcutHashThreshold;
  uint64_t total = 0;
  // Stops as soon as the threshold is passed, so total may cover just the first rings. It serves
  // merely to size the storage below, and both containers can grow.
  for (uint32_t r = 0; r < ring_count && threshold >= 0; ++r) {
    threshold -= sizes[r];
    total += sizes[r];
  }
  // The extra half leaves room for the two nodes that each SplitPolygon call adds.
  pool_->Reset(static_cast<size_t>(total * 3 / 2));
  indices_.reserve(static_cast<size_t>(total + sizes[0]));

  Node* outer = LinkedRing(rings[0], sizes[0], true);
  // Equal neighbours mean that one or two nodes are left, which enclose no area.
  if (outer == nullptr || outer->next == outer->prev) {
    pool_->Reset(1);
    return;
  }
  if (ring_count > 1) outer = EliminateHoles(rings, sizes, ring_count, outer);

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
    // Both axes share the scale of the longer side. A box with no extent gets 0, which puts every
    // point in cell 0 instead of dividing by zero.
    inv_size_ = fabs(size) > kEps ? 1.0 / size : 0.0;
  }
  EarSlice(outer, 0);
  pool_->Reset(1);
}

template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::LinkedRing(const Point* points, uint32_t size,
                                                                      bool clockwise) {
  const uint32_t base = vertices_;
  Node* last = nullptr;
  if (points != nullptr && size > 0) {
    double sum = 0.0;
    for (uint32_t i = 0, j = size - 1; i < size; j = i++) {
      // The sign of this sum gives the ring's direction. A ring running the wrong way is linked in
      // reverse, but each node keeps its input number.
      sum += (static_cast<double>(points[j].x) - points[i].x) * (static_cast<double>(points[i].y) + points[j].y);
    }
    if (clockwise == (sum > 0)) {
      for (uint32_t i = 0; i < size; ++i) last = InsertNode(base + i, points[i].x, points[i].y, last);
    } else {
      for (uint32_t i = size; i-- > 0;) last = InsertNode(base + i, points[i].x, points[i].y, last);
    }
    // Drops a closing point that repeats the first. A ring of one point is its own neighbour, so
    // it is dropped too and null is returned.
    if (last && Equals(last, last->next)) {
      Node* next = last->next;
      RemoveNode(last);
      last = next == last ? nullptr : next;
    }
  }
  // Advances even when nothing was linked, so the numbers of later rings still match the caller's
  // points.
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

// Removes duplicate and straight points from start up to end, or around the whole ring when end is
// null. The nodes passed in may be unlinked, so callers must go on with the returned one.
template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::FilterPoints(Node* start, Node* end) {
  if (!start) return start;
  if (!end) end = start;
  Node* p = start;
  bool again;
  do {
    again = false;
    if (!p->steiner && (Equals(p, p->next) || fabs(Area(p->prev, p, p->next)) <= kEps)) {
      RemoveNode(p);
      // Steps back, because the removal can make the previous node straight or duplicate as well.
      // Moving end there makes the loop check onwards from it.
      p = end = p->prev;
      if (p == p->next) break;
      again = true;
    } else {
      p = p->next;
    }
  } while (again || p != end);
  return end;
}

template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::EliminateHoles(const Point* const* rings,
                                                                          const uint32_t* sizes, uint32_t ring_count,
                                                                          Node* outer) {
  std::vector<Node*> queue;
  for (uint32_t r = 1; r < ring_count; ++r) {
    // Holes run opposite to the outline, so that after bridging the inside lies on the same side
    // of every edge.
    Node* list = LinkedRing(rings[r], sizes[r], false);
    if (list) {
      if (list == list->next) list->steiner = true;
      queue.push_back(LeftMost(list));
    }
  }
  // Bridges are sought towards smaller x, so holes further left must already be part of the
  // outline when a later hole looks for its own.
  std::sort(queue.begin(), queue.end(), [](const Node* a, const Node* b) { return a->x < b->x; });
  for (Node* hole : queue) {
    Node* bridge = FindBridge(hole, outer);
    // A hole without a bridge isn't joined, and its area is triangulated like the rest.
    if (bridge) {
      Node* b = SplitPolygon(bridge, hole);
      FilterPoints(b, b->next);
      outer = FilterPoints(outer, outer->next);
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
    // Looks along a level ray from the hole's leftmost point towards smaller x. Only edges with
    // falling y count, as these have the inside on their right, and level ones would divide by
    // zero.
    if (hy <= p->y && hy >= p->next->y && fabs(p->next->y - p->y) > kEps) {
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
    // Other points in the triangle between the hole point, the ray's hit and m could block the
    // line to m. The corner order depends on whether m lies above or below, as PointInTriangle
    // needs a fixed direction.
    if (hx >= p->x && p->x >= mx && !Near(hx, p->x) &&
        PointInTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
      // Picks the point at the flattest angle to the ray. From (10, 5), a point at (6, 6) gives
      // 0.25 and beats (8, 7) with 1. On a tie the larger x, nearer to the hole, wins.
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

// Links a to b and joins copies of both by a second edge running back. Two nodes of one ring split
// it into two rings, while nodes of different rings merge them into one. The returned copy of b
// lies on the side of the second edge.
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

// Index must be able to hold the number of points in all rings together; uint16_t reaches 65535.
template <typename Point, typename Index>
void Earcut<Point, Index>::Emit(Node* a, Node* b, Node* c) {
  indices_.push_back(static_cast<Index>(a->i));
  indices_.push_back(static_cast<Index>(b->i));
  indices_.push_back(static_cast<Index>(c->i));
}

template <typename Point, typename Index>
void Earcut<Point, Index>::EarSlice(Node* ear, int pass) {
  if (!ear) return;
  // Later passes reuse the sorted list, since RemoveNode keeps it linked. Halves made by
  // SplitEarcut start at pass 0 again and are sorted anew.
  if (pass == 0 && hashing_) IndexCurve(ear);
  Node* stop = ear;
  while (ear->prev != ear->next) {
    Node* prev = ear->prev;
    Node* next = ear->next;
    if (hashing_ ? IsEarHashed(ear) : IsEar(ear)) {
      Emit(prev, ear, next);
      RemoveNode(ear);
      // Skips a node after each cut, which spreads the cuts around the outline and gives fewer
      // thin triangles than cutting from one corner repeatedly. Moving stop along grants another
      // full round.
      ear = next->next;
      stop = next->next;
      continue;
    }
    ear = next;
    // A whole round found no ear, so the next, costlier remedy takes over. The recursive call
    // handles everything that is left, hence the break.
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

template <typename Point, typename Index>
bool Earcut<Point, Index>::IsEar(Node* ear) const {
  const Node* a = ear->prev;
  const Node* b = ear;
  const Node* c = ear->next;
  if (Area(a, b, c) >= -kEps) return false;
  const Node* p = ear->next->next;
  while (p != ear->prev) {
    // Only reflex or straight points can block an ear, so outward corners inside the triangle are
    // ignored.
    if (PointInTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) && Area(p->prev, p, p->next) >= -kEps) {
      return false;
    }
    p = p->next;
  }
  return true;
}

template <typename Point, typename Index>
bool Earcut<Point, Index>::IsEarHashed(Node* ear) const {
  const Node* a = ear->prev;
  const Node* b = ear;
  const Node* c = ear->next;
  if (Area(a, b, c) >= -kEps) return false;
  const double min_tx = std::min({a->x, b->x, c->x});
  const double min_ty = std::min({a->y, b->y, c->y});
  const double max_tx = std::max({a->x, b->x, c->x});
  const double max_ty = std::max({a->y, b->y, c->y});
  // The z value doesn't fall when x or y grows, so every point in the triangle's bounding box lies
  // between these two values and the walks can stop outside them.
  const uint32_t min_z = ZOrder(min_tx, min_ty);
  const uint32_t max_z = ZOrder(max_tx, max_ty);

  const Node* p = ear->prev_z;
  const Node* n = ear->next_z;
  auto blocks = [&](const Node* q) {
    return q != ear->prev && q != ear->next && PointInTriangle(a->x, a->y, b->x, b->y, c->x, c->y, q->x, q->y) &&
           Area(q->prev, q, q->next) >= -kEps;
  };
  // Walks outwards in both directions at once, as blocking points tend to be close in z-order. The
  // two loops below finish whichever side remains.
  while (p && p->z >= min_z && n && n->z <= max_z) {
    if (p != ear && blocks(p)) return false;
    p = p->prev_z;
    if (n != ear && blocks(n)) return false;
    n = n->next_z;
  }
  while (p && p->z >= min_z) {
    if (p != ear && blocks(p)) return false;
    p = p->prev_z;
  }
  while (n && n->z <= max_z) {
    if (n != ear && blocks(n)) return false;
    n = n->next_z;
  }
  return true;
}

template <typename Point, typename Index>
typename Earcut<Point, Index>::Node* Earcut<Point, Index>::CureLocalIntersections(Node* start) {
  if (!start) return start;
  Node* p = start;
  do {
    Node* a = p->prev;
    Node* b = p->next->next;
    // The edges before p and after p->next cross. Cutting off a, p, b and dropping both middle
    // nodes removes the crossing.
    if (!Equals(a, b) && Intersects(a, p, p->next, b) && LocallyInside(a, b) && LocallyInside(b, a)) {
      Emit(a, p, b);
      RemoveNode(p);
      RemoveNode(p->next);
      // The old start may be one of the removed nodes, so the round begins again from b, which is
      // still linked.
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
      // Tries each pair of nodes that aren't neighbours and stops at the first valid diagonal.
      // Nodes with the same i are copies of one point and are skipped. If no pair fits, the
      // remaining outline yields no triangles.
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
    // Values from an earlier call can be reused because the bounds stay fixed during a Run. Copies
    // from SplitPolygon start at 0 and are computed here.
    p->z = p->z ? p->z : ZOrder(p->x, p->y);
    p->prev_z = p->prev;
    p->next_z = p->next;
    p = p->next;
  } while (p != start);
  // Opens the circle just before start, since SortLinked needs a list that ends in null.
  p->prev_z->next_z = nullptr;
  p->prev_z = nullptr;
  SortLinked(p);
}

template <typename Point, typename Index>
uint32_t Earcut<Point, Index>::ZOrder(double xd, double yd) const {
  uint32_t x = ZCell(kZOrderScale * (xd - min_x_) * inv_size_);
  uint32_t y = ZCell(kZOrderScale * (yd - min_y_) * inv_size_);
  // Each step spreads the bits further apart until a zero lies between neighbours; y then fills
  // the gaps. For x = 3 and y = 1 this gives 5 | 2 = 7.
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

// Returns the number of triangles. When there are none, it returns 0 and leaves *out as it was.
template <typename Point, typename Index>
uint32_t TriangulatePolygon(Earcut<Point, Index>* earcut, const Point* const* rings, const uint32_t* sizes,
                            uint32_t ring_count, std::vector<Index>* out) {
  earcut->Run(rings, sizes, ring_count);
  const size_t n = earcut->indices().size();
  if (n == 0 || n % 3 != 0) return 0;
  // Swapping avoids a copy but leaves the caller's old contents in earcut, so they are cleared
  // next.
  out->swap(earcut->indices());
  earcut->indices().clear();
  return static_cast<uint32_t>(n / 3);
}

// The member definitions live in this source file, so other files can link only against the
// combinations listed here. A new point or index type needs a line in both groups.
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
