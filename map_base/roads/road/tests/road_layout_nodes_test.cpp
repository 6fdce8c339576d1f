/*
 * Checks which batches the road layout nodes draw, and in what order, by comparing text records.
 * The fake batches and traffic lines append a line to a shared Record when they are drawn, and the
 * helpers below build the expected list in the same format. A test clears the record, submits a
 * tile group, optionally sets a traffic group, runs DoLayout and compares. In a record p2 is the
 * casing pass, p4 the fill pass, d the draw direction, c the road class and T a traffic line. Zoom
 * and the traffic switch come from the framework's state machine, so they must be set before the
 * layout.
 */
#include "map_base/roads/road/road_layout_nodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "map_base/roads/road/tests/road_layout_test_support.h"
#include "render/framework/layout/layout_parameter.h"

namespace {

using maco::RoadLayoutNodeBase;
using road_test::FakeGrid;
using road_test::FakeTile;
using road_test::Record;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// Engine parameters the nodes must never write (their values travel in the
// road layout parameter).
constexpr int32_t kIntDrawDirectionParam = 63;
constexpr int32_t kIntStyleModeParam = 7;
constexpr int32_t kBoolDrawnMarkParam = 47;
// Written into the engine parameters before the layout and read back afterwards, so a node that
// stores its own direction or style mode there is noticed.
constexpr int32_t kSentinel = 77;

// Road classes of the fixture tile; a batch's order value is 20 minus its
// class, so a sorted list runs from the highest class down.
constexpr int32_t kTileClasses[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11};
// Class 9 exists only as traffic, and classes 8, 10 and 11 only as roads, so a mode that picks the
// wrong source shows up in the record.
constexpr int32_t kTrafficClasses[] = {0, 1, 2, 3, 4, 5, 6, 7, 9};

// Expected records of one Draw of `classes` (sorted as the nodes sort them).
Record Batches(int32_t pass, int32_t direction, std::vector<int32_t> classes) {
  // Callers may list classes in any order: {0, 1, 2, 3, 4, 8} is expected as 8, 4, 3, 2, 1, 0.
  std::sort(classes.begin(), classes.end(), [](int32_t a, int32_t b) { return a > b; });
  Record out;
  for (int32_t c : classes)
    out.push_back("p" + std::to_string(pass) + "d" + std::to_string(direction) + "c" + std::to_string(c));
  return out;
}

Record Traffic(int32_t pass, std::vector<int32_t> classes) {
  Record out;
  // Unlike Batches this keeps the caller's order, because the traffic lines are expected in
  // ascending class: Traffic(0, {0, 1}) gives T0c0, T0c1.
  for (int32_t c : classes) out.push_back("T" + std::to_string(pass) + "c" + std::to_string(c));
  return out;
}

Record Join(std::initializer_list<Record> parts) {
  Record out;
  for (const Record& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<int32_t> Range(int32_t first, int32_t last) {
  std::vector<int32_t> out;
  // Both ends are included: Range(5, 7) gives 5, 6, 7.
  for (int32_t c = first; c <= last; ++c) out.push_back(c);
  return out;
}

class RoadLayoutNodeTest : public ::testing::Test {
 protected:
  RoadLayoutNodeTest() : framework_(road_test::MakeFramework()), lp_(framework_.get()) {
    // Traffic is on by default here. A test that wants roads alone has to switch it off.
    states()->SetBool(maco::kBoolRuntimeTmc, true);
    states()->SetInt(kIntDrawDirectionParam, kSentinel);
    states()->SetInt(kIntStyleModeParam, kSentinel);
    road_tile_ = MakeSmart<FakeTile>();
    for (int32_t c : kTileClasses) road_tile_->AddBatch(&record_, c, static_cast<float>(20 - c));
    traffic_tile_ = MakeSmart<FakeTile>();
    for (int32_t c : kTrafficClasses) traffic_tile_->AddTrafficLine(&record_, c);
    roads_ = MakeSmart<maco::TileGroup>();
    roads_->Append(MakeSmart<FakeGrid>(road_tile_.Get()).Get());
    traffic_ = MakeSmart<maco::TileGroup>();
    traffic_->Append(MakeSmart<FakeGrid>(traffic_tile_.Get()).Get());
  }

  vitrel::StateMachine* states() { return framework_->GetStateMachine(); }

  // Lays `node` out once over the fixture's groups; returns what was drawn.
  Record Layout(RoadLayoutNodeBase* node) {
    // The tiles write into the fixture's one record, so without this a second layout in the same
    // test would return the lines of the first as well.
    record_.clear();
    node->Submit(roads_.Get(), 18, 0, 0, 0, nullptr);
    node->SetTrafficTileGroup(traffic_.Get());
    node->DoLayout(&lp_);
    // Checked after each layout made through this helper, so every mode and zoom in the tables
    // also proves that these parameters were left alone.
    EXPECT_EQ(kSentinel, states()->GetInt(kIntDrawDirectionParam));
    EXPECT_EQ(kSentinel, states()->GetInt(kIntStyleModeParam));
    EXPECT_FALSE(states()->GetBool(kBoolDrawnMarkParam));
    return record_;
  }

  Record LayoutMode(int32_t mode, float zoom) {
    states()->SetFloat(maco::kFloatStateStyleZoom, zoom);
    // A new node per call means that nothing carried over from an earlier mode or zoom can affect
    // the result.
    SmartPtr<maco::RoadNormalLayoutNode> node = MakeSmart<maco::RoadNormalLayoutNode>(framework_.get());
    node->SetModeWord(mode);
    return Layout(node.Get());
  }

  // Declaration order matters: lp_ is constructed from framework_, and the tiles hold the address
  // of record_, so each must come after what it uses and be destroyed before it.
  std::unique_ptr<vitrel::Framework> framework_;
  vitrel::LayoutParameter lp_;
  Record record_;
  SmartPtr<FakeTile> road_tile_;
  SmartPtr<FakeTile> traffic_tile_;
  SmartPtr<maco::TileGroup> roads_;
  SmartPtr<maco::TileGroup> traffic_;
};

TEST_F(RoadLayoutNodeTest, ErJiLuDrawsTrafficBeforeRoadsInsideTheZoomWindowAndNothingOutside) {
  EXPECT_EQ((Record{"T2c2", "p4d1c2"}), LayoutMode(maco::kRoadModeErJiLu, 15.5f));
  EXPECT_TRUE(LayoutMode(maco::kRoadModeErJiLu, 14.0f).empty());
}

// One value serves for zooms 14 and 17 because they lie on either side of the window and must give
// the same result.
struct ModeCase {
  int32_t mode;
  Record window;  // zoom 15.5
  Record other;   // zoom 14 and 17
};

TEST_F(RoadLayoutNodeTest, LayoutOrderOfEveryModeAtThreeZooms) {
  // All casings come before the first fill, so a fill is not cut by the casing of a road drawn
  // later. Classes 10 and 11 are in the tile but not in this list.
  const Record roads = Join({Batches(2, -1, Range(0, 8)), Batches(4, -1, Range(0, 8))});
  std::vector<int32_t> base_classes = Range(0, 4);
  base_classes.push_back(8);
  const Record traffic_base = Join({Batches(2, 0, base_classes), Batches(4, 0, base_classes)});
  // Inside the window modes 23 to 26 take over one class each, from 1 to 4, so mode 22 keeps the
  // traffic and fill of class 0 alone. Outside it they draw nothing and mode 22 covers all of
  // these classes. Modes 27 to 29 draw at every zoom tested and swap the order: fill first inside
  // the window, traffic first outside.
  const ModeCase cases[] = {
      {20, roads, roads},
      {21, traffic_base, traffic_base},
      {22, Join({Batches(2, 1, Range(0, 4)), Batches(2, -1, Range(5, 7)), Traffic(0, {0}), Batches(4, 1, {0})}),
       Join({Batches(2, 1, Range(0, 4)), Batches(2, -1, Range(5, 7)), Traffic(0, {0, 1, 2, 3, 4, 5, 6, 7, 9}),
             Batches(4, 1, Range(0, 4))})},
      {23, Join({Batches(4, 1, {1}), Traffic(1, {1})}), {}},
      {24, Join({Traffic(2, {2}), Batches(4, 1, {2})}), {}},
      {25, Join({Traffic(3, {3}), Batches(4, 1, {3})}), {}},
      {26, Join({Batches(4, 1, {4}), Traffic(4, {4})}), {}},
      {27, Join({Batches(4, -1, {6}), Traffic(6, {6})}), Join({Traffic(6, {6}), Batches(4, -1, {6})})},
      {28, Join({Batches(4, -1, {5}), Traffic(5, {5})}), Join({Traffic(5, {5}), Batches(4, -1, {5})})},
      {29, Join({Batches(4, -1, {7}), Traffic(7, {7})}), Join({Traffic(7, {7}), Batches(4, -1, {7})})},
      {30, Traffic(9, {9}), Traffic(9, {9})},
      {31, {}, {}},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(c.window, LayoutMode(c.mode, 15.5f)) << "mode " << c.mode << " zoom 15.5";
    EXPECT_EQ(c.other, LayoutMode(c.mode, 14.0f)) << "mode " << c.mode << " zoom 14";
    EXPECT_EQ(c.other, LayoutMode(c.mode, 17.0f)) << "mode " << c.mode << " zoom 17";
  }
}

// Roads that carry traffic: the traffic layers draw their casings and their
// traffic but not their fills (the band lies inside the casing, where the
// fill would cover it or it the fill); the plain road layers (20, 21) still
// fill them.
TEST_F(RoadLayoutNodeTest, TrafficModesLeaveOutTheFillsOfRoadsWithTraffic) {
  SmartPtr<FakeTile> tile = MakeSmart<FakeTile>();
  for (int32_t c : kTileClasses) tile->AddBatch(&record_, c, static_cast<float>(20 - c))->SetCarriesTraffic(true);
  // Layout reads roads_, so replacing the group is enough to draw the marked tile in place of the
  // fixture's.
  roads_ = MakeSmart<maco::TileGroup>();
  roads_->Append(MakeSmart<FakeGrid>(tile.Get()).Get());
  const Record roads = Join({Batches(2, -1, Range(0, 8)), Batches(4, -1, Range(0, 8))});
  std::vector<int32_t> base_classes = Range(0, 4);
  base_classes.push_back(8);
  const Record traffic_base = Join({Batches(2, 0, base_classes), Batches(4, 0, base_classes)});
  // Compared with the table above, the pass 4 entries are gone from the traffic modes and the rest
  // is unchanged: mode 24 at zoom 15.5 goes from T2c2, p4d1c2 to T2c2 alone.
  const ModeCase cases[] = {
      {20, roads, roads},
      {21, traffic_base, traffic_base},
      {22, Join({Batches(2, 1, Range(0, 4)), Batches(2, -1, Range(5, 7)), Traffic(0, {0})}),
       Join({Batches(2, 1, Range(0, 4)), Batches(2, -1, Range(5, 7)), Traffic(0, {0, 1, 2, 3, 4, 5, 6, 7, 9})})},
      {23, Traffic(1, {1}), {}},
      {24, Traffic(2, {2}), {}},
      {26, Traffic(4, {4}), {}},
      {27, Traffic(6, {6}), Traffic(6, {6})},
      {29, Traffic(7, {7}), Traffic(7, {7})},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(c.window, LayoutMode(c.mode, 15.5f)) << "mode " << c.mode << " zoom 15.5";
    EXPECT_EQ(c.other, LayoutMode(c.mode, 14.0f)) << "mode " << c.mode << " zoom 14";
  }
}

TEST_F(RoadLayoutNodeTest, TrafficNeedsTheRuntimeStateAndATrafficGroup) {
  states()->SetBool(maco::kBoolRuntimeTmc, false);
  // Switching traffic off removes the lines but not the road, whose fill is still drawn.
  EXPECT_EQ(Batches(4, 1, {2}), LayoutMode(maco::kRoadModeErJiLu, 15.5f));
  states()->SetBool(maco::kBoolRuntimeTmc, true);
  states()->SetFloat(maco::kFloatStateStyleZoom, 15.5f);
  // Laid out by hand because the Layout helper would set the traffic group that must be absent
  // here.
  SmartPtr<maco::RoadNormalLayoutNode> node = MakeSmart<maco::RoadNormalLayoutNode>(framework_.get());
  node->SetModeWord(maco::kRoadModeErJiLu);
  record_.clear();
  node->Submit(roads_.Get(), 18, 0, 0, 0, nullptr);
  node->DoLayout(&lp_);
  EXPECT_EQ(Batches(4, 1, {2}), record_);
}

TEST_F(RoadLayoutNodeTest, OnlyReadyTilesAndNonEmptyGroupsAreLaidOut) {
  // Expanded is not enough: the tile is skipped until its state is complete.
  road_tile_->SetState(vitrel::kTileExpanded);
  EXPECT_TRUE(LayoutMode(maco::kRoadModeRoad, 14.0f).empty());
  road_tile_->SetState(vitrel::kTileComplete);
  SmartPtr<maco::RoadNormalLayoutNode> node = MakeSmart<maco::RoadNormalLayoutNode>(framework_.get());
  record_.clear();
  node->Submit(MakeSmart<maco::TileGroup>().Get(), 9, 0, 0, 0, nullptr);
  node->DoLayout(&lp_);
  EXPECT_TRUE(record_.empty());
}

TEST_F(RoadLayoutNodeTest, BatchesAreSortedByOrderAndEveryStyleEntryIsLaidOut) {
  SmartPtr<FakeTile> tile = MakeSmart<FakeTile>();
  tile->AddBatch(&record_, 5, 5.0f);
  // The fourth argument gives the batch two style entries. They are drawn one after the other,
  // marked e0 and e1, before the next batch starts.
  tile->AddBatch(&record_, 1, 1.0f, 2);
  tile->AddBatch(&record_, 3, 3.0f);
  SmartPtr<maco::TileGroup> group = MakeSmart<maco::TileGroup>();
  group->Append(MakeSmart<FakeGrid>(tile.Get()).Get());
  // No mode word is set, so the node runs in its default mode, the plain road mode with direction
  // -1.
  SmartPtr<maco::RoadNormalLayoutNode> node = MakeSmart<maco::RoadNormalLayoutNode>(framework_.get());
  node->Submit(group.Get(), 9, 0, 0, 0, nullptr);
  node->DoLayout(&lp_);
  EXPECT_EQ(
      (Record{"p2d-1c1/e0", "p2d-1c1/e1", "p2d-1c3", "p2d-1c5", "p4d-1c1/e0", "p4d-1c1/e1", "p4d-1c3", "p4d-1c5"}),
      record_);
}

TEST_F(RoadLayoutNodeTest, PriorityFirstDrawsBothPassesPerPriorityGroup) {
  SmartPtr<FakeTile> tile = MakeSmart<FakeTile>();
  tile->AddBatch(&record_, 1, 1.0f, 1, 5);
  tile->AddBatch(&record_, 2, 2.0f, 1, 5);
  tile->AddBatch(&record_, 3, 3.0f, 1, 7);
  tile->AddBatch(&record_, 4, 4.0f, 1, 7, false);  // no style record: skipped
  // The same priority as the first two batches, but separated from them by priority 7. A group is
  // a run of neighbours in the sorted list, so class 5 is drawn as a group of its own at the end
  // and does not join classes 1 and 2.
  tile->AddBatch(&record_, 5, 5.0f, 1, 5);
  SmartPtr<maco::TileGroup> group = MakeSmart<maco::TileGroup>();
  group->Append(MakeSmart<FakeGrid>(tile.Get()).Get());
  SmartPtr<maco::RoadPriorityFirstLayoutNode> node = MakeSmart<maco::RoadPriorityFirstLayoutNode>(framework_.get());
  node->Submit(group.Get(), 9, 0, 0, 0, nullptr);
  node->DoLayout(&lp_);
  EXPECT_EQ((Record{"p2d-1c1", "p2d-1c2", "p4d-1c1", "p4d-1c2", "p2d-1c3", "p4d-1c3", "p2d-1c5", "p4d-1c5"}), record_);
}

TEST_F(RoadLayoutNodeTest, ZLevelNodeDrawsLevelByLevelFromZoom16) {
  SmartPtr<FakeTile> tile = MakeSmart<FakeTile>();
  tile->AddZLevelBatch(3, &record_, 5, 5.0f);
  tile->AddZLevelBatch(3, &record_, 1, 1.0f);
  // Added last but drawn first, because level 0 comes before level 3. The order value sorts within
  // a level only, which puts class 1 before class 5 on level 3.
  tile->AddZLevelBatch(0, &record_, 2, 2.0f);
  SmartPtr<maco::TileGroup> group = MakeSmart<maco::TileGroup>();
  group->Append(MakeSmart<FakeGrid>(tile.Get()).Get());
  // One node serves all the runs below. That is what lets the repeated run detect batches left
  // over from the frame before.
  SmartPtr<maco::RoadZLevelLayoutNode> node = MakeSmart<maco::RoadZLevelLayoutNode>(framework_.get());
  auto run = [&]() {
    record_.clear();
    node->Submit(group.Get(), 10, 0, 0, 0, nullptr);
    node->DoLayout(&lp_);
    return record_;
  };
  // This node reads the integer zoom, unlike the mode tests above, which set the style zoom as a
  // float.
  states()->SetInt(maco::kIntStateCurrentZoom, 15);
  EXPECT_TRUE(run().empty());
  states()->SetInt(maco::kIntStateCurrentZoom, 16);
  // The skip state wins even at a zoom where the levels would be drawn.
  states()->SetBool(maco::kBoolSkipZLevelLayout, true);
  EXPECT_TRUE(run().empty());
  states()->SetBool(maco::kBoolSkipZLevelLayout, false);
  EXPECT_EQ((Record{"p2d0c2", "p4d0c2", "p2d0c1", "p2d0c5", "p4d0c1", "p4d0c5"}), run());
  // The lists are emptied after each frame.
  EXPECT_EQ((Record{"p2d0c2", "p4d0c2", "p2d0c1", "p2d0c5", "p4d0c1", "p4d0c5"}), run());
}

TEST_F(RoadLayoutNodeTest, TrafficZLevelNodePutsTrafficBetweenCasingAndFill) {
  SmartPtr<FakeTile> tile = MakeSmart<FakeTile>();
  tile->AddZLevelBatch(2, &record_, 4, 1.0f);
  SmartPtr<FakeTile> traffic = MakeSmart<FakeTile>();
  traffic->AddTrafficLine(&record_, 4, 2);
  // Level 5 holds a traffic line and no road. It must still be visited, which gives the lone T0c6
  // at the end of the expected record.
  traffic->AddTrafficLine(&record_, 6, 5);
  SmartPtr<maco::TileGroup> roads = MakeSmart<maco::TileGroup>();
  roads->Append(MakeSmart<FakeGrid>(tile.Get()).Get());
  SmartPtr<maco::TileGroup> traffic_group = MakeSmart<maco::TileGroup>();
  traffic_group->Append(MakeSmart<FakeGrid>(traffic.Get()).Get());
  SmartPtr<maco::TmcZLevelLayoutNode> node = MakeSmart<maco::TmcZLevelLayoutNode>(framework_.get());
  auto run = [&]() {
    record_.clear();
    node->Submit(roads.Get(), 25, 0, 0, 0, nullptr);
    node->SetTrafficTileGroup(traffic_group.Get());
    node->DoLayout(&lp_);
    return record_;
  };
  // Traffic shown: nothing below integer zoom 17 (16.5 reads 16).
  states()->SetInt(maco::kIntStateCurrentZoom, 16);
  EXPECT_TRUE(run().empty());
  states()->SetInt(maco::kIntStateCurrentZoom, 17);
  // Within level 2 the order is casing, traffic, fill, so the line lies over the casing and under
  // the fill.
  EXPECT_EQ((Record{"p2d0c4", "T0c4", "p4d0c4", "T0c6"}), run());
  // Without traffic the roads' z-levels are drawn from zoom 16, without lines.
  states()->SetBool(maco::kBoolRuntimeTmc, false);
  states()->SetInt(maco::kIntStateCurrentZoom, 16);
  EXPECT_EQ((Record{"p2d0c4", "p4d0c4"}), run());
}

TEST_F(RoadLayoutNodeTest, AfterLineNodeDrawsClass10InTheFillPassOnly) {
  SmartPtr<maco::RoadAfterLineLayoutNode> node = MakeSmart<maco::RoadAfterLineLayoutNode>(framework_.get());
  // The fixture tile also holds class 11 and a traffic group is set, yet neither leaves a record.
  EXPECT_EQ((Record{"p4d0c10"}), Layout(node.Get()));
}

TEST(RoadLayoutNodeFactoryTest, MakesTheFiveNodeTypes) {
  for (const char* name : {"normal", "priority_first", "zlevel", "after_line", "tmc_zlevel"}) {
    // The factory returns a raw pointer that the caller owns, and Adopt takes it over so the node
    // is released at the end of the iteration.
    SmartPtr<RoadLayoutNodeBase> node = SmartPtr<RoadLayoutNodeBase>::Adopt(maco::CreateRoadLayoutNode(name, nullptr));
    EXPECT_NE(nullptr, node.Get()) << name;
  }
  // A name the factory does not know and a null name both give null, so callers must test the
  // result before using it.
  EXPECT_EQ(nullptr, maco::CreateRoadLayoutNode("arrow", nullptr));
  EXPECT_EQ(nullptr, maco::CreateRoadLayoutNode(nullptr, nullptr));
  SmartPtr<RoadLayoutNodeBase> normal =
      SmartPtr<RoadLayoutNodeBase>::Adopt(maco::CreateRoadLayoutNode("normal", nullptr));
  EXPECT_EQ(maco::kRoadModeRoad, normal->GetModeWord());
}

}  // namespace
