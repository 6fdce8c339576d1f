/*
 * Strokes stored polylines into triangles whose vertices carry a position and an extrusion, the
 * offset across the line scaled by the half width. BuildLineMiter and BuildSegmentsBevel write
 * vertices straight into the mesh, while BuildLine3D and the 3D caps go through the Emit hooks, so
 * a derived class can change the vertex layout without touching the geometry. Two pieces of state
 * are shared: `distance`, which the line builders restart and then read for texture coordinates,
 * and mesh.group_offset, which is set before a group's vertices are added so that its indices can
 * count from 0.
 */
#include "map_base/geometry/line/line_mesh_builder.h"

#include <math.h>

#include "map_base/geometry/line/line_globe_development.h"
#include "map_base/geometry/line/line_vector_math.h"
#include "map_base/mesh/line_builder_constants.h"

namespace maco {

using vitrel::Vector2f;
using vitrel::Vector3f;
using line_math::kSideLeft;
using line_math::kSideRight;
using line_math::kTexModeRunning;
using line_math::kFanQuadIndexes;
using line_math::Cross2;
using line_math::Length3;
using line_math::Normalized;
using line_math::NormalOf;

namespace {

constexpr uint16_t kPairQuadIndexes[kMeshQuadIndexCount] = {0, 1, 3, 2, 0, 3};
// Vertices 0 and 1 are the previous left and right pair. A bevel adds three more, ordered so that
// the last two are again left and right, which lets the next quad start at vertex_count - 2.
constexpr uint16_t kLeftBevelIndexes[kMeshJoinIndexCount] = {0, 1, 2, 2, 1, 4, 3, 2, 4};
constexpr uint16_t kRightBevelIndexes[kMeshJoinIndexCount] = {0, 1, 3, 3, 1, 2, 3, 2, 4};
// Serves both turn directions: 0 to 3 form the segment's quad, and 2, 3, 4 fill the bevel between
// the inner mitre corner and the two outer corners.
constexpr uint16_t kJoinIndexes[kMeshJoinIndexCount] = {0, 1, 2, 2, 1, 3, 2, 3, 4};
constexpr uint16_t kEndQuadIndexes[kMeshQuadIndexCount] = {0, 1, 2, 2, 1, 3};
constexpr uint16_t kCapIndexes[kMeshQuadIndexCount] = {0, 1, 2, 1, 3, 2};

// A cap's unit direction: the line's end direction, turned back in the
// plane at the line's start.
Vector3f CapDirection(Vector3f direction, bool at_start) {
  if (at_start) {
    direction.x = -direction.x;
    direction.y = -direction.y;
  }
  return Normalized(direction);
}

}  // namespace

LineMeshBuilder::LineMeshBuilder() : MeshBuilderBase(true) {
  extra_points_a.init();
  extra_points_b.init();
}

LineMeshBuilder::~LineMeshBuilder() = default;

void LineMeshBuilder::Reset() {
  MeshBuilderBase::Reset();
  extra_points_a.clear();
  extra_points_b.clear();
}

void LineMeshBuilder::ResetLineState() {
  MeshBuilderBase::ResetLineState();
  extra_points_a.clear();
  extra_points_b.clear();
}

float LineMeshBuilder::CapFactor() const { return always_cap_start != 0 ? kCapFactorAlwaysStart : kCapFactorFlagged; }

void LineMeshBuilder::ApplyFixedZ(Vector3f* vectors, int32_t n) const {
  // With a zero, negative or NaN fixed_z the z values stay as computed.
  if (!(fixed_z > 0.0f)) return;
  for (int32_t i = 0; i < n; ++i) vectors[i].z = fixed_z;
}

void LineMeshBuilder::ResetDistances() {
  distance.distance = 0;
  distance.total_length = 0;
}

int32_t LineMeshBuilder::ShortSegmentHook(int32_t, int32_t) const { return 0; }

// ---------------------------------------------------------------------------
// Emit hooks

void LineMeshBuilder::EmitJoinVertices(const Vector3f* positions, const Vector3f* extrusions, const Vector2f* texcoords,
                                       int32_t) {
  // BuildLine3D indexes these by kJoinIndexes right after the call, so an override has to add the
  // same five in the same order. The argument ignored here is an input point index, for layouts
  // that store per-point data.
  for (int32_t i = 0; i < 5; ++i) mesh.addVertex32(positions[i], texcoords[i], extrusions[i]);
}

void LineMeshBuilder::EmitVertex(const Vector3f& position, const Vector3f& extrusion, const Vector2f& texcoord) {
  mesh.addVertex32(position, texcoord, extrusion);
}

void LineMeshBuilder::EmitScalarVertex(const Vector3f& position, const Vector3f& extrusion, const Vector2f& texcoord,
                                       float scalar) {
  mesh.addVertex36Scalar(position, texcoord, extrusion, scalar);
}

void LineMeshBuilder::EmitEndQuadVertices(const Vector3f* positions, const Vector3f* extrusions,
                                          const Vector2f* texcoords, int32_t) {
  for (int32_t i = 0; i < 4; ++i) mesh.addVertex32(positions[i], texcoords[i], extrusions[i]);
}

void LineMeshBuilder::EmitVertices(const Vector3f* positions, const Vector3f* extrusions, const Vector2f* texcoords,
                                   int32_t, int32_t count_a, int32_t count_b, int32_t count_c, int32_t) {
  const int32_t n = count_a + count_b + count_c;
  for (int32_t i = 0; i < n; ++i) mesh.addVertex32(positions[i], texcoords[i], extrusions[i]);
}

void LineMeshBuilder::EmitQuadVertices(const Vector3f* positions, const Vector3f* extrusions, const Vector2f* texcoords,
                                       int32_t) {
  for (int32_t i = 0; i < 4; ++i) mesh.addVertex32(positions[i], texcoords[i], extrusions[i]);
}

// ---------------------------------------------------------------------------
// Queries

bool LineMeshBuilder::ShouldSkipPoint(const MeshVertexArray& pts, int32_t end, int32_t previous_index,
                                      int32_t index) const {
  // Point 0 and the point just before `end` are never skipped, which also keeps index + 1 inside
  // the range read below.
  if (index < 1 || index >= end - 1) return false;
  const Vector3f to_point = pts.points[index] - pts.points[previous_index];
  const Vector3f to_next = pts.points[index + 1] - pts.points[index];
  const float d = Length3(to_point);
  const float e = Length3(to_next);
  if (d <= kLineZeroLength || e <= kLineZeroLength) return true;
  // From here a point is dropped only if it is both close and nearly in line: with half_width 5, a
  // step of 3 that turns 2 degrees goes, while the same step turning 30 degrees stays.
  if (!(d < half_width)) return false;
  const Vector3f a = Normalized(to_point);
  const Vector3f b = Normalized(to_next);
  return a.x * b.x + a.y * b.y > kCos5DegreesF;
}

bool LineMeshBuilder::IsShortSegment(const Vector3f& a, const Vector3f& b) const {
  const Vector3f d = a - b;
  const double length =
      sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y + static_cast<double>(d.z) * d.z);
  return static_cast<double>(half_width) * kShortSegmentShare > length;
}

