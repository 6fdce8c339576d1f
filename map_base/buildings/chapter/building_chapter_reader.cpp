#include "map_base/buildings/chapter/building_chapter_reader.h"

#include <math.h>

#include <algorithm>

#include "map_base/buildings/chapter/building_trim.h"
#include "map_data/bmd/bmd_reader.h"

namespace maco {

namespace {

constexpr int32_t kChapterWorldLevelBits = 16;
constexpr int32_t kMaxLevel = 28;
constexpr double kWorldIntLimit = 2147483647.0;

int32_t ToWorld(int64_t v, double scale) {
  const double w = std::round(static_cast<double>(v) * scale);
  if (!(w == w)) return 0;
  return static_cast<int32_t>(std::max(-kWorldIntLimit, std::min(kWorldIntLimit, w)));
}

bool IsConvex(const std::vector<int32_t>& ring) {
  const size_t n = ring.size() / 2;
  if (n < 3) return false;
  int sign = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    const size_t k = (i + 2) % n;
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

// One ring of a feature's point list as read: tile-local world points, a
// flag byte and a round-corner bit per point (the layout of a shape's ring).
struct ReadRing {
  std::vector<int32_t> ring;
  std::vector<uint8_t> point_flags;
  std::vector<uint8_t> round_bits;
  // Twice the signed area (x right, y up: positive counter-clockwise).
  double twice_area = 0.0;
  // min x, min y, max x, max y.
  int32_t box[4] = {0, 0, 0, 0};

  uint32_t point_count() const { return static_cast<uint32_t>(ring.size() / 2); }
  bool PointFlag(uint32_t i) const { return i < point_flags.size() && point_flags[i] != 0; }
  bool RoundBit(uint32_t i) const {
    return (i >> 3) < round_bits.size() && ((round_bits[i >> 3] >> (7 - (i & 7))) & 1) != 0;
  }
  void Measure() {
    const size_t n = ring.size() / 2;
    twice_area = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      twice_area +=
          static_cast<double>(ring[2 * i]) * ring[2 * j + 1] - static_cast<double>(ring[2 * j]) * ring[2 * i + 1];
    }
    if (n == 0) return;
    box[0] = box[2] = ring[0];
    box[1] = box[3] = ring[1];
    for (size_t i = 1; i < n; ++i) {
      box[0] = std::min(box[0], ring[2 * i]);
      box[1] = std::min(box[1], ring[2 * i + 1]);
      box[2] = std::max(box[2], ring[2 * i]);
      box[3] = std::max(box[3], ring[2 * i + 1]);
    }
  }
};

// The mesh builders take a wall's normal as the left-hand perpendicular of
// its direction, which faces out of a clockwise ring and into a
// counter-clockwise one: an outer ring is turned clockwise, an inner ring
// counter-clockwise (the material always on the right of a wall), the point
// flags and round bits with their points.
void Orient(ReadRing* r, bool clockwise) {
  if (r->twice_area == 0.0 || (r->twice_area < 0.0) == clockwise) return;
  const size_t n = r->ring.size() / 2;
  std::vector<int32_t> ring(r->ring.size());
  std::vector<uint8_t> flags(n, 0);
  std::vector<uint8_t> bits((n + 7) / 8, 0);
  for (size_t i = 0; i < n; ++i) {
    const size_t from = n - 1 - i;
    ring[2 * i] = r->ring[2 * from];
    ring[2 * i + 1] = r->ring[2 * from + 1];
    flags[i] = r->PointFlag(static_cast<uint32_t>(from)) ? 1 : 0;
    if (r->RoundBit(static_cast<uint32_t>(from))) bits[i >> 3] |= static_cast<uint8_t>(0x80u >> (i & 7));
  }
  r->ring.swap(ring);
  r->point_flags.swap(flags);
  r->round_bits.swap(bits);
  r->twice_area = -r->twice_area;
}

// Where (px, py) lies against the ring: 1 inside, -1 outside, 0 on its
// boundary (even-odd crossings).
int PointAgainstRing(double px, double py, const std::vector<int32_t>& ring) {
  const size_t n = ring.size() / 2;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double ax = ring[2 * i], ay = ring[2 * i + 1];
    const double bx = ring[2 * j], by = ring[2 * j + 1];
    const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    if (cross == 0.0 && px >= std::min(ax, bx) && px <= std::max(ax, bx) && py >= std::min(ay, by) &&
        py <= std::max(ay, by)) {
      return 0;
    }
    if ((ay > py) != (by > py) && px < ax + (py - ay) * (bx - ax) / (by - ay)) inside = !inside;
  }
  return inside ? 1 : -1;
}

// Whether ring `a` lies inside ring `b`: its first point off b's boundary
// is inside b. A ring lying wholly on the other's boundary (the same ring
// twice) counts as inside the larger one, or as inside the earlier one of
// two equal ones.
bool RingInside(const std::vector<ReadRing>& rings, size_t a, size_t b) {
  const ReadRing& ra = rings[a];
  const ReadRing& rb = rings[b];
  if (ra.box[0] < rb.box[0] || ra.box[1] < rb.box[1] || ra.box[2] > rb.box[2] || ra.box[3] > rb.box[3]) return false;
  for (uint32_t i = 0; i < ra.point_count(); ++i) {
    const int side = PointAgainstRing(ra.ring[2 * i], ra.ring[2 * i + 1], rb.ring);
    if (side != 0) return side > 0;
  }
  const double area_a = fabs(ra.twice_area);
  const double area_b = fabs(rb.twice_area);
  return area_a < area_b || (area_a == area_b && a > b);
}

class BuildingCollector final : public bmd::BmdChapterObserver {
 public:
  // Each read chapter's features one after another, the calls bound to
  // this class.
  void OnChapterFeatures(const bmd::ChapterFeatures& chapter) override { bmd::HandOverFeatures(this, chapter); }
  BuildingCollector(const BuildingChapterOptions& options, BuildingVectorData* out) : options_(options), out_(out) {}

