// The segment-quad, round-join and ribbon builders of LineMeshBuilder.
#include <math.h>

#include <vector>

#include "map_base/core/camera/geometry_routines.h"
#include "map_base/geometry/line/line_mesh_builder.h"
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
using line_math::Dot2;
using line_math::Length3;
using line_math::Normalized;
using line_math::NormalOf;
using line_math::RightNormalOf;

namespace {

// The vertices come pair by pair, the previous pair as 0 and 1 and the new one as 2 and 3, so both
// triangles share the diagonal 1-2.
constexpr uint16_t kPlainJoinIndexes[kMeshQuadIndexCount] = {0, 1, 2, 1, 3, 2};
// Here the four vertices run round the quad's edge instead (previous pair, then the end pair
// swapped), so the shared diagonal is 1-3. The two tables cannot be exchanged without reordering
// the vertices.
constexpr uint16_t kClosingIndexes[kMeshQuadIndexCount] = {3, 0, 1, 3, 1, 2};
// Vertices of the largest round join: the previous pair and ten pairs.
constexpr int32_t kRoundJoinMaxVertices = 2 + 2 * kRoundJoinMaxPairs;

// Judges the turn from a to b in the xy plane; z plays no part, so height differences along a line
// do not change which side counts as outer.
bool IsCcw(const Vector3f& a, const Vector3f& b) {
  return IsCounterClockwise(vitrel::Vector2f{a.x, a.y}, vitrel::Vector2f{b.x, b.y});
}

// The start of a run's build: the run's distances reset and the indexes of
// its kept points (points that ShouldSkipPoint passes over are left out).
// Fewer than two kept points leave nothing to build; a run of fewer than
// two points keeps none and resets nothing.
std::vector<int32_t> StartRun(LineMeshBuilder& builder, int32_t start, int32_t count) {
  std::vector<int32_t> kept;
  if (count < 2) return kept;
  builder.ResetDistances();
  const int32_t end = start + count;
  kept.push_back(start);
  for (int32_t j = start + 1; j < end; ++j) {
    // The comparison is with the last point that stayed, not with j - 1, so a chain of tiny steps
    // is measured as a whole and cannot be dropped one step at a time.
    if (!builder.ShouldSkipPoint(builder.points, end, kept.back(), j)) kept.push_back(j);
  }
  // A last point on top of the one before it adds no segment.
  while (kept.size() >= 2 && Length3(builder.points.points[kept.back()] -
                                     builder.points.points[kept[kept.size() - 2]]) <= kLineZeroLength) {
    // The second to last entry goes, so the run still ends on its own last point: {4, 6, 7} with 7
    // on top of 6 becomes {4, 7}. The test repeats because 7 may lie on 4 as well; then one entry
    // remains and the callers build nothing.
    kept.erase(kept.end() - 2);
  }
  return kept;
}

}  // namespace

void LineMeshBuilder::BuildSteppedLine(int32_t start, int32_t count, bool line_flag) {
  BuildSegmentQuads(start, count, line_flag);
}

void LineMeshBuilder::BuildRunningSteppedLine(int32_t start, int32_t count) {
  static constexpr uint16_t kSegmentIndexes[kMeshQuadIndexCount] = {0, 1, 2, 2, 1, 3};
  ResetDistances();
  // Unlike the builders that begin with StartRun, this one uses each input point as it stands.
  // Corners get no join geometry: neighbouring quads share just the centre-line point. A count of
  // 0 or 1 runs no iteration.
  for (int32_t k = start; k + 1 < start + count; ++k) {
    const Vector3f s = Point(k);
    const Vector3f e = Point(k + 1);
    const Vector3f n = NormalOf(e - s) * half_width;
    // Must come before the texCoordAt calls below, which read the running distance for both ends
    // of this segment.
    distance.addSegment(s, e);
    const Vector3f positions[4] = {s, s, e, e};
    const Vector3f extrusions[4] = {n, -n, n, -n};
    const Vector2f texcoords[4] = {distance.texCoordAt(s, nullptr, kSideLeft, kTexModeRunning),
                                   distance.texCoordAt(s, nullptr, kSideRight, kTexModeRunning),
                                   distance.texCoordAt(e, nullptr, kSideLeft, kTexModeRunning),
                                   distance.texCoordAt(e, nullptr, kSideRight, kTexModeRunning)};
    // The quad's indexes 0 to 3 are relative to group_offset, so it has to take the vertex count
    // before the four vertices are added.
    mesh.group_offset = mesh.vertex_count;
    // With back 0 the first two vertices belong to point k and the other two to point k + 1.
    EmitVertices(positions, extrusions, texcoords, k, 2, 2, 0, 0);
    mesh.addQuadIndexes(kSegmentIndexes);
  }
}

// ---------------------------------------------------------------------------
// Segment quads

