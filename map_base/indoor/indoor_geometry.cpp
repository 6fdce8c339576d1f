/*
 * Prepares indoor outlines for meshing: it cleans polygons, finds corner normals, moves outlines
 * along them and feeds the result to a mesh builder as paths. Polygons are rings whose last point
 * joins the first without being repeated. IndoorWallBand combines most of the steps: it takes
 * vertex normals, moves two copies of the outline apart, has each corner replaced through
 * IndoorCorner and emits both rings as a single path. Straight corners have no bisector, so
 * SimplifyIndoorPolygon belongs before the functions that need normals.
 */
#include "map_base/indoor/indoor_geometry.h"

#include <math.h>

#include <algorithm>

#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/mesh/mesh_builder_base.h"

namespace maco {

namespace {

using vitrel::Vector3f;

constexpr float kPi = 3.14159265358979f;
// A bisector shorter than this (a straight corner) has no direction.
constexpr float kIndoorNoBisector = 1e-6f;

Vector3f Unit(const Vector3f& v) {
  Vector3f u = v;
  Vector3f::Normalize(u);
  return u;
}

float Length(const Vector3f& v) { return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z); }

// Neighbours wrap round the ring; the test for 0 also keeps the unsigned subtraction from
// underflowing.
size_t Previous(size_t i, size_t n) { return i == 0 ? n - 1 : i - 1; }
size_t Next(size_t i, size_t n) { return i + 1 == n ? 0 : i + 1; }

bool SamePoint(const Vector3f& a, const Vector3f& b) {
  return fabsf(a.x - b.x) <= kIndoorSamePointEpsilon && fabsf(a.y - b.y) <= kIndoorSamePointEpsilon &&
         fabsf(a.z - b.z) <= kIndoorSamePointEpsilon;
}

// The unit bisector of point i's two edges, turned by the side of the
// previous point against the chord previous -> next.
Vector3f BisectorNormal(const IndoorPolygon& polygon, size_t i) {
  const size_t n = polygon.size();
  const Vector3f& p = polygon[i];
  const Vector3f& prev = polygon[Previous(i, n)];
  const Vector3f& next = polygon[Next(i, n)];
  const Vector3f u = Unit(next - p);
  const Vector3f v = Unit(prev - p);
  Vector3f normal = Unit(u + v);
  // The flip keeps normals on one side of the whole ring, at convex and reflex corners alike:
  // outside for a counter-clockwise ring, inside for a clockwise one. At (0,0) of a
  // counter-clockwise unit square, v is (0,1), previous is (0,1) and next is (1,0); the test gives
  // -1, so the inward (0.71, 0.71) becomes (-0.71, -0.71).
  if (v.x * (next.y - prev.y) - v.y * (next.x - prev.x) < 0.0f) normal = -normal;
  return normal;
}

// Adds a point to the builder: begins the path with `begin`, else appends.
// True when the builder took it.
bool AddPathPoint(MeshBuilderBase* builder, const Vector3f& p, bool begin) {
  if (begin) {
    builder->BeginLine(0, p.x, p.y, p.z);
    return true;
  }
  // The answer tells IndoorWallBand whether to store a normal for this point.
  return builder->AddPoint(p.x, p.y, p.z) > kAddPointDuplicate;
}

// Rotates (x, y) of `v` by `angle` about z.
Vector3f RotateZ(const Vector3f& v, float angle) {
  const float c = cosf(angle);
  const float s = sinf(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// One ring of the wall band with its corners replaced.
void ExpandRing(const IndoorPolygon& ring, const std::vector<Vector3f>& ring_normals, int32_t corner_type,
                IndoorPolygon* points, std::vector<Vector3f>* normals) {
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    const Vector3f& p = ring[i];
    if (corner_type == kIndoorCornerPoint) {
      points->push_back(p);
      normals->push_back(ring_normals[i]);
      continue;
    }
    const Vector3f to_previous = ring[Previous(i, n)] - p;
    const Vector3f to_next = ring[Next(i, n)] - p;
    // The radius is chosen per corner from its two sides, so one ring can mix small and large
    // cuts.
    const float radius = IndoorCornerRadius(Length(to_previous), Length(to_next));
    IndoorCorner(p, Unit(to_previous), Unit(to_next), corner_type, points, normals, radius);
  }
}

}  // namespace

bool SimplifyIndoorPolygon(IndoorPolygon* polygon) {
  const size_t n = polygon->size();
  if (n < 3) return false;
  IndoorPolygon kept;
  kept.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const Vector3f& p = (*polygon)[i];
    const Vector3f to_next = Unit((*polygon)[Next(i, n)] - p);
    const Vector3f to_previous = Unit((*polygon)[Previous(i, n)] - p);
    const float dot = Vector3f::Dot(to_next, to_previous);
    // A dot of -1 is a point on a straight line and +1 a spike folding back on itself; both are
    // dropped. Neighbours come from the original ring, not from the points kept so far.
    if (fabsf(dot - 1.0f) <= kIndoorStraightEpsilon || fabsf(dot + 1.0f) <= kIndoorStraightEpsilon) continue;
    kept.push_back(p);
  }
  // Drops a repeated closing point. Fewer than 3 points may be left although the result is true,
  // so later steps check the size again.
  if (kept.size() > 1 && SamePoint(kept.back(), kept.front())) kept.pop_back();
  polygon->swap(kept);
  return true;
}

