// The station areas of subway tiles: the polygon observer of the subway
// parse (rings, sub-resources per style and level range, the switches) and
// the station-area node's order within a tile. The fixture city's subway
// tile runs through the real data path.
#include <float.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_base/areas/polygon/polygon_sub_resource.h"
#include "map_base/areas/polygon/standard_tile_expansion.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/subway/subway_layout_nodes.h"
#include "map_base/subway/subway_polygon_expand.h"
#include "map_base/subway/tests/subway_test_support.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/resource_state.h"

namespace {

using maco::BmdPolygonSubResource;
using maco::CZvSubwayPolygonExpand;
using maco::SubwayGridResource;
using subway_test::CityKey;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// Area styles: the fixture's station-area pair is an area style (kind 2)
// with one record for every level; the pair (1, 1) is a style of another
// kind.
class StationAreaStyles : public maco::StandardStyleLookup {
 public:
  StationAreaStyles() {
    maco::PolygonStyleLevel level;
    level.min_level = 0;
    level.max_level = 30;
    table_ = MakeSmart<maco::PolygonStyleTable>(std::vector<maco::PolygonStyleLevel>{level});
  }
  bool FindStyle(uint64_t pair, maco::StandardStyle* style) override {
    if (pair == maco::StylePairKey(1, 1)) {
      style->kind = maco::kSubwayStyleKindLine;
      style->table = table_;
      return true;
    }
    if (pair != maco::StylePairKey(subway_test::kFixtureAreaFirst, subway_test::kFixtureAreaSecond)) return false;
    style->kind = maco::kSubwayStyleKindArea;
    style->style_index = 502;
    style->table = table_;
    return true;
  }

 private:
  SmartPtr<maco::PolygonStyleTable> table_;
};

// The triangle indexes of an area's batches, merged or still pending.
size_t StationAreaIndexes(const BmdPolygonSubResource* area) {
  size_t indexes = 0;
  for (size_t i = 0; i < area->GetPolygonBatchCount(); ++i) {
    const maco::PolygonBatch* batch = area->GetPolygonBatch(i);
    indexes += batch->IndexCount() + (batch->RingCount() > 0 ? batch->PendingIndexCount() : 0);
  }
  return indexes;
}

class StationAreaTest : public ::testing::Test {
 protected:
  StationAreaTest() {
    blob_ = subway_test::CitySubwayBlob(&stations_);
    RegisterStyles(&view_);
  }

  static void RegisterStyles(subway_test::SubwayTestView* view) {
    view->Register(maco::kStandardStyleLookupService, MakeSmart<StationAreaStyles>().Get());
  }

  // The station-area observer of a level-16 tile's resource, with the
  // station-area layer on.
  std::unique_ptr<CZvSubwayPolygonExpand> MakeExpand() {
    view_.source->AddFlags(maco::kSubwayFlagStationAreas);
    grid_ = view_.MakeGrid(maco::MakeGridKeyEx(16, 100, 200, maco::kSubwayDataType, 0));
    resource_ = dynamic_cast<SubwayGridResource*>(grid_->GetCurrentResource());
    return std::make_unique<CZvSubwayPolygonExpand>(view_.Framework(), resource_, view_.source.Get());
  }

  static bmd::StyleRecord AreaStyle(float min_level, float max_level) {
    bmd::StyleRecord style;
    style.word0 = subway_test::kFixtureAreaFirst;
    style.word1 = subway_test::kFixtureAreaSecond;
    style.level = 12;
    style.min_level = min_level;
    style.max_level = max_level;
    return style;
  }

  static bmd::Coord Point(int32_t x, int32_t y, uint8_t flags = 0) {
    bmd::Coord c;
    c.x = x;
    c.y = y;
    c.flags = flags;
    return c;
  }

