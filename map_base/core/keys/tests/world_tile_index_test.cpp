/*
 * Checks the spatial index over world tiles: the two geometric tests it relies on, box against
 * frustum and box against ray, then the octree that files items by their boxes, and last the
 * resource that owns the entries. Items point to entries without owning them, so the octree
 * fixture keeps the entries alive beside the tree. Query results are compared as sorted pointer
 * lists, which leaves the order of a traversal open.
 */
#include "map_base/core/keys/world_tile_index.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "render/math/camera.h"

namespace {

using maco::WorldIndexEntry;
using maco::WorldIndexItem;
using maco::WorldIndexOctree;
using vitrel::AABBox3d;
using vitrel::Vector3d;

AABBox3d Box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return AABBox3d(Vector3d(x0, y0, z0), Vector3d(x1, y1, z1));
}

// A camera at (0, 0, 1000) looking down -z with a 90-degree square view,
// near 1 and far 2000: at the ground it sees [-1000, 1000] in x and y.
vitrel::Frustum DownFrustum() {
  vitrel::Camera camera;
  camera.LookAt(vitrel::Vector3f(0, 0, 1000), vitrel::Vector3f(0, 0, 0), vitrel::Vector3f(0, 1, 0));
  camera.SetPerspective(static_cast<float>(M_PI / 2), 1.0f, 1.0f, 2000.0f);
  camera.UpdateMatrices();
  return camera.GetFrustum();
}

// At the ground the view ends at x = 1000, so a box from 900 to 1100 crosses its side plane and
// one from 1200 lies beyond it.
TEST(WorldIndexTest, TheFrustumBoxTestTellsInsideCrossingAndOutside) {
  const vitrel::Frustum frustum = DownFrustum();
  EXPECT_EQ(maco::kBoxInside, maco::FrustumBoxTest(frustum, Box(-10, -10, -10, 10, 10, 10)));
  EXPECT_EQ(maco::kBoxIntersects, maco::FrustumBoxTest(frustum, Box(900, -10, -10, 1100, 10, 10)));
  EXPECT_EQ(maco::kBoxOutside, maco::FrustumBoxTest(frustum, Box(1200, -10, -10, 1400, 10, 10)));
  // Behind the eye.
  EXPECT_EQ(maco::kBoxOutside, maco::FrustumBoxTest(frustum, Box(-10, -10, 1100, 10, 10, 1200)));
}

