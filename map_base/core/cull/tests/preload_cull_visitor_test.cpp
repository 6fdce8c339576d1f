/*
 * Checks PreloadCullVisitor, which extends a group of visible grids with coarser ancestors, so
 * that something can be loaded for an area before its fine tiles are there. A test puts grids into
 * the frame's group as earlier culls would; DoVisit takes those of the current data level, finds
 * up to two ancestors for each and links the grids to them. Ancestors that are in view, not ready
 * and not yet in the group are appended to that same group. Further tests cover the conditions
 * under which the visitor runs, and the display keys of the ancestors.
 */
#include "map_base/core/cull/preload_cull_visitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/cull/cull_grids.h"
#include "map_base/core/cull/tests/tile_cull_test_support.h"
#include "map_base/core/cull/view_covering.h"

namespace {

using maco::GridKey;
using maco::PreloadCullVisitor;
using tilecull::TileCullFrame;

constexpr uint32_t kStandard = maco::kMapDataStandard;  // levels 3, 6, 8, 10, ...; base 3
constexpr uint32_t kImagery = maco::kMapDataSatellite;  // level = zoom + 1; base 3
constexpr double kWorld = culltest::kWorldSize;

// Gives the type's family a rectangular view {x0, y0, x1, y1} (world units)
// in the frame's visible area.
void ShowRect(TileCullFrame& frame, double x0, double y0, double x1, double y1) {
  // Views are kept per family of data types, so the rectangle is seen by the types that share this
  // type's family.
  maco::FamilyView& view = frame.world.area.families[maco::GetViewFamily(frame.type)];
  view.known = true;
  view.quad.p[0] = {x0, y0};
  view.quad.p[1] = {x1, y0};
  view.quad.p[2] = {x1, y1};
  view.quad.p[3] = {x0, y1};
}

class PreloadCullTest : public ::testing::Test {
 protected:
  PreloadCullTest() : frame_(kStandard) {
    frame_.SetZoom(10.5f);  // level 10
    // With the whole world in view no ancestor is dropped for its position; the last test narrows
    // the view to check that.
    ShowRect(frame_, 0, 0, kWorld, kWorld);
  }

  GridKey Key(int32_t level, int32_t x, int32_t y) { return frame_.Key(level, x, y, level); }
  // Appending to the group stands in for the earlier cull; the visitor reads its input from the
  // same group that it extends.
  vitrel::SmartPtr<CZvCommonGrid> Visible(TileCullFrame& frame, GridKey key, int32_t state) {
    vitrel::SmartPtr<CZvCommonGrid> grid = frame.GridInState(key, state);
    frame.group->Append(grid.Get());
    return grid;
  }

