/*
 * Turns a polyline into a triangle list whose vertices carry a point index and an offset in half
 * widths, with the joins, caps and distances worked out on the way. SetPoints takes the points and
 * drops old results; Tessellate then fills the vertices together with distances_, firstVertex_ and
 * quadStart_. RunVertexRange and SplitRunForRange use those tables to pick out parts of the line,
 * and BuildFootprints places stamps by the same distances, so they give nothing until Tessellate
 * has succeeded. The tables are indexed by input point, and an entry of -1 in quadStart_ marks a
 * segment that has no quad.
 */
#include "OrvoCommon/line/gl_line_mesh.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>

using namespace orvo_common;

namespace {

struct Vec {
  float x = 0.0f;
  float y = 0.0f;
};

// A zero vector comes back as zero instead of dividing by zero; MakeJoint relies on this to
// recognise a reversal.
Vec Normalized(float x, float y) {
  const float length = sqrtf(x * x + y * y);
  if (length <= 0.0f) return {0.0f, 0.0f};
  return {x / length, y / length};
}

float Dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y; }
Vec Scaled(const Vec& a, float s) { return {a.x * s, a.y * s}; }
// A quarter turn: direction (1, 0) gives (0, 1).
Vec LeftNormal(const Vec& d) { return {-d.y, d.x}; }

// One joint between an incoming and an outgoing segment: where the incoming
// quad ends, where the outgoing one starts, and the extra triangles.
enum class JointMode { kStraight, kOverlap, kMiter, kBevel, kSharpBevel, kRound, kSharpRound };

struct Joint {
  JointMode mode = JointMode::kStraight;
  // Offsets from the joint's point in half widths: where the incoming quad ends and where the
  // outgoing quad starts.
  Vec endLeft, endRight, startLeft, startRight;
  // Directions in and out, their left normals, and the unit bisector of those normals.
  Vec a, b, na, nb, m;
  float cosTurn = 1.0f;
  // Length of the miter in half widths, 1 / cosHalf; a right-angle turn gives about 1.414.
  float f = 1.0f;
  float cosHalf = 1.0f;
  float sinHalf = 0.0f;
  float inner = 1.0f;  // +1 when the left side is the inner side
};

