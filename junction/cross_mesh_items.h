// The junction view's mesh items: grid data objects that own one planar
// vertex block (positions, then normals, then texture coordinates) and one
// index block in CPU memory until the render side moves them into GPU
// buffers, with the draw range, index width, class codes and draw mode the
// renderers need. The data service's builder makes them from blob models,
// point lists and quads, and merges items into batches.
#pragma once

#include <stdint.h>

#include <vector>

#include "junction/junction_blob.h"
#include "map_base/core/grid/grid_data_base.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class IndexBuffer;
class RenderSystem;
class VertexBuffer;
}  // namespace vitrel

// Bytes per vertex of the planar block: position, normal, uv.
inline constexpr int32_t kCrossVertexBytes = 32;
inline constexpr int32_t kCrossNormalsOffsetPerVertex = 12;
inline constexpr int32_t kCrossUvOffsetPerVertex = 24;
// The model classes drawn by the model renderer, with computed normals.
inline constexpr uint32_t kCrossModelClass = 90001;
inline constexpr uint32_t kCrossModelSubFirst = 23;
inline constexpr uint32_t kCrossModelSubLast = 25;
inline constexpr int32_t kCrossDrawModeModel = 8;
inline constexpr int32_t kCrossDrawModePlain = 0;
// Upload tags of the vertex and index buffers.
inline constexpr int32_t kCrossVertexBufferTag = 1028;
inline constexpr int32_t kCrossIndexBufferTag = 1024;
// 16-bit merged meshes stay below this many vertices.
inline constexpr int32_t kCross16BitVertexLimit = 65536;
// A batch closes before its summed vertex count would pass this.
inline constexpr int32_t kCrossBatchVertexLimit = 0xFFFE;

class CZvVectorCrossGridData : public CZvGridDataBase {
 public:
  CZvVectorCrossGridData() = default;
  ~CZvVectorCrossGridData() override;

  // Moves both blocks into GPU buffers of `renderSystem` (buffers already
  // made are kept); true. `budget`, when given, is reduced by the bytes
  // moved.
  virtual bool UploadToGPU(vitrel::RenderSystem* renderSystem, int32_t traceId, int64_t* budget);
  // Releases the buffers and the blocks; true.
  virtual bool ReleaseResources();
  virtual bool IsUploaded() const;
  void Unload() { ReleaseResources(); }

  int32_t cpuBytes = 0;
  int32_t gpuBytes = 0;
  std::vector<uint8_t> vertexData;
  int32_t vertexBytes = 0;
  std::vector<uint8_t> indexData;
  int32_t indexBytes = 0;
  uint32_t positionsOffset = 0;
  uint32_t uvOffset = 0;
  uint32_t normalsOffset = 0;
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;
  bool indexIs32 = false;
  vitrel::SmartPtr<vitrel::VertexBuffer> vertexBuffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> indexBuffer;
};

class CZvVectorCrossMeshData : public CZvVectorCrossGridData {
 public:
  int32_t classCode = 0;
  int32_t subCode = 0;
  int32_t drawMode = kCrossDrawModePlain;
  int32_t firstIndex = 0;
  int32_t drawCount = 0;
  // The route line record a route mesh was made from ((group << 16) |
  // index); 0 for the junction's other items.
  int32_t kind = 0;

  const vitrel::Vector3f* Positions() const;
  const vitrel::Vector3f* Normals() const;
  // Index i of the block (either width).
  uint32_t IndexAt(int32_t i) const;
};

using CrossMeshItemList = std::vector<vitrel::SmartPtr<CZvVectorCrossMeshData>>;

class CrossRoadsMeshBuilder {
 public:
  // One item from a blob model; false for a null model or one that makes no
  // item.
  bool BuildModelItem(const svc::JunctionBlobModel* model, CrossMeshItemList* out) const;
  // Null when positions or indexes are missing, fewer than 3 vertices, or
  // an index that does not name a vertex (GLES reads no further than the
  // buffer only by luck).
  vitrel::SmartPtr<CZvVectorCrossMeshData> CreateMeshItem(const vitrel::Vector3f* positions,
                                                          const vitrel::Vector2f* uvs, const vitrel::Vector3f* normals,
                                                          int32_t vertexCount, const void* indexes, int32_t indexCount,
                                                          int32_t indexSize, int32_t classCode, int32_t subCode,
                                                          bool computeNormals, int32_t drawMode) const;
  vitrel::SmartPtr<CZvVectorCrossMeshData> CreateIndexedItem(const std::vector<vitrel::Vector3f>& points,
                                                             const std::vector<vitrel::Vector2f>& uvs,
                                                             const std::vector<uint32_t>& indexes, int32_t classCode,
                                                             int32_t subCode) const;
  // Items [first, last) into one (a single item moves as it is); false for
  // fewer than 3 vertices in all, or 16-bit indexes that would name a
  // vertex at or beyond 65536.
  bool MergeItems(const CrossMeshItemList& items, size_t first, size_t last, CrossMeshItemList* out) const;
  // Sorts `items` by (class code, sub code) and merges runs of equal codes
  // while their summed vertex count stays within kCrossBatchVertexLimit;
  // the merged list replaces `items`.
  void BatchItems(CrossMeshItemList* items) const;
};