  subway_test::SubwayTestView view_;
  bmd::TileBlob blob_;
  size_t stations_ = 0;
  SmartPtr<maco::SubwayGrid> grid_;
  SubwayGridResource* resource_ = nullptr;
};

TEST_F(StationAreaTest, FixtureCityStationsBecomeOneAreaSubResourceWithARingEach) {
  view_.source->AddFlags(maco::kSubwayFlagLines | maco::kSubwayFlagStationAreas);
  view_.States()->SetBool(maco::kSubwayBoolStationAreas, true);
  SmartPtr<maco::SubwayGrid> grid = view_.MakeGrid(CityKey());
  SubwayGridResource* resource = subway_test::ExpandTile(&view_, grid.Get(), blob_);
  ASSERT_NE(nullptr, resource);
  const SubwayGridResource::SubResourceList& areas = *resource->GetList(maco::kSubwayPolygonList);
  ASSERT_EQ(1u, areas.size());
  auto* area = dynamic_cast<BmdPolygonSubResource*>(areas[0].get());
  ASSERT_NE(nullptr, area);
  // A square station area is two triangles.
  EXPECT_GT(stations_, 1u);
  EXPECT_EQ(stations_ * 6, StationAreaIndexes(area));
  // Sort key: bit 27, minimum level 10 in bits 21-25, maximum 20 in 16-20.
  EXPECT_EQ(maco::kSubwayPolygonSortBit | (10u << maco::kSubwayPolygonMinLevelShift) |
                (20u << maco::kSubwayPolygonMaxLevelShift),
            area->Key());
  EXPECT_NE(nullptr, area->GetRenderState());
  // Without line styles in the view, no line batch.
  EXPECT_TRUE(resource->GetList(maco::kSubwayLineList)->empty());
}

// The station areas are read onto the key's rectangle in the
// longitude/latitude grid, as the line is: the area sits at the rectangle's
// corner and its triangles cover every station's square where the city puts
// it.
TEST_F(StationAreaTest, StationAreasLieOnTheRectangleOfTheirKeyInTheLongitudeLatitudeGrid) {
  view_.source->AddFlags(maco::kSubwayFlagStationAreas);
  view_.States()->SetBool(maco::kSubwayBoolStationAreas, true);
  SmartPtr<maco::SubwayGrid> grid = view_.MakeGrid(CityKey());
  SubwayGridResource* resource = subway_test::ExpandTile(&view_, grid.Get(), blob_);
  ASSERT_NE(nullptr, resource);
  const SubwayGridResource::SubResourceList& areas = *resource->GetList(maco::kSubwayPolygonList);
  ASSERT_EQ(1u, areas.size());
  auto* area = dynamic_cast<BmdPolygonSubResource*>(areas[0].get());
  ASSERT_NE(nullptr, area);
  maco::GridRect rect{};
  ASSERT_TRUE(maco::GetGridKeyBounds(rect, CityKey(), false));
  EXPECT_EQ(static_cast<double>(rect.left), area->OriginX());
  EXPECT_EQ(static_cast<double>(rect.top), area->OriginY());

  // The box of the triangles' corners (rings still waiting are
  // triangulated here), in world units.
  double low[2] = {DBL_MAX, DBL_MAX};
  double high[2] = {-DBL_MAX, -DBL_MAX};
  for (size_t i = 0; i < area->GetPolygonBatchCount(); ++i) {
    maco::PolygonBatch* batch = area->GetPolygonBatch(i);
    if (batch->RingCount() > 0) batch->Finalize();
    const std::vector<float>& vertices = batch->Vertices();
    for (size_t v = 0; v + 2 < vertices.size(); v += 3) {
      const double at[2] = {area->OriginX() + vertices[v], area->OriginY() + vertices[v + 1]};
      for (int axis = 0; axis < 2; ++axis) {
        low[axis] = std::min(low[axis], at[axis]);
        high[axis] = std::max(high[axis], at[axis]);
      }
    }
  }
  // The box of the city's station squares under the key.
  const bmd::FixtureCity city(subway_test::kSubwayTestSeed);
  double want_low[2] = {DBL_MAX, DBL_MAX};
  double want_high[2] = {-DBL_MAX, -DBL_MAX};
  for (const bmd::FixtureCity::SubwayStation& station : city.subway().stations) {
    for (const bmd::FixtureCity::Point& corner : station.area) {
      double at[2] = {0.0, 0.0};
      ASSERT_TRUE(subway_test::CityPointUnderKey(corner, CityKey(), &at[0], &at[1]));
      for (int axis = 0; axis < 2; ++axis) {
        want_low[axis] = std::min(want_low[axis], at[axis]);
        want_high[axis] = std::max(want_high[axis], at[axis]);
      }
    }
  }
  ASSERT_LE(want_low[0], want_high[0]) << "the city has station squares";
  const double tolerance = subway_test::CityPointTolerance();
  for (int axis = 0; axis < 2; ++axis) {
    EXPECT_NEAR(want_low[axis], low[axis], tolerance) << "axis " << axis;
    EXPECT_NEAR(want_high[axis], high[axis], tolerance) << "axis " << axis;
  }
}

// Station areas need engine boolean 106 and the station-area layer's bit.
TEST_F(StationAreaTest, SwitchesLeaveOutStationAreasNoLayerDraws) {
  struct Case {
    uint32_t flags;
    bool areas_switch;
    size_t areas;
  };
  const Case cases[] = {{maco::kSubwayFlagStationAreas, true, 1},
                        {maco::kSubwayFlagStationAreas, false, 0},
                        {maco::kSubwayFlagLines, true, 0}};
  for (const Case& c : cases) {
    subway_test::SubwayTestView view;
    RegisterStyles(&view);
    view.source->AddFlags(c.flags);
    view.States()->SetBool(maco::kSubwayBoolStationAreas, c.areas_switch);
    SmartPtr<maco::SubwayGrid> grid = view.MakeGrid(CityKey());
    SubwayGridResource* resource = subway_test::ExpandTile(&view, grid.Get(), blob_);
    ASSERT_NE(nullptr, resource);
    EXPECT_EQ(c.areas, resource->GetList(maco::kSubwayPolygonList)->size()) << c.flags << c.areas_switch;
  }
}

TEST_F(StationAreaTest, FeaturesOfTheSameStyleAndLevelRangeShareASubResource) {
  std::unique_ptr<CZvSubwayPolygonExpand> expand = MakeExpand();
  bmd::Feature feature;
  const float ranges[][2] = {{14.0f, 18.0f}, {14.0f, 18.0f}, {14.0f, 19.0f}};
  std::vector<BmdPolygonSubResource*> subs;
  for (const auto& range : ranges) {
    ASSERT_TRUE(expand->OnStyleBegin(maco::kSubwayChapterPolygons, AreaStyle(range[0], range[1])));
    ASSERT_TRUE(expand->OnFeatureBegin(maco::kSubwayChapterPolygons, feature));
    subs.push_back(expand->OnPolygonFeatureEnd(feature));
  }
  EXPECT_EQ(subs[0], subs[1]);
  EXPECT_NE(subs[0], subs[2]);
  EXPECT_EQ(2u, resource_->GetList(maco::kSubwayPolygonList)->size());

  // The end of the parse leaves the areas in draw order: a wider range made
  // last (lower minimum level) comes first.
  ASSERT_TRUE(expand->OnStyleBegin(maco::kSubwayChapterPolygons, AreaStyle(10.0f, 20.0f)));
  ASSERT_TRUE(expand->OnFeatureBegin(maco::kSubwayChapterPolygons, feature));
  BmdPolygonSubResource* wide = expand->OnPolygonFeatureEnd(feature);
  expand->Finish();
  const SubwayGridResource::SubResourceList& list = *resource_->GetList(maco::kSubwayPolygonList);
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(wide, list[0].get());
  EXPECT_EQ(subs[0], list[1].get());
  EXPECT_EQ(subs[2], list[2].get());

  // A style of another kind, or one the view does not know, is refused.
  bmd::StyleRecord line_style = AreaStyle(14.0f, 18.0f);
  line_style.word0 = 1;
  line_style.word1 = 1;
  ASSERT_TRUE(expand->OnStyleBegin(maco::kSubwayChapterPolygons, line_style));
  EXPECT_FALSE(expand->OnFeatureBegin(maco::kSubwayChapterPolygons, feature));
  line_style.word0 = 99;
  ASSERT_TRUE(expand->OnStyleBegin(maco::kSubwayChapterPolygons, line_style));
  EXPECT_FALSE(expand->OnFeatureBegin(maco::kSubwayChapterPolygons, feature));
}

TEST_F(StationAreaTest, RingsOfTooFewPointsAddNothingAndRepeatedPointsRepeatTheirIndex) {
  std::unique_ptr<CZvSubwayPolygonExpand> expand = MakeExpand();
  bmd::Feature feature;
  ASSERT_TRUE(expand->OnStyleBegin(maco::kSubwayChapterPolygons, AreaStyle(10.0f, 20.0f)));
  ASSERT_TRUE(expand->OnFeatureBegin(maco::kSubwayChapterPolygons, feature));
  const uint8_t end = bmd::kCoordClosed | bmd::kCoordRingEnd;

  // One point: nothing at all.
  const bmd::Coord one[] = {Point(10, 10, end)};
  expand->OnFeaturePoints(maco::kSubwayChapterPolygons, one, 1);
  // Two points: a ring the sub-resource refuses.
  const bmd::Coord two[] = {Point(10, 10), Point(10, 0, static_cast<uint8_t>(end | bmd::kCoordDelta))};
  expand->OnFeaturePoints(maco::kSubwayChapterPolygons, two, 2);
  EXPECT_EQ(0u, expand->RingsAdded());

  // The same coordinates again repeat the index without a new point (the
  // ring is left open to look at it).
  const bmd::Coord repeated[] = {Point(10, 10), Point(0, 0, bmd::kCoordDelta), Point(30, 0, bmd::kCoordDelta),
                                 Point(0, 30, bmd::kCoordDelta)};
  expand->OnFeaturePoints(maco::kSubwayChapterPolygons, repeated, 4);
  EXPECT_EQ((std::vector<uint16_t>{0, 0, 1, 2}), expand->RingIndexes());
  EXPECT_EQ(9u, expand->RingPoints().size());
  // Its end flushes it as one ring of three points.
  const bmd::Coord close[] = {Point(0, 0, bmd::kCoordDelta),
                              Point(-30, 0, static_cast<uint8_t>(end | bmd::kCoordDelta))};
  expand->OnFeaturePoints(maco::kSubwayChapterPolygons, close, 2);
  EXPECT_EQ(1u, expand->RingsAdded());
  EXPECT_TRUE(expand->RingIndexes().empty());
  // A point without the delta flag starts a new ring.
  const bmd::Coord restart[] = {Point(10, 10), Point(30, 0, bmd::kCoordDelta), Point(50, 50)};
  expand->OnFeaturePoints(maco::kSubwayChapterPolygons, restart, 3);
  EXPECT_EQ((std::vector<uint16_t>{0}), expand->RingIndexes());
}

TEST_F(StationAreaTest, AStyleIsRefusedWhileTheStationAreaLayerIsOff) {
  grid_ = view_.MakeGrid(maco::MakeGridKeyEx(16, 1, 2, maco::kSubwayDataType, 0));
  auto* resource = dynamic_cast<SubwayGridResource*>(grid_->GetCurrentResource());
  CZvSubwayPolygonExpand expand(view_.Framework(), resource, view_.source.Get());
  EXPECT_FALSE(expand.OnStyleBegin(maco::kSubwayChapterPolygons, AreaStyle(10.0f, 20.0f)));
  view_.source->AddFlags(maco::kSubwayFlagStationAreas);
  EXPECT_TRUE(expand.OnStyleBegin(maco::kSubwayChapterPolygons, AreaStyle(10.0f, 20.0f)));
}

// An area style whose table notes the mode and time its record is asked
// for.
class ModeNotingStyles : public maco::StandardStyleLookup {
 public:
  class Table : public maco::LayoutStyleTable {
   public:
    const maco::LayoutStyleRecord* GetRecord(int32_t) const override { return &record_; }
    const maco::LayoutStyleRecord* GetModeRecord(int32_t, int32_t mode, int32_t time) const override {
      asked.push_back({mode, time});
      return &record_;
    }
    mutable std::vector<std::pair<int32_t, int32_t>> asked;

