// The culls take the view and the zoom from the visible area that their
// visitor parameter carries: every data type the view of its family, the
// data levels and style levels from the area's zoom, whatever the engine
// states say; a parameter without an area has no view.
#include <gtest/gtest.h>
#include <math.h>

#include <set>
#include <string>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/tests/cull_test_support.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/keys/data_level.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/visible_area.h"

namespace {

using culltest::CullWorld;
using culltest::PoseAt;
using culltest::TestView;
using culltest::ViewPose;
using maco::GridKey;
using maco::KeyGroup;

constexpr uint32_t kAreaWorldType = maco::kMapDataGeneric;    // data level = zoom
constexpr uint32_t kAreaLonLatType = maco::kMapDataStandard;  // longitude/latitude grid

bool SameFamilyView(const maco::FamilyView& a, const maco::ViewQuad& quad, const maco::RectD& world,
                    const maco::RectD& degrees) {
  return memcmp(&a.quad, &quad, sizeof quad) == 0 && memcmp(&a.worldRect, &world, sizeof world) == 0 &&
         memcmp(&a.lonLatRect, &degrees, sizeof degrees) == 0;
}

TEST(VisibleAreaTest, MadeAreasShowEveryFamilyTheViewAtTheFloorOfTheZoom) {
  const TestView v = culltest::MakeView(PoseAt(0.3, 0.6, 12, 40, 10));
  struct Case {
    float zoom;
    int32_t integer_zoom;
  };
  const Case cases[] = {{15.6f, 15}, {15.0f, 15}, {14.9999f, 14}, {0.4f, 0}, {-0.5f, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    const maco::VisibleArea area = maco::MakeVisibleArea(v.quad, v.worldRect, v.lonLatRect, c.zoom);
    EXPECT_EQ(c.zoom, area.styleZoom);
    EXPECT_EQ(c.integer_zoom, area.integerZoom);
    for (const maco::FamilyView& family : area.families) {
      EXPECT_TRUE(family.known);
      EXPECT_TRUE(SameFamilyView(family, v.quad, v.worldRect, v.lonLatRect));
    }
  }
  // Data types find their family's view.
  const maco::VisibleArea area{};
  EXPECT_EQ(&area.families[maco::kViewFamilyDefault], &area.ForDataType(kAreaWorldType));
  EXPECT_EQ(&area.families[maco::kViewFamilyPoi], &area.ForDataType(11));
  EXPECT_EQ(&area.families[maco::kViewFamilyModel], &area.ForDataType(51));
  EXPECT_EQ(&area.families[maco::kViewFamilyIndoor], &area.ForDataType(49));
  EXPECT_EQ(&area.families[maco::kViewFamilyDefault], &area.ForDataType(52));
}

class VisibleAreaCullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.param->SetSlotA(&tile_group_);
    UseType(kAreaWorldType);
    world_.NextFrame(1);
  }
  void UseType(uint32_t type) { maco::SetCullInputs(world_.param.get(), type, &settings_); }

  CullWorld world_;
  maco::CullSettings settings_;
  KeyGroup tile_group_;
  maco::CZvMapBaseCullVisitor visitor_;
};

TEST_F(VisibleAreaCullTest, AParameterWithoutAnAreaHasNoView) {
  world_.Show(PoseAt(0.3, 0.6, 12, 0, 0), kAreaWorldType);
  ASSERT_NE(nullptr, visitor_.CullWorldView(world_.param.get()));
  vitrel::VisitorParameter bare(&world_.framework);
  bare.SetSlotA(&tile_group_);
  maco::SetCullInputs(&bare, kAreaWorldType, &settings_);
  const maco::VisibleArea& none = maco::GetVisibleArea(&bare);
  EXPECT_EQ(&none, &maco::GetVisibleArea(nullptr));
  for (const maco::FamilyView& family : none.families) EXPECT_FALSE(family.known);
  EXPECT_EQ(0, none.integerZoom);
  EXPECT_EQ(0.0f, none.styleZoom);
  EXPECT_EQ(nullptr, visitor_.CullWorldView(&bare));
  EXPECT_EQ(nullptr, visitor_.CullLonlatView(&bare));
  // The engine states do not stand in for the area.
  maco::StoreViewQuad(world_.states(), maco::GetViewQuadStateId(kAreaWorldType, false), world_.area.families[0].quad);
  maco::StoreViewRect(world_.states(), maco::GetViewWorldRectStateId(kAreaWorldType),
                      world_.area.families[0].worldRect);
  EXPECT_EQ(nullptr, visitor_.CullWorldView(&bare));
}

