/*
 * Turns a tile's building chapter into footprint shapes and building records in world units.
 * ReadBuildingChapter resets the output and hands a collector to the chapter parser; the collector
 * keeps the feature it was last given and, when points arrive, appends one shape and one building
 * that refers to it by index. Each ring is decoded and scaled first, then turned clockwise, then
 * classed as convex or not.
 */
#include "map_base/buildings/building_chapter_reader.h"

#include <math.h>

#include <algorithm>

#include "map_base/buildings/building_trim.h"
#include "map_data/bmd/bmd_reader.h"

namespace maco {

namespace {

constexpr int32_t kChapterWorldLevelBits = 16;
constexpr int32_t kMaxLevel = 28;
constexpr double kWorldIntLimit = 2147483647.0;

// NaN is the one value unequal to itself and becomes 0. Other values are clamped before the cast,
// because converting an out-of-range double to int32_t is undefined behaviour. The limit is
// symmetric, so INT32_MIN is never produced.
int32_t ToWorld(int64_t v, double scale) {
  const double w = std::round(static_cast<double>(v) * scale);
  if (!(w == w)) return 0;
  return static_cast<int32_t>(std::max(-kWorldIntLimit, std::min(kWorldIntLimit, w)));
}

// Compares the turn direction at successive corners by the sign of the cross product. Collinear or
// repeated points give 0 and are skipped; a ring with no real turn at all is not convex. The
// square (0,0), (0,2), (2,2), (2,0) gives -4 at each corner and passes.
bool IsConvex(const std::vector<int32_t>& ring) {
  const size_t n = ring.size() / 2;
  if (n < 3) return false;
  int sign = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    const size_t k = (i + 2) % n;
    // Widened to double before subtracting, since the difference of two int32_t coordinates can
    // overflow.
    const double ax = static_cast<double>(ring[2 * j]) - ring[2 * i];
    const double ay = static_cast<double>(ring[2 * j + 1]) - ring[2 * i + 1];
    const double bx = static_cast<double>(ring[2 * k]) - ring[2 * j];
    const double by = static_cast<double>(ring[2 * k + 1]) - ring[2 * j + 1];
    const double cross = ax * by - ay * bx;
    if (cross == 0.0) continue;
    const int s = cross > 0.0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return sign != 0;
}

// The mesh builders take a wall's normal as the left-hand perpendicular of
// its direction, which faces out of a clockwise ring: a counter-clockwise
// footprint is turned round, its point flags and round bits with it.
void OrientClockwise(BuildingShape* shape) {
  const size_t n = shape->ring.size() / 2;
  double twice_area = 0.0;
  // Shoelace sum, positive for a counter-clockwise ring with y pointing up: (0,0), (2,0), (2,2),
  // (0,2) adds 0 + 4 + 4 + 0 = 8 and is reversed. Empty and zero-area rings stay as they are.
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    twice_area += static_cast<double>(shape->ring[2 * i]) * shape->ring[2 * j + 1] -
                  static_cast<double>(shape->ring[2 * j]) * shape->ring[2 * i + 1];
  }
  if (twice_area <= 0.0) return;
  std::vector<int32_t> ring(shape->ring.size());
  std::vector<uint8_t> flags(n, 0);
  std::vector<uint8_t> bits((n + 7) / 8, 0);
  for (size_t i = 0; i < n; ++i) {
    const size_t from = n - 1 - i;
    ring[2 * i] = shape->ring[2 * from];
    ring[2 * i + 1] = shape->ring[2 * from + 1];
    flags[i] = shape->PointFlag(static_cast<uint32_t>(from)) ? 1 : 0;
    // Bits are packed from the high end of each byte: point 0 is 0x80 of byte 0, point 9 is 0x40
    // of byte 1. OnFeaturePoints packs them the same way.
    if (shape->RoundBit(static_cast<uint32_t>(from))) bits[i >> 3] |= static_cast<uint8_t>(0x80u >> (i & 7));
  }
  shape->ring.swap(ring);
  shape->point_flags.swap(flags);
  shape->round_bits.swap(bits);
}

class BuildingCollector : public bmd::BmdChapterObserver {
 public:
  BuildingCollector(const BuildingChapterOptions& options, BuildingVectorData* out) : options_(options), out_(out) {}