  bool OnFeatureBegin(int /*chapter*/, const bmd::Feature& f) override {
    feature_ = f;
    return true;
  }

  // The point list holds the footprint's rings one after another, each
  // ending with a ring-end point (the last one may end with the list).
  // Rings inside an odd number of the others are courtyards of the
  // innermost ring around them; every other ring is the outer ring of a
  // building of its own (all with the feature's heights and roof).
  void OnFeaturePoints(int /*chapter*/, const bmd::Coord* coords, size_t count) override {
    std::vector<ReadRing> rings(1);
    int64_t x = 0;
    int64_t y = 0;
    const size_t n = std::min(count, kBmdMaxFootprintPoints);
    for (size_t i = 0; i < n; ++i) {
      const bmd::Coord& c = coords[i];
      const bool delta = (c.flags & bmd::kCoordDelta) != 0 && i > 0;
      x = delta ? x + c.x : c.x;
      y = delta ? y + c.y : c.y;
      ReadRing& r = rings.back();
      const uint32_t bit = r.point_count();
      r.ring.push_back(ToWorld(x, options_.world_per_tile_unit));
      r.ring.push_back(ToWorld(y, options_.world_per_tile_unit * options_.y_unit_ratio));
      r.point_flags.push_back((c.value & kBmdPointFlagBit) != 0 ? 1 : 0);
      if ((bit >> 3) >= r.round_bits.size()) r.round_bits.push_back(0);
      if ((c.value & kBmdPointRoundBit) != 0) r.round_bits[bit >> 3] |= static_cast<uint8_t>(0x80u >> (bit & 7));
      if ((c.flags & bmd::kCoordRingEnd) != 0 && i + 1 < n) rings.emplace_back();
    }
    // Rings of fewer than 3 points bound nothing; a feature without a ring
    // of 3 points keeps its first ring (a building that meshes to nothing,
    // as a one-ring feature always gave one building).
    std::vector<ReadRing> kept;
    for (ReadRing& r : rings) {
      if (r.point_count() >= 3 && kept.size() < kBmdMaxFootprintRings) kept.push_back(std::move(r));
    }
    if (kept.empty()) kept.push_back(std::move(rings[0]));
    for (ReadRing& r : kept) r.Measure();

    // Per ring the rings around it.
    const size_t count_kept = kept.size();
    std::vector<std::vector<uint32_t>> around(count_kept);
    for (size_t a = 0; a < count_kept; ++a) {
      for (size_t b = 0; b < count_kept; ++b) {
        if (a != b && RingInside(kept, a, b)) around[a].push_back(static_cast<uint32_t>(b));
      }
    }
    // A courtyard belongs to the smallest outer ring around it.
    std::vector<int32_t> owner(count_kept, -1);
    for (size_t a = 0; a < count_kept; ++a) {
      if (around[a].size() % 2 == 0) continue;
      for (uint32_t b : around[a]) {
        if (around[b].size() % 2 != 0) continue;
        if (owner[a] < 0 || fabs(kept[b].twice_area) < fabs(kept[static_cast<size_t>(owner[a])].twice_area)) {
          owner[a] = static_cast<int32_t>(b);
        }
      }
    }
    std::vector<int32_t> shape_of(count_kept, -1);
    for (size_t a = 0; a < count_kept; ++a) {
      if (owner[a] >= 0) continue;
      ReadRing& r = kept[a];
      Orient(&r, true);
      shape_of[a] = static_cast<int32_t>(out_->shapes.size());
      BuildingShape shape;
      shape.ring = std::move(r.ring);
      shape.point_flags = std::move(r.point_flags);
      shape.round_bits = std::move(r.round_bits);
      out_->shapes.push_back(std::move(shape));
      AddBuilding(shape_of[a]);
    }
    for (size_t a = 0; a < count_kept; ++a) {
      if (owner[a] < 0) continue;
      ReadRing& r = kept[a];
      Orient(&r, false);
      BuildingInnerRing inner;
      inner.ring = std::move(r.ring);
      inner.point_flags = std::move(r.point_flags);
      inner.round_bits = std::move(r.round_bits);
      out_->shapes[static_cast<size_t>(shape_of[static_cast<size_t>(owner[a])])].inner_rings.push_back(
          std::move(inner));
    }
    for (size_t a = 0; a < count_kept; ++a) {
      if (shape_of[a] < 0) continue;
      BuildingShape& shape = out_->shapes[static_cast<size_t>(shape_of[a])];
      shape.convex = shape.inner_rings.empty() && IsConvex(shape.ring) ? 1 : 0;
    }
  }

