/*
 * Checks the culls that turn a covering of the view into a group of grids, and the parts they
 * share. FillTileGroup is first called directly with chosen keys, to pin down wrapped columns,
 * style levels, display keys and the log line. DoVisit is then run for the longitude/latitude and
 * the world cull, to show when a frame rebuilds the group and when it keeps it. The remaining
 * tests cover the tile size test, the fill cull that copies another group's grids to its own data
 * type, and the key set that recognises repeated keys. TileCullFrame holds the table, group,
 * settings and states that a visitor reaches through its parameter.
 */
#include "map_base/core/cull/lonlat_cull_visitor.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <set>
#include <vector>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/cull_grids.h"
#include "map_base/core/cull/tests/tile_cull_test_support.h"
#include "map_base/core/keys/data_level.h"

namespace {

using maco::GridKey;
using maco::MakeGridKey;
using tilecull::TileCullFrame;

constexpr uint32_t kStandard = maco::kMapDataStandard;  // longitude/latitude grid, levels 3, 6, 8, ...
constexpr uint32_t kGeneric = maco::kMapDataGeneric;    // world grid, data level = zoom

// --- the rebuild of the longitude/latitude cull --------------------------------------

class LonlatFillTest : public ::testing::Test {
 protected:
  LonlatFillTest() : frame_(kStandard) { frame_.SetZoom(9.5f); }  // data level 8

  TileCullFrame frame_;
  maco::LonlatCullVisitor cull_;
};

TEST_F(LonlatFillTest, WorldCopiesOfOneTileShareOneGridWithTwoDisplayKeys) {
  const int32_t last = (1 << 8) - 1;
  // Level 8 has 256 columns, so -1 wraps to 255 and the first two keys name one tile.
  const maco::KeyGroup keys = {MakeGridKey(8, -1, 40), MakeGridKey(8, last, 40), MakeGridKey(8, 0, 40)};
  cull_.FillTileGroup(&frame_.param(), keys);

  const GridKey wrapped = frame_.Key(8, last, 40, 8);
  const GridKey west = frame_.Key(8, -1, 40, 8);
  // The group holds wrapped keys, one per grid, in the order in which the tiles first appear.
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{wrapped, frame_.Key(8, 0, 40, 8)}));
  EXPECT_EQ(2u, frame_.table().Count());
  EXPECT_EQ(2, frame_.made);

  vitrel::SmartPtr<CZvCommonGrid> grid = frame_.Grid(wrapped);
  // Display keys stay unwrapped, because they say in which world copy the grid is drawn: here at
  // column -1 and at column 255.
  EXPECT_EQ(grid->DisplayKeys().Keys(), (std::vector<uint64_t>{west, wrapped}));
  EXPECT_EQ(TileCullFrame::Published(grid.Get()), grid->DisplayKeys().Keys());
  EXPECT_EQ(static_cast<int32_t>(kStandard), grid->GetDataType());
  EXPECT_EQ(maco::kVisibleGridLifetimeMs, grid->GetLifetime());
  EXPECT_EQ(tilecull::kFrameTimeMs, grid->GetTime());
  EXPECT_EQ((std::vector<uint64_t>{frame_.Key(8, 0, 40, 8)}),
            frame_.Grid(frame_.Key(8, 0, 40, 8))->DisplayKeys().Keys());

  // The next rebuild finds the same grids and starts their display keys
  // afresh.
  cull_.FillTileGroup(&frame_.param(), {MakeGridKey(8, last, 40)});
  EXPECT_EQ(2, frame_.made);
  // The west copy is gone: display keys describe the latest fill and do not pile up over frames.
  EXPECT_EQ(grid->DisplayKeys().Keys(), (std::vector<uint64_t>{wrapped}));
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{wrapped}));
}

