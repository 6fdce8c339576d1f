// The loose octree of an index resource: index nodes by their boxes, so
// that culling and picking find the nodes near the view without walking
// the whole list.
//
// An element goes down to the child whose octant holds its box's centre
// (ties go to the lower half) as long as the box is no larger than the
// node's half cell on every axis and the depth is below the maximum; it may
// stick out of its cell by up to half a cell, so every node keeps a content
// box (the union of everything inserted through it) and queries test
// content boxes. Nothing is ever removed; Build starts over.
//
// Threads: filled by the index parser on a worker thread before the
// resource is handed over, read on the logic thread after; no lock.
#pragma once

#include <stdint.h>

#include <memory>

#include "map_base/core/index/index_constants.h"
#include "map_base/core/index/index_node.h"
#include "render/base/engine_types.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace maco {

class IndexOctreeNode;

// One index node stored in the octree. The list links come first (the
// element is its own list node).
class IndexOctreeElement : public vitrel::IntrusiveListNode {
 public:
  // Takes a reference to `node` and copies its box.
  explicit IndexOctreeElement(IndexNode* node);
  virtual ~IndexOctreeElement();
  IndexOctreeElement(const IndexOctreeElement&) = delete;
  IndexOctreeElement& operator=(const IndexOctreeElement&) = delete;

  IndexOctreeNode* GetOwner() const { return owner_; }
  const vitrel::AABBox3d& GetBox() const { return box_; }
  IndexNode* GetIndexNode() const { return node_.Get(); }

 private:
  friend class IndexOctreeNode;
  IndexOctreeNode* owner_ = nullptr;
  vitrel::AABBox3d box_;
  vitrel::SmartPtr<IndexNode> node_;
};

class IndexOctreeNode {
 public:
  IndexOctreeNode(IndexOctreeNode* parent, const vitrel::AABBox3d& cell, int32_t depth);
  // Destroys the children depth first, then deletes the stored elements.
  ~IndexOctreeNode();
  IndexOctreeNode(const IndexOctreeNode&) = delete;
  IndexOctreeNode& operator=(const IndexOctreeNode&) = delete;

  // Stores `element` here or below (see the file comment); takes ownership.
  void Insert(std::unique_ptr<IndexOctreeElement> element, int32_t max_depth);
  // True when the box's extent is at most the half cell on every axis.
  bool FitsChild(const vitrel::AABBox3d& box) const;
  // 4 x (centre x above the cell centre) + 2 x (y above) + (z above).
  int32_t ChildIndexOf(const vitrel::AABBox3d& box) const;

  IndexOctreeNode* GetParent() const { return parent_; }
  // Child i (x upper half when i & 4, y when i & 2, z when i & 1); null
  // when not made.
  IndexOctreeNode* GetChild(int32_t i) const;
  const vitrel::AABBox3d& GetCellBox() const { return cell_; }
  const vitrel::AABBox3d& GetContentBox() const { return content_; }
  const vitrel::Vector3d& GetHalfExtents() const { return half_; }
  int32_t GetDepth() const { return depth_; }
  // The elements stored at this node (IndexOctreeElement in each link).
  const vitrel::IntrusiveList& GetElements() const { return elements_; }
  // Elements of this node and all below it.
  int32_t GetSubtreeCount() const { return subtree_count_; }

 private:
  IndexOctreeNode* parent_;
  std::unique_ptr<IndexOctreeNode> children_[kIndexOctreeChildren];
  vitrel::AABBox3d cell_;
  vitrel::AABBox3d content_;
  vitrel::Vector3d half_;
  int32_t depth_;
  vitrel::IntrusiveList elements_;
  int32_t subtree_count_ = 0;
};

class IndexOctree {
 public:
  IndexOctree() = default;
  ~IndexOctree();
  IndexOctree(const IndexOctree&) = delete;
  IndexOctree& operator=(const IndexOctree&) = delete;

  // Drops the old root with everything below it and makes a new root over
  // the box (minimum, maximum) with `max_depth`.
  void Build(const vitrel::Vector3d& minimum, const vitrel::Vector3d& maximum, int32_t max_depth);
  // Inserts into the root; without a root the element is dropped.
  void Insert(std::unique_ptr<IndexOctreeElement> element);

  IndexOctreeNode* GetRoot() const { return root_.get(); }
  int32_t GetMaxDepth() const { return max_depth_; }
  const vitrel::AABBox3d& GetWorldBox() const { return world_; }

 private:
  std::unique_ptr<IndexOctreeNode> root_;
  int32_t max_depth_ = 0;
  vitrel::AABBox3d world_;
};

}  // namespace maco
