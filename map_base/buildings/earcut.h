// Polygon triangulation by ear clipping for building roofs (and the other
// ring triangulations that take it): holes joined by bridges, z-order
// hashing above 80 points, and when no ear is found, filtering, curing of
// local self-intersections and splitting, each followed by further ear
// slicing. Every coordinate equality and every test against zero uses the
// tolerance kEarcutEpsilon.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

namespace maco {

inline constexpr double kEarcutEpsilon = static_cast<double>(1e-8f);
// Above this many points (counted ring by ring) the ear tests use z-order
// hashing.
inline constexpr int32_t kEarcutHashThreshold = 80;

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
  Earcut();
  ~Earcut();
  Earcut(const Earcut&) = delete;
  Earcut& operator=(const Earcut&) = delete;

  // Triangulates ring 0 (the outer ring) less rings 1.. (holes); the
  // indexes, three per triangle, number the points of the rings taken one
  // after another.
  void Run(const Point* const* rings, const uint32_t* sizes, uint32_t ring_count);

  const std::vector<Index>& indices() const { return indices_; }
  std::vector<Index>& indices() { return indices_; }
  // Whether the last run used z-order hashing.
  bool hashing() const { return hashing_; }

  struct Node;

 private:
  struct Pool;

  Node* LinkedRing(const Point* points, uint32_t size, bool clockwise);
  Node* EliminateHoles(const Point* const* rings, const uint32_t* sizes, uint32_t ring_count, Node* outer);
  Node* FindBridge(Node* hole, Node* outer);
  void EarSlice(Node* ear, int pass);
  bool IsEar(Node* ear) const;
  bool IsEarHashed(Node* ear) const;
  Node* CureLocalIntersections(Node* start);
  void SplitEarcut(Node* start);
  void IndexCurve(Node* start);
  uint32_t ZOrder(double x, double y) const;
  Node* InsertNode(uint32_t index, double x, double y, Node* last);
  Node* SplitPolygon(Node* a, Node* b);
  Node* FilterPoints(Node* start, Node* end);
  void Emit(Node* a, Node* b, Node* c);

  std::vector<Index> indices_;
  uint32_t vertices_ = 0;
  bool hashing_ = false;
  double min_x_ = 0.0;
  double min_y_ = 0.0;
  double inv_size_ = 0.0;
  std::unique_ptr<Pool> pool_;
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
