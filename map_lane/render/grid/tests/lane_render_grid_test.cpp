/*
 * Checks how a lane grid picks its resources and keeps its tile extents, how a resource adds up
 * its elements, and how the source attributes follow service events. The render mode given to a
 * grid's constructor decides the class of its resource, or that it has none. The grid tests need
 * no scene: they pass a bare source to the constructor and touch the grid before asking for its
 * current resource. The event test goes through two process-wide objects, the class registry and
 * the event bus, so it also checks that its listener is gone at the end.
 */
#include "map_lane/render/grid/lane_render_grid.h"

#include <gtest/gtest.h>

#include "map_base/core/grid/tile_source.h"
#include "map_lane/render/grid/lane_source_attr.h"
#include "map_lane/render/scene/lane_render_scene.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_lane/service/lane_event_bus.h"
#include "qtk/grid_key.h"
#include "qtk/tile_math.h"
#include "render/base/class_registry.h"

namespace lane {
namespace {

using vitrel::MakeSmart;

// The least source a grid can be built with; the tests here never initialize it, so it has no
// scene.
class GridTestSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    return true;
  }
};

// Full and low-level modes give a resource class of their own. kLaneRenderModeNone and the unknown
// mode 7 give null, and code that uses the current resource must expect that.
TEST(LaneRenderGrid, TheRenderModeChoosesTheResource) {
  auto source = MakeSmart<GridTestSource>();
  struct Case {
    int32_t mode;
    bool full;
    bool lowLevel;
  };
  for (const Case& c : {Case{kLaneRenderModeFull, true, false}, Case{kLaneRenderModeLowLevel, false, true},
                        Case{kLaneRenderModeNone, false, false}, Case{7, false, false}}) {
    auto grid = MakeSmart<CZvLaneRenderGrid>(source.Get(), c.mode);
    EXPECT_EQ(grid->GetDataType(), static_cast<int32_t>(kLaneDataTypeMain));
    grid->Touch();
    CZvCommonGridResource* resource = grid->GetCurrentResource();
    EXPECT_EQ(dynamic_cast<CZvLRFullResource*>(resource) != nullptr, c.full) << "mode " << c.mode;
    EXPECT_EQ(dynamic_cast<CZvLRLowLevelResource*>(resource) != nullptr, c.lowLevel) << "mode " << c.mode;
    EXPECT_EQ(resource == nullptr, !c.full && !c.lowLevel) << "mode " << c.mode;
    if (auto* lane = dynamic_cast<CZvLRBaseResource*>(resource)) EXPECT_EQ(lane->GetRenderMode(), c.mode);
    // A grid without a resource accepts no data.
    EXPECT_EQ(grid->AcceptData(nullptr, resource, false), resource != nullptr);
  }
}

// GetSecondResource makes the resource on first use and then returns the same one;
// GetSecondResourceIfAny just looks and never makes it. In a mode without a resource the second
// one is null too.
TEST(LaneRenderGrid, TheSecondResourceIsMadeOnce) {
  auto source = MakeSmart<GridTestSource>();
  auto grid = MakeSmart<CZvLaneRenderGrid>(source.Get(), kLaneRenderModeFull);
  EXPECT_EQ(grid->GetSecondResourceIfAny(), nullptr);
  CZvLRBaseResource* second = grid->GetSecondResource();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(grid->GetSecondResource(), second);
  EXPECT_EQ(grid->GetSecondResourceIfAny(), second);
  auto none = MakeSmart<CZvLaneRenderGrid>(source.Get(), kLaneRenderModeNone);
  EXPECT_EQ(none->GetSecondResource(), nullptr);
}

TEST(LaneRenderGrid, ExtentsTakeTheKeyOfTheLaneTile) {
  auto source = MakeSmart<GridTestSource>();
  auto grid = MakeSmart<CZvLaneRenderGrid>(source.Get(), kLaneRenderModeFull);
  // Packs x, y and level 15 into one id. AddExtent unpacks it into a grid key, which the checks
  // below read back; id 0 has no level in it and is refused without adding an extent.
  const uint32_t id = mortonTileId(27291, 6144, 15);
  ASSERT_TRUE(grid->AddExtent(id, 1.0, 2.0, 3.0, 4.0, 9.5f, -1.5f));
  EXPECT_FALSE(grid->AddExtent(0, 0, 0, 0, 0, 0, 0)) << "an id without a level marker is refused";
  ASSERT_EQ(grid->GetExtents().size(), 1u);
  const LaneTileExtent& e = grid->GetExtents()[0];
  EXPECT_EQ(qtk::GridKeyLevel(e.key), 15);
  EXPECT_EQ(qtk::GridKeyRawX(e.key), 27291);
  EXPECT_EQ(qtk::GridKeyY(e.key), 6144);
  EXPECT_EQ(qtk::GridKeyDataType(e.key), kLaneDataTypeMain);
  EXPECT_EQ(e.maxX, 3.0);
  EXPECT_EQ(e.minHeight, -1.5f);
  grid->ClearExtents();
  EXPECT_TRUE(grid->GetExtents().empty());
}

TEST(LaneRenderGrid, ResourcesSumTheirElements) {
  auto resource = MakeSmart<CZvLRFullResource>();
  EXPECT_FALSE(resource->BuildBatches()) << "no element: nothing to build";
  resource->AddElement(0, 100, 300, 2);
  resource->AddElement(1, 50, 90, 5);
  resource->AddElement(2, 10, 30, 1);
  // Vertices 100 + 50 + 10 and indexes 300 + 90 + 30. The top level is the largest of 2, 5 and 1,
  // not the last one added.
  EXPECT_EQ(resource->GetVertexTotal(), 160u);
  EXPECT_EQ(resource->GetIndexTotal(), 420u);
  EXPECT_EQ(resource->GetTopLevel(), 5);
  EXPECT_TRUE(resource->BuildBatches());
  // A null item is ignored, not stored as an empty entry.
  resource->AttachRenderItem(nullptr);
  EXPECT_TRUE(resource->GetRenderItems().empty());
}

// Made by its class name; every lane service event 27 replaces the
// geometry version of the request parameters, while the attributes live.
TEST(LaneRenderSourceAttr, EventTwentySevenSetsTheGeometryVersion) {
  // Create finds the class by name, so registration has to come first.
  RegisterLaneRenderClasses();
  vitrel::SmartPtr<vitrel::RefCounted> made = vitrel::ClassRegistry::Get()->Create(kLaneSourceAttrClassName);
  auto* attr = dynamic_cast<CZvLaneRenderSourceAttr*>(made.Get());
  ASSERT_NE(attr, nullptr);
  EXPECT_EQ(attr->GetRequestParameters(), "sdplusType=render&mapdataver=9&geover=0&type=1");
  const int32_t version = 17;
  // The payload is a pointer to the version. The string read below has geover=17 in place of 0,
  // and the null payload that follows leaves 17 standing.
  LaneEventBus::instance().publish(kLaneEventServiceState, &version);
  LaneEventBus::instance().publish(kLaneEventServiceState, nullptr);  // no value: kept
  EXPECT_EQ(attr->GetRequestParameters(), "sdplusType=render&mapdataver=9&geover=17&type=1");
  // Drops the test's reference, which ends the object; attr is a plain pointer into it and must
  // not be used after this.
  made = nullptr;
  EXPECT_EQ(LaneEventBus::instance().listenerCount(kLaneEventServiceState), 0u) << "it stops listening when it goes";
}

}  // namespace
}  // namespace lane