// Works on unit directions, so only the overlap test needs real lengths. For a = (1, 0) and b =
// (0, 1) the normals are (0, 1) and (-1, 0), m is (-0.707, 0.707), cosHalf is 0.707 and f is
// 1.414, which puts the left miter corner at (-1, 1). The cross product is positive, so left is
// the inner side. Tessellate adds the triangles that the chosen mode still needs.
Joint MakeJoint(const Vec& a, const Vec& b, double lengthIn, double lengthOut, float halfWidth, int32_t join,
                float miterLimit) {
  Joint j;
  j.a = a;
  j.b = b;
  j.na = LeftNormal(a);
  j.nb = LeftNormal(b);
  j.cosTurn = Dot(a, b);
  Vec sum{j.na.x + j.nb.x, j.na.y + j.nb.y};
  j.m = Normalized(sum.x, sum.y);
  if (j.m.x == 0.0f && j.m.y == 0.0f) j.m = a;  // a full reversal
  const float cross = a.x * b.y - a.y * b.x;
  // A cross product of exactly zero, as in a full reversal, counts the right side as the inner
  // one.
  j.inner = cross > 0.0f ? 1.0f : -1.0f;
  // Nearly parallel segments share the bisector as their common edge and need no extra triangles;
  // f keeps its default of 1.
  if (j.cosTurn > kStraightJointCosine) {
    j.mode = JointMode::kStraight;
    j.endLeft = j.startLeft = j.m;
    j.endRight = j.startRight = Scaled(j.m, -1.0f);
    return j;
  }
  j.cosHalf = Dot(j.m, j.nb);
  j.f = j.cosHalf > 0.0f ? 1.0f / j.cosHalf : kHugeMiterFactor;
  j.sinHalf = sqrtf(std::max(0.0f, 1.0f - j.cosHalf * j.cosHalf));
  const float tanHalf = fabsf(Dot(j.m, b)) * j.f;
  // The inner miter corner lies tanHalf * halfWidth back along both segments. If either is
  // shorter, the corner would fall past its far end, so the quads keep square ends and overlap,
  // whatever the join style. At a right angle tanHalf is 1, so with a half width of 10 this
  // happens for segments shorter than 10.
  if (static_cast<double>(tanHalf) * halfWidth > lengthIn || static_cast<double>(tanHalf) * halfWidth > lengthOut) {
    j.mode = JointMode::kOverlap;
  } else if (join == kLineJoinMiter) {
    j.mode = j.f > miterLimit ? JointMode::kBevel : JointMode::kMiter;
  } else if (join == kLineJoinRound) {
    // A very sharp turn gets two round caps, a slight one a plain miter, and those in between a
    // fan.
    j.mode = j.f > kSharpJointFactor  ? JointMode::kSharpRound
             : j.f < kMiterAsIsFactor ? JointMode::kMiter
                                      : JointMode::kRound;
  } else {
    j.mode = j.f < kMiterAsIsFactor ? JointMode::kMiter : JointMode::kBevel;
  }
  // Comes after the choice above so that it catches bevels from the join style as well as those
  // forced by the miter limit.
  if (j.mode == JointMode::kBevel && j.f > kSharpJointFactor) j.mode = JointMode::kSharpBevel;

  const Vec miter = Scaled(j.m, j.f);
  // m points to the left side, so multiplying by inner turns it towards the inner side of either
  // turn.
  const Vec innerMiter = Scaled(miter, j.inner);
  const float outer = -j.inner;
  switch (j.mode) {
    case JointMode::kOverlap:
    case JointMode::kSharpRound:
      j.endLeft = j.na;
      j.endRight = Scaled(j.na, -1.0f);
      j.startLeft = j.nb;
      j.startRight = Scaled(j.nb, -1.0f);
      break;
    case JointMode::kMiter:
      j.endLeft = j.startLeft = miter;
      j.endRight = j.startRight = Scaled(miter, -1.0f);
      break;
    case JointMode::kBevel:
    case JointMode::kRound: {
      // Both quads meet at the inner miter corner but keep their own normals on the outer side.
      // The wedge left open there is filled by Tessellate.
      const Vec outerA = Scaled(j.na, outer);
      const Vec outerB = Scaled(j.nb, outer);
      if (j.inner > 0.0f) {
        j.endLeft = j.startLeft = innerMiter;
        j.endRight = outerA;
        j.startRight = outerB;
      } else {
        j.endRight = j.startRight = innerMiter;
        j.endLeft = outerA;
        j.startLeft = outerB;
      }
      break;
    }
    case JointMode::kSharpBevel: {
      // Both quads end on one shared edge at right angles to the bisector. The dot product of that
      // edge with either normal is sinHalf before scaling, so dividing by sinHalf keeps each quad
      // at its full width.
      const float s = j.sinHalf > 0.0f ? 1.0f / j.sinHalf : kHugeMiterFactor;
      const Vec v{-j.m.y * s, j.m.x * s};
      // The shared edge is flipped separately for each quad so that its left corner stays on that
      // quad's left; in a sharp turn the two lefts are opposite.
      const Vec inLeft = Dot(v, j.na) >= 0.0f ? v : Scaled(v, -1.0f);
      const Vec outLeft = Dot(v, j.nb) >= 0.0f ? v : Scaled(v, -1.0f);
      j.endLeft = inLeft;
      j.endRight = Scaled(inLeft, -1.0f);
      j.startLeft = outLeft;
      j.startRight = Scaled(outLeft, -1.0f);
      break;
    }
    case JointMode::kStraight:
      break;
  }
  return j;
}

}  // namespace

// Without copy the mesh only borrows the array, which must stay alive and unchanged while the mesh
// reads it. Null or no points is a success and leaves an empty mesh; a failed copy returns false
// and also leaves it empty. The old copy is freed first, so xy must not point into it.
bool GLLineMesh::SetPoints(const double* xy, int32_t count, bool copy) {
  ownedPoints_.reset();
  // The vertex buffer stays for the next tessellation.
  used_ = 0;
  distances_.clear();
  firstVertex_.clear();
  quadStart_.clear();
  stamps_.clear();
  stampStarts_.clear();
  points_ = nullptr;
  count_ = 0;
  if (xy == nullptr || count <= 0) return true;
  if (copy) {
    ownedPoints_.reset(new (std::nothrow) double[2 * static_cast<size_t>(count)]);
    if (!ownedPoints_) {
      printf("[MOrvoKit] Error: memory alloc failed, size=%d \n", count * 16);
      return false;
    }
    memcpy(ownedPoints_.get(), xy, 16 * static_cast<size_t>(count));
    points_ = ownedPoints_.get();
  } else {
    points_ = xy;
  }
  count_ = count;
  return true;
}

// An upper bound, not a count: Tessellate allocates this much and Push aborts beyond it. Any
// change that makes a joint or cap emit more triangles has to raise the matching constant as well.
int64_t GLLineMesh::EstimateVertexCount(int32_t count, int32_t join, int32_t cap, bool closed) {
  const int64_t segments = closed ? static_cast<int64_t>(count) + 1 : static_cast<int64_t>(count) - 1;
  if (segments <= 0) return 0;
  int64_t capExtra = 0;
  if (cap == kLineCapSquare) capExtra = kEstimateSquareCapTriangles;
  if (cap == kLineCapArrow) capExtra = kEstimateArrowCapTriangles;
  if (cap == kLineCapRound) capExtra = kEstimateRoundCapTriangles;
  const int64_t perSegment = join == kLineJoinRound ? kEstimateTrianglesPerRoundSegment : kEstimateTrianglesPerSegment;
  return kVerticesPerTriangle * (capExtra + perSegment * segments);
}

