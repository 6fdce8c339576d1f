/*
 * Runs the quad cull visitor on small hand-built frames and checks how a missing tile is covered
 * by a coarser one. Grids stand in two places: the frame's group, which holds what is drawn, and
 * the grid table, where the search looks for ancestors. A visit takes the group's unready grids of
 * the current data level, climbs level by level to the nearest complete ancestor and appends it to
 * the group. Display columns carry the world copy along, so a child drawn west of the origin gets
 * its ancestor there too. Once no child is missing, later visits take the ancestors out again.
 */
#include "map_base/core/cull/quad_cull_visitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_base/core/cull/cull_grids.h"
#include "map_base/core/cull/tests/tile_cull_test_support.h"

namespace {

using maco::GridKey;
using tilecull::TileCullFrame;

// Standard data: levels 3, 6, 8, 10, 12, 14; zoom 10.5 shows level 10.
constexpr uint32_t kStandard = maco::kMapDataStandard;

class QuadCullTest : public ::testing::Test {
 protected:
  QuadCullTest() : frame_(kStandard) { frame_.SetZoom(10.5f); }

  // Passes the level as style level as well. A test that needs the two to differ calls the frame's
  // own Key, as the one with grids styled at zoom 11 does.
  GridKey Key(int32_t level, int32_t x, int32_t y) { return frame_.Key(level, x, y, level); }

  // A grid of the group at level 10 in `state`, drawn at the columns given.
  vitrel::SmartPtr<CZvCommonGrid> Child(int32_t x, int32_t y, int32_t state, std::vector<int32_t> columns) {
    // The key keeps the plain column x while the display keys say where the grid is drawn: x 1023
    // with column -1 is the last tile of level 10, drawn one world (1024 columns) to the west.
    // Clearing first leaves just the columns given.
    vitrel::SmartPtr<CZvCommonGrid> grid = frame_.GridInState(Key(10, x, y), state);
    grid->DisplayKeys().Clear();
    for (int32_t column : columns) grid->DisplayKeys().Add(maco::GridKeyWithX(grid->GetGuid(), column));
    grid->DisplayKeys().Publish();
    frame_.group->Append(grid.Get());
    return grid;
  }
  // A grid of the grid table, drawn at its own place.
  vitrel::SmartPtr<CZvCommonGrid> Stored(int32_t level, int32_t x, int32_t y, int32_t state) {
    vitrel::SmartPtr<CZvCommonGrid> grid = frame_.GridInState(Key(level, x, y), state);
    grid->DisplayKeys().Clear();
    grid->DisplayKeys().Add(grid->GetGuid());
    grid->DisplayKeys().Publish();
    return grid;
  }
  static std::vector<int32_t> Columns(const CZvCommonGrid* grid) {
    std::vector<int32_t> columns;
    // The raw column keeps its sign, so a grid drawn in the west copy reads as -1 and not as 1023.
    for (uint64_t key : grid->DisplayKeys().Keys()) columns.push_back(maco::GridKeyRawX(key));
    return columns;
  }

