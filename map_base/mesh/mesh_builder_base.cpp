/*
 * Collects polylines point by point and turns them into textured triangles. The points of the
 * lines share one array, with three parallel lists for start, count and flag. Before a line is
 * built the edges and distances are reset; the line builders then push its outline to left_edge
 * and right_edge, pass the segment to the distance accumulator, and append vertices and indexes to
 * the mesh. That order matters, as quads are cut from the newest edge points and textured from the
 * current segment.
 */
#include "map_base/mesh/mesh_builder_base.h"

#include <math.h>

namespace maco {

namespace {

using vitrel::Vector3f;

// Index tables of a join (segment quad and bevel) and of a quad.
constexpr uint16_t kJoinIndexes[kMeshJoinIndexCount] = {0, 1, 2, 1, 2, 3, 2, 3, 4};
constexpr uint16_t kQuadIndexes[kMeshQuadIndexCount] = {0, 1, 2, 1, 2, 3};
constexpr int32_t kSideLeft = 1;
constexpr int32_t kSideRight = 0;
constexpr int32_t kTexModeRunning = 0;
constexpr int32_t kTexModeFromZero = 1;

Vector3f Normalized(Vector3f v) {
  Vector3f::Normalize(v);
  return v;
}

// The unit normal normalise((dy, -dx, 0)) of the direction (dx, dy).
Vector3f NormalOf(const Vector3f& dir) { return Normalized(Vector3f(dir.y, -dir.x, 0.0f)); }

double Cross2(const Vector3f& a, const Vector3f& b) {
  return static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
}

float Length3(const Vector3f& v) { return sqrtf(Vector3f::Dot(v, v)); }

// The quad between the builder's last two edge pairs (left, right, left,
// right), its texture coordinates in `tex_mode`, as one vertex group.
void EmitLastEdgeQuad(MeshBuilderBase* builder, int32_t tex_mode) {
  // Reads count - 2, so both edges must already hold at least two points.
  const MeshVertexArray& left = builder->left_edge;
  const MeshVertexArray& right = builder->right_edge;
  const Vector3f corners[4] = {left.points[left.count - 2], right.points[right.count - 2], left.points[left.count - 1],
                               right.points[right.count - 1]};
  const int32_t sides[4] = {kSideLeft, kSideRight, kSideLeft, kSideRight};
  MeshIndexArray& mesh = builder->mesh;
  // Taken before the vertices are added, while vertex_count is still the number of the group's
  // first vertex.
  mesh.group_offset = mesh.vertex_count;
  for (int32_t i = 0; i < 4; ++i) {
    mesh.addVertex20(corners[i], builder->distance.texCoordAt(corners[i], nullptr, sides[i], tex_mode));
  }
  mesh.addQuadIndexes(kQuadIndexes);
}

}  // namespace

MeshBuilderBase::MeshBuilderBase(bool always_cap_start) : always_cap_start(always_cap_start ? 1 : 0) {
  points.init();
  left_edge.init();
  right_edge.init();
  mesh.init();
}

MeshBuilderBase::~MeshBuilderBase() = default;

// Widths, cap style and texture range are kept for the next use. The index base is not, so it has
// to be set after this call.
void MeshBuilderBase::Reset() {
  points.clear();
  line_starts.clear();
  line_counts.clear();
  line_flags.clear();
  mesh.vertex_count = 0;
  mesh.index_count = 0;
  mesh.index_base = 0;
  left_edge.clear();
  right_edge.clear();
  distance.distance = 0;
  distance.total_length = 0;
}

// The three lists grow together, so one index describes the same line in each of them. Points go
// only to the newest line, which keeps a line's points next to each other.
void MeshBuilderBase::StartLine(int32_t flag) {
  line_starts.push_back(points.count);
  line_counts.push_back(0);
  line_flags.push_back(flag);
}

void MeshBuilderBase::AppendToLine(float x, float y, float z) {
  points.push(x, y, z);
  ++line_counts.back();
}

void MeshBuilderBase::BeginLine(int32_t start_cap_flag, float x, float y, float z) {
  StartLine(start_cap_flag & 1);
  AppendToLine(x, y, z);
}

void MeshBuilderBase::BeginLine2D(int32_t start_cap_flag, float x, float y) { BeginLine(start_cap_flag, x, y, 0.0f); }

int32_t MeshBuilderBase::AddPoint2D(float x, float y) { return AddPoint(x, y, 0.0f); }

int32_t MeshBuilderBase::AddPoint(float x, float y, float z) {
  return AddPointWithRules(x, y, z, kLineDuplicateTolerance, kLineSplitCosine);
}

int32_t MeshBuilderBase::AddPointLoose(float x, float y, float z) {
  return AddPointWithRules(x, y, z, kLineLooseDuplicateTolerance, kLineLooseSplitCosine);
}

int32_t MeshBuilderBase::AddPointWithRules(float x, float y, float z, float tolerance, float split_cosine) {
  if (!vitrel::Mathf::isValid(x) || !vitrel::Mathf::isValid(y)) return kAddPointRejected;
  // A point needs a line begun before it.
  if (line_counts.empty() || points.count == 0) return kAddPointRejected;
  const Vector3f last = points.points[points.count - 1];
  if (fabsf(x - last.x) <= tolerance && fabsf(y - last.y) <= tolerance) return kAddPointDuplicate;
  // With fewer than two points in this line, the point at count - 2 would belong to the line
  // before it.
  if (split_sharp_turns != 0 && line_counts.back() >= 2) {
    const Vector3f before = points.points[points.count - 2];
    const Vector3f n1 = Normalized(Vector3f(last.y - before.y, before.x - last.x, 0.0f));
    const Vector3f n2 = Normalized(Vector3f(y - last.y, last.x - x, 0.0f));
    // The dot product of the unit normals is the cosine of the turn: 1 straight on, 0 at a right
    // angle, -1 for a reversal. Points (0, 0), (10, 0), (10, 10) give the normals (0, -1) and (1,
    // 0), so c is 0.
    const float c = Vector3f::Dot(n1, n2);
    if (!vitrel::Mathf::isValid(c)) return kAddPointRejected;
    if (c <= split_cosine) {
      StartLine(1);
      AppendToLine(last.x, last.y, last.z);
      AppendToLine(x, y, z);
      return kAddPointNewLine;
    }
  }
  AppendToLine(x, y, z);
  return kAddPointAppended;
}

// The mesh is not emptied first, so a second build without Reset adds to it, and the result counts
// vertices that were there before.
bool MeshBuilderBase::BuildJoined() {
  for (int32_t i = 0; i < LineCount(); ++i) {
    ResetLineState();
    if (line_counts[i] < 2) continue;
    if (vertex_layout_id == kVertexLayout3dExtrusionUv) {
      BuildLine3D(line_starts[i], line_counts[i], line_flags[i] != 0, i);
    } else {
      BuildLineMiter(line_starts[i], line_counts[i], line_flags[i] != 0, i);
    }
  }
  return HasVertices();
}

bool MeshBuilderBase::BuildStepped() {
  for (int32_t i = 0; i < LineCount(); ++i) {
    if (line_counts[i] < 2) continue;
    ResetLineState();
    BuildSteppedLine(line_starts[i], line_counts[i], line_flags[i] != 0);
  }
  return HasVertices();
}

void MeshBuilderBase::ResetLineState() {
  left_edge.clear();
  right_edge.clear();
  distance.distance = 0;
  distance.total_length = 0;
}

void MeshBuilderBase::BuildLine3D(int32_t, int32_t, bool, int32_t) {}

void MeshBuilderBase::BuildCapIfEnabled(const Vector3f& point, const Vector3f& direction, bool at_start, bool line_flag,
                                        int32_t line_index) {
  const float cap_length =
      fabsf(distance.cap_u1 - distance.cap_u0) < kBaseCapTextureSpan ? half_width : half_width * kBaseNarrowCapShare;
  if (cap_style != 1) return;
  if (at_start) {
    if (always_cap_start != 0) {
      BuildCap(point, direction, true, line_flag, line_index, cap_length);
    } else if (line_flag) {
      BuildCap(point, direction, true, true, line_index, cap_length);
    }
    return;
  }
  BuildCap(point, direction, false, line_flag, line_index, cap_length);
}

void MeshBuilderBase::BuildCap(const Vector3f& point, const Vector3f& direction, bool at_start, bool, int32_t,
                               float size) {
  Vector3f d = Normalized(direction);
  if (at_start) d = -d;
  const Vector3f far = point + d * size;
  // Checked before a vertex is written, so bad input leaves out the whole cap and never half of
  // one.
  if (!vitrel::Mathf::isValid(far.x) || !vitrel::Mathf::isValid(far.y)) return;
  Vector3f side = Vector3f(d.y, -d.x, 0.0f) * half_width;
  // Turning d round also turned its normal; negating puts left back on the line's own left. For
  // direction (1, 0), half width 2 and size 2 at (0, 0), the start corners are (0, -2), (0, 2),
  // (-2, -2), (-2, 2).
  if (at_start) side = -side;
  const Vector3f corners[4] = {point + side, point - side, far + side, far - side};
  for (const Vector3f& c : corners) {
    if (!vitrel::Mathf::isValid(c.x) || !vitrel::Mathf::isValid(c.y)) return;
  }
  mesh.group_offset = mesh.vertex_count;
  const float u0 = distance.cap_u0, u1 = distance.cap_u1, v0 = distance.cap_v0, v1 = distance.cap_v1;
  mesh.addVertex20(corners[0], {u0, v0});
  mesh.addVertex20(corners[1], {u1, v0});
  mesh.addVertex20(corners[2], {u0, v1});
  mesh.addVertex20(corners[3], {u1, v1});
  mesh.addQuadIndexes(kQuadIndexes);
}

void MeshBuilderBase::BuildLineMiter(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  distance.distance = 0;
  distance.total_length = 0;
  const float w = half_width;
  const Vector3f p0 = Point(start);
  Vector3f p = Point(start + 1);
  Vector3f dir = p - p0;
  Vector3f n1 = NormalOf(dir);
  left_edge.push(p0.x + n1.x * w, p0.y + n1.y * w, 0.0f);
  right_edge.push(p0.x - n1.x * w, p0.y - n1.y * w, 0.0f);
  BuildCapIfEnabled(p0, dir, true, line_flag, line_index);

  // A pass emits the segment that ends at p together with the join at p; the last segment is left
  // for after the loop.
  for (int32_t k = start + 2; k < start + count; ++k) {
    const Vector3f q = Point(k);
    const Vector3f n2 = NormalOf(Vector3f(q.x - p.x, q.y - p.y, 0.0f));
    const float c = Vector3f::Dot(n1, n2);
    // Opposite normals sum to zero and would make the mitre divide by zero. The point q is dropped
    // while p, dir and n1 stay, so the next point is joined from p.
    if (fabsf(-1.0f - c) <= kLineReversalTolerance) continue;  // an exact reversal
    // The root is the cosine of half the turn, so m reaches from p to the mitre corner. With w = 2
    // and a right angle, c is 0 and m is 2 / 0.707 = 2.83 long.
    const Vector3f m = Normalized(n1 + n2) * (w / sqrtf(c * 0.5f + 0.5f));
    // True when the left side is the outer one: it gets two corners and the bevel, the inner side
    // the mitre corner. For (0, 0), (10, 0), (10, 10) and w = 2, v[2] to v[4] are (10, -2), (8, 2)
    // and (12, 0). Straight on takes the other branch, where v[3] and v[4] coincide and the bevel
    // has no area.
    const bool left_turn = Cross2(n1, n2) > 0.0;
    Vector3f v[5];
    v[0] = left_edge.points[left_edge.count - 1];
    v[1] = right_edge.points[right_edge.count - 1];
    if (left_turn) {
      v[2] = p + n1 * w;
      v[3] = p - m;
      v[4] = p + n2 * w;
      left_edge.push(v[2].x, v[2].y, 0.0f);
      left_edge.push(v[4].x, v[4].y, 0.0f);
      right_edge.push(v[3].x, v[3].y, 0.0f);
    } else {
      v[2] = p + m;
      v[3] = p - n1 * w;
      v[4] = p - n2 * w;
      left_edge.push(v[2].x, v[2].y, 0.0f);
      right_edge.push(v[3].x, v[3].y, 0.0f);
      right_edge.push(v[4].x, v[4].y, 0.0f);
    }
    // p - dir is the segment's start. This has to come before the texCoordAt calls, which project
    // on the segment stored here.
    distance.addSegment(p - dir, p);
    const int32_t sides[5] = {kSideLeft, kSideRight, kSideLeft, kSideRight, left_turn ? kSideLeft : kSideRight};
    mesh.group_offset = mesh.vertex_count;
    for (int32_t i = 0; i < 5; ++i) {
      mesh.addVertex20(v[i], distance.texCoordAt(v[i], nullptr, sides[i], kTexModeRunning));
    }
    mesh.addJoinIndexes(kJoinIndexes);
    dir = q - p;
    n1 = n2;
    p = q;
  }

  left_edge.push(p.x + n1.x * w, p.y + n1.y * w, 0.0f);
  right_edge.push(p.x - n1.x * w, p.y - n1.y * w, 0.0f);
  distance.addSegment(p - dir, p);
  EmitLastEdgeQuad(this, kTexModeRunning);
  BuildCapIfEnabled(p, dir, false, line_flag, line_index);
}

void MeshBuilderBase::BuildSteppedLine(int32_t start, int32_t count, bool) {
  distance.distance = 0;
  distance.total_length = 0;
  const float repeat = distance.repeat_length;
  if (!(repeat > 0.0f)) return;
  const float w = half_width;
  const int32_t last = start + count - 1;
  Vector3f s = Point(start);
  int32_t from = start;
  for (;;) {
    // The first point at least half a repeat from S, or the line's end.
    int32_t h = from;
    float g = 0;
    bool end_reached = false;
    for (int32_t k = 1;; ++k) {
      h = from + k < last ? from + k : last;
      g = Length3(Point(h) - s) / repeat;
      if (g >= kSteppedHalfRepeat) break;
      if (h == last) {
        end_reached = true;
        break;
      }
    }
    const Vector3f hp = Point(h);
    const Vector3f n = NormalOf(Vector3f(hp.x - s.x, hp.y - s.y, 0.0f));
    left_edge.push(s.x + n.x * w, s.y + n.y * w, 0.0f);
    right_edge.push(s.x - n.x * w, s.y - n.y * w, 0.0f);
    // Counts the whole half repeats that fit: a repeat of 10 and a distance of 27 give g = 2.7 and
    // 5 steps, so the quad ends 25 from s.
    int32_t steps = static_cast<int32_t>(truncf(2.0f * g));
    // A rest at the line's end above the share still gets one half repeat, which reaches past the
    // last point; a smaller one is left out.
    if (end_reached && steps == 0) steps = g > kSteppedRestShare ? 1 : 0;
    if (steps > 0) {
      const Vector3f e = s + Normalized(hp - s) * (repeat * static_cast<float>(steps) * kSteppedHalfRepeat);
      left_edge.push(e.x + n.x * w, e.y + n.y * w, 0.0f);
      right_edge.push(e.x - n.x * w, e.y - n.y * w, 0.0f);
      distance.addSegment(s, e);
      EmitLastEdgeQuad(this, kTexModeFromZero);
      s = e;
    }
    if (end_reached) return;
    // The next stretch starts at e, not at the point h, so the piece cut off is measured again. If
    // h is already the last point, one more pass deals with the rest.
    from = h;
  }
}

}  // namespace maco
