/*
 * Sorts boxes into an eight-way tree of halved cells, so that a query can pass over whole regions.
 * Build has to come first, because it makes the root that Insert starts from; the way down from
 * there makes child cells on demand. Each insertion widens the content boxes on its path and then
 * raises the counts back up to the root, and queries rely on both.
 */
#include "map_base/core/index/index_octree.h"

#include <utility>

namespace maco {

IndexOctreeElement::IndexOctreeElement(IndexNode* node) : node_(node) {
  // The box is copied, so the node's box must be final by now: a later SetBox would not move the
  // element.
  if (node != nullptr) box_ = node->GetBox();
}

IndexOctreeElement::~IndexOctreeElement() = default;

IndexOctreeNode::IndexOctreeNode(IndexOctreeNode* parent, const vitrel::AABBox3d& cell, int32_t depth)
    : parent_(parent),
      cell_(cell),
      half_((cell.maximum.x - cell.minimum.x) / 2, (cell.maximum.y - cell.minimum.y) / 2,
            (cell.maximum.z - cell.minimum.z) / 2),
      depth_(depth) {}

IndexOctreeNode::~IndexOctreeNode() {
  for (auto& child : children_) child.reset();
  // The elements were released into the list, so each one goes back into a unique_ptr here to be
  // deleted.
  while (vitrel::IntrusiveListNode* link = elements_.PopFront()) {
    std::unique_ptr<IndexOctreeElement> element(static_cast<IndexOctreeElement*>(link));
  }
  parent_ = nullptr;
}

IndexOctreeNode* IndexOctreeNode::GetChild(int32_t i) const {
  return i >= 0 && i < kIndexOctreeChildren ? children_[i].get() : nullptr;
}

bool IndexOctreeNode::FitsChild(const vitrel::AABBox3d& box) const {
  return box.maximum.x - box.minimum.x <= half_.x && box.maximum.y - box.minimum.y <= half_.y &&
         box.maximum.z - box.minimum.z <= half_.z;
}

int32_t IndexOctreeNode::ChildIndexOf(const vitrel::AABBox3d& box) const {
  const vitrel::Vector3d centre = box.GetCenter();
  const vitrel::Vector3d cell = cell_.GetCenter();
  int32_t index = 0;
  if (centre.x > cell.x) index |= kIndexOctreeBitX;
  if (centre.y > cell.y) index |= kIndexOctreeBitY;
  if (centre.z > cell.z) index |= kIndexOctreeBitZ;
  return index;
}

// With a root cell of 0 to 100 on every axis and enough depth, a box of 10 to 30 fits the half
// cells 50 and 25, takes child 0 twice and stops at depth 2 (cell 0 to 25), because its extent 20
// exceeds 12.5.
void IndexOctreeNode::Insert(std::unique_ptr<IndexOctreeElement> element, int32_t max_depth) {
  if (element == nullptr) return;
  IndexOctreeNode* node = this;
  for (;;) {
    // Widened before the choice to stop or go down, so that every node on the path covers the box.
    node->content_.ExpandByBox(element->box_);
    if (node->depth_ >= max_depth || !node->FitsChild(element->box_)) {
      element->owner_ = node;
      node->elements_.PushBack(element.release());
      for (IndexOctreeNode* up = node; up != nullptr; up = up->parent_) ++up->subtree_count_;
      return;
    }
    const int32_t i = node->ChildIndexOf(element->box_);
    if (node->children_[i] == nullptr) {
      const vitrel::Vector3d centre = node->cell_.GetCenter();
      vitrel::AABBox3d cell = node->cell_;
      if ((i & kIndexOctreeBitX) != 0) cell.minimum.x = centre.x;
      else cell.maximum.x = centre.x;
      if ((i & kIndexOctreeBitY) != 0) cell.minimum.y = centre.y;
      else cell.maximum.y = centre.y;
      if ((i & kIndexOctreeBitZ) != 0) cell.minimum.z = centre.z;
      else cell.maximum.z = centre.z;
      node->children_[i] = std::make_unique<IndexOctreeNode>(node, cell, node->depth_ + 1);
    }
    node = node->children_[i].get();
  }
}

IndexOctree::~IndexOctree() = default;

void IndexOctree::Build(const vitrel::Vector3d& minimum, const vitrel::Vector3d& maximum, int32_t max_depth) {
  root_.reset();
  world_ = vitrel::AABBox3d(minimum, maximum);
  max_depth_ = max_depth;
  root_ = std::make_unique<IndexOctreeNode>(nullptr, world_, 0);
}

void IndexOctree::Insert(std::unique_ptr<IndexOctreeElement> element) {
  if (root_ == nullptr) return;
  root_->Insert(std::move(element), max_depth_);
}

}  // namespace maco