// Searches forward for the first point farther than kLineZeroLength from the line's first point,
// so leading repeats are passed over. A negative index means the last line. `valid` is 1 even for
// a missing or empty line; `found` tells whether the direction can be used.
void LineMeshBuilder::StartDirection(int32_t line_index, LineEndDirection* out) const {
  *out = LineEndDirection();
  out->valid = 1;
  const int32_t li = line_index < 0 ? LineCount() - 1 : line_index;
  if (li < 0 || li >= LineCount() || line_counts[li] <= 0) return;
  const int32_t first = line_starts[li];
  out->point = Point(first);
  for (int32_t j = first + 1; j < first + line_counts[li]; ++j) {
    const Vector3f d = Point(j) - out->point;
    const float length = Length3(d);
    if (length > kLineZeroLength) {
      out->direction = d * (1.0f / length);
      out->found = 1;
      return;
    }
  }
}

void LineMeshBuilder::EndDirection(int32_t line_index, LineEndDirection* out) const {
  *out = LineEndDirection();
  out->valid = 1;
  const int32_t li = line_index < 0 ? LineCount() - 1 : line_index;
  if (li < 0 || li >= LineCount() || line_counts[li] <= 0) return;
  const int32_t first = line_starts[li];
  const int32_t last = first + line_counts[li] - 1;
  out->point = Point(last);
  // Each distance is taken from the last point, not between neighbours, so a tail of tiny steps
  // still gives a direction once it reaches far enough. The result points forward along the line.
  for (int32_t j = last - 1; j >= first; --j) {
    const Vector3f d = out->point - Point(j);
    const float length = Length3(d);
    if (length > kLineEndDirectionZeroLength) {
      out->direction = d * (1.0f / length);
      out->found = 1;
      return;
    }
  }
}

