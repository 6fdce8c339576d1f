// The built-in marking mesh that the special lane groups copy across their
// ends: a rounded body 1.85 by 1.17 by 1.30 (302 vertices, 284 triangles)
// standing on a flat base, with a texture pair (s, t, 0, 0) and a normal
// per vertex. Its first four triangles are the base and the top.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include "map_lane/render/lane_mesh_helpers.h"

namespace lane {

inline constexpr size_t kLaneMarkingMeshVertices = 302;
inline constexpr size_t kLaneMarkingMeshIndexes = 852;
inline constexpr float kLaneMarkingMeshHalfX = 0.9270970f;
inline constexpr float kLaneMarkingMeshHalfY = 0.5828390f;
inline constexpr float kLaneMarkingMeshLowZ = 0.0048110f;
inline constexpr float kLaneMarkingMeshHighZ = 1.3047251f;

struct LaneMarkingMesh {
  std::vector<LaneVec3f> positions;
  std::vector<std::array<float, 4>> texcoords;
  std::vector<LaneVec3f> normals;
  std::vector<uint32_t> indexes;
};

// The mesh, built once.
const LaneMarkingMesh& LaneBuiltInMarkingMesh();

}  // namespace lane
