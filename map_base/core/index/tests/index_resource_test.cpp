/*
 * Checks how an octree places, counts and releases index nodes, and how index resources expire and
 * change state. The octree tests insert boxes through one fixture helper and read back which tree
 * node took each element, along with subtree counts, content boxes and reference counts. The
 * resource tests work indirectly: a resource reaches versions and request times through its
 * source, so a test changes attributes_ and then asks the resource. State changes run through
 * Update, which compares the resource's stamp with the version of a cache registered at the
 * loader.
 */
#include "map_base/core/index/index_resource.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/index/index_constants.h"
#include "map_base/core/index/index_octree.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "render/framework/resource_state.h"

namespace {

using vitrel::SmartPtr;
using vitrel::Vector3d;

// A power of two, so halved cell edges stay exact: 512 at depth 1, 256 at depth 2 and 1 at depth
// 10.
constexpr double kOctreeWorld = 1024.0;

SmartPtr<maco::IndexNode> OctreeNodeWithBox(const Vector3d& minimum, const Vector3d& maximum) {
  auto node = vitrel::MakeSmart<maco::IndexNode>();
  node->SetBox(vitrel::AABBox3d(minimum, maximum));
  return node;
}

class IndexOctreeTest : public ::testing::Test {
 protected:
  IndexOctreeTest() { tree_.Build(Vector3d(0, 0, 0), Vector3d(kOctreeWorld, kOctreeWorld, kOctreeWorld), 10); }
  // The raw pointer is taken before the move empties the unique_ptr. Reading it after the insert
  // needs a built tree, which keeps the element; the constructor sees to that.
  maco::IndexOctreeNode* Insert(const SmartPtr<maco::IndexNode>& node) {
    auto element = std::make_unique<maco::IndexOctreeElement>(node.Get());
    maco::IndexOctreeElement* raw = element.get();
    tree_.Insert(std::move(element));
    return raw->GetOwner();
  }
  maco::IndexOctree tree_;
};

TEST_F(IndexOctreeTest, LargeElementsStayAtTheRootAndCentreTiesGoToChildZero) {
  // Larger than half the world on x only.
  maco::IndexOctreeNode* owner = Insert(OctreeNodeWithBox(Vector3d(0, 0, 0), Vector3d(600, 10, 10)));
  // The x extent of 600 exceeds the child edge of 512, so the small y and z extents do not help it
  // down.
  EXPECT_EQ(owner, tree_.GetRoot());
  // Centre exactly on the root's centre, too wide for a grandchild: every
  // tie takes the lower half.
  owner = Insert(OctreeNodeWithBox(Vector3d(362, 362, 362), Vector3d(662, 662, 662)));
  // An edge of 300 fits a cell of 512 but not one of 256, so the element stops at depth 1. Its
  // centre is (362 + 662) / 2 = 512 on each axis.
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->GetParent(), tree_.GetRoot());
  EXPECT_EQ(tree_.GetRoot()->GetChild(0), owner);
  EXPECT_EQ(owner->GetCellBox().maximum.x, 512.0);
  // The content box covers what sticks out of the cell.
  EXPECT_EQ(owner->GetContentBox().maximum.x, 662.0);
  // A subtree count takes in the node's own elements as well as those below: one at the root plus
  // one in child zero.
  EXPECT_EQ(tree_.GetRoot()->GetSubtreeCount(), 2);
}