// Gives the tangent of half the turn between the unit vectors a and b, capped at maximum. s is the
// cosine of the half turn. For a right-angle turn both roots are 0.707 and the result is 1; going
// straight on gives 0; near a reversal s approaches 0, and returning maximum avoids the division.
float LineMeshBuilder::MiterTangent(const Vector3f& a, const Vector3f& b, float maximum) const {
  const float c = -(a.x * b.x + a.y * b.y);
  const float s = sqrtf(fmaxf(0.0f, 0.5f - 0.5f * c));
  if (s < kMiterTangentMinSine) return maximum;
  const float t = sqrtf(fmaxf(0.0f, 0.5f + 0.5f * c)) / s;
  return fminf(t, maximum);
}

Vector2f LineMeshBuilder::RoundTexCoord(const Vector3f& point, Vector2f* out, int32_t side, int32_t flag,
                                        int32_t mode) const {
  if (distance.distance_mode != 0 || flag == 0) return distance.texCoordAt(point, out, side, mode);
  // Moves from the middle of the texture strip towards one edge by reach: with u_left 0, u_right 1
  // and a reach of 0.8, side 0 gives 0.9 and the other side 0.1.
  const float reach = narrow_round_parts != 0 ? kRoundNarrowing : 1.0f;
  const float x = side == 0 ? reach : -reach;
  Vector2f uv;
  uv.x = (distance.u_left + distance.u_right) * 0.5f + x * (distance.u_right - distance.u_left) * 0.5f;
  uv.y = (distance.v_left + distance.v_right) * 0.5f + x * (distance.v_right - distance.v_left) * 0.5f;
  if (out != nullptr) *out = uv;
  return uv;
}

// ---------------------------------------------------------------------------
// Caps

void LineMeshBuilder::BuildCap(const Vector3f& point, const Vector3f& direction, bool at_start, bool, int32_t,
                               float factor) {
  const Vector3f d = CapDirection(direction, at_start);
  Vector3f side = Vector3f(d.y, -d.x, 0.0f) * half_width;
  // The reversed d at the start would swap the sides. Negating keeps vertex 0 on the same side of
  // the line at both ends: for a line along +x, side is (0, -half_width) in both cases.
  if (at_start) side = -side;
  const Vector3f forward = d * (half_width * factor);
  const LineDistanceAccumulator& t = distance;
  mesh.group_offset = mesh.vertex_count;
  mesh.addVertex24(point, {t.cap_u0, t.cap_v0}, side);
  mesh.addVertex24(point, {t.cap_u1, t.cap_v0}, -side);
  mesh.addVertex24(point, {t.cap_u0, t.cap_v1}, side + forward);
  mesh.addVertex24(point, {t.cap_u1, t.cap_v1}, -side + forward);
  mesh.addQuadIndexes(kCapIndexes);
}

void LineMeshBuilder::BuildCapQuad3D(const Vector3f& point, const Vector3f& direction, bool at_start, bool, int32_t,
                                     int32_t point_index, float factor) {
  const Vector3f d = CapDirection(direction, at_start);
  // Each side takes its own half width, while the depth of the cap in the plane comes from
  // half_width and factor.
  Vector3f left = Vector3f(d.y, -d.x, 0.0f) * half_width_left;
  Vector3f right = Vector3f(-d.y, d.x, 0.0f) * half_width_right;
  if (at_start) {
    left = -left;
    right = -right;
  }
  const Vector3f forward(d.x * half_width * factor, d.y * half_width * factor, d.z);
  const Vector3f positions[4] = {point, point, point, point};
  Vector3f extrusions[4] = {left, right, left + forward, right + forward};
  ApplyFixedZ(extrusions, 4);
  const LineDistanceAccumulator& t = distance;
  const Vector2f texcoords[4] = {
      {t.cap_u0, t.cap_v0}, {t.cap_u1, t.cap_v0}, {t.cap_u0, t.cap_v1}, {t.cap_u1, t.cap_v1}};
  mesh.group_offset = mesh.vertex_count;
  EmitQuadVertices(positions, extrusions, texcoords, point_index);
  mesh.addQuadIndexes(kCapIndexes);
}