// A slope of 0.05 reaches y = 0.5 at x = 10 and is inside the box, while 0.5 is already at y = 5
// there. A direction with a zero component never crosses that pair of planes, so the origin itself
// has to lie between them: x = 15 does, x = 25 does not.
TEST(WorldIndexTest, TheRayMeetsBoxesAheadOfItsOrigin) {
  const AABBox3d box = Box(10, -1, -1, 20, 1, 1);
  struct Case {
    const char* name;
    Vector3d origin;
    Vector3d direction;
    bool meets;
  };
  const Case cases[] = {
      {"ahead", {0, 0, 0}, {1, 0, 0}, true},
      {"behind", {0, 0, 0}, {-1, 0, 0}, false},
      {"slanted hit", {0, 0, 0}, {1, 0.05, 0}, true},
      {"slanted miss", {0, 0, 0}, {1, 0.5, 0}, false},
      {"parallel inside the slab", {15, -5, 0}, {0, 1, 0}, true},
      {"parallel outside the slab", {25, -5, 0}, {0, 1, 0}, false},
      {"almost parallel", {15, -5, 0}, {1e-9, 1, 0}, true},
      {"from inside", {15, 0, 0}, {0, 0, 1}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.meets, maco::RayMeetsBox(c.origin, c.direction, box)) << c.name;
}

class WorldIndexOctreeTest : public ::testing::Test {
 protected:
  WorldIndexOctreeTest() : tree_(Box(-4096, -4096, -4096, 4096, 4096, 4096)) {
    for (int i = 0; i < 4; ++i) entries_.push_back(std::make_unique<WorldIndexEntry>());
  }

  // The depth limits how many levels an item may sink; with 1 it stops in a child of the root.
  void Insert(const AABBox3d& box, int entry, int32_t depth = 8) {
    tree_.Insert(WorldIndexItem{box, entries_[entry].get()}, depth);
  }
  // Sorted by address, as Of() does, so that two lists of the same entries compare equal.
  static std::vector<const WorldIndexEntry*> Entries(const std::vector<const WorldIndexItem*>& items) {
    std::vector<const WorldIndexEntry*> out;
    for (const WorldIndexItem* item : items) out.push_back(item->entry);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<const WorldIndexEntry*> Of(std::vector<int> indexes) {
    std::vector<const WorldIndexEntry*> out;
    for (int i : indexes) out.push_back(entries_[i].get());
    std::sort(out.begin(), out.end());
    return out;
  }

  WorldIndexOctree tree_;
  std::vector<std::unique_ptr<WorldIndexEntry>> entries_;
};

// An item stays at the root if no octant holds it whole, and also if it lies outside the root box,
// so nothing is dropped. GetItemCount covers the whole subtree and GetItems the node alone: the
// upper octant counts entries 0 and 2 but stores just 2, because 0 sank deeper. Child 7 is the
// octant with high x, y and z; child 0 received nothing and does not exist.
TEST_F(WorldIndexOctreeTest, ItemsGoToTheDeepestOctantThatHoldsThemAndAreCountedOnTheWay) {
  Insert(Box(100, 100, 100, 110, 110, 110), 0);     // deep in the upper octant
  Insert(Box(-10, -10, -10, 10, 10, 10), 1);        // crosses the middle: root
  Insert(Box(100, 100, 100, 110, 110, 110), 2, 1);  // depth-limited
  Insert(Box(5000, 0, 0, 5100, 10, 10), 3);         // outside the root
  EXPECT_EQ(4u, tree_.GetItemCount());
  EXPECT_EQ(2u, tree_.GetItems().size());
  const WorldIndexOctree* upper = tree_.GetChild(7);
  ASSERT_NE(nullptr, upper);
  EXPECT_EQ(2u, upper->GetItemCount());
  ASSERT_EQ(1u, upper->GetItems().size());
  EXPECT_EQ(entries_[2].get(), upper->GetItems()[0].entry);
  EXPECT_EQ(nullptr, tree_.GetChild(0));
  EXPECT_EQ(Box(0, 0, 0, 4096, 4096, 4096).maximum.x, upper->GetBox().maximum.x);
  EXPECT_EQ(0.0, upper->GetBox().minimum.y);
}

TEST_F(WorldIndexOctreeTest, TheFrustumQueryKeepsItemsInTheQueryBoxAndTheFrustum) {
  Insert(Box(100, 100, 0, 110, 110, 10), 0);      // seen
  Insert(Box(-10, -10, -10, 10, 10, 10), 1);      // seen, at the root
  Insert(Box(1500, 1500, 0, 1510, 1510, 10), 2);  // outside the frustum
  Insert(Box(-600, 500, 0, -590, 510, 10), 3);    // in the frustum, outside the query box
  const vitrel::Frustum frustum = DownFrustum();
  std::vector<const WorldIndexItem*> items;
  tree_.QueryFrustum(frustum, Box(-500, -2000, -100, 2000, 2000, 100), items);
  EXPECT_EQ(Of({0, 1}), Entries(items));

  WorldIndexOctree empty(Box(-1, -1, -1, 1, 1, 1));
  // Cleared first, so that the check below speaks for the empty tree alone.
  items.clear();
  empty.QueryFrustum(frustum, Box(-500, -500, -500, 500, 500, 500), items);
  EXPECT_TRUE(items.empty());
}

// The ray does not stop at its first hit: entry 1 lies behind entry 0 and is returned as well.
// Entry 2 is 500 units off to the side.
TEST_F(WorldIndexOctreeTest, TheRayQueryKeepsTheItemsAlongTheRay) {
  Insert(Box(100, -5, -5, 110, 5, 5), 0);
  Insert(Box(2000, -5, -5, 2010, 5, 5), 1);
  Insert(Box(100, 500, -5, 110, 510, 5), 2);
  Insert(Box(-300, -5, -5, -200, 5, 5), 3);  // behind the origin
  std::vector<const WorldIndexItem*> items;
  tree_.QueryRay(Vector3d(0, 0, 0), Vector3d(1, 0, 0), items);
  EXPECT_EQ(Of({0, 1}), Entries(items));
}

TEST(WorldIndexResourceTest, EntriesStayWithTheResource) {
  vitrel::SmartPtr<maco::WorldIndexResource> resource = vitrel::MakeSmart<maco::WorldIndexResource>();
  auto entry = std::make_unique<WorldIndexEntry>();
  entry->level = 10;
  entry->keys[10].insert(maco::MakeGridKey(10, 1, 2));
  // The move hands ownership to the resource and leaves entry null, so from here on the entry is
  // read through the returned pointer. Adding entries builds no octree, as the last check shows.
  const WorldIndexEntry* kept = resource->AddEntry(std::move(entry));
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(10, kept->level);
  EXPECT_EQ(nullptr, resource->AddEntry(nullptr));
  EXPECT_FALSE(resource->IsExclusion());
  EXPECT_EQ(nullptr, resource->GetOctree());
}

}  // namespace