void LineMeshBuilder::BuildSegmentQuads(int32_t start, int32_t count, bool) {
  const std::vector<int32_t> kept = StartRun(*this, start, count);
  if (kept.size() < 2) return;
  const float w = half_width;
  // The 24-byte layout is written straight into the mesh. Other layouts go through
  // EmitQuadVertices, so an override of that hook takes effect only for those.
  const bool plain = vertex_layout_id == kVertexLayoutPositionExtrusionUv;
  const float scale = distance.scale;
  auto emit_quad = [&](const Vector3f* positions, const Vector3f* ext, const Vector2f* tex, int32_t point_index) {
    mesh.group_offset = mesh.vertex_count;
    if (plain) {
      for (int32_t i = 0; i < 4; ++i) mesh.addVertex24(positions[i], tex[i], ext[i]);
    } else {
      EmitQuadVertices(positions, ext, tex, point_index);
    }
    mesh.addQuadIndexes(kFanQuadIndexes);
  };

  Vector3f s = Point(kept[0]);
  Vector3f e = Point(kept[1]);
  Vector3f u = Normalized(e - s);
  float d = Length3(e - s);
  Vector3f n(u.y, -u.x, 0.0f);
  float h = 0;  // summed length of the quads so far
  // Texture coordinates of a quad `length` long: along the line from the
  // running distance h (which then moves on), or the fixed v range.
  auto quad_tex = [&](float length, Vector2f* tex) {
    if (distance.distance_mode != 0) {
      // Example: scale 8, h = 16 and a quad 4 long give v from 2 to 2.5, and the next quad starts
      // at h = 20.
      tex[0] = {distance.u_left, h / scale};
      tex[1] = {distance.u_left, (h + length) / scale};
      tex[2] = {distance.u_right, (h + length) / scale};
      tex[3] = {distance.u_right, h / scale};
      h += length;
    } else {
      tex[0] = {distance.u_left, distance.v_left};
      tex[1] = {distance.u_left, distance.v_right};
      tex[2] = {distance.u_right, distance.v_right};
      tex[3] = {distance.u_right, distance.v_left};
    }
  };
  // The start extrusions: plain after the first segment and after a join
  // that was not nearly straight; else the continued mitre.
  Vector3f start_ext = n * w;
  for (size_t k = 1; k < kept.size(); ++k) {
    const bool has_next = k + 1 < kept.size();
    Vector3f v, n_next;
    float t = 0;
    bool side = false, nearly_straight = false;
    if (has_next) {
      const Vector3f r = Point(kept[k + 1]);
      v = Normalized(r - e);
      n_next = Vector3f(v.y, -v.x, 0.0f);
      // t is the tangent of half the turn: the share of the half width by which the outer edge
      // must grow and the inner edge shrink for the two segments to meet.
      t = MiterTangent(u, v, kSegmentQuadMaxTangent);
      side = Cross2(u, v) > 0.0;
      nearly_straight = Dot2(u, v) > kCos10DegreesF;
    }
    Vector3f end_ext = n * w;
    // Example: u = (1, 0), w = 2 and a left turn of 8 degrees give n = (0, -1) and t = 0.07, so
    // the +n corner moves 0.14 forward along u and the opposite corner 0.14 back.
    if (has_next && nearly_straight) end_ext = (side ? n + u * t : n - u * t) * w;
    Vector3f ext[4] = {start_ext, end_ext, -end_ext, -start_ext};
    ApplyFixedZ(ext, 4);
    // The quad's length on each side stays above 0.
    const float left_length = d + Dot2(end_ext - start_ext, u);
    const float right_length = d + Dot2(start_ext - end_ext, u);
    // On a segment shorter than its mitres, one long edge would run backwards and the quad would
    // cross itself; such a quad is left out. quad_tex is called inside the test, so h does not
    // move for it.
    if (left_length > 0.0f && right_length > 0.0f) {
      const Vector3f positions[4] = {s, e, e, s};
      Vector2f tex[4];
      quad_tex(d, tex);
      emit_quad(positions, ext, tex, kept[k - 1]);
    }
    if (!has_next) break;
    if (!nearly_straight) {
      // A join quad over the wedge between this segment's end and the next
      // one's start, ordered around the point.
      const Vector3f positions[4] = {e, e, e, e};
      Vector3f jext[4];
      if (side) {
        jext[0] = n * w;
        jext[1] = n_next * w;
        jext[2] = -(n_next * w);
        jext[3] = -(n * w);
      } else {
        jext[0] = n_next * w;
        jext[1] = n * w;
        jext[2] = -(n * w);
        jext[3] = -(n_next * w);
      }
      ApplyFixedZ(jext, 4);
      // The chord between the two segments' +n corners: a 90-degree turn with w = 2 gives 2 x
      // 1.414 = 2.83. In distance mode the texture advances by this much over the join.
      const float span = w * Length3(n - n_next);
      Vector2f tex[4];
      quad_tex(span, tex);
      emit_quad(positions, jext, tex, kept[k]);
      start_ext = n_next * w;
    } else {
      // The mitre continues: the side lengthened at this end starts back.
      start_ext = (side ? n_next - v * t : n_next + v * t) * w;
    }
    s = e;
    // Reading kept[k + 1] is within range because the last segment has already left the loop at
    // the break above.
    e = Point(kept[k + 1]);
    u = v;
    n = n_next;
    d = Length3(e - s);
  }
}

// ---------------------------------------------------------------------------
// Round joins

namespace {

// The kept points of a round-join line: segments shorter than 1e-8 are
// passed over.
std::vector<int32_t> KeptRoundJoinPoints(const LineMeshBuilder& builder, int32_t start, int32_t count) {
  // ShouldSkipPoint is not asked here; the join loop does its own thinning. When the last points
  // coincide, the earlier one stays, whereas StartRun keeps the later one.
  std::vector<int32_t> kept;
  for (int32_t j = start; j < start + count; ++j) {
    if (!kept.empty()) {
      const Vector3f d = builder.points.points[j] - builder.points.points[kept.back()];
      // The squares are summed in double so that lengths near the 1e-8 limit are not lost to float
      // rounding.
      const double length =
          sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y + static_cast<double>(d.z) * d.z);
      if (length < kLineTinyLength) continue;
    }
    kept.push_back(j);
  }
  return kept;
}

