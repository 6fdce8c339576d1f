/*
 * Turns parent indexes and local matrices into world matrices without recursion. NodeDepths is the
 * shared gate: it walks up from nodes of unknown depth, and either refuses the list or gives a
 * depth for each node. CheckNodeHierarchy keeps just the status, while ComputeNodeWorldMatrices
 * goes on to process nodes level by level. Results are built in a local vector and swapped out at
 * the end, so a refused hierarchy never leaves partial output.
 */
#include "map_base/models/gltf_node_matrices.h"

namespace maco {

vitrel::Matrix4x4f NodeLocalMatrix(const float scale[3], const float rotation[4], const float translation[3]) {
  const float x = rotation[0];
  const float y = rotation[1];
  const float z = rotation[2];
  const float w = rotation[3];
  // Columns of the rotation matrix of a unit quaternion.
  const float r[3][3] = {
      {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w)},
      {2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w)},
      {2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y)},
  };
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  for (int column = 0; column < 3; ++column) {
    // The outer index of `r` is the column, so a scale factor stretches one whole column. With no
    // rotation and scale (2, 3, 4), m[0], m[5] and m[10] become 2, 3 and 4.
    for (int row = 0; row < 3; ++row) m.m[column * 4 + row] = r[column][row] * scale[column];
    m.m[column * 4 + 3] = 0.0f;
  }
  m.m[12] = translation[0];
  m.m[13] = translation[1];
  m.m[14] = translation[2];
  m.m[15] = 1.0f;
  return m;
}

namespace {

// Depth of every node (roots 0), or the reason the hierarchy is refused.
NodeHierarchyStatus NodeDepths(const std::vector<int32_t>& parents, int32_t max_depth, std::vector<int32_t>* depths) {
  const size_t count = parents.size();
  constexpr int32_t kUnknown = -1;
  constexpr int32_t kOnPath = -2;
  depths->assign(count, kUnknown);
  std::vector<size_t> path;
  for (size_t start = 0; start < count; ++start) {
    // An earlier walk may have settled this node already, so shared ancestors are not walked
    // again.
    if ((*depths)[start] >= 0) continue;
    // Walk up until a root or a node of known depth, marking the path.
    path.clear();
    size_t node = start;
    int32_t base = 0;
    for (;;) {
      const int32_t parent = parents[node];
      // Must come before `parent` is used as an index below; -1 is the one negative value let
      // through.
      if (parent < -1 || parent >= static_cast<int32_t>(count)) return NodeHierarchyStatus::kBadParent;
      (*depths)[node] = kOnPath;
      path.push_back(node);
      // With max_depth 2 a path may hold three nodes. A loop of three is reported as kCycle, but a
      // loop of four hits this bound first and gives kTooDeep.
      if (path.size() > static_cast<size_t>(max_depth) + 1) return NodeHierarchyStatus::kTooDeep;
      if (parent == -1) {
        base = -1;
        break;
      }
      const int32_t parent_depth = (*depths)[static_cast<size_t>(parent)];
      // The node was marked before this look at its parent, so a node naming itself is caught too.
      if (parent_depth == kOnPath) return NodeHierarchyStatus::kCycle;
      if (parent_depth >= 0) {
        base = parent_depth;
        break;
      }
      node = static_cast<size_t>(parent);
    }
    // Depths down the path: the last node sits right under `base`.
    int32_t depth = base;
    // For the chain 2 -> 1 -> 0 the path is [2, 1, 0] and base is -1, giving depths 0, 1, 2 from
    // the back. A later node under node 1 starts from base 1 and gets 2.
    for (size_t i = path.size(); i-- > 0;) {
      ++depth;
      // A short path can still end too deep: with max_depth 2, one node below a parent of depth 2
      // would get 3.
      if (depth > max_depth) return NodeHierarchyStatus::kTooDeep;
      (*depths)[path[i]] = depth;
    }
  }
  return NodeHierarchyStatus::kOk;
}

}  // namespace

NodeHierarchyStatus CheckNodeHierarchy(const std::vector<int32_t>& parents, int32_t max_depth) {
  std::vector<int32_t> depths;
  return NodeDepths(parents, max_depth, &depths);
}

NodeHierarchyStatus ComputeNodeWorldMatrices(const std::vector<int32_t>& parents,
                                             const std::vector<vitrel::Matrix4x4f>& locals, int32_t max_depth,
                                             std::vector<vitrel::Matrix4x4f>* worlds) {
  if (worlds == nullptr) return NodeHierarchyStatus::kBadParent;
  worlds->clear();
  if (parents.size() != locals.size()) return NodeHierarchyStatus::kBadParent;
  std::vector<int32_t> depths;
  const NodeHierarchyStatus status = NodeDepths(parents, max_depth, &depths);
  if (status != NodeHierarchyStatus::kOk) return status;
  // Nodes in order of depth, so every parent is done before its children.
  std::vector<std::vector<size_t>> by_depth(static_cast<size_t>(max_depth) + 1);
  // The depths lie in 0..max_depth after kOk, which keeps this index inside `by_depth`.
  for (size_t i = 0; i < depths.size(); ++i) by_depth[static_cast<size_t>(depths[i])].push_back(i);
  std::vector<vitrel::Matrix4x4f> out(locals.size());
  for (const std::vector<size_t>& level : by_depth) {
    for (size_t node : level) {
      const int32_t parent = parents[node];
      if (parent < 0) {
        out[node] = locals[node];
      } else {
        // world = parent world x local (column vectors).
        vitrel::Matrix4x4f::Multiply(out[node], locals[node], out[static_cast<size_t>(parent)]);
      }
    }
  }
  worlds->swap(out);
  return NodeHierarchyStatus::kOk;
}

}  // namespace maco