void LineMeshBuilder::SquareCap3D(const Vector3f& position, const Vector3f& normal, int32_t point_index, int32_t side,
                                  float scale) {
  mesh.group_offset = mesh.vertex_count;
  const float s = (side & 1) != 0 ? -1.0f : 1.0f;
  Vector3f e[4];
  e[0] = normal * (-s * half_width_left);
  e[3] = normal * (s * half_width_right);
  const Vector3f f = Vector3f(-normal.y, normal.x, 0.0f) * ((half_width_left + half_width_right) * scale);
  e[1] = e[0] + f;
  e[2] = e[3] + f;
  // Each opposite pair is centred on its middle, so that asymmetric widths
  // stay exact.
  const Vector3f near_mid = (e[0] + e[3]) * 0.5f;
  const Vector3f far_mid = (e[1] + e[2]) * 0.5f;
  const Vector3f positions[4] = {position + near_mid, position + far_mid, position + far_mid, position + near_mid};
  // With half widths 1 and 3 and an even side, e[0] is -1 and e[3] is 3 along the normal. Their
  // middle, 1, has moved into the position, leaving -2 and 2, so position plus extrusion still
  // gives the same corners.
  e[0] = e[0] - near_mid;
  e[3] = e[3] - near_mid;
  e[1] = e[1] - far_mid;
  e[2] = e[2] - far_mid;
  ApplyFixedZ(e, 4);
  const LineDistanceAccumulator& t = distance;
  const Vector2f texcoords[4] = {
      {t.cap_u0, t.cap_v0}, {t.cap_u0, t.cap_v1}, {t.cap_u1, t.cap_v1}, {t.cap_u1, t.cap_v0}};
  EmitVertices(positions, e, texcoords, point_index, 4, 0, 0, 0);
  mesh.addQuadIndexes(kFanQuadIndexes);
}

void LineMeshBuilder::RoundCap3D(const Vector3f& position, const Vector3f& normal, int32_t point_index, int32_t side,
                                 int32_t round) {
  if (round == 0) {
    SquareCap3D(position, normal, point_index, side, round_cap_scale);
    return;
  }
  // Narrowing applies only outside distance mode. The rim texture coordinate below is pulled in by
  // the same factor, so the texture keeps its scale across the narrower cap.
  const float narrow = distance.distance_mode == 0 && narrow_round_parts != 0 ? kRoundNarrowing : 1.0f;
  const float wl = half_width_left * narrow;
  const float wr = half_width_right * narrow;
  const float plus_width = (side & 1) != 0 ? wl : wr;
  const float minus_width = (side & 1) != 0 ? wr : wl;
  Vector3f e[kRoundCapVertices];
  e[1] = normal * plus_width;
  e[9] = normal * -minus_width;
  const Vector3f centre = (e[1] + e[9]) * 0.5f;
  // Unit directions from the normal through the forward direction to
  // -normal, each the normalised sum of its neighbours.
  Vector3f dirs[kRoundCapVertices];
  const Vector3f n = Normalized(Vector3f(normal.x, normal.y, 0.0f));
  dirs[1] = n;
  dirs[9] = -n;
  // Halving the half circle repeatedly gives directions 22.5 degrees apart without trigonometry.
  // The order matters: 5 comes before 3 and 7, and those before the even entries, as each reads
  // entries filled earlier.
  dirs[5] = Vector3f(-n.y, n.x, 0.0f);
  dirs[3] = Normalized(dirs[1] + dirs[5]);
  dirs[7] = Normalized(dirs[5] + dirs[9]);
  dirs[2] = Normalized(dirs[1] + dirs[3]);
  dirs[4] = Normalized(dirs[3] + dirs[5]);
  dirs[6] = Normalized(dirs[5] + dirs[7]);
  dirs[8] = Normalized(dirs[7] + dirs[9]);
  const float radius = (wl + wr) * 0.5f;
  // The arc runs round the midpoint of its two ends, so it meets e[1] and e[9] even with unequal
  // widths. With plus_width 3 and minus_width 1 the radius is 2 and centre lies 1 along the
  // normal: 1 + 2 = 3 and 1 - 2 = -1.
  for (int32_t k = 2; k <= 8; ++k) e[k] = dirs[k] * radius + centre;
  e[0] = centre;
  Vector3f positions[kRoundCapVertices];
  for (int32_t k = 0; k < kRoundCapVertices; ++k) {
    positions[k] = position + centre;
    e[k] = e[k] - centre;
  }
  const LineDistanceAccumulator& t = distance;
  const Vector2f left{t.u_left, t.v_left};
  const Vector2f right{t.u_right, t.v_right};
  const Vector2f middle{(left.x + right.x) * 0.5f, (left.y + right.y) * 0.5f};
  Vector2f rim = left;
  if (t.distance_mode == 0) {
    const float reach = narrow_round_parts != 0 ? kRoundNarrowing : 1.0f;
    rim = Vector2f{middle.x + (right.x - left.x) * 0.5f * reach, middle.y + (right.y - left.y) * 0.5f * reach};
  }
  Vector2f texcoords[kRoundCapVertices];
  texcoords[0] = middle;
  for (int32_t k = 1; k < kRoundCapVertices; ++k) texcoords[k] = rim;
  ApplyFixedZ(e, kRoundCapVertices);
  mesh.group_offset = mesh.vertex_count;
  EmitVertices(positions, e, texcoords, point_index, kRoundCapVertices, 0, 0, 0);
  mesh.reserveIndexRoom(3 * kRoundCapTriangles);
  for (int32_t k = 1; k <= kRoundCapTriangles; ++k) {
    mesh.addIndexWithOffset(0);
    mesh.addIndexWithOffset(k);
    mesh.addIndexWithOffset(k + 1);
  }
}

