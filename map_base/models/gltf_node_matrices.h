// World matrices of glTF nodes: a node's local matrix from its scale,
// rotation (unit quaternion) and translation, and its world matrix as its
// parent's world matrix times its local matrix, up the parent chain.
//
// glTF files are outside input: a parent chain that loops, names a node
// that does not exist or is deeper than kMaxNodeDepth is refused, so a bad
// file can neither recurse forever nor exhaust the stack.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "render/math/math.h"

namespace maco {

// The local matrix S x R x T in the row-vector reading (stored column by
// column: the rotation's columns scaled by sx, sy, sz, then (tx, ty, tz, 1)).
vitrel::Matrix4x4f NodeLocalMatrix(const float scale[3], const float rotation[4], const float translation[3]);

// Why a hierarchy was refused.
enum class NodeHierarchyStatus {
  kOk,
  kBadParent,  // a parent index outside the node list
  kCycle,      // a parent chain comes back to a node
  kTooDeep,    // a chain longer than the depth bound
};

// Checks the parent indexes (-1 for a root) of `count` nodes.
NodeHierarchyStatus CheckNodeHierarchy(const std::vector<int32_t>& parents, int32_t max_depth);

// The world matrices of all nodes, each computed once (a parent before its
// children). Refuses (and leaves `worlds` empty) what CheckNodeHierarchy
// refuses or when the two lists differ in length.
NodeHierarchyStatus ComputeNodeWorldMatrices(const std::vector<int32_t>& parents,
                                             const std::vector<vitrel::Matrix4x4f>& locals, int32_t max_depth,
                                             std::vector<vitrel::Matrix4x4f>* worlds);

}  // namespace maco