TEST_F(IndexOctreeTest, TinyElementsDescendToTheMaximumDepthCountingOnTheWay) {
  // An edge of 0.1 would fit cells far smaller than 1, so only the depth limit ends the descent.
  const SmartPtr<maco::IndexNode> tiny = OctreeNodeWithBox(Vector3d(1000, 1, 1000), Vector3d(1000.1, 1.1, 1000.1));
  maco::IndexOctreeNode* owner = Insert(tiny);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->GetDepth(), 10);
  int32_t levels = 0;
  // Climbs from the owner to the root, since one insert has to update the count and content box of
  // each ancestor too.
  for (const maco::IndexOctreeNode* node = owner; node != nullptr; node = node->GetParent()) {
    EXPECT_EQ(node->GetSubtreeCount(), 1);
    EXPECT_LE(node->GetContentBox().minimum.x, 1000.0);
    EXPECT_GE(node->GetContentBox().maximum.y, 1.1);
    if (node->GetParent() != nullptr) {
      // One child per level, the one that holds the element's centre.
      EXPECT_EQ(node->GetParent()->GetChild(node->GetParent()->ChildIndexOf(tiny->GetBox())), node);
      int32_t made = 0;
      for (int32_t i = 0; i < maco::kIndexOctreeChildren; ++i) made += node->GetParent()->GetChild(i) ? 1 : 0;
      EXPECT_EQ(made, 1);
    }
    ++levels;
  }
  // Depths 10 down to 0, both ends included.
  EXPECT_EQ(levels, 11);
  EXPECT_EQ(owner->GetElements().Count(), 1);
}

TEST_F(IndexOctreeTest, RebuildingFreesTheElementsAndReleasesTheirNodes) {
  const SmartPtr<maco::IndexNode> node = OctreeNodeWithBox(Vector3d(1, 1, 1), Vector3d(2, 2, 2));
  const int32_t alone = node->GetRefCount();
  Insert(node);
  // The same node again is not merged: each insert brings its own element with its own reference,
  // hence alone + 2.
  Insert(node);
  EXPECT_EQ(node->GetRefCount(), alone + 2);
  tree_.Build(Vector3d(0, 0, 0), Vector3d(1, 1, 1), 4);
  EXPECT_EQ(node->GetRefCount(), alone);
  EXPECT_EQ(tree_.GetRoot()->GetSubtreeCount(), 0);
  EXPECT_EQ(tree_.GetMaxDepth(), 4);
  // Without a root an insert does nothing.
  maco::IndexOctree empty;
  // The tree takes the element by unique_ptr even when it cannot store it, so the element dies and
  // gives its reference back.
  empty.Insert(std::make_unique<maco::IndexOctreeElement>(node.Get()));
  EXPECT_EQ(node->GetRefCount(), alone);
}

// ---------------------------------------------------------------------------
// Index resources.

constexpr int32_t kIndexResourceType = maco::kIndexDataTypeBuilding;

class IndexResourceTest : public ::testing::Test {
 protected:
  IndexResourceTest()
      : loader_(vitrel::MakeSmart<maco::TileLoader>(kIndexResourceType)),
        source_(vitrel::MakeSmart<gridtest::TestSource>(view_.Framework(), loader_.Get(), kIndexResourceType)),
        attributes_(vitrel::MakeSmart<maco::TileSourceAttr>()) {
    source_->SetAttribute(attributes_.Get());
  }
  SmartPtr<maco::IndexResource> Resource() {
    auto resource = vitrel::MakeSmart<maco::IndexResource>(Vector3d(0, 0, 0), Vector3d(64, 64, 64));
    resource->SetOwnerSource(source_.Get());
    resource->SetDataType(kIndexResourceType);
    return resource;
  }

  // Members are initialised in this order, and source_ is built from view_ and loader_, so those
  // two must stay ahead of it.
  loadtest::LoadView view_;
  SmartPtr<maco::TileLoader> loader_;
  SmartPtr<gridtest::TestSource> source_;
  SmartPtr<maco::TileSourceAttr> attributes_;
};

TEST_F(IndexResourceTest, BatchVersionsExpireOnlyAgainstADifferentPositiveGlobalVersion) {
  struct Case {
    int32_t batch;
    bool stored;
    uint32_t global;
    bool expired;
  };
  const Case cases[] = {
      {5, true, 6, true},  {5, true, 5, false},
      {5, true, 0, false}, {5, true, 0xFFFFFFFFu, false},  // -1 as a signed version
      {0, true, 6, false}, {5, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.batch << " vs " << c.global);
    // New attributes per row, or a version stored by one row would still be there for the row that
    // stores none.
    attributes_ = vitrel::MakeSmart<maco::TileSourceAttr>();
    source_->SetAttribute(attributes_.Get());
    if (c.stored) attributes_->SetDataVersion(kIndexResourceType, c.global);
    auto resource = Resource();
    resource->SetBatchVersion(c.batch);
    loadtest::LogCapture log;
    EXPECT_EQ(resource->IsExpired(), c.expired);
    EXPECT_EQ(log.Count("BatchVersion Expired"), c.expired ? 1u : 0u);
  }
}