// Gives back the unused tail of the worst-case buffer. Since the capacity drops to the used count,
// a later Tessellate with a larger estimate allocates again.
void GLLineMesh::ShrinkToFit() {
  if (used_ <= 0 || used_ >= capacity_) return;
  void* smaller = realloc(vertices_.get(), sizeof(LineVertex) * static_cast<size_t>(used_));
  if (smaller == nullptr) return;  // the larger buffer stays as it was
  (void)vertices_.release();
  // By now realloc has taken over the old block, so the pointer had to be released first; a plain
  // reset would free it a second time.
  vertices_.reset(static_cast<LineVertex*>(smaller));
  capacity_ = used_;
}

// Frees only the vertex memory. used_ and the tables stay, so RunVertexRange still answers, while
// SplitRunForRange needs the vertices themselves.
void GLLineMesh::ReleaseVertices() {
  vertices_.reset();
  capacity_ = 0;
}

int32_t GLLineMesh::SegmentCount() const {
  if (count_ < 2) return 0;
  // A closed line has one more segment, from the last point back to the first.
  return closed_ ? count_ : count_ - 1;
}

// Appends one vertex, and either returns true or aborts. The position is left at zero with
// pointIndex naming the point it belongs to, the colour starts as white, and factor is how far the
// offset reaches along the segment.
bool GLLineMesh::Push(float ex, float ey, float u, float distance, float factor, int32_t point, int32_t segment) {
  if (used_ >= capacity_) {
    // The estimate bounds every case of the tessellation.
    fprintf(stderr, "GLLineMesh: vertex estimate %lld exceeded\n", static_cast<long long>(capacity_));
    abort();
  }
  LineVertex& v = vertices_.get()[used_++];
  v.position[0] = 0.0f;
  v.position[1] = 0.0f;
  v.extrusion[0] = ex;
  v.extrusion[1] = ey;
  v.u = u;
  v.distance = distance;
  v.lengthFactor = factor;
  v.rebasedDistance = distance;
  v.color[0] = v.color[1] = v.color[2] = v.color[3] = 1.0f;
  v.pointIndex = point;
  v.segmentStart = segment;
  return true;
}

// The order of the six vertices is a contract: 0 is start left, 1 and 4 start right, 2 and 3 end
// left, 5 end right. Tessellate patches 0, 1 and 4 to close a loop, and SplitRunForRange moves
// corners by the same numbers.
void GLLineMesh::PushQuad(const Extrusion& startLeft, const Extrusion& startRight, float startDistance,
                          int32_t startPoint, const Extrusion& endLeft, const Extrusion& endRight, float endDistance,
                          int32_t endPoint, int32_t segment) {
  quadStart_[segment] = used_;
  Push(startLeft.x, startLeft.y, kLineULeft, startDistance, startLeft.factor, startPoint, segment);
  Push(startRight.x, startRight.y, kLineURight, startDistance, startRight.factor, startPoint, segment);
  Push(endLeft.x, endLeft.y, kLineULeft, endDistance, endLeft.factor, endPoint, segment);
  Push(endLeft.x, endLeft.y, kLineULeft, endDistance, endLeft.factor, endPoint, segment);
  Push(startRight.x, startRight.y, kLineURight, startDistance, startRight.factor, startPoint, segment);
  Push(endRight.x, endRight.y, kLineURight, endDistance, endRight.factor, endPoint, segment);
}

// Emits steps + 1 triangles around the point, and a single one when steps is zero or negative. Rim
// directions come from even steps along the chord pushed out to unit length: from (0, 1) to (1, 0)
// with one step the middle is (0.707, 0.707). The two ends must not be opposite, since the chord
// would pass through the centre.
void GLLineMesh::PushFan(float fromX, float fromY, float toX, float toY, int32_t steps, float rimU, int32_t point,
                         int32_t segment, float distance) {
  const int32_t pieces = std::max(steps, 0) + 1;
  Vec previous{fromX, fromY};
  for (int32_t i = 1; i <= pieces; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(pieces);
    // The last rim point is the exact target, so rounding cannot open a crack against the next
    // triangle.
    const Vec next = i == pieces ? Vec{toX, toY} : Normalized(fromX + (toX - fromX) * t, fromY + (toY - fromY) * t);
    Push(0.0f, 0.0f, kLineUCentre, distance, 0.0f, point, segment);
    Push(previous.x, previous.y, rimU, distance, 0.0f, point, segment);
    Push(next.x, next.y, rimU, distance, 0.0f, point, segment);
    previous = next;
  }
}

