// The flat builders of LineStrokeBuilder: the joined strip with miter and
// bevel joints, the segment quads, the segmented strip and the cap quad,
// with the point-merge test and the miter factor they share.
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

void LineStrokeBuilder::BuildLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  BuildRibbon(start, count, line_flag, line_index);
}

void LineStrokeBuilder::BuildLineMiter(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  BuildStrip(start, count, line_flag, line_index);
}

void LineStrokeBuilder::BuildSteppedLine(int32_t start, int32_t count, bool line_flag) {
  BuildSegmentQuads(start, count, line_flag);
}

float LineStrokeBuilder::CapFactor() const {
  return always_cap_start != 0 ? kStrokeCapFactorAlways : kStrokeCapFactorFlagged;
}

// Under cap_style 1 the end is capped without further conditions, but the start needs
// always_cap_start or line_flag.
void LineStrokeBuilder::FlatCapIfEnabled(const Vector3f& point, const Vector3f& direction, bool at_start,
                                         bool line_flag, int32_t line_index) {
  if (cap_style != 1) return;
  if (at_start && always_cap_start == 0 && !line_flag) return;
  BuildCap(point, direction, at_start, line_flag, line_index, CapFactor());
}

void LineStrokeBuilder::BuildCap(const Vector3f& point, const Vector3f& direction, bool at_start, bool, int32_t,
                                 float factor) {
  Vector3f d = at_start ? -direction : direction;
  Vector3f::Normalize(d);
  Vector3f a(half_width * d.y, -half_width * d.x, d.z);
  // d was reversed for the start, so a is flipped back: for direction (1, 0) a is (0, -half_width)
  // at both ends, and the vertices keep their sides.
  if (at_start) a = -a;
  const Vector3f b = -a;
  const Vector3f f(d.x * half_width * factor, d.y * half_width * factor, d.z);
  mesh.group_offset = mesh.vertex_count;
  EmitFlat(point, a, {distance.cap_u0, distance.cap_v0});
  EmitFlat(point, b, {distance.cap_u1, distance.cap_v0});
  EmitFlat(point, a + f, {distance.cap_u0, distance.cap_v1});
  EmitFlat(point, b + f, {distance.cap_u1, distance.cap_v1});
  mesh.addIndexList(kStrokeQuadB, 6);
}

