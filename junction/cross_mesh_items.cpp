/*
 * Builds triangle meshes as byte blocks in CPU memory, merges them into batches and moves them
 * into GPU buffers. CreateMeshItem validates and lays out new items; BuildModelItem and
 * CreateIndexedItem prepare the arguments for it. BatchItems sorts a list and lets MergeItems join
 * neighbours with equal codes. UploadToGPU gives up the CPU blocks, so merging and reading
 * positions, normals or indexes have to come before it.
 */
#include "junction/cross_mesh_items.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"

namespace {

constexpr float kUp[3] = {0.0f, 0.0f, 1.0f};

// Copies bytes, so the block needs no alignment. Neither i nor the size is checked here; a size
// other than 4 is read as 16-bit.
uint32_t ReadIndex(const void* indexes, int32_t indexSize, int32_t i) {
  if (indexSize == 4) {
    uint32_t v;
    memcpy(&v, static_cast<const uint8_t*>(indexes) + 4 * static_cast<size_t>(i), 4);
    return v;
  }
  uint16_t v;
  memcpy(&v, static_cast<const uint8_t*>(indexes) + 2 * static_cast<size_t>(i), 2);
  return v;
}

// Per vertex: the sum of the unit normals of its triangles, normalised.
void ComputeNormals(const vitrel::Vector3f* p, int32_t vertexCount, const void* indexes, int32_t indexCount,
                    int32_t indexSize, vitrel::Vector3f* out) {
  for (int32_t v = 0; v < vertexCount; ++v) out[v] = vitrel::Vector3f();
  for (int32_t t = 0; t + 2 < indexCount; t += 3) {
    const uint32_t a = ReadIndex(indexes, indexSize, t), b = ReadIndex(indexes, indexSize, t + 1),
                   c = ReadIndex(indexes, indexSize, t + 2);
    // Unit length before summing gives large and small triangles the same weight. A vertex shared
    // by a flat triangle (0, 0, 1) and an upright one (1, 0, 0) sums to (1, 0, 1) and ends as
    // about (0.71, 0, 0.71).
    vitrel::Vector3f n = vitrel::Vector3f::Cross(p[b] - p[a], p[c] - p[a]);
    vitrel::Vector3f::Normalize(n);
    out[a] += n;
    out[b] += n;
    out[c] += n;
  }
  for (int32_t v = 0; v < vertexCount; ++v) vitrel::Vector3f::Normalize(out[v]);
}

}  // namespace

CZvVectorCrossGridData::~CZvVectorCrossGridData() { ReleaseResources(); }

// Handles the two blocks independently: if a buffer cannot be made, its CPU block stays and a
// later call tries again. The result is true even then, so IsUploaded is the way to learn whether
// the buffers exist. The budget is reduced but not tested here and can go below zero.
bool CZvVectorCrossGridData::UploadToGPU(vitrel::RenderSystem* renderSystem, int32_t traceId, int64_t* budget) {
  if (renderSystem == nullptr) return true;
  if (!vertexBuffer && vertexBytes > 0) {
    auto buffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(renderSystem->CreateVertexBuffer());
    vitrel::VertexBufferDesc desc;
    desc.size = static_cast<uint32_t>(vertexBytes);
    desc.usage = vitrel::kBufferUsageGpuStatic;
    desc.trace_id = traceId;
    uint8_t* data = vertexData.data();
    if (buffer && buffer->Create(desc, &data) == vitrel::kBufferOk) {
      vertexBuffer = buffer;
      // From here on Positions and Normals return null and MergeItems refuses the item.
      vertexData.clear();
      vertexData.shrink_to_fit();
      cpuBytes -= vertexBytes;
      gpuBytes += vertexBytes;
      if (budget != nullptr) *budget -= vertexBytes;
    }
  }
  if (!indexBuffer && indexBytes > 0) {
    auto buffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(renderSystem->CreateIndexBuffer());
    vitrel::IndexBufferDesc desc;
    desc.size = static_cast<uint32_t>(indexBytes);
    desc.usage = vitrel::kBufferUsageGpuStatic;
    desc.index_size = indexIs32 ? 4 : 2;
    desc.trace_id = traceId;
    uint8_t* data = indexData.data();
    if (buffer && buffer->Create(desc, &data) == vitrel::kBufferOk) {
      indexBuffer = buffer;
      indexData.clear();
      indexData.shrink_to_fit();
      cpuBytes -= indexBytes;
      gpuBytes += indexBytes;
      if (budget != nullptr) *budget -= indexBytes;
    }
  }
  return true;
}

