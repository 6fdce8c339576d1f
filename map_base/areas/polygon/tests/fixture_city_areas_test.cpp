// A standard tile of the fixture city through the real expansion in merge
// mode: its water and park areas end up merged in one shared sub-resource,
// the tile's buffers are staged, the batch rule finds the visible ranges and
// the real area effect lays them out as render items.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "devkit/fixture/fixture_city.h"
#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/areas/effect/area_render_style.h"
#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/areas/polygon/polygon_layout_rules.h"
#include "map_base/areas/polygon/standard_layout_nodes.h"
#include "map_base/areas/polygon/standard_tile_expansion.h"
#include "map_base/areas/polygon/tests/polygon_test_support.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/areas/standard/standard_scene_ids.h"
#include "map_base/areas/standard/standard_source.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/render_batch_set.h"
#include "qtk/grid_key.h"
#include "render/framework/render_queue.h"
#include "render/framework/resource_state.h"

namespace {

constexpr uint64_t kCityAreasSeed = 7;
constexpr int32_t kCityAreasLevel = 15;

// The unlit area effects, the table the fixture's level (1) stands for.
vitrel::SmartPtr<vitrel::RefCounted> RealAreaEffect(vitrel::Framework* /*framework*/, int32_t id, int32_t argument) {
  polygontest::Log().asked_ids.push_back(id);
  if (id != maco::kAreaKind) return nullptr;
  return vitrel::SmartPtr<vitrel::RefCounted>::Adopt(maco::CreateAreaRenderEffect(false, argument));
}

class FixtureCityAreasTest : public polygontest::PolygonFixture {
 protected:
  void SetUp() override {
    PolygonFixture::SetUp();
    maco::CZvBmdPolygonMerge::SetEffectSource(&RealAreaEffect);
    maco::SetPolygonAreaStyleCreator(
        [](int32_t variant) -> maco::RenderStyle* { return maco::CreateAreaRenderStyle(variant); });
    states()->SetBool(maco::kBoolExpandAreas, true);
    states()->SetBool(maco::kBoolAreaMergeMode, true);
    states()->SetFloat(maco::kFloatStyleProgress, 1.0f);
    // The unlit effect table.
    states()->SetInt(maco::kIntStateEffectTable, maco::kEffectTableA);
    styles_ = vitrel::MakeSmart<polygontest::TestStyles>();
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kStandardStyleLookupService, styles_.Get()));
    source_ = vitrel::MakeSmart<maco::StandardSource>();
    source_->SetFlagBits(maco::kStandardSourceAreas);
  }
  void TearDown() override {
    grid_.Reset();
    source_.Reset();
    maco::SetPolygonAreaStyleCreator(nullptr);
    PolygonFixture::TearDown();
  }

  // The level-15 tile of the city with the most areas, its style groups in
  // `tile_`, its encoded bytes in `bytes_`.
  void PickTile() {
    const bmd::FixtureCity city(kCityAreasSeed);
    size_t best = 0;
    for (const bmd::FixtureTileId& id : city.Tiles()) {
      bmd::TileData tile;
      if (id.level != kCityAreasLevel || !city.MakeTile(id, &tile)) continue;
      size_t areas = 0;
      for (const auto& group : tile.polygons) areas += group.features.size();
      if (areas <= best) continue;
      best = areas;
      tile_ = tile;
      id_ = id;
    }
    ASSERT_GT(best, 1u) << "no fixture tile with areas";
    ASSERT_TRUE(bmd::EncodeTile(tile_, &bytes_));
  }

  // Expands the tile into a fresh grid resource and stages its buffers.
  StandardGridResource* ExpandTile() {
    grid_ = vitrel::MakeSmart<StandardGrid>(source_.Get());
    grid_->SetGuid(maco::MakeGridKeyEx(id_.level, static_cast<int32_t>(id_.column), static_cast<int32_t>(id_.row),
                                       maco::kStandardDataType, 0));
    grid_->Touch();
    auto* resource = dynamic_cast<StandardGridResource*>(grid_->GetCurrentResource());
    EXPECT_NE(nullptr, resource);
    if (resource == nullptr) return nullptr;
    EXPECT_TRUE(maco::StandardTileParser::Parse(&framework_, resource, reinterpret_cast<const uint8_t*>(bytes_.data()),
                                                bytes_.size()));
    maco::ExpansionParameter expansion;
    resource->FinishExpansion(&expansion);
    resource->SetState(vitrel::kTileComplete);
    return resource;
  }

  vitrel::SmartPtr<polygontest::TestStyles> styles_;
  vitrel::SmartPtr<maco::StandardSource> source_;
  vitrel::SmartPtr<StandardGrid> grid_;
  bmd::TileData tile_;
  bmd::FixtureTileId id_;
  std::string bytes_;
};

