// The shop layer's layout node hands its shop batches to the pipeline: the
// fixture mall parsed and laid out at its default floor, its floor
// resources created on the render side over a real (Mesa) render system,
// then committed frame after frame with renderers that are made again only
// when the batch's colours change.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/item/tests/gl_image_test_support.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_base/indoor/indoor_shop_batch.h"
#include "map_base/indoor/meshes/indoor_effect_constants.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "map_base/indoor/tests/indoor_effect_test_support.h"
#include "map_base/indoor/tests/indoor_mall_scene_support.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/resource_state.h"
#include "render/system/render_system.h"

namespace {

constexpr int32_t kCommitSurface = 16;

class IndoorLayoutCommitTest : public gl_image_test::GlFrameworkTest {
 protected:
  IndoorLayoutCommitTest() : GlFrameworkTest(kCommitSurface) {}
};

// The floor resources of the shop batches the node drew last.
std::set<maco::SeniorIndoorFloorResource*> CommitFloorsOf(const maco::IndoorLayoutNode& node) {
  std::set<maco::SeniorIndoorFloorResource*> floors;
  for (const maco::IndoorLayoutDraw& draw : node.Draws()) {
    if (draw.sub_resource == nullptr || !draw.sub_resource->IsBatch()) continue;
    if (auto* floor = dynamic_cast<maco::SeniorIndoorFloorResource*>(draw.sub_resource->GetGridResource())) {
      floors.insert(floor);
    }
  }
  return floors;
}

// Every built floor resource of the mall's building.
std::vector<maco::SeniorIndoorFloorResource*> CommitMallFloors(const indoor_mall::MallScene& mall) {
  std::vector<maco::SeniorIndoorFloorResource*> floors;
  if (!mall.building) return floors;
  for (const maco::IndoorFloorGridEntry& entry : mall.building->floor_grids) {
    auto* grid = dynamic_cast<maco::SeniorIndoorFloorGrid*>(entry.grid.Get());
    auto* floor =
        grid != nullptr ? dynamic_cast<maco::SeniorIndoorFloorResource*>(grid->GetCurrentResource()) : nullptr;
    if (floor != nullptr) floors.push_back(floor);
  }
  return floors;
}

// Bytes of the shop batches and the draw batches of a floor resource.
uint32_t CommitBatchBytes(maco::SeniorIndoorFloorResource* resource) {
  uint32_t v = 0;
  uint32_t i = 0;
  for (const auto& floor : resource->Floors()) {
    for (const auto& sub : floor->ShopBatches()) {
      auto* batch = static_cast<maco::IndoorShopBatchSubResource*>(sub.Get());
      if (batch->BatchIfMade() != nullptr) batch->BatchIfMade()->ReportSizes(&v, &i);
    }
    for (const maco::IndoorSubResources* array :
         {&floor->Floors(), &floor->Roads(), &floor->Sides(), &floor->Roofs()}) {
      for (const auto& sub : *array) {
        if (sub && sub->Holder() != nullptr && sub->Holder()->draw_batch)
          sub->Holder()->draw_batch->ReportSizes(&v, &i);
      }
    }
  }
  return v + i;
}

std::vector<vitrel::Renderer*> CommitKept(const indoor_effect_test::KeepingCommitter& committer) {
  std::vector<vitrel::Renderer*> kept;
  for (const auto& item : committer.items) kept.push_back(item.Get());
  return kept;
}

TEST_F(IndoorLayoutCommitTest, ShopBatchesCommitOnceTheirFloorIsCreatedAndRemakeRenderersOnNewColours) {
  indoor_mall::MallScene mall(bmd::MakeFixtureMallTile(), &framework_);
  mall.Frame();  // the index leaf becomes a group
  ASSERT_TRUE(mall.Load());
  mall.Frame();
  maco::IndoorLayoutNode& shops = *mall.nodes[maco::kIndoorContentShops];
  const std::set<maco::SeniorIndoorFloorResource*> floors = CommitFloorsOf(shops);
  ASSERT_FALSE(floors.empty()) << "the default floor draws shop batches";

  // Built but not created: nothing is committed, nothing uploaded.
  indoor_effect_test::KeepingCommitter early(&framework_);
  EXPECT_EQ(0, shops.CommitDraws(&early));
  for (maco::SeniorIndoorFloorResource* floor : floors) {
    EXPECT_EQ(vitrel::kTileExpanded, floor->GetState());
    vitrel::MemoryUsageParameter none;
    EXPECT_FALSE(floor->Create(&none)) << "no render system";
  }

  // The render side's creation, as the resource queue runs it.
  for (maco::SeniorIndoorFloorResource* floor : floors) {
    floor->PrepareUpload(rs_.Get());
    vitrel::MemoryUsageParameter parameter;
    parameter.render_system = rs_.Get();
    ASSERT_TRUE(floor->Create(&parameter));
    EXPECT_GT(parameter.gpu_delta, 0);
    floor->SetState(vitrel::kTileComplete);
    for (const auto& sub : floor->Floors()[0]->ShopBatches()) {
      auto* batch = static_cast<maco::IndoorShopBatchSubResource*>(sub.Get());
      ASSERT_NE(nullptr, batch->BatchIfMade());
      EXPECT_TRUE(batch->BatchIfMade()->IsUploaded());
    }
  }

  mall.Frame();
  indoor_effect_test::KeepingCommitter first(&framework_);
  const int32_t committed = shops.CommitDraws(&first);
  ASSERT_GT(committed, 0);
  EXPECT_EQ(static_cast<size_t>(committed), first.items.size());
  for (const auto& item : first.items) {
    auto* renderer = dynamic_cast<maco::EffectRenderer*>(item.Get());
    ASSERT_NE(nullptr, renderer);
    EXPECT_NE(nullptr, renderer->GetParamBuffer()) << "placed by the batch's parameter buffer";
  }
  // The floor area and its side walls draw through their draw batches,
  // tested and written in depth like the shops (whatever order the
  // pipeline draws them in, the shops standing on the floor stay in
  // front of it).
  for (int32_t kind : {maco::kIndoorContentAreas, maco::kIndoorContentSides, maco::kIndoorContentShops}) {
    indoor_effect_test::KeepingCommitter drawn(&framework_);
    EXPECT_GT(mall.nodes[kind]->CommitDraws(&drawn), 0) << "kind " << kind;
    for (const auto& item : drawn.items) {
      auto* renderer = dynamic_cast<maco::EffectRenderer*>(item.Get());
      ASSERT_NE(nullptr, renderer);
      EXPECT_EQ(maco::kIndoorDepthPreset, renderer->GetStateDescr().GetDepthStencilPreset()) << "kind " << kind;
      EXPECT_NE(0u, renderer->GetOverrideFlags() & maco::kOverrideDepthStencil) << "kind " << kind;
    }
  }

  // The next frame commits the same renderers.
  mall.Frame();
  indoor_effect_test::KeepingCommitter second(&framework_);
  EXPECT_EQ(committed, shops.CommitDraws(&second));
  EXPECT_EQ(CommitKept(first), CommitKept(second));

  // A colour override for one shop: that batch's renderers are made anew.
  const maco::IndoorLayoutDraw* drawn = nullptr;
  for (const maco::IndoorLayoutDraw& draw : shops.Draws()) {
    if (draw.sub_resource != nullptr && draw.sub_resource->IsBatch()) drawn = &draw;
  }
  ASSERT_NE(nullptr, drawn);
  auto* batch = static_cast<maco::IndoorShopBatchSubResource*>(drawn->sub_resource)->BatchIfMade();
  ASSERT_FALSE(batch->Records().empty());
  maco::IndoorShopStyleItem item;
  item.poiId = batch->Records()[0].shop_id;
  item.mainKey = bmd::kFixtureMallShopMain;
  item.subKey = bmd::kFixtureMallFlatShopSub;
  ASSERT_TRUE(mall.Manager()->SetIndoorShopStyles({item}));
  mall.Frame();
  indoor_effect_test::KeepingCommitter third(&framework_);
  EXPECT_EQ(committed, shops.CommitDraws(&third));
  EXPECT_NE(CommitKept(first), CommitKept(third));
}

// The floor areas and walls reach the GPU once, through their draw
// batches: the floor resource's blocks carry nothing a batch draws, so the
// render side makes no buffers of them beside the batches' own.
TEST_F(IndoorLayoutCommitTest, FloorGeometryGoesToTheGpuOnceThroughItsBatches) {
  indoor_mall::MallScene mall(bmd::MakeFixtureMallTile(), &framework_);
  mall.Frame();
  ASSERT_TRUE(mall.Load());
  mall.Frame();
  const std::vector<maco::SeniorIndoorFloorResource*> floors = CommitMallFloors(mall);
  ASSERT_FALSE(floors.empty());
  const auto gpu_bytes = [this] {
    const vitrel::RenderSystemParameter& stats = rs_->GetParameter();
    return stats.m_groups[vitrel::kStatVertexBuffer].current.load() +
           stats.m_groups[vitrel::kStatIndexBuffer].current.load();
  };
  for (maco::SeniorIndoorFloorResource* floor : floors) {
    floor->PrepareUpload(rs_.Get());
    EXPECT_EQ(nullptr, floor->BatchSet()) << "no blocks for what the draw batches carry";
    size_t area_items = 0;
    for (const auto& sub : floor->Floors()[0]->Floors()) area_items += sub->Items().size();
    EXPECT_GT(area_items, 0u) << "the floor areas keep their items";

    const int32_t before = gpu_bytes();
    vitrel::MemoryUsageParameter parameter;
    parameter.render_system = rs_.Get();
    ASSERT_TRUE(floor->Create(&parameter));
    const uint32_t batches = CommitBatchBytes(floor);
    EXPECT_GT(batches, 0u);
    EXPECT_EQ(static_cast<int32_t>(batches), gpu_bytes() - before) << "only the batches' buffers";
    EXPECT_EQ(static_cast<int32_t>(batches), parameter.gpu_delta);
  }
}

// A building laid out twice in one pass (its old floor both a candidate and
// the building a floor switch slides away from) draws its walls at both
// places: each draw of the same batch keeps its own parameter buffer.
TEST_F(IndoorLayoutCommitTest, ABatchDrawnTwiceInOnePassKeepsBothPlaces) {
  indoor_mall::MallScene mall(bmd::MakeFixtureMallTile(), &framework_);
  mall.Frame();
  ASSERT_TRUE(mall.Load());
  mall.Frame();
  for (maco::SeniorIndoorFloorResource* floor : CommitMallFloors(mall)) {
    floor->PrepareUpload(rs_.Get());
    vitrel::MemoryUsageParameter parameter;
    parameter.render_system = rs_.Get();
    ASSERT_TRUE(floor->Create(&parameter));
    floor->SetState(vitrel::kTileComplete);
  }
  mall.Frame();
  ASSERT_NE(nullptr, mall.Manager()->ActiveGrid());
  // Down to the lower floor and, while that switch plays, back up: the
  // upward switch slides away from the lower floor from where the first
  // switch left it, and the upper floor's cull also keeps the lower floor
  // as a candidate at its resting place.
  const int16_t upper = mall.Manager()->ActiveGrid()->floor_index;
  const int16_t lower = static_cast<int16_t>(upper - 1);
  maco::IndoorBuilding down = indoor_test::Activation(bmd::kFixtureMallId, lower);
  mall.Scene()->UpdateState(maco::kIndoorOpActivate, &down);
  for (int frame = 0; frame < 3; ++frame) mall.Frame();
  ASSERT_EQ(lower, mall.Manager()->CurrentFloor());
  maco::IndoorBuilding up = indoor_test::Activation(bmd::kFixtureMallId, upper);
  mall.Scene()->UpdateState(maco::kIndoorOpActivate, &up);

  // Frames until the walls of one sub-resource are laid out at two heights.
  maco::IndoorLayoutNode& sides = *mall.nodes[maco::kIndoorContentSides];
  const maco::IndoorSubResource* twice = nullptr;
  for (int frame = 0; frame < 10 && twice == nullptr; ++frame) {
    mall.Frame();
    std::map<const maco::IndoorSubResource*, std::set<float>> heights;
    for (const maco::IndoorLayoutDraw& draw : sides.Draws()) {
      if (draw.sub_resource == nullptr) continue;
      std::set<float>& seen = heights[draw.sub_resource];
      seen.insert(draw.height);
      if (seen.size() > 1) twice = draw.sub_resource;
    }
  }
  ASSERT_NE(nullptr, twice) << "the switch lays out the old floor's walls twice";

  indoor_effect_test::KeepingCommitter committer(&framework_);
  ASSERT_GT(sides.CommitDraws(&committer), 0);
  // A renderer carries one place: none is committed twice, and every draw
  // places its renderers through a parameter buffer of its own.
  std::set<vitrel::Renderer*> renderers;
  std::set<maco::EffectParamBufferBase*> buffers;
  for (const auto& item : committer.items) {
    EXPECT_TRUE(renderers.insert(item.Get()).second) << "a renderer committed twice in one pass";
    auto* renderer = dynamic_cast<maco::EffectRenderer*>(item.Get());
    ASSERT_NE(nullptr, renderer);
    buffers.insert(renderer->GetParamBuffer());
  }
  size_t placing_draws = 0;
  for (const maco::IndoorLayoutDraw& draw : sides.Draws()) {
    if (draw.sub_resource != nullptr && draw.sub_resource->Holder() != nullptr &&
        !draw.sub_resource->Holder()->renderers.empty()) {
      ++placing_draws;
    }
  }
  EXPECT_EQ(placing_draws, buffers.size());
  // The places differ: the buffers hold different model matrices.
  std::set<std::vector<float>> models;
  for (maco::EffectParamBufferBase* buffer : buffers) {
    buffer->Acquire();
    const float* m = buffer->ReadBlock()->model.m;
    models.insert(std::vector<float>(m, m + 16));
  }
  EXPECT_GE(models.size(), 2u) << "each draw at its own height";
}

// The colours a draw batch takes from its style record.
TEST(IndoorDrawColorsTest, PartStylesKeepTheirColoursRegionsAndLinesFillEveryRole) {
  maco::IndoorPartStyle part;
  const uint32_t own[maco::kIndoorColorEntries] = {1u, 2u, 3u, 4u, 5u};
  for (int32_t c = 0; c < maco::kIndoorColorEntries; ++c) part.colors[c] = own[c];
  part.fillColor = 0xFF00FF00u;
  maco::StyleLevelItem region;
  region.fillColor = 0xFF112233u;
  region.strokeColor = 0xFF445566u;
  maco::StyleLevelItem line;
  line.strokeColor = 0xFF778899u;
  struct Case {
    const char* what;
    const maco::StyleItem* record;
    uint32_t expected[maco::kIndoorColorEntries];
  };
  const Case cases[] = {
      {"part style", &part, {1u, 2u, 3u, 4u, 5u}},
      {"region", &region, {0xFF112233u, 0xFF112233u, 0xFF112233u, 0xFF112233u, 0xFF112233u}},
      {"line without fill", &line, {0xFF778899u, 0xFF778899u, 0xFF778899u, 0xFF778899u, 0xFF778899u}},
  };
  for (const Case& c : cases) {
    uint32_t colors[maco::kIndoorColorEntries] = {};
    ASSERT_TRUE(maco::IndoorDrawColors(*c.record, colors)) << c.what;
    for (int32_t i = 0; i < maco::kIndoorColorEntries; ++i) EXPECT_EQ(c.expected[i], colors[i]) << c.what << " " << i;
  }
  maco::StyleItem other;
  uint32_t colors[maco::kIndoorColorEntries] = {};
  EXPECT_FALSE(maco::IndoorDrawColors(other, colors)) << "a record without colours";
}

}  // namespace
