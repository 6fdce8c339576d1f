// A k-d tree over lane points with identifiers (k of 1 to 3 dimensions):
// built once over a copy of the items, each node keeping the box of its
// subtree, and searched for the nearest item within a distance.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_lane/render/lane_geometry_helpers.h"

namespace lane {

constexpr int32_t kLaneKdMaxDimensions = 3;
constexpr int32_t kLaneKdNoNode = -1;

struct LaneKdNode {
  LaneKdItem item;
  double lower[kLaneKdMaxDimensions];
  double upper[kLaneKdMaxDimensions];
  int32_t left = kLaneKdNoNode;
  int32_t right = kLaneKdNoNode;
};

class LaneKdTree {
 public:
  // `dimensions` is clamped to 1..3.
  explicit LaneKdTree(int32_t dimensions);

  // Replaces the tree by one over a copy of `items` and resets the search
  // counter; the root, or null for no items.
  const LaneKdNode* Build(const std::vector<LaneKdItem>& items);
  // The item nearest to (x, y, z) (in the tree's dimensions) at a distance
  // of at most `maxDistance`, or null.
  const LaneKdItem* Nearest(float x, float y, float z, double maxDistance);

  const LaneKdNode* Root() const { return root_ == kLaneKdNoNode ? nullptr : &nodes_[static_cast<size_t>(root_)]; }
  const LaneKdNode* Node(int32_t index) const {
    return index < 0 || static_cast<size_t>(index) >= nodes_.size() ? nullptr : &nodes_[static_cast<size_t>(index)];
  }
  int32_t Dimensions() const { return k_; }
  size_t Size() const { return items_.size(); }
  // Searches since the last build.
  uint32_t SearchCount() const { return searches_; }

 private:
  int32_t BuildRange(size_t a, size_t b, int32_t depth);
  void Search(int32_t node, const double* query, double& best, int32_t& found) const;

  int32_t k_;
  std::vector<LaneKdItem> items_;
  std::vector<LaneKdNode> nodes_;
  int32_t root_ = kLaneKdNoNode;
  uint32_t searches_ = 0;
};

}  // namespace lane