   private:
    maco::LayoutStyleRecord record_;
  };
  bool FindStyle(uint64_t, maco::StandardStyle* style) override {
    style->kind = maco::kSubwayStyleKindArea;
    style->table = table;
    return true;
  }
  SmartPtr<Table> table = MakeSmart<Table>();
};

// Within a view whose core user parameters publish its frames, a station
// area takes the style record of the published frame's map mode and time
// (the expansion runs on the map worker while the logic thread writes the
// states): the state machine holds others when the area ends.
TEST(StationAreaModeTest, TheRecordIsThatOfThePublishedFramesModeAndTime) {
  const std::pair<int32_t, int32_t> cases[] = {{1, 0}, {0, 1}, {2, 3}};
  for (const auto& c : cases) {
    subway_test::SubwayTestView view;
    auto styles = MakeSmart<ModeNotingStyles>();
    view.Register(maco::kStandardStyleLookupService, styles.Get());
    auto core = MakeSmart<CoreUserParameter>(view.Framework());
    ASSERT_TRUE(maco::SetCullServices(view.Framework(), core.Get()));
    view.source->AddFlags(maco::kSubwayFlagStationAreas);
    view.States()->SetInt(vitrel::kIntStateMapMode, c.first);
    view.States()->SetInt(vitrel::kIntStateMapTime, c.second);
    core->PublishFrameContext(maco::FrameContext());
    view.States()->SetInt(vitrel::kIntStateMapMode, c.first + 10);
    view.States()->SetInt(vitrel::kIntStateMapTime, c.second + 10);
    SmartPtr<maco::SubwayGrid> grid = view.MakeGrid(maco::MakeGridKeyEx(16, 100, 200, maco::kSubwayDataType, 0));
    auto* resource = dynamic_cast<SubwayGridResource*>(grid->GetCurrentResource());
    CZvSubwayPolygonExpand expand(view.Framework(), resource, view.source.Get());
    bmd::StyleRecord style;
    style.level = 12;
    style.min_level = 10.0f;
    style.max_level = 20.0f;
    ASSERT_TRUE(expand.OnStyleBegin(maco::kSubwayChapterPolygons, style));
    EXPECT_NE(nullptr, expand.OnPolygonFeatureEnd(bmd::Feature()));
    EXPECT_EQ(styles->table->asked, (std::vector<std::pair<int32_t, int32_t>>{c}));
    maco::SetFrameContext(view.Framework(), nullptr);
    maco::SetCullServices(view.Framework(), nullptr);
  }
}

// A tile whose polygon chapter breaks after its first station areas were
// read keeps nothing: the parse failed, so the resource is left empty.
TEST_F(StationAreaTest, ATileThatBreaksHalfwayKeepsNothing) {
  view_.source->AddFlags(maco::kSubwayFlagLines | maco::kSubwayFlagStationAreas);
  view_.States()->SetBool(maco::kSubwayBoolStationAreas, true);
  // The polygon chapter's last feature claims more points than it holds.
  std::string broken = blob_.main;
  constexpr size_t kHeaderBytes = 6;
  constexpr size_t kChapterHead = 5;
  constexpr size_t kCoordBytes = 13;
  size_t at = kHeaderBytes;
  bool patched = false;
  while (at + kChapterHead <= broken.size()) {
    const uint8_t type = static_cast<uint8_t>(broken[at]);
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<uint8_t>(broken[at + 1 + i])) << (8 * i);
    const size_t end = at + kChapterHead + length;
    if (type == maco::kSubwayChapterPolygons) {
      const size_t count_at = end - 4 * kCoordBytes - 2;
      broken[count_at] = static_cast<char>(0xFF);
      broken[count_at + 1] = static_cast<char>(0x7F);
      patched = true;
      break;
    }
    at = end;
  }
  ASSERT_TRUE(patched);
  SmartPtr<maco::SubwayGrid> grid = view_.MakeGrid(CityKey());
  view_.Deliver(grid.Get(), broken, blob_.names);
  ASSERT_EQ(1u, view_.proxy->tasks.size());
  view_.RunAndDrop(0);
  auto* resource = dynamic_cast<SubwayGridResource*>(grid->GetCurrentResource());
  ASSERT_NE(nullptr, resource);
  EXPECT_TRUE(resource->IsParseFailed());
  for (size_t list = 0; list < maco::kSubwayListCount; ++list) EXPECT_TRUE(resource->GetList(list)->empty());
  EXPECT_TRUE(resource->GetLabels().items.empty());
  EXPECT_EQ(nullptr, resource->GetBatchSet());
}