// Zeroing the byte counts keeps a later UploadToGPU from making buffers out of empty blocks.
// vertexCount stays, so an item with vertices then reports itself as not uploaded.
bool CZvVectorCrossGridData::ReleaseResources() {
  vertexBuffer = nullptr;
  indexBuffer = nullptr;
  vertexData.clear();
  vertexData.shrink_to_fit();
  indexData.clear();
  indexData.shrink_to_fit();
  vertexBytes = indexBytes = cpuBytes = gpuBytes = 0;
  return true;
}

bool CZvVectorCrossGridData::IsUploaded() const {
  return (vertexCount == 0 || (vertexBuffer && vertexBuffer->IsValid())) &&
         (indexBytes == 0 || (indexBuffer && indexBuffer->IsValid()));
}

const vitrel::Vector3f* CZvVectorCrossMeshData::Positions() const {
  return vertexData.empty() ? nullptr : reinterpret_cast<const vitrel::Vector3f*>(vertexData.data() + positionsOffset);
}

const vitrel::Vector3f* CZvVectorCrossMeshData::Normals() const {
  return vertexData.empty() ? nullptr : reinterpret_cast<const vitrel::Vector3f*>(vertexData.data() + normalsOffset);
}

// Out of range gives 0, which is also a valid index. After the upload the block is empty and the
// answer is 0 for every i.
uint32_t CZvVectorCrossMeshData::IndexAt(int32_t i) const {
  if (i < 0 || static_cast<size_t>(i) * (indexIs32 ? 4 : 2) >= indexData.size()) return 0;
  return ReadIndex(indexData.data(), indexIs32 ? 4 : 2, i);
}

bool CrossRoadsMeshBuilder::BuildModelItem(const svc::JunctionBlobModel* model, CrossMeshItemList* out) const {
  if (model == nullptr) return false;
  const bool special = model->classCode == kCrossModelClass && model->subCode >= kCrossModelSubFirst &&
                       model->subCode <= kCrossModelSubLast;
  const int32_t vertexCount = static_cast<int32_t>(model->positions.size());
  // Computed in 64 bits, so a large triangle count cannot wrap past the check below. Indexes
  // beyond this number are left out of the item.
  const int64_t wanted = 3ll * model->triangleCount;
  // The index list must hold every index the triangles draw.
  if (wanted <= 0 || wanted > static_cast<int64_t>(model->indexes.size())) return false;
  // CreateMeshItem copies vertexCount entries and has no length to check against, so a set shorter
  // than the positions is passed as missing; the same goes for the normals.
  const vitrel::Vector2f* uvs =
      !model->uvSets.empty() && model->uvSets[0].size() >= model->positions.size() ? model->uvSets[0].data() : nullptr;
  const vitrel::Vector3f* normals =
      model->normals.size() >= model->positions.size() && !model->normals.empty() ? model->normals.data() : nullptr;
  vitrel::SmartPtr<CZvVectorCrossMeshData> item = CreateMeshItem(
      model->positions.data(), uvs, normals, vertexCount, model->indexes.data(), static_cast<int32_t>(wanted), 2,
      static_cast<int32_t>(model->classCode), static_cast<int32_t>(model->subCode), special,
      special ? kCrossDrawModeModel : kCrossDrawModePlain);
  if (!item) return false;
  out->push_back(item);
  return true;
}

