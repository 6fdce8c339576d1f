// The built-in post-top mesh that guard rails stand at every tenth point
// and at their ends: a block a little stouter than a rail post, with a low
// rounded cap overhanging its top edges and two reflector plates on each face along the line (53
// vertices, 44 triangles). Local x runs along the line, y across it and z
// up from the line's point; the block starts where the rail posts do. Each
// vertex carries a texture pair (s, t) in [0, 1] and a constant 1.0. Its
// first four triangles are the block's foot and top.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include "map_lane/render/lane_mesh_helpers.h"

namespace lane {

inline constexpr size_t kLanePostTopMeshVertices = 53;
inline constexpr size_t kLanePostTopMeshIndexes = 132;
// The block's half sizes along and across the line, its foot and its top
// (above the line's point), the cap's height above the top, and how far
// the reflector plates stand off the faces.
inline constexpr float kLanePostTopHalfAlong = 0.06f;
inline constexpr float kLanePostTopHalfAcross = 0.09f;
inline constexpr float kLanePostTopFoot = 0.7f;
inline constexpr float kLanePostTopTop = 0.7f + 2.0670642f;
inline constexpr float kLanePostTopCapHeight = 0.09f;
inline constexpr float kLanePostTopPlateOffset = 0.002f;
// The cap's overhang: its rim's half sizes are the block's times this.
inline constexpr float kLanePostTopCapSpread = 1.41421356f;

struct LanePostTopMesh {
  std::vector<LaneVec3f> positions;
  // s, t, 1.0.
  std::vector<std::array<float, 3>> texcoords;
  std::vector<uint32_t> indexes;
};

// The mesh, built once.
const LanePostTopMesh& LaneBuiltInPostTopMesh();

}  // namespace lane