TEST_F(LonlatFillTest, StyleLevelIsTheDataLevelOrTheZoom) {
  cull_.FillTileGroup(&frame_.param(), {MakeGridKey(8, 3, 4)});
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{frame_.Key(8, 3, 4, 8)}));
  frame_.settings.styleLevelFollowsZoom = true;
  cull_.FillTileGroup(&frame_.param(), {MakeGridKey(8, 3, 4)});
  // The style level is now the whole zoom, 9 for 9.5, while the tile stays at data level 8. As the
  // style level is part of the key, this is a different grid from the one above.
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{frame_.Key(8, 3, 4, 9)}));
  // A data type without levels at this zoom keeps each key's own level.
  constexpr uint32_t kNoLevels = 20;
  TileCullFrame other(kNoLevels);
  other.SetZoom(9.5f);
  ASSERT_EQ(maco::kNoDataLevel, maco::GetDataLevel(kNoLevels, 9));
  // The same visitor serves another frame here; table, group and settings come from the parameter
  // passed in.
  cull_.FillTileGroup(&other.param(), {MakeGridKey(15, 3, 4)});
  EXPECT_EQ(other.GroupKeys(), (std::vector<uint64_t>{other.Key(15, 3, 4, 15)}));
}

TEST_F(LonlatFillTest, DisplayChangeIsNotedOnlyForANewDisplayKey) {
  cull_.FillTileGroup(&frame_.param(), {MakeGridKey(8, 3, 4)});
  vitrel::SmartPtr<CZvCommonGrid> grid = frame_.Grid(frame_.Key(8, 3, 4, 8));
  // The flag is lowered by hand, as a reader of the display keys would do, so that the next fill
  // has to raise it for a reason of its own.
  grid->DisplayKeys().SetChanged(false);
  cull_.FillTileGroup(&frame_.param(), {MakeGridKey(8, 3, 4)});
  EXPECT_FALSE(grid->DisplayKeys().Changed());
  // The same tile shown one world to the west.
  cull_.FillTileGroup(&frame_.param(), {MakeGridKey(8, 3 - 256, 4)});
  EXPECT_TRUE(grid->DisplayKeys().Changed());
}

TEST_F(LonlatFillTest, CompleteTilesStayOutOfTheLogText) {
  // Grids are put into the table beforehand in a given state; the fill finds them under these keys
  // instead of making new ones.
  frame_.GridInState(frame_.Key(8, 1, 1, 8), vitrel::kTileComplete);
  frame_.GridInState(frame_.Key(8, 2, 1, 8), vitrel::kTileNeedsOnline);
  tilecull::ScopedCapture capture;
  cull_.FillTileGroup(&frame_.param(), {MakeGridKey(8, 1, 1), MakeGridKey(8, 2, 1), MakeGridKey(8, 3, 1)});
  EXPECT_EQ(3u, frame_.group->Count());
  const std::vector<std::string> lines = capture.logger.Matching("FillTileGroup");
  ASSERT_EQ(1u, lines.size());
  // The count covers all three tiles of the group, but the list names just the two that are not
  // complete, as column-row-level. Tile 3-1-8 was made by this fill and still has its initial
  // state 0.
  EXPECT_NE(std::string::npos, lines[0].find("datatype=1,count=3 ,[2-1-8]state=3,[3-1-8]state=0")) << lines[0];
  // Every tile complete: no line.
  frame_.GridInState(frame_.Key(8, 3, 1, 8), vitrel::kTileComplete);
  frame_.GridInState(frame_.Key(8, 2, 1, 8), vitrel::kTileComplete);
  cull_.FillTileGroup(&frame_.param(), {MakeGridKey(8, 1, 1), MakeGridKey(8, 2, 1), MakeGridKey(8, 3, 1)});
  // The one line left is that of the first fill; the second added none.
  EXPECT_EQ(1u, capture.logger.Matching("FillTileGroup").size());
}

TEST_F(LonlatFillTest, WithoutGridTableTheGroupIsOnlyEmptied) {
  cull_.FillTileGroup(&frame_.param(), {MakeGridKey(8, 3, 4)});
  frame_.param().SetSlotF(nullptr);
  // The first fill left a grid in the group, so the zero below shows that the group is emptied
  // even when it cannot be filled.
  cull_.FillTileGroup(&frame_.param(), {MakeGridKey(8, 3, 4)});
  EXPECT_EQ(0u, frame_.group->Count());
}

// --- the per-frame gate of the view-driven culls -----------------------------------

struct GateCase {
  const char* name;
  bool lonLat;
  uint32_t type;
};