// Lays the vertices out in one block of 32 bytes per vertex. With 4 vertices it has 128 bytes:
// positions from 0, normals from 48, texture coordinates from 96. The inputs are copied, so the
// caller may free them afterwards.
vitrel::SmartPtr<CZvVectorCrossMeshData> CrossRoadsMeshBuilder::CreateMeshItem(
    const vitrel::Vector3f* positions, const vitrel::Vector2f* uvs, const vitrel::Vector3f* normals,
    int32_t vertexCount, const void* indexes, int32_t indexCount, int32_t indexSize, int32_t classCode, int32_t subCode,
    bool computeNormals, int32_t drawMode) const {
  if (positions == nullptr || indexes == nullptr || vertexCount < 3 || indexCount <= 0 ||
      (indexSize != 2 && indexSize != 4))
    return vitrel::SmartPtr<CZvVectorCrossMeshData>();
  // Has to run before the normals are computed: ComputeNormals indexes vertices without a test of
  // its own.
  for (int32_t i = 0; i < indexCount; ++i) {
    if (ReadIndex(indexes, indexSize, i) >= static_cast<uint32_t>(vertexCount))
      return vitrel::SmartPtr<CZvVectorCrossMeshData>();
  }
  auto item = vitrel::MakeSmart<CZvVectorCrossMeshData>();
  const size_t n = static_cast<size_t>(vertexCount);
  item->vertexData.assign(n * kCrossVertexBytes, 0);
  item->indexData.assign(static_cast<size_t>(indexCount) * indexSize, 0);
  uint8_t* block = item->vertexData.data();
  memcpy(block, positions, n * sizeof(vitrel::Vector3f));
  auto* outNormals = reinterpret_cast<vitrel::Vector3f*>(block + n * kCrossNormalsOffsetPerVertex);
  // Given normals win over computed ones; an item with neither points straight up.
  if (normals != nullptr) {
    memcpy(outNormals, normals, n * sizeof(vitrel::Vector3f));
  } else if (computeNormals) {
    ComputeNormals(positions, vertexCount, indexes, indexCount, indexSize, outNormals);
  } else {
    for (size_t v = 0; v < n; ++v) outNormals[v] = vitrel::Vector3f(kUp[0], kUp[1], kUp[2]);
  }
  if (uvs != nullptr) memcpy(block + n * kCrossUvOffsetPerVertex, uvs, n * sizeof(vitrel::Vector2f));
  memcpy(item->indexData.data(), indexes, item->indexData.size());
  item->vertexBytes = static_cast<int32_t>(item->vertexData.size());
  item->indexBytes = static_cast<int32_t>(item->indexData.size());
  item->cpuBytes = item->vertexBytes + item->indexBytes;
  item->positionsOffset = 0;
  item->normalsOffset = static_cast<uint32_t>(n * kCrossNormalsOffsetPerVertex);
  item->uvOffset = static_cast<uint32_t>(n * kCrossUvOffsetPerVertex);
  item->vertexCount = vertexCount;
  // Integer division drops an incomplete last triangle: 7 indexes give 2 triangles, though the
  // block still holds all 7.
  item->triangleCount = item->drawCount = indexCount / 3;
  item->indexIs32 = indexSize == 4;
  item->classCode = classCode;
  item->subCode = subCode;
  item->drawMode = drawMode;
  item->firstIndex = 0;
  return item;
}

// Makes 32-bit indexes where BuildModelItem makes 16-bit ones, so BatchItems keeps the two apart
// even when their codes match.
vitrel::SmartPtr<CZvVectorCrossMeshData> CrossRoadsMeshBuilder::CreateIndexedItem(
    const std::vector<vitrel::Vector3f>& points, const std::vector<vitrel::Vector2f>& uvs,
    const std::vector<uint32_t>& indexes, int32_t classCode, int32_t subCode) const {
  if (points.empty() || indexes.empty()) return vitrel::SmartPtr<CZvVectorCrossMeshData>();
  const vitrel::Vector2f* uv = uvs.size() >= points.size() ? uvs.data() : nullptr;
  return CreateMeshItem(points.data(), uv, nullptr, static_cast<int32_t>(points.size()), indexes.data(),
                        static_cast<int32_t>(indexes.size()), 4, classCode, subCode, false, kCrossDrawModePlain);
}