// The directions of the vertex pairs of a round join whose half turn has
// cosine c (below kCos5Degrees): the more the turn, the more pairs, from the
// first segment's normal n1 over the bisector (twice) to the second's n2.
// Returns the pair count; `bis` gets the bisector (the first direction,
// turned back, at a near reversal).
int32_t RoundJoinDirections(double c, bool turn_left, const Vector3f& u1, const Vector3f& n1, const Vector3f& n2,
                            Vector3f* bis, Vector3f dirs[kRoundJoinMaxPairs]) {
  // c belongs to half the turn, so the limits lie at turns of 50 and 90 degrees. A 60-degree turn
  // has c = 0.866 and gets 6 pairs, a 120-degree turn has c = 0.5 and gets 10, a 40-degree turn
  // gets 4.
  const int32_t pairs = c > kCos25Degrees   ? kRoundJoinPairsSmall
                        : c > kCos45Degrees ? kRoundJoinPairsMedium
                                            : kRoundJoinPairsLarge;
  *bis = c < kCos89_5Degrees ? (turn_left ? -u1 : u1) : Normalized(n1 + n2);
  const Vector3f b = *bis;
  if (pairs == kRoundJoinPairsSmall) {
    // The bisector stands twice so that the join splits into two equal halves of pairs / 2 pairs
    // each; AddRoundJoinTriangles leaves out the empty step between them.
    const Vector3f d[] = {n1, b, b, n2};
    for (int32_t i = 0; i < pairs; ++i) dirs[i] = d[i];
  } else if (pairs == kRoundJoinPairsMedium) {
    const Vector3f q1 = Normalized(n1 + b), q3 = Normalized(b + n2);
    const Vector3f d[] = {n1, q1, b, b, q3, n2};
    for (int32_t i = 0; i < pairs; ++i) dirs[i] = d[i];
  } else {
    const Vector3f q1 = Normalized(n1 + b), q3 = Normalized(b + n2);
    const Vector3f d[] = {n1, Normalized(n1 + q1), q1, Normalized(q1 + b),  b,
                          b,  Normalized(b + q3),  q3, Normalized(q3 + n2), n2};
    for (int32_t i = 0; i < pairs; ++i) dirs[i] = d[i];
  }
  return pairs;
}

// How far the inner corner of a round join is cut back (0 for square
// joins): the arc's centre moves to the inner side so that the first and
// last pair keep the exact widths.
double RoundJoinCutBack(int32_t round, double c, float len1, float len2, float wj, float inner_width) {
  if (round == 0) return 0;
  // Only half of the outgoing segment may be used up, while the incoming one counts in full.
  const double shorter = len1 < len2 * 0.5 ? len1 : len2 * 0.5;
  // c / sqrt(1 - c * c) is the cotangent of the half turn. Example with c = 0.707, len1 = 10, len2
  // = 12, wj = 4 and an inner width of 2: the shorter length is 6, so x = 6; the limit 2 x 0.5 /
  // 0.293 = 3.41 lowers it, and the inner width ends it at 2. The caller comes here only for c up
  // to kCos5Degrees, which keeps both divisors above 0.
  double x = shorter * c / sqrt(1.0 - c * c);
  const double limit = (wj * 0.5) * c * c / (1.0 - c);
  if (x > limit) x = limit;
  if (x > wj) x = wj;
  // Never past the inner edge (a join width above the inner half width
  // would fold the inner side over to the outer one).
  if (x > inner_width) x = inner_width;
  return x;
}

// The triangles of a round join of `pairs` pairs after the previous pair:
// the segment's quad to the first pair, then the strip between consecutive
// pairs (none between the two bisector pairs, and none between two inner
// vertices that sit on the centre); at most `limit` triangles.
void AddRoundJoinTriangles(MeshIndexArray& mesh, int32_t pairs, int32_t limit, bool turn_left, bool centred_middle,
                           bool inner_collapsed) {
  int32_t triangles = 0;
  auto tri = [&](int32_t i, int32_t j, int32_t k) {
    // The limit cuts from the end, so the order of the calls below matters: the segment's own quad
    // comes first and the later strip triangles go first when room runs out.
    if (triangles >= limit) return;
    mesh.addIndexWithOffset(i);
    mesh.addIndexWithOffset(j);
    mesh.addIndexWithOffset(k);
    ++triangles;
  };
  // An upper bound. Ten pairs add at most 2 + 2 x 8 = 18 triangles, while room for 22 is reserved.
  mesh.reserveIndexRoom(3 * (2 + 2 * pairs));
  tri(0, 1, 2);
  tri(1, 3, 2);
  const int32_t inner = turn_left ? 0 : 1;  // the inner vertex of a pair
  for (int32_t k = 0; k + 1 < pairs; ++k) {
    if (k == pairs / 2 - 1) continue;
    // Pair k occupies vertices 2 + 2k and 3 + 2k, after the previous pair at 0 and 1. For pair 1
    // of a left turn the inner vertex is 4 and the outer one 5.
    const int32_t o0 = 2 + 2 * k + (1 - inner), i0 = 2 + 2 * k + inner;
    const int32_t o1 = o0 + 2, i1 = i0 + 2;
    tri(o0, i0, o1);
    // Two inner vertices on the same spot would make the second triangle empty, so the step is a
    // single fan triangle.
    const bool both_centred = (centred_middle && k >= 1 && k + 1 <= pairs - 2) || inner_collapsed;
    if (both_centred) continue;
    if (centred_middle && k + 2 == pairs) {
      // From the centre to the last pair, whose two vertices lie on one
      // line through the centre.
      tri(i0, i1, o0);
    } else {
      tri(i0, i1, o1);
    }
  }
}

}  // namespace