// ---------------------------------------------------------------------------
// Fans

void LineMeshBuilder::EmitFan(const Vector3f& position, const Vector2f& centre_texcoord, const Vector2f& rim_texcoord,
                              const Vector3f* extrusions, int32_t n) {
  // The n steps need n + 1 rim extrusions from the caller, so n + 2 vertices are added: 0 is the
  // centre and 1 to n + 1 the rim. Neighbouring triangles share a rim vertex.
  mesh.group_offset = mesh.vertex_count;
  EmitVertex(position, Vector3f(0.0f, 0.0f, fixed_z > 0.0f ? fixed_z : 0.0f), centre_texcoord);
  for (int32_t i = 0; i <= n; ++i) EmitVertex(position, extrusions[i], rim_texcoord);
  mesh.reserveIndexRoom(3 * n);
  for (int32_t i = 0; i < n; ++i) {
    mesh.addIndexWithOffset(i + 1);
    mesh.addIndexWithOffset(0);
    mesh.addIndexWithOffset(i + 2);
  }
}

void LineMeshBuilder::RoundFanArc(const Vector3f& position, const Vector3f& from_direction,
                                  const Vector3f& to_direction, int32_t side, const Vector2f& centre_texcoord,
                                  const Vector2f& rim_texcoord, Vector3f* extrusions, float radius) {
  const double angle = vitrel::Mathf::acos_(static_cast<double>(from_direction.x) * to_direction.x +
                                            static_cast<double>(from_direction.y) * to_direction.y);
  const int32_t steps = line_math::FanSteps(angle);
  const double step = ((side & 1) != 0 ? -angle : angle) / steps;
  extrusions[0] = from_direction * radius;
  for (int32_t i = 1; i < steps; ++i) extrusions[i] = line_math::Rotate2(extrusions[i - 1], step);
  // The end is set from to_direction rather than by one more rotation, so rounding in the chained
  // steps cannot leave a gap there. The extrusions buffer must have room for steps + 1 entries.
  extrusions[steps] = to_direction * radius;
  ApplyFixedZ(extrusions, steps + 1);
  EmitFan(position, centre_texcoord, rim_texcoord, extrusions, steps);
}

void LineMeshBuilder::QuarterFan(const Vector3f& position, const Vector3f& from_direction, int32_t side,
                                 const Vector2f& centre_texcoord, const Vector2f& rim_texcoord, Vector3f* extrusions,
                                 float radius) {
  const float sine = (side & 1) != 0 ? -kSin22_5Degrees : kSin22_5Degrees;
  extrusions[0] = from_direction * radius;
  for (int32_t i = 1; i <= kQuarterFanSteps; ++i) {
    const Vector3f& p = extrusions[i - 1];
    // Turns the previous entry by a fixed 22.5 degrees, so no angle is computed and no end
    // direction is needed. z is written as 0 here, which is why ApplyFixedZ follows the loop.
    extrusions[i] = Vector3f(p.x * kCos22_5Degrees - p.y * sine, p.x * sine + p.y * kCos22_5Degrees, 0.0f);
  }
  ApplyFixedZ(extrusions, kQuarterFanSteps + 1);
  EmitFan(position, centre_texcoord, rim_texcoord, extrusions, kQuarterFanSteps);
}

void LineMeshBuilder::RoundFanBetween(const Vector3f& position, const Vector3f& from_direction,
                                      const Vector3f& to_direction, int32_t side, const Vector2f& texcoord,
                                      int32_t centre_vertex, float radius, float scalar, int32_t start_vertex) {
  FanBetween(position, from_direction, to_direction, side, texcoord, centre_vertex, radius, scalar, start_vertex, true);
}

