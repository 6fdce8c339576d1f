// The spatial index walk: leaves in the view volume, finer index tiles
// followed breadth first and asked for when missing, completeness.
#include "map_base/core/index/index_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/index/index_constants.h"
#include "map_base/core/index/index_node.h"
#include "map_base/core/index/index_resource.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "render/framework/resource_state.h"

namespace {

using vitrel::AABBox3d;
using vitrel::SmartPtr;
using vitrel::Vector3d;

// 2 to the power 28, so the octree's halved edges and the sizes derived below are exact doubles.
constexpr double kTreeWorld = 268435456.0;

// All boxes made here share the height range 0 to 10, so only x and y decide whether two of them
// meet.
AABBox3d TreeBox(double x0, double y0, double x1, double y1) {
  return AABBox3d(Vector3d(x0, y0, 0.0), Vector3d(x1, y1, 10.0));
}

// A tile that is not ready keeps its initial state; a ready one skips loading and is marked
// complete by hand. Its height range encloses that of TreeBox.
SmartPtr<maco::IndexResource> TreeTile(bool ready) {
  auto tile = vitrel::MakeSmart<maco::IndexResource>(Vector3d(0, 0, -1000), Vector3d(kTreeWorld, kTreeWorld, 1000));
  if (ready) tile->SetState(vitrel::kTileComplete);
  return tile;
}

// A leaf with a node id, or an entry that names the finer tile `child`.
SmartPtr<maco::IndexNode> TreeNode(const AABBox3d& box, int64_t node_id, int64_t child = 0) {
  auto node = vitrel::MakeSmart<maco::IndexNode>();
  node->SetBox(box);
  node->SetNodeId(node_id);
  node->SetChildIndexId(child);
  return node;
}

std::vector<int64_t> TreeIds(const std::vector<const maco::IndexNode*>& leaves) {
  std::vector<int64_t> ids;
  for (const maco::IndexNode* leaf : leaves) ids.push_back(leaf->GetNodeId());
  return ids;
}

TEST(IndexTreeTest, WalkCollectsLeavesInViewAndFollowsFinerTilesOnceLoaded) {
  maco::IndexTree tree;
  SmartPtr<maco::IndexResource> root = TreeTile(true);
  root->AddIndexNode(TreeNode(TreeBox(100, 100, 200, 200), 1).Get());
  root->AddIndexNode(TreeNode(TreeBox(5000, 5000, 5100, 5100), 2).Get());      // out of view
  root->AddIndexNode(TreeNode(TreeBox(300, 300, 400, 400), 0, 77).Get());      // names tile 77
  root->AddIndexNode(TreeNode(TreeBox(6000, 6000, 6100, 6100), 0, 88).Get());  // out of view
  tree.SetRoot(root.Get());
  std::vector<uint64_t> asked;
  SmartPtr<maco::IndexResource> child = TreeTile(false);
  // The entry's own box must reach the factory, and 300 is the left edge of the entry for tile 77.
  // The child it returns is not ready yet, so the tree knows the tile but cannot read it.
  tree.SetFactory([&](uint64_t key, const AABBox3d& box) {
    asked.push_back(key);
    EXPECT_DOUBLE_EQ(300.0, box.minimum.x);
    return child;
  });
  const AABBox3d view = TreeBox(0, 0, 1000, 1000);

  std::vector<const maco::IndexNode*> leaves;
  // False means incomplete, not empty: what is loaded is still handed out, here leaf 1.
  EXPECT_FALSE(tree.Walk(view, &leaves)) << "tile 77 is not there yet";
  EXPECT_EQ(std::vector<int64_t>({1}), TreeIds(leaves));
  EXPECT_EQ(std::vector<uint64_t>({77}), asked) << "only the tile an entry in view names is asked for";
  EXPECT_EQ(child.Get(), tree.FindChild(77));

  leaves.clear();
  // The unready child is now registered under 77, so this walk finds it and leaves the factory
  // alone.
  EXPECT_FALSE(tree.Walk(view, &leaves)) << "asked for, not loaded";
  EXPECT_EQ(1u, asked.size()) << "asked for once";

  // Nodes go in before the state says parsed. Leaf 3 lies in the view, leaf 4 starts at 2000, past
  // the view's edge of 1000.
  child->AddIndexNode(TreeNode(TreeBox(310, 310, 320, 320), 3).Get());
  child->AddIndexNode(TreeNode(TreeBox(2000, 2000, 2010, 2010), 4).Get());
  child->SetState(vitrel::kTileExpanded);
  tree.Update(nullptr);
  ASSERT_TRUE(child->IsReady()) << "a parsed tile completes with the tree's step";
  leaves.clear();
  EXPECT_TRUE(tree.Walk(view, &leaves));
  EXPECT_EQ(std::vector<int64_t>({1, 3}), TreeIds(leaves)) << "the root's leaves, then the finer tile's";
}

TEST(IndexTreeTest, WithoutALoadedRootNothingIsCollected) {
  maco::IndexTree tree;
  std::vector<const maco::IndexNode*> leaves;
  EXPECT_FALSE(tree.Walk(TreeBox(0, 0, kTreeWorld, kTreeWorld), &leaves));
  SmartPtr<maco::IndexResource> root = TreeTile(false);
  // The leaf lies in the view, so the empty result below comes from the root's state and not from
  // its content.
  root->AddIndexNode(TreeNode(TreeBox(1, 1, 2, 2), 5).Get());
  tree.SetRoot(root.Get());
  EXPECT_FALSE(tree.Walk(TreeBox(0, 0, kTreeWorld, kTreeWorld), &leaves));
  EXPECT_TRUE(leaves.empty());
  // An empty loaded index is complete and has no leaves.
  tree.SetRoot(TreeTile(true).Get());
  EXPECT_TRUE(tree.Walk(TreeBox(0, 0, kTreeWorld, kTreeWorld), &leaves));
  EXPECT_TRUE(leaves.empty());
}

TEST(IndexTreeTest, TilesThatNameEachOtherAreVisitedOnce) {
  maco::IndexTree tree;
  SmartPtr<maco::IndexResource> root = TreeTile(true);
  SmartPtr<maco::IndexResource> a = TreeTile(true);
  SmartPtr<maco::IndexResource> b = TreeTile(true);
  // Two entries name tile 1, tile 1 names tile 2, and tile 2 names tile 1 again. Without a record
  // of visited tiles, leaf 10 would be collected twice and the walk would not end.
  root->AddIndexNode(TreeNode(TreeBox(0, 0, 10, 10), 0, 1).Get());
  root->AddIndexNode(TreeNode(TreeBox(0, 0, 10, 10), 0, 1).Get());
  a->AddIndexNode(TreeNode(TreeBox(0, 0, 10, 10), 0, 2).Get());
  a->AddIndexNode(TreeNode(TreeBox(1, 1, 2, 2), 10).Get());
  b->AddIndexNode(TreeNode(TreeBox(0, 0, 10, 10), 0, 1).Get());
  b->AddIndexNode(TreeNode(TreeBox(1, 1, 2, 2), 20).Get());
  tree.SetRoot(root.Get());
  tree.AddChild(1, a.Get());
  tree.AddChild(2, b.Get());
  std::vector<const maco::IndexNode*> leaves;
  EXPECT_TRUE(tree.Walk(TreeBox(0, 0, 100, 100), &leaves));
  EXPECT_EQ(std::vector<int64_t>({10, 20}), TreeIds(leaves));
}

TEST(IndexTreeTest, AnExpiredTileIsReplacedOnceItsFreshDataIsLoaded) {
  loadtest::LoadView view;
  auto source = vitrel::MakeSmart<gridtest::TestSource>(view.Framework(), nullptr, maco::kIndexDataTypeSeniorIndoor);
  auto attributes = vitrel::MakeSmart<maco::TileSourceAttr>();
  source->SetAttribute(attributes.Get());
  // Old and fresh tiles share grid key 1, by which the tree pairs them. A fresh tile starts with
  // version 0, and a batch version of 0 does not expire, so it is not replaced in turn while it
  // loads.
  auto tile_of = [&](bool ready, int32_t version) {
    SmartPtr<maco::IndexResource> tile = TreeTile(ready);
    tile->SetOwnerSource(source.Get());
    tile->SetDataType(maco::kIndexDataTypeSeniorIndoor);
    tile->SetGridKey(1);
    tile->SetBatchVersion(version);
    return tile;
  };
  maco::IndexTree tree;
  SmartPtr<maco::IndexResource> old_root = tile_of(true, 5);
  old_root->AddIndexNode(TreeNode(TreeBox(0, 0, 10, 10), 1).Get());
  tree.SetRoot(old_root.Get());
  std::vector<SmartPtr<maco::IndexResource>> made;
  tree.SetFactory([&](uint64_t key, const AABBox3d&) {
    EXPECT_EQ(1u, key);
    made.push_back(tile_of(false, 0));
    return made.back();
  });
  const AABBox3d view_box = TreeBox(0, 0, 100, 100);
  // Also demands a complete walk each time, so a pending replacement must not make the tree look
  // unfinished.
  auto ids = [&] {
    std::vector<const maco::IndexNode*> leaves;
    EXPECT_TRUE(tree.Walk(view_box, &leaves));
    return TreeIds(leaves);
  };

  attributes->SetDataVersion(maco::kIndexDataTypeSeniorIndoor, 5);
  tree.Update(nullptr);
  EXPECT_TRUE(made.empty()) << "current data stays";

  attributes->SetDataVersion(maco::kIndexDataTypeSeniorIndoor, 6);
  // The second step meets the same expired root; the pending replacement is what keeps it from
  // calling the factory again.
  tree.Update(nullptr);
  tree.Update(nullptr);
  ASSERT_EQ(1u, made.size()) << "asked for again once";
  EXPECT_EQ(made[0].Get(), tree.FindReplacement(1));
  EXPECT_TRUE(made[0]->IsReplacement());
  EXPECT_EQ(old_root.Get(), tree.GetRoot());
  EXPECT_EQ(std::vector<int64_t>({1}), ids()) << "the old tile serves while the fresh one loads";

  // Plays the load by hand: node and version are in place before the state changes, because the
  // next step completes the tile and swaps it in at once. Version 6 equals the stored one, so the
  // last step finds nothing expired.
  made[0]->AddIndexNode(TreeNode(TreeBox(0, 0, 10, 10), 2).Get());
  made[0]->SetBatchVersion(6);
  made[0]->SetState(vitrel::kTileExpanded);
  tree.Update(nullptr);
  EXPECT_EQ(made[0].Get(), tree.GetRoot());
  EXPECT_EQ(nullptr, tree.FindReplacement(1));
  EXPECT_EQ(std::vector<int64_t>({2}), ids());
  tree.Update(nullptr);
  EXPECT_EQ(1u, made.size()) << "the fresh tile is current";
}

TEST(IndexTreeTest, OctreeQueryFindsExactlyTheNodesWhoseBoxesMeetTheVolume) {
  std::mt19937 rng(86);
  std::uniform_real_distribution<double> where(0.0, kTreeWorld);
  std::uniform_real_distribution<double> size(1.0, kTreeWorld / 64);
  SmartPtr<maco::IndexResource> tile = TreeTile(true);
  std::vector<SmartPtr<maco::IndexNode>> nodes;
  for (int64_t i = 1; i <= 400; ++i) {
    const double x = where(rng);
    const double y = where(rng);
    // Some boxes larger than any octant stay high in the tree.
    const double side = i % 50 == 0 ? kTreeWorld / 2 : size(rng);
    // Eight of the 400 boxes have an edge of half the world, and a box near the far edge may reach
    // past the world, so a query cannot rely on cells alone.
    nodes.push_back(TreeNode(TreeBox(x, y, x + side, y + side), i));
    tile->AddIndexNode(nodes.back().Get());
  }
  for (int q = 0; q < 20; ++q) {
    const double x = where(rng);
    const double y = where(rng);
    const double side = size(rng) * 4;
    const AABBox3d volume = TreeBox(x, y, x + side, y + side);
    std::vector<const maco::IndexNode*> found;
    maco::QueryIndexOctree(tile->GetOctree(), volume, &found);
    std::vector<int64_t> got = TreeIds(found);
    std::vector<int64_t> want;
    // Nodes are tested one by one in order of id, so want is sorted already. Comparing whole
    // vectors also catches a node found twice.
    for (const auto& node : nodes) {
      if (maco::IndexBoxesMeet(node->GetBox(), volume)) want.push_back(node->GetNodeId());
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(want, got) << "query " << q;
  }
}

TEST(IndexTreeTest, LeafKeysAreNodeIdsOrTheBlockKeysOfTheLeafsLevel) {
  auto by_id = TreeNode(TreeBox(0, 0, 1, 1), 42);
  auto block = TreeNode(TreeBox(0, 0, 1, 1), 0);
  block->SetLevel(17);
  block->AddKey(17, 1001);
  block->AddKey(17, 1002);
  block->AddKey(15, 9);  // a coarser level's ancestor: not a data tile here
  auto again = TreeNode(TreeBox(0, 0, 1, 1), 42);
  std::vector<uint64_t> keys;
  // Covers an id, a block, a repeated id and a null entry. Node id 0 sends the block to its level
  // map, where only the two keys of its own level 17 count; the second 42 is dropped and the null
  // skipped.
  maco::CollectIndexLeafKeys({by_id.Get(), block.Get(), again.Get(), nullptr}, &keys);
  EXPECT_EQ(std::vector<uint64_t>({42, 1001, 1002}), keys);
}

}  // namespace