LineMeshBuilder::RoundJoinPair LineMeshBuilder::MakeRoundJoinPair(const Vector3f& c, const Vector3f& a,
                                                                  const Vector3f& b) const {
  RoundJoinPair p;
  // Moving the position to the middle makes the two extrusions equal and opposite even for uneven
  // widths. With a = (0, 3) and b = (0, -1) the middle is (0, 1) and the extrusions are (0, 2) and
  // (0, -2); position plus extrusion still gives c + a and c + b.
  const Vector3f mid = (a + b) * 0.5f;
  p.position[0] = p.position[1] = c + mid;
  p.ext[0] = a - mid;
  p.ext[1] = b - mid;
  ApplyFixedZ(p.ext, 2);
  return p;
}

void LineMeshBuilder::EmitRoundJoinVertices(Vector3f* positions, Vector3f* ext, int32_t n, int32_t round,
                                            int32_t point_index, int32_t count_b, int32_t count_c, int32_t back) {
  // n may not exceed kRoundJoinMaxVertices, the size of this array. Vertices must alternate right,
  // left, since the side is taken from the parity of i, and the segment must already be in
  // distance.
  Vector2f tex[kRoundJoinMaxVertices];
  for (int32_t i = 0; i < n; ++i)
    tex[i] =
        RoundTexCoord(positions[i] + ext[i], nullptr, (i & 1) != 0 ? kSideLeft : kSideRight, round, kTexModeRunning);
  EmitVertices(positions, ext, tex, point_index, 2, count_b, count_c, back);
}

