// The building scene of a real map view over the fixture city, served on
// loopback: with buildings shown, its source culls building keys of level 15,
// the tiles come from the server, their expansion runs on the view's pool,
// the render side creates their buffers, and the building layer lays their
// batch meshes out with the effect of the view's creator tables.
#include <gtest/gtest.h>
#include <stdint.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/buildings/building_source.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/effect_creator_tables.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace {

using cityview::CityView;

// How long the test waits for the view's tiles at most.
constexpr auto kBuildingsBound = std::chrono::seconds(240);
constexpr auto kBuildingsPollPause = std::chrono::milliseconds(1);
constexpr int32_t kBuildingsWidth = 512;
constexpr int32_t kBuildingsHeight = 512;
// The building tiles' level at the view's zoom.
constexpr int32_t kBuildingsLevel = 15;

class ViewBuildingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.SetMaxTileLevel(kBuildingsLevel);
    ASSERT_TRUE(view_.Open(kBuildingsWidth, kBuildingsHeight, 2)) << view_.error();
    view_.states()->SetBool(maco::kBoolStateShowBuilding, true);
  }
  void TearDown() override { view_.Close(); }

  maco::BuildingScene* Scene() {
    return dynamic_cast<maco::BuildingScene*>(
        view_.render()->GetSceneManager()->FindScene(maco::kBuildingSceneTypeCode).Get());
  }
  std::vector<vitrel::SmartPtr<maco::GridBase>> BuildingGrids() {
    std::vector<vitrel::SmartPtr<maco::GridBase>> grids;
    maco::BuildingScene* scene = Scene();
    maco::TileSource* source = scene != nullptr ? scene->GetSource() : nullptr;
    if (source != nullptr) {
      source->GetVisibleGrids()->WithLock([&grids](maco::TileGroup::Grids& all) { grids = all; });
    }
    return grids;
  }
  // Every visible building grid is complete or has no data, and some are.
  bool Settled() {
    size_t settled = 0;
    const std::vector<vitrel::SmartPtr<maco::GridBase>> grids = BuildingGrids();
    for (const auto& grid : grids) {
      CZvCommonGridResource* resource = static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource();
      const int32_t state = resource != nullptr ? resource->GetState() : -1;
      if (state == vitrel::kTileComplete || state == vitrel::kTileNoData) ++settled;
    }
    return !grids.empty() && settled == grids.size();
  }
  std::string Describe() {
    std::string text = "building grids:";
    for (const auto& grid : BuildingGrids()) {
      CZvCommonGridResource* resource = static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource();
      text += " " + std::to_string(maco::GridKeyLevel(grid->GetGuid())) + "=" +
              std::to_string(resource != nullptr ? resource->GetState() : -1);
    }
    return text + "; requests " + std::to_string(view_.server().requests().size());
  }
  template <typename Predicate>
  bool RunUntil(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + kBuildingsBound;
    while (std::chrono::steady_clock::now() < end) {
      view_.Frame(false);
      view_.RenderFrame();
      if (done()) return true;
      std::this_thread::sleep_for(kBuildingsPollPause);
    }
    return done();
  }

  CityView view_;
};

TEST_F(ViewBuildingsTest, TheCitysBuildingTilesReachTheGpuAndAreLaidOutWithTheViewsEffect) {
  maco::BuildingScene* scene = Scene();
  ASSERT_NE(scene, nullptr) << "the document's building scene has the building plugin's scene";
  ASSERT_NE(dynamic_cast<maco::BuildingSource*>(scene->GetSource()), nullptr);
  ASSERT_EQ(kBuildingsLevel,
            maco::GetDataLevel(maco::kBuildingTileDataType, static_cast<uint32_t>(cityview::kViewZoom)));

  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  view_.Frame(true);
  ASSERT_FALSE(BuildingGrids().empty());
  ASSERT_TRUE(RunUntil([this] { return Settled(); })) << Describe();

  size_t with_buildings = 0;
  for (const auto& grid : BuildingGrids()) {
    EXPECT_EQ(kBuildingsLevel, maco::GridKeyLevel(grid->GetGuid()));
    auto* resource =
        dynamic_cast<maco::BuildingGridResource*>(static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource());
    ASSERT_NE(resource, nullptr);
    if (resource->GetTile() != nullptr) ++with_buildings;
  }
  ASSERT_GT(with_buildings, 0u) << Describe();

  // The colour layer's node lays the ready tiles out with the effect of the
  // view's pipeline level: the lit one for the advanced table, else the
  // unlit one.
  maco::BuildingTileLayoutNode* node = nullptr;
  for (uint32_t i = 0; i < scene->GetLayerCount() && node == nullptr; ++i) {
    maco::MapCoreLayer* layer = scene->LayerAt(i);
    auto* candidate = dynamic_cast<maco::BuildingTileLayoutNode*>(layer->GetLayoutNode());
    if (candidate != nullptr && !layer->IsDepthOnly()) node = candidate;
  }
  ASSERT_NE(node, nullptr);
  auto queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
  auto blended = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
  vitrel::LayoutParameter lp(view_.render());
  lp.SetQueues(queue.Get(), blended.Get());
  node->LayoutGrids(&lp);
  EXPECT_GE(queue->Size() + blended->Size(), with_buildings);
  const bool lit = (view_.states()->GetInt(maco::kIntStateEffectTable) & maco::kPipelineLevelAdvancedBit) != 0;
  EXPECT_EQ(dynamic_cast<maco::BuildingLightRenderEffectGeneral*>(node->GetEffect()) != nullptr, lit);
  EXPECT_EQ(dynamic_cast<maco::BuildingRenderEffectGeneral*>(node->GetEffect()) != nullptr, !lit);
}

}  // namespace