// Side normals come from the line's direction even at the start, so left and right match the quad
// next to the cap. A cap style not handled here adds nothing, and an arrow is drawn only at the
// end.
void GLLineMesh::PushCap(bool atEnd, float dx, float dy, float distance, int32_t point, int32_t segment) {
  const Vec d{dx, dy};
  const Vec n = LeftNormal(d);
  const Vec out = atEnd ? d : Scaled(d, -1.0f);
  if (cap_ == kLineCapSquare) {
    const Vec l = n;
    const Vec r = Scaled(n, -1.0f);
    const Vec lo{n.x + out.x * kSquareCapExtrusion, n.y + out.y * kSquareCapExtrusion};
    const Vec ro{-n.x + out.x * kSquareCapExtrusion, -n.y + out.y * kSquareCapExtrusion};
    Push(l.x, l.y, kLineULeft, 0.0f, 0.0f, point, segment);
    Push(r.x, r.y, kLineURight, 0.0f, 0.0f, point, segment);
    Push(lo.x, lo.y, kLineULeft, 0.0f, 0.0f, point, segment);
    Push(lo.x, lo.y, kLineULeft, 0.0f, 0.0f, point, segment);
    Push(r.x, r.y, kLineURight, 0.0f, 0.0f, point, segment);
    Push(ro.x, ro.y, kLineURight, 0.0f, 0.0f, point, segment);
  } else if (cap_ == kLineCapArrow && atEnd) {
    Push(n.x * kArrowBaseExtrusion, n.y * kArrowBaseExtrusion, kLineULeft, distance, 0.0f, point, segment);
    Push(-n.x * kArrowBaseExtrusion, -n.y * kArrowBaseExtrusion, kLineURight, distance, 0.0f, point, segment);
    Push(d.x * kArrowTipExtrusion, d.y * kArrowTipExtrusion, kLineUCentre, distance, kArrowTipExtrusion, point,
         segment);
  } else if (cap_ == kLineCapRound) {
    // Two quarter fans, because a half circle has opposite ends that PushFan cannot span, and
    // because each half needs its own side's u.
    PushFan(n.x, n.y, out.x, out.y, kRoundCapQuarterSteps - 1, kLineULeft, point, segment, 0.0f);
    PushFan(-n.x, -n.y, out.x, out.y, kRoundCapQuarterSteps - 1, kLineURight, point, segment, 0.0f);
  }
}

// Returns false for a segment out of range or of zero length, and then leaves dx and dy unset. The
// last segment of a closed line wraps to point 0.
bool GLLineMesh::SegmentDirection(int32_t segment, float* dx, float* dy, double* length) const {
  if (segment < 0 || segment >= SegmentCount()) return false;
  const int32_t next = segment + 1 < count_ ? segment + 1 : 0;
  const double ex = points_[2 * next] - points_[2 * segment];
  const double ey = points_[2 * next + 1] - points_[2 * segment + 1];
  *length = hypot(ex, ey);
  if (*length <= 0.0) return false;
  *dx = static_cast<float>(ex / *length);
  *dy = static_cast<float>(ey / *length);
  return true;
}