// Joints share vertices: the pair emitted last closes one segment and opens the next, through
// group_offset = vertex_count - 2. So each branch must end with the +n vertex and then the -n
// vertex, and the start cap must come before the first pair.
void LineStrokeBuilder::BuildStrip(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  if (count < 2) return;
  ResetDistances();
  const float hw = half_width;
  const Vector3f p0 = Point(start);
  Vector3f dir = Point(start + 1) - p0;
  FlatCapIfEnabled(p0, dir, true, line_flag, line_index);
  Vector3f n = FlatNormalOf(dir);
  mesh.group_offset = mesh.vertex_count;
  Vector2f uv;
  EmitFlat(p0, n * hw, distance.texCoordAt(p0, &uv, kStrokeSide1, 0));
  EmitFlat(p0, -n * hw, distance.texCoordAt(p0, &uv, kStrokeSide0, 0));
  Vector3f prev = p0;
  Vector3f s = Point(start + 1);
  for (int32_t k = start + 2; k < start + count; ++k) {
    const Vector3f p = Point(k);
    const Vector3f n2 = FlatNormalOf(p - s);
    const float dot = n.x * n2.x + n.y * n2.y;
    // Here the two normals cancel, and the mitre length below would divide by nearly 0. p is
    // dropped; s and n stay for the next point.
    if (fabsf(-1.0f - dot) <= kStrokeReversalTolerance) continue;  // an exact reversal
    Vector3f m = n + n2;
    Vector3f::Normalize(m);
    // The root is the cosine of half the turn. At a right angle dot is 0 and the mitre is 1.414 *
    // hw long.
    m = m * (hw / sqrtf(0.5f * dot + 0.5f));
    distance.addSegment(prev, s);
    mesh.group_offset = mesh.vertex_count - 2;
    // Turns up to a right angle are mitred on both sides. Sharper ones are bevelled: two vertices
    // on the outer side, which is +n when turning counter-clockwise, and the mitre point on the
    // inner one.
    if (dot >= 0.0f) {
      EmitFlat(s, m, distance.texCoordAt(s, &uv, kStrokeSide1, 0));
      EmitFlat(s, -m, distance.texCoordAt(s, &uv, kStrokeSide0, 0));
      mesh.addIndexList(kStrokeQuadC, 6);
    } else if (Cross2(n, n2) > 0.0) {
      EmitFlat(s, n * hw, distance.texCoordAt(s, &uv, kStrokeSide1, 0));
      EmitFlat(s, n2 * hw, distance.texCoordAt(s, &uv, kStrokeSide1, 0));
      EmitFlat(s, -m, distance.texCoordAt(s, &uv, kStrokeSide0, 0));
      mesh.addIndexList(kStrokeBevelCcw, 9);
    } else {
      EmitFlat(s, -n * hw, distance.texCoordAt(s, &uv, kStrokeSide0, 0));
      EmitFlat(s, m, distance.texCoordAt(s, &uv, kStrokeSide1, 0));
      EmitFlat(s, -n2 * hw, distance.texCoordAt(s, &uv, kStrokeSide0, 0));
      mesh.addIndexList(kStrokeBevelCw, 9);
    }
    dir = p - s;
    n = n2;
    prev = s;
    s = p;
  }
  distance.addSegment(prev, s);
  mesh.group_offset = mesh.vertex_count - 2;
  EmitFlat(s, n * hw, distance.texCoordAt(s, &uv, kStrokeSide1, 0));
  EmitFlat(s, -n * hw, distance.texCoordAt(s, &uv, kStrokeSide0, 0));
  mesh.addIndexList(kStrokeQuadC, 6);
  FlatCapIfEnabled(s, dir, false, line_flag, line_index);
}

// Tells whether candidate can be left out when walking on from anchor. The last point of the range
// and attribute breaks stay; the first test also keeps candidate + 1 within the range. Coinciding
// points go whatever the angle. Others go if they are near anchor and nearly in line: for
// half_width 4 and a factor of 0.5, closer than 2.
bool LineStrokeBuilder::IsMergeable(int32_t, int32_t end, int32_t anchor, int32_t candidate, float length_factor,
                                    float cosine_limit) const {
  if (candidate <= 0 || candidate >= end - 1) return false;
  if (IsAttributeBreak(candidate)) return false;
  Vector3f d1 = Point(candidate) - Point(anchor);
  Vector3f d2 = Point(candidate + 1) - Point(candidate);
  const float l1 = Length3(d1);
  const float l2 = Length3(d2);
  if (l1 <= kStrokeZeroLength || l2 <= kStrokeZeroLength) return true;
  d1 = d1 * (1.0f / l1);
  d2 = d2 * (1.0f / l2);
  return l1 < half_width * length_factor && Vector3f::Dot(d1, d2) > cosine_limit;
}

// IsMergeable refuses the last point, so -1 comes back only when anchor is already at end - 1 or
// beyond.
int32_t LineStrokeBuilder::NextKept(int32_t start, int32_t end, int32_t anchor, float length_factor) const {
  for (int32_t i = anchor + 1; i < end; ++i) {
    if (!IsMergeable(start, end, anchor, i, length_factor, kStrokeMergeCosine)) return i;
  }
  return -1;
}

// The tangent of half the turn, for unit vectors: 0 going straight, 1 at a right angle unless
// limit is lower. Close to a reversal the cosine nears 0 and limit is returned without dividing.
// fmax absorbs rounding that would put a negative number under the root.
float LineStrokeBuilder::MiterFactor(const Vector3f& a, const Vector3f& b, float limit) const {
  const double dot = Vector3f::Dot(a, b);
  const double c = sqrt(fmax(0.0, (1.0 + dot) * 0.5));
  if (c < kStrokeMiterMinCosine) return limit;
  const double s = sqrt(fmax(0.0, (1.0 - dot) * 0.5));
  return static_cast<float>(fmin(s / c, static_cast<double>(limit)));
}