TEST_F(FixtureCityAreasTest, WaterAndParksAreMergedAndDrawnByTheAreaEffect) {
  ASSERT_NO_FATAL_FAILURE(PickTile());
  struct Case {
    const char* name;
    uint32_t park_argb;
    size_t items;  // one per visible range
  } cases[] = {
      {"water and parks in their own colours", 0xFF44AA44u, 2},
      {"water and parks in one colour", 0xFF3366AAu, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    styles_->styles.clear();
    std::vector<uint64_t> pairs;
    uint32_t index_total = 0;
    for (const auto& group : tile_.polygons) {
      if (group.features.empty()) continue;
      const bool water = pairs.empty();
      styles_->AddArea(group.style.word0, group.style.word1, water ? 0xFF3366AAu : c.park_argb, 1);
      pairs.push_back(maco::StylePairKey(group.style.word0, group.style.word1));
    }
    ASSERT_EQ(2u, pairs.size());
    StandardGridResource* resource = ExpandTile();
    ASSERT_NE(nullptr, resource);

    // One shared sub-resource holds both styles' areas.
    EXPECT_EQ(0u, resource->GetBatchCount(maco::kListAreas));
    ASSERT_EQ(1u, resource->GetBatchCount(maco::kListMergedAreas));
    auto* merged = dynamic_cast<maco::BmdPolygonBatchSubResource*>(resource->GetBatch(maco::kListMergedAreas, 0));
    ASSERT_NE(nullptr, merged);
    EXPECT_EQ(2u, merged->StylePairs().size());
    ASSERT_NE(nullptr, merged->StyleRanges());
    for (const maco::StyleKeyIboInfo& range : *merged->StyleRanges()) index_total += range.first_count;
    EXPECT_GT(index_total, 0u);
    for (size_t i = 0; i < merged->GetPolygonBatchCount(); ++i) EXPECT_EQ(1, merged->GetPolygonBatch(i)->merged);
    // The staged index data holds the merged triangles.
    EXPECT_EQ(index_total * sizeof(uint16_t), resource->GetStagingIndices().size());
    ASSERT_NE(nullptr, resource->GetBatchSet());

    // Style and layout as the view runs them.
    maco::MapStyleParameter style;
    style.framework = &framework_;
    style.style_level = kCityAreasLevel;
    maco::ApplyStandardStyle(resource, style);
    ASSERT_EQ(c.items, merged->VisibleRanges().size());
    auto group = vitrel::MakeSmart<maco::TileGroup>();
    group->Append(grid_.Get());
    maco::StandardPolygonLayoutNode node(&framework_);
    maco::MapLayoutParameter parameter(&framework_);
    maco::MapLayoutState state;
    parameter.state = &state;
    node.LayoutGroup(group.Get(), &parameter);
    EXPECT_TRUE(states()->GetBool(maco::kBoolAreasDrawn));

    vitrel::RefQueueSet& queued = merged->GetRenderState()->GetQueueSet();
    ASSERT_EQ(c.items, queued.Count());
    uint32_t drawn = 0;
    for (size_t i = 0; i < queued.GetQueue()->Size(); ++i) {
      auto* item = dynamic_cast<maco::EffectRenderer*>(queued.GetQueue()->GetAt(i));
      ASSERT_NE(nullptr, item) << "an area render item";
      const maco::StyleKeyIboInfo& range = merged->VisibleRanges()[i];
      drawn += range.first_count;
    }
    EXPECT_EQ(index_total, drawn);
  }
}

// A tile laid out under one style and restyled after a style switch (a map
// mode change shows another style, whose tables the look-up answers): only
// the restyle of a style change takes the shown style's tables, both for the
// merged areas (by style pair) and for plain area sub-resources.
TEST_F(FixtureCityAreasTest, AStyleChangeRestylesLaidOutAreasWithTheShownStyle) {
  ASSERT_NO_FATAL_FAILURE(PickTile());
  for (const bool merge : {true, false}) {
    SCOPED_TRACE(merge ? "merged areas" : "plain areas");
    states()->SetBool(maco::kBoolAreaMergeMode, merge);
    styles_->styles.clear();
    std::vector<uint64_t> pairs;
    for (const auto& group : tile_.polygons) {
      if (group.features.empty()) continue;
      styles_->AddArea(group.style.word0, group.style.word1, 0xFFCCEECCu, 1);  // day
      pairs.push_back(maco::StylePairKey(group.style.word0, group.style.word1));
    }
    ASSERT_FALSE(pairs.empty());
    StandardGridResource* resource = ExpandTile();
    ASSERT_NE(nullptr, resource);
    maco::MapStyleParameter style;
    style.framework = &framework_;
    style.style_level = kCityAreasLevel;
    maco::ApplyStandardStyle(resource, style);

    // The style switch: every pair has a new table.
    std::map<uint64_t, const maco::LayoutStyleTable*> day;
    for (uint64_t pair : pairs) {
      day[pair] = styles_->styles[pair].table.Get();
      const auto first = static_cast<uint32_t>(pair >> 32);
      const auto second = static_cast<uint32_t>(pair & 0xFFFFFFFFu);
      styles_->AddArea(first, second, 0xFF203020u, 1);  // night
    }
    // The table each pair's areas are drawn with.
    auto tableOf = [&](uint64_t pair) -> const maco::LayoutStyleTable* {
      if (merge) {
        auto* shared = dynamic_cast<maco::BmdPolygonBatchSubResource*>(resource->GetBatch(maco::kListMergedAreas, 0));
        return shared != nullptr ? shared->FindPairTable(pair).Get() : nullptr;
      }
      for (size_t i = 0; i < resource->GetBatchCount(maco::kListAreas); ++i) {
        auto* sub = dynamic_cast<maco::BmdPolygonSubResource*>(resource->GetBatch(maco::kListAreas, i));
        if (sub == nullptr || sub->GetStyleKey() != pair) continue;
        EXPECT_EQ(sub->FindStyleTable(0).Get(), sub->GetRenderState()->GetStyleTable());
        return sub->GetRenderState()->GetStyleTable();
      }
      return nullptr;
    };
    // A restyle of the same style (a zoom change) keeps the tables.
    maco::ApplyStandardStyle(resource, style);
    for (uint64_t pair : pairs) EXPECT_EQ(day[pair], tableOf(pair));
    style.style_changed = true;
    maco::ApplyStandardStyle(resource, style);
    for (uint64_t pair : pairs) {
      ASSERT_NE(nullptr, tableOf(pair));
      EXPECT_EQ(styles_->styles[pair].table.Get(), tableOf(pair));
    }
  }
}

// The city's park has a pond, an inner ring of the park's feature: through
// the expansion of the tile that holds it, the pond stays open while the
// park around it is filled.
TEST_F(FixtureCityAreasTest, TheParksPondStaysOpen) {
  const bmd::FixtureCity city(kCityAreasSeed);
  const bmd::FixtureCity::Area* park = nullptr;
  for (const bmd::FixtureCity::Area& area : city.areas()) {
    if (area.name == "Central Park") park = &area;
  }
  ASSERT_NE(nullptr, park);
  ASSERT_EQ(1u, park->inner_rings.size());
  // The pond's middle, and a point of the park beside it (the middle of the
  // pond's cell, which the pond leaves out).
  int64_t pond[2] = {0, 0};
  for (const bmd::FixtureCity::Point& p : park->inner_rings[0]) {
    pond[0] += p.x;
    pond[1] += p.y;
  }
  pond[0] /= static_cast<int64_t>(park->inner_rings[0].size());
  pond[1] /= static_cast<int64_t>(park->inner_rings[0].size());
  const int64_t cell = (park->ring[2].x - park->ring[0].x) / 4;
  const int64_t beside[2] = {park->ring[0].x + cell + cell / 2, park->ring[0].y + cell + cell / 2};

  // The level-16 tile that holds the pond, in merge mode as the view runs.
  constexpr int32_t kPondLevel = 16;
  const int shift = bmd::kWorldLevelBits - kPondLevel;
  id_ = bmd::TileIdFromKey(
      qtk::MakeGridKey(kPondLevel, static_cast<int32_t>(pond[0] >> shift), static_cast<int32_t>(pond[1] >> shift)));
  ASSERT_TRUE(city.MakeTile(id_, &tile_));
  ASSERT_TRUE(bmd::EncodeTile(tile_, &bytes_));
  for (const auto& group : tile_.polygons) styles_->AddArea(group.style.word0, group.style.word1, 0xFF44AA44u, 1);
  StandardGridResource* resource = ExpandTile();
  ASSERT_NE(nullptr, resource);
  ASSERT_EQ(1u, resource->GetBatchCount(maco::kListMergedAreas));
  auto* merged = dynamic_cast<maco::BmdPolygonSubResource*>(resource->GetBatch(maco::kListMergedAreas, 0));
  ASSERT_NE(nullptr, merged);
  ASSERT_EQ(1u, merged->GetPolygonBatchCount());

  maco::StandardAreaExpander expander(&framework_, resource, nullptr);
  const int64_t span = int64_t{1} << shift;
  auto world = [&](const int64_t at[2], float* out) {
    for (int axis = 0; axis < 2; ++axis) {
      const int64_t origin = static_cast<int64_t>(axis == 0 ? id_.column : id_.row) << shift;
      out[axis] = expander.ToTileWorld(static_cast<int32_t>((at[axis] - origin) * bmd::kTileExtent / span), axis);
    }
  };
  float pond_at[2];
  float beside_at[2];
  world(pond, pond_at);
  world(beside, beside_at);
  EXPECT_FALSE(polygontest::Covers(*merged->GetPolygonBatch(0), pond_at[0], pond_at[1])) << "the pond";
  EXPECT_TRUE(polygontest::Covers(*merged->GetPolygonBatch(0), beside_at[0], beside_at[1])) << "the park beside it";
}

}  // namespace
