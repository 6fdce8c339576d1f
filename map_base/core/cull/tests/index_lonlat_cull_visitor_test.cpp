/*
 * Drives IndexLonlatCullVisitor with hand-built world indexes and checks which tile keys it
 * filters out. A test builds an index, attaches it to the root of the frame's world tree and calls
 * RebuildIndexView, which gathers the entries in the camera's view; IsKeyFilteredOut then answers
 * from that gathered view. While the index is incomplete, the answer comes from the tile size test
 * instead. The last test runs the same path through DoVisit, where a still map keeps both the tile
 * group and the gathered view.
 */
#include "map_base/core/cull/index_lonlat_cull_visitor.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/cull/tests/tile_cull_test_support.h"
#include "map_base/core/cull/view_covering.h"
#include "map_base/core/grid/world_tile_tree.h"

namespace {

using maco::GridKey;
using maco::MakeGridKey;
using maco::WorldIndexEntry;
using maco::WorldIndexResource;
using tilecull::TileCullFrame;
using vitrel::AABBox3d;
using vitrel::Vector3d;

constexpr uint32_t kSubway = maco::kMapDataSubway;  // levels 10, 12, 14
constexpr double kTargetX = 2.2e8;
constexpr double kTargetY = 1.0e8;
constexpr double kDistance = 1.0e6;  // sees +-1e6 around the target

// The index of a world tile node: entries listing keys by level, each with
// one item box.
class IndexBuilder {
 public:
  // The octree's bounds span the world, about 2.7e8 units wide, and one copy on either side, so
  // both test boxes lie well inside.
  IndexBuilder() : resource_(vitrel::MakeSmart<WorldIndexResource>()) {
    resource_->SetOctree(
        std::make_unique<maco::WorldIndexOctree>(AABBox3d(Vector3d(-3e8, -3e8, -1e6), Vector3d(6e8, 6e8, 1e6))));
    // Without this state the index counts as not loaded, and a rebuild leaves the view empty and
    // incomplete.
    resource_->SetState(vitrel::kTileComplete);
  }
  // An entry of `level` listing `keys`, seen where its box is.
  IndexBuilder& Entry(int32_t level, std::vector<GridKey> keys, const AABBox3d& box, int64_t childKey = 0) {
    auto entry = std::make_unique<WorldIndexEntry>();
    entry->level = level;
    entry->childKey = childKey;
    // Keys are filed under their own level, which need not be the level of the entry.
    for (GridKey key : keys) entry->keys[maco::GridKeyLevel(key)].insert(key);
    resource_->GetOctree()->Insert(maco::WorldIndexItem{box, resource_->AddEntry(std::move(entry))}, 6);
    return *this;
  }
  vitrel::SmartPtr<WorldIndexResource> resource_;
};

AABBox3d NearTarget() {
  return AABBox3d(Vector3d(kTargetX - 1e5, kTargetY - 1e5, 0), Vector3d(kTargetX + 1e5, kTargetY + 1e5, 10));
}
// About 2.1e8 units west of the target, far beyond the 1e6 the camera sees.
AABBox3d FarAway() { return AABBox3d(Vector3d(1e7, 1e7, 0), Vector3d(1.1e7, 1.1e7, 10)); }

class IndexCullTest : public ::testing::Test {
 protected:
  IndexCullTest() : frame_(kSubway) {
    frame_.SetZoom(12.5f);  // level 10
    frame_.source.SetIndexInfo("1");
    camera_ = vitrel::MakeSmart<maco::MapCoreCamera>();
    camera_->SetTargetPoint(Vector3d(kTargetX, kTargetY, 0));
    // Looking straight down with a 90-degree view, half the visible width equals the distance,
    // since tan(45 degrees) = 1.
    camera_->SetOrbit(0.0f, 0.0f, 0.0f, static_cast<float>(kDistance));
    camera_->ApplyPoseToView();
    camera_->SetPerspective(static_cast<float>(M_PI / 2), 1.0f, 1.0f, 1e9f);
    camera_->SetViewport(vitrel::CameraViewport{0, 0, 512, 512, 0.0f, 1.0f});
    frame_.param().SetCamera(camera_.Get());
    frame_.states()->SetFloat(maco::GetViewFloatStateId(kSubway), static_cast<float>(2 * kDistance));
  }