void LineMeshBuilder::BuildRoundJoinLine(int32_t start, int32_t count, bool line_flag, int32_t, int32_t round) {
  // Narrowing applies only to round joins outside distance mode. It scales all three widths
  // together, so the body, the joins and the cut-back limits stay in proportion.
  const bool narrow = !(round == 0 || distance.distance_mode != 0 || narrow_round_parts == 0);
  const float f = narrow ? kRoundNarrowing : 1.0f;
  const float wl = half_width_left * f;
  const float wr = half_width_right * f;
  const float wj = join_width * f;
  ResetDistances();
  std::vector<int32_t> kept = KeptRoundJoinPoints(*this, start, count);
  if (kept.size() < 2) return;

  auto unit = [&](size_t a, size_t b) { return Normalized(Point(kept[b]) - Point(kept[a])); };
  auto length = [&](size_t a, size_t b) { return Length3(Point(kept[b]) - Point(kept[a])); };
  // The sum of two unit vectors at the angle phi has length 2 cos(phi / 2), so a 90-degree turn
  // gives 1.414 / 2 = 0.707. The result runs from 1 for straight on to 0 for a full reversal.
  auto half_turn_cos = [](const Vector3f& u1, const Vector3f& u2) { return Length3(u1 + u2) * 0.5; };

  const Vector3f first_n = RightNormalOf(unit(0, 1));
  // The start cap also needs line_flag or always_cap_start; the end cap in EmitRoundJoinEnd
  // depends on cap_style alone.
  if (cap_style == 1 && (always_cap_start != 0 || line_flag)) RoundCap3D(Point(kept[0]), first_n, kept[0], 0, round);

  RoundJoinPair prev = MakeRoundJoinPair(Point(kept[0]), first_n * wr, first_n * -wl);
  size_t a = 0;
  size_t b = 1;
  Vector3f positions[kRoundJoinMaxVertices];
  Vector3f ext[kRoundJoinMaxVertices];
  // a is the point of the last pair built and b, which stays a + 1, the join in hand. Only b is
  // ever erased and the loop needs a point after it, so the first and last kept points survive.
  while (b + 1 < kept.size()) {
    const Vector3f u1 = unit(a, b);
    const Vector3f u2 = unit(b, b + 1);
    const float len1 = length(a, b);
    const float len2 = length(b, b + 1);
    const double c = half_turn_cos(u1, u2);
    // Drops a point between two short segments that turns by under 10 degrees, unless a subclass
    // holds on to it through ShortSegmentHook.
    bool drop = c > kCos5Degrees && len1 < wj * 0.5f && len2 < wj * 0.5f && ShortSegmentHook(kept[a], kept[b]) == 0;
    if (!drop && b + 2 < kept.size() && len2 < wj * 0.5f) {
      const double c_next = half_turn_cos(u2, unit(b + 1, b + 2));
      const double m = c < c_next ? c : c_next;
      // m is the cosine of the sharper of the two turns around a short outgoing segment. With wj =
      // 4 and m = 0.5 the bound is 4 / (1 + 2) = 1.33, so a segment of 1.2 loses its first point
      // and the two turns merge into one.
      drop = m < kCos25Degrees && wj / (4.0 * m * m + 2.0) > len2;
    }
    if (drop || Length3(Point(kept[b + 1]) - Point(kept[a])) < kLineTinyLength) {
      // After the erase b already names the following point, so it must not be advanced; the
      // directions and lengths are measured again from a.
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(b));
      continue;
    }
    const Vector3f pb = Point(kept[b]);
    const Vector3f n1 = RightNormalOf(u1);
    const Vector3f n2 = RightNormalOf(u2);
    // EmitVertices assigns its first vertices to point_index - back and the rest to point_index +
    // 1. For kept points 3 and 7 this passes 6 and back 3, which gives 3 and 7 although the points
    // between were dropped.
    const int32_t point_index = kept[b] - 1;
    const int32_t back = point_index - kept[a];
    distance.addSegment(Point(kept[a]), pb);
    // The previous pair is emitted again for each segment, because the triangles refer only to
    // vertices of their own group and the texture coordinates are computed afresh.
    positions[0] = prev.position[0];
    positions[1] = prev.position[1];
    ext[0] = prev.ext[0];
    ext[1] = prev.ext[1];
    mesh.group_offset = mesh.vertex_count;
    if (c > kCos5Degrees) {
      // Nearly straight: a plain quad to the mitred pair at the join.
      const Vector3f bis = Normalized(n1 + n2);
      // Along the bisector the edge lies 1 / c times the half width away; for a turn of 8 degrees
      // that is 1.0024.
      const float stretch = static_cast<float>(1.0 / c);
      const RoundJoinPair p = MakeRoundJoinPair(pb, bis * (wr * stretch), bis * (-wl * stretch));
      positions[2] = p.position[0];
      positions[3] = p.position[1];
      ext[2] = p.ext[0];
      ext[3] = p.ext[1];
      EmitRoundJoinVertices(positions, ext, 4, round, point_index, 2, 0, back);
      mesh.addQuadIndexes(kPlainJoinIndexes);
      prev = p;
      a = b;
      ++b;
      continue;
    }
    const bool turn_left = Cross2(u1, u2) > 0.0;
    Vector3f bis;
    Vector3f dirs[kRoundJoinMaxPairs];
    const int32_t pairs = RoundJoinDirections(c, turn_left, u1, n1, n2, &bis, dirs);
    const double x = RoundJoinCutBack(round, c, len1, len2, wj, turn_left ? wr : wl);
    const float xf = static_cast<float>(x);
    // The +d side of a pair is the inner side of a left turn.
    const float inner_sign = turn_left ? 1.0f : -1.0f;
    // The shift along the bisector has length x / c, so its part along either segment's normal is
    // x, which the radii below take off on the inner side and add on the outer. With c = 0.5 and x
    // = 1 the shift is 2, its part along n1 is 1, and the inner vertex lies at 1 + (width - 1),
    // the exact width. The x > 0 test also keeps a c of 0 out of the division.
    const Vector3f centre_shift = x > 0.0 ? bis * static_cast<float>(inner_sign * x / c) : Vector3f();
    float r_first = turn_left ? wr - xf : wr + xf;
    float r_second = turn_left ? wl + xf : wl - xf;
    // Outside distance mode the middle pairs of a round join put their inner vertex on the arc's
    // centre, which turns the strip into a fan. In distance mode the strip keeps its inner edge.
    const bool centred_middle = round != 0 && distance.distance_mode == 0;
    // A cut-back of the whole inner width puts every inner vertex on the
    // centre.
    const float inner_full = turn_left ? wr : wl;
    const bool inner_collapsed = (turn_left ? r_first : r_second) <= inner_full * kRoundJoinCollapsedShare;
    // Snapping a nearly vanished radius to exactly 0 makes the inner vertices coincide, which
    // AddRoundJoinTriangles relies on when it leaves out their triangles.
    if (inner_collapsed) (turn_left ? r_first : r_second) = 0;
    for (int32_t k = 0; k < pairs; ++k) {
      const bool middle = k > 0 && k + 1 < pairs;
      float rf = r_first, rs = r_second;
      if (middle && centred_middle) {
        if (turn_left) {
          rf = 0;
        } else {
          rs = 0;
        }
      }
      const RoundJoinPair p = MakeRoundJoinPair(pb, centre_shift + dirs[k] * rf, centre_shift - dirs[k] * rs);
      positions[2 + 2 * k] = p.position[0];
      positions[3 + 2 * k] = p.position[1];
      ext[2 + 2 * k] = p.ext[0];
      ext[3 + 2 * k] = p.ext[1];
      // The last pair follows n2 at the full widths, so the next segment's quad starts square to
      // its own direction.
      if (k + 1 == pairs) prev = p;
    }
    const int32_t n = 2 + 2 * pairs;
    EmitRoundJoinVertices(positions, ext, n, round, point_index, pairs, pairs, back);
    // n is more than the join can use, so it cuts nothing. The tighter limit applies only to
    // square joins that turn by more than 170 degrees.
    const int32_t limit = (round == 0 && c < kCos85Degrees) ? kSquareReversalTriangles : n;
    AddRoundJoinTriangles(mesh, pairs, limit, turn_left, centred_middle, inner_collapsed);
    a = b;
    ++b;
  }
  EmitRoundJoinEnd(kept, a, b, prev, wr, wl, round);
}

