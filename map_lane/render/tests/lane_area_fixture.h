// Road areas built straight in builder metres, and a fixture that runs a
// body inside a build (as a creator would) and keeps what each element
// got: its append, its record and its geometry keys.
#pragma once

#include <math.h>

#include <deque>
#include <functional>
#include <vector>

#include "map_lane/render/areas/lane_area_builder.h"
#include "map_lane/render/tests/lane_group_fixture.h"

namespace lane {
namespace builder_test {

using veld::lnds::LaneFloat2;
using veld::lnds::LaneRoadArea;

// Owns the point, pair and index storage of the areas it makes.
class AreaStore {
 public:
  // Areas are handed out by reference: the list never moves.
  AreaStore() { tile.roadAreas.reserve(kCapacity); }
  LaneRoadArea& Add(uint64_t id, uint32_t mainKey, uint8_t subKey, uint8_t kind, std::vector<LaneVec3d> points,
                    std::vector<LaneFloat2> uvs = {}, std::vector<uint16_t> indexes = {}) {
    if (uvs.empty()) uvs.assign(points.size(), LaneFloat2{0.0f, 0.0f});
    if (indexes.empty()) {
      for (uint16_t i = 1; i + 1 < points.size(); ++i) indexes.insert(indexes.end(), {0, i, uint16_t(i + 1)});
    }
    std::vector<LaneVec3d>& p = points_.emplace_back(std::move(points));
    std::vector<LaneFloat2>& u = uvs_.emplace_back(std::move(uvs));
    std::vector<uint16_t>& x = indexes_.emplace_back(std::move(indexes));
    LaneRoadArea area{};
    area.id = id;
    area.mainkey = mainKey;
    area.subkey = subKey;
    area.kind = kind;
    area.geometry.pointsCnt = static_cast<uint16_t>(p.size());
    area.geometry.points = p.data();
    area.uvCount = static_cast<uint32_t>(u.size());
    area.uvs = u.data();
    area.indexCount = static_cast<uint32_t>(x.size());
    area.indexValues = x.data();
    EXPECT_LT(tile.roadAreas.size(), kCapacity);
    tile.roadAreas.push_back(area);
    return tile.roadAreas.back();
  }
  LndsTile tile;

 private:
  static constexpr size_t kCapacity = 64;
  std::deque<std::vector<LaneVec3d>> points_;
  std::deque<std::vector<LaneFloat2>> uvs_;
  std::deque<std::vector<uint16_t>> indexes_;
};

// The four corners of a rectangle, counter-clockwise.
inline std::vector<LaneVec3d> Rectangle(double x0, double y0, double w, double h, double z = 0.0) {
  return {{x0, y0, z}, {x0 + w, y0, z}, {x0 + w, y0 + h, z}, {x0, y0 + h, z}};
}

// A ring of `n` points on a circle of radius `r` (counter-clockwise).
inline std::vector<LaneVec3d> Ring(size_t n, double r) {
  std::vector<LaneVec3d> points;
  for (size_t i = 0; i < n; ++i) {
    const double a = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
    points.push_back(LaneVec3d{r * cos(a), r * sin(a), 0.0});
  }
  return points;
}

// What one element got.
struct BuiltElement {
  LaneElementRecord record;
  uint32_t mainKey = 0;
  uint32_t subKey = 0;
  uint32_t elementType = 0;
  Appended appended;
};

class AreaFixture : public BuilderFixture {
 protected:
  void SetUp() override {
    BuilderFixture::SetUp();
    std::vector<LaneStyleEntry> entries;
    for (uint32_t mainKey : {71012u, 71013u, 71014u, 71015u, 71016u, 71017u}) {
      for (uint32_t subKey = 0; subKey < 256; ++subKey) {
        LaneStyleEntry e;
        e.mainKey = mainKey;
        e.subKey = subKey;
        e.level(20).present = true;
        e.level(20).grade = 2;
        entries.push_back(e);
      }
    }
    scene_->SetStyleEntries(entries);
  }

  // Runs `body` inside a build of a grid of `gridType` and keeps every
  // element it made.
  void Run(const std::function<void(LRHDCreator&)>& body, int32_t gridType = kLaneGridTypeMain,
           uint32_t mode = kLaneRenderModeFull, bool lit = false) {
    elements.clear();
    resource_ = MakeResource(static_cast<int32_t>(mode), gridType);
    LndsTile tile;
    tile.laneGroups.emplace_back();
    LaneCreatorTable table{};
    const Kind slot = gridType == kLaneGridTypeMain ? Kind::kLaneSurface : Kind::kLaneGroupKerb;
    RecordingBuilder builder(lit);
    table[static_cast<size_t>(slot)] = [&](LRHDCreator& b, LndsTile&) {
      body(b);
      for (size_t i = 0; i < b.Records().size(); ++i) {
        BuiltElement e;
        e.record = b.Records()[i];
        const LaneElementGeometry* g = resource_->GetGeometry(e.record.resourceIndex);
        e.mainKey = g->mainKey;
        e.subKey = g->subKey;
        e.elementType = g->elementType;
        if (i < builder.appended.size()) e.appended = builder.appended[i];
        elements.push_back(e);
      }
    };
    builder.SetCreatorTable(&table);
    ASSERT_TRUE(builder.Create(&tile, resource_, Bounds(), mode));
  }

  // The elements of one element type.
  std::vector<BuiltElement> OfType(uint32_t type) const {
    std::vector<BuiltElement> out;
    for (const BuiltElement& e : elements) {
      if (e.elementType == type) out.push_back(e);
    }
    return out;
  }

  std::vector<BuiltElement> elements;
};

}  // namespace builder_test
}  // namespace lane
