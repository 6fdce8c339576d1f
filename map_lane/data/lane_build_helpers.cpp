// Shared conversions of the lane tile build: object ids, tile-relative and
// absolute geometry, fractions, range specs, shapes and flag sets.
#include <math.h>

#include <algorithm>
#include <limits>

#include "map_lane/data/lane_build_context.h"
#include "qtk/tile_math.h"

namespace lane {

namespace {

using namespace veld::lnds;  // NOLINT(google-build-using-namespace): the decoded records

// An object id packs four fields: the tile in bits 63-32, a direction bit at 31, ten bits of blob
// number in 30-21 and the local number in 20-0. The masks cut a number that is too large, so it
// cannot spill into the next field, but it then shares its id with a smaller number.
constexpr uint32_t kBlobNumberMask = 0x3FF;
constexpr uint32_t kBlobNumberShift = 21;
constexpr uint32_t kLocalMask = 0x1FFFFF;
constexpr uint32_t kDirectionShift = 31;
constexpr uint32_t kTileShift = 32;
// 2^31 / 180 integer units per degree.
constexpr double kUnitsPerDegree = 2147483648.0 / 180.0;
constexpr double kDegreesPerUnit = 180.0 / 2147483648.0;
constexpr int64_t kUnitsMax = std::numeric_limits<int32_t>::max();
// The degrees of kUnitsMax units: 180 - 180 / 2^31.
constexpr double kLongitudeOverflow = 179.99999991618097;
constexpr double kMicroDegrees = 1e6;
constexpr double kFullLongitude = 360.0;
constexpr double kFullLatitude = 180.0;
constexpr double kHalfLongitude = 180.0;
constexpr double kHalfLatitude = 90.0;

// 180 degrees would be 2^31 units, one more than a signed 32-bit value holds, so the east edge is
// held at 2^31 - 1. The west edge, -2^31, fits as it is; 90 degrees give 1073741824.
int64_t toUnits(double degrees) {
  if (degrees >= kHalfLongitude) return kUnitsMax;
  return static_cast<int64_t>(llround(degrees * kUnitsPerDegree));
}

// The cap is for longitudes: a sum that runs past the east edge stays just below 180 instead of
// wrapping to the west. Latitudes are scaled without it.
double toDegrees(int64_t units, bool longitude) {
  if (longitude && units > kUnitsMax) return kLongitudeOverflow;
  return static_cast<double>(units) * kDegreesPerUnit;
}

// The tile's south-west corner in units; rows are counted from the north.
void cornerUnits(uint32_t tileId, int64_t& x, int64_t& y) {
  int32_t column = 0;
  int32_t row = 0;
  int32_t level = 0;
  // A tile id that does not decode gets the corner (0, 0), so its points become their bare
  // offsets; the callers get no sign of it.
  if (!qtk::geo::MortonDecode(tileId, column, row, level)) {
    x = 0;
    y = 0;
    return;
  }
  // Each axis is split into 2^level tiles, and the south edge of a row is the north edge of the
  // next, hence row + 1. Level 2, column 1, row 0 has its corner at -90, 45 degrees, which is
  // -1073741824, 536870912 units.
  const double tiles = static_cast<double>(int64_t{1} << level);
  const double west = -kHalfLongitude + column * (kFullLongitude / tiles);
  const double south = kHalfLatitude - (row + 1) * (kFullLatitude / tiles);
  x = toUnits(west);
  y = toUnits(south);
}

}  // namespace

// Bit 0 of the local word is stored inverted in bit 31, and the rest is the local number. With
// blob 1, word 6 gives the low half 0x80200003 and word 7 gives 0x00200003.
uint64_t DirectedId(uint32_t tileId, uint16_t blobNumber, uint32_t localWord) {
  return (uint64_t{tileId} << kTileShift) | (uint64_t{1u - (localWord & 1u)} << kDirectionShift) |
         (uint64_t{blobNumber & kBlobNumberMask} << kBlobNumberShift) | ((localWord >> 1) & kLocalMask);
}

// The local number is not shifted here and bit 31 stays 0, so for a number n below 2^21 the result
// equals DirectedId of the word 2n + 1.
uint64_t UndirectedId(uint32_t tileId, uint16_t blobNumber, uint32_t localNumber) {
  return (uint64_t{tileId} << kTileShift) | (uint64_t{blobNumber & kBlobNumberMask} << kBlobNumberShift) |
         (localNumber & kLocalMask);
}

// With sel 0 the table is not looked at, so it may be empty. On false, tileId is left as the
// caller set it.
bool RefTile(const BuildContext& ctx, const LndsU32List& table, const LndsObjectRef& ref, uint32_t& tileId) {
  if (ref.sel == 0) {
    tileId = ctx.tileId;
    return true;
  }
  if (ref.number >= table.count || table.values == nullptr) return false;
  tileId = table.values[ref.number];
  return true;
}

// Callers take 0 as unresolved. The blob number is that of the blob being converted, also when the
// table names another tile.
uint64_t RefId(const BuildContext& ctx, const LndsU32List& table, const LndsObjectRef& ref) {
  uint32_t tileId = 0;
  if (!RefTile(ctx, table, ref, tileId)) return 0;
  return DirectedId(tileId, ctx.blobNumber, ref.local);
}

// The point is an offset from the tile's south-west corner in integer units; its z is added to
// heightBase unscaled.
fb::LaneVec3d TileRelativePointOf(uint32_t tileId, const LndsPoint3& point, int64_t heightBase) {
  int64_t x = 0;
  int64_t y = 0;
  cornerUnits(tileId, x, y);
  return fb::LaneVec3d(toDegrees(x + point.x, true), toDegrees(y + point.y, false),
                       static_cast<double>(heightBase + point.z));
}

fb::LaneVec3d TileRelativePoint(const BuildContext& ctx, const LndsPoint3& point, int64_t heightBase) {
  return TileRelativePointOf(ctx.tileId, point, heightBase);
}

// Each entry of line.points is a step from the point before it, so n deltas give n + 1 points. A
// first point (10, 20) with the steps (1, 0) and (0, 2) gives the corner plus (10, 20), (11, 20)
// and (11, 22). On false, out is not written.
bool TileRelativeLine(BuildContext& ctx, const LndsPolyline& line, int64_t heightBase, bool reverse,
                      flatbuffers::Offset<fb::LanePolyline>& out) {
  const uint16_t deltas = line.count.count;
  if (deltas < 1 || line.points == nullptr) return false;
  // Checked before anything is allocated, since a line used by many parts is written again for
  // each use.
  if (ctx.builder.GetSize() + (size_t{deltas} + 1) * sizeof(fb::LaneVec3d) > kLaneTileMaxBytes) return false;
  int64_t cx = 0;
  int64_t cy = 0;
  cornerUnits(ctx.tileId, cx, cy);
  // Running sums in 64 bits: no count of deltas wraps them.
  int64_t x = cx + line.first.x;
  int64_t y = cy + line.first.y;
  int64_t z = heightBase + line.first.z;
  PoolVector<fb::LaneVec3d> points;
  points.reserve(size_t{deltas} + 1);
  points.emplace_back(toDegrees(x, true), toDegrees(y, false), static_cast<double>(z));
  for (uint16_t i = 0; i < deltas; ++i) {
    x += line.points[i].x;
    y += line.points[i].y;
    z += line.points[i].z;
    points.emplace_back(toDegrees(x, true), toDegrees(y, false), static_cast<double>(z));
  }
  // The deltas add up in stored order only, so the direction is turned on the finished points.
  if (reverse) std::reverse(points.begin(), points.end());
  out = fb::CreateLanePolyline(ctx.builder, ctx.builder.CreateVectorOfStructs(points.data(), points.size()));
  return true;
}

// These points are whole positions, not deltas, and take no tile corner or height base. A count of
// 0 gives a line with an empty vector.
flatbuffers::Offset<fb::LanePolyline> AbsoluteLine(BuildContext& ctx, const LndsPoint3* points, uint32_t count) {
  PoolVector<fb::LaneVec3d> out;
  for (uint32_t i = 0; i < count; ++i) {
    out.emplace_back(points[i].x / kMicroDegrees, points[i].y / kMicroDegrees, static_cast<double>(points[i].z));
  }
  return fb::CreateLanePolyline(ctx.builder, ctx.builder.CreateVectorOfStructs(out.data(), out.size()));
}

// The largest value of the width maps to 1: with 8 bits, 255 gives 1.0 and 51 gives 0.2. Width 0
// has the scale 0 and returns early to avoid the division. The 64-bit shift keeps a width of 32
// defined.
float Fraction(uint32_t value, uint8_t bits) {
  if (bits == 0) return 0.0f;
  const float scale = static_cast<float>((uint64_t{1} << bits) - 1);
  return static_cast<float>(value) / scale;
}

fb::LaneFraction2 FractionPair(const LndsFractionRange& range) {
  return fb::LaneFraction2(Fraction(range.a, range.w), Fraction(range.b, range.w));
}

fb::LaneRangeSpec RangeSpec(const LndsRangeSpec& spec) {
  constexpr uint8_t kSpan = 2;
  constexpr uint8_t kFractionA = 3;
  constexpr uint8_t kFractionB = 4;
  constexpr uint32_t kHalfShift = 16;
  if (spec.kind == kSpan) {
    // A span from 3 to 7 becomes 7 * 65536 + 3 = 458755.
    const uint32_t value = (uint32_t{spec.pair.second.value} << kHalfShift) | spec.pair.first.value;
    return fb::LaneRangeSpec(spec.kind, 0, 0, value);
  }
  if (spec.kind == kFractionA || spec.kind == kFractionB) {
    return fb::LaneRangeSpec(spec.kind, Fraction(spec.range.a, spec.range.w), Fraction(spec.range.b, spec.range.w), 0);
  }
  return fb::LaneRangeSpec(spec.kind, 0, 0, 0);
}

flatbuffers::Offset<fb::LaneRangeList> RangeList(BuildContext& ctx, const LndsRangeList& list) {
  PoolVector<fb::LaneRangeSpec> specs;
  for (uint16_t i = 0; i < list.n; ++i) specs.push_back(RangeSpec(list.specs[i]));
  return fb::CreateLaneRangeList(ctx.builder, ctx.builder.CreateVectorOfStructs(specs.data(), specs.size()));
}

// The second list and its kinds share the length n2, so entry i of one belongs to entry i of the
// other.
flatbuffers::Offset<fb::LaneShape> Shape(BuildContext& ctx, const LndsShapeLists& shape) {
  auto first = ctx.builder.CreateVector(shape.first, shape.n1);
  auto second = ctx.builder.CreateVector(shape.second, shape.n2);
  auto bytes = ctx.builder.CreateVector(shape.secondKinds, shape.n2);
  return fb::CreateLaneShape(ctx.builder, first, second, bytes);
}

// Bits 0-3 come from flagP, 4 from flagQ, 5-6 from flagR and 7-8 from flagS. flagP bits 0x0A with
// flagR bits[4] = 1 give 5 + 64 = 69. A real set stays at or below 0x1FF, so it cannot be mistaken
// for kLaneFlagSetNone, and 0 means bytes are present with no flag on.
uint16_t FlagSet(const SignalRecord& s) {
  if (s.flagP == nullptr && s.flagQ == nullptr && s.flagR == nullptr && s.flagS == nullptr) return kLaneFlagSetNone;
  uint16_t flags = 0;
  if (s.flagP != nullptr) flags |= static_cast<uint16_t>((s.flagP->bits >> 1) & 0xF);
  if (s.flagQ != nullptr) flags |= static_cast<uint16_t>(((s.flagQ->bits >> 2) & 1) << 4);
  if (s.flagR != nullptr && s.flagR->bits[0] == 1) flags |= 1u << 5;
  if (s.flagR != nullptr && s.flagR->bits[4] == 1) flags |= 1u << 6;
  if (s.flagS != nullptr && s.flagS->bits[3] == 1) flags |= 1u << 7;
  if (s.flagS != nullptr && s.flagS->bits[0] == 1) flags |= 1u << 8;
  return flags;
}

}  // namespace lane
