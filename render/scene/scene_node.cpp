/*
 * Holds a node's children by counted reference and points back to the parent with a plain pointer,
 * then recurses through the tree to sort, end a frame or search. AddChild only marks the list
 * dirty; the new child takes its place by order at the next SortChildren.
 */
#include "render/scene/scene_node.h"

#include <utility>

namespace vitrel {

SceneNode::~SceneNode() { RemoveAllChildren(); }

void SceneNode::SortChildren(bool force) {
  if (children_.empty()) return;
  if (children_dirty_ || force) {
    StableSortByKey(children_, sort_mode_, [](const SceneNode* node) { return node->order_; });
  }
  // Recurses even when this list was clean, because a child's own list may be dirty.
  for (const SmartPtr<SceneNode>& child : children_) child->SortChildren(false);
  children_dirty_ = false;
}

void SceneNode::EndFrame() {
  for (const SmartPtr<SceneNode>& child : children_) child->EndFrame();
}

void SceneNode::AddChild(SceneNode* child) {
  if (child == nullptr) return;
  child->parent_ = this;
  children_.emplace_back(child);
  children_dirty_ = true;
}

void SceneNode::RemoveChild(SceneNode* child) {
  if (child == nullptr) return;
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->Get() != child) continue;
    // A child added to another node since then has that node as its parent, and that link must
    // survive.
    if (child->parent_ == this) child->parent_ = nullptr;
    // Keeps the reference past the erase, so a final release runs once children_ is consistent
    // again.
    SmartPtr<SceneNode> removed = std::move(*it);
    children_.erase(it);
    return;
  }
}

void SceneNode::RemoveAllChildren() {
  // Taken out of the node first: releasing a child may run code that looks at
  // this node's children.
  std::vector<SmartPtr<SceneNode>> children;
  children.swap(children_);
  for (SmartPtr<SceneNode>& child : children) {
    if (child->parent_ == this) child->parent_ = nullptr;
    child.Reset();
  }
}

SmartPtr<SceneNode> SceneNode::FindChildById(int32_t id, bool recursive) const {
  for (const SmartPtr<SceneNode>& child : children_) {
    if (child->id_ == id) return child;
    if (recursive) {
      SmartPtr<SceneNode> found = child->FindChildById(id, true);
      if (found) return found;
    }
  }
  return SmartPtr<SceneNode>();
}

}  // namespace vitrel
