// The GPU resource of one skeletal-animation model: the parsed SceneInfo,
// the vertex and 16-bit index lists the skeleton parser assembles from
// segment 0 (with the per-mesh ranges and the bone palette), the model's
// box and normalising matrix, and once created its vertex buffer, index
// buffer and material textures.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/skeleton/mesh_draw_order.h"
#include "model/skeleton/skeleton_data.h"
#include "render/base/ref_counted.h"
#include "render/framework/graphics_resource.h"
#include "render/math/math.h"
#include "render/system/gpu_buffer.h"
#include "render/system/texture.h"

namespace vitrel {
class RenderSystem;
}

namespace Skeleton {

// Bone matrices of the skinning shaders; a palette of more bones has
// nothing to draw.
inline constexpr size_t kBonePaletteSize = 33;
// Floats of the plain and of the physically based vertex.
inline constexpr size_t kVertexFloats = 16;
inline constexpr size_t kPbrVertexFloats = 22;
inline constexpr size_t kVertexBytes = kVertexFloats * sizeof(float);
inline constexpr size_t kPbrVertexBytes = kPbrVertexFloats * sizeof(float);
inline constexpr size_t kBonesPerVertex = 4;
// The largest index value a 16-bit index list holds.
inline constexpr int64_t kMaxIndexValue = 0xFFFF;
// Buffer usage and the GPU memory trace id of the skeleton runtime.
inline constexpr uint32_t kSkeletonBufferUsage = 0x200001;
inline constexpr int32_t kSkeletonTraceId = 31;
// Sampler presets of the material and the white textures.
inline constexpr int32_t kMaterialSamplerPreset = 7;
inline constexpr int32_t kWhiteSamplerPreset = 6;
inline constexpr int32_t kPbrSamplerPreset = 3;

// One (first, last) pair of inclusive positions.
struct IndexRange {
  int32_t first = 0;
  int32_t last = -1;
  int32_t Count() const { return last - first + 1; }
};

// A mesh's draw entry: its box, centre, bone ids and weights.
struct BlendedMeshEntry {
  float box_min[3] = {1.0e10f, 1.0e10f, 1.0e10f};
  float box_max[3] = {-1.0e10f, -1.0e10f, -1.0e10f};
  float centre[3] = {0.0f, 0.0f, 0.0f};
  std::vector<int32_t> bone_ids;
  std::vector<float> weights;
  int32_t mesh = -1;
  float depth = 0.0f;
};

// A node of the evaluation order: every node reachable from node 0 once,
// parents before children.
struct NodeVisit {
  int32_t node = 0;
  int32_t parent = -1;
};

// The textures of one physically based material.
struct MaterialTextureEntry {
  vitrel::SmartPtr<vitrel::Texture> normal;
  vitrel::SmartPtr<vitrel::Texture> occlusion;
  vitrel::SmartPtr<vitrel::Texture> emissive;
  vitrel::SmartPtr<vitrel::Texture> base_color;
  vitrel::SmartPtr<vitrel::Texture> metallic_roughness;
};

struct MeshTextureSet {
  std::vector<int32_t> has_normal_map;
  std::vector<MaterialTextureEntry> entries;
  vitrel::SmartPtr<vitrel::Texture> white;
  vitrel::SmartPtr<vitrel::Texture> white_cube;
  void clear();
};

// The sRGB transfer of one 8-bit channel value (integer part of 255 x L).
uint8_t SrgbToLinear(uint8_t c);

class SkeletonAnimMesh : public vitrel::GraphicsResource, public DrawOrderMeshes {
 public:
  SkeletonAnimMesh();
  ~SkeletonAnimMesh() override;

  // Textures, then the vertex and index buffers (trace id 31); the CPU
  // index values and the image bytes are dropped. True when created (or
  // already created), false without a segment.
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  // The same with the render system given directly.
  bool CreateWith(vitrel::RenderSystem* render_system);
  bool Destroy(vitrel::MemoryUsageParameter* parameter) override;
  // Buffer and texture bytes (GPU) and the kept vertex bytes (CPU).
  void GetMemoryUsage(int32_t* cpu, int32_t* gpu) override;

  bool created() const { return created_; }
  bool pbr() const { return pbr_; }
  // The PBR flag from segment 0's source name ("gltf2"); logged without a
  // segment.
  void judgeGltfPbrData();
  void releaseTextures();
  void releaseGpuObjects();
  // The lists, the textures and the PBR state cleared for a new parse.
  void resetForParse();