class ViewCullGateTest : public ::testing::TestWithParam<GateCase> {
 protected:
  ViewCullGateTest() : frame_(GetParam().type) {
    if (GetParam().lonLat) {
      cull_ = vitrel::MakeSmart<maco::LonlatCullVisitor>();
    } else {
      cull_ = vitrel::MakeSmart<maco::WorldCullVisitor>();
    }
  }

  // Shows the view at `x` (world units) at zoom 10.
  void ShowAt(double x) {
    culltest::ViewPose pose;
    pose.targetX = x;
    // Half the world's height less 3e6 keeps the view far from the world's upper and lower edges,
    // so just the columns can wrap.
    pose.targetY = culltest::kWorldSize / 2 - 3.0e6;
    pose.zoom = 10.0;
    frame_.world.Show(pose, frame_.type);
    frame_.SetZoom(10.0f);
  }

  TileCullFrame frame_;
  vitrel::SmartPtr<maco::CZvMapBaseCullVisitor> cull_;
};

TEST_P(ViewCullGateTest, AStillMapKeepsItsGroupAndAChangedMapRebuildsIt) {
  ShowAt(culltest::kWorldSize / 2);
  ASSERT_TRUE(cull_->DoVisit(&frame_.param()));
  const std::vector<uint64_t> first = frame_.GroupKeys();
  ASSERT_FALSE(first.empty());
  // Remembered to show that a skipped frame makes no grids either, not merely that it leaves the
  // group as it was.
  const size_t grids = frame_.table().Count();

  // The view moves, but the map state says nothing changed: no work.
  ShowAt(culltest::kWorldSize / 2 + 4.0e6);
  frame_.states()->SetInt(maco::kIntStateMapStateFrames, 2);
  frame_.world.NextFrame(2);
  // A skipped rebuild still returns true: the group is valid, just not new. A hidden data type
  // returns false instead.
  EXPECT_TRUE(cull_->DoVisit(&frame_.param()));
  EXPECT_EQ(first, frame_.GroupKeys());
  EXPECT_EQ(grids, frame_.table().Count());

  // An empty group is filled even on a still map.
  frame_.group->Clear();
  EXPECT_TRUE(cull_->DoVisit(&frame_.param()));
  const std::vector<uint64_t> moved = frame_.GroupKeys();
  // The map state still says nothing changed, so the rebuild is due to the empty group alone, and
  // it uses the moved view.
  EXPECT_NE(first, moved);

  // A changed map rebuilds.
  ShowAt(culltest::kWorldSize / 2);
  frame_.states()->SetInt(maco::kIntStateMapStateFrames, 1);
  frame_.world.NextFrame(1);
  EXPECT_TRUE(cull_->DoVisit(&frame_.param()));
  EXPECT_EQ(first, frame_.GroupKeys());
}

TEST_P(ViewCullGateTest, AHiddenDataTypeLeavesTheGroupAlone) {
  ShowAt(culltest::kWorldSize / 2);
  ASSERT_TRUE(cull_->DoVisit(&frame_.param()));
  const std::vector<uint64_t> first = frame_.GroupKeys();
  frame_.world.services->hidden.insert(frame_.type);
  ShowAt(culltest::kWorldSize / 2 + 4.0e6);
  frame_.world.NextFrame(1);
  EXPECT_FALSE(cull_->DoVisit(&frame_.param()));
  // The old keys remain in the group, so a caller has to heed the false result and not the group's
  // content.
  EXPECT_EQ(first, frame_.GroupKeys());
}

