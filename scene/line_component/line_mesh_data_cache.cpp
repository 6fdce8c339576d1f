/*
 * Decides how line geometry is packed into meshes and turns a texture item into a texture. The
 * build pass cuts a polyline with MeshRuns, then asks GetOrCreateMesh for a mesh for each run.
 * Both count vertices as twice the points times the piece's factor and stay strictly below the
 * limit, so a run from the first always fits an empty mesh in the second.
 */
#include "scene/line_component/line_mesh_data_cache.h"

#include <algorithm>

#include "map_base/core/effect/map_core_images.h"
#include "render/pipeline/render_targets.h"
#include "scene/line_component/line_style_mapping.h"

namespace veld {

namespace {

// Vertices a polyline asks for: two per point and vertex of the piece.
uint64_t VerticesAsked(size_t point_count, int32_t vertices_per_point) {
  return 2u * static_cast<uint64_t>(point_count) * static_cast<uint64_t>(vertices_per_point);
}

bool Fits(const OverlayMeshData& mesh, size_t point_count, int32_t vertices_per_point) {
  const uint64_t held = mesh.getVertexCount();
  // The return above keeps this unsigned subtraction from wrapping. The test is strict: with a
  // limit of 100 and 40 vertices held, 59 more would fit and 60 would not.
  if (held >= kLineMeshVertexLimit) return false;
  return VerticesAsked(point_count, vertices_per_point) < kLineMeshVertexLimit - held;
}

}  // namespace

std::shared_ptr<OverlayMeshData> LineMeshDataCache::GetOrCreateMesh(OverlayMeshList* list, size_t point_count,
                                                                    int32_t vertices_per_point) {
  if (list == nullptr) return nullptr;
  for (const std::shared_ptr<OverlayMeshData>& mesh : *list) {
    if (mesh != nullptr && !mesh->isSealed() && Fits(*mesh, point_count, vertices_per_point)) return mesh;
  }
  // Reached also when the polyline is too long for any mesh, so callers cut it first.
  list->push_back(std::make_shared<OverlayMeshData>());
  return list->back();
}

std::vector<LineMeshRun> LineMeshDataCache::MeshRuns(size_t point_count, int32_t vertices_per_point) {
  std::vector<LineMeshRun> runs;
  if (point_count < 2 || vertices_per_point <= 0) return runs;
  // The most points with 2 n f < the limit.
  const size_t most = (kLineMeshVertexLimit - 1) / (2u * static_cast<uint32_t>(vertices_per_point));
  // A run of one point would leave the loop below standing still, because it advances by count -
  // 1.
  if (most < 2) return runs;
  size_t first = 0;
  while (first + 1 < point_count) {
    // Were the limit 100 and the factor 6, most would be 8, and 20 points would give runs over
    // points 0 to 7, 7 to 14 and 14 to 19.
    const size_t count = std::min(most, point_count - first);
    runs.push_back({first, count});
    first += count - 1;
  }
  return runs;
}

void LineMeshDataCache::setMatrix(const float (&m)[kLineMatrixFloats]) {
  std::copy(m, m + kLineMatrixFloats, matrix_.begin());
}

void LineMeshDataCache::clearMeshes() {
  first_list_.clear();
  second_list_.clear();
}

vitrel::SmartPtr<vitrel::Texture> LineMeshDataCache::TextureForItem(vitrel::Framework* framework,
                                                                    const LineParamItem* item) {
  if (framework == nullptr || item == nullptr) return nullptr;
  // The kind is what makes the downcast valid, so it must be tested first.
  if (item->kind() == kLineItemKindTextureId) return static_cast<const TextureIdItem*>(item)->texture();
  if (item->kind() == kLineItemKindBuiltinTexture) return TextureById(framework, item->id());
  return nullptr;
}

vitrel::SmartPtr<vitrel::Texture> LineMeshDataCache::TextureById(vitrel::Framework* framework, int32_t index) {
  if (framework == nullptr || index <= 0) return nullptr;
  // The built-in line textures are the view's map-core textures by number;
  // one still being made answers none until it is on the GPU.
  vitrel::SmartPtr<maco::MapCoreTextureComponent> textures = maco::GetMapCoreTextures(framework);
  vitrel::SmartPtr<vitrel::RenderTexture> texture;
  if (!textures || textures->Get(framework, index, &texture) != maco::MapCoreImageState::kReady || !texture) {
    return nullptr;
  }
  return vitrel::SmartPtr<vitrel::Texture>(texture->GetTexture());
}

}  // namespace veld