// Gives each segment its own quad, sharing no vertices. At a slight turn the neighbouring quads
// are sheared to meet in a mitre; at a stronger one a separate quad fills the joint. The prev_
// values carry a joint over to the start of the next segment, so both quads use the same shift
// there.
void LineStrokeBuilder::BuildSegmentQuads(int32_t start, int32_t count, bool) {
  if (count < 2) return;
  ResetDistances();
  const int32_t end = start + count;
  const float hw = half_width;
  const bool flat = vertex_layout_id == maco::kVertexLayoutPositionExtrusionUv;
  int32_t a_index = start;
  int32_t p1_index = NextKept(start, end, a_index, kStrokeQuadMergeLength);
  if (p1_index < 0) return;
  Vector3f da = Point(p1_index) - Point(a_index);
  float len = Length3(da);
  Vector3f::Normalize(da);
  // The previous joint: straight (quads meet in a miter), its turn sense
  // and its miter factor.
  bool prev_straight = false;
  bool prev_ccw = false;
  float prev_mf = 0.0f;
  float run = 0.0f;
  while (p1_index >= 0) {
    const Vector3f a = Point(a_index);
    const Vector3f p1 = Point(p1_index);
    const int32_t p2_index = p1_index < end - 1 ? NextKept(start, end, p1_index, kStrokeQuadMergeLength) : -1;
    Vector3f db;
    bool straight = true;
    bool ccw = prev_ccw;
    float mf = prev_mf;
    if (p2_index >= 0) {
      db = Point(p2_index) - p1;
      Vector3f::Normalize(db);
      ccw = Cross2(da, db) > 0.0;
      mf = MiterFactor(da, db, kStrokeMiterLimit);
      straight = static_cast<double>(da.x) * db.x + static_cast<double>(da.y) * db.y > kStrokeStraightCosine;
    }
    const Vector3f n = FlatNormalOf(da);
    // Along-line shifts of the plus (+n) and minus sides at both ends. A
    // counter-clockwise turn has its inner side at -n.
    float start_plus = 0, start_minus = 0, end_plus = 0, end_minus = 0;
    if (prev_straight) {
      const float s = prev_mf * hw;
      start_plus = prev_ccw ? -s : s;
      start_minus = prev_ccw ? s : -s;
    }
    if (straight) {
      // On a counter-clockwise turn +n is the outer side and is lengthened, while -n is shortened.
      // With hw 2 and mf 0.1 the sides end 0.2 beyond and 0.2 before p1.
      const float s = mf * hw;
      end_plus = ccw ? s : -s;
      end_minus = ccw ? -s : s;
    }
    const Vector3f offsets[4] = {WithFixedHeight(n * hw + da * start_plus), WithFixedHeight(n * hw + da * end_plus),
                                 WithFixedHeight(-n * hw + da * end_minus),
                                 WithFixedHeight(-n * hw + da * start_minus)};
    const float u1 = distance.u_left, u0 = distance.u_right;
    // Both long edges must keep a positive length, or the quad would turn inside out. With len 1
    // and a side shortened by 0.6 at both ends, -0.2 is left and the quad is skipped; run still
    // grows by len.
    if (len + end_plus - start_plus > 0.0f && len + end_minus - start_minus > 0.0f) {
      Vector2f uvs[4];
      if (distance.distance_mode != 0) {
        const float vs = run / distance.scale, ve = (run + len) / distance.scale;
        uvs[0] = {u1, vs};
        uvs[1] = {u1, ve};
        uvs[2] = {u0, ve};
        uvs[3] = {u0, vs};
      } else {
        uvs[0] = {u1, distance.v_left};
        uvs[1] = {u1, distance.v_right};
        uvs[2] = {u0, distance.v_right};
        uvs[3] = {u0, distance.v_left};
      }
      const Vector3f positions[4] = {a, p1, p1, a};
      mesh.group_offset = mesh.vertex_count;
      if (flat) {
        for (int32_t i = 0; i < 4; ++i) EmitFlat(positions[i], offsets[i], uvs[i]);
      } else {
        EmitQuad(positions, offsets, uvs, a_index);
      }
      mesh.addIndexList(kStrokeQuadA, 6);
    }
    run += len;
    if (!straight && p2_index >= 0) {
      const Vector3f n2 = FlatNormalOf(db);
      // The chord between the outer corners of the two segments, which the joint uses up along the
      // texture: 1.414 * hw at a right angle.
      const float gap = Length3(Vector3f(n.x - n2.x, n.y - n2.y, 0.0f)) * hw;
      float vs = distance.v_left, ve = distance.v_right;
      if (distance.distance_mode != 0) {
        vs = run / distance.scale;
        ve = (run + gap) / distance.scale;
      }
      // The corners are the ends of both segments' cross edges. Swapping n and n2 on a clockwise
      // turn keeps the winding the same as on a counter-clockwise one.
      const Vector3f joint_offsets[4] = {
          WithFixedHeight(ccw ? n * hw : n2 * hw), WithFixedHeight(ccw ? n2 * hw : n * hw),
          WithFixedHeight(ccw ? -n * hw : -n2 * hw), WithFixedHeight(ccw ? -n2 * hw : -n * hw)};
      const Vector2f uvs[4] = {{u1, vs}, {u1, ve}, {u0, ve}, {u0, vs}};
      const Vector3f positions[4] = {p1, p1, p1, p1};
      mesh.group_offset = mesh.vertex_count;
      if (flat) {
        for (int32_t i = 0; i < 4; ++i) EmitFlat(positions[i], joint_offsets[i], uvs[i]);
      } else {
        EmitQuad(positions, joint_offsets, uvs, p1_index);
      }
      mesh.addIndexList(kStrokeQuadA, 6);
      run += gap;
    }
    prev_straight = straight;
    prev_ccw = ccw;
    prev_mf = mf;
    if (p2_index < 0) break;
    a_index = p1_index;
    p1_index = p2_index;
    // Measured again, as db has already been normalised.
    len = Length3(Point(p2_index) - p1);
    da = db;
  }
}