  TileCullFrame frame_;
  PreloadCullVisitor cull_;
};

TEST(PreloadKeysTest, TheSecondAncestorOfImageryIsAboutSixLevelsBelowTheKey) {
  struct Case {
    uint32_t type;
    int32_t level;
    int32_t grandparentLevel;  // -1: none
    int32_t secondLevel;       // -1: none
  };
  // The steps are counted from the level number as if it were a zoom, and the result is mapped
  // back to a level: 17 - 11 = 6 gives level 7, and 12 - 7 = 5 gives level 6. For level 5 the
  // result would be -2, so it stops at zoom 3, which is level 4.
  const Case cases[] = {
      // Imagery: max(level - 6, 7) zoom steps up; the data level of zoom z is z + 1.
      {kImagery, 17, 15, 7},  // 11 steps
      {kImagery, 12, 10, 6},  // 7 steps
      {kImagery, 5, 3, 4},    // 7 steps, stopped at the base level
      // Other types: the base level.
      {kStandard, 10, 6, 3},
      {kStandard, 8, 3, 3},
      {kStandard, 6, -1, 3},
      {kStandard, 3, -1, -1},
  };
  for (const Case& c : cases) {
    // The shifts follow one place of level 20 through the levels, so column and row stay valid at
    // each level: 1000 >> 3 = 125 at level 17.
    const GridKey key = maco::MakeGridKeyEx(c.level, 1000 >> (20 - c.level), 700 >> (20 - c.level), c.type, c.level);
    GridKey found[2];
    PreloadCullVisitor::GetPreloadKeys(key, c.type, found);
    const int32_t levels[2] = {c.grandparentLevel, c.secondLevel};
    for (int i = 0; i < 2; ++i) {
      if (levels[i] < 0) {
        EXPECT_EQ(maco::kNoGridKey, found[i]) << c.type << "/" << c.level << " #" << i;
      } else {
        ASSERT_NE(maco::kNoGridKey, found[i]) << c.type << "/" << c.level << " #" << i;
        EXPECT_EQ(levels[i], maco::GridKeyLevel(found[i])) << c.type << "/" << c.level << " #" << i;
      }
    }
  }
}

TEST_F(PreloadCullTest, ImageryAtLevel17PreloadsElevenZoomsUp) {
  TileCullFrame frame(kImagery);
  frame.SetZoom(16.2f);  // level 17
  ShowRect(frame, 0, 0, kWorld, kWorld);
  const GridKey key = frame.Key(17, 70000, 50000, 17);
  vitrel::SmartPtr<CZvCommonGrid> visible = Visible(frame, key, vitrel::kTileNeedsOnline);

  tilecull::ScopedCapture capture;
  EXPECT_TRUE(cull_.DoVisit(&frame.param()));
  const GridKey grandparent = maco::GetGrandparentDataKey(key);
  const GridKey far = maco::GetAncestorDataKey(key, 11);
  EXPECT_EQ(7, maco::GridKeyLevel(far));
  // Seven steps would be the answer for lower levels; here the larger value, 17 - 6 = 11, has to
  // win.
  EXPECT_NE(far, maco::GetAncestorDataKey(key, 7));
  // The near ancestor comes before the far one, and both follow the grids that were already there.
  EXPECT_EQ(frame.GroupKeys(), (std::vector<uint64_t>{key, grandparent, far}));
  EXPECT_EQ(visible->GetLinkedGrid(), frame.Grid(grandparent).Get());
  EXPECT_EQ(1, frame.Grid(grandparent)->GetUseCount());
  EXPECT_EQ(frame.Grid(far)->DisplayKeys().Keys(), (std::vector<uint64_t>{far}));
  EXPECT_EQ(tilecull::kFrameTimeMs, frame.Grid(far)->GetTime());
  const std::vector<std::string> lines = capture.logger.Matching("FillTileGroup preload");
  ASSERT_EQ(1u, lines.size());
  // Just the two ancestors are counted and listed. The numbers follow from the key: 70000 >> 2 =
  // 17500 at level 15 and 70000 >> 10 = 68 at level 7.
  EXPECT_NE(std::string::npos, lines[0].find("datatype=4,count=2 ,[17500-12500-15],[68-48-7]")) << lines[0];
}

TEST_F(PreloadCullTest, ReadyAncestorsAreLinkedButStayOutOfTheFrame) {
  const GridKey key = Key(10, 4, 300);
  vitrel::SmartPtr<CZvCommonGrid> visible = Visible(frame_, key, vitrel::kTileNeedsOnline);
  vitrel::SmartPtr<CZvCommonGrid> level6 = frame_.GridInState(Key(6, 0, 18), vitrel::kTileComplete);
  // Level 6 has 64 columns, so column -64 is column 0 one world to the west. The grid is not in
  // this frame's group, so the visit replaces this key with the grid's own.
  level6->DisplayKeys().Add(maco::GridKeyWithX(level6->GetGuid(), -64));  // an older copy
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  // The level-6 ancestor is complete and needs no loading, so just the base-level tile is added: 4
  // >> 7 = 0 and 300 >> 7 = 2.
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{key, Key(3, 0, 2)}));
  EXPECT_EQ(visible->GetLinkedGrid(), level6.Get());
  // Each ancestor links to the base-level tile.
  EXPECT_EQ(level6->GetLinkedGrid(), frame_.Grid(Key(3, 0, 2)).Get());
  EXPECT_EQ(nullptr, frame_.Grid(Key(3, 0, 2))->GetLinkedGrid());
  EXPECT_EQ(level6->DisplayKeys().Keys(), (std::vector<uint64_t>{Key(6, 0, 18)}));
  EXPECT_EQ(TileCullFrame::Published(level6.Get()), level6->DisplayKeys().Keys());
}

TEST_F(PreloadCullTest, SharedAncestorsAreMadeOnceAndMinimumLevelGridsHaveNone) {
  frame_.SetZoom(8.5f);  // level 8: two levels up is the base level 3
  // Columns 1 and 2 and row 75, shifted down five levels, give 0 and 2, so both grids lead to the
  // tile 3/0/2, which is grandparent and base level at once.
  Visible(frame_, Key(8, 1, 75), vitrel::kTileNeedsOnline);
  Visible(frame_, Key(8, 2, 75), vitrel::kTileNeedsOnline);
  Visible(frame_, Key(10, 4, 300), vitrel::kTileNeedsOnline);  // not of the data level
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{Key(8, 1, 75), Key(8, 2, 75), Key(10, 4, 300), Key(3, 0, 2)}));
  // Three visible grids and one ancestor. A level-6 tile for the level-10 grid would have made it
  // five.
  EXPECT_EQ(4, frame_.made);

  TileCullFrame low(kStandard);
  low.SetZoom(4.0f);  // level 3, the base level
  ShowRect(low, 0, 0, kWorld, kWorld);
  Visible(low, low.Key(3, 1, 2, 3), vitrel::kTileNeedsOnline);
  EXPECT_TRUE(cull_.DoVisit(&low.param()));
  EXPECT_EQ(1u, low.group->Count());
  EXPECT_EQ(1u, low.table().Count());
}

