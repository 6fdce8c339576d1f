/*
 * Turns footprints into extruded meshes and packs those meshes into draw batches. ExtrudeBuilding
 * lays a floor ring and then a top ring in one vertex array; BatchBuildings looks up a style for a
 * mesh through BuildingStyleAt and appends the mesh to the batch being filled. Indexes are 16-bit,
 * so both steps hold their vertex counts to the same limit. A batch names its style by position in
 * the caller's styles vector, so it is meaningful only beside that vector.
 */
#include "OrvoCommon/shape/gl_building_meshes.h"

#include <algorithm>

#include "OrvoCommon/shape/gl_polygon_geometry.h"

namespace {

constexpr size_t kBuildingMax16BitVertices = 65536;

// Two style items draw alike when every drawn property matches.
bool SameStyle(const BuildingItem& a, const BuildingItem& b) {
  return a.height == b.height && a.heightScale == b.heightScale && a.visible == b.visible && a.topColor == b.topColor &&
         a.sideColor == b.sideColor;
}

}  // namespace

BuildingMesh ExtrudeBuilding(const float* xy, int32_t count, float heightMetres) {
  BuildingMesh mesh;
  if (xy == nullptr || count < 3) return mesh;
  // With an even ring, u alternates 0 and 1 with no equal neighbours at the seam: 5 points give
  // ring 6, and i = 5 wraps to point 0 with u = 1.
  const size_t ring = static_cast<size_t>(count) + static_cast<size_t>(count % 2);
  if (2 * ring > kBuildingMax16BitVertices) return mesh;
  const float height = std::max(heightMetres, 0.0f) * kBuildingUnitsPerMetre;
  mesh.vertices.resize(2 * ring);
  for (size_t i = 0; i < ring; ++i) {
    const size_t p = i % static_cast<size_t>(count);
    const float u = i % 2 == 1 ? 1.0f : 0.0f;
    mesh.vertices[i] = {xy[2 * p], xy[2 * p + 1], 0.0f, u, 0.0f};
    mesh.vertices[ring + i] = {xy[2 * p], xy[2 * p + 1], height, u, height / kBuildingTextureScale};
  }
  if (height != 0.0f) {
    for (size_t i = 0; i < ring; ++i) {
      const uint16_t a = static_cast<uint16_t>(i);
      const uint16_t b = static_cast<uint16_t>((i + 1) % ring);
      const uint16_t ta = static_cast<uint16_t>(ring + i);
      const uint16_t tb = static_cast<uint16_t>(ring + (i + 1) % ring);
      mesh.indexes.insert(mesh.indexes.end(), {a, ta, tb, a, tb, b});
    }
  }
  // The roof is cut from the padded ring, so the triangulator's positions match the vertex order
  // and adding ring moves them to the top copy.
  std::vector<PolygonPoint<float>> bottom(ring);
  for (size_t i = 0; i < ring; ++i) bottom[i] = {mesh.vertices[i].x, mesh.vertices[i].y};
  PolygonTriangulatorF triangulator;
  for (uint32_t index : triangulator.Triangulate(bottom.data(), bottom.size())) {
    mesh.indexes.push_back(static_cast<uint16_t>(ring + index));
  }
  return mesh;
}

int32_t BuildingStyleAt(const std::vector<std::shared_ptr<BuildingItem>>& styles, double x, double y) {
  int32_t found = -1;
  for (size_t s = 0; s < styles.size(); ++s) {
    if (!styles[s]) continue;
    const auto& area = styles[s]->points;
    bool inside = false;
    for (size_t i = 0, j = area.empty() ? 0 : area.size() - 1; i < area.size(); j = i++) {
      const auto& a = area[i];
      const auto& b = area[j];
      // The first test passes only when a.first and b.first differ, so the division never meets a
      // zero divisor.
      if ((a.first > x) != (b.first > x) &&
          y < a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first)) {
        inside = !inside;
      }
    }
    if (inside) found = static_cast<int32_t>(s);
  }
  return found;
}

std::vector<BuildingBatch> BatchBuildings(const std::vector<BuildingMesh>& meshes, double originX, double originY,
                                          const std::vector<std::shared_ptr<BuildingItem>>& styles) {
  std::vector<BuildingBatch> batches;
  BuildingBatch current;
  // The style outlives the reset because the next mesh is still compared with it; an empty batch
  // is not stored.
  auto flush = [&]() {
    if (!current.vertices.empty()) batches.push_back(std::move(current));
    const int32_t style = current.style;
    current = BuildingBatch{};
    current.style = style;
  };
  for (const BuildingMesh& mesh : meshes) {
    if (mesh.vertices.empty()) continue;
    // The lookup point is cut to whole world units, towards zero: 10.7 becomes 10.
    const double x = static_cast<double>(static_cast<int64_t>(originX + mesh.vertices[0].x));
    const double y = static_cast<double>(static_cast<int64_t>(originY + mesh.vertices[0].y));
    const int32_t style = BuildingStyleAt(styles, x, y);
    if (style < 0) continue;
    if (current.style >= 0 && !SameStyle(*styles[current.style], *styles[style])) flush();
    // Runs before base is taken, so base + index stays within 65535.
    if (current.vertices.size() + mesh.vertices.size() > kBuildingMax16BitVertices) flush();
    current.style = style;
    const uint16_t base = static_cast<uint16_t>(current.vertices.size());
    current.vertices.insert(current.vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
    for (uint16_t index : mesh.indexes) current.indexes.push_back(static_cast<uint16_t>(base + index));
    if (current.vertices.size() >= kBuildingBatchVertices) flush();
  }
  flush();
  return batches;
}
