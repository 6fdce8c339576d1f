/*
 * Places offsets in a sweep frame and cuts, thins, measures, triangulates and sorts the points
 * that lane meshes are built from. Placement runs through GeomPlace, which the triangulation also
 * uses to lift its flat vertices into the frame. Span cutting turns the line's points to floats,
 * then either copies an index range or walks the running lengths. No state is kept between calls,
 * and a range that makes no sense gives an empty, zero or untouched result.
 */
#include "map_lane/render/lane_geometry_helpers.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "render/geometry/contour_tessellator.h"
#include "render/math/math.h"

namespace lane {
namespace {

using veld::lnds::LaneVec3d;

// The tessellator may add vertices where outline edges cross.
constexpr size_t kLaneCapExtraVertices = 256;

bool GeomSelects(int32_t mode, int32_t part) {
  switch (mode) {
    case kLaneOffsetAcross:
      return part == kLaneOffsetAcross;
    case kLaneOffsetAlong:
      return part == kLaneOffsetAlong;
    case kLaneOffsetUp:
      return part == kLaneOffsetUp;
    case kLaneOffsetAcrossUp:
      return part == kLaneOffsetAcross || part == kLaneOffsetUp;
    default:
      return true;
  }
}

// With anchor (10, 10, 0), side (1, 0, 0), up (0, 0, 1) and an offset of across 2, along 5, up 1,
// mode 4 gives (12, 10, 1): the along part is left out.
LaneVec3f GeomPlace(double across, double along, double up, int32_t mode, const LaneSweepFrame& f) {
  double x = f.anchor.x;
  double y = f.anchor.y;
  double z = f.anchor.z;
  if (GeomSelects(mode, kLaneOffsetAcross)) {
    x += across * f.side.x;
    y += across * f.side.y;
    z += across * f.side.z;
  }
  if (GeomSelects(mode, kLaneOffsetAlong)) {
    x += along * f.forward.x;
    y += along * f.forward.y;
    z += along * f.forward.z;
  }
  if (GeomSelects(mode, kLaneOffsetUp)) {
    x += up * f.up.x;
    y += up * f.up.y;
    z += up * f.up.z;
  }
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

LaneVec3f GeomToFloat(const LaneVec3d& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

float GeomDistance3(const LaneVec3f& a, const LaneVec3f& b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float dz = b.z - a.z;
  return sqrtf(dx * dx + dy * dy + dz * dz);
}

// The point `distance` along segment a -> b.
LaneVec3f GeomAlongSegment(const LaneVec3f& a, const LaneVec3f& b, float distance) {
  // The direction needs a segment of some length. ExtractSpan keeps to that: both of its cuts lie
  // on segments whose running length grows.
  vitrel::Vector3f d{b.x - a.x, b.y - a.y, b.z - a.z};
  vitrel::Vector3f::Normalize(d);
  return {a.x + d.x * distance, a.y + d.y * distance, a.z + d.z * distance};
}

float GeomFloatOfBits(uint32_t bits) {
  float value = 0.0f;
  memcpy(&value, &bits, sizeof(value));
  return value;
}

}  // namespace

namespace LaneTool {

LaneVec3f PlaceOffset(const LanePlacement& offset, const LaneSweepFrame& frame) {
  return GeomPlace(offset.across, offset.along, offset.up, static_cast<int32_t>(offset.mode), frame);
}

LaneVec3f PlaceOffsetD(const LanePlacementD& offset, const LaneSweepFrame& frame) {
  return GeomPlace(offset.across, offset.along, offset.up, static_cast<int32_t>(offset.mode), frame);
}

std::vector<LaneVec3f> ExtractSpan(const veld::lnds::LaneGeometry& line, const veld::lnds::LaneCodedValue& span) {
  std::vector<LaneVec3f> out;
  const size_t n = line.points != nullptr ? line.pointsCnt : 0;
  if (n == 0) return out;
  if (span.code == kLaneSpanIndexes) {
    // For example 0x00050002 gives start 2 and end 5, which copies four points.
    const size_t start = span.first & 0xFFFFu;
    const size_t end = span.first >> 16;
    if (start >= n || end >= n || start >= end) return out;
    for (size_t i = start; i <= end; ++i) out.push_back(GeomToFloat(line.points[i]));
    return out;
  }
  if (span.code != kLaneSpanFractions) return out;
  const float startFraction = GeomFloatOfBits(span.first);
  const float endFraction = GeomFloatOfBits(span.second);
  // Written as a negated comparison so that a NaN fraction is refused too.
  if (n < 2 || !(startFraction < endFraction)) return out;
  std::vector<LaneVec3f> points(n);
  for (size_t i = 0; i < n; ++i) points[i] = GeomToFloat(line.points[i]);
  std::vector<float> lengths(n, 0.0f);
  for (size_t i = 1; i < n; ++i) lengths[i] = lengths[i - 1] + GeomDistance3(points[i - 1], points[i]);
  const float total = lengths[n - 1];
  const float s = total * startFraction;
  const float e = total * endFraction;
  int64_t startSegment = -1;
  int64_t stop = -1;
  // With points at x = 0, 10, 20, 30 and fractions 0.25 to 0.75, s is 7.5 and e is 22.5. Segment 0
  // emits the cut at 7.5, segment 1 emits 10, segment 2 stops the walk, and the code after the
  // loop adds 20 and 22.5.
  for (size_t i = 0; i + 1 < n; ++i) {
    const int64_t segment = static_cast<int64_t>(i);
    if (lengths[i] <= s && s < lengths[i + 1]) {
      out.push_back(GeomAlongSegment(points[i], points[i + 1], s - lengths[i]));
      startSegment = segment;
    }
    // Closed at both ends, unlike the start test, so that an end at the full length still finds
    // the last segment.
    if (lengths[i] <= e && e <= lengths[i + 1]) {
      stop = segment;
      break;
    }
    if (startSegment >= 0 && startSegment < segment) out.push_back(points[i]);
  }
  if (stop >= 0) {
    const size_t k = static_cast<size_t>(stop);
    // Skipped when both cuts share a segment, since its first point then lies before the start
    // cut.
    if (startSegment < stop) out.push_back(points[k]);
    if (fabsf(e - lengths[k]) > kLaneSpanEndSlack)
      out.push_back(GeomAlongSegment(points[k], points[k + 1], e - lengths[k]));
  }
  return out;
}

void ThinPoints(std::vector<LaneVec3f>& points, double minDistance) {
  if (points.size() < 2) return;
  const LaneVec3f last = points.back();
  size_t kept = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    // kept never passes i, so the list can be compacted in place while it is read.
    if (static_cast<double>(GeomDistance3(points[i], points[kept])) > minDistance) points[++kept] = points[i];
  }
  if (kept == 0) kept = 1;
  // Takes the place of the last point kept: 0, 1, 1.2 with a distance of 0.5 becomes 0, 1.2.
  points[kept] = last;
  points.resize(kept + 1);
}

void ReversePoints(LaneVec3f* first, LaneVec3f* last) {
  if (first == nullptr || last == nullptr || last <= first) return;
  std::reverse(first, last);
}

double PolylineLength(const std::vector<LaneVec3f>& points, int32_t start, int32_t end) {
  if (points.size() < 2 || start < 0) return 0.0;
  // A negative end becomes 0 and gives no length. With four points an end of 9 becomes 3.
  const size_t stop = std::min(static_cast<size_t>(std::max(end, 0)), points.size() - 1);
  double length = 0.0;
  for (size_t i = static_cast<size_t>(start); i < stop; ++i) {
    length += static_cast<double>(GeomDistance3(points[i], points[i + 1]));
  }
  return length;
}

void TriangulatePolygon(std::vector<LaneVec3f>& outPoints, std::vector<uint32_t>& outIndexes,
                        const LaneSweepFrame& frame, const std::vector<veld::lnds::LaneFloat2>& outline) {
  outPoints.clear();
  outIndexes.clear();
  if (outline.size() < 2) return;
  std::vector<float> coords;
  coords.reserve(outline.size() * 2);
  for (const veld::lnds::LaneFloat2& pair : outline) {
    coords.push_back(pair.first);
    coords.push_back(pair.second);
  }
  vitrel::ContourSet contours;
  // The contour set points into coords, which must stay alive and unchanged until the tessellation
  // is done. The count is in pairs, not floats.
  contours.points = coords.data();
  contours.point_count = outline.size();
  std::vector<float> vertices;
  std::vector<uint32_t> indexes;
  if (!vitrel::TessellateContoursOdd(contours, outline.size() + kLaneCapExtraVertices, &vertices, &indexes)) return;
  outPoints.reserve(vertices.size() / 2);
  for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
    outPoints.push_back(PlaceOffset({vertices[i], 0.0f, vertices[i + 1], kLaneOffsetAcrossUp}, frame));
  }
  // The indexes hold as they are because the points were placed one for one in vertex order.
  outIndexes = std::move(indexes);
}

float CapTextureCoords(const std::vector<LaneVec3f>& points, std::vector<std::array<float, 4>>& out) {
  out.resize(points.size());
  float lowest = kLaneCapLowestStart;
  float highest = kLaneCapHighestStart;
  for (const LaneVec3f& p : points) {
    lowest = std::min(lowest, p.z);
    highest = std::max(highest, p.z);
  }
  const float span = highest - lowest;
  for (size_t i = 0; i < points.size(); ++i) {
    // Heights 2, 3 and 6 give a span of 4 and the values 0, 0.25 and 1.
    const float v = span > 0.0f ? (points[i].z - lowest) / span : kLaneCapFlatV;
    out[i] = {kLaneCapTextureU, v, 1.0f, 0.0f};
  }
  return lowest;
}

void SortPoints(LaneKdItem* first, LaneKdItem* last) {
  if (first == nullptr || last == nullptr || last <= first) return;
  // Puts (2, 1, 0) before (2, 0, 9) before (1, 9, 9). Items at one position count as equal
  // whatever their id, and their order among themselves is open. The coordinates must not be NaN,
  // or the ordering that std::sort relies on breaks.
  std::sort(first, last, [](const LaneKdItem& a, const LaneKdItem& b) {
    if (a.x != b.x) return a.x > b.x;
    if (a.y != b.y) return a.y > b.y;
    return a.z > b.z;
  });
}

}  // namespace LaneTool
}  // namespace lane
