/*
 * Checks how SceneNode keeps its children: sort order, search by id, reference counts and parent
 * pointers. Nodes come from MakeNode with one reference owned by their creator. AddChildren
 * releases that reference once the parent holds its own, while SmartPtr::Adopt takes it over for
 * nodes the test keeps. kRefCountBias is therefore the count expected with a single holder, and
 * kRefCountBias + 1 the count with two.
 */
#include "render/scene/scene_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using vitrel::kRefCountBias;
using vitrel::SceneNode;
using vitrel::SmartPtr;

// Counts the nodes destroyed.
struct CountedNode : SceneNode {
  explicit CountedNode(int* destroyed = nullptr) : destroyed_(destroyed) {}
  ~CountedNode() override {
    if (destroyed_) ++*destroyed_;
  }
  // Borrowed pointer: the counter must outlive the node, and null turns counting off.
  int* destroyed_;
};

// The caller owns the one reference of the returned node and must either Release it or pass it to
// SmartPtr::Adopt, otherwise the node leaks.
SceneNode* MakeNode(int32_t id, float order, int* destroyed = nullptr) {
  SceneNode* node = new CountedNode(destroyed);
  node->SetId(id);
  node->SetOrder(order);
  return node;
}

// Adds children with the given (id, order) pairs, handing each creator
// reference to the parent.
void AddChildren(SceneNode* parent, const std::vector<std::pair<int32_t, float>>& children) {
  for (const auto& c : children) {
    SceneNode* node = MakeNode(c.first, c.second);
    parent->AddChild(node);
    node->Release();
  }
}

std::vector<int32_t> ChildIds(const SceneNode& node) {
  std::vector<int32_t> ids;
  for (size_t i = 0; i < node.GetChildCount(); ++i) ids.push_back(node.GetChild(i)->GetId());
  return ids;
}

TEST(SceneNodeTest, SortChildrenByModeIsStable) {
  struct Case {
    int32_t mode;
    size_t count;  // children, orders cycling 3, 1, 2 (ids in insertion order)
    bool expect_sorted;
  };
  // Mode 1 sorts ascending, mode 2 descending, and modes 3 and 0 keep insertion order. For six
  // children the orders are 3, 1, 2, 3, 1, 2, so mode 1 gives ids 1, 4, 2, 5, 0, 3 and mode 2
  // gives 0, 3, 2, 5, 1, 4. The repeated orders are what make an unstable sort show.
  const Case cases[] = {{1, 6, true},
                        {2, 6, true},
                        {3, 6, false},
                        {0, 6, false},
                        // long enough for the out-of-place sort
                        {1, 90, true},
                        {2, 90, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " count " << c.count);
    SmartPtr<SceneNode> parent = SmartPtr<SceneNode>::Adopt(MakeNode(0, 0));
    parent->SetSortMode(c.mode);
    const float orders[] = {3, 1, 2};
    std::vector<std::pair<int32_t, float>> children;
    for (size_t i = 0; i < c.count; ++i) children.push_back({static_cast<int32_t>(i), orders[i % 3]});
    AddChildren(parent.Get(), children);
    ASSERT_TRUE(parent->AreChildrenDirty());

    parent->SortChildren(false);
    // The dirty flag must clear even in the modes that leave the order alone.
    EXPECT_FALSE(parent->AreChildrenDirty());
    std::vector<std::pair<int32_t, float>> expected = children;
    if (c.expect_sorted) {
      std::stable_sort(expected.begin(), expected.end(), [&c](const auto& a, const auto& b) {
        return c.mode == 1 ? a.second < b.second : a.second > b.second;
      });
    }
    std::vector<int32_t> expected_ids;
    for (const auto& e : expected) expected_ids.push_back(e.first);
    EXPECT_EQ(ChildIds(*parent), expected_ids);
  }
}