TEST_P(ViewCullGateTest, AViewAcrossTheAntimeridianDrawsTheWrappedGridsAtTheirCopies) {
  // The view is centred on x = 0, so its western half shows columns below 0.
  ShowAt(0.0);
  ASSERT_TRUE(cull_->DoVisit(&frame_.param()));
  const std::vector<uint64_t> keys = frame_.GroupKeys();
  ASSERT_FALSE(keys.empty());
  bool west_copy = false;
  for (uint64_t key : keys) {
    const int32_t level = maco::GridKeyLevel(key);
    // Grids carry wrapped columns only.
    EXPECT_GE(maco::GridKeyRawX(key), 0);
    EXPECT_LT(maco::GridKeyRawX(key), 1 << level);
    vitrel::SmartPtr<CZvCommonGrid> grid = frame_.Grid(key);
    ASSERT_FALSE(grid->DisplayKeys().Keys().empty());
    for (uint64_t display : grid->DisplayKeys().Keys()) {
      // Wrapping the column of a display key must lead back to the grid's own key, otherwise the
      // grid would be drawn at a place it holds no data for.
      EXPECT_EQ(key, maco::GridKeyWithX(display, maco::WrapGridKeyX(display)));
      if (maco::GridKeyRawX(display) < 0) west_copy = true;
    }
  }
  // Guards the loop above, which would also pass if no column had been wrapped at all.
  EXPECT_TRUE(west_copy);
}