// Grows a fan from vertices already in the mesh: start_vertex and centre_vertex are indexed
// without the group offset, and only the rim after the start is added. With three steps the
// triangles are (start, centre, 0), (0, centre, 1) and (1, centre, 2): three new vertices for nine
// indices. Without scalar_vertices the scalar is ignored.
void LineMeshBuilder::FanBetween(const Vector3f& position, const Vector3f& from_direction, const Vector3f& to_direction,
                                 int32_t side, const Vector2f& texcoord, int32_t centre_vertex, float radius,
                                 float scalar, int32_t start_vertex, bool scalar_vertices) {
  const double angle = vitrel::Mathf::acos_(static_cast<double>(from_direction.x) * to_direction.x +
                                            static_cast<double>(from_direction.y) * to_direction.y);
  const int32_t steps = line_math::FanSteps(angle);
  const double step = ((side & 1) != 0 ? -angle : angle) / steps;
  const float z = fixed_z > 0.0f ? fixed_z : 0.0f;
  mesh.group_offset = mesh.vertex_count;
  const Vector3f first = from_direction * radius;
  for (int32_t i = 1; i <= steps; ++i) {
    Vector3f e;
    if (i < steps) {
      // Each step turns from the first direction, so rounding does not build up along the rim.
      e = line_math::Rotate2(first, step * i);
      e.z = z;
    } else {
      e = to_direction * radius;
      if (fixed_z > 0.0f) e.z = fixed_z;
    }
    if (scalar_vertices) {
      EmitScalarVertex(position, e, texcoord, scalar);
    } else {
      EmitVertex(position, e, texcoord);
    }
  }
  mesh.reserveIndexRoom(3 * steps);
  mesh.addIndex(start_vertex);
  mesh.addIndex(centre_vertex);
  mesh.addIndexWithOffset(0);
  for (int32_t i = 0; i + 1 < steps; ++i) {
    mesh.addIndexWithOffset(i);
    mesh.addIndex(centre_vertex);
    mesh.addIndexWithOffset(i + 1);
  }
}

// ---------------------------------------------------------------------------
// Mitred lines

void LineMeshBuilder::BuildLineMiter(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  ResetDistances();
  const float w = half_width;
  const Vector3f p0 = Point(start);
  // The second point is read at once, so count must be at least 2.
  Vector3f p = Point(start + 1);
  Vector3f dir = p - p0;
  const float factor = CapFactor();
  // The start cap comes before the first edge pair because the loop looks for its previous pair at
  // vertex_count - 2; cap vertices added after the pair would be taken for the line's edge.
  if (cap_style == 1 && (always_cap_start != 0 || line_flag)) BuildCap(p0, dir, true, line_flag, line_index, factor);
  Vector3f n1 = NormalOf(dir);
  mesh.group_offset = mesh.vertex_count;
  mesh.addVertex24(p0, distance.texCoordAt(p0, nullptr, kSideLeft, kTexModeRunning), n1 * w);
  mesh.addVertex24(p0, distance.texCoordAt(p0, nullptr, kSideRight, kTexModeRunning), -(n1 * w));

  for (int32_t k = start + 2; k < start + count; ++k) {
    const Vector3f q = Point(k);
    const Vector3f n2 = NormalOf(q - p);
    const float c = Vector3f::Dot(n1, n2);
    // Skipping leaves p, dir and n1 as they were, so the next point is joined from the same p.
    // Without the test, c at -1 would make the divisor below zero.
    if (fabsf(-1.0f - c) <= kLineReversalTolerance) continue;  // an exact reversal
    // c is the cosine of the turn, so the mitre length is w over the cosine of half the turn: 1.41
    // w at 90 degrees and 2 w at 120.
    const Vector3f m = Normalized(n1 + n2) * (w / sqrtf(c * 0.5f + 0.5f));
    distance.addSegment(p - dir, p);
    mesh.group_offset = mesh.vertex_count - 2;
    const Vector2f tex_left = distance.texCoordAt(p, nullptr, kSideLeft, kTexModeRunning);
    const Vector2f tex_right = distance.texCoordAt(p, nullptr, kSideRight, kTexModeRunning);
    // Up to 90 degrees both sides get a mitre. Sharper turns keep it only on the inner side; the
    // outer side takes two plain corners, so it cannot grow into a spike.
    if (c >= 0.0f) {
      mesh.addVertex24(p, tex_left, m);
      mesh.addVertex24(p, tex_right, -m);
      mesh.addQuadIndexes(kPairQuadIndexes);
    } else if (Cross2(n1, n2) > 0.0) {
      mesh.addVertex24(p, tex_left, n1 * w);
      mesh.addVertex24(p, tex_left, n2 * w);
      mesh.addVertex24(p, tex_right, -m);
      mesh.addJoinIndexes(kLeftBevelIndexes);
    } else {
      mesh.addVertex24(p, tex_right, -(n1 * w));
      mesh.addVertex24(p, tex_left, m);
      mesh.addVertex24(p, tex_right, -(n2 * w));
      mesh.addJoinIndexes(kRightBevelIndexes);
    }
    dir = q - p;
    n1 = n2;
    p = q;
  }

  distance.addSegment(p - dir, p);
  mesh.group_offset = mesh.vertex_count - 2;
  mesh.addVertex24(p, distance.texCoordAt(p, nullptr, kSideLeft, kTexModeRunning), n1 * w);
  mesh.addVertex24(p, distance.texCoordAt(p, nullptr, kSideRight, kTexModeRunning), -(n1 * w));
  mesh.addQuadIndexes(kPairQuadIndexes);
  if (cap_style == 1) BuildCap(p, dir, false, line_flag, line_index, factor);
}