TEST(SceneNodeTest, SortChildrenRecursesAndOnlySortsDirtyOrForcedNodes) {
  SmartPtr<SceneNode> root = SmartPtr<SceneNode>::Adopt(MakeNode(0, 0));
  AddChildren(root.Get(), {{1, 0}});
  SceneNode* child = root->GetChild(0);
  AddChildren(child, {{10, 2}, {11, 1}});
  // Called on the root only, so the child is sorted through recursion. No sort mode is set, which
  // makes 11 (order 1) before 10 (order 2) a check of the ascending default too.
  root->SortChildren(false);
  EXPECT_EQ(ChildIds(*child), (std::vector<int32_t>{11, 10}));
  EXPECT_FALSE(child->AreChildrenDirty());

  // A changed order alone does not dirty the list: only a forced sort sees it.
  child->GetChild(0)->SetOrder(5);
  root->SortChildren(false);
  EXPECT_EQ(ChildIds(*child), (std::vector<int32_t>{11, 10}));
  // Node 11 now has order 5 against 2 for node 10, so the forced sort swaps them.
  child->SortChildren(true);
  EXPECT_EQ(ChildIds(*child), (std::vector<int32_t>{10, 11}));
}

TEST(SceneNodeTest, FindChildByIdIsDepthFirst) {
  SmartPtr<SceneNode> root = SmartPtr<SceneNode>::Adopt(MakeNode(0, 0));
  AddChildren(root.Get(), {{1, 0}, {7, 0}});
  SceneNode* first = root->GetChild(0);
  // A second 7 below node 1: the deep search must return it ahead of the root's own child 7,
  // because node 1 is visited with its subtree first.
  AddChildren(first, {{7, 0}, {8, 0}});

  SmartPtr<SceneNode> direct = root->FindChildById(7, false);
  EXPECT_EQ(direct.Get(), root->GetChild(1));
  EXPECT_EQ(root->FindChildById(8, false).Get(), nullptr);

  SmartPtr<SceneNode> deep = root->FindChildById(7, true);
  EXPECT_EQ(deep.Get(), first->GetChild(0));
  EXPECT_EQ(deep->GetRefCount(), kRefCountBias + 1);  // the parent's and ours
  EXPECT_EQ(root->FindChildById(8, true).Get(), first->GetChild(1));
  EXPECT_EQ(root->FindChildById(99, true).Get(), nullptr);
}

TEST(SceneNodeTest, ChildrenAreHeldAndReleased) {
  int destroyed = 0;
  SceneNode* parent = MakeNode(0, 0, &destroyed);
  SceneNode* a = MakeNode(1, 0, &destroyed);
  SceneNode* b = MakeNode(2, 0, &destroyed);
  SceneNode* stranger = MakeNode(3, 0, &destroyed);
  parent->AddChild(a);
  parent->AddChild(b);
  parent->AddChild(nullptr);
  EXPECT_EQ(parent->GetChildCount(), 2u);
  EXPECT_EQ(a->GetParent(), parent);
  EXPECT_EQ(a->GetRefCount(), kRefCountBias + 1);

  parent->RemoveChild(stranger);  // not a child: nothing changes
  parent->RemoveChild(nullptr);
  EXPECT_EQ(parent->GetChildCount(), 2u);
  EXPECT_EQ(stranger->GetRefCount(), kRefCountBias);

  parent->RemoveChild(a);
  EXPECT_EQ(ChildIds(*parent), std::vector<int32_t>{2});
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(a->GetRefCount(), kRefCountBias);

  b->Release();  // only the parent holds b now
  stranger->Release();
  a->Release();
  // These two are stranger and a; b is still held by the parent.
  EXPECT_EQ(destroyed, 2);
  parent->Release();  // releases b
  EXPECT_EQ(destroyed, 4);
}

TEST(SceneNodeTest, RemovingFromAnOldParentKeepsTheNewParent) {
  SmartPtr<SceneNode> first = SmartPtr<SceneNode>::Adopt(MakeNode(0, 0));
  SmartPtr<SceneNode> second = SmartPtr<SceneNode>::Adopt(MakeNode(1, 0));
  SmartPtr<SceneNode> child = SmartPtr<SceneNode>::Adopt(MakeNode(2, 0));
  first->AddChild(child.Get());
  second->AddChild(child.Get());
  EXPECT_EQ(child->GetParent(), second.Get());
  // The first parent drops its reference but must leave the parent pointer alone, since that
  // already names the second.
  first->RemoveChild(child.Get());
  EXPECT_EQ(child->GetParent(), second.Get());
  second->RemoveAllChildren();
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(child->GetRefCount(), kRefCountBias);
}

}  // namespace