// --- the station-area node's order ------------------------------------------------------

class StationOrderRule : public maco::LayoutRule {
 public:
  StationOrderRule(std::vector<std::string>* calls, std::string name) : calls_(calls), name_(std::move(name)) {}
  vitrel::RendererQueue* Apply(maco::MapLayoutParameter* /*parameter*/) override {
    calls_->push_back(name_);
    return nullptr;
  }
  void BuildRenderItems(maco::MapLayoutParameter* /*parameter*/) override {}
  bool UpdateStyleData(maco::MapStyleParameter& /*parameter*/) override { return true; }

 private:
  std::vector<std::string>* calls_;
  std::string name_;
};

class StationOrderGrid : public maco::GridBase {
 public:
  explicit StationOrderGrid(SubwayGridResource* resource) : maco::GridBase(nullptr), resource_(resource) {}
  vitrel::GraphicsResource* GetCompleteResource() const override { return resource_.Get(); }

 private:
  SmartPtr<SubwayGridResource> resource_;
};

TEST(StationAreaOrderTest, AreasDrawInOrderWithinTheirTileWhichKeepsTheSortedList) {
  vitrel::Framework framework;
  framework.Init();
  framework.GetStateMachine()->SetupEntries();
  std::vector<std::string> calls;
  auto group = MakeSmart<maco::TileGroup>();
  std::vector<SmartPtr<SubwayGridResource>> tiles;
  const std::vector<std::vector<float>> orders = {{30.0f, 10.0f, 20.0f}, {5.0f}};
  for (size_t t = 0; t < orders.size(); ++t) {
    auto resource = MakeSmart<SubwayGridResource>();
    for (float order : orders[t]) {
      auto area = std::make_unique<BmdPolygonSubResource>(0, 0);
      area->SetOrder(order);
      auto state = MakeSmart<maco::BatchRenderState>();
      state->SetLayoutRule(
          MakeSmart<StationOrderRule>(&calls, std::to_string(t) + "/" + std::to_string(static_cast<int>(order))).Get());
      area->SetRenderState(state.Get());
      resource->AddSubResource(maco::kSubwayPolygonList, std::move(area));
    }
    resource->SetState(vitrel::kTileComplete);
    group->Append(MakeSmart<StationOrderGrid>(resource.Get()).Get());
    tiles.push_back(resource);
  }
  maco::SubwayPolygonLayoutNode node(&framework);
  maco::LayerLayoutInput input;
  input.group = group;
  node.SetLayerInput(input);
  vitrel::LayoutParameter lp(&framework);
  node.DoLayout(&lp);
  // Tile by tile: the first tile's areas sorted, then the second's, which
  // comes after even with a lower order value.
  EXPECT_EQ((std::vector<std::string>{"0/10", "0/20", "0/30", "1/5"}), calls);
  const SubwayGridResource::SubResourceList& first = *tiles[0]->GetList(maco::kSubwayPolygonList);
  EXPECT_EQ(10.0f, dynamic_cast<BmdPolygonSubResource*>(first[0].get())->Order());
  EXPECT_EQ(30.0f, dynamic_cast<BmdPolygonSubResource*>(first[2].get())->Order());
}

}  // namespace