  TileCullFrame frame_;
  // Tests with a table of cases use this one visitor on a new frame per case, so a case also fails
  // if the visitor carries something over from the frame before.
  maco::QuadCullVisitor cull_;
};

TEST(FloorShiftColumnTest, DividesSignedColumnsRoundingDown) {
  struct Case {
    int32_t column;
    int32_t levels;
    int32_t expected;
  };
  // The division must round towards minus infinity, where plain integer division rounds towards
  // zero: -5 / 4 is -1.25 and has to give -2, as columns -5 to -8 share one parent. Shift 0
  // returns the column itself, and the 23 and 31 level cases check the far ends of the range.
  const Case cases[] = {{-3, 2, -1},    {-4, 2, -1},     {-5, 2, -2},        {5, 2, 1},        {-1, 2, -1}, {-1, 0, -1},
                        {1023, 2, 255}, {-1024, 10, -1}, {-8388608, 23, -1}, {8388607, 23, 0}, {-7, 31, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, maco::FloorShiftColumn(c.column, c.levels)) << c.column << " >> " << c.levels;
  }
}

TEST_F(QuadCullTest, AReadyAncestorIsAddedOnceAtTheChildrensWorldCopy) {
  // Two missing tiles of the west copy, both under the same level-8 tile.
  Child(1023, 300, vitrel::kTileNeedsOnline, {-1});
  Child(1022, 300, vitrel::kTileRequested, {-2});
  vitrel::SmartPtr<CZvCommonGrid> ancestor = Stored(8, 255, 75, vitrel::kTileComplete);

  // Has to exist before the visit, since the log lines checked below are written during it.
  tilecull::ScopedCapture capture;
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  // The ancestor goes behind the children already in the group. Level 8 is two levels up, so x is
  // 1023 >> 2 = 255 and y is 300 >> 2 = 75, the same for both children.
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{Key(10, 1023, 300), Key(10, 1022, 300), Key(8, 255, 75)}));
  // Columns -1 and -2 both round down to -1 when divided by 4, so the second child finds its
  // column present and adds nothing. That is also why the display key message below is expected
  // once.
  EXPECT_EQ(Columns(ancestor.Get()), (std::vector<int32_t>{-1}));
  EXPECT_EQ(TileCullFrame::Published(ancestor.Get()), ancestor->DisplayKeys().Keys());
  EXPECT_EQ(maco::QuadCullVisitor::kAncestorLifetimeMs, ancestor->GetLifetime());
  EXPECT_EQ(tilecull::kFrameTimeMs, ancestor->GetTime());
  EXPECT_EQ(1u, capture.logger
                    .Matching("Add displayKey, size=1. [childX=1023,childDiplayX=-1,parentX=255,"
                              "parentDisplayX=-1]")
                    .size());
  // The fill message names the added key as x-y-level and the function that found it.
  const std::vector<std::string> fill = capture.logger.Matching("FillTileGroup quadcull");
  ASSERT_EQ(1u, fill.size());
  EXPECT_NE(std::string::npos, fill[0].find("datatype=1,count=1 ,[255-75-8]")) << fill[0];
  EXPECT_NE(std::string::npos, fill[0].find("QuadCullVisitor::FindDataParent")) << fill[0];

  // The next frame finds it in the group: not added again, not logged.
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(3u, frame_.group->Count());
  EXPECT_EQ(1u, capture.logger.Matching("FillTileGroup quadcull").size());
  EXPECT_EQ(Columns(ancestor.Get()), (std::vector<int32_t>{-1}));
}

TEST_F(QuadCullTest, TheSearchClimbsPastMissingAndUnreadyGridsDownToTheBaseLevel) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> stored;  // level, state
    int32_t expectedLevel;                            // 0: none
  };
  // Levels are tried from fine to coarse: 8, then 6, then 3. Absent grids and grids in an unready
  // state are both passed over, and a grid without data is no use as an ancestor either. When
  // level 3 has been tried without success, the group stays as it was.
  const Case cases[] = {
      {"parent ready", {{8, vitrel::kTileComplete}, {6, vitrel::kTileComplete}}, 8},
      {"parent loading", {{8, vitrel::kTileHeldByExpansion}, {6, vitrel::kTileComplete}}, 6},
      {"parent absent", {{6, vitrel::kTileComplete}}, 6},
      {"base level", {{8, vitrel::kTileNoData}, {6, vitrel::kTileNeedsData}, {3, vitrel::kTileComplete}}, 3},
      {"nothing ready", {{8, vitrel::kTileNeedsOnline}, {6, vitrel::kTileNoData}}, 0},
  };
  for (const Case& c : cases) {
    TileCullFrame frame(kStandard);
    frame.SetZoom(10.5f);
    vitrel::SmartPtr<CZvCommonGrid> child = frame.GridInState(frame.Key(10, 640, 320, 10), vitrel::kTileNeedsOnline);
    frame.group->Append(child.Get());
    for (const auto& s : c.stored) {
      const int32_t shift = 10 - s.first;
      // The returned pointer can be dropped because the frame's grid table keeps the grid. The
      // shift follows the level: 640, 320 becomes 160, 80 at level 8, 40, 20 at level 6 and 5, 2
      // at level 3.
      frame.GridInState(frame.Key(s.first, 640 >> shift, 320 >> shift, s.first), s.second);
    }
    EXPECT_TRUE(cull_.DoVisit(&frame.param())) << c.name;
    const std::vector<uint64_t> keys = frame.GroupKeys();
    if (c.expectedLevel == 0) {
      EXPECT_EQ(1u, keys.size()) << c.name;
    } else {
      ASSERT_EQ(2u, keys.size()) << c.name;
      EXPECT_EQ(c.expectedLevel, maco::GridKeyLevel(keys[1])) << c.name;
    }
  }
}

