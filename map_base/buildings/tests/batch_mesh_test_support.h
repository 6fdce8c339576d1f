// Shared pieces of the batch-mesh tests: building records made from small
// primitive descriptions, and a render system whose buffers keep what is
// written into them.
#pragma once

#include <string.h>

#include <memory>
#include <vector>

#include "map_base/buildings/batch/building_tile_data.h"
#include "map_base/buildings/chapter/building_geometry.h"
#include "render/system/gpu_buffer.h"
#include "render/system/tests/render_system_stub.h"

namespace batch_mesh_test {

// One primitive: part, mode, vertex count and its local indexes.
struct PrimitiveSpec {
  int32_t part = 1;
  int32_t mode = maco::kBuildingModeTriangles;
  // Zero marks an index-only primitive: MakeGeometry then gives it no vertex block and no position
  // or normal element.
  uint32_t vertices = 3;
  // Numbered from 0 within the primitive's own vertices; MakeGeometry stores them unchanged as
  // 32-bit values.
  std::vector<uint32_t> indexes;
};

// Triangles 0-1-2, 0-2-3, ... over `vertices` vertices (a fan).
inline PrimitiveSpec Fan(int32_t part, uint32_t vertices) {
  PrimitiveSpec spec;
  spec.part = part;
  spec.vertices = vertices;
  // Five vertices give 0-1-2, 0-2-3 and 0-3-4. Comparing i + 1 rather than subtracting from the
  // unsigned count means 0, 1 or 2 vertices simply give no triangle.
  for (uint32_t i = 1; i + 1 < vertices; ++i) spec.indexes.insert(spec.indexes.end(), {0, i, i + 1});
  return spec;
}

// Lines 0-1, 1-2, ... over `vertices` vertices.
inline PrimitiveSpec Lines(int32_t part, uint32_t vertices) {
  PrimitiveSpec spec;
  spec.part = part;
  spec.mode = maco::kBuildingModeLines;
  spec.vertices = vertices;
  // Four vertices give 0, 1, 1, 2, 2, 3; fewer than two give no line.
  for (uint32_t i = 0; i + 1 < vertices; ++i) spec.indexes.insert(spec.indexes.end(), {i, i + 1});
  return spec;
}

// An index-only primitive of a secondary geometry.
inline PrimitiveSpec IndexOnly(int32_t part, int32_t mode, std::vector<uint32_t> indexes) {
  PrimitiveSpec spec;
  spec.part = part;
  spec.mode = mode;
  spec.vertices = 0;
  spec.indexes = std::move(indexes);
  return spec;
}

// Copies the raw bytes of the values into a new array that the caller owns. The pointer carries no
// length, so callers pass the byte size along separately.
template <class T>
std::unique_ptr<uint8_t[]> Bytes(const std::vector<T>& values) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[values.size() * sizeof(T) + 1]);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!values.empty()) memcpy(bytes.get(), values.data(), values.size() * sizeof(T));
  return bytes;
}

// A geometry: per primitive with vertices a vertex block (positions (tag,
// vertex, part), then normals (0, 0, 1)) and an index block; index-only
// primitives have an index block only. `with_normals` false leaves the
// normal element out.
inline vitrel::SmartPtr<maco::BuildingGeometry> MakeGeometry(const std::vector<PrimitiveSpec>& specs, float tag,
                                                             bool with_normals = true) {
  auto geometry = vitrel::MakeSmart<maco::BuildingGeometry>();
  for (const PrimitiveSpec& spec : specs) {
    maco::BuildingPrimitive primitive;
    primitive.mode = spec.mode;
    primitive.part = spec.part;
    // The count is in lines or triangles, not in indexes: a fan over 5 vertices has 9 indexes and
    // count 3, a strip of lines over 4 vertices has 6 indexes and also count 3.
    const uint32_t per = spec.mode == maco::kBuildingModeLines ? 2 : 3;
    primitive.count = static_cast<int32_t>(spec.indexes.size() / per);
    if (spec.vertices > 0) {
      std::vector<float> vertex_data;
      for (uint32_t v = 0; v < spec.vertices; ++v) {
        // The position doubles as a label: after batching, a test can read from it which geometry,
        // vertex and part a vertex came from.
        vertex_data.insert(vertex_data.end(), {tag, static_cast<float>(v), static_cast<float>(spec.part)});
      }
      // Normals follow all the positions instead of alternating with them, so both elements have a
      // stride of 12. With 4 vertices, positions fill bytes 0 to 47 and normals bytes 48 to 95.
      for (uint32_t v = 0; v < spec.vertices && with_normals; ++v)
        vertex_data.insert(vertex_data.end(), {0.0f, 0.0f, 1.0f});
      const uint32_t size = static_cast<uint32_t>(vertex_data.size() * sizeof(float));
      const int32_t block = geometry->AddBlock(maco::kBuildingBlockVertex, Bytes(vertex_data), size);
      maco::BuildingLayoutElement position;
      position.block = static_cast<int16_t>(block);
      position.stride = 12;
      // Covers the positions alone, which is half of the block when normals are present.
      position.length = static_cast<int32_t>(spec.vertices * 12);
      position.key = maco::kBuildingKeyPosition;
      position.format = maco::kBuildingFormatFloat3;
      primitive.elements.push_back(position);
      if (with_normals) {
        // The copy keeps block, stride, length and format, since normals are also three floats per
        // vertex in the same block; only offset and key differ.
        maco::BuildingLayoutElement normal = position;
        normal.offset = spec.vertices * 12;
        normal.key = maco::kBuildingKeyNormal;
        primitive.elements.push_back(normal);
      }
    }
    const int32_t index_block = geometry->AddBlock(maco::kBuildingBlockIndex, Bytes(spec.indexes),
                                                   static_cast<uint32_t>(spec.indexes.size() * 4));
    maco::BuildingLayoutElement index;
    index.block = static_cast<int16_t>(index_block);
    index.stride = 4;
    index.length = static_cast<int32_t>(spec.indexes.size() * 4);
    index.key = maco::kBuildingKeyIndex;
    index.format = maco::kBuildingFormatIndex32;
    // The index element comes last, after any vertex elements, and is the sole element of an
    // index-only primitive.
    primitive.elements.push_back(index);
    geometry->primitives().push_back(primitive);
  }
  return geometry;
}