void LineMeshBuilder::EmitRoundJoinEnd(const std::vector<int32_t>& kept, size_t a, size_t b, const RoundJoinPair& prev,
                                       float wr, float wl, int32_t round) {
  // The closing quad to the last point.
  const Vector3f pl = Point(kept[b]);
  // The loop leaves a and b on the last two kept points, so this segment always exists, even for a
  // line without joins.
  const Vector3f last_n = RightNormalOf(Normalized(pl - Point(kept[a])));
  distance.addSegment(Point(kept[a]), pl);
  const RoundJoinPair end_pair = MakeRoundJoinPair(pl, last_n * wr, last_n * -wl);
  // The end pair goes in swapped, left before right, to match kClosingIndexes; the extrusions and
  // sides below must keep the same order.
  Vector3f positions[4] = {prev.position[0], prev.position[1], end_pair.position[1], end_pair.position[0]};
  Vector3f ext[4] = {prev.ext[0], prev.ext[1], end_pair.ext[1], end_pair.ext[0]};
  Vector2f tex[4];
  const int32_t sides[4] = {kSideRight, kSideLeft, kSideLeft, kSideRight};
  for (int32_t i = 0; i < 4; ++i)
    tex[i] = RoundTexCoord(positions[i] + ext[i], nullptr, sides[i], round, kTexModeRunning);
  mesh.group_offset = mesh.vertex_count;
  EmitVertices(positions, ext, tex, kept[b] - 1, 2, 2, 0, kept[b] - 1 - kept[a]);
  mesh.addQuadIndexes(kClosingIndexes);
  // Negating the normal turns the cap round, so it faces the opposite way along the line from the
  // start cap.
  if (cap_style == 1) RoundCap3D(pl, -last_n, kept[b], 1, round);
}

// ---------------------------------------------------------------------------
// Ribbons

bool LineMeshBuilder::BuildConnectedRibbons(int32_t flip_side, const LineEndDirection& before_first,
                                            const LineEndDirection& after_last, float scalar) {
  // before carries the end of one line to the next, while after looks ahead to the start of the
  // following line. The caller's values serve only at the two ends of the whole set.
  LineEndDirection before = before_first;
  for (int32_t i = 0; i < LineCount(); ++i) {
    ResetLineState();
    if (line_counts[i] >= 2) {
      LineEndDirection after = after_last;
      if (i + 1 < LineCount()) StartDirection(i + 1, &after);
      BuildRibbon(line_starts[i], line_counts[i], line_flags[i] != 0, flip_side, before, after, scalar);
    }
    // Runs for lines too short to build as well, so the next line is compared with its direct
    // predecessor and not with an older one.
    EndDirection(i, &before);
  }
  return HasVertices();
}

bool LineMeshBuilder::BuildCenteredRibbons() {
  for (int32_t i = 0; i < LineCount(); ++i) {
    ResetLineState();
    if (line_counts[i] >= 2) BuildCenteredRibbon(line_starts[i], line_counts[i], line_flags[i] != 0);
  }
  return HasVertices();
}