TEST_F(QuadCullTest, PlainGridsLeaveTheAncestorsDisplayKeysAlone) {
  // Display column 4 equals the key's own x, so this child lies in the main world. The ancestor's
  // own key already covers it, and its display keys must be neither cleared nor extended.
  Child(4, 300, vitrel::kTileNeedsOnline, {4});
  vitrel::SmartPtr<CZvCommonGrid> ancestor = Stored(8, 1, 75, vitrel::kTileComplete);
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(ancestor->DisplayKeys().Keys(), (std::vector<uint64_t>{ancestor->GetGuid()}));
  EXPECT_EQ(2u, frame_.group->Count());
}

TEST_F(QuadCullTest, SiblingsAtTwoCopiesClearTheAncestorOnceAndAddBothColumns) {
  vitrel::SmartPtr<CZvCommonGrid> ancestor = Stored(8, 1, 75, vitrel::kTileComplete);
  ancestor->DisplayKeys().Add(maco::GridKeyWithX(ancestor->GetGuid(), 99));  // left from an earlier frame
  Child(4, 300, vitrel::kTileNeedsOnline, {4 - 1024, 4});
  Child(5, 300, vitrel::kTileNeedsOnline, {5 + 1024});
  Child(6, 300, vitrel::kTileNeedsOnline, {6 - 1024});  // the same column as the first
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  // The first shifted child clears the ancestor's own column 1 and the stale 99; later ones must
  // not clear again, or -255 would be lost. The columns come from -1020 >> 2 = -255 and 1029 >> 2
  // = 257, while -1018 >> 2 gives -255 once more. The first child's plain column 4 adds no column
  // 1.
  EXPECT_EQ(Columns(ancestor.Get()), (std::vector<int32_t>{-255, 257}));
  EXPECT_EQ(4u, frame_.group->Count());
}

TEST_F(QuadCullTest, AncestorsKeepTheirLifetimeWhenTheEngineSaysSo) {
  Child(4, 300, vitrel::kTileNeedsOnline, {4});
  vitrel::SmartPtr<CZvCommonGrid> ancestor = Stored(8, 1, 75, vitrel::kTileComplete);
  ancestor->SetLifetime(1234);
  ancestor->SetTime(1);
  frame_.states()->SetBool(maco::kBoolStateKeepAncestorLifetime, true);
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  // The state guards just the lifetime. The time stamp still moves to the current frame.
  EXPECT_EQ(1234, ancestor->GetLifetime());
  EXPECT_EQ(tilecull::kFrameTimeMs, ancestor->GetTime());
}