TEST_F(PreloadCullTest, AnAncestorTheFrameDrawsKeepsItsWorldCopies) {
  vitrel::SmartPtr<CZvCommonGrid> visible = Visible(frame_, Key(10, 4, 300), vitrel::kTileNeedsOnline);
  // The quad cull drew the level-6 tile one world to the west.
  vitrel::SmartPtr<CZvCommonGrid> level6 = Visible(frame_, Key(6, 0, 18), vitrel::kTileComplete);
  level6->DisplayKeys().Clear();
  level6->DisplayKeys().Add(maco::GridKeyWithX(level6->GetGuid(), -64));
  level6->DisplayKeys().Publish();
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(level6->DisplayKeys().Keys(), (std::vector<uint64_t>{maco::GridKeyWithX(Key(6, 0, 18), -64)}));
  EXPECT_EQ(TileCullFrame::Published(level6.Get()), level6->DisplayKeys().Keys());
  EXPECT_EQ(visible->GetLinkedGrid(), level6.Get());
}

TEST_F(PreloadCullTest, AncestorsWithoutDataOrInTheFrameAreNotAddedAgain) {
  Visible(frame_, Key(10, 4, 300), vitrel::kTileNeedsOnline);
  // A tile known to have no data is not requested again, and the base-level tile is already in the
  // group and must not appear twice.
  frame_.GridInState(Key(6, 0, 18), vitrel::kTileNoData);
  Visible(frame_, Key(3, 0, 2), vitrel::kTileNeedsOnline);  // the quad cull's, say
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{Key(10, 4, 300), Key(3, 0, 2)}));
}

TEST_F(PreloadCullTest, ItRunsOnlyWhenTheMapChangedInAStartedViewWithTheQuadTreeOption) {
  struct Case {
    const char* name;
    int32_t frames;
    bool started;
    bool quadTree;
    bool runs;
  };
  const Case cases[] = {
      {"changed", 1, true, true, true},
      {"still", 2, true, true, false},
      {"not started", 1, false, true, false},
      {"no quad tree", 1, true, false, false},
  };
  for (const Case& c : cases) {
    TileCullFrame frame(kStandard);
    frame.SetZoom(10.5f);
    ShowRect(frame, 0, 0, kWorld, kWorld);
    Visible(frame, frame.Key(10, 4, 300, 10), vitrel::kTileNeedsOnline);
    frame.states()->SetInt(maco::kIntStateMapStateFrames, c.frames);
    frame.states()->SetBool(maco::kBoolStateViewStarted, c.started);
    frame.states()->SetBool(maco::kBoolStateQuadTreeLoad, c.quadTree);
    EXPECT_TRUE(cull_.DoVisit(&frame.param())) << c.name;
    // When the visitor runs, the group holds the visible grid and its ancestors of levels 6 and 3.
    // Otherwise the visible grid stays alone, though DoVisit still returns true.
    EXPECT_EQ(c.runs ? 3u : 1u, frame.group->Count()) << c.name;
  }
  frame_.param().SetSlotA(nullptr);
  EXPECT_FALSE(cull_.DoVisit(&frame_.param()));
  EXPECT_FALSE(cull_.DoVisit(nullptr));
}

TEST_F(PreloadCullTest, AncestorsOutsideTheViewAreDroppedButWorldCopiesCount) {
  // A view in the middle of the world; a grid far from it (left over in the
  // group) gets no ancestors.
  ShowRect(frame_, kWorld / 2 - 1e6, kWorld / 2 - 1e6, kWorld / 2 + 1e6, kWorld / 2 + 1e6);
  Visible(frame_, Key(10, 4, 300), vitrel::kTileNeedsOnline);
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(1u, frame_.group->Count());
  // The table holds just the visible grid, so ancestors outside the view are dropped before a grid
  // is made for them.
  EXPECT_EQ(1u, frame_.table().Count());

  // Imagery viewed one world to the west: the grid's wrapped column lies at
  // the east edge, its ancestors are in view at the west copy.
  TileCullFrame frame(kImagery);
  frame.SetZoom(16.2f);
  ShowRect(frame, -3e6, 1.3e8, -1e5, 1.4e8);
  // Level-17 tiles are 2^28 / 2^17 = 2048 units wide. One world to the west this column is -489,
  // at about x = -1.0e6, and row 65917 is at about y = 1.35e8, both inside the rectangle.
  const GridKey key = frame.Key(17, (1 << 17) - 489, 65917, 17);
  Visible(frame, key, vitrel::kTileNeedsOnline);
  EXPECT_TRUE(cull_.DoVisit(&frame.param()));
  EXPECT_EQ(frame.GroupKeys(),
            (std::vector<uint64_t>{key, maco::GetGrandparentDataKey(key), maco::GetAncestorDataKey(key, 11)}));
}

}  // namespace
