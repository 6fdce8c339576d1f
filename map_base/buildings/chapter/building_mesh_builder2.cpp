/*
 * Lays out textured building walls as vertices that also carry a tangent, and hands them over as
 * one planar block. BuildWalls reads the outline member that PrepareOutline fills, so that step
 * must come first, and the record must already hold its primary geometry. The float views set up
 * there and the stream table in EmitTexturedMesh describe the same memory, so a change to one
 * needs the same change in the other.
 */
#include <math.h>

#include <utility>

#include "map_base/buildings/building_layout_helpers.h"
#include "map_base/buildings/chapter/building_mesh_builder.h"

namespace maco {

using namespace building_layout;

namespace {

// Position, normal, tangent (3 floats each) and texture coordinate.
constexpr uint32_t kTangentVertexBytes = 3 * kFloat3Bytes + kFloat2Bytes;
constexpr uint8_t kPartNumberMask = 0xFF;

}  // namespace

BuildingMeshBuilder2::BuildingMeshBuilder2() : BuildingMeshBuilder(false, false, false) {}

BuildingMeshBuilder2::~BuildingMeshBuilder2() = default;

// Turns each wall column into two vertices, the even one at the base height and the odd one at the
// top. Plain buildings take the inherited path and get no tangents.
void BuildingMeshBuilder2::BuildWalls(const BuildingInfo& building, BuildingTileRecord* record) {
  if (building.plain) {
    BuildPlainWalls(building, record);
    return;
  }
  const std::vector<float>& wp = outline_.wall_points;
  const uint32_t n = static_cast<uint32_t>(wp.size() / 2);
  const float b = building.base_height;
  const float top = b + building.height;
  const uint32_t count = 2 * n;
  const uint32_t bytes = count * kTangentVertexBytes;
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]());
  float* pos = reinterpret_cast<float*>(block.get());
  float* nor = reinterpret_cast<float*>(block.get() + count * kFloat3Bytes);
  float* tan = reinterpret_cast<float*>(block.get() + count * 2 * kFloat3Bytes);
  // Offsets count whole streams, not interleaved vertices. With 4 columns there are 8 vertices and
  // 352 bytes: normals start at byte 96, tangents at 192, texture coordinates at 288.
  float* tex = reinterpret_cast<float*>(block.get() + count * 3 * kFloat3Bytes);
  // Each ring's walls carry its own perimeter and run from 0 along it.
  const std::vector<BuildingOutlineRing> rings = OutlineRings();
  size_t ring = 0;
  uint32_t ring_end = 0;
  float perimeter = 0.0f;
  float run = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    const float x = wp[2 * i];
    const float y = wp[2 * i + 1];
    // A new ring restarts the running length, so the gap between the last column of one ring and
    // the first of the next is never measured as wall.
    if (i == ring_end && ring < rings.size()) {
      perimeter = WallPerimeter(rings[ring]);
      ring_end = static_cast<uint32_t>(rings[ring].first_wall + rings[ring].wall_count);
      ++ring;
      run = 0.0f;
    } else if (i > 0) {
      const float dx = x - wp[2 * i - 2];
      const float dy = y - wp[2 * i - 1];
      // The two copies of a sharp corner share a position, so the second adds 0 and both get the
      // same u.
      run += sqrtf(dx * dx + dy * dy);
    }
    float nx = outline_.wall_normals[2 * i];
    float ny = outline_.wall_normals[2 * i + 1];
    const float len2 = nx * nx + ny * ny;
    if (len2 > kBuildingNormalizeTolerance) {
      const float len = sqrtf(len2);
      nx /= len;
      ny /= len;
    }
    // Whole units only: a run of 7.9 gives 7. The fraction stays in the running length, so the
    // error does not build up.
    const float u = truncf(run);
    for (uint32_t k = 0; k < 2; ++k) {
      const uint32_t v = 2 * i + k;
      const float z = k == 0 ? b : top;
      pos[3 * v] = x;
      pos[3 * v + 1] = y;
      pos[3 * v + 2] = z;
      nor[3 * v] = nx;
      nor[3 * v + 1] = ny;
      // The third component is the ring's perimeter, not a direction; only x and y form the wall
      // normal.
      nor[3 * v + 2] = perimeter;
      // The normal turned a quarter counter-clockwise. A wall walked along (1, 0) has normal (0,
      // 1) and tangent (-1, 0), against the walk.
      tan[3 * v] = -ny;
      tan[3 * v + 1] = nx;
      tan[3 * v + 2] = 0.0f;
      tex[2 * v] = u;
      // Both vertices of a column carry the top height here; their own height is only in the
      // position.
      tex[2 * v + 1] = top;
      record->Widen(x, y, z);
    }
  }
  uint32_t index_bytes = 0;
  std::unique_ptr<uint8_t[]> index_block = IndexBlock(WallIndexes(), &index_bytes);
  EmitTexturedMesh(count, std::move(block), bytes, std::move(index_block), index_bytes, kBuildingPartTexturedWalls,
                   record->primary.Get());
}

void BuildingMeshBuilder2::EmitTexturedMesh(uint32_t vertex_count, std::unique_ptr<uint8_t[]> vertices,
                                            uint32_t vertex_bytes, std::unique_ptr<uint8_t[]> indices,
                                            uint32_t index_bytes, int32_t part, BuildingGeometry* geometry) {
  static constexpr PlanarStream kStreams[] = {{kBuildingKeyPosition, kBuildingFormatFloat3, kFloat3Bytes},
                                              {kBuildingKeyNormal, kBuildingFormatFloat3, kFloat3Bytes},
                                              {kBuildingKeyTangent, kBuildingFormatFloat3, kFloat3Bytes},
                                              {kBuildingKeyTexCoord, kBuildingFormatFloat2, kFloat2Bytes}};
  EmitPlanarTriangles(kStreams, 4, vertex_count, std::move(vertices), vertex_bytes, std::move(indices), index_bytes,
                      part & kPartNumberMask, geometry);
}

}  // namespace maco
