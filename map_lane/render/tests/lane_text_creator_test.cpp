/*
 * Drives the lane text creator through real low-level builds and checks which road and curb paths
 * turn into labels. The fixture fills its own tile with roads, curb lines and text records, then
 * hands a test body to a builder, whose tables the body may change before it runs the creator. A
 * fake label component stands in for text layout: it notes each source request, path and level and
 * gives back a fixed quad. Paths are checked inside the build, while requests and label batches
 * are read after it has finished.
 */
#include "map_lane/render/furniture/lane_text_creator.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "map_base/core/keys/data_level.h"
#include "map_lane/render/tests/lane_area_fixture.h"
#include "render/framework/framework.h"

namespace lane {
namespace builder_test {
namespace {

using veld::lnds::LaneCurbLine;
using veld::lnds::LaneLowLevelRoad;
using veld::lnds::LaneTextRecord;

// Bit 31 of an id in a text record is a direction flag and not part of the id: 2 | kFlip still
// finds road 2, whose points are then taken last to first.
constexpr uint64_t kFlip = 1ull << 31;

// A label component that lays every path out as one item and keeps what
// it was asked.
class PathLabels : public maco::MapCoreLabelComponent {
 public:
  // The point label half of the interface is stubbed out, with an empty pointer for an item,
  // because these tests look at path labels alone.
  vitrel::SmartPtr<veld::BaseLabelItem> CreateLabelItem(const maco::PointLabelRequest&) override { return {}; }
  void SetIcons(veld::BaseLabelItem*, const std::vector<uint16_t>&) override {}
  void AddSubText(veld::BaseLabelItem*, const std::vector<maco::LabelName>&) override {}
  void SetNames(veld::BaseLabelItem*, const std::vector<maco::LabelName>&, int16_t, bool) override {}
  void SetPosition(veld::BaseLabelItem*, double, double) override {}
  void SetRotationOrScale(veld::BaseLabelItem*, float) override {}
  void SetMetricCode(veld::BaseLabelItem*, const char*) override {}
  void Complete(veld::BaseLabelItem*, maco::LabelRecord*) override {}

  vitrel::SmartPtr<vitrel::RefCounted> CreatePathLabelSource(const maco::PathLabelSourceRequest& request) override {
    requests.push_back(request);
    // Every request gets the same source object. Labels are batched by source, so several texts
    // must end up in a single batch.
    if (!source) source = vitrel::MakeSmart<vitrel::RefCounted>();
    return source;
  }
  bool LayoutPathLabel(vitrel::RefCounted*, const std::vector<maco::PathLabelPoint>& path, int32_t level,
                       maco::PathLabelLayout& layout) override {
    paths.push_back(path);
    levels.push_back(level);
    maco::LabelRequestItem item;
    item.vertexCount = 4;
    // Two triangles over the item's own four vertices, counted from 0; they need shifting once the
    // item shares a batch with others.
    item.indexes = {0, 1, 2, 0, 2, 3};
    layout.items.push_back(item);
    // Needs a path of at least one point. The third placement value, 10, comes back as the anchor
    // width of the batched item.
    layout.placement[0] = path.front().x;
    layout.placement[1] = path.front().y;
    layout.placement[2] = 10.0;
    layout.placement[3] = 4.0;
    return true;
  }
  vitrel::SmartPtr<vitrel::RefCounted> source;
  std::vector<maco::PathLabelSourceRequest> requests;
  std::vector<std::vector<maco::PathLabelPoint>> paths;
  std::vector<int32_t> levels;
};

class LaneTextCreatorTest : public AreaFixture {
 protected:
  void SetUp() override {
    AreaFixture::SetUp();
    framework_ = std::make_unique<vitrel::Framework>();
    framework_->Init();
    services_.labels = &labels_;
    ASSERT_TRUE(maco::SetPointLabelServices(framework_.get(), &services_));
    // AddRoad and AddText return references into these lists. Room for 16 entries up front keeps
    // those references valid while a test adds more; a 17th entry could move the list and leave
    // them dangling.
    tile_.lowLevelRoads.reserve(16);
    tile_.curbLines.reserve(16);
    tile_.textRecords.reserve(16);
    tile_.laneGroups.reserve(16);
  }
  // The framework was given a pointer to services_, which points to labels_. As the first member
  // declared it would be destroyed after both, so it is released here while they still exist.
  void TearDown() override { framework_.reset(); }