// Rebuilds everything from the stored points. Each pass of the main loop emits one quad and the
// joint at its end, then hands the joint's outgoing corners to the next quad through startLeft and
// startRight. When no line can be made, used_ stays 0 and the tables are empty.
void GLLineMesh::Tessellate() {
  used_ = 0;
  if (points_ == nullptr || count_ < 2) return;
  // A closed line has one extra entry for the return to the first point, which holds the full
  // length.
  const int32_t entries = count_ + (closed_ ? 1 : 0);
  distances_.assign(entries, 0.0f);
  firstVertex_.assign(entries, -1);
  quadStart_.assign(entries, -1);
  for (int32_t i = 1; i < count_; ++i) {
    const double dx = points_[2 * i] - points_[2 * (i - 1)];
    const double dy = points_[2 * i + 1] - points_[2 * (i - 1) + 1];
    distances_[i] = distances_[i - 1] + static_cast<float>(hypot(dx, dy));
  }
  if (closed_) {
    const double dx = points_[0] - points_[2 * (count_ - 1)];
    const double dy = points_[1] - points_[2 * (count_ - 1) + 1];
    distances_[count_] = distances_[count_ - 1] + static_cast<float>(hypot(dx, dy));
  }

  // The points that start a segment of non-zero length, in order.
  std::vector<int32_t> nodes;
  nodes.reserve(static_cast<size_t>(count_));
  // Skips repeated points at both ends by comparing distances. For A A B C C, first becomes 1 and
  // last becomes 3. Because the sums are floats, a step too small to change the sum also counts as
  // zero: 16777216 + 0.5 stays 16777216.
  int32_t first = 0;
  while (first + 1 < count_ && distances_[first + 1] == distances_[0]) ++first;
  int32_t last = count_ - 1;
  while (last - 1 >= 0 && distances_[last - 1] == distances_[count_ - 1]) --last;
  if (last <= first) {
    distances_.clear();
    firstVertex_.clear();
    quadStart_.clear();
    return;
  }
  nodes.push_back(first);
  for (int32_t i = first + 1; i <= last; ++i) {
    // In a row of repeated points in the middle, the first one is kept as the node.
    if (distances_[i] != distances_[nodes.back()]) nodes.push_back(i);
  }
  if (closed_ && nodes.size() > 2) {
    const int32_t tail = nodes.back();
    // A closed line that already repeats its first point would get a closing segment of zero
    // length, and the directions below divide by length. For A B C A the last A is dropped and C
    // joins back to the first.
    if (points_[2 * tail] == points_[2 * first] && points_[2 * tail + 1] == points_[2 * first + 1]) nodes.pop_back();
  }
  const int32_t nodeCount = static_cast<int32_t>(nodes.size());
  const int32_t segments = closed_ ? nodeCount : nodeCount - 1;

  // Room for the worst case, kept from the last tessellation when it is
  // enough. Only the vertices written are ever touched, so the unused part
  // of a large buffer costs address space, not memory.
  const int64_t estimate = EstimateVertexCount(count_, join_, cap_, closed_);
  if (estimate > capacity_) {
    // Frees the old buffer before asking for the larger one, so the two are never held together.
    vertices_.reset();
    capacity_ = 0;
    vertices_.reset(static_cast<LineVertex*>(malloc(sizeof(LineVertex) * static_cast<size_t>(estimate))));
    if (!vertices_) {
      printf("[MOrvoKit] Error: memory alloc failed, size=%d \n", static_cast<int32_t>(estimate * kLineVertexStride));
      distances_.clear();
      firstVertex_.clear();
      quadStart_.clear();
      return;
    }
    capacity_ = estimate;
  }

  std::vector<Vec> dirs(segments);
  std::vector<double> lengths(segments);
  for (int32_t k = 0; k < segments; ++k) {
    const int32_t s = nodes[k];
    const int32_t e = nodes[(k + 1) % nodeCount];
    const double dx = points_[2 * e] - points_[2 * s];
    const double dy = points_[2 * e + 1] - points_[2 * s + 1];
    lengths[k] = hypot(dx, dy);
    dirs[k] = {static_cast<float>(dx / lengths[k]), static_cast<float>(dy / lengths[k])};
  }
  auto endDistance = [&](int32_t k) {
    // The closing segment ends at point 0, whose distance is 0, so its end distance is worked out
    // from its own length.
    if (closed_ && k == nodeCount - 1) return distances_[nodes[k]] + static_cast<float>(lengths[k]);
    return distances_[nodes[k + 1]];
  };

  // An open line starts square. For a closed line these are placeholders, replaced once the last
  // joint is known.
  const Vec n0 = LeftNormal(dirs[0]);
  Extrusion startLeft{n0.x, n0.y, 0.0f};
  Extrusion startRight{-n0.x, -n0.y, 0.0f};
  if (!closed_ && cap_ != kLineCapArrow) PushCap(false, dirs[0].x, dirs[0].y, 0.0f, nodes[0], nodes[0]);

  for (int32_t k = 0; k < segments; ++k) {
    const int32_t s = nodes[k];
    const int32_t e = nodes[(k + 1) % nodeCount];
    const float ds = distances_[s];
    const float de = endDistance(k);
    // The first segment's range begins at 0 so that it includes the start cap pushed before its
    // quad.
    firstVertex_[s] = k == 0 ? 0 : used_;
    if (!closed_ && k == segments - 1) {
      const Vec n = LeftNormal(dirs[k]);
      PushQuad(startLeft, startRight, ds, s, {n.x, n.y, 0.0f}, {-n.x, -n.y, 0.0f}, de, e, s);
      PushCap(true, dirs[k].x, dirs[k].y, de, e, s);
      break;
    }
    const int32_t k1 = (k + 1) % segments;
    const Joint j = MakeJoint(dirs[k], dirs[k1], lengths[k], lengths[k1], halfWidth_, join_, miterLimit_);
    // The third value is the corner's reach along the segment. For the right-angle miter corner
    // (-1, 1) and direction (1, 0) it is -1: one half width before the point.
    auto along = [](const Vec& v, const Vec& d) { return Extrusion{v.x, v.y, Dot(v, d)}; };
    PushQuad(startLeft, startRight, ds, s, along(j.endLeft, j.a), along(j.endRight, j.a), de, e, s);

    // The joint's extra triangles, at the end point of this segment.
    const float outer = -j.inner;
    const float outerU = j.inner > 0.0f ? kLineURight : kLineULeft;
    const float innerU = j.inner > 0.0f ? kLineULeft : kLineURight;
    const Vec outerA = Scaled(j.na, outer);
    const Vec outerB = Scaled(j.nb, outer);
    const Vec innerMiter = Scaled(j.m, j.f * j.inner);
    switch (j.mode) {
      case JointMode::kOverlap:
        Push(0.0f, 0.0f, kLineUCentre, de, 0.0f, e, s);
        Push(outerA.x, outerA.y, outerU, de, 0.0f, e, s);
        Push(outerB.x, outerB.y, outerU, de, 0.0f, e, s);
        break;
      case JointMode::kBevel: {
        // The middle of the bevel edge, halfway between the two outer corners; it splits the wedge
        // into two triangles that both start from the inner corner. At a right angle its length is
        // 0.707 and midFactor is 0.5.
        const Vec mid = Scaled(j.m, j.cosHalf * outer);
        const float midFactor = j.cosHalf * j.sinHalf;
        Push(innerMiter.x, innerMiter.y, innerU, 0.0f, 0.0f, e, s);
        Push(outerA.x, outerA.y, outerU, 0.0f, 0.0f, e, s);
        Push(mid.x, mid.y, outerU, 0.0f, midFactor, e, s);
        Push(innerMiter.x, innerMiter.y, innerU, 0.0f, 0.0f, e, s);
        Push(mid.x, mid.y, outerU, 0.0f, midFactor, e, s);
        Push(outerB.x, outerB.y, outerU, 0.0f, 0.0f, e, s);
        break;
      }
      case JointMode::kRound: {
        const int32_t k0 = static_cast<int32_t>(floorf(kRoundJoinStepScale * (1.0f - j.cosTurn)));
        // Sharper turns get more rim points: a k0 of 4 gives 1, and 5 or 6 give 2. A k0 of 0 gives
        // -1, which PushFan turns into one triangle.
        const int32_t steps = k0 % 2 == 0 ? k0 / 2 - 1 : k0 / 2;
        // The two triangles between the quads' inner miter point and the
        // joint's centre, then the fan around the centre.
        Push(innerMiter.x, innerMiter.y, innerU, 0.0f, 0.0f, e, s);
        Push(outerA.x, outerA.y, outerU, 0.0f, 0.0f, e, s);
        Push(0.0f, 0.0f, kLineUCentre, 0.0f, 0.0f, e, s);
        Push(innerMiter.x, innerMiter.y, innerU, 0.0f, 0.0f, e, s);
        Push(0.0f, 0.0f, kLineUCentre, 0.0f, 0.0f, e, s);
        Push(outerB.x, outerB.y, outerU, 0.0f, 0.0f, e, s);
        PushFan(outerA.x, outerA.y, outerB.x, outerB.y, steps, outerU, e, s, 0.0f);
        break;
      }
      case JointMode::kSharpRound: {
        // PushCap reads the style from cap_, so it is switched to round for these two half discs
        // and then restored, or the line's own end cap would change.
        const int32_t savedCap = cap_;
        cap_ = kLineCapRound;
        PushCap(true, j.a.x, j.a.y, de, e, s);
        PushCap(false, j.b.x, j.b.y, de, e, s);
        cap_ = savedCap;
        break;
      }
      case JointMode::kStraight:
      case JointMode::kMiter:
      case JointMode::kSharpBevel:
        break;
    }
    // The reach is measured again along the outgoing direction, as these corners belong to the
    // next quad.
    startLeft = along(j.startLeft, j.b);
    startRight = along(j.startRight, j.b);
    if (closed_ && k == segments - 1) {
      // The last joint sits on the first point: its outgoing vertices
      // become the first quad's start, so the loop has no seam.
      LineVertex* q = vertices_.get() + quadStart_[nodes[0]];
      q[0].extrusion[0] = startLeft.x;
      q[0].extrusion[1] = startLeft.y;
      q[0].lengthFactor = startLeft.factor;
      for (int32_t index : {1, 4}) {
        q[index].extrusion[0] = startRight.x;
        q[index].extrusion[1] = startRight.y;
        q[index].lengthFactor = startRight.factor;
      }
    }
  }
  // Entries of points that start no segment of their own share the next one.
  firstVertex_[entries - 1] = used_;
  // Filled from the back so that each gap takes the next known value. For A A B C C, entry 3 takes
  // used_ from entry 4, and entry 0 takes the 0 of entry 1.
  for (int32_t i = entries - 2; i >= 0; --i) {
    if (firstVertex_[i] < 0) firstVertex_[i] = firstVertex_[i + 1];
  }
}