bool IndoorVertexNormals(const IndoorPolygon& polygon, std::vector<vitrel::Vector3f>* normals) {
  normals->clear();
  const size_t n = polygon.size();
  if (n < 3) return false;
  normals->reserve(n);
  for (size_t i = 0; i < n; ++i) normals->push_back(BisectorNormal(polygon, i));
  return true;
}

// Sizes are compared before anything moves, so a mismatch leaves the polygon as it was. The
// distance is measured along the bisector: at a right angle, moving by 10 shifts the two sides by
// about 7.07.
bool MoveIndoorPolygonByNormals(IndoorPolygon* polygon, const std::vector<vitrel::Vector3f>& normals, float distance) {
  if (polygon->size() != normals.size()) return false;
  for (size_t i = 0; i < normals.size(); ++i) (*polygon)[i] += normals[i] * distance;
  return true;
}

void OffsetIndoorPolygon(const IndoorPolygon& polygon, IndoorPolygon* out, float distance) {
  // `out` must be a different object from `polygon`, which would otherwise be emptied here before
  // it is read.
  out->clear();
  const size_t n = polygon.size();
  if (n < 3) {
    *out = polygon;
    return;
  }
  out->reserve(n);
  for (size_t i = 0; i < n; ++i) out->push_back(polygon[i] + BisectorNormal(polygon, i) * distance);
}

// With `start` false the points continue the builder's current path. No closing point is added,
// and an empty polygon adds nothing.
void EmitIndoorPolygon(const IndoorPolygon& polygon, MeshBuilderBase* builder, bool reverse, bool start) {
  const size_t n = polygon.size();
  for (size_t k = 0; k < n; ++k) {
    const Vector3f& p = reverse ? polygon[n - 1 - k] : polygon[k];
    AddPathPoint(builder, p, start && k == 0);
  }
}

void OffsetOrEmitIndoorPolygon(const IndoorPolygon& polygon, MeshBuilderBase* builder, bool reverse, float distance) {
  if (fabsf(distance) <= kIndoorNoOffset) {
    EmitIndoorPolygon(polygon, builder, reverse, true);
    return;
  }
  IndoorPolygon offset;
  OffsetIndoorPolygon(polygon, &offset, distance);
  EmitIndoorPolygon(offset, builder, reverse, true);
}

bool IndoorCorner(const vitrel::Vector3f& corner, const vitrel::Vector3f& to_previous, const vitrel::Vector3f& to_next,
                  int32_t type, std::vector<vitrel::Vector3f>* points, std::vector<vitrel::Vector3f>* normals,
                  float radius) {
  type = std::min(type, kIndoorCornerTypeMax);
  const Vector3f bisector = to_previous + to_next;
  const float bisector_length = Length(bisector);
  // The turn at the corner decides on which side the normals point.
  const float turn = to_previous.x * to_next.y - to_previous.y * to_next.x;
  // Both directions must be unit vectors for this to be a cosine. Rounding can push it slightly
  // past 1, where acosf would give NaN.
  const float cos_angle = std::max(-1.0f, std::min(1.0f, Vector3f::Dot(to_previous, to_next)));
  const float half_angle = acosf(cos_angle) * 0.5f;
  // Guards the two divisions below, by the bisector length and by the cosine of the half angle.
  const bool straight = bisector_length <= kIndoorNoBisector || cosf(half_angle) <= kIndoorNoBisector;
  // A straight corner has no centre: its normal is the side's perpendicular.
  const Vector3f centre =
      straight ? corner : corner + bisector * (1.0f / bisector_length) * (radius / cosf(half_angle));
  // Switching by the turn keeps the normals on the left of the path at convex and reflex corners,
  // the same side as the straight case.
  auto normal_of = [&](const Vector3f& q) {
    if (straight) return Unit(Vector3f(-to_next.y, to_next.x, 0.0f));
    const Vector3f outward = Unit(q - centre);
    return turn >= 0.0f ? outward : -outward;
  };
  auto emit = [&](const Vector3f& q) {
    points->push_back(q);
    normals->push_back(normal_of(q));
  };
  if (type <= kIndoorCornerPoint || straight) {
    emit(corner);
    return true;
  }
  // `radius` is the length cut from each side, not the arc's own radius, which is radius *
  // tan(half angle). At a right angle the two are equal and the centre lies 1.41 radius from the
  // corner.
  const Vector3f first = corner + to_previous * radius;
  const Vector3f last = corner + to_next * radius;
  emit(first);
  // Types below this one emit just the two cut points, giving a bevel.
  if (type >= kIndoorCornerArcFirst) {
    const Vector3f from = first - centre;
    const Vector3f to = last - centre;
    const float direction = (from.x * to.y - from.y * to.x) >= 0.0f ? 1.0f : -1.0f;
    // The arc sweeps 180 degrees minus the corner angle, split over type - 1 steps so that `type`
    // points result, both ends included. A right angle sweeps 90 degrees, so three steps would be
    // 30 degrees each.
    const float step = direction * (kPi * 0.5f - half_angle) * 2.0f / static_cast<float>(type - 1);
    Vector3f arm = from;
    for (int32_t k = 0; k < type - 2; ++k) {
      arm = RotateZ(arm, step);
      emit(centre + arm);
    }
  }
  // Taken from the side itself rather than by rotation, so rounding in the steps does not move the
  // end point.
  emit(last);
  return true;
}

