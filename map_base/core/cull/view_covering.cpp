/*
 * Turns a camera view into the list of map tiles that cover it. Views and limits travel through
 * engine states as raw bytes, which the read functions copy out only when the value is large
 * enough. The quad helpers shape the view into a polygon and pick a centre, and the range
 * functions give a coarse box of tiles. WalkCoveringSpiral then visits tiles from the centre
 * outward and keeps those whose bounds touch the polygon. The one shared table, the spiral, is
 * constant, so the functions keep no state between calls.
 */
#include "map_base/core/cull/view_covering.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_base/core/keys/map_data_source_type.h"
#include "qtk/tile_math.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/math/segment2d.h"

namespace maco {
namespace {

// The float state of the point-of-interest family; type 11 keeps the
// default family's.
constexpr int32_t kFloatFamilyPoiOnly = kMapDataPoi;

// Squared lengths below this leave a vector as it is.
constexpr double kNormaliseMin = static_cast<double>(1e-8f);

// Margins of the world tile range: 1/128 of a tile below, 1/64 above, as
// powers of two of world units at level 0.
constexpr int32_t kRangeMarginLowBits = kWorldUnitsLevelBits - 7;
// Bits are subtracted from the level 0 tile size, so taking the level off as well scales the
// margin with the tile.
constexpr int32_t kRangeMarginHighBits = kWorldUnitsLevelBits - 6;

// The signed 24-bit column of a key.
constexpr int64_t kMinKeyColumn = -(int64_t{1} << (qtk::kGridKeyXBits - 1));
// Columns beyond these limits would not fit the key's field, so the walk skips them.
constexpr int64_t kMaxKeyColumn = (int64_t{1} << (qtk::kGridKeyXBits - 1)) - 1;

// Builds the square ring by ring: ring r adds 4 side middles, 8 * (r - 1) tiles between and 4
// corners, 8 * r in all. With the centre that makes (2r + 1)^2 entries, 729 for radius 13.
constexpr std::array<SpiralOffset, kSpiralEntryCount> MakeSpiralOrder() {
  std::array<SpiralOffset, kSpiralEntryCount> table{};
  size_t n = 0;
  table[n++] = SpiralOffset{0, 0};
  // Adds an offset and its three quarter turns, (x, y) to (-y, x): (0, -1) gives (1, 0), (0, 1)
  // and (-1, 0). This keeps the four sides of a ring in step.
  auto add_rotations = [&table, &n](int32_t x, int32_t y) {
    for (int i = 0; i < 4; ++i) {
      table[n++] = SpiralOffset{x, y};
      const int32_t t = x;
      x = -y;
      y = t;
    }
  };
  for (int32_t r = 1; r <= kSpiralRadius; ++r) {
    for (int32_t m = 0; m <= r; ++m) {
      if (m == 0) {
        add_rotations(0, -r);
      } else if (m < r) {
        // Both mirror images are needed, since quarter turns alone never lead from (-1, -2) to (1,
        // -2).
        add_rotations(-m, -r);
        add_rotations(m, -r);
      } else {
        // One call is enough for the corners: the turns of (-r, -r) are the other three, and a
        // mirrored call would add them twice.
        add_rotations(-r, -r);
      }
    }
  }
  return table;
}

// Evaluated at compile time, so a radius that writes past the entry count fails to build. Too few
// writes would compile and leave extra (0, 0) entries.
constexpr std::array<SpiralOffset, kSpiralEntryCount> kSpiralOrder = MakeSpiralOrder();

// Truncation toward zero into 32 bits, saturating; NaN becomes 0.
int32_t TruncSaturated(double v) {
  // NaN fails every comparison below and would reach the cast, which is undefined for values that
  // do not fit the integer.
  if (v != v) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// v / 2^shift rounded toward minus infinity (an arithmetic shift).
int32_t FloorShift(int32_t v, int32_t shift) {
  // Needs a shift of zero or more. Division truncates toward zero, so a negative value with a
  // remainder goes one lower: -5 with shift 2 gives -1 remainder -1, hence -2.
  const int64_t d = int64_t{1} << shift;
  const int64_t q = static_cast<int64_t>(v) / d;
  return static_cast<int32_t>((static_cast<int64_t>(v) % d != 0 && v < 0) ? q - 1 : q);
}

// Takes 64 bits because the sum of two 32-bit tiles may not fit in 32. For odd negatives it rounds
// down: -3 gives -((3 + 1) / 2) = -2.
int32_t FloorHalf(int64_t v) { return static_cast<int32_t>(v >= 0 ? v / 2 : -((-v + 1) / 2)); }

// Vectors of about 0.0001 or shorter stay unchanged, so two equal corners give a zero direction
// rather than a division by zero.
void Normalise(double& x, double& y) {
  const double len2 = x * x + y * y;
  if (len2 > kNormaliseMin) {
    const double len = sqrt(len2);
    x /= len;
    y /= len;
  }
}

// Crossing-number test; points on the boundary may answer either way (the
// edge test of the caller catches them).
bool PointInPolygon(const ViewPoint& p, const ViewPoint* points, size_t count) {
  bool inside = false;
  for (size_t i = 0, j = count - 1; i < count; j = i++) {
    const ViewPoint& a = points[i];
    const ViewPoint& b = points[j];
    // One strict and one non-strict side make a vertex at the height of p count for just one of
    // two edges passing through it, and skip horizontal edges, so the division below never has a
    // zero divisor.
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

// Closed on all sides: rectangles that share only a border or a corner meet.
bool RectsMeet(const RectD& a, const RectD& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

bool InRect(const RectD& r, const ViewPoint& p) { return r.x0 <= p.x && p.x <= r.x1 && r.y0 <= p.y && p.y <= r.y1; }

}  // namespace

// Relies on the state ids of the families lying next to each other in family order; the same holds
// for the rectangle ids below.
int32_t GetViewQuadStateId(uint32_t dataType, bool alternate) {
  return (alternate ? vitrel::kValueStateViewQuadAlt : vitrel::kValueStateViewQuad) + GetViewFamily(dataType);
}

int32_t GetViewWorldRectStateId(uint32_t dataType) {
  return vitrel::kValueStateViewWorldRect + GetViewFamily(dataType);
}

int32_t GetViewLonLatRectStateId(uint32_t dataType) {
  return vitrel::kValueStateViewLonLatRect + GetViewFamily(dataType);
}

int32_t GetViewFloatStateId(uint32_t dataType) {
  const int32_t family = GetViewFamily(dataType);
  // Tests for the one type that owns the family's float state, so any other type of that family
  // falls back to the default one.
  if (family == kViewFamilyPoi && dataType != kFloatFamilyPoiOnly) {
    return vitrel::kFloatStateViewFamilyValue + kViewFamilyDefault;
  }
  return vitrel::kFloatStateViewFamilyValue + family;
}

bool ReadViewQuad(const vitrel::StateMachine* states, int32_t id, ViewQuad& quad) {
  if (states == nullptr) return false;
  const vitrel::Value& v = states->GetValue(id);
  const void* data = v.Data();
  // A longer value is accepted and its tail ignored. On failure the caller's quad keeps its old
  // contents.
  if (data == nullptr || v.GetSize() < sizeof(ViewQuad)) return false;
  // The bytes are the struct's own memory layout, so a change to ViewQuad has to reach whoever
  // writes this state too.
  memcpy(&quad, data, sizeof(ViewQuad));
  return true;
}

bool ReadViewRect(const vitrel::StateMachine* states, int32_t id, RectD& rect) {
  if (states == nullptr) return false;
  const vitrel::Value& v = states->GetValue(id);
  const void* data = v.Data();
  if (data == nullptr || v.GetSize() < sizeof(RectD)) return false;
  memcpy(&rect, data, sizeof(RectD));
  return true;
}

bool StoreViewQuad(vitrel::StateMachine* states, int32_t id, const ViewQuad& quad) {
  if (states == nullptr) return false;
  vitrel::Value v;
  // Fails without touching the state when the value cannot take the bytes.
  if (!v.SetBytes(&quad, sizeof quad, vitrel::kValueBytes)) return false;
  return states->SetValue(id, v);
}

bool StoreViewRect(vitrel::StateMachine* states, int32_t id, const RectD& rect) {
  if (states == nullptr) return false;
  vitrel::Value v;
  if (!v.SetBytes(&rect, sizeof rect, vitrel::kValueBytes)) return false;
  return states->SetValue(id, v);
}

bool ReadCullLimits(const vitrel::StateMachine* states, uint32_t dataType, int32_t& maxGrid, int32_t& sortCount) {
  // Cleared first so that every failure leaves defined numbers. When just one limit is bad, the
  // other still holds what was read.
  maxGrid = 0;
  sortCount = 0;
  if (states == nullptr) return false;
  const vitrel::Value& v = states->GetValue(vitrel::kValueStateGrid);
  const void* data = v.Data();
  // Whole elements only: the division drops trailing bytes that do not fill an integer.
  const size_t count = data != nullptr ? v.GetSize() / sizeof(int32_t) : 0;
  auto element = [data, count](int32_t index) -> int32_t {
    // A missing element reads as 0, which the final check treats like a stored non-positive limit.
    if (static_cast<size_t>(index) >= count) return 0;
    int32_t value = 0;
    memcpy(&value, static_cast<const char*>(data) + index * sizeof(int32_t), sizeof value);
    return value;
  };
  const bool generic = dataType == kMapDataGeneric || dataType == kMapDataSatellite || dataType == kMapDataType36;
  maxGrid = element(kCullLimitMaxGrid);
  sortCount = element(generic ? kCullLimitSortCountGeneric : kCullLimitSortCount);
  return maxGrid > 0 && sortCount > 0;
}

const std::array<SpiralOffset, kSpiralEntryCount>& GetSpiralOrder() { return kSpiralOrder; }

RectD BoundingRect(const ViewPoint* points, size_t count) {
  // Starts from the first point, so the caller must pass at least one.
  RectD r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (size_t i = 1; i < count; ++i) {
    r.x0 = std::min(r.x0, points[i].x);
    r.y0 = std::min(r.y0, points[i].y);
    r.x1 = std::max(r.x1, points[i].x);
    r.y1 = std::max(r.y1, points[i].y);
  }
  return r;
}

bool PolygonOverlapsRect(const RectD& rect, const ViewPoint* points, size_t count, const RectD* bound) {
  if (points == nullptr || count == 0) return false;
  // A given bound is used as it stands, so it has to enclose the polygon: one that is too small
  // loses tiles that do overlap.
  const RectD box = bound != nullptr ? *bound : BoundingRect(points, count);
  if (!RectsMeet(rect, box)) return false;
  for (size_t i = 0; i < count; ++i) {
    if (InRect(rect, points[i])) return true;
  }
  const ViewPoint corners[4] = {{rect.x0, rect.y0}, {rect.x1, rect.y0}, {rect.x1, rect.y1}, {rect.x0, rect.y1}};
  // One corner is enough. When no edge touches the rectangle, it lies wholly inside or wholly
  // outside the polygon, and the edge test below handles the rest. Fewer than three points enclose
  // nothing but can still touch as a point or a segment.
  if (count >= 3 && PointInPolygon(corners[0], points, count)) return true;
  for (size_t i = 0, j = count - 1; i < count; j = i++) {
    for (int k = 0; k < 4; ++k) {
      // Catches shapes that cross with no vertex inside either one, and contact along a border.
      // The modulo closes the rectangle from its last corner to the first.
      if (vitrel::SegmentsTouch2d(points[j], points[i], corners[k], corners[(k + 1) % 4])) return true;
    }
  }
  return false;
}

bool PolygonOverlapsIntRect(const GridRect& rect, const ViewPoint* points, size_t count, const RectD* bound) {
  const RectD r{static_cast<double>(rect.left), static_cast<double>(rect.top), static_cast<double>(rect.right),
                static_cast<double>(rect.bottom)};
  return PolygonOverlapsRect(r, points, count, bound);
}

void ExtendQuadNearEdge(ViewQuad& quad) {
  // Turns the edge vector (dx, dy) into the normal (dy, -dx). It points away from the view only
  // for this corner order, far edge first and then the near edge from third to fourth corner; the
  // reverse order would pull the edge inward.
  double nx = quad.p[3].y - quad.p[2].y;
  double ny = -(quad.p[3].x - quad.p[2].x);
  // Must come before scaling, so that the extension is a distance in world units and not a
  // multiple of the edge length.
  Normalise(nx, ny);
  for (int i = 2; i < 4; ++i) {
    quad.p[i].x += nx * kNearEdgeExtension;
    quad.p[i].y += ny * kNearEdgeExtension;
  }
}

// Returns the number of points written, 4 or 6, and callers have to use it because the rest of the
// array is not set.
size_t BuildCoveringPolygon(const ViewQuad& quad, float cornerCut, ViewPoint out[kMaxCoveringPolygon]) {
  const ViewPoint* p = quad.p;
  if (fabsf(cornerCut) <= kCornerCutEpsilon) {
    for (int i = 0; i < 4; ++i) out[i] = p[i];
    return 4;
  }
  const double c = cornerCut;
  auto towards = [c](const ViewPoint& a, const ViewPoint& b) {
    return ViewPoint{a.x + c * (b.x - a.x), a.y + c * (b.y - a.y)};
  };
  // Each far corner gives way to two points, ordered so that the outline still runs around the
  // quad. At a cut of 0.5 the two points on the far edge meet in its middle, and a larger cut
  // would make them cross.
  out[0] = towards(p[0], p[3]);
  out[1] = towards(p[0], p[1]);
  out[2] = towards(p[1], p[0]);
  out[3] = towards(p[1], p[2]);
  out[4] = p[2];
  out[5] = p[3];
  return kMaxCoveringPolygon;
}

TileRange WorldTileRange(const RectD& rect, int32_t level) {
  const int32_t s = kWorldUnitsLevelBits - level;
  const double low = ldexp(1.0, kRangeMarginLowBits - level);
  const double high = ldexp(1.0, kRangeMarginHighBits - level);
  // The margins are applied as doubles before the conversion, so views far outside the world
  // saturate instead of overflowing. Flooring keeps tiles west of column 0 apart: -1.5 tiles gives
  // -2.
  return TileRange{FloorShift(TruncSaturated(rect.x0 - low), s), FloorShift(TruncSaturated(rect.y0 - low), s),
                   FloorShift(TruncSaturated(rect.x1 + high), s), FloorShift(TruncSaturated(rect.y1 + high), s)};
}

TileRange LonLatTileRange(const RectD& lonLatRect, int32_t level) {
  int32_t xa = 0;
  int32_t ya = 0;
  int32_t xb = 0;
  int32_t yb = 0;
  qtk::geo::TileOfLonLat(level, lonLatRect.y0, lonLatRect.x0, xa, ya);
  qtk::geo::TileOfLonLat(level, lonLatRect.y1, lonLatRect.x1, xb, yb);
  // Truncation puts the columns just west of -180 into column 0.
  if (xa < 1) xa -= 1;
  // Rows count from the north, so the northern latitude y1 supplies the smallest row and y0 the
  // largest.
  return TileRange{xa, yb, xb, ya};
}

void WalkCoveringSpiral(const CoveringWalk& walk, KeyGroup& keys) {
  // The table length caps the walk, so a larger sort count adds nothing.
  const int32_t entries = std::min(walk.sortCount, kSpiralEntryCount);
  if (entries <= 0 || walk.polygon == nullptr || walk.polygonCount == 0) return;
  if (walk.level < 0 || walk.level > kMaxCoveringLevel) return;
  const int64_t last_row = (int64_t{1} << walk.level) - 1;
  const size_t max_keys = walk.maxGrid > 0 ? static_cast<size_t>(walk.maxGrid) : 0;
  // The limit counts keys already in the list, which is not cleared here. Because the walk goes
  // outward, reaching the limit drops the tiles of the outer rings.
  for (int32_t i = 0; i < entries && keys.size() < max_keys; ++i) {
    // The sum is made in 64 bits because a centre may be saturated at the 32-bit limit, where
    // adding an offset would overflow.
    const int64_t x = static_cast<int64_t>(walk.centerX) + kSpiralOrder[i].dx;
    const int64_t y = static_cast<int64_t>(walk.centerY) + kSpiralOrder[i].dy;
    if (!walk.ignoreRange &&
        (x < walk.range.minX || x > walk.range.maxX || y < walk.range.minY || y > walk.range.maxY)) {
      continue;
    }
    // Rows stop at the poles, 0 to 7 at level 3, even when the range is ignored. Columns may leave
    // the world on either side, as long as the key can hold them.
    if (y < 0 || y > last_row) continue;
    if (x < kMinKeyColumn || x > kMaxKeyColumn) continue;
    const GridKey key = MakeGridKey(walk.level, static_cast<int32_t>(x), static_cast<int32_t>(y));
    GridRect box{};
    if (!GetGridKeyBounds(box, key, walk.lonLatGrid)) continue;
    // The bound is always passed, so the caller must fill it in along with the polygon.
    if (PolygonOverlapsIntRect(box, walk.polygon, walk.polygonCount, &walk.bound)) keys.push_back(key);
  }
}

void NearEdgeCenter(const ViewQuad& quad, int32_t shift, int32_t sortCount, int32_t& cx, int32_t& cy) {
  const int32_t p2x = TruncSaturated(quad.p[2].x);
  const int32_t p2y = TruncSaturated(quad.p[2].y);
  const int32_t p3x = TruncSaturated(quad.p[3].x);
  const int32_t p3y = TruncSaturated(quad.p[3].y);
  // The normal here has the opposite sign to the one in ExtendQuadNearEdge and points into the
  // view.
  double nx = static_cast<double>(p2y) - p3y;
  double ny = static_cast<double>(p3x) - p2x;
  Normalise(nx, ny);
  const int32_t side = sortCount > 0 ? static_cast<int32_t>(sqrt(static_cast<double>(sortCount))) : 0;
  // Half the side is the spiral's radius; one less keeps the near edge a tile inside the outer
  // ring. 289 entries give side 17, radius 8 and inset 7.
  const double inset = static_cast<double>((side >> 1) - 1);
  // Each corner is floored to its tile before averaging, so the middle is a whole tile: columns 3
  // and 4 give 3.
  const int32_t mx = FloorHalf(static_cast<int64_t>(FloorShift(p2x, shift)) + FloorShift(p3x, shift));
  const int32_t my = FloorHalf(static_cast<int64_t>(FloorShift(p2y, shift)) + FloorShift(p3y, shift));
  cx = TruncSaturated(nx * inset + mx);
  cy = TruncSaturated(ny * inset + my);
}

}  // namespace maco