// Joints are stored with the segment they end, so a run reaches up to the first vertex of the
// segment after it. A run that reaches the last segment ends at used_ and so includes the end cap.
// Bad input gives an empty range.
void GLLineMesh::RunVertexRange(int32_t firstSegment, int32_t segmentCount, int32_t* firstVertex,
                                int32_t* vertexCount) const {
  *firstVertex = 0;
  *vertexCount = 0;
  const int32_t total = SegmentCount();
  if (used_ == 0 || firstSegment < 0 || segmentCount <= 0 || firstSegment >= total) return;
  const int32_t start = firstSegment == 0 ? 0 : firstVertex_[firstSegment];
  const int32_t after = firstSegment + segmentCount;
  const int32_t end = after >= total ? used_ : firstVertex_[after];
  *firstVertex = start;
  *vertexCount = std::max(0, end - start);
}

// begin and end are point numbers with a fraction: 1.25 to 3.5 starts a quarter into segment 1 and
// ends halfway through segment 3. The result is clipped to the given run. Whole segments are
// returned as a pointer into the mesh, valid only while its vertices stay as they are; a cut at
// either end returns an owned copy.
LineVertexRange GLLineMesh::SplitRunForRange(int32_t firstSegment, int32_t segmentCount, double begin, double end,
                                             float minimumPiece) const {
  LineVertexRange out;
  const int32_t total = SegmentCount();
  if (used_ == 0 || total == 0 || segmentCount <= 0) return out;
  const double lastPoint = static_cast<double>(count_ - 1);
  begin = std::clamp(begin, 0.0, lastPoint);
  end = std::clamp(end, 0.0, lastPoint);
  if (begin >= end) return out;
  int32_t sb = static_cast<int32_t>(floor(begin));
  double fb = begin - sb;
  // An end exactly on a point belongs to the segment before it: 3.0 gives segment 2 with fraction
  // 1, not segment 3 with 0.
  int32_t se = static_cast<int32_t>(ceil(end)) - 1;
  double fe = end - se;
  const int32_t runEnd = std::min(firstSegment + segmentCount, total) - 1;
  if (se < firstSegment || sb > runEnd) return out;
  if (sb < firstSegment) {
    sb = firstSegment;
    fb = 0.0;
  }
  if (se > runEnd) {
    se = runEnd;
    fe = 1.0;
  }
  auto length = [this](int32_t segment) {
    float dx, dy;
    double l = 0.0;
    return SegmentDirection(segment, &dx, &dy, &l) ? l : 0.0;
  };
  auto skipEmpty = [&]() {
    // Segments without a quad cannot be cut, so the range shrinks to the nearest one that has a
    // quad and takes that one whole.
    while (sb <= se && quadStart_[sb] < 0) {
      ++sb;
      fb = 0.0;
    }
    while (se >= sb && quadStart_[se] < 0) {
      --se;
      fe = 1.0;
    }
  };
  skipEmpty();
  if (sb > se) return out;
  // Drops a leading piece that would be too short. With length 10 and fb = 0.95 only 0.5 is left,
  // so a minimum of 1 moves the start to the next segment.
  if (fb > 0.0 && (1.0 - fb) * length(sb) < minimumPiece) {
    ++sb;
    fb = 0.0;
    skipEmpty();
  }
  if (sb > se) return out;
  // The same test at the other end, where the piece kept is the part before fe.
  if (fe < 1.0 && fe * length(se) < minimumPiece) {
    --se;
    fe = 1.0;
    skipEmpty();
  }
  if (sb > se) return out;
  if (sb == se && fb >= fe) return out;
  const bool partialFirst = fb > 0.0;
  const bool partialLast = fe < 1.0;
  // A cut start begins at the quad itself, which leaves out the start cap; a cut end stops after
  // the quad's six vertices, which leaves out its joint or end cap.
  const int32_t startIndex = partialFirst ? quadStart_[sb] : (sb == 0 ? 0 : firstVertex_[sb]);
  const int32_t endIndex =
      partialLast ? quadStart_[se] + kVerticesPerQuad : (se + 1 >= total ? used_ : firstVertex_[se + 1]);
  const int32_t count = endIndex - startIndex;
  if (count <= 0) return out;
  LineVertex* source = const_cast<LineVertex*>(vertices_.get()) + startIndex;
  if (!partialFirst && !partialLast) {
    out.data = source;
    out.count = count;
    return out;
  }
  // The cuts below rewrite vertices, so they work on a copy and leave the mesh whole.
  out.owned.reset(new (std::nothrow) LineVertex[count]);
  if (!out.owned) {
    printf("[MOrvoKit] Error: memory alloc failed, size=%d \n", count * kLineVertexStride);
    return out;
  }
  memcpy(out.owned.get(), source, sizeof(LineVertex) * static_cast<size_t>(count));
  out.data = out.owned.get();
  out.count = count;

  // Moves one end of a quad to the fraction `t` of its segment, straight.
  auto cut = [&](int32_t segment, double t, bool atStart) {
    LineVertex* q = out.data + (quadStart_[segment] - startIndex);
    float dx = 0.0f, dy = 0.0f;
    double l = 0.0;
    SegmentDirection(segment, &dx, &dy, &l);
    // Copies, not references, because place overwrites these corners. One corner from each end is
    // enough: position, colour and distance are read from them, while the offsets are set anew.
    const LineVertex from = q[0];
    const LineVertex to = q[5];
    const float ft = static_cast<float>(t);
    auto place = [&](LineVertex& v, float side) {
      for (int c = 0; c < 2; ++c) v.position[c] = from.position[c] + (to.position[c] - from.position[c]) * ft;
      for (int c = 0; c < 4; ++c) v.color[c] = from.color[c] + (to.color[c] - from.color[c]) * ft;
      v.distance = from.distance + (to.distance - from.distance) * ft;
      v.rebasedDistance = from.rebasedDistance + (to.rebasedDistance - from.rebasedDistance) * ft;
      // The new edge is square to the segment, so any miter offset and its length factor are
      // dropped.
      v.extrusion[0] = -dy * side;
      v.extrusion[1] = dx * side;
      v.lengthFactor = 0.0f;
    };
    if (atStart) {
      place(q[0], 1.0f);
      place(q[1], -1.0f);
      place(q[4], -1.0f);
    } else {
      place(q[2], 1.0f);
      place(q[3], 1.0f);
      place(q[5], -1.0f);
    }
  };
  // Cut the end first: it reads the quad's start as it was.
  if (partialLast) cut(se, fe, false);
  if (partialFirst) {
    // For a range of 0.25 to 0.75 the quad now ends at 0.75, and 0.25 / 0.75 = 1/3 of it is again
    // a quarter of the segment.
    if (sb == se && partialLast) {
      // The end has moved to fe: the start's fraction of what is left.
      cut(sb, fb / fe, true);
    } else {
      cut(sb, fb, true);
    }
  }
  return out;
}