INSTANTIATE_TEST_SUITE_P(Culls, ViewCullGateTest,
                         ::testing::Values(GateCase{"lonlat", true, kStandard}, GateCase{"world", false, kGeneric}),
                         [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

// --- the size test -------------------------------------------------------------------

// A map-core camera looking straight down at a level-10 world tile (2^18
// units wide) from the distance at which the tile is 0.09 of clip space wide
// (a 90-degree square view: width / distance).
class TileSizeTest : public ::testing::Test {
 protected:
  static constexpr double kTile = 262144.0;
  static constexpr double kProjected = 0.09;

  TileSizeTest() : frame_(kGeneric) {
    camera_ = vitrel::MakeSmart<maco::MapCoreCamera>();
    const GridKey probe = MakeGridKey(10, 300, 400);
    // The half steps put the target on the centre of tile 300/400.
    camera_->SetTargetPoint(vitrel::Vector3d(300.5 * kTile, 400.5 * kTile, 0));
    // 262144 / 0.09 is a distance of about 2.9e6 units.
    camera_->SetOrbit(0.0f, 0.0f, 0.0f, static_cast<float>(kTile / kProjected));
    camera_->ApplyPoseToView();
    camera_->SetPerspective(static_cast<float>(M_PI / 2), 1.0f, 10.0f, 1e9f);
    camera_->SetViewport(vitrel::CameraViewport{0, 0, 1000, 1000, 0.0f, 1.0f});
    frame_.param().SetCamera(camera_.Get());
    key_ = maco::MakeGridKeyEx(10, maco::GridKeyRawX(probe), maco::GridKeyY(probe), kGeneric, 10);
  }

  TileCullFrame frame_;
  vitrel::SmartPtr<maco::MapCoreCamera> camera_;
  maco::LonlatCullVisitor cull_;
  GridKey key_ = 0;
};

// Clip space runs from -1 to 1 and is 2 wide, so a minimum given as a share of the viewport is
// doubled before it is compared with the projected width.
TEST_F(TileSizeTest, ATileSmallerThanTwiceTheMinimumIsSkipped) {
  struct Case {
    const char* name;
    float minimum;
    // With 0 the minimum is a share of the viewport; with kSizeInPixels it is divided by the
    // viewport size first, so 20 pixels of 1000 are 0.02, or 0.04 in clip space.
    int32_t unit;
    float height;
    bool tooSmall;
  };
  const Case cases[] = {
      {"off", 0.0f, 0, 0.0f, false},
      {"0.09 below 2 x 0.05", 0.05f, 0, 0.0f, true},
      {"0.09 above 2 x 0.04", 0.04f, 0, 0.0f, false},
      {"20 pixels of 1000 give 0.04", 20.0f, maco::kSizeInPixels, 0.0f, false},
      {"50 pixels of 1000 give 0.1", 50.0f, maco::kSizeInPixels, 0.0f, true},
      // The raised top of the box is nearer the eye and projects larger.
      {"flat 0.09 below 0.095", 0.0475f, 0, 0.0f, true},
      {"raised top above 0.095", 0.0475f, 0, static_cast<float>(kTile / kProjected * 0.1), false},
  };
  for (const Case& c : cases) {
    frame_.settings.minTileSize = c.minimum;
    frame_.settings.sizeInPixels = c.unit;
    frame_.settings.tileHeight = c.height;
    EXPECT_EQ(c.tooSmall, cull_.IsTileTooSmall(&frame_.param(), key_)) << c.name;
    // This visitor has no other reason to filter out a key, so both answers agree.
    EXPECT_EQ(c.tooSmall, cull_.IsKeyFilteredOut(&frame_.param(), key_)) << c.name;
  }
}

TEST_F(TileSizeTest, SkippedKeysGetNoGrid) {
  frame_.settings.minTileSize = 0.05f;
  frame_.SetZoom(10.0f);
  cull_.FillTileGroup(&frame_.param(), {MakeGridKey(10, 300, 400)});
  EXPECT_EQ(0u, frame_.group->Count());
  // Keys are filtered before the table is asked, so a tile that is skipped costs no grid.
  EXPECT_EQ(0u, frame_.table().Count());
  // Without a camera nothing is too small.
  frame_.param().SetCamera(nullptr);
  EXPECT_FALSE(cull_.IsTileTooSmall(&frame_.param(), key_));
  // Pixels on a viewport without area: no test.
  frame_.param().SetCamera(camera_.Get());
  frame_.settings.sizeInPixels = maco::kSizeInPixels;
  // A share of a viewport with zero size cannot be computed, so the key is kept rather than
  // dropped.
  camera_->SetViewport(vitrel::CameraViewport{0, 0, 0, 0, 0.0f, 1.0f});
  EXPECT_FALSE(cull_.IsTileTooSmall(&frame_.param(), key_));
}

TEST_F(TileSizeTest, AWorldCopyIsMeasuredBesideTheTarget) {
  // Looking east and tilted, so that a tile a world further east would be
  // far ahead and tiny. The target sits one world to the west; the wrapped
  // key is measured at that copy, under the target.
  frame_.settings.minTileSize = 0.02f;
  // In the second pass the target is at column 300.5 - 1024 = -723.5. Measured at its wrapped
  // position, the tile would be 1024 columns ahead and far below the limit of 2 x 0.02.
  for (double copy : {0.0, -culltest::kWorldSize}) {
    camera_->SetTargetPoint(vitrel::Vector3d(300.5 * kTile + copy, 400.5 * kTile, 0));
    camera_->SetOrbit(90.0f, 50.0f, 0.0f, static_cast<float>(kTile / kProjected));
    camera_->ApplyPoseToView();
    EXPECT_FALSE(cull_.IsTileTooSmall(&frame_.param(), key_)) << copy;
  }
}

// --- the fill cull -------------------------------------------------------------------

class FillCullTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kTraffic = maco::kMapDataTraffic;

  // Two frames keep the sides apart: roads_ has its own table for the input grids, while frame_ is
  // the traffic frame that the cull fills.
  FillCullTest() : frame_(kTraffic), roads_(maco::kMapDataRoad) {
    input_ = vitrel::MakeSmart<maco::TileGroup>();
    frame_.settings.dataLevel = 10;
    frame_.settings.fillStyleLevel = 12;
    // The parameter is given a plain pointer, and input_ keeps the group alive for the whole test.
    maco::SetInputGroup(&frame_.param(), input_.Get());
  }

  vitrel::SmartPtr<CZvCommonGrid> Road(int32_t level, int32_t x, int32_t y) {
    vitrel::SmartPtr<CZvCommonGrid> grid = roads_.Grid(roads_.Key(level, x, y, level));
    input_->Append(grid.Get());
    return grid;
  }

  TileCullFrame frame_;
  TileCullFrame roads_;
  vitrel::SmartPtr<maco::TileGroup> input_;
  maco::FillCullVisitor cull_;
};

TEST_F(FillCullTest, GridsOfTheDataLevelAreCopiedWithTheFillStyle) {
  Road(10, 5, 6);
  // This grid is not of the data level 10, so the cull passes it over.
  Road(8, 1, 1);
  Road(10, 7, 6);
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  // Column, row and level come from the road grid, the data type from the filled frame, and the
  // style level 12 from the settings.
  const GridKey a = frame_.Key(10, 5, 6, 12);
  const GridKey b = frame_.Key(10, 7, 6, 12);
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{a, b}));
  vitrel::SmartPtr<CZvCommonGrid> grid = frame_.Grid(a);
  EXPECT_EQ(grid->DisplayKeys().Keys(), (std::vector<uint64_t>{a}));
  EXPECT_EQ(TileCullFrame::Published(grid.Get()), grid->DisplayKeys().Keys());
  EXPECT_EQ(tilecull::kFrameTimeMs, grid->GetTime());
  EXPECT_EQ(nullptr, grid->GetCompanion());
  // Refilled from the same input: the same grids, the group rebuilt.
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{a, b}));
  EXPECT_EQ(2, frame_.made);
}