void LineMeshBuilder::BuildRibbon(int32_t start, int32_t count, bool line_flag, int32_t flip_side,
                                  const LineEndDirection& before, const LineEndDirection& after, float scalar) {
  const std::vector<int32_t> kept = StartRun(*this, start, count);
  if (kept.size() < 2) return;
  const float hw = half_width;
  // The lengths below are divided by hw. The negated test also turns away a NaN.
  if (!(hw > 0.0f)) return;
  const bool flip = (flip_side & 1) != 0;
  // Flipping mirrors w, and with it the A side and its texture u, to the other side of the line;
  // the path itself is unchanged.
  const float sgn = flip ? -1.0f : 1.0f;
  const float z = fixed_z > 0.0f ? fixed_z : 0.0f;
  const Vector2f tex_a{distance.u_left, distance.v_left};
  const Vector2f tex_b{distance.u_right, distance.v_left};
  auto with_z = [z](Vector3f v) {
    v.z = z;
    return v;
  };
  auto emit = [&](const Vector3f& p, const Vector3f& e, const Vector2f& t) {
    // Ribbon indexes are absolute vertex numbers added with addIndex, because a strip refers back
    // to vertices of earlier groups.
    const int32_t index = mesh.vertex_count;
    EmitScalarVertex(p, with_z(e), t, scalar);
    return index;
  };
  auto strip = [&](int32_t prev_a, int32_t prev_b, int32_t new_a, int32_t new_b) {
    mesh.reserveIndexRoom(6);
    mesh.addIndex(prev_a);
    mesh.addIndex(new_a);
    mesh.addIndex(prev_b);
    mesh.addIndex(prev_b);
    mesh.addIndex(new_a);
    mesh.addIndex(new_b);
  };

  Vector3f s = Point(kept[0]);
  Vector3f e = Point(kept[1]);
  Vector3f u = Normalized(e - s);
  float len = Length3(e - s);
  Vector3f w = Vector3f(u.y, -u.x, 0.0f) * sgn;

  // The start pair.
  Vector3f ext_a = w * hw, ext_b = -(w * hw);
  // The neighbour counts as joined only when its end lies within a tenth of the half width of this
  // start; otherwise the ribbon gets a cap or a plain square end.
  if (before.valid != 0 && before.found != 0 && IsShortSegment(before.point, s)) {
    const float t = MiterTangent(before.direction, u, kRibbonMaxTangent);
    const float d = Dot2(before.direction, u);
    const bool differs = IsCcw(before.direction, u) != flip;
    float shift;
    if (differs) {
      // A is the outer side here. Below 10 degrees the start is mitred back by t, between 10 and
      // 135 degrees it stays square, and beyond that a fixed shift is used.
      shift = d > kCos10DegreesF ? -t : (d < kCos135DegreesF ? -kRibbonSharpInnerShift : 0.0f);
    } else {
      // A is the inner side and moves forward, but not past the segment's end: with hw = 4 and len
      // = 2 the shift stops at 0.5, which is 2 units.
      shift = d < kCos135DegreesF ? 0.0f : fminf(len / hw, t);
    }
    ext_a = (w + u * shift) * hw;
    ext_b = -ext_a;
  } else if (cap_style == 1 && (always_cap_start != 0 || line_flag)) {
    ext_a = (w - u * round_cap_scale) * hw;
    ext_b = (-w - u * round_cap_scale) * hw;
  }
  mesh.group_offset = mesh.vertex_count;
  int32_t prev_a = emit(s, ext_a, tex_a);
  int32_t prev_b = emit(s, ext_b, tex_b);

  for (size_t k = 1; k + 1 < kept.size(); ++k) {
    const Vector3f p = e;
    const Vector3f next = Point(kept[k + 1]);
    const Vector3f u2 = Normalized(next - p);
    const float len2 = Length3(next - p);
    const Vector3f w2 = Vector3f(u2.y, -u2.x, 0.0f) * sgn;
    const float t = MiterTangent(u, u2, kRibbonMaxTangent);
    const float cosine = Dot2(u, u2);
    const bool straight = cosine > kCos10DegreesF;
    const bool next_is_last = k + 2 == kept.size();
    // A turn onto the last segment counts as very sharp from 135 degrees, any earlier one only
    // from 170.
    const bool very_sharp = cosine < (next_is_last ? kCos135DegreesF : kCos170DegreesF);
    // The A side (+w) is the outer side when the turn's side differs from
    // the flip.
    const bool a_outer = IsCcw(u, u2) != flip;
    const Vector3f o1 = a_outer ? w : -w, o2 = a_outer ? w2 : -w2;
    mesh.group_offset = mesh.vertex_count;
    if (straight) {
      // Both sides are mitred, and since inner is the negative of outer, one vertex pair serves
      // the incoming and the outgoing segment.
      const Vector3f outer = (o1 + u * t) * hw;
      const Vector3f inner = (-o1 - u * t) * hw;
      const int32_t na = emit(p, a_outer ? outer : inner, tex_a);
      const int32_t nb = emit(p, a_outer ? inner : outer, tex_b);
      strip(prev_a, prev_b, na, nb);
      prev_a = na;
      prev_b = nb;
    } else {
      // Each join takes at most half of either neighbouring segment, so the cut-backs at a
      // segment's two ends cannot cross. With hw = 4, lengths 6 and 20 and t = 1, k_in is 0.75, or
      // 3 of the 6 units.
      float k_in = very_sharp ? kRibbonSharpInnerShift : fminf(t, fminf(len * 0.5f / hw, len2 * 0.5f / hw));
      if (k_in > t) k_in = t;
      const Vector3f outer = o1 * hw;
      const Vector3f inner = (-o1 - u * k_in) * hw;
      const int32_t na = emit(p, a_outer ? outer : inner, tex_a);
      const int32_t nb = emit(p, a_outer ? inner : outer, tex_b);
      strip(prev_a, prev_b, na, nb);
      const int32_t outer_index = a_outer ? na : nb;
      const int32_t inner_index = a_outer ? nb : na;
      // A fan closes the wedge on the outer side.
      const int32_t side = Cross2(o1, o2) > 0.0 ? 0 : 1;
      // The fan pivots on the inner vertex, not on the centre line, and continues from the outer
      // vertex that the strip has just used.
      FanBetween(p, o1, o2, side, a_outer ? tex_a : tex_b, inner_index, hw, scalar, outer_index, true);
      // Relies on the fan's last rim vertex, at o2, being the newest in the mesh; nothing may be
      // emitted between the two lines.
      const int32_t fan_last = mesh.vertex_count - 1;
      int32_t next_inner = inner_index;
      const Vector3f next_inner_ext = (-o2 + u2 * k_in) * hw;
      if (Length3(next_inner_ext - inner) > kLineZeroLength) {
        // The outgoing segment's inner edge starts at its own cut-back point
        // (the two meet only where the cut-back is the whole mitre).
        mesh.group_offset = mesh.vertex_count;
        next_inner = emit(p, next_inner_ext, a_outer ? tex_b : tex_a);
        mesh.reserveIndexRoom(3);
        mesh.addIndex(inner_index);
        mesh.addIndex(fan_last);
        mesh.addIndex(next_inner);
      }
      // The next strip starts from the fan's far end and the outgoing inner corner, put back in A,
      // B order so the texture sides do not swap.
      prev_a = a_outer ? fan_last : next_inner;
      prev_b = a_outer ? next_inner : fan_last;
    }
    e = next;
    u = u2;
    len = len2;
    w = w2;
  }

  // The end pair.
  ext_a = w * hw;
  ext_b = -(w * hw);
  if (after.valid != 0 && after.found != 0 && IsShortSegment(e, after.point)) {
    const float t = MiterTangent(u, after.direction, kRibbonMaxTangent);
    const float d = Dot2(u, after.direction);
    const bool differs = IsCcw(u, after.direction) != flip;
    float shift;
    if (differs) {
      // The signs mirror those of the start pair: at the end of a segment the outer side grows
      // forward along u and the inner side is pulled back.
      shift = d > kCos10DegreesF ? t : (d < kCos135DegreesF ? kRibbonSharpInnerShift : 0.0f);
    } else {
      shift = d < kCos135DegreesF ? 0.0f : -fminf(len / hw, t);
    }
    ext_a = (w + u * shift) * hw;
    ext_b = -ext_a;
  } else if (cap_style == 1) {
    ext_a = (w + u * round_cap_scale) * hw;
    ext_b = (-w + u * round_cap_scale) * hw;
  }
  mesh.group_offset = mesh.vertex_count;
  const int32_t na = emit(e, ext_a, tex_a);
  const int32_t nb = emit(e, ext_b, tex_b);
  strip(prev_a, prev_b, na, nb);
}