  bool OnFeatureBegin(int /*chapter*/, const bmd::Feature& f) override {
    // Kept as a copy because the points come in a later callback that does not carry the feature.
    feature_ = f;
    return true;
  }

  void OnFeaturePoints(int /*chapter*/, const bmd::Coord* coords, size_t count) override {
    BuildingShape shape;
    int64_t x = 0;
    int64_t y = 0;
    // Points beyond the footprint limit are dropped.
    const size_t n = std::min(count, kBmdMaxFootprintPoints);
    shape.ring.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
      const bmd::Coord& c = coords[i];
      // The first point is absolute even if flagged as a delta. Deltas add up in 64-bit tile units
      // and each sum is scaled afresh, so rounding errors do not build up along the ring.
      const bool delta = (c.flags & bmd::kCoordDelta) != 0 && i > 0;
      x = delta ? x + c.x : c.x;
      y = delta ? y + c.y : c.y;
      shape.ring.push_back(ToWorld(x, options_.world_per_tile_unit));
      shape.ring.push_back(ToWorld(y, options_.world_per_tile_unit * options_.y_unit_ratio));
      shape.point_flags.push_back((c.value & kBmdPointFlagBit) != 0 ? 1 : 0);
      const size_t bit = i;
      if ((bit >> 3) >= shape.round_bits.size()) shape.round_bits.push_back(0);
      if ((c.value & kBmdPointRoundBit) != 0) shape.round_bits[bit >> 3] |= static_cast<uint8_t>(0x80u >> (bit & 7));
      // Tested after the point was stored, so the ring-end point belongs to the ring and whatever
      // follows it is ignored.
      if ((c.flags & bmd::kCoordRingEnd) != 0) break;
    }
    OrientClockwise(&shape);
    shape.convex = IsConvex(shape.ring) ? 1 : 0;

    BuildingInfo b;
    // The index the shape gets when it is pushed below; nothing may be added to the shapes in
    // between.
    b.shape_index = static_cast<int32_t>(out_->shapes.size());
    b.has_roof = 1;
    b.plain = (feature_.flags & kBmdFeaturePlainBit) != 0 ? 1 : 0;
    const float top = static_cast<float>(feature_.height_dm) * options_.world_per_decimetre;
    b.base_height = static_cast<float>(feature_.base_height_dm) * options_.world_per_decimetre;
    // Height is the extent above the base: a top of 120 dm over a base of 30 dm leaves 90 dm. A
    // base above the top gives 0 rather than a negative height.
    b.height = std::max(0.0f, top - b.base_height);
    if (feature_.roof_kind == kBmdRoofBevel) {
      b.has_trim = 1;
      b.trim_type = kBuildingTrimBevel;
    } else if (feature_.roof_kind == kBmdRoofBox) {
      b.has_trim = 1;
      b.trim_type = kBuildingTrimBox;
    }
    out_->shapes.push_back(std::move(shape));
    out_->buildings.push_back(b);
  }

 private:
  const BuildingChapterOptions& options_;
  BuildingVectorData* out_;
  bmd::Feature feature_;
};

}  // namespace

double BuildingWorldPerTileUnit(int32_t level) {
  level = std::max(0, std::min(kMaxLevel, level));
  // Doubles with each level down: level 16 gives 1, level 15 gives 2, level 17 gives 0.5. Levels
  // outside 0 to 28 are clamped first.
  return ldexp(1.0, kChapterWorldLevelBits - level);
}

int ReadBuildingChapter(const uint8_t* data, size_t size, const BuildingChapterOptions& options,
                        BuildingVectorData* out) {
  *out = BuildingVectorData();
  out->trim_scale = options.trim_scale;
  // The collector holds a reference to the options and a pointer to the output, so both must
  // outlive the parse below.
  BuildingCollector collector(options, out);
  bmd::ObserverList observers;
  observers.building = &collector;
  return bmd::DataParse(data, size, &observers, bmd::kKindBuildings);
}

}  // namespace maco