TEST_F(FillCullTest, LinkedInputsBecomeCompanionsAndShareValues) {
  vitrel::SmartPtr<CZvCommonGrid> road = Road(10, 5, 6);
  road->FillValues().shared = 77;
  road->FillValues().own = 3;
  frame_.settings.linkInputGrid = true;
  frame_.settings.shareGridValues = true;
  // Made before the visit so that it can be given a value of its own; the cull then finds this
  // grid by its key.
  vitrel::SmartPtr<CZvCommonGrid> filled = frame_.Grid(frame_.Key(10, 5, 6, 12));
  filled->FillValues().own = 9;
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(road.Get(), filled->GetCompanion());
  EXPECT_EQ(77, filled->FillValues().shared);
  // The own values cross over: the filled grid gets the road's 3 as its partner value, and the
  // road gets the filled grid's 9.
  EXPECT_EQ(3, filled->FillValues().partner);
  EXPECT_EQ(9, road->FillValues().partner);
  // A filled grid keeps a shared value of its own.
  filled->FillValues().shared = 5;
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(5, filled->FillValues().shared);
}

TEST_F(FillCullTest, WithoutInputOrShownTypeNothingIsFilled) {
  Road(10, 5, 6);
  maco::SetInputGroup(&frame_.param(), nullptr);
  EXPECT_FALSE(cull_.DoVisit(&frame_.param()));
  // The input is put back first, so the second refusal can be due only to the hidden type.
  maco::SetInputGroup(&frame_.param(), input_.Get());
  frame_.world.services->hidden.insert(kTraffic);
  EXPECT_FALSE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(0u, frame_.group->Count());
}

TEST_F(FillCullTest, AGroupThatIsItsOwnInputIsReadBeforeItIsEmptied) {
  frame_.settings.dataLevel = 8;
  frame_.settings.linkInputGrid = true;
  // The key already has the frame's data type and fill style 12, so the cull looks up the very
  // grid it is reading.
  vitrel::SmartPtr<CZvCommonGrid> own = frame_.Grid(frame_.Key(8, 2, 2, 12));
  frame_.group->Append(own.Get());
  maco::SetInputGroup(&frame_.param(), frame_.group.Get());
  // Emptying the group first would lose its one entry, and the result would be an empty group.
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{own->GetGuid()}));
  // The grid filled from itself is not its own companion.
  EXPECT_EQ(nullptr, own->GetCompanion());
}

// The cull's membership set: every value is new once, also values that share
// their low bits or their high bits and 0, past several growths of the
// table; a reset set has none of them.
TEST(CullKeySetTest, EachValueIsNewOnceUntilTheSetIsReset) {
  // 0 and the all-ones value are included because a hash table might take either as its mark for a
  // free slot.
  std::vector<uint64_t> values = {0, ~uint64_t{0}};
  for (uint64_t i = 1; i <= 300; ++i) {
    values.push_back(i << 32);  // same low bits
    values.push_back(i);        // same high bits
  }
  maco::CullKeySet set;
  // The 602 values far exceed the expected sizes 0 and 4, so those rounds have to grow the table,
  // while the last one is sized for all of them.
  for (const size_t expected : {size_t{0}, size_t{4}, values.size()}) {
    SCOPED_TRACE(expected);
    set.Reset(expected);
    for (const uint64_t v : values) EXPECT_TRUE(set.Insert(v)) << v;
    // A separate pass after all inserts, so that a value lost while the table grew would show up
    // as new again.
    for (const uint64_t v : values) EXPECT_FALSE(set.Insert(v)) << v;
  }
}

}  // namespace
