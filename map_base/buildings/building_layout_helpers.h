// Layout helpers shared by the building mesh builders.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <utility>
#include <vector>

#include "map_base/buildings/chapter/building_geometry.h"

namespace maco {
namespace building_layout {

inline constexpr uint32_t kFloat3Bytes = 12;
inline constexpr uint32_t kFloat2Bytes = 8;
inline constexpr uint32_t kIndexBytes = 4;
inline constexpr uint32_t kTriangleIndexBytes = 3 * kIndexBytes;
inline constexpr uint32_t kLineIndexBytes = 2 * kIndexBytes;

inline BuildingLayoutElement Element(int32_t block, uint32_t stride, uint32_t offset, uint32_t length, uint32_t key,
                                     uint32_t format) {
  BuildingLayoutElement e;
  e.block = static_cast<int16_t>(block);
  e.stride = static_cast<int16_t>(stride);
  e.offset = offset;
  e.length = static_cast<int32_t>(length);
  e.key = key;
  e.format = format;
  return e;
}

// A copy of `indices` as an index block (null when there are none); its
// size goes to `bytes`.
inline std::unique_ptr<uint8_t[]> IndexBlock(const std::vector<uint32_t>& indices, uint32_t* bytes) {
  *bytes = static_cast<uint32_t>(indices.size() * kIndexBytes);
  if (indices.empty()) return nullptr;
  std::unique_ptr<uint8_t[]> block(new uint8_t[*bytes]);
  memcpy(block.get(), indices.data(), *bytes);
  return block;
}

// One vertex attribute of a planar vertex block: the attribute key, its
// format and its size in bytes per vertex.
struct PlanarStream {
  uint32_t key;
  uint32_t format;
  uint32_t bytes;
};

// Appends a triangle part whose vertex block holds `streams` one after
// another (each `vertex_count` entries long) and whose index block follows
// it, then adds both blocks; returns the vertex block's number.
inline int32_t EmitPlanarTriangles(const PlanarStream* streams, size_t stream_count, uint32_t vertex_count,
                                   std::unique_ptr<uint8_t[]> vertices, uint32_t vertex_bytes,
                                   std::unique_ptr<uint8_t[]> indices, uint32_t index_bytes, int32_t part,
                                   BuildingGeometry* geometry) {
  const int32_t vb = geometry->NextBlock();
  BuildingPrimitive primitive;
  uint32_t offset = 0;
  for (size_t i = 0; i < stream_count; ++i) {
    const uint32_t length = vertex_count * streams[i].bytes;
    primitive.elements.push_back(Element(vb, streams[i].bytes, offset, length, streams[i].key, streams[i].format));
    offset += length;
  }
  primitive.elements.push_back(Element(vb + 1, kIndexBytes, 0, index_bytes, kBuildingKeyIndex, kBuildingFormatIndex32));
  primitive.mode = kBuildingModeTriangles;
  primitive.count = static_cast<int32_t>(index_bytes / kTriangleIndexBytes);
  primitive.part = part;
  geometry->primitives().push_back(std::move(primitive));
  geometry->AddBlock(kBuildingBlockVertex, std::move(vertices), vertex_bytes);
  geometry->AddBlock(kBuildingBlockIndex, std::move(indices), index_bytes);
  return vb;
}

}  // namespace building_layout
}  // namespace maco
