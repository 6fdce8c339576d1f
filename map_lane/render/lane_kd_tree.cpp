/*
 * Builds a balanced k-d tree by splitting each range at its median and answers nearest-item
 * queries by pruning on subtree boxes. Build reorders its own copy of the items and lays the nodes
 * out in one vector, a parent ahead of its children, linked by index. Nearest sets the squared
 * limit and Search tightens it as it recurses. The pointers handed out point into that vector, so
 * they last only until the next Build.
 */
#include "map_lane/render/lane_kd_tree.h"

#include <float.h>
#include <math.h>

#include <algorithm>

namespace lane {
namespace {

double KdCoordinate(const LaneKdItem& item, int32_t axis) { return axis == 0 ? item.x : (axis == 1 ? item.y : item.z); }

}  // namespace

LaneKdTree::LaneKdTree(int32_t dimensions) : k_(std::min(std::max(dimensions, 1), kLaneKdMaxDimensions)) {}

const LaneKdNode* LaneKdTree::Build(const std::vector<LaneKdItem>& items) {
  items_ = items;
  nodes_.clear();
  nodes_.reserve(items_.size());
  searches_ = 0;
  root_ = items_.empty() ? kLaneKdNoNode : BuildRange(0, items_.size(), 0);
  return Root();
}

// Builds over items_[a, b) (half open).
int32_t LaneKdTree::BuildRange(size_t a, size_t b, int32_t depth) {
  if (a >= b) return kLaneKdNoNode;
  const int32_t axis = depth % k_;
  // The lower median keeps both sides within one item of each other: for [0, 4) m is 1, leaving
  // one item on the left and two on the right.
  const size_t m = a + (b - 1 - a) / 2;
  std::nth_element(items_.begin() + static_cast<ptrdiff_t>(a), items_.begin() + static_cast<ptrdiff_t>(m),
                   items_.begin() + static_cast<ptrdiff_t>(b), [axis](const LaneKdItem& l, const LaneKdItem& r) {
                     return KdCoordinate(l, axis) < KdCoordinate(r, axis);
                   });
  const int32_t index = static_cast<int32_t>(nodes_.size());
  nodes_.emplace_back();
  {
    LaneKdNode& node = nodes_.back();
    node.item = items_[m];
    for (int32_t d = 0; d < kLaneKdMaxDimensions; ++d) {
      node.lower[d] = DBL_MAX;
      node.upper[d] = -DBL_MAX;
    }
    // Dimensions at or above k_ keep their inverted bounds, which Search never reads.
    for (int32_t d = 0; d < k_; ++d) node.lower[d] = node.upper[d] = KdCoordinate(node.item, d);
  }
  const int32_t left = BuildRange(a, m, depth + 1);
  const int32_t right = BuildRange(m + 1, b, depth + 1);
  LaneKdNode& node = nodes_[static_cast<size_t>(index)];  // nodes_ may have moved
  node.left = left;
  node.right = right;
  for (int32_t child : {left, right}) {
    if (child == kLaneKdNoNode) continue;
    const LaneKdNode& c = nodes_[static_cast<size_t>(child)];
    for (int32_t d = 0; d < k_; ++d) {
      node.lower[d] = std::min(node.lower[d], c.lower[d]);
      node.upper[d] = std::max(node.upper[d], c.upper[d]);
    }
  }
  return index;
}

const LaneKdItem* LaneKdTree::Nearest(float x, float y, float z, double maxDistance) {
  ++searches_;
  // The negated test turns away NaN as well as negative distances; a limit of 0 still finds an
  // exact match.
  if (root_ == kLaneKdNoNode || !(maxDistance >= 0.0)) return nullptr;
  const double query[kLaneKdMaxDimensions] = {x, y, z};
  double best = maxDistance * maxDistance;
  int32_t found = kLaneKdNoNode;
  Search(root_, query, best, found);
  return found == kLaneKdNoNode ? nullptr : &nodes_[static_cast<size_t>(found)].item;
}

void LaneKdTree::Search(int32_t index, const double* query, double& best, int32_t& found) const {
  if (index == kLaneKdNoNode) return;
  const LaneKdNode& node = nodes_[static_cast<size_t>(index)];
  // Squared distance from the query to the subtree's box.
  double boxDistance = 0.0;
  for (int32_t d = 0; d < k_; ++d) {
    const double below = node.lower[d] - query[d];
    const double above = query[d] - node.upper[d];
    const double gap = std::max(0.0, std::max(below, above));
    boxDistance += gap * gap;
  }
  // With bounds 2 to 5 and a query at 7, that axis adds 4 here. An equal distance is still
  // entered, because an item exactly at the limit counts.
  if (boxDistance > best) return;
  double distance = 0.0;
  for (int32_t d = 0; d < k_; ++d) {
    const double delta = KdCoordinate(node.item, d) - query[d];
    distance += delta * delta;
  }
  if (distance <= best) {
    best = distance;
    found = index;
  }
  Search(node.left, query, best, found);
  Search(node.right, query, best, found);
}

}  // namespace lane