TEST_F(QuadCullTest, OnceEveryTileIsThereTheAncestorsLeaveOnePerFrame) {
  // Visible grids styled at zoom 11 (a source whose style level follows the
  // zoom) stay; the two level-8 ancestors go, one per frame.
  for (int32_t x : {4, 5}) {
    vitrel::SmartPtr<CZvCommonGrid> grid = frame_.GridInState(frame_.Key(10, x, 300, 11), vitrel::kTileComplete);
    frame_.group->Append(grid.Get());
  }
  frame_.group->Append(Stored(8, 1, 75, vitrel::kTileComplete).Get());
  // A grid without data counts as settled here: it starts no search and does not hold the
  // ancestors in the group.
  frame_.group->Append(frame_.GridInState(Key(10, 6, 300), vitrel::kTileNoData).Get());
  frame_.group->Append(Stored(8, 2, 75, vitrel::kTileComplete).Get());
  const std::vector<uint64_t> visible = {frame_.Key(10, 4, 300, 11), frame_.Key(10, 5, 300, 11), Key(10, 6, 300)};

  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  // The first ancestor in group order leaves first and the others keep their places. A third visit
  // finds nothing more to remove and must leave the visible grids alone.
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{visible[0], visible[1], visible[2], Key(8, 2, 75)}));
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(frame_.GroupKeys(), visible);
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(frame_.GroupKeys(), visible);
}

TEST_F(QuadCullTest, TheStepWaitsForAStartedViewWithTheQuadTreeOptionAndAFastDevice) {
  struct Case {
    const char* name;
    int32_t id;
    bool isBool;
    int32_t value;
  };
  const Case cases[] = {
      {"mode transition", maco::kBoolStateModeTransition, true, 1},
      {"view not started", maco::kBoolStateViewStarted, true, 0},
      {"quad tree off", maco::kBoolStateQuadTreeLoad, true, 0},
      {"slow device", maco::kIntStateDeviceGrade, false, 2},
  };
  // Every case builds a frame in which the ancestor would be added and then changes one state, so
  // a count of 1 can be put down to that state. The visit still returns true when the step is
  // skipped.
  for (const Case& c : cases) {
    TileCullFrame frame(kStandard);
    frame.SetZoom(10.5f);
    frame.group->Append(frame.GridInState(frame.Key(10, 4, 300, 10), vitrel::kTileNeedsOnline).Get());
    frame.GridInState(frame.Key(8, 1, 75, 8), vitrel::kTileComplete);
    if (c.isBool) {
      frame.states()->SetBool(c.id, c.value != 0);
    } else {
      frame.states()->SetInt(c.id, c.value);
    }
    EXPECT_TRUE(cull_.DoVisit(&frame.param())) << c.name;
    EXPECT_EQ(1u, frame.group->Count()) << c.name;
  }
  // The middle device grade still runs it; a source without grid table not.
  frame_.states()->SetInt(maco::kIntStateDeviceGrade, maco::kQuadCullMaxPerfGrade);
  frame_.group->Append(frame_.GridInState(Key(10, 4, 300), vitrel::kTileNeedsOnline).Get());
  Stored(8, 1, 75, vitrel::kTileComplete);
  // Slot F leads the visitor to the source and its grid table. With it empty there is nowhere to
  // search, so the group keeps its one grid; Bind below restores the parameter and the same visit
  // then adds the ancestor.
  frame_.param().SetSlotF(nullptr);
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(1u, frame_.group->Count());
  frame_.Bind();
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(2u, frame_.group->Count());
}

TEST_F(QuadCullTest, AFixedDataLevelOfTheSettingsChoosesTheChildren) {
  // The fixed level replaces the one derived from zoom 10.5, so the unready level-10 grid is no
  // longer taken as a child, although its ancestor is ready.
  frame_.settings.dataLevel = 12;
  Child(4, 300, vitrel::kTileNeedsOnline, {4});  // level 10: not the settings' level
  Stored(8, 1, 75, vitrel::kTileComplete);
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(1u, frame_.group->Count());
  EXPECT_EQ(maco::GetParentDataKey(Key(12, 16, 1200)), cull_.GetParentKey(nullptr, Key(12, 16, 1200)));
  // Level 3 is the base level and has no parent, which is reported as the no-key value; this is
  // what ends the climb.
  EXPECT_EQ(maco::kNoGridKey, cull_.GetParentKey(nullptr, Key(3, 1, 1)));
}

}  // namespace