bool IndoorWallBand(const IndoorPolygon& polygon, MeshBuilderBase* builder, std::vector<vitrel::Vector3f>* normals,
                    int32_t corner_type, float width, float shift) {
  normals->clear();
  std::vector<Vector3f> vertex_normals;
  // Fails for fewer than 3 points, with `normals` emptied and the builder untouched.
  if (!IndoorVertexNormals(polygon, &vertex_normals)) return false;
  IndoorPolygon inner = polygon;
  IndoorPolygon outer = polygon;
  // Width and shift add up on the outer ring. Width 10 with shift -5 puts the rings at -5 and +5,
  // centred on the outline.
  MoveIndoorPolygonByNormals(&outer, vertex_normals, width);
  if (fabsf(shift) > kIndoorNoOffset) {
    MoveIndoorPolygonByNormals(&inner, vertex_normals, shift);
    MoveIndoorPolygonByNormals(&outer, vertex_normals, shift);
  }
  IndoorPolygon ring_a;
  IndoorPolygon ring_b;
  std::vector<Vector3f> normals_a;
  std::vector<Vector3f> normals_b;
  ExpandRing(inner, vertex_normals, corner_type, &ring_a, &normals_a);
  ExpandRing(outer, vertex_normals, corner_type, &ring_b, &normals_b);
  // For a non-zero width exactly one ring is flipped, which gives the two faces of the band
  // opposite normals.
  if (width < 0.0f) {
    for (Vector3f& n : normals_a) n = -n;
  }
  if (width > 0.0f) {
    for (Vector3f& n : normals_b) n = -n;
  }
  auto add = [&](const Vector3f& p, const Vector3f& n, bool begin) {
    // Points the builder rejects get no normal, so the list stays in step with the points it took.
    if (AddPathPoint(builder, p, begin)) normals->push_back(n);
  };
  add(ring_a[0], normals_a[0], true);
  for (size_t i = 1; i < ring_a.size(); ++i) add(ring_a[i], normals_a[i], false);
  add(ring_a[0], normals_a[0], false);
  add(ring_b[0], normals_b[0], false);
  // The second ring runs backwards so that the path encloses the band between the rings. With four
  // points each: a0 a1 a2 a3 a0 b0 b3 b2 b1 b0, the way back to a0 retracing the bridge.
  for (size_t k = ring_b.size(); k-- > 0;) add(ring_b[k], normals_b[k], false);
  return true;
}

float IndoorCornerRadius(float previous_length, float next_length) {
  // The shorter side limits the cut. Since each side is shared by two corners, the divisor must be
  // at least 2 for their cuts not to cross.
  return std::min(std::min(previous_length, next_length) / kIndoorCornerRadiusDivisor, kIndoorCornerRadiusCap);
}

int32_t IndoorHeightClass(float height) {
  // The slack is added before truncation, so a height that rounding left just under a step still
  // counts as having reached it.
  const float steps = height / (kIndoorHeightClassMetres * kIndoorHeightUnit) + kIndoorHeightClassSlack;
  const int32_t c = static_cast<int32_t>(truncf(steps));
  if (c < kIndoorHeightClassMidFirst) return kIndoorHeightClassLow;
  if (c < kIndoorHeightClassHighFirst) return kIndoorHeightClassMid;
  return kIndoorHeightClassHigh;
}

}  // namespace maco