  LaneLowLevelRoad& AddRoad(uint64_t id, uint32_t level, std::vector<LaneVec3d> points) {
    // The road keeps a bare pointer to these points. A deque does not move its elements when it
    // grows at the end, so the pointers of earlier roads stay valid, which a vector of vectors
    // would not ensure for the small structs around it.
    std::vector<LaneVec3d>& p = points_.emplace_back(std::move(points));
    LaneLowLevelRoad road;
    road.roadId = id;
    road.level = level;
    road.geometry.pointsCnt = static_cast<uint16_t>(p.size());
    road.geometry.points = p.data();
    tile_.lowLevelRoads.push_back(road);
    return tile_.lowLevelRoads.back();
  }
  LaneTextRecord& AddText(uint32_t kind, std::vector<uint64_t> ids, const std::string& name) {
    std::vector<uint64_t>& i = ids_.emplace_back(std::move(ids));
    LaneTextRecord record;
    record.kind = kind;
    record.idCount = static_cast<uint16_t>(i.size());
    record.ids = i.data();
    record.name = name;
    // The request lists its texts under this string and shows the name, so the two differ on
    // purpose: a mix-up of key and shown text would fail the test.
    record.text = "t:" + name;
    record.valueA = 71017;
    record.codeA = 1;
    record.valueB = 9;
    tile_.textRecords.push_back(record);
    return tile_.textRecords.back();
  }
  // Runs `body` inside a build of a low-level grid with the framework.
  void RunText(const std::function<void(LRHDCreator&)>& body) {
    resource_ = MakeResource(kLaneRenderModeLowLevel);
    LndsTile tile;
    tile.laneGroups.emplace_back();
    LaneCreatorTable table{};
    // The body takes the place of the lane surface step, so it runs with the builder's tables and
    // coordinates set up. It ignores the tile being built and works on tile_ instead.
    table[static_cast<size_t>(Kind::kLaneSurface)] = [&](LRHDCreator& b, LndsTile&) { body(b); };
    LRHDCreator builder(framework_.get(), false);
    builder.SetCreatorTable(&table);
    ASSERT_TRUE(builder.Create(&tile, resource_, Bounds(), kLaneRenderModeLowLevel));
  }