 private:
  void AddBuilding(int32_t shape_index) {
    BuildingInfo b;
    b.shape_index = shape_index;
    b.has_roof = 1;
    b.plain = (feature_.flags & kBmdFeaturePlainBit) != 0 ? 1 : 0;
    const float top = static_cast<float>(feature_.height_dm) * options_.world_per_decimetre;
    b.base_height = static_cast<float>(feature_.base_height_dm) * options_.world_per_decimetre;
    b.height = std::max(0.0f, top - b.base_height);
    if (feature_.roof_kind == kBmdRoofBevel) {
      b.has_trim = 1;
      b.trim_type = kBuildingTrimBevel;
    } else if (feature_.roof_kind == kBmdRoofBox) {
      b.has_trim = 1;
      b.trim_type = kBuildingTrimBox;
    }
    out_->buildings.push_back(b);
  }

  const BuildingChapterOptions& options_;
  BuildingVectorData* out_;
  bmd::Feature feature_;
};

}  // namespace

double BuildingWorldPerTileUnit(int32_t level) {
  level = std::max(0, std::min(kMaxLevel, level));
  return ldexp(1.0, kChapterWorldLevelBits - level);
}

int ReadBuildingChapter(const uint8_t* data, size_t size, const BuildingChapterOptions& options,
                        BuildingVectorData* out) {
  *out = BuildingVectorData();
  out->trim_scale = options.trim_scale;
  BuildingCollector collector(options, out);
  bmd::ObserverList observers;
  observers.building = &collector;
  return bmd::DataParse(data, size, &observers, bmd::kKindBuildings);
}

}  // namespace maco