TEST_F(IndexResourceTest, BatchVersionReachesTheAttachedObject) {
  auto resource = Resource();
  auto attached = Resource();
  resource->SetAttachedObject(attached.Get());
  resource->SetBatchVersion(17);
  EXPECT_EQ(attached->GetBatchVersion(), 17);
}

// Time-based expiry on an injected frame clock: 21,600 s after the request
// is the boundary, and a request stamped after the frame time is fresh (the
// unsigned difference would wrap and reload the tile every frame).
TEST_F(IndexResourceTest, TimeExpiryHasItsBoundaryAtTheIntervalAndNeverWrapsBackwards) {
  // Frame times are in milliseconds and request times in seconds: 22600000 ms is 22600 s, and
  // 22600 - 1000 = 21600 reaches the limit, while 22599999 ms is one millisecond short of it.
  struct Case {
    int64_t frame_ms;
    int32_t request_s;
    bool expired;
  };
  const Case cases[] = {
      {22600000, 1000, true}, {22599999, 1000, false},
      {1000000, 1000, false}, {999999, 1000, false},  // request one second after the frame time
      {0, 2000000000, false},
  };
  maco::IndexBaseResource resource;
  resource.SetOwnerSource(source_.Get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame_ms);
    attributes_->SetRequestDataTime(c.request_s);
    // The clock refers to the current row, so it is good only for this pass; the next pass sets a
    // new one.
    resource.SetFrameClock([&c] { return c.frame_ms; });
    loadtest::LogCapture log;
    EXPECT_EQ(resource.IsExpired(), c.expired);
    EXPECT_EQ(log.Count("Time Expired, requestDatatime = 1000, curtime = 22600, m_expireTime = 21600"),
              c.expired ? 1u : 0u);
  }
  // The frame clock of the source's framework when none is injected.
  maco::IndexBaseResource framework_clock;
  framework_clock.SetOwnerSource(source_.Get());
  attributes_->SetRequestDataTime(1000);
  view_.SetClock(22600000);
  EXPECT_TRUE(framework_clock.IsExpired());
  view_.SetClock(22599999);
  EXPECT_FALSE(framework_clock.IsExpired());
}

TEST_F(IndexResourceTest, UpdateReadiesParsedResourcesAndRequestsThoseTheCacheOutdated) {
  auto cache = vitrel::MakeSmart<maco::HttpDataObserver>(kIndexResourceType, loader_.Get(), nullptr);
  // Notify stamps the cache with this clock's time, which makes its version 50 for the stamps of
  // 50 and 49 below.
  cache->SetClock([] { return uint64_t{50}; });
  cache->Notify(kIndexResourceType, {}, 0);
  ASSERT_EQ(cache->GetVersion(), 50u);
  ASSERT_TRUE(loader_->AddProvider(cache.Get()));
  struct Case {
    const char* name;
    int32_t state;
    uint64_t stamp;
    int32_t after;
  };
  const Case cases[] = {
      {"parsed", vitrel::kTileExpanded, 0, vitrel::kTileComplete},
      {"cache not newer", vitrel::kTileRequested, 50, vitrel::kTileRequested},
      {"cache newer", vitrel::kTileRequested, 49, vitrel::kTileQueuedLocal},
      {"asks again", vitrel::kTileNeedsData, 0, vitrel::kTileQueuedLocal},
      {"parse failed", maco::kIndexStateParseFailed, 0, maco::kIndexStateParseFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resource = Resource();
    resource->SetState(c.state);
    resource->SetVersionStamp(c.stamp);
    resource->Update(nullptr);
    EXPECT_EQ(resource->GetState(), c.after);
    EXPECT_EQ(resource->IsReady(), c.after == vitrel::kTileComplete);
  }
  loader_->ReleaseProviders();
}

}  // namespace
