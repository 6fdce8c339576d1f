// The subway scene of a real map view over the fixture city, served on
// loopback. The view starts from the engine's default map profile (as the
// render device sets every new view up) and the host shows the subway
// (show-option bit 30, boolean state 102): the runtime state turns the
// subway layers on, the scene demands its source, the source culls the
// subway keys of level 14 and their tiles come from the server and are
// expanded. Without the show option the layers stay off and the scene culls
// nothing.
#include <gtest/gtest.h>
#include <stdint.h>

#include <chrono>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "labels/card_info/label_style_provider.h"
#include "labels/point/point_label_item.h"
#include "labels/point/point_label_style_keys.h"
#include "labels/point/view_label_component.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_grid.h"
#include "map_base/subway/subway_scene.h"
#include "map_base/subway/subway_source.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/resource_state.h"

namespace {

using cityview::CityView;

constexpr auto kSubwayViewBound = std::chrono::seconds(240);
constexpr auto kSubwayViewPause = std::chrono::milliseconds(1);
constexpr int32_t kSubwayViewSide = 512;
// Frames the view runs with the subway hidden before it is checked.
constexpr int kSubwayHiddenFrames = 20;
// The subway tiles' level at the view's zoom.
constexpr int32_t kSubwayViewLevel = 14;

class ViewSubwayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(view_.Open(kSubwayViewSide, kSubwayViewSide, 2, true)) << view_.error(); }
  void TearDown() override { view_.Close(); }

  maco::SubwayScene* Scene() {
    return dynamic_cast<maco::SubwayScene*>(
        view_.render()->GetSceneManager()->FindScene(maco::kSubwaySceneTypeCode).Get());
  }
  std::vector<vitrel::SmartPtr<maco::GridBase>> SubwayGrids() {
    std::vector<vitrel::SmartPtr<maco::GridBase>> grids;
    maco::SubwayScene* scene = Scene();
    maco::TileSource* source = scene != nullptr ? scene->GetSource() : nullptr;
    if (source != nullptr) {
      source->GetVisibleGrids()->WithLock([&grids](maco::TileGroup::Grids& all) { grids = all; });
    }
    return grids;
  }
  static int32_t StateOf(const vitrel::SmartPtr<maco::GridBase>& grid) {
    CZvCommonGridResource* resource = static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource();
    return resource != nullptr ? resource->GetState() : -1;
  }
  // Some subway grids are visible and each has its tile or has none.
  bool Settled() {
    const std::vector<vitrel::SmartPtr<maco::GridBase>> grids = SubwayGrids();
    for (const auto& grid : grids) {
      const int32_t state = StateOf(grid);
      if (state != vitrel::kTileComplete && state != vitrel::kTileNoData) return false;
    }
    return !grids.empty();
  }
  std::string Describe() {
    std::string text = "subway grids:";
    for (const auto& grid : SubwayGrids()) {
      text += " " + std::to_string(maco::GridKeyLevel(grid->GetGuid())) + "=" + std::to_string(StateOf(grid));
    }
    return text + "; runtime 135 " + std::to_string(view_.states()->GetBool(vitrel::kBoolStateRuntime135));
  }
  template <typename Predicate>
  bool RunUntil(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + kSubwayViewBound;
    while (std::chrono::steady_clock::now() < end) {
      view_.Frame(false);
      view_.RenderFrame();
      if (done()) return true;
      std::this_thread::sleep_for(kSubwayViewPause);
    }
    return done();
  }

  CityView view_;
};

TEST_F(ViewSubwayTest, TheShownSubwayCullsLoadsAndExpandsTheCitysSubwayTiles) {
  maco::SubwayScene* scene = Scene();
  ASSERT_NE(scene, nullptr) << "the document's subway scene has the subway plugin's scene";
  ASSERT_NE(dynamic_cast<maco::SubwaySource*>(scene->GetSource()), nullptr);
  ASSERT_EQ(kSubwayViewLevel, maco::GetDataLevel(static_cast<uint32_t>(maco::kSubwayDataType),
                                                 static_cast<uint32_t>(cityview::kViewZoom)));

  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  view_.Frame(true);
  // Hidden: the subway layers stay off, and the source culls nothing.
  for (int i = 0; i < kSubwayHiddenFrames; ++i) {
    view_.Frame(false);
    view_.RenderFrame();
  }
  EXPECT_FALSE(view_.states()->GetBool(vitrel::kBoolStateRuntime135));
  EXPECT_TRUE(SubwayGrids().empty()) << Describe();

  view_.states()->SetBool(maco::kBoolStateShowOption102, true);
  view_.Frame(true);
  ASSERT_TRUE(RunUntil([this] { return Settled(); })) << Describe();
  EXPECT_TRUE(view_.states()->GetBool(vitrel::kBoolStateRuntime135));

  size_t with_tile = 0;
  for (const auto& grid : SubwayGrids()) {
    EXPECT_EQ(kSubwayViewLevel, maco::GridKeyLevel(grid->GetGuid()));
    EXPECT_NE(dynamic_cast<maco::SubwayGrid*>(grid.Get()), nullptr);
    auto* resource =
        dynamic_cast<maco::SubwayGridResource*>(static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource());
    ASSERT_NE(resource, nullptr);
    if (StateOf(grid) == vitrel::kTileComplete && !resource->IsParseFailed()) ++with_tile;
  }
  EXPECT_GT(with_tile, 0u) << Describe();
}

