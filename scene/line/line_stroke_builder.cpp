/*
 * Takes polyline points into sub-lines and supplies the small geometry and vertex steps that
 * stroke building rests on. BeginLine opens a sub-line; AddPoint then filters each point and
 * passes it to the plane or the globe path, which may open a further sub-line at a sharp corner.
 * Both paths read the tail of the shared point list and the count of the current sub-line, so a
 * line must be begun before points are added. Globe lines also keep their last unconverted input
 * point, since stored points are already on the sphere. The Emit methods write plain vertices and
 * ignore the point indexes, which overrides use to attach attributes.
 */
#include "scene/line/line_stroke_builder.h"

#include <math.h>

#include "qtk/geo_converter.h"
#include "scene/line/line_stroke_math.h"

namespace veld {

using vitrel::Vector2f;
using vitrel::Vector3d;
using vitrel::Vector3f;
using stroke_math::Cross2;
using stroke_math::FlatNormalOf;
using stroke_math::Length3;
using stroke_math::Unit;

namespace {

// The flat normal (dy, -dx, 0) of the segment a -> b, normalised.
Vector3f FlatNormal(const Vector3f& a, const Vector3f& b) {
  // Height is left out, so only the turn seen from above counts. Both directions are rotated
  // alike, which makes the dot product of two such normals the cosine of the turn.
  Vector3f n(b.y - a.y, a.x - b.x, 0.0f);
  Vector3f::Normalize(n);
  return n;
}

}  // namespace

LineStrokeBuilder::LineStrokeBuilder() : maco::MeshBuilderBase(true) {}

LineStrokeBuilder::~LineStrokeBuilder() = default;

// Takes effect for later globe points only; AddGlobePoint ignores a step of 0.001 or less.
void LineStrokeBuilder::SetSubdivision(bool on, double step) {
  subdivide = on ? 1 : 0;
  subdivision_step = step;
}

void LineStrokeBuilder::SetHeightOffset(bool on, float offset) {
  height_offset_on = on ? 1 : 0;
  height_offset = offset;
}

void LineStrokeBuilder::ResetDistances() {
  distance.distance = 0;
  distance.total_length = 0;
}

// The base reset must still run, as this override replaces it.
void LineStrokeBuilder::ResetLineState() {
  maco::MeshBuilderBase::ResetLineState();
  ResetDistances();
}

Vector3f LineStrokeBuilder::ToGlobe(float x, float y, float height) {
  double lon = 0, lat = 0;
  PixelToLonLat(kStrokeWorldLevel, x, y, lon, lat);
  double gx = 0, gy = 0, gz = 0;
  LonLatToSphere(lon, lat, height, kEarthRadius, gx, gy, gz);
  return Vector3f(static_cast<float>(gx), static_cast<float>(gy), static_cast<float>(gz));
}

// The height offset applies to globe points only; plane points keep z as given.
void LineStrokeBuilder::StoreConverted(float x, float y, float z) {
  if (coordinate_mode == kStrokeModePlane) {
    AppendToLine(x, y, z);
  } else if (coordinate_mode == kStrokeModeGlobe) {
    const double h = height_offset_on != 0 ? z + height_offset : z;
    const Vector3f g = ToGlobe(x, y, static_cast<float>(h));
    AppendToLine(g.x, g.y, g.z);
  }
}

void LineStrokeBuilder::BeginLine(int32_t flag, float x, float y, float z) {
  StartLine(flag & 1);
  last_raw = Vector3f(x, y, z);
  // An unknown mode stores nothing: its sub-line stays empty, so that the
  // counts never name points that are not there.
  StoreConverted(x, y, z);
}

// Invalid coordinates are rejected before the check for an open line. z is neither validated nor
// compared, so a point differing only in height is a duplicate. A duplicate leaves the reference
// point where it was, so tiny successive steps add up until one exceeds the tolerance.
int32_t LineStrokeBuilder::AddPoint(float x, float y, float z) {
  if (!vitrel::Mathf::isValid(x) || !vitrel::Mathf::isValid(y)) return maco::kAddPointRejected;
  if (points.count == 0 || line_counts.empty()) return kAddPointNoLine;
  const Vector3f last = points.points[points.count - 1];
  if (coordinate_mode == kStrokeModePlane) {
    if (fabsf(x - last.x) <= kStrokeDuplicateTolerance && fabsf(y - last.y) <= kStrokeDuplicateTolerance) {
      return maco::kAddPointDuplicate;
    }
    return AddPlanePoint(x, y, z, kStrokeSplitCosine);
  }
  if (coordinate_mode == kStrokeModeGlobe) {
    // Duplicates are judged on the input, which globe points no longer are.
    if (fabsf(x - last_raw.x) <= kStrokeDuplicateTolerance && fabsf(y - last_raw.y) <= kStrokeDuplicateTolerance) {
      return maco::kAddPointDuplicate;
    }
    return AddGlobePoint(x, y, z);
  }
  return maco::kAddPointRejected;
}

// The coordinate mode is not consulted: the point is compared and stored unconverted, as a plane
// point.
int32_t LineStrokeBuilder::AddPointLoose(float x, float y, float z) {
  if (!vitrel::Mathf::isValid(x) || !vitrel::Mathf::isValid(y)) return maco::kAddPointRejected;
  if (points.count == 0 || line_counts.empty()) return kAddPointNoLine;
  const Vector3f last = points.points[points.count - 1];
  if (fabsf(x - last.x) <= kStrokeDuplicateTolerance && fabsf(y - last.y) <= kStrokeDuplicateTolerance) {
    return maco::kAddPointDuplicate;
  }
  return AddPlanePoint(x, y, z, kStrokeLooseSplitCosine);
}

int32_t LineStrokeBuilder::AddPlanePoint(float x, float y, float z, float split_cosine) {
  const Vector3f last = points.points[points.count - 1];
  const Vector3f p(x, y, z);
  // A corner needs two points in the current sub-line; with fewer, the point before the last would
  // belong to the previous sub-line.
  if (split_sharp_turns != 0 && line_counts.back() >= 2) {
    const Vector3f before = points.points[points.count - 2];
    const float dot = Vector3f::Dot(FlatNormal(before, last), FlatNormal(last, p));
    // Rejecting here, before anything is stored, leaves points and counts unchanged.
    if (!isfinite(dot)) return maco::kAddPointRejected;
    // For (0,0), (1,0), (1,1) the normals are (0,-1) and (1,0) with dot 0: AddPoint's limit of 0.1
    // splits there, the loose limit of -0.9 does not.
    if (dot <= split_cosine) {
      StartLine(1);
      AppendToLine(last.x, last.y, last.z);
      AppendToLine(x, y, z);
      return maco::kAddPointNewLine;
    }
  }
  AppendToLine(x, y, z);
  return maco::kAddPointAppended;
}

int32_t LineStrokeBuilder::AddGlobePoint(float x, float y, float z) {
  const Vector3f target(x, y, z);
  const Vector3f from = last_raw;
  // The pieces of the raw segment: the new point alone, or n + 1 points at
  // equal steps with n capped so that a tiny step cannot ask for millions.
  int64_t pieces = 1;
  if (subdivide != 0 && subdivision_step > kStrokeMinSubdivisionStep) {
    const double dx = static_cast<double>(target.x) - from.x;
    const double dy = static_cast<double>(target.y) - from.y;
    const double dz = static_cast<double>(target.z) - from.z;
    const double d = sqrt(dx * dx + dy * dy + dz * dz);
    // A segment of length 10 with step 3 gives n = 3 and 4 pieces of 2.5, so no piece is longer
    // than the step unless the cap applies. A segment exactly one step long stays whole.
    if (subdivision_step < d) {
      const double n = floor(d / subdivision_step);
      pieces = (n >= static_cast<double>(kStrokeMaxSubdivisionPieces) ? kStrokeMaxSubdivisionPieces
                                                                      : static_cast<int64_t>(n)) +
               1;
    }
  }
  // The interpolation below still starts at the previous input point, because it was copied before
  // this assignment.
  last_raw = target;
  const int32_t first_new = points.count;
  const bool may_split = split_sharp_turns != 0 && line_counts.back() >= 2;
  bool split = false;
  if (may_split) {
    // The turn is judged against the first piece, not the whole segment, because that piece is
    // what follows the corner once subdivided.
    const double t = 1.0 / static_cast<double>(pieces);
    const Vector3f p1(static_cast<float>(from.x + (target.x - from.x) * t),
                      static_cast<float>(from.y + (target.y - from.y) * t),
                      static_cast<float>(from.z + (target.z - from.z) * t));
    const double h = height_offset_on != 0 ? p1.z + height_offset : p1.z;
    const Vector3f g1 = ToGlobe(p1.x, p1.y, static_cast<float>(h));
    const Vector3f last = points.points[first_new - 1];
    const Vector3f before = points.points[first_new - 2];
    Vector3f d1 = last - before;
    Vector3f::Normalize(d1);
    Vector3f d2 = g1 - last;
    Vector3f::Normalize(d2);
    const Vector3d m1 = Vector3d::Cross(Vector3d::FromFloat(last), Vector3d::FromFloat(d1));
    const Vector3d m2 = Vector3d::Cross(Vector3d::FromFloat(g1), Vector3d::FromFloat(d2));
    const double dot = Vector3d::Dot(m1, m2);
    if (!isfinite(dot)) return maco::kAddPointRejected;
    split = dot <= kStrokeSplitCosine;
    if (split) {
      StartLine(1);
      AppendToLine(last.x, last.y, last.z);
    }
  }
  for (int64_t i = 1; i <= pieces; ++i) {
    // The last piece stores the target itself, so the end carries no interpolation rounding.
    if (i == pieces) {
      StoreConverted(target.x, target.y, target.z);
      break;
    }
    const double t = static_cast<double>(i) / static_cast<double>(pieces);
    StoreConverted(static_cast<float>(from.x + (target.x - from.x) * t),
                   static_cast<float>(from.y + (target.y - from.y) * t),
                   static_cast<float>(from.z + (target.z - from.z) * t));
  }
  return split ? maco::kAddPointNewLine : maco::kAddPointAppended;
}

Vector2f LineStrokeBuilder::VertexTexCoord(const Vector3f& point, int32_t, int32_t side, bool centre,
                                           int32_t mode) const {
  if (distance.distance_mode != 0 || !centre) {
    Vector2f uv;
    distance.texCoordAt(point, &uv, side, mode);
    return uv;
  }
  // With u running from 0 on the left to 1 on the right, the middle and half span are both 0.5;
  // squeezed, side 1 gets 0.5 - 0.3 = 0.2 and side 0 gets 0.8.
  const float mid_u = (distance.u_left + distance.u_right) * 0.5f;
  const float mid_v = (distance.v_left + distance.v_right) * 0.5f;
  const float half_u = (distance.u_right - distance.u_left) * 0.5f;
  const float half_v = (distance.v_right - distance.v_left) * 0.5f;
  const float reach = texture_squeeze != 0 ? kStrokeSqueeze : 1.0f;
  const float s = side == kStrokeSide1 ? -reach : reach;
  return Vector2f{mid_u + half_u * s, mid_v + half_v * s};
}

// Plain strokes carry no attributes, so no point blocks merging.
bool LineStrokeBuilder::IsAttributeBreak(int32_t) const { return false; }

void LineStrokeBuilder::EmitFlat(const Vector3f& position, const Vector3f& offset, const Vector2f& uv) {
  mesh.addVertex24(position, uv, offset);
}

void LineStrokeBuilder::EmitJoinVertex(const Vector3f& position, const Vector3f& offset, const Vector2f& uv) {
  mesh.addVertex32(position, uv, offset);
}

// The three runs lie back to back in the arrays, so each array must hold at least their sum; runs
// of 2, 3 and 0 write five vertices.
void LineStrokeBuilder::EmitVertices(const Vector3f* positions, const Vector3f* offsets, const Vector2f* uvs, int32_t,
                                     int32_t first, int32_t second, int32_t third, int32_t) {
  const int32_t n = first + second + third;
  for (int32_t i = 0; i < n; ++i) mesh.addVertex32(positions[i], uvs[i], offsets[i]);
}

void LineStrokeBuilder::EmitQuad(const Vector3f* positions, const Vector3f* offsets, const Vector2f* uvs, int32_t) {
  for (int32_t i = 0; i < 4; ++i) mesh.addVertex32(positions[i], uvs[i], offsets[i]);
}

void LineStrokeBuilder::EmitVertex(const Vector3f& position, const Vector3f& offset, const Vector2f& uv, int32_t,
                                   int32_t) {
  mesh.addVertex32(position, uv, offset);
}

// Replaces z instead of adding to it; zero or a negative height leaves the offset alone.
Vector3f LineStrokeBuilder::WithFixedHeight(Vector3f offset) const {
  if (fixed_height > 0.0f) offset.z = fixed_height;
  return offset;
}

// The plane form only rotates d a quarter turn, (1,0) to (0,1), so d must already be a unit
// vector.
Vector3f LineStrokeBuilder::RibbonNormal(const Vector3f& d, const Vector3f& end) const {
  if (coordinate_mode == kStrokeModeGlobe) {
    Vector3f n = Vector3f::Cross(end, d);
    Vector3f::Normalize(n);
    return n;
  }
  return Vector3f(-d.y, d.x, 0.0f);
}

// The globe form takes the sign of the turn about the outward direction at the point, so the
// length of that vector does not matter. A straight continuation gives 0 and returns false.
bool LineStrokeBuilder::RibbonTurnsCcw(const Vector3f& da, const Vector3f& db, const Vector3f& at) const {
  if (coordinate_mode == kStrokeModeGlobe) {
    const Vector3d c = Vector3d::Cross(Vector3d::FromFloat(da), Vector3d::FromFloat(db));
    return Vector3d::Dot(c, Vector3d::FromFloat(at)) > 0.0;
  }
  return static_cast<double>(da.x) * db.y - static_cast<double>(da.y) * db.x > 0.0;
}

// Offsets of 3 and -1 along one axis have midpoint 1: both positions move by 1 and the offsets
// become 2 and -2. With an odd count the last vertex is not recentred.
void LineStrokeBuilder::RecentrePairs(Vector3f* positions, Vector3f* offsets, int32_t count) const {
  for (int32_t i = 0; i + 1 < count; i += 2) {
    const Vector3f mid = (offsets[i] + offsets[i + 1]) * 0.5f;
    positions[i] += mid;
    positions[i + 1] += mid;
    offsets[i] -= mid;
    offsets[i + 1] -= mid;
  }
  // The fixed height must come after recentring; applied earlier, it would enter the midpoints and
  // move into the positions.
  for (int32_t i = 0; i < count; ++i) offsets[i] = WithFixedHeight(offsets[i]);
}

}  // namespace veld