// Four families, four views far apart: a data type covers the view of its
// own family, exactly, and no other family's.
TEST_F(VisibleAreaCullTest, EachDataTypeCoversTheViewOfItsFamily) {
  struct Case {
    uint32_t type;
    ViewPose pose;
  };
  const Case cases[] = {
      {kAreaWorldType, PoseAt(0.21, 0.38, 14, 0, 0)},
      {maco::kMapDataPoi, PoseAt(0.52, 0.41, 14, 60, 30)},
      {maco::kMapDataType6, PoseAt(0.77, 0.35, 15, 30, 200)},
      {48, PoseAt(0.93, 0.44, 13, 0, 90)},
  };
  for (const Case& c : cases) world_.Show(c.pose, c.type);
  std::set<GridKey> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    UseType(c.type);
    // A fixed level: not every family's type has data levels of its own.
    const int32_t level = static_cast<int32_t>(c.pose.zoom);
    settings_.dataLevel = level;
    const TestView v = culltest::MakeView(c.pose);
    // Every family's zoom is the area's: here the last one shown.
    world_.area.integerZoom = static_cast<int32_t>(c.pose.zoom);
    world_.area.styleZoom = static_cast<float>(c.pose.zoom);
    const KeyGroup* keys = visitor_.CullWorldView(world_.param.get());
    ASSERT_NE(nullptr, keys);
    const std::set<GridKey> got(keys->begin(), keys->end());
    EXPECT_EQ(culltest::BruteForceWorld(v.quad.p, 4, level), got);
    for (GridKey key : got) EXPECT_EQ(0u, seen.count(key)) << std::hex << key;
    seen.insert(got.begin(), got.end());
  }
  settings_.dataLevel = 0;
  // A family loses its view: its types cover nothing, the others go on.
  world_.area.families[maco::kViewFamilyModel].known = false;
  UseType(maco::kMapDataType6);
  EXPECT_EQ(nullptr, visitor_.CullWorldView(world_.param.get()));
  EXPECT_EQ(nullptr, visitor_.CullLonlatView(world_.param.get()));
  UseType(kAreaWorldType);
  EXPECT_NE(nullptr, visitor_.CullWorldView(world_.param.get()));
}

// The area's zoom decides the levels of both coverings and the screen
// cull's style level; the zoom states of the engine, set to another zoom,
// change nothing.
TEST_F(VisibleAreaCullTest, TheAreasZoomDecidesTheLevels) {
  const double zooms[] = {10.0, 12.4, 15.9, 17.2};
  for (double zoom : zooms) {
    SCOPED_TRACE(zoom);
    world_.NextFrame(1);
    world_.states()->SetInt(maco::kIntStateCurrentZoom, 5);
    world_.states()->SetFloat(maco::kFloatStateStyleZoom, 5.0f);
    UseType(kAreaWorldType);
    const TestView v = world_.Show(PoseAt(0.41, 0.37, zoom, 20, 15), kAreaWorldType);
    const KeyGroup* keys = visitor_.CullWorldView(world_.param.get());
    ASSERT_NE(nullptr, keys);
    ASSERT_FALSE(keys->empty());
    const int32_t level = static_cast<int32_t>(floor(zoom));
    EXPECT_EQ(culltest::BruteForceWorld(v.quad.p, 4, level), std::set<GridKey>(keys->begin(), keys->end()));

    UseType(kAreaLonLatType);
    world_.Show(PoseAt(0.41, 0.37, zoom, 20, 15), kAreaLonLatType);
    const KeyGroup* lonlat = visitor_.CullLonlatView(world_.param.get());
    ASSERT_NE(nullptr, lonlat);
    ASSERT_FALSE(lonlat->empty());
    const int32_t lonlat_level = maco::GetDataLevel(kAreaLonLatType, static_cast<uint32_t>(zoom));
    for (GridKey key : *lonlat) EXPECT_EQ(lonlat_level, maco::GridKeyLevel(key));

    maco::ScreenCullVisitor screen;
    KeyGroup list;
    world_.param->SetSlotA(&list);
    UseType(kAreaWorldType);
    ASSERT_TRUE(screen.Visit(world_.param.get()));
    world_.param->SetSlotA(&tile_group_);
    ASSERT_FALSE(list.empty());
    for (GridKey key : list) EXPECT_EQ(level, maco::GridKeyStyleLevel(key));
  }
}

}  // namespace