  maco::WorldTileNode* Root() { return frame_.source.GetWorldTree()->GetRoot(); }
  void Attach(maco::WorldTileNode* node, IndexBuilder& index) { node->AttachResource(index.resource_.Get()); }
  // Tests write bare keys; the visitor is asked with full ones, which carry the data type and, as
  // style level, the key's own level.
  GridKey Full(GridKey bare) const {
    return maco::MakeGridKeyEx(maco::GridKeyLevel(bare), maco::GridKeyRawX(bare), maco::GridKeyY(bare), kSubway,
                               maco::GridKeyLevel(bare));
  }
  bool Out(GridKey bare) { return cull_.IsKeyFilteredOut(&frame_.param(), Full(bare)); }

  TileCullFrame frame_;
  vitrel::SmartPtr<maco::MapCoreCamera> camera_;
  maco::IndexLonlatCullVisitor cull_;
};

TEST_F(IndexCullTest, InclusionAndExclusionModesKeepListedOrUnlistedKeys) {
  IndexBuilder index;
  // The boxes, not the columns and rows of the keys, decide what is in view: level-10 column 100
  // starts at 100 * 262144 = 2.6e7, nowhere near the target at 2.2e8, and still counts as listed.
  index.Entry(10, {MakeGridKey(10, 100, 200)}, NearTarget()).Entry(10, {MakeGridKey(10, 900, 900)}, FarAway());
  Attach(Root(), index);
  struct Case {
    const char* name;
    GridKey key;
    bool listed;
  };
  // A finer key is looked up by its ancestor at the entry level: column 100 * 16 + 5 shifted down
  // four levels is 100 again. It does not work upwards: 8/25/50 contains the listed tile but is
  // not listed itself.
  const Case cases[] = {
      {"listed", MakeGridKey(10, 100, 200), true},
      {"not listed", MakeGridKey(10, 101, 200), false},
      {"finer key under a listed tile", MakeGridKey(14, 100 * 16 + 5, 200 * 16 + 10), true},
      {"finer key elsewhere", MakeGridKey(14, 101 * 16, 200 * 16), false},
      {"coarser key", MakeGridKey(8, 25, 50), false},
      {"listed by an entry out of view", MakeGridKey(10, 900, 900), false},
  };
  for (bool exclusion : {false, true}) {
    index.resource_->SetExclusion(exclusion);
    cull_.RebuildIndexView(&frame_.param());
    ASSERT_TRUE(cull_.IsIndexComplete());
    EXPECT_EQ(exclusion, cull_.IsExclusionMode());
    EXPECT_EQ(cull_.GetEntryLevels(), (std::vector<int32_t>{10}));
    // Inclusion mode drops what is not listed and exclusion mode drops what is, hence the
    // comparison of the two flags.
    for (const Case& c : cases) EXPECT_EQ(c.listed == exclusion, Out(c.key)) << c.name << " exclusion " << exclusion;
  }
}

TEST_F(IndexCullTest, AnUnloadedFinerNodeFallsBackToTheSizeTestUntilItIsReady) {
  constexpr int64_t kChildKey = 0x1234;
  IndexBuilder index;
  index.Entry(10, {MakeGridKey(10, 100, 200)}, NearTarget(), kChildKey);
  Attach(Root(), index);
  cull_.RebuildIndexView(&frame_.param());
  EXPECT_FALSE(cull_.IsIndexComplete());
  // The rebuild itself adds the child node for the entry's child key, which gives the test a node
  // to attach the finer index to.
  EXPECT_EQ(1u, Root()->GetChildCount());
  EXPECT_FALSE(Out(MakeGridKey(10, 101, 200)));  // size test off: kept
  frame_.settings.minTileSize = 10.0f;           // everything is small now
  // Even the listed key goes, which shows that the incomplete index is not consulted.
  EXPECT_TRUE(Out(MakeGridKey(10, 100, 200)));
  // The size test is switched off again, so the results below can come only from the index.
  frame_.settings.minTileSize = 0.0f;

  // The finer node loads: its entries join the view.
  IndexBuilder finer;
  // This tile lies under 10/101/200 (404 / 4 = 101, 801 / 4 = 200), which the root does not list,
  // so the finer entry alone can keep it.
  finer.Entry(12, {MakeGridKey(12, 404, 801)}, NearTarget());
  Attach(Root()->FindChild(kChildKey).Get(), finer);
  cull_.RebuildIndexView(&frame_.param());
  EXPECT_TRUE(cull_.IsIndexComplete());
  EXPECT_EQ(cull_.GetEntryLevels(), (std::vector<int32_t>{10, 12}));
  EXPECT_FALSE(Out(MakeGridKey(12, 404, 801)));
  EXPECT_FALSE(Out(MakeGridKey(14, 404 * 4 + 3, 801 * 4)));
  EXPECT_TRUE(Out(MakeGridKey(10, 101, 200)));
}

TEST_F(IndexCullTest, AnEmptyIndexLeavesEveryKeyOutInInclusionMode) {
  IndexBuilder index;
  Attach(Root(), index);
  cull_.RebuildIndexView(&frame_.param());
  EXPECT_TRUE(cull_.IsIndexComplete());
  EXPECT_TRUE(cull_.GetEntryLevels().empty());
  // A complete index without entries drops everything, whereas the index that is not ready, below,
  // falls back to the size test and keeps the key.
  EXPECT_TRUE(Out(MakeGridKey(10, 100, 200)));
  // A root that is not ready: an empty, incomplete view.
  index.resource_->SetState(vitrel::kTileNeedsData);
  cull_.RebuildIndexView(&frame_.param());
  EXPECT_FALSE(cull_.IsIndexComplete());
  EXPECT_FALSE(Out(MakeGridKey(10, 100, 200)));
}

TEST_F(IndexCullTest, WithoutWorldTreeItIsTheSizeTest) {
  TileCullFrame plain(kSubway);
  plain.SetZoom(12.5f);
  plain.param().SetCamera(camera_.Get());
  for (float minimum : {0.0f, 0.01f, 10.0f}) {
    plain.settings.minTileSize = minimum;
    cull_.RebuildIndexView(&plain.param());
    EXPECT_FALSE(cull_.IsIndexComplete());
    const GridKey key = Full(MakeGridKey(10, 100, 200));
    // The two answers are compared with each other, so the test holds whatever size the tile has
    // at each minimum.
    EXPECT_EQ(cull_.IsTileTooSmall(&plain.param(), key), cull_.IsKeyFilteredOut(&plain.param(), key)) << minimum;
  }
}

TEST_F(IndexCullTest, TheRebuiltGroupHoldsTheListedKeysOfTheCovering) {
  culltest::ViewPose pose;
  pose.targetX = kTargetX;
  pose.targetY = kTargetY;
  pose.zoom = 12.0;
  frame_.world.Show(pose, kSubway);
  frame_.SetZoom(12.0f);
  frame_.param().SetCamera(camera_.Get());

  // The root has no index yet: every key of the covering.
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  const std::vector<uint64_t> all = frame_.GroupKeys();
  // Two keys are the least that lets one be listed and still leaves another for the exclusion
  // check at the end.
  ASSERT_GE(all.size(), 2u);

  IndexBuilder index;
  // The index lists bare keys, so data type and style level are masked off the group's key.
  index.Entry(10, {all[1] & maco::kBareGridKeyMask}, NearTarget());
  Attach(Root(), index);
  frame_.world.NextFrame(1);
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{all[1]}));

  // A still map keeps the group and the index view.
  index.resource_->SetExclusion(true);
  frame_.states()->SetInt(maco::kIntStateMapStateFrames, 2);
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  EXPECT_EQ(frame_.GroupKeys(), (std::vector<uint64_t>{all[1]}));
  EXPECT_FALSE(cull_.IsExclusionMode());

  frame_.states()->SetInt(maco::kIntStateMapStateFrames, 1);
  EXPECT_TRUE(cull_.DoVisit(&frame_.param()));
  std::vector<uint64_t> rest = all;
  rest.erase(rest.begin() + 1);
  // Exclusion now removes just the listed key, and the others keep the order of the covering.
  EXPECT_EQ(frame_.GroupKeys(), rest);
}

}  // namespace