// Returns false both for an empty build and for one over the limit; too_large tells them apart.
// The limit is tested on the finished mesh, and exactly max_vertices still passes.
bool LineMeshBuilder::BuildRuns(LineGlobeDevelopment* globe, int32_t max_vertices, bool* too_large) {
  *too_large = false;
  mesh.clear();
  if (globe != nullptr) globe->Develop(points, line_starts, line_counts);
  BuildJoined();
  // The original points go back even if the mesh is dropped below, and Restore precedes Clear
  // because it reads the frames.
  if (globe != nullptr && globe->Active()) {
    globe->Restore(points);
    globe->Clear();
  }
  if (mesh.vertex_count > max_vertices) {
    *too_large = true;
    mesh.clear();
  }
  return HasVertices();
}

void LineMeshBuilder::BuildMitredLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  const uint8_t round = round_joins;
  round_joins = 0;
  // The qualified name runs this class's version even where a derived class overrides BuildLine3D,
  // and round_joins at 0 keeps it off the round-join path. The flag is put back for later lines.
  LineMeshBuilder::BuildLine3D(start, count, line_flag, line_index);
  round_joins = round;
}

// Unlike BuildLineMiter, this shares no vertices between joins: each group repeats the two corners
// where its segment began, so an Emit hook can give them data of their own. Accepted turns are
// bevelled on the outer side however slight they are.
void LineMeshBuilder::BuildLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  if (round_joins != 0) {
    BuildRoundJoinLine(start, count, line_flag, line_index, 1);
    return;
  }
  ResetDistances();
  const float wl = half_width_left;
  const float wr = half_width_right;
  const Vector3f p0 = Point(start);
  Vector3f p = Point(start + 1);
  Vector3f dir = p - p0;
  Vector3f n1 = NormalOf(dir);
  const float factor = CapFactor();
  if (cap_style == 1 && (always_cap_start != 0 || line_flag)) {
    BuildCapQuad3D(p0, dir, true, line_flag, line_index, start, factor);
  }
  Vector3f left_pos = p0, right_pos = p0;
  Vector3f left_ext = n1 * wl, right_ext = -(n1 * wr);
  ApplyFixedZ(&left_ext, 1);
  ApplyFixedZ(&right_ext, 1);
  const int32_t last = start + count - 1;
  for (int32_t k = start + 2; k <= last; ++k) {
    // Without skipped points, k - 2 is where the segment starts and k - 1 is p, so one index
    // stands for corners at both. The end quad's last - 1 follows the same rule.
    const int32_t point_index = k - 2;
    const Vector3f q = Point(k);
    const Vector3f n2 = NormalOf(q - p);
    const float c = Vector3f::Dot(n1, n2);
    if (fabsf(-1.0f - c) <= kLineReversalTolerance) continue;
    const Vector3f m = Normalized(n1 + n2);
    const float stretch = 1.0f / sqrtf(c * 0.5f + 0.5f);
    const bool left_turn = Cross2(n1, n2) > 0.0;
    const Vector3f positions[5] = {left_pos, right_pos, p, p, p};
    Vector3f ext[5] = {left_ext, right_ext, {}, {}, {}};
    if (left_turn) {
      ext[2] = n1 * wl;
      ext[3] = -(m * (wr * stretch));
      ext[4] = n2 * wl;
    } else {
      ext[2] = m * (wl * stretch);
      ext[3] = -(n1 * wr);
      ext[4] = -(n2 * wr);
    }
    ApplyFixedZ(ext + 2, 3);
    distance.addSegment(p - dir, p);
    const int32_t sides[5] = {kSideLeft, kSideRight, kSideLeft, kSideRight, left_turn ? kSideLeft : kSideRight};
    Vector2f tex[5];
    // The lookup uses the displaced corner, not p as in BuildLineMiter, so the corners of one
    // point are looked up at different places.
    for (int32_t i = 0; i < 5; ++i)
      tex[i] = distance.texCoordAt(positions[i] + ext[i], nullptr, sides[i], kTexModeRunning);
    mesh.group_offset = mesh.vertex_count;
    EmitJoinVertices(positions, ext, tex, point_index);
    mesh.addJoinIndexes(kJoinIndexes);
    // The next segment starts at the bevel's second corner on the outer side and at the shared
    // mitre corner on the inner side.
    if (left_turn) {
      left_ext = ext[4];
      right_ext = ext[3];
    } else {
      left_ext = ext[2];
      right_ext = ext[4];
    }
    left_pos = right_pos = p;
    dir = q - p;
    n1 = n2;
    p = q;
  }
  distance.addSegment(p - dir, p);
  const Vector3f positions[4] = {left_pos, right_pos, p, p};
  Vector3f ext[4] = {left_ext, right_ext, n1 * wl, -(n1 * wr)};
  ApplyFixedZ(ext + 2, 2);
  const int32_t sides[4] = {kSideLeft, kSideRight, kSideLeft, kSideRight};
  Vector2f tex[4];
  for (int32_t i = 0; i < 4; ++i)
    tex[i] = distance.texCoordAt(positions[i] + ext[i], nullptr, sides[i], kTexModeRunning);
  mesh.group_offset = mesh.vertex_count;
  EmitEndQuadVertices(positions, ext, tex, last - 1);
  mesh.addQuadIndexes(kEndQuadIndexes);
  if (cap_style == 1) BuildCapQuad3D(p, dir, false, line_flag, line_index, last, factor);
}