  std::unique_ptr<vitrel::Framework> framework_;
  PathLabels labels_;
  maco::PointLabelServices services_;
  LndsTile tile_;
  std::deque<std::vector<LaneVec3d>> points_;
  std::deque<std::vector<uint64_t>> ids_;
};

TEST_F(LaneTextCreatorTest, RoadPathsFollowTheRoadsTheirGroupsAndLevels) {
  // The tile keeps low-level roads in degrees (about 11 m a step here).
  constexpr double d = 1e-4;
  AddRoad(1, 1, {{0, 0, 0}, {d, 0, 0}});          // level 1, no group: taken
  AddRoad(2, 1, {{d, 0, 0}, {2 * d, 0, 0}});      // taken reversed (the id has the direction bit)
  AddRoad(3, 3, {{2 * d, 0, 0}, {3 * d, 0, 0}});  // level 3, no group: left out
  AddRoad(4, 1, {{3 * d, 0, 0}, {4 * d, 0, 0}});  // its group is suppressed: left out
  AddRoad(5, 1, {{4 * d, 0, 0}});                 // one point: left out
  tile_.laneGroups.emplace_back();
  tile_.laneGroups.back().linkId = 4;
  tile_.laneGroups.back().boundaryGroupCount = 1;
  veld::lnds::LaneBoundaryGroup boundaries{};
  // The group holds a pointer to this local, so the build has to run before the test body returns.
  tile_.laneGroups.back().boundaryGroups = &boundaries;
  const LaneTextRecord& record = AddText(0, {1, 2 | kFlip, 3, 4, 5}, "Main St");
  RunText([&](LRHDCreator& b) {
    b.Tables().suppressedLaneGroups.insert(4);
    LRHDLaneTextCreator creator(b);
    // Create has to come first: it is the call that hands the creator the tile, while
    // BuildRoadTextPath gets just the record.
    EXPECT_TRUE(creator.Create(tile_));
    LRHDLaneTextCreator::Path path;
    EXPECT_TRUE(creator.BuildRoadTextPath(record, path));
    // Two points each from roads 1 and 2, joined in the order of the ids without merging: x runs
    // about 0, 11, 22, 11 m. Any road wrongly let in would raise the count.
    ASSERT_EQ(path.size(), 4u);
    // In builder metres, as the lane and curb lines are.
    veld::lnds::LaneVec3d local[3] = {{0, 0, 0}, {d, 0, 0}, {2 * d, 0, 0}};
    ASSERT_TRUE(b.GeoToLocal(local, 3, true));
    EXPECT_NEAR(local[1].x - local[0].x, 11.1, 0.1);
    EXPECT_FLOAT_EQ(path[0].x, static_cast<float>(local[0].x));
    EXPECT_FLOAT_EQ(path[1].x, static_cast<float>(local[1].x));
    EXPECT_FLOAT_EQ(path[2].x, static_cast<float>(local[2].x));  // road 2 backwards
    EXPECT_FLOAT_EQ(path[3].x, static_cast<float>(local[1].x));
    EXPECT_FLOAT_EQ(path[0].y, static_cast<float>(local[0].y));
  });
}

TEST_F(LaneTextCreatorTest, GroupedRoadsTakeTheHeightsOfTheirFirstBoundary) {
  LRHDLaneTextCreator::Path road{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}};
  const LRHDLaneTextCreator::Path boundary{{0, 1, 2}, {10, 1, 4}};
  ASSERT_TRUE(LRHDLaneTextCreator::TakeBoundaryHeights(road, boundary));
  EXPECT_FLOAT_EQ(road[0].z, 2.0f);
  // Halfway along the road the height is halfway between the boundary's ends: 2 + 0.5 * (4 - 2) =
  // 3.
  EXPECT_NEAR(road[1].z, 3.0f, 1e-5);
  EXPECT_FLOAT_EQ(road[2].z, 4.0f);
  // Both points coincide, so the road has no length to spread heights along and the call reports
  // failure.
  LRHDLaneTextCreator::Path flat{{1, 1, 1}, {1, 1, 1}};
  EXPECT_FALSE(LRHDLaneTextCreator::TakeBoundaryHeights(flat, boundary));
}

TEST_F(LaneTextCreatorTest, EveryUsablePathBecomesALabelOfOneBatchPerSource) {
  // Degrees: a 22 m road with a 0.2 m bend, a 33 m one, a 0.1 m one.
  AddRoad(1, 1, {{0, 0, 0}, {1e-4, 0, 0}, {2e-4, 1.8e-6, 0}});
  AddRoad(2, 2, {{0, 5e-4, 0}, {3e-4, 5e-4, 0}});
  AddRoad(3, 1, {{0, 9e-4, 0}, {9e-7, 9e-4, 0}});
  AddText(0, {1}, "Main St");
  LaneTextRecord& tailed = AddText(0, {2}, "Side St");
  tailed.tailName = "tail";
  tailed.tailText = "East";
  AddText(0, {3}, "Tiny");  // 0.1 m: still two points, laid out
  // No road has id 77, so this record yields no path and no request: four records, three requests.
  AddText(0, {77}, "Nowhere");
  RunText([&](LRHDCreator& b) {
    LRHDLaneTextCreator creator(b);
    EXPECT_TRUE(creator.Create(tile_));
  });
  ASSERT_EQ(labels_.requests.size(), 3u);
  const maco::PathLabelSourceRequest& first = labels_.requests[0];
  EXPECT_EQ(first.code, kLaneTextLabelCode);
  EXPECT_EQ(first.value, kLaneTextLabelValue);
  EXPECT_EQ(first.extraValue, 9u);
  ASSERT_EQ(first.texts.count("t:Main St"), 1u);
  EXPECT_EQ(first.texts.at("t:Main St").text, "Main St");
  EXPECT_EQ(first.texts.at("t:Main St").length, 7u);
  EXPECT_TRUE(first.tails.empty());
  ASSERT_EQ(labels_.requests[1].tails.count("tail"), 1u);
  EXPECT_EQ(labels_.requests[1].tails.at("tail").text, "East");
  // The 0.2 m bend is simplified away; the path is in world units.
  ASSERT_EQ(labels_.paths[0].size(), 2u);
  // The road is only about 22 m long, so a path left in metres could not pass this bound.
  EXPECT_GT(labels_.paths[0][1].x - labels_.paths[0][0].x, 100.0);
  EXPECT_EQ(labels_.levels[0], maco::GetDataLevel(12, 20));

  const auto& batches = resource_->GetLabelBatches();
  ASSERT_EQ(batches.size(), 1u);  // one source
  EXPECT_EQ(batches[0]->Items().size(), 3u);
  // Three items of four vertices. With six indexes an item, position 6 is the second item's index
  // 0 raised by 4.
  EXPECT_EQ(batches[0]->VertexCount(), 12u);
  EXPECT_EQ(batches[0]->Indexes()[6], 4u);  // the second item's indexes follow the first's vertices
  EXPECT_TRUE(batches[0]->Items()[0].anchor.set);
  EXPECT_DOUBLE_EQ(batches[0]->Items()[0].anchor.width, 10.0);
  EXPECT_NE(batches[0]->SourceKey(), 0u);
}

TEST_F(LaneTextCreatorTest, CurbPathsSkipSuppressedGroupsAndLabelsNeedAStyle) {
  std::vector<LaneVec3d>& p = points_.emplace_back(std::vector<LaneVec3d>{{0, 0, 0}, {10, 0, 0}});
  LaneCurbLine curb{};
  curb.id = 5;
  curb.geometry.pointsCnt = 2;
  curb.geometry.points = p.data();
  tile_.curbLines.push_back(curb);
  // The list holds copies, so the same struct is reused for curb 6, and both curbs share one set
  // of points.
  curb.id = 6;
  tile_.curbLines.push_back(curb);
  AddText(1, {5, 6}, "Kerb");
  LaneTextRecord& unstyled = AddText(1, {5}, "No style");
  unstyled.valueA = 71099;
  RunText([&](LRHDCreator& b) {
    // A curb is suppressed through its group: areaMap leads from curb 6 to group 600, which is in
    // the suppressed set. Curb 5 has no entry and stays.
    b.Tables().areaMap[6] = 600;
    b.Tables().suppressedLaneGroups.insert(600);
    LRHDLaneTextCreator creator(b);
    LRHDLaneTextCreator::Path path;
    EXPECT_TRUE(creator.Create(tile_));
    EXPECT_TRUE(creator.BuildCurbTextPath(tile_.textRecords[0], path));
    EXPECT_EQ(path.size(), 2u);  // curb 6 is left out
    LndsTile empty;
    // A tile without any text makes Create return false, whereas a record that merely lacks a
    // style, as above, does not.
    EXPECT_FALSE(LRHDLaneTextCreator(b).Create(empty));
  });
  // Only "Kerb" was requested. The direct BuildCurbTextPath call adds nothing, as it gathers
  // points without asking for a label.
  EXPECT_EQ(labels_.requests.size(), 1u);
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