// With the stations' label styles in the view's label style provider, the
// subway tiles' station names become point labels of the subway grids:
// styled point labels with the stations' names at their positions.
TEST_F(ViewSubwayTest, StationNamesBecomePointLabelsOfTheSubwayGrids) {
  veld::ViewPointLabels* labels = view_.view()->GetPointLabels();
  ASSERT_NE(labels, nullptr);
  ASSERT_EQ(maco::GetPointLabelServices(view_.render()), &labels->GetServices());
  const bmd::FixtureCity city(cityview::kCitySeed);
  auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
  maco::LabelStyleRecord record;
  record.kind = maco::kLabelStyleCardKind;
  for (int32_t level = veld::kPointLabelMinLevel; level <= veld::kPointLabelMaxLevel; ++level) {
    holder->PutRecord(level, veld::kMapCoreLabelBaseState, 0, record);
  }
  // A station's key pair is its name id and the level of the city tile it
  // was cut from.
  std::set<std::string> names;
  for (const auto& station : city.subway().stations) {
    names.insert(station.name);
    for (uint32_t level = 0; level <= static_cast<uint32_t>(bmd::kWorldLevelBits); ++level) {
      labels->GetProvider()->PutStyle(maco::StyleKeyOf(station.name_id, level), static_cast<int32_t>(station.name_id),
                                      0, holder);
    }
  }

  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  view_.states()->SetBool(maco::kSubwayBoolPointLabels, true);
  view_.states()->SetBool(maco::kBoolStateShowOption102, true);
  view_.Frame(true);
  ASSERT_TRUE(RunUntil([this] { return Settled(); })) << Describe();

  size_t made = 0;
  for (const auto& grid : SubwayGrids()) {
    auto* resource =
        dynamic_cast<maco::SubwayGridResource*>(static_cast<CZvCommonGrid*>(grid.Get())->GetCurrentResource());
    if (resource == nullptr || StateOf(grid) != vitrel::kTileComplete) continue;
    const maco::PointLabelList& list = resource->GetLabels();
    for (size_t i = 0; i < list.items.size(); ++i) {
      auto* label = dynamic_cast<::veld::PointLabelItem*>(list.items[i].Get());
      ASSERT_NE(label, nullptr);
      // The line-name labels of the tile's lines stand beside the stations'.
      if (label->label_type == maco::kSubwayLineLabelFlags) continue;
      std::string name;
      ASSERT_TRUE(label->names().GetCardName(&name));
      EXPECT_EQ(names.count(name), 1u) << name;
      EXPECT_EQ(label->cardInfo()->styleHolder.Get(), holder.Get());
      EXPECT_EQ(label->label_type, static_cast<uint32_t>(maco::kSubwayLabelKindBase));
      // Inside its tile.
      const maco::GridRect& bounds = static_cast<CZvCommonGrid*>(grid.Get())->GetBounds();
      EXPECT_GE(label->world_x, std::min(bounds.left, bounds.right) - 1.0);
      EXPECT_LE(label->world_x, std::max(bounds.left, bounds.right) + 1.0);
      ++made;
    }
  }
  EXPECT_GT(made, 0u) << Describe();
  EXPECT_EQ(labels->GetComponent()->MadeCount() >= made, true);
}

// While the subway tiles load and expand on the view's pool, the logic
// thread changes the states their expansion depends on, frame after frame:
// the map mode and time and the subway switches, which the POI, road,
// line and standard area expansions read as well (the all-classes switch,
// the point label switch, the new geometry flag and the station areas
// switch, which is also the standard areas' one), the zoom that roads
// added at level 0 take and the screen density the road styles are looked
// up at. The expansion reads the copies the frame published
// (ThreadSanitizer sees no race) and the tiles still settle.
TEST_F(ViewSubwayTest, StatesChangedWhileTheTilesExpandAreReadFromTheFrame) {
  struct Flipped {
    vitrel::StateTable table;
    int32_t id;
  };
  const Flipped flipped[] = {
      {vitrel::kStateTableInt, vitrel::kIntStateMapMode},      {vitrel::kStateTableInt, vitrel::kIntStateMapTime},
      {vitrel::kStateTableBool, maco::kSubwayBoolAllClasses},  {vitrel::kStateTableBool, maco::kSubwayBoolPointLabels},
      {vitrel::kStateTableBool, maco::kSubwayBoolPolygonFlag}, {vitrel::kStateTableBool, maco::kSubwayBoolStationAreas},
      {vitrel::kStateTableFloat, vitrel::kFloatStateZoom},     {vitrel::kStateTableFloat, vitrel::kFloatStateDensity},
  };
  // The floats move by a step and back around the values the view set up.
  constexpr float kFloatStep = 0.5f;
  float base[std::size(flipped)] = {};
  for (size_t i = 0; i < std::size(flipped); ++i) {
    if (flipped[i].table == vitrel::kStateTableFloat) base[i] = view_.states()->GetFloat(flipped[i].id);
  }
  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  view_.states()->SetBool(maco::kBoolStateShowOption102, true);
  view_.Frame(true);
  int frame = 0;
  ASSERT_TRUE(RunUntil([&] {
    ++frame;
    for (size_t i = 0; i < std::size(flipped); ++i) {
      const Flipped& f = flipped[i];
      if (f.table == vitrel::kStateTableInt) {
        view_.states()->SetInt(f.id, frame % 2);
      } else if (f.table == vitrel::kStateTableFloat) {
        view_.states()->SetFloat(f.id, base[i] + static_cast<float>(frame % 2) * kFloatStep);
      } else {
        view_.states()->SetBool(f.id, frame % 2 == 0);
      }
    }
    return Settled();
  })) << Describe();
  EXPECT_GT(frame, 1);
}

}  // namespace
