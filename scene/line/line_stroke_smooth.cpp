// The smooth ribbon of LineStrokeBuilder: every corner of the centre line
// becomes a circular arc (a fillet) touching both segments, and the stroke
// follows it with its edges at the right (+n) and left (-n) half widths.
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

// The cosine of half the turn between two unit normals.
double HalfTurnCosine(const Vector3f& a, const Vector3f& b) { return Length3(a + b) * 0.5; }

// Turns the direction a quarter turn counter-clockwise: (1, 0) gives (0, 1), the opposite side to
// FlatNormalOf.
Vector3f PlaneNormal(const Vector3f& from, const Vector3f& to) {
  const Vector3f d = Unit(to - from);
  return Vector3f(-d.y, d.x, 0.0f);
}

}  // namespace

// Works one point behind: R to S is segment a, S to p is segment b, and each accepted p emits the
// piece from R to S together with the corner at S. The piece's last two offsets carry over in
// prev_plus and prev_minus to open the next one. At first R and S coincide and those offsets are
// zero, so the first piece serves to set them up. The final stretch is drawn after the loop.
void LineStrokeBuilder::BuildSmoothRibbon(int32_t start, int32_t count, bool line_flag, int32_t, bool round) {
  if (count < 2) return;
  const int32_t end = start + count;
  const bool squeeze = round && distance.distance_mode == 0 && texture_squeeze != 0;
  const float share = squeeze ? kStrokeSqueeze : 1.0f;
  const float hl = half_width_left * share;
  const float hr = half_width_right * share;
  const float w = line_width * share;

  const int32_t first_kept = NextKept(start, end, start, kStrokeRibbonMergeLength);
  if (first_kept < 0) return;
  const Vector3f p0 = Point(start);
  const Vector3f d0 = Unit(Point(first_kept) - p0);
  const Vector3f n0 = RibbonNormal(d0, Point(first_kept));
  ResetDistances();
  distance.addSegment(p0, p0);
  mesh.group_offset = mesh.vertex_count;
  if (cap_style == 1 && (always_cap_start != 0 || line_flag)) {
    BuildEndCap(p0, -d0, n0, start, false, round);
  }
  const bool closed = Vector3f::Equals(p0, Point(end - 1));

  // Walk state: R, S, segment a, the previous pair (at R).
  Vector3f r_pos = p0, s_pos = p0;
  int32_t r_idx = start, s_idx = start;
  Vector3f da(0.0f, 0.0f, 0.0f), na = n0;
  float la = 0.0f;
  Vector3f prev_plus(0.0f, 0.0f, 0.0f), prev_minus(0.0f, 0.0f, 0.0f);
  const Vector2f side1{distance.u_left, distance.v_left};
  const Vector2f side0{distance.u_right, distance.v_right};

  // Texture, recentring, fixed height and emission of one piece; vertices
  // 0 and 1 are at R, the rest at S.
  Vector3f positions[kSmoothJointLarge];
  Vector3f offsets[kSmoothJointLarge];
  Vector2f uvs[kSmoothJointLarge];
  auto finish = [&](int32_t n, const Vector3f& at_r, const Vector3f& at_s, int32_t r_point, int32_t s_point,
                    const bool* collapsed, float collapse, int32_t first, int32_t second, int32_t third) {
    for (int32_t i = 0; i < n; ++i) {
      positions[i] = i < 2 ? at_r : at_s;
      const int32_t side = (i % 2 == 0) ? kStrokeSide0 : kStrokeSide1;
      uvs[i] = VertexTexCoord(positions[i] + offsets[i], i < 2 ? r_point : s_point, side, round, 0);
      if (collapsed != nullptr && collapsed[i]) {
        // Moved toward the other side by the collapse's share of the width.
        const float f = collapse / (2.0f * w);
        const Vector2f toward = side == kStrokeSide0 ? side1 : side0;
        const Vector2f from = side == kStrokeSide0 ? side0 : side1;
        uvs[i].x += (toward.x - from.x) * f;
        uvs[i].y += (toward.y - from.y) * f;
      }
    }
    RecentrePairs(positions, offsets, n);
    EmitVertices(positions, offsets, uvs, r_point, first, second, third, 0);
  };
  auto triangle = [&](int32_t a, int32_t b, int32_t c) {
    mesh.addIndexWithOffset(a);
    mesh.addIndexWithOffset(b);
    mesh.addIndexWithOffset(c);
  };

  int32_t k = start + 1;
  bool wrapped = false;
  while (k < end) {
    const int32_t p_idx = k;
    const Vector3f p = Point(p_idx);
    ++k;
    const float lb = Length3(p - s_pos);
    if (lb <= kStrokeZeroLength) continue;
    const bool is_last = p_idx == end - 1 && !wrapped;
    const Vector3f db = Unit(p - s_pos);
    const Vector3f nb = RibbonNormal(db, p);
    const double z = HalfTurnCosine(na, nb);
    const bool ccw = RibbonTurnsCcw(da, db, p);
    Vector3f u;
    double inv_z = 0.0;
    // The sum of two unit normals is 2z long, so dividing by 2z gives the unit bisector. Near a
    // reversal the sum vanishes; u is then taken along the segment, the direction the bisector
    // tends to, and inv_z stays 0 to mark that there is nothing to divide by.
    if (z < kSmoothReversalHalfCosine) {
      u = ccw ? db : -db;
    } else {
      u = (na + nb) * static_cast<float>(1.0 / (2.0 * z));
      inv_z = 1.0 / z;
    }
    // From here a continue drops p: S does not move and the next point is tried from the same
    // place. Neither the last point nor the closing pass enters, so p_idx + 1 exists.
    if (round && !is_last && !wrapped) {
      const Vector3f pn = Point(p_idx + 1);
      const float lc = Length3(pn - p);
      if (lc <= kStrokeZeroLength) continue;
      int32_t brk = 0;
      if (lb < w * 0.5f && lc < w * 0.5f) {
        brk = 1;
      } else if (lb < w && lc < w * 0.5f) {
        brk = IsAttributeBreak(p_idx + 1) ? 1 : 0;
      }
      const Vector3f nc = PlaneNormal(p, pn);
      const double c_at_p = HalfTurnCosine(nb, nc);
      if (c_at_p > kSmoothStraightHalfCosine && !IsAttributeBreak(p_idx) && brk == 1) continue;
      if (p_idx + 1 < end - 1 && lc < w * 0.5f) {
        const double c_at_next = HalfTurnCosine(nc, PlaneNormal(pn, Point(p_idx + 2)));
        const double c = fmin(c_at_p, c_at_next);
        // Two sharp corners close together would crowd each other. For c 0.5 the limit is w / 3,
        // so with w 6 a next segment shorter than 2 drops p. The limit never exceeds w / 2.
        if ((c_at_p < kSmoothMediumHalfCosine || c_at_next < kSmoothMediumHalfCosine) && w / (4.0 * c * c + 2.0) > lc) {
          continue;
        }
      }
    }
    distance.addSegment(r_pos, s_pos);
    mesh.group_offset = mesh.vertex_count;
    if (z > kSmoothStraightHalfCosine) {
      offsets[0] = prev_plus;
      offsets[1] = prev_minus;
      const Vector3f plus = u * static_cast<float>(hr * inv_z);
      const Vector3f minus = -u * static_cast<float>(hl * inv_z);
      offsets[2] = plus;
      offsets[3] = minus;
      finish(4, r_pos, s_pos, r_idx, s_idx, nullptr, 0.0f, 2, 2, 0);
      triangle(0, 1, 2);
      triangle(1, 2, 3);
      prev_plus = plus;
      prev_minus = minus;
      la = lb;
    } else {
      const int32_t m = z > kSmoothMediumHalfCosine  ? kSmoothJointSmall
                        : z > kSmoothLargeHalfCosine ? kSmoothJointMedium
                                                     : kSmoothJointLarge;
      const float sigma = ccw ? 1.0f : -1.0f;
      const double sine = sqrt(fmax(0.0, 1.0 - z * z));
      const double tan_half = inv_z != 0.0 ? sine * inv_z : 0.0;
      // The radius whose touching points lie min(la, lb / 2) from the corner. la is what the
      // previous corner left of segment a, and half of b is kept for the next corner. On a right
      // angle with la 10 and lb 8, t0 is 4 and such an arc would start 4 before S.
      const double t0 = sine > 0.0 ? fmin(la, lb * 0.5) * z / sine : 0.0;
      double t = 0.0;
      // Without round, t stays 0 and the spokes turn about S itself.
      if (round) t = fmin(fmin(t0, (w * 0.5) * z * z / (1.0 - z)), static_cast<double>(w));
      // The fillet's centre lies t / z along the bisector, on the inner side: +n on a
      // counter-clockwise turn, -n otherwise.
      const Vector3f to_centre = u * static_cast<float>(sigma * t * inv_z);
      Vector3f spokes[kSmoothJointLarge / 2];
      int32_t ns = 0;
      // Spokes are the normals along the arc. u appears twice because the corner is split there:
      // finish passes each half as its own group of m / 2 - 1 vertices. m must equal 2 + 2 * ns,
      // so four spokes need 10 vertices.
      if (m == kSmoothJointSmall) {
        spokes[ns++] = na;
        spokes[ns++] = u;
        spokes[ns++] = u;
        spokes[ns++] = nb;
      } else if (m == kSmoothJointMedium) {
        spokes[ns++] = na;
        spokes[ns++] = Unit(na + u);
        spokes[ns++] = u;
        spokes[ns++] = u;
        spokes[ns++] = Unit(u + nb);
        spokes[ns++] = nb;
      } else {
        const Vector3f q = Unit(na + u);
        const Vector3f q2 = Unit(u + nb);
        spokes[ns++] = na;
        spokes[ns++] = Unit(na + q);
        spokes[ns++] = q;
        spokes[ns++] = Unit(q + u);
        spokes[ns++] = u;
        spokes[ns++] = u;
        spokes[ns++] = Unit(u + q2);
        spokes[ns++] = q2;
        spokes[ns++] = Unit(q2 + nb);
        spokes[ns++] = nb;
      }
      offsets[0] = prev_plus;
      offsets[1] = prev_minus;
      const float ts = static_cast<float>(sigma * t);
      for (int32_t i = 0; i < ns; ++i) {
        offsets[2 + 2 * i] = spokes[i] * (hr - ts) + to_centre;
        offsets[3 + 2 * i] = spokes[i] * (-hl - ts) + to_centre;
      }
      bool collapsed[kSmoothJointLarge] = {};
      float collapse = 0.0f;
      if (round && distance.distance_mode == 0) {
        // When the inner half width exceeds the fillet radius, the inner edge would pass the
        // centre and fold over. The middle inner vertices are therefore put on the centre, and the
        // first and last are moved out along their segments. With hr 3 and t 2 on a
        // counter-clockwise turn, the excess is 1.
        const float room = static_cast<float>(ccw ? hr - t : hl - t);
        if (room > 0.0f) {
          collapse = room;
          const int32_t inner = ccw ? 0 : 1;
          for (int32_t i = 1; i + 1 < ns; ++i) {
            offsets[2 + 2 * i + inner] = to_centre;
            collapsed[2 + 2 * i + inner] = true;
          }
          const float ext = static_cast<float>(tan_half * fmin(t0 * 0.5, static_cast<double>(collapse)));
          offsets[2 + inner] = offsets[2 + inner] - da * ext;
          offsets[2 + 2 * (ns - 1) + inner] = offsets[2 + 2 * (ns - 1) + inner] + db * ext;
        }
      }
      prev_plus = offsets[2 + 2 * (ns - 1)];
      prev_minus = offsets[3 + 2 * (ns - 1)];
      // The corner has used t * tan_half of segment b; the rest is free for the next one.
      la = static_cast<float>(lb - t * tan_half);
      finish(m, r_pos, s_pos, r_idx, s_idx, collapsed, collapse, 2, m / 2 - 1, m / 2 - 1);
      const int32_t last_l = (!round && z < kSmoothSharpHalfCosine) ? kSmoothSharpTriangles - 1 : m - 3;
      for (int32_t l = 0; l <= last_l; ++l) {
        // A plain strip, except that one quad of the corner is split along its other diagonal: the
        // last on a counter-clockwise turn, the first on a clockwise one. The diagonal then avoids
        // the outermost inner vertex, which may have been moved along its segment.
        if (ccw && l == m - 4) {
          triangle(m - 4, m - 3, m - 1);
        } else if (ccw && l == m - 3) {
          triangle(m - 4, m - 2, m - 1);
        } else if (!ccw && l == 2) {
          triangle(2, 3, 5);
        } else if (!ccw && l == 3) {
          triangle(2, 4, 5);
        } else {
          triangle(l, l + 1, l + 2);
        }
      }
    }
    da = db;
    na = nb;
    r_pos = s_pos;
    r_idx = s_idx;
    s_pos = p;
    s_idx = p_idx;
    if (wrapped) return;  // the closing joint is done: no end quad, no cap
    // The walk starts over on a closed line: the first point coincides with S and is skipped, and
    // the next distinct one gives the corner that joins the end to the beginning.
    if (closed && !round && p_idx == end - 1) {
      wrapped = true;
      k = start;
    }
  }
  // The end quad of the last segment.
  const Vector3f last = Point(end - 1);
  mesh.group_offset = mesh.vertex_count;
  // Corners go round the outline here, so the sides are 0, 1, 1, 0 instead of alternating as in
  // finish.
  offsets[0] = prev_plus;
  offsets[1] = prev_minus;
  offsets[2] = -na * hl;
  offsets[3] = na * hr;
  distance.addSegment(r_pos, last);
  for (int32_t i = 0; i < 4; ++i) {
    positions[i] = i < 2 ? r_pos : last;
    const int32_t side = (i == 0 || i == 3) ? kStrokeSide0 : kStrokeSide1;
    uvs[i] = VertexTexCoord(positions[i] + offsets[i], i < 2 ? r_idx : end - 1, side, round, 0);
  }
  RecentrePairs(positions, offsets, 4);
  EmitVertices(positions, offsets, uvs, r_idx, 2, 2, 0, 0);
  triangle(3, 0, 1);
  triangle(3, 1, 2);
  if (cap_style == 1) BuildEndCap(last, da, -na, end - 1, true, round);
}

}  // namespace veld
