// Polygon triangulation by ear clipping: the roofs of buildings, the roofs
// of indoor outlines, and the simple polygons of the area triangulation.
// Holes are joined by bridges, z-order hashing is used above 80 points, and
// when no ear is found the ring is filtered, then cured of local
// self-intersections, then split, each followed by further ear slicing.
//
// Rings may touch without crossing: a hole may touch the outer ring or
// another hole at a point or along edges, a ring may pass through one of its
// own points again, and rings may carry collinear runs, spikes and repeated
// points. The triangles then cover the polygon exactly once. An ear is cut
// only when no part of the boundary reaches into its triangle (a point
// inside, or an edge that leaves a point on the triangle's border into it,
// and where the triangle's sides carry edges of the ring, the ring winds
// once around it); a hole that touches the rings joined so far (at any of
// its points) is joined where it touches, else along the bridge the
// leftward search finds when that touches no edge, else along the shortest
// bridge that touches no edge. A hole that crosses itself at one of its
// points is cut there into its loops, each a hole (the odd rule's area).
// Other rings that cross are triangulated on a best-effort basis (nothing
// is promised about the area: the triangles can only have the rings' points
// as corners, not the points where edges cross).
//
// Two kinds of arithmetic: with a tolerance, or exact. With a tolerance
// (the roofs' kEarcutEpsilon), coordinates count as equal and a value as
// zero within that tolerance or within the precision of the float points,
// whichever is larger: two steps of the float grid at the points' largest
// magnitude, for an area times the lengths of the sides it is made of (so
// that points meant to touch, once rounded to floats, still touch). Exact
// (epsilon 0): orientation signs are computed exactly from the float
// points and equality is exact, for points that touch exactly where they
// touch (the area triangulation takes it for rings that do not touch).
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

namespace maco {

inline constexpr double kEarcutEpsilon = static_cast<double>(1e-8f);
// Above this many points (counted ring by ring) the ear tests use z-order
// hashing.
inline constexpr int32_t kEarcutHashThreshold = 80;
// Holes of up to this many points are looked over pair by pair for a point
// they pass twice (larger ones by sorting their points).
inline constexpr size_t kEarcutPairwiseRing = 32;
// The node block a triangulator keeps from run to run when it is no larger
// (larger ones are freed after their run).
inline constexpr size_t kEarcutKeptNodes = 4096;
// The work a run may do, in node visits of its searches: this many per
// point and level of a binary search over the points (n log n; map rings
// take up to about 25, rings of a few points repeated thousands of times
// thousands). A run that reaches it stops where it is: its triangles so
// far are its answer, and exhausted() says so.
inline constexpr uint64_t kEarcutStepsPerPoint = 96;
// The budget of a run over `points` points (all rings).
uint64_t EarcutStepBudget(uint64_t points);

// The turn a -> b -> c of three float points (held as doubles), computed
// exactly: 1 counter-clockwise (x right, y up), -1 clockwise, 0 when the
// three lie on one line. Cheap where doubles decide it (within Shewchuk's
// error bound); exact sums of the coordinates' products (each exact for
// floats) where they cannot.
int ExactTurnSlow(double ax, double ay, double bx, double by, double cx, double cy);
inline int ExactTurn(double ax, double ay, double bx, double by, double cx, double cy) {
  const double left = (bx - ax) * (cy - ay);
  const double right = (by - ay) * (cx - ax);
  const double turn = left - right;
  const double bound = 3.3306690738754716e-16 * (fabs(left) + fabs(right));
  if (turn > bound) return 1;
  if (turn < -bound) return -1;
  // Both products zero: a difference was zero, and so is the turn.
  if (bound == 0.0) return 0;
  return ExactTurnSlow(ax, ay, bx, by, cx, cy);
}

// Point forms: x and y are read; z is ignored.
struct EarcutPoint2f {
  float x;
  float y;
};
struct EarcutPoint3f {
  float x;
  float y;
  float z;
};

// Index: uint32_t or uint16_t. Point: EarcutPoint2f or EarcutPoint3f.
template <typename Point, typename Index>
class Earcut {
 public:
  // epsilon: the tolerance of the coordinate tests; 0 for exact arithmetic.
  explicit Earcut(double epsilon = kEarcutEpsilon);
  ~Earcut();
  Earcut(const Earcut&) = delete;
  Earcut& operator=(const Earcut&) = delete;

  // Triangulates ring 0 (the outer ring) less rings 1.. (holes); the
  // indexes, three per triangle, number the points of the rings taken one
  // after another, or, with `first_indexes`, from first_indexes[r] on for
  // the points of ring r.
  void Run(const Point* const* rings, const uint32_t* sizes, uint32_t ring_count,
           const uint32_t* first_indexes = nullptr);

  const std::vector<Index>& indices() const { return indices_; }
  std::vector<Index>& indices() { return indices_; }
  // Whether the last run used z-order hashing.
  bool hashing() const { return hashing_; }
  // The node visits the last run made, and whether it stopped at its
  // budget (kEarcutStepsPerPoint) before triangulating everything.
  uint64_t steps() const { return steps_; }
  bool exhausted() const { return Exhausted(); }

