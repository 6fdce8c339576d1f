#include "labels/scene/label_scene_host.h"

#include <gtest/gtest.h>

#include <vector>

#include "labels/scene/label_scene.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/poi/poi_grid.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/pipeline/base_view.h"

namespace {

class FakeSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene*) override { return true; }
};

// A POI tile's label item.
class TileLabel : public veld::BaseLabelItem {};

class DataGrid : public maco::GridBase {
 public:
  DataGrid(maco::TileSource* source, vitrel::GraphicsResource* data) : maco::GridBase(source) { SetResource(data); }
};

TEST(LabelSceneHostTest, PoiGridLabelsAreReadOnlyFromLoadedData) {
  auto base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  base->GetFramework()->GetStateMachine()->SetupEntries();
  ASSERT_TRUE(base->Init());
  {
    CZvMapUserParameter params;
    params.BindFramework(base->GetFramework());
    auto scene = vitrel::MakeSmart<veld::LabelScene>(&params);
    ASSERT_TRUE(scene->Initialize(base->GetFramework()));
    veld::LabelSceneHost* host = scene->GetHost();
    EXPECT_EQ(nullptr, host->FindSceneGrids(3));  // no POI scene

    auto poiScene = vitrel::MakeSmart<maco::MapCoreScene>();
    poiScene->SetId(3);
    auto source = vitrel::MakeSmart<FakeSource>();
    poiScene->SetSource(source.Get());
    base->GetFramework()->GetSceneManager()->AddScene(poiScene.Get(), nullptr);
    auto data = vitrel::MakeSmart<maco::PoiGridResource>();
    auto label = vitrel::MakeSmart<TileLabel>();
    data->AddLabel(label.Get());
    auto grid = vitrel::MakeSmart<DataGrid>(source.Get(), data.Get());
    source->GetVisibleGrids()->Append(grid.Get());

    std::shared_ptr<veld::LabelSceneGrids> grids = host->FindSceneGrids(3);
    ASSERT_NE(nullptr, grids);
    ASSERT_EQ(1u, grids->GridCount());
    veld::LabelGridInfo info;
    ASSERT_TRUE(grids->GetGrid(0, &info));
    EXPECT_TRUE(info.hasData);
    EXPECT_TRUE(info.poiFlag);
    // POI grids keep their own levels: not checked against the standard
    // data's level.
    EXPECT_FALSE(info.singleLevel);
    EXPECT_FALSE(grids->GetGrid(1, &info));
    // While the expand task may still fill the data, nothing is read.
    const vitrel::Rectd everywhere{0.0, 0.0, 268435456.0, 268435456.0};
    std::vector<veld::BaseLabelItemRef> labels;
    for (int32_t state : {0, 3, 6, 11}) {
      data->SetState(state);
      grids->QueryLabels(0, everywhere, &labels);
      grids->GetLabelList(0, &labels);
      EXPECT_TRUE(labels.empty()) << state;
    }
    data->SetState(9);
    grids->GetLabelList(0, &labels);
    ASSERT_EQ(1u, labels.size());
    EXPECT_EQ(label.Get(), labels[0].Get());
    scene->Unbind();
  }
  base->Shutdown();
}

}  // namespace
