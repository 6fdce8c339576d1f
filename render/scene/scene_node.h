// Scene node: the element of every tree the render engine keeps per map view
// (the layout tree, the scene tree, culling and filter nodes). A node has an
// integer id, a floating-point order among its siblings, an enabled flag and
// an ordered list of children, each held with one reference.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {

class SceneNode : public RefCounted {
 public:
  // Sort modes of the children (and of a layout node's layout objects).
  static constexpr int32_t kSortAscending = 1;
  static constexpr int32_t kSortDescending = 2;

  SceneNode() = default;
  // Removes all children (releasing them).
  ~SceneNode() override;
  SceneNode(const SceneNode&) = delete;
  SceneNode& operator=(const SceneNode&) = delete;

  // When the node has children and they are dirty (or `force`), stable-sorts
  // them by order (ascending for sort mode 1, descending for 2, untouched for
  // any other mode); then sorts every child's children (not forced) and
  // clears the dirty flag.
  virtual void SortChildren(bool force);
  // End of a frame: EndFrame on every child in order.
  virtual void EndFrame();
  virtual bool IsEnabled() const { return enabled_; }
  virtual SceneNode* GetSelf() { return this; }

  // Takes a reference, sets the child's parent and appends it (null does
  // nothing). The child is not removed from a previous parent.
  void AddChild(SceneNode* child);
  // Detaches and releases the first entry equal to `child`; pointers that are
  // not children are ignored.
  void RemoveChild(SceneNode* child);
  // Detaches and releases every child.
  void RemoveAllChildren();
  // Depth-first search of the children (and with `recursive` of their
  // subtrees, each child's subtree before the next child); the first node with
  // `id`, or null.
  SmartPtr<SceneNode> FindChildById(int32_t id, bool recursive) const;

  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  float GetOrder() const { return order_; }
  void SetOrder(float order) { order_ = order; }
  int32_t GetSortMode() const { return sort_mode_; }
  void SetSortMode(int32_t mode) { sort_mode_ = mode; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool AreChildrenDirty() const { return children_dirty_; }
  // True for layout nodes (and the classes derived from them).
  bool IsLayoutNode() const { return is_layout_node_; }
  SceneNode* GetParent() const { return parent_; }
  // For owners that keep nodes in lists of their own (a scene's layers): sets
  // the parent without making the node a child. The owner clears it again
  // before it lets the node go.
  void SetParent(SceneNode* parent) { parent_ = parent; }
  size_t GetChildCount() const { return children_.size(); }
  // The child at `index` (no new reference), null when out of range.
  SceneNode* GetChild(size_t index) const { return index < children_.size() ? children_[index].Get() : nullptr; }

 protected:
  // For layout nodes: marks the node as one, so that tree walks find layout
  // children without a dynamic type check.
  struct LayoutNodeTag {};
  explicit SceneNode(LayoutNodeTag) : is_layout_node_(true) {}

  const std::vector<SmartPtr<SceneNode>>& Children() const { return children_; }

  // Stable sort of `items` (counted pointers) by `key(item)`: ascending for
  // sort mode 1, descending for 2, untouched otherwise. Lists that are
  // already in order are left alone and short lists are sorted in place, so
  // the per-frame case allocates nothing; items move, so no count changes.
  template <class T, class Key>
  static void StableSortByKey(std::vector<SmartPtr<T>>& items, int32_t mode, Key key) {
    if (items.size() < 2 || (mode != kSortAscending && mode != kSortDescending)) return;
    const bool ascending = mode == kSortAscending;
    auto before = [ascending, &key](const SmartPtr<T>& a, const SmartPtr<T>& b) {
      return ascending ? key(a.Get()) < key(b.Get()) : key(b.Get()) < key(a.Get());
    };
    if (std::is_sorted(items.begin(), items.end(), before)) return;
    if (items.size() > kInPlaceSortLimit) {
      std::stable_sort(items.begin(), items.end(), before);
      return;
    }
    for (size_t i = 1; i < items.size(); ++i) {
      SmartPtr<T> item = std::move(items[i]);
      size_t j = i;
      for (; j > 0 && before(item, items[j - 1]); --j) items[j] = std::move(items[j - 1]);
      items[j] = std::move(item);
    }
  }

 private:
  static constexpr size_t kInPlaceSortLimit = 32;

  int32_t id_ = -1;
  float order_ = 0.0f;
  int32_t sort_mode_ = kSortAscending;
  bool enabled_ = true;
  bool children_dirty_ = false;
  bool is_layout_node_ = false;
  SceneNode* parent_ = nullptr;
  std::vector<SmartPtr<SceneNode>> children_;
};

}  // namespace vitrel
