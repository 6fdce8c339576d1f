// The meshes a line component keeps between rebuilds: two lists of overlay
// meshes (the main pass and the second pass) that the mesh pieces fill in
// order, and the matrix of the current frame. A polyline goes into the
// first open mesh with room for it, else into a new one; a polyline too
// long for any one mesh is cut into runs that fit (MeshRuns). Logic thread
// only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <list>
#include <memory>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/system/texture.h"
#include "scene/mesh/overlay_mesh_data.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// The vertices a mesh may hold in all; a polyline of n points and f
// vertices per point fits a mesh of c vertices when 2 n f < this - c.
inline constexpr uint32_t kLineMeshVertexLimit = OverlayMeshData::kMaxVertices;
inline constexpr size_t kLineMatrixFloats = 16;

class LineParamItem;

using OverlayMeshList = std::list<std::shared_ptr<OverlayMeshData>>;

// One run of a polyline: its first point and point count.
struct LineMeshRun {
  size_t first = 0;
  size_t count = 0;
};

class LineMeshDataCache {
 public:
  // The first mesh of `list` that is not sealed and has room for the
  // polyline, else a new mesh appended to the list.
  static std::shared_ptr<OverlayMeshData> GetOrCreateMesh(OverlayMeshList* list, size_t point_count,
                                                          int32_t vertices_per_point);
  // The runs that cut a polyline of `point_count` points so that each fits
  // an empty mesh: one run when it fits already; otherwise runs of the
  // most points that fit, each starting at the previous run's last point.
  // None for fewer than 2 points or no vertices per point.
  static std::vector<LineMeshRun> MeshRuns(size_t point_count, int32_t vertices_per_point);

  // The texture a texture item names: a texture-id item's loaded texture
  // (null until loaded), a built-in texture item's TextureById; null for
  // another kind, or no framework or item.
  static vitrel::SmartPtr<vitrel::Texture> TextureForItem(vitrel::Framework* framework, const LineParamItem* item);
  // The built-in line texture `index` of the view (its map-core texture of
  // that number); null for index 0 or below, one the view has not, or one
  // still being made (ask again later).
  static vitrel::SmartPtr<vitrel::Texture> TextureById(vitrel::Framework* framework, int32_t index);

  OverlayMeshList& firstList() { return first_list_; }
  OverlayMeshList& secondList() { return second_list_; }
  const OverlayMeshList& firstList() const { return first_list_; }
  const OverlayMeshList& secondList() const { return second_list_; }

  void setMatrix(const float (&m)[kLineMatrixFloats]);
  const std::array<float, kLineMatrixFloats>& matrix() const { return matrix_; }
  // Empties both lists; the meshes go when no one else holds them.
  void clearMeshes();

 private:
  OverlayMeshList first_list_;
  OverlayMeshList second_list_;
  std::array<float, kLineMatrixFloats> matrix_{};
};

}  // namespace veld