// A record with the given fixed band, primary and (optional) secondary
// primitives and a box of (0, 0, 0) to (10, 20, height).
inline vitrel::SmartPtr<maco::BuildingTileRecord> MakeRecord(int32_t band, const std::vector<PrimitiveSpec>& primary,
                                                             const std::vector<PrimitiveSpec>& secondary, float tag,
                                                             double height = 30.0) {
  auto record = vitrel::MakeSmart<maco::BuildingTileRecord>();
  record->style_id = 7;
  record->height_band = band;
  record->primary = MakeGeometry(primary, tag);
  // An empty list leaves the secondary geometry unset rather than making an empty one. Both
  // geometries share the tag, so positions alone don't tell them apart.
  if (!secondary.empty()) record->secondary = MakeGeometry(secondary, tag);
  const double box[6] = {0.0, 0.0, 0.0, 10.0, 20.0, height};
  memcpy(record->box, box, sizeof box);
  record->ComputeVertexCounts();
  return record;
}

// Map returns null, so contents change only through Create and Write. Destroy leaves them in
// place, and they stay readable for as long as the object itself lives.
class KeptIndexBuffer : public vitrel::IndexBuffer {
 public:
  void Destroy() override {}
  vitrel::GPUOperateResult Create(const vitrel::IndexBufferDesc& desc, uint8_t** data) override {
    desc_ = desc;
    contents.assign(desc.size, 0);
    // Initial data is optional at both pointer levels; when given, it must hold at least desc.size
    // bytes. This copy does not count in writes.
    if (data != nullptr && *data != nullptr) memcpy(contents.data(), *data, desc.size);
    return 0;
  }
  void* Map(uint32_t) override { return nullptr; }
  bool Unmap() override { return true; }
  vitrel::GPUOperateResult Write(uint32_t offset, const void* data, uint32_t size) override {
    // The offset is checked first so that the unsigned subtraction cannot wrap. In a 12-byte
    // buffer, 8 bytes at offset 8 exceed the 4 left: the call returns nonzero, copies nothing and
    // leaves writes as it was.
    if (data == nullptr || offset > contents.size() || size > contents.size() - offset) return 18;
    memcpy(contents.data() + offset, data, size);
    ++writes;
    return 0;
  }
  bool IsValid() const override { return true; }
  std::vector<uint8_t> contents;
  int writes = 0;
};

class KeptVertexBuffer : public vitrel::VertexBuffer {
 public:
  void Destroy() override {}
  // Unlike the index buffer, this ignores initial data: contents start as zeros and are filled by
  // Write alone.
  vitrel::GPUOperateResult Create(const vitrel::VertexBufferDesc& desc, uint8_t**) override {
    desc_ = desc;
    contents.assign(desc.size, 0);
    return 0;
  }
  void* Map(uint32_t) override { return nullptr; }
  bool Unmap() override { return true; }
  vitrel::GPUOperateResult Write(uint32_t offset, const void* data, uint32_t size) override {
    if (data == nullptr || offset > contents.size() || size > contents.size() - offset) return 18;
    memcpy(contents.data() + offset, data, size);
    return 0;
  }
  bool IsValid() const override { return true; }
  std::vector<uint8_t> contents;
};

// Buffers made by this render system keep their contents; the last ones
// are reachable (borrowed).
class KeptBufferRenderSystem : public vitrel::testing_support::BareRenderSystem {
 public:
  vitrel::VertexBuffer* CreateVertexBuffer() override {
    // The caller gets the same raw pointer that the list keeps. The list never deletes its
    // buffers, so an entry may be read only until the buffer's owner frees it.
    vertex_buffers.push_back(new KeptVertexBuffer());
    return vertex_buffers.back();
  }
  vitrel::IndexBuffer* CreateIndexBuffer() override {
    index_buffers.push_back(new KeptIndexBuffer());
    return index_buffers.back();
  }
  std::vector<KeptVertexBuffer*> vertex_buffers;
  std::vector<KeptIndexBuffer*> index_buffers;
};

// The values of an index buffer's bytes, read with `index_size`.
inline std::vector<uint32_t> IndexValues(const uint8_t* bytes, uint32_t byte_count, uint32_t index_size) {
  std::vector<uint32_t> values;
  // A trailing partial index is dropped: 7 bytes read with size 2 give 3 values. The size must be
  // 2 or 4, as anything other than 2 is read as 4 bytes.
  for (uint32_t at = 0; at + index_size <= byte_count; at += index_size) {
    if (index_size == 2) {
      uint16_t v;
      // Copying avoids any alignment demand on the byte pointer, and widening to 32 bits lets both
      // index sizes be compared with the same expected lists.
      memcpy(&v, bytes + at, 2);
      values.push_back(v);
    } else {
      uint32_t v;
      memcpy(&v, bytes + at, 4);
      values.push_back(v);
    }
  }
  return values;
}

}  // namespace batch_mesh_test