  struct Node;

 private:
  struct Pool;
  // A hole still to join or being joined: its leftmost node and its box.
  struct HoleRing {
    Node* node;
    double max_x, min_y, max_y;
  };

  Node* LinkedRing(const Point* points, uint32_t size, bool clockwise, uint32_t first);
  Node* EliminateHoles(const Point* const* rings, const uint32_t* sizes, uint32_t ring_count,
                       const uint32_t* first_indexes, Node* outer);
  Node* FindBridge(Node* hole, Node* outer);
  template <typename Take>
  void SplitCrossings(Node* list, const Take& take);
  bool WithinTurn(const Node* o, const Node* from, const Node* to, const Node* q) const;
  bool LoopInside(const Node* inner, const Node* outer) const;
  void TurnAsHole(Node* start);
  Node* TouchingJoin(const HoleRing& hole, Node* outer, Node** at);
  Node* CheckedBridge(Node* hole, Node* found, Node* outer, const std::vector<HoleRing>& holes, size_t next_hole);
  bool BridgeIsClear(const Node* from, const Node* to, const Node* outer, const std::vector<HoleRing>& holes,
                     size_t next_hole) const;
  bool HoleFitsCorner(const Node* corner, const Node* hole) const;
  void EarSlice(Node* ear, int pass);
  bool IsEar(Node* ear, int pass) const;
  bool IsEarHashed(Node* ear, int pass) const;
  int Blocks(const Node* a, const Node* b, const Node* c, const Node* p, int pass) const;
  bool EarEnclosed(const Node* a, const Node* b, const Node* c) const;
  Node* CureLocalIntersections(Node* start);
  void SplitEarcut(Node* start);
  void IndexCurve(Node* start);
  uint32_t ZOrder(double x, double y) const;
  Node* InsertNode(uint32_t index, double x, double y, Node* last);
  Node* SplitPolygon(Node* a, Node* b);
  Node* FilterPoints(Node* start, Node* end);
  void Emit(Node* a, Node* b, Node* c);

  // Counts `n` node visits; false once the run is past its budget.
  bool Spend(uint64_t n) const {
    steps_ += n;
    return steps_ <= step_budget_;
  }
  bool Exhausted() const { return steps_ > step_budget_; }

  // The geometric tests, in the arithmetic chosen at construction.
  int Orient(const Node* p, const Node* q, const Node* r) const;
  int DotSign(const Node* p, const Node* q, const Node* r) const;
  bool Equals(const Node* a, const Node* b) const;
  bool Near(double a, double b) const;
  bool Between(const Node* a, const Node* b, const Node* p) const;
  bool Intersects(const Node* p1, const Node* q1, const Node* p2, const Node* q2) const;
  bool LocallyInside(const Node* a, const Node* b) const;
  bool MiddleInside(const Node* a, const Node* b) const;
  bool IntersectsPolygon(const Node* a, const Node* b) const;
  bool IsValidDiagonal(const Node* a, const Node* b) const;
  bool PointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) const;

  std::vector<Index> indices_;
  uint32_t vertices_ = 0;
  bool hashing_ = false;
  // Node visits of the run (counted by the const searches too) and the
  // run's budget of them.
  mutable uint64_t steps_ = 0;
  uint64_t step_budget_ = 0;
  // The tolerance asked for (0: exact); for a run, two steps of the float
  // grid at the points' magnitude and the coordinate tolerance grown to it.
  double eps_;
  double grid_ = 0.0;
  double near_;
  double min_x_ = 0.0;
  double min_y_ = 0.0;
  double inv_size_ = 0.0;
  std::unique_ptr<Pool> pool_;
  // Scratch of SplitCrossings, kept from run to run.
  std::vector<Node*> split_pending_;
  std::vector<Node*> split_nodes_;
};

extern template class Earcut<EarcutPoint3f, uint32_t>;
extern template class Earcut<EarcutPoint2f, uint16_t>;
extern template class Earcut<EarcutPoint3f, uint16_t>;

// Runs `earcut`; when it produced a positive multiple of 3 indexes, `out`
// takes them and the triangle count is returned; otherwise `out` is left
// as it was and 0 is returned.
template <typename Point, typename Index>
uint32_t TriangulatePolygon(Earcut<Point, Index>* earcut, const Point* const* rings, const uint32_t* sizes,
                            uint32_t ring_count, std::vector<Index>* out);

extern template uint32_t TriangulatePolygon(Earcut<EarcutPoint3f, uint32_t>*, const EarcutPoint3f* const*,
                                            const uint32_t*, uint32_t, std::vector<uint32_t>*);
extern template uint32_t TriangulatePolygon(Earcut<EarcutPoint2f, uint16_t>*, const EarcutPoint2f* const*,
                                            const uint32_t*, uint32_t, std::vector<uint16_t>*);
extern template uint32_t TriangulatePolygon(Earcut<EarcutPoint3f, uint16_t>*, const EarcutPoint3f* const*,
                                            const uint32_t*, uint32_t, std::vector<uint16_t>*);

}  // namespace maco