// Appends to out just before returning true and leaves it untouched on false, which lets
// BatchItems fall back to the separate items.
bool CrossRoadsMeshBuilder::MergeItems(const CrossMeshItemList& items, size_t first, size_t last,
                                       CrossMeshItemList* out) const {
  if (first >= last || last > items.size()) return false;
  if (last - first == 1) {
    out->push_back(items[first]);
    return true;
  }
  int64_t vertices = 0, indexCount = 0;
  for (size_t i = first; i < last; ++i) {
    // An item whose blocks went to the GPU has nothing left to copy and makes the whole merge
    // fail.
    if (!items[i] || items[i]->vertexData.empty() ||
        items[i]->indexData.size() < 3ull * items[i]->triangleCount * (items[i]->indexIs32 ? 4 : 2))
      return false;
    vertices += items[i]->vertexCount;
    indexCount += 3ll * items[i]->triangleCount;
  }
  if (vertices < 3) return false;
  const CZvVectorCrossMeshData& head = *items[first];
  // The first item sets the width, codes and draw mode of the result. A 16-bit result stays below
  // 65536 vertices, so rebased indexes still fit when narrowed.
  const bool wide = head.indexIs32;
  if (!wide && vertices >= kCross16BitVertexLimit) return false;
  const size_t n = static_cast<size_t>(vertices);
  auto merged = vitrel::MakeSmart<CZvVectorCrossMeshData>();
  merged->vertexData.assign(n * kCrossVertexBytes, 0);
  merged->indexData.assign(static_cast<size_t>(indexCount) * (wide ? 4 : 2), 0);
  uint8_t* block = merged->vertexData.data();
  uint8_t* outIndex = merged->indexData.data();
  size_t before = 0;
  for (size_t i = first; i < last; ++i) {
    const CZvVectorCrossMeshData& item = *items[i];
    const size_t count = static_cast<size_t>(item.vertexCount);
    const uint8_t* src = item.vertexData.data();
    // The sections of the blocks have to be joined one by one. Merging 4 and 6 vertices gives
    // sections at 0, 120 and 240, and the second item lands at 48, 168 and 272.
    memcpy(block + before * 12, src + item.positionsOffset, count * 12);
    memcpy(block + n * kCrossNormalsOffsetPerVertex + before * 12, src + item.normalsOffset, count * 12);
    memcpy(block + n * kCrossUvOffsetPerVertex + before * 8, src + item.uvOffset, count * 8);
    const int32_t itemIndexes = 3 * item.triangleCount;
    const int32_t itemSize = item.indexIs32 ? 4 : 2;
    const uint8_t* in = item.indexData.data();
    for (int32_t k = 0; k < itemIndexes; ++k) {
      // Rebases onto the vertices copied before: index 2 of an item that follows 4 vertices
      // becomes 6.
      const uint32_t index = ReadIndex(in, itemSize, k) + static_cast<uint32_t>(before);
      if (wide) {
        memcpy(outIndex, &index, 4);
        outIndex += 4;
      } else {
        const uint16_t narrow = static_cast<uint16_t>(index);
        memcpy(outIndex, &narrow, 2);
        outIndex += 2;
      }
    }
    before += count;
  }
  merged->vertexBytes = static_cast<int32_t>(merged->vertexData.size());
  merged->indexBytes = static_cast<int32_t>(merged->indexData.size());
  merged->cpuBytes = merged->vertexBytes + merged->indexBytes;
  merged->normalsOffset = static_cast<uint32_t>(n * kCrossNormalsOffsetPerVertex);
  merged->uvOffset = static_cast<uint32_t>(n * kCrossUvOffsetPerVertex);
  merged->vertexCount = static_cast<int32_t>(vertices);
  merged->triangleCount = merged->drawCount = static_cast<int32_t>(indexCount / 3);
  merged->indexIs32 = wide;
  merged->drawMode = head.drawMode;
  merged->classCode = head.classCode;
  merged->subCode = head.subCode;
  out->push_back(merged);
  return true;
}

void CrossRoadsMeshBuilder::BatchItems(CrossMeshItemList* items) const {
  CrossMeshItemList& list = *items;
  // Nulls go first, since the sort and the loop below dereference the items.
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& item) { return !item; }), list.end());
  // Stable, so items with equal codes keep their relative order in the merged block.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return a->classCode != b->classCode ? a->classCode < b->classCode : a->subCode < b->subCode;
  });
  CrossMeshItemList out;
  size_t first = 0;
  while (first < list.size()) {
    size_t last = first + 1;
    int64_t vertices = list[first]->vertexCount;
    // Three matching items of 40000, 20000 and 10000 vertices make a group of the first two
    // (60000) and leave the third to the next group, since 70000 passes 65534. The first item is
    // taken whatever its size, so an oversized one passes through alone.
    while (last < list.size() && list[last]->classCode == list[first]->classCode &&
           list[last]->subCode == list[first]->subCode && list[last]->indexIs32 == list[first]->indexIs32 &&
           vertices + list[last]->vertexCount <= kCrossBatchVertexLimit) {
      vertices += list[last]->vertexCount;
      ++last;
    }
    // A group that cannot merge keeps its items as they are.
    if (!MergeItems(list, first, last, &out)) out.insert(out.end(), list.begin() + first, list.begin() + last);
    first = last;
  }
  list.swap(out);
}