// Plain rectangles without mitres, the outer gap at each joint filled by one triangle. n holds the
// current segment's normal times half_width and is handed on from the joint, so it is computed
// separately just for the first segment.
void LineStrokeBuilder::BuildSegmentedStrip(int32_t start, int32_t count, bool line_flag, int32_t line_index) {
  if (count < 2) return;
  ResetDistances();
  const float hw = half_width;
  const Vector2f p{distance.u_left, distance.v_left};
  const Vector2f c{(distance.u_left + distance.u_right) * 0.5f, distance.v_left};
  const Vector2f q{distance.u_right, distance.v_left};
  Vector3f n;
  Vector3f dir;
  for (int32_t k = start; k + 1 < start + count; ++k) {
    const Vector3f s = Point(k);
    const Vector3f e = Point(k + 1);
    dir = e - s;
    if (k == start) {
      FlatCapIfEnabled(s, dir, true, line_flag, line_index);
      n = FlatNormalOf(dir) * hw;
    }
    mesh.group_offset = mesh.vertex_count;
    EmitFlat(s, n, p);
    EmitFlat(s, -n, q);
    EmitFlat(e, -n, q);
    EmitFlat(e, n, p);
    mesh.addIndexList(kStrokeQuadA, 6);
    if (k + 2 < start + count) {
      const Vector3f n2 = FlatNormalOf(Point(k + 2) - e) * hw;
      EmitFlat(e, Vector3f(0.0f, 0.0f, 0.0f), c);
      // group_offset still points at this segment's quad, so 3 and 2 are its +n and -n corners at
      // e, 4 is the centre and 5 the next segment's outer corner.
      if (Cross2(n, n2) > 0.0) {
        EmitFlat(e, n2, p);
        mesh.addIndexWithOffset(3);
        mesh.addIndexWithOffset(4);
        mesh.addIndexWithOffset(5);
      } else {
        EmitFlat(e, -n2, q);
        mesh.addIndexWithOffset(4);
        mesh.addIndexWithOffset(2);
        mesh.addIndexWithOffset(5);
      }
      n = n2;
    }
  }
  FlatCapIfEnabled(Point(start + count - 1), dir, false, line_flag, line_index);
}

}  // namespace veld