  SceneInfo& scene() { return scene_; }
  const SceneInfo& scene() const { return scene_; }
  DataSegment* segmentAt(size_t at) { return at < scene_.segments.size() ? &scene_.segments[at] : nullptr; }
  const DataSegment* segmentAt(size_t at) const override {
    return at < scene_.segments.size() ? &scene_.segments[at] : nullptr;
  }
  size_t meshCount() const;
  // The plain material texture of a mesh of segment 0, or null.
  vitrel::Texture* textureOfMesh(int32_t mesh) const;
  const MeshTextureSet& textureSet() const { return texture_set_; }
  MeshTextureSet& textureSet() { return texture_set_; }

  void extendBound(const Vec3& a, const Vec3& b);
  const float* boxMin() const { return box_min_; }
  const float* boxMax() const { return box_max_; }
  // diag(s, s, s, 1) x T(-c) from segment 0's header box; the identity for
  // a box whose largest side is not positive (a flat or preset box).
  void updateNormalizeMatrix();
  const vitrel::Matrix4x4f& normalizeMatrix() const { return normalize_; }

  // Bone ids and weights of a mesh: its bone list with weight 1, or the
  // bone references of its first vertex.
  void getBoneInfoByMeshId(std::vector<int32_t>* ids, std::vector<float>* weights, int32_t mesh) const override;
  // The average assembled position of a mesh (all copies), (0, 0, 0)
  // without vertices.
  void computeMeshCentre(int32_t mesh, float out[3]) const override;
  void buildMeshEntries();
  const BlendedMeshEntry* meshEntry(int32_t mesh) const;
  // The first animation of segment 0 with that name, or null (logged).
  const DataAnimation* getDataAnimationByName(const std::string& name) const;

  // Assembled data (the skeleton parser writes it).
  std::vector<float>& vertices() { return pbr_ ? pbr_vertices_ : vertices_; }
  const std::vector<float>& vertices() const { return pbr_ ? pbr_vertices_ : vertices_; }
  size_t vertexStride() const { return pbr_ ? kPbrVertexBytes : kVertexBytes; }
  std::vector<uint16_t>& indexes() { return indexes_; }
  std::vector<IndexRange>& vertexRanges() { return vertex_ranges_; }
  const std::vector<IndexRange>& vertexRanges() const { return vertex_ranges_; }
  std::vector<IndexRange>& indexRanges() { return index_ranges_; }
  const std::vector<IndexRange>& indexRanges() const { return index_ranges_; }
  std::vector<Vec3>& positions() { return positions_; }
  const std::vector<Vec3>& positions() const { return positions_; }
  std::vector<uint32_t>& palette() { return palette_; }
  const std::vector<uint32_t>& palette() const { return palette_; }
  std::vector<NodeVisit>& nodeOrder() { return node_order_; }
  const std::vector<NodeVisit>& nodeOrder() const { return node_order_; }
  // The palette position of each node of segment 0 (-1: not a bone).
  std::vector<int32_t>& nodeBoneSlots() { return node_bone_slots_; }
  const std::vector<int32_t>& nodeBoneSlots() const { return node_bone_slots_; }
  MeshDrawOrderController* drawOrder() { return draw_order_.get(); }

  vitrel::VertexBuffer* vertexBuffer() const { return vertex_buffer_.Get(); }
  vitrel::IndexBuffer* indexBuffer() const { return index_buffer_.Get(); }

 private:
  bool createMaterialTextures(vitrel::RenderSystem* render_system);
  void createPbrTextures(vitrel::RenderSystem* render_system);

  bool created_ = false;
  bool pbr_ = false;
  std::vector<float> vertices_;
  std::vector<float> pbr_vertices_;
  std::vector<uint16_t> indexes_;
  std::vector<IndexRange> index_ranges_;
  std::vector<IndexRange> vertex_ranges_;
  std::vector<Vec3> positions_;
  std::vector<uint32_t> palette_;
  std::vector<NodeVisit> node_order_;
  std::vector<int32_t> node_bone_slots_;
  SceneInfo scene_;
  float box_min_[3];
  float box_max_[3];
  vitrel::Matrix4x4f normalize_ = vitrel::Matrix4x4f::Identity();
  std::unique_ptr<MeshDrawOrderController> draw_order_;
  MeshTextureSet texture_set_;
  vitrel::SmartPtr<vitrel::VertexBuffer> vertex_buffer_;
  vitrel::SmartPtr<vitrel::IndexBuffer> index_buffer_;
  std::vector<vitrel::SmartPtr<vitrel::Texture>> textures_;
  std::map<int32_t, BlendedMeshEntry> entries_;
  int32_t gpu_bytes_ = 0;
};

}  // namespace Skeleton