// Draws each segment as a rectangle of its own and fills the outer notch at a joint with one
// triangle; on the inner side the rectangles simply overlap. Fewer than two points give nothing.
void LineMeshBuilder::BuildSegmentsBevel(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  ResetDistances();
  const float w = half_width;
  const Vector2f tex_left{distance.u_left, distance.v_left};
  const Vector2f tex_right{distance.u_right, distance.v_left};
  const Vector2f tex_centre{(distance.u_left + distance.u_right) * 0.5f, distance.v_left};
  const float factor = CapFactor();
  const int32_t end = start + count;
  Vector3f s1;
  for (int32_t k = start; k + 1 < end; ++k) {
    const Vector3f p = Point(k);
    const Vector3f q = Point(k + 1);
    if (k == start) {
      if (cap_style == 1 && (always_cap_start != 0 || line_flag)) {
        BuildCap(p, q - p, true, line_flag, line_index, factor);
      }
      s1 = NormalOf(q - p) * w;
    }
    mesh.group_offset = mesh.vertex_count;
    mesh.addVertex24(p, tex_left, s1);
    mesh.addVertex24(p, tex_right, -s1);
    mesh.addVertex24(q, tex_right, -s1);
    mesh.addVertex24(q, tex_left, s1);
    mesh.addQuadIndexes(kFanQuadIndexes);
    if (k + 2 < end) {
      const Vector3f r = Point(k + 2);
      const Vector3f s2 = NormalOf(r - q) * w;
      mesh.addVertex24(q, tex_centre, Vector3f());
      // Vertices 0 to 3 are the rectangle, 4 is the centre at q and 5 the next segment's outer
      // corner. When the cross product is 0, for a point in line or an exact reversal, the other
      // branch adds a triangle without area.
      if (Cross2(s1, s2) > 0.0) {
        mesh.addVertex24(q, tex_left, s2);
        mesh.addIndexWithOffset(3);
        mesh.addIndexWithOffset(4);
        mesh.addIndexWithOffset(5);
      } else {
        mesh.addVertex24(q, tex_right, -s2);
        mesh.addIndexWithOffset(4);
        mesh.addIndexWithOffset(2);
        mesh.addIndexWithOffset(5);
      }
      s1 = s2;
    } else if (cap_style == 1) {
      BuildCap(q, q - p, false, line_flag, line_index, factor);
    }
  }
}

}  // namespace maco