void LineMeshBuilder::BuildCenteredRibbon(int32_t start, int32_t count, bool) {
  const std::vector<int32_t> kept = StartRun(*this, start, count);
  if (kept.size() < 2) return;
  const float hw = half_width;
  if (!(hw > 0.0f)) return;
  const float z = fixed_z > 0.0f ? fixed_z : 0.0f;
  const Vector2f tex_a{distance.u_left, distance.v_left};
  const Vector2f tex_b{distance.u_right, distance.v_left};
  const Vector2f tex_c{(distance.u_left + distance.u_right) * 0.5f, distance.v_left};
  auto emit = [&](const Vector3f& p, Vector3f e, const Vector2f& t) {
    const int32_t index = mesh.vertex_count;
    e.z = z;
    EmitVertex(p, e, t);
    return index;
  };
  auto tri = [&](int32_t i, int32_t j, int32_t k) {
    mesh.addIndex(i);
    mesh.addIndex(j);
    mesh.addIndex(k);
  };

  Vector3f e = Point(kept[0]);
  Vector3f u = Normalized(Point(kept[1]) - e);
  Vector3f w(u.y, -u.x, 0.0f);
  mesh.group_offset = mesh.vertex_count;
  // Both ends are pushed outwards by the tilt whatever cap_style says; the line flag is not used
  // either.
  int32_t prev_a = emit(e, (w - u * kCenteredRibbonEndTilt) * hw, tex_a);
  int32_t prev_b = emit(e, (-w - u * kCenteredRibbonEndTilt) * hw, tex_b);
  // -1 means the previous point had no centre vertex. It is set only by a real turn and decides
  // whether the next segment needs the extra triangle at its start.
  int32_t prev_c = -1;
  float len = Length3(Point(kept[1]) - e);
  for (size_t k = 1; k < kept.size(); ++k) {
    const Vector3f p = Point(kept[k]);
    const bool last = k + 1 == kept.size();
    Vector3f u2, w2;
    float len2 = 0, t = 0;
    bool straight = true;
    if (!last) {
      const Vector3f next = Point(kept[k + 1]);
      u2 = Normalized(next - p);
      w2 = Vector3f(u2.y, -u2.x, 0.0f);
      len2 = Length3(next - p);
      t = MiterTangent(u, u2, kCenteredRibbonMaxTangent);
      straight = Dot2(u, u2) > kCos10DegreesF;
    }
    // The A side (+w) is outer at a counter-clockwise turn.
    const bool a_outer = !last && IsCcw(u, u2);
    const Vector3f o1 = a_outer ? w : -w;
    mesh.group_offset = mesh.vertex_count;
    int32_t na, nb, nc = -1;
    float k_in = 0;
    if (last) {
      na = emit(p, (w + u * kCenteredRibbonEndTilt) * hw, tex_a);
      nb = emit(p, (-w + u * kCenteredRibbonEndTilt) * hw, tex_b);
    } else if (straight) {
      const Vector3f outer = (o1 + u * t) * hw, inner = (-o1 - u * t) * hw;
      na = emit(p, a_outer ? outer : inner, tex_a);
      nb = emit(p, a_outer ? inner : outer, tex_b);
    } else {
      // The same half-length limit as in BuildRibbon, though very sharp turns get no fixed shift
      // here.
      k_in = fminf(t, fminf(len * 0.5f / hw, len2 * 0.5f / hw));
      const Vector3f outer = o1 * hw, inner = (-o1 - u * k_in) * hw;
      na = emit(p, a_outer ? outer : inner, tex_a);
      nb = emit(p, a_outer ? inner : outer, tex_b);
      nc = emit(p, Vector3f(), tex_c);
    }
    // The largest case is four triangles: the one behind the previous turn, two for the segment
    // and one up to this turn's centre.
    mesh.reserveIndexRoom(12);
    // Fills the area between the previous turn's centre and the slanted edge where this segment
    // starts; the triangle with nc does the same at the segment's end.
    if (prev_c >= 0) tri(prev_a, prev_c, prev_b);
    tri(prev_a, prev_b, na);
    tri(na, prev_b, nb);
    if (nc >= 0) tri(na, nb, nc);
    if (last) break;
    if (nc >= 0) {
      const Vector3f o2 = a_outer ? w2 : -w2;
      const int32_t outer_index = a_outer ? na : nb;
      const int32_t inner_index = a_outer ? nb : na;
      const int32_t side = Cross2(o1, o2) > 0.0 ? 0 : 1;
      // Plain vertices like the rest of the strip (a scalar fan would mix two
      // vertex sizes in one mesh).
      FanBetween(p, o1, o2, side, tex_c, nc, hw, 1.0f, outer_index, false);
      const int32_t fan_last = mesh.vertex_count - 1;
      int32_t next_inner = inner_index;
      const Vector3f next_inner_ext = (-o2 + u2 * k_in) * hw;
      // The new inner corner needs no closing triangle of its own as in BuildRibbon: the next
      // segment's triangle through prev_c reaches it from the centre.
      if (Length3(next_inner_ext - ((-o1 - u * k_in) * hw)) > kLineZeroLength) {
        mesh.group_offset = mesh.vertex_count;
        next_inner = emit(p, next_inner_ext, a_outer ? tex_b : tex_a);
      }
      prev_a = a_outer ? fan_last : next_inner;
      prev_b = a_outer ? next_inner : fan_last;
      prev_c = nc;
    } else {
      prev_a = na;
      prev_b = nb;
      prev_c = -1;
    }
    u = u2;
    w = w2;
    len = len2;
  }
}

}  // namespace maco
