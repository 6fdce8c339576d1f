// The fixture of the geometry builder tests: a lane grid of one level-15
// key near the fixture city with its resource and lane scene, and builds
// whose creators are stand-ins, so that a test body runs inside Create as
// a creator would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_lane/render/grid/lane_framework_service.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"

namespace lane {
namespace builder_test {

using veld::lnds::LndsTile;
using vitrel::MakeSmart;
using vitrel::SmartPtr;
using Kind = LaneCreatorKind;

class BuilderSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    return true;
  }
};

// A lane data service without a store.
class NoLaneStore : public ILaneDataService {
 public:
  veld::lnds::ILndsDBManager* getLndsDBManager(const std::set<uint32_t>&, bool) override { return nullptr; }
};

// A render framework holding a lane service, as a view's framework does
// while a lane view is attached (over a NoLaneStore): the parser reads
// tiles only for such a framework.
class LaneServiceFramework {
 public:
  LaneServiceFramework() { SetFrameworkLaneService(&framework_, &data_); }
  ~LaneServiceFramework() { SetFrameworkLaneService(&framework_, nullptr); }
  LaneServiceFramework(const LaneServiceFramework&) = delete;
  LaneServiceFramework& operator=(const LaneServiceFramework&) = delete;

  vitrel::Framework* get() { return &framework_; }

 private:
  NoLaneStore data_;
  vitrel::Framework framework_;
};

// A lane grid of one level-15 key near the fixture city, its resource and
// the lane scene the builder takes its settings from.
class BuilderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    scene_ = MakeSmart<CZvLaneRenderScene>();
    source_ = MakeSmart<BuilderSource>();
    source_->Initialize(scene_.Get());
    int32_t column = 0;
    int32_t row = 0;
    qtk::geo::TileOfLonLat(15, 39.9, 116.4, column, row);
    key_ = qtk::MakeGridKeyEx(15, column, row, kLaneDataTypeMain, 0);
  }

  // A resource of a fresh grid of `gridType` and `mode`.
  CZvLRBaseResource* MakeResource(int32_t mode, int32_t gridType = kLaneGridTypeMain) {
    grid_ = MakeSmart<CZvLaneRenderGrid>(source_.Get(), mode);
    grid_->SetGuid(key_);
    grid_->SetDataType(gridType);
    grid_->Touch();
    return dynamic_cast<CZvLRBaseResource*>(grid_->GetCurrentResource());
  }

  LaneRecti Bounds() const {
    maco::GridRect rect{0, 0, 0, 0};
    maco::GetGridKeyBounds(rect, key_, false);
    return LaneRecti{rect.left, rect.top, rect.right, rect.bottom};
  }

  // Builds `tile` with every creator of `body` (null: none) run by kind.
  bool Build(LndsTile& tile, CZvLRBaseResource* resource, const LaneCreatorTable& table, uint32_t mode) {
    LRHDCreator builder(nullptr, false);
    builder.SetCreatorTable(&table);
    return builder.Create(&tile, resource, Bounds(), mode);
  }

  // Runs `body` as the lane surface creator of a build of a tile with one
  // lane group.
  bool BuildWith(const std::function<void(LRHDCreator&)>& body, int32_t mode = kLaneRenderModeFull, bool lit = false) {
    resource_ = MakeResource(mode);
    LndsTile tile;
    tile.laneGroups.emplace_back();
    LaneCreatorTable table{};
    table[static_cast<size_t>(Kind::kLaneSurface)] = [&body](LRHDCreator& b, LndsTile&) { body(b); };
    LRHDCreator builder(nullptr, lit);
    builder.SetCreatorTable(&table);
    return builder.Create(&tile, resource_, Bounds(), static_cast<uint32_t>(mode));
  }

  SmartPtr<CZvLaneRenderScene> scene_;
  SmartPtr<BuilderSource> source_;
  SmartPtr<CZvLaneRenderGrid> grid_;
  CZvLRBaseResource* resource_ = nullptr;
  uint64_t key_ = 0;
};

// A quad of 4 vertices, 2 triangles, around (x0, y0) metres.
struct Quad {
  explicit Quad(float x0 = 0.0f, float y0 = 0.0f) {
    positions = {{x0, y0, 0.0f}, {x0 + 2.0f, y0, 0.0f}, {x0 + 2.0f, y0 + 2.0f, 1.0f}, {x0, y0 + 2.0f, 1.0f}};
    textures.assign(4, LaneFloat4{0.25f, 0.75f, 0.5f, 9.0f});
    normals.assign(4, LaneFloat3{0.0f, 1.0f, 0.0f});
  }
  std::vector<LaneFloat3> positions;
  std::vector<LaneFloat4> textures;
  std::vector<LaneFloat3> normals;
  std::vector<uint32_t> indexes{0, 1, 2, 0, 2, 3};
};

}  // namespace builder_test
}  // namespace lane
