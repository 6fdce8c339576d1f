// The ribbons of LineStrokeBuilder: 3D stroke vertices in the plane or on
// the globe, smooth (mitred) and broken (round-fan) joints, round and
// square end caps, and the flat square cap.
#include <math.h>

#include "scene/line/line_stroke_builder.h"
#include "scene/line/line_stroke_math.h"

namespace veld {

using vitrel::Vector2f;
using vitrel::Vector3f;
using stroke_math::Cross2;
using stroke_math::FlatNormalOf;
using stroke_math::Length3;
using stroke_math::Unit;

namespace {

// The most vertices a fan emits: the steps of a half turn, one spare.
constexpr int32_t kFanMaxDirections = 16;

}  // namespace

int32_t LineStrokeBuilder::FanSteps(double theta) {
  const int32_t k = static_cast<int32_t>(theta / kStrokeFanStepAngle + kStrokeFanRoundUp);
  return k < 2 ? 1 : k;
}

// Fills dirs with the rim offsets of a fan and returns how many there are. The start direction is
// not written, since the caller already has a vertex there; the last entry is end * scale. Start
// and end must be unit vectors. On the globe the arc takes the shorter way round and clockwise is
// not read.
int32_t LineStrokeBuilder::FanDirections(const Vector3f& start, const Vector3f& end, bool clockwise, float scale,
                                         bool globe, bool single_step, Vector3f* dirs) const {
  double dot = globe ? static_cast<double>(Vector3f::Dot(start, end))
                     : static_cast<double>(start.x) * end.x + static_cast<double>(start.y) * end.y;
  // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos would
  // return NaN and spoil the step count.
  if (dot <= -1.0) dot = -1.0;
  if (dot >= 1.0) dot = 1.0;
  const double theta = acos(dot);
  const int32_t k = single_step ? static_cast<int32_t>(static_cast<float>(theta) / kStrokeFanStepAngleF +
                                                       static_cast<float>(kStrokeFanRoundUp))
                                : static_cast<int32_t>(theta / kStrokeFanStepAngle + kStrokeFanRoundUp);
  int32_t steps = k < 2 ? 1 : k;
  // Callers pass arrays of kFanMaxDirections entries; capping the count at 15 keeps the last
  // write, dirs[steps - 1], within them.
  if (steps >= kFanMaxDirections) steps = kFanMaxDirections - 1;
  if (globe && k == kStrokeFanHalvingSteps) {
    // Repeated halving instead of sines: mid lies at half the angle, q1 and q3 at the quarters, e1
    // to e7 at the odd eighths. A quarter turn gets directions 11.25 degrees apart.
    const Vector3f mid = Unit((start + end) * 0.5f);
    const Vector3f q1 = Unit((start + mid) * 0.5f);
    const Vector3f q3 = Unit((mid + end) * 0.5f);
    const Vector3f e1 = Unit((start + q1) * 0.5f);
    const Vector3f e3 = Unit((q1 + mid) * 0.5f);
    const Vector3f e5 = Unit((mid + q3) * 0.5f);
    const Vector3f e7 = Unit((q3 + end) * 0.5f);
    const Vector3f halves[7] = {e1, q1, e3, mid, e5, q3, e7};
    for (int32_t i = 0; i < 7; ++i) dirs[i] = halves[i] * scale;
  } else if (globe) {
    const double s = sin(theta);
    for (int32_t i = 1; i < steps; ++i) {
      const double f = static_cast<double>(i) / steps;
      // Spherical interpolation weights, which keep the steps equal in angle: with steps 4, i = 1
      // lies a quarter of the way from start. When sin(theta) is 0, linear weights avoid the
      // division.
      const double wa = s != 0.0 ? sin((1.0 - f) * theta) / s : 1.0 - f;
      const double wb = s != 0.0 ? sin(f * theta) / s : f;
      dirs[i - 1] = (start * static_cast<float>(wa) + end * static_cast<float>(wb)) * scale;
    }
  } else {
    // One small rotation applied repeatedly, so sine and cosine are computed once. A quarter turn
    // in 4 steps rotates by 22.5 degrees each time, or by -22.5 when clockwise.
    const double step = (clockwise ? -theta : theta) / steps;
    const double c = cos(step), sn = sin(step);
    double x = static_cast<double>(start.x) * scale, y = static_cast<double>(start.y) * scale;
    for (int32_t i = 1; i < steps; ++i) {
      const double nx = x * c - y * sn;
      const double ny = x * sn + y * c;
      x = nx;
      y = ny;
      dirs[i - 1] = Vector3f(static_cast<float>(x), static_cast<float>(y), 0.0f);
    }
  }
  // Taken from end rather than from a further rotation, so rounding gathered over the steps can't
  // leave a gap to the edge that starts there.
  dirs[steps - 1] = end * scale;
  return steps;
}

// Emits one vertex per direction and joins them to two existing vertices: the hub centre_vertex,
// and rim_vertex, which stands for the fan's start direction. Both are absolute indices. The point
// indices are read only when attributed is true.
void LineStrokeBuilder::EmitFan(const Vector3f& centre, const Vector3f* dirs, int32_t steps, const Vector2f& uv,
                                int32_t centre_vertex, int32_t rim_vertex, bool attributed, int32_t point_index,
                                int32_t second_point_index) {
  mesh.reserveIndexRoom(3 * steps);
  mesh.group_offset = mesh.vertex_count;
  for (int32_t i = 0; i < steps; ++i) {
    const Vector3f offset = WithFixedHeight(dirs[i]);
    if (attributed) {
      EmitVertex(centre, offset, uv, point_index, second_point_index);
    } else {
      EmitJoinVertex(centre, offset, uv);
    }
  }
  const int32_t group = mesh.group_offset;
  for (int32_t i = 0; i < steps; ++i) {
    // Each triangle is previous rim, hub, this rim. With steps 3 and group 10 they are
    // (rim_vertex, centre_vertex, 10), (10, centre_vertex, 11) and (11, centre_vertex, 12).
    mesh.addIndex(i == 0 ? rim_vertex : group + i - 1);
    mesh.addIndex(centre_vertex);
    mesh.addIndex(group + i);
  }
}

void LineStrokeBuilder::BuildRoundJoin(const Vector3f& centre, const Vector3f& start, const Vector3f& end,
                                       bool clockwise, const Vector2f& uv, int32_t centre_vertex, int32_t rim_vertex,
                                       float scale) {
  if (coordinate_mode == kStrokeModeGlobe) {
    BuildRoundJoinGlobe(centre, start, end, clockwise, uv, centre_vertex, rim_vertex, scale);
  } else {
    BuildRoundJoinFlat(centre, start, end, clockwise, uv, centre_vertex, rim_vertex, scale);
  }
}

void LineStrokeBuilder::BuildRoundJoinFlat(const Vector3f& centre, const Vector3f& start, const Vector3f& end,
                                           bool clockwise, const Vector2f& uv, int32_t centre_vertex,
                                           int32_t rim_vertex, float scale) {
  Vector3f dirs[kFanMaxDirections];
  const int32_t steps = FanDirections(start, end, clockwise, scale, false, false, dirs);
  EmitFan(centre, dirs, steps, uv, centre_vertex, rim_vertex, false, 0, 0);
}

void LineStrokeBuilder::BuildRoundJoinGlobe(const Vector3f& centre, const Vector3f& start, const Vector3f& end,
                                            bool clockwise, const Vector2f& uv, int32_t centre_vertex,
                                            int32_t rim_vertex, float scale) {
  Vector3f dirs[kFanMaxDirections];
  const int32_t steps = FanDirections(start, end, clockwise, scale, true, false, dirs);
  EmitFan(centre, dirs, steps, uv, centre_vertex, rim_vertex, false, 0, 0);
}

void LineStrokeBuilder::BuildAttributedRoundJoin(const Vector3f& centre, const Vector3f& start, const Vector3f& end,
                                                 bool clockwise, const Vector2f& uv, int32_t centre_vertex,
                                                 int32_t rim_vertex, float scale, int32_t point_index,
                                                 int32_t second_point_index) {
  Vector3f dirs[kFanMaxDirections];
  const bool globe = coordinate_mode == kStrokeModeGlobe;
  const int32_t steps = FanDirections(start, end, clockwise, scale, globe, !globe, dirs);
  EmitFan(centre, dirs, steps, uv, centre_vertex, rim_vertex, true, point_index, second_point_index);
}

// direction points outward, away from the line. The ribbons pass +n as normal at the start and -n
// at the end, which is why is_end swaps the two half widths: each side of the stroke keeps its
// own.
void LineStrokeBuilder::BuildEndCap(const Vector3f& point, const Vector3f& direction, const Vector3f& normal,
                                    int32_t point_index, bool is_end, bool round) {
  if (!round) {
    BuildSquareEndCap(point, direction, normal, point_index, is_end, end_cap_ratio);
    return;
  }
  const float plus = is_end ? half_width_left : half_width_right;
  const float minus = is_end ? half_width_right : half_width_left;
  // Unequal half widths need a circle centred off the line. With plus 3 and minus 1 the centre
  // moves 1 along normal and the radius is 2, so the cap reaches 3 on one side and 1 on the other.
  const Vector3f c = normal * ((plus - minus) * 0.5f);
  const float radius = (plus + minus) * 0.5f;
  // Nine rim directions 22.5 degrees apart from +normal through the
  // direction to -normal.
  Vector3f rim[9];
  rim[0] = normal;
  rim[4] = direction;
  rim[8] = -normal;
  // Each direction is the normalised sum of its two neighbours, so the even entries must exist
  // before the odd ones between them.
  rim[2] = Unit(normal + direction);
  rim[6] = Unit(direction - normal);
  rim[1] = Unit(rim[0] + rim[2]);
  rim[3] = Unit(rim[2] + rim[4]);
  rim[5] = Unit(rim[4] + rim[6]);
  rim[7] = Unit(rim[6] + rim[8]);
  Vector3f positions[kStrokeRoundCapVertices];
  Vector3f offsets[kStrokeRoundCapVertices];
  Vector2f uvs[kStrokeRoundCapVertices];
  const Vector3f centre = point + c;
  positions[0] = centre;
  offsets[0] = WithFixedHeight(Vector3f(0.0f, 0.0f, 0.0f));
  uvs[0] = {(distance.u_left + distance.u_right) * 0.5f, (distance.v_left + distance.v_right) * 0.5f};
  for (int32_t i = 0; i < 9; ++i) {
    positions[i + 1] = centre;
    offsets[i + 1] = WithFixedHeight(rim[i] * radius);
    uvs[i + 1] = {distance.u_left, distance.v_left};
  }
  mesh.group_offset = mesh.vertex_count;
  EmitVertices(positions, offsets, uvs, point_index, kStrokeRoundCapVertices, 0, 0, 0);
  for (int32_t i = 1; i + 1 < kStrokeRoundCapVertices; ++i) {
    mesh.addIndexWithOffset(0);
    mesh.addIndexWithOffset(i);
    mesh.addIndexWithOffset(i + 1);
  }
}

void LineStrokeBuilder::BuildSquareEndCap(const Vector3f& point, const Vector3f& direction, const Vector3f& normal,
                                          int32_t point_index, bool is_end, float ratio) {
  // At the start normal is +n and s is -1; at the end normal is -n and s is 1. So left lies at -n
  // and right at +n in both cases.
  const float s = is_end ? 1.0f : -1.0f;
  const Vector3f left = normal * (s * half_width_left);
  const Vector3f right = normal * (-s * half_width_right);
  const Vector3f forward = direction * ((half_width_left + half_width_right) * ratio);
  Vector3f positions[4] = {point, point, point, point};
  Vector3f offsets[4] = {left, right, right + forward, left + forward};
  const Vector2f uvs[4] = {{distance.cap_u0, distance.cap_v0},
                           {distance.cap_u1, distance.cap_v0},
                           {distance.cap_u1, distance.cap_v1},
                           {distance.cap_u0, distance.cap_v1}};
  RecentrePairs(positions, offsets, 4);
  mesh.group_offset = mesh.vertex_count;
  EmitVertices(positions, offsets, uvs, point_index, 4, 0, 0, 0);
  mesh.addIndexList(kStrokeQuadA, 6);
}

void LineStrokeBuilder::BuildFlatSquareCap(const Vector3f& point, const Vector3f& direction, bool is_start,
                                           int32_t point_index, float factor) {
  Vector3f d = Unit(direction);
  if (is_start) d = -d;
  Vector3f left = Vector3f(d.y, -d.x, 0.0f) * half_width_left;
  Vector3f right = Vector3f(-d.y, d.x, 0.0f) * half_width_right;
  // d was reversed for a start cap, which also swapped the sides; negating them swaps them back.
  // For direction (1, 0) left is (0, -1) * half_width_left at both ends, and just forward differs.
  if (is_start) {
    left = -left;
    right = -right;
  }
  const Vector3f forward = d * (half_width * factor);
  const Vector3f positions[4] = {point, point, point, point};
  const Vector3f offsets[4] = {left, right, left + forward, right + forward};
  const Vector2f uvs[4] = {{distance.cap_u0, distance.cap_v0},
                           {distance.cap_u1, distance.cap_v0},
                           {distance.cap_u0, distance.cap_v1},
                           {distance.cap_u1, distance.cap_v1}};
  mesh.group_offset = mesh.vertex_count;
  EmitQuad(positions, offsets, uvs, point_index);
  mesh.addIndexList(kStrokeQuadB, 6);
}

// Walks the kept points with a current segment a, from a_first to joint, whose opening pair of
// vertices is already at old0. Each pass closes a at the joint, builds the corner, opens the next
// segment's pair and moves on. The last segment is closed after the loop.
void LineStrokeBuilder::BuildRibbon(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  if (count < 2) return;
  if (smooth != 0) {
    BuildSmoothRibbon(start, count, line_flag, line_index, true);
    return;
  }
  ResetDistances();
  const int32_t end = start + count;
  const float hw = half_width;
  const bool globe = coordinate_mode == kStrokeModeGlobe;
  const float u_minus = distance.u_left;  // side 1
  const float u_plus = distance.u_right;  // side 0
  const float u_mid = (u_minus + u_plus) * 0.5f;
  const bool running_v = distance.distance_mode != 0;
  const float v_mid = (distance.v_left + distance.v_right) * 0.5f;
  float run = 0.0f;
  // Reads run by reference, so run must be advanced before the vertices at the far end of a
  // segment are emitted.
  auto v_at = [&]() { return running_v ? run / distance.scale : v_mid; };

  int32_t a_first = start;
  int32_t joint = NextKept(start, end, start, kStrokeRibbonMergeLength);
  if (joint < 0) return;
  const Vector3f p0 = Point(start);
  Vector3f da = Point(joint) - p0;
  float la = Length3(da);
  da = Unit(da);
  Vector3f na = RibbonNormal(da, Point(joint));

  if (cap_style == 1 && (always_cap_start != 0 || line_flag)) {
    BuildEndCap(p0 + da * (kStrokeRibbonOverlap * hw), -da, na, start, false, true);
  }
  // Pairs are emitted minus side first, so old0 is at -n and old0 + 1 at +n; quad_to and the
  // corner code rely on that order.
  int32_t old0 = mesh.vertex_count;
  EmitVertex(p0, -na * hw, {u_minus, v_at()}, start, start);
  EmitVertex(p0, na * hw, {u_plus, v_at()}, start, start);
  auto quad_to = [&](int32_t new0) {
    mesh.addIndex(old0);
    mesh.addIndex(old0 + 1);
    mesh.addIndex(new0);
    mesh.addIndex(new0);
    mesh.addIndex(old0 + 1);
    mesh.addIndex(new0 + 1);
  };

  while (true) {
    const Vector3f p1 = Point(joint);
    const int32_t next = joint < end - 1 ? NextKept(start, end, joint, kStrokeRibbonMergeLength) : -1;
    if (next < 0) break;
    Vector3f db = Point(next) - p1;
    const float lb = Length3(db);
    db = Unit(db);
    const Vector3f nb = RibbonNormal(db, Point(next));
    run += la;
    const float mf = MiterFactor(da, db, kStrokeMiterLimit);
    const float dot = globe ? Vector3f::Dot(da, db) : da.x * db.x + da.y * db.y;
    const bool ccw = RibbonTurnsCcw(da, db, p1);
    const Vector2f uv_minus{u_minus, v_at()}, uv_plus{u_plus, v_at()}, uv_mid{u_mid, v_at()};
    // mf is the tangent of half the turn, so a mitre shifts the corner vertices by mf * hw along
    // the segments. That shift must stay under half the shorter segment: with hw 2, mf 0.2 and a
    // shorter segment of 1, 0.4 is below 0.5 and passes.
    if (mf < fminf(la, lb) * 0.5f / hw && dot > kStrokeStraightCosineF) {
      // The inner side, +n on a counter-clockwise turn, is pulled back and the outer side pushed
      // forward equally. With na (0, 1), da (1, 0) and mf 0.2, k is (-0.2, 1) * hw.
      const Vector3f k = ccw ? (na - da * mf) * hw : (na + da * mf) * hw;
      const int32_t new0 = mesh.vertex_count;
      EmitVertex(p1, -k, uv_minus, a_first, joint);
      EmitVertex(p1, k, uv_plus, a_first, joint);
      quad_to(new0);
      // The same two places again, now with joint for both point indices: the first pair ends
      // segment a, this one begins the next.
      old0 = mesh.vertex_count;
      EmitVertex(p1, -k, uv_minus, joint, joint);
      EmitVertex(p1, k, uv_plus, joint, joint);
    } else {
      // The end pair of segment a, its inner vertex a little further on.
      const Vector3f inner_shift = da * (kStrokeRibbonOverlap * hw);
      const Vector3f minus = -na * hw + (ccw ? Vector3f(0.0f, 0.0f, 0.0f) : inner_shift);
      const Vector3f plus = na * hw + (ccw ? inner_shift : Vector3f(0.0f, 0.0f, 0.0f));
      const int32_t new0 = mesh.vertex_count;
      EmitVertex(p1, minus, uv_minus, a_first, joint);
      EmitVertex(p1, plus, uv_plus, a_first, joint);
      quad_to(new0);
      const int32_t centre = mesh.vertex_count;
      EmitVertex(p1, Vector3f(0.0f, 0.0f, 0.0f), uv_mid, a_first, joint);
      // The fan starts from the outer vertex of the pair just emitted, -n on a counter-clockwise
      // turn and +n otherwise, and sweeps to the next segment's outer normal in the direction of
      // the turn.
      const int32_t rim = ccw ? new0 : new0 + 1;
      BuildAttributedRoundJoin(p1, ccw ? -na : na, ccw ? -nb : nb, !ccw, ccw ? uv_minus : uv_plus, centre, rim, hw,
                               a_first, joint);
      const int32_t centre2 = mesh.vertex_count;
      EmitVertex(p1, Vector3f(0.0f, 0.0f, 0.0f), uv_mid, joint, joint);
      // How far beyond the corner the next segment's inner vertex starts. With hw 2, lb 3 and mf
      // 1.5 the smallest term is 0.75, giving 1.5, so the vertex can't pass the middle of that
      // segment.
      const float pull = fminf(fminf(lb * 0.5f / hw, mf), 1.0f) * hw;
      const Vector3f forward = db * pull;
      old0 = mesh.vertex_count;
      EmitVertex(p1, -nb * hw + (ccw ? Vector3f(0.0f, 0.0f, 0.0f) : forward), uv_minus, joint, joint);
      EmitVertex(p1, nb * hw + (ccw ? forward : Vector3f(0.0f, 0.0f, 0.0f)), uv_plus, joint, joint);
      // With its inner vertex moved forward, the new pair no longer runs through the corner point;
      // this triangle fills the space between the pair and the hub.
      mesh.addIndex(old0);
      mesh.addIndex(centre2);
      mesh.addIndex(old0 + 1);
    }
    a_first = joint;
    joint = next;
    da = db;
    na = nb;
    la = lb;
  }
  run += la;
  const Vector3f last = Point(joint);
  const int32_t new0 = mesh.vertex_count;
  EmitVertex(last, -na * hw, {u_minus, v_at()}, a_first, joint);
  EmitVertex(last, na * hw, {u_plus, v_at()}, a_first, joint);
  quad_to(new0);
  if (cap_style == 1) {
    const Vector3f cap_point = last - da * (kStrokeRibbonOverlap * hw);
    if (square_end != 0) {
      BuildFlatSquareCap(cap_point, da, false, joint, end_cap_ratio);
    } else {
      BuildEndCap(cap_point, da, -na, joint, true, true);
    }
  }
}

}  // namespace veld