// Places one square stamp per gap along the whole line. The distance s carries on from segment to
// segment, so spacing continues around corners. With offJoints, stamps stay half a stamp away from
// both ends of each segment. It needs the distances from Tessellate.
void GLLineMesh::BuildFootprints(bool offJoints) {
  stamps_.clear();
  stampStarts_.clear();
  if (footprintGap_ <= 0.0f || stampSize_ == 0.0f || used_ == 0 || distances_.empty()) return;
  const int32_t total = SegmentCount();
  // The gap is cut to a whole number and is at least 1, so the loop always moves forward: 2.7
  // becomes 2 and 0.5 becomes 1.
  const int64_t gap = std::max<int64_t>(1, static_cast<int64_t>(footprintGap_));
  const int64_t length = static_cast<int64_t>(distances_.back());
  const int64_t capacity = std::min<int64_t>(kStampVertices * (length / gap) + kStampSpareVertices, kMaxStampVertices);
  stamps_.reserve(static_cast<size_t>(capacity));
  // One entry more than there are segments: the stamps of segment i run from entry i up to entry i
  // + 1.
  stampStarts_.assign(static_cast<size_t>(total) + 1, 0);
  const double half = fabs(static_cast<double>(stampSize_)) / 2.0;
  double s = static_cast<double>(std::max<int64_t>(gap, static_cast<int64_t>(half)));
  for (int32_t seg = 0; seg < total; ++seg) {
    // Set before the zero-length test, so a skipped segment still gets a valid empty range.
    stampStarts_[seg] = static_cast<int32_t>(stamps_.size());
    float dx = 0.0f, dy = 0.0f;
    double segLength = 0.0;
    if (!SegmentDirection(seg, &dx, &dy, &segLength)) continue;
    const double start = distances_[seg];
    const double finish = start + segLength;
    // With a stamp size of 10, a segment starting at 50 gets its first stamp no earlier than 55.
    if (offJoints && s < start + half) s = start + half;
    while (s < finish) {
      if (offJoints && finish - s < half) break;
      // Once the budget is used up, later segments stop here too, but their start entries are
      // still written.
      if (static_cast<int64_t>(stamps_.size()) + kStampVertices > capacity) break;
      const double t = (s - start) / segLength;
      const int32_t next = seg + 1 < count_ ? seg + 1 : 0;
      const double cx = points_[2 * seg] + (points_[2 * next] - points_[2 * seg]) * t;
      const double cy = points_[2 * seg + 1] + (points_[2 * next + 1] - points_[2 * seg + 1]) * t;
      static const float kCorners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 1}};
      // All six vertices share the centre and the two axes, along the line and to its left; only
      // the corner differs.
      for (const auto& corner : kCorners) {
        LineStampVertex v{};
        v.extrudeX[0] = dx;
        v.extrudeX[1] = dy;
        v.extrudeY[0] = -dy;
        v.extrudeY[1] = dx;
        v.texCoord[0] = corner[0];
        v.texCoord[1] = corner[1];
        v.center[0] = cx;
        v.center[1] = cy;
        v.segmentStart = seg;
        stamps_.push_back(v);
      }
      s += static_cast<double>(gap);
    }
  }
  stampStarts_[total] = static_cast<int32_t>(stamps_.size());
}
