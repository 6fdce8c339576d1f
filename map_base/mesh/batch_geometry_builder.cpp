/*
 * Appends one mesh's vertex streams and index values to shared storage, then points a geometry at
 * where they landed. One entry point goes through a RenderBatchSet and its byte counters, the
 * other grows the byte vectors of a BatchTargetBuffers. Both check the input first, record the
 * landing offsets in a Placement and let SetGeometry turn it into streams and draw ranges. Sources
 * are freed last, so a refused mesh still has its data for another try.
 */
#include "map_base/mesh/batch_geometry_builder.h"

#include <string.h>

#include "map_base/mesh/render_batch_set.h"
#include "render/base/memory.h"
#include "render/system/render_geometry.h"

namespace maco {

namespace {

// SetGeometry casts the stream count to uint8_t, where 256 streams would wrap to 0.
constexpr size_t kMaxStreams = 255;
// Part counts and part numbers are passed as uint16_t, so 65535 is the largest count that survives
// the cast.
constexpr size_t kMaxRanges = 65535;
constexpr int32_t kLineVertices = 2;
constexpr uint8_t kShortIndexBytes = 2;
constexpr uint8_t kWideIndexBytes = 4;

// Where a mesh went: the byte offset of each stream and of its index values.
struct Placement {
  std::vector<uint32_t> stream_offsets;
  uint32_t index_byte_base = 0;
  bool has_indexes = false;
};

bool HasIndexes(const BatchDescription& description) {
  return description.index_data != nullptr && description.index_count > 0;
}

// A mesh the builders can place: a geometry, at most 255 streams, index
// values of 2 or 4 bytes whose byte count fits 32 bits, and draw ranges that
// fit the geometry's part count.
bool Usable(const vitrel::RenderGeometry* geometry, const BatchDescription* description) {
  if (geometry == nullptr || description == nullptr || description->streams.size() > kMaxStreams) return false;
  // A mesh without index values passes whatever its index size or draw ranges, because SetGeometry
  // returns before it reads either.
  if (!HasIndexes(*description)) return true;
  if (description->index_size != kShortIndexBytes && description->index_size != kWideIndexBytes) return false;
  // The product is taken in 64 bits: 2147483648 values of 2 bytes make 4294967296, which would
  // wrap to 0 in 32 bits. Both builders rely on this check when they later multiply in 32 bits.
  if (uint64_t{description->index_count} * description->index_size > UINT32_MAX) return false;
  return description->sub_ranges.size() <= kMaxRanges;
}

int32_t RangeMode(int32_t vertices_per_primitive) {
  return vertices_per_primitive == kLineVertices ? vitrel::kPrimitiveLines : vitrel::kPrimitiveTriangles;
}

uint32_t PrimitiveCount(uint32_t index_count, int32_t vertices_per_primitive) {
  // Leftover index values that fill no whole primitive are dropped: 38 values at 3 per primitive
  // give 12. A divisor of zero or below gives 0 instead of a division.
  return vertices_per_primitive > 0 ? index_count / static_cast<uint32_t>(vertices_per_primitive) : 0;
}

// Points the geometry at a placed mesh: its streams over `vertex_buffer`,
// its index buffer and its draw ranges.
void SetGeometry(vitrel::RenderGeometry* geometry, BatchDescription* description, const Placement& placement,
                 vitrel::VertexBuffer* vertex_buffer, vitrel::IndexBuffer* index_buffer, uint8_t index_size,
                 uint32_t index_buffer_bytes, int32_t vertices_per_primitive,
                 const std::vector<IndexRangePair>* pairs) {
  vitrel::VertexStreamList& streams = geometry->Streams();
  const uint8_t stream_count = static_cast<uint8_t>(description->streams.size());
  streams.Resize(stream_count);
  for (uint8_t i = 0; i < stream_count; ++i) {
    BatchStream& stream = description->streams[i];
    // Overwrites the description's offset with the placed one, so after a build the description no
    // longer holds mesh-relative offsets.
    stream.offset = placement.stream_offsets[i];
    streams.SetStream(vertex_buffer, stream.stride, stream.offset, i);
  }
  // Without index values the geometry keeps whatever index buffer and parts it had.
  if (!placement.has_indexes) return;

  // With an index byte base of 600 and 2-byte values the mesh starts at value 300, and a sub range
  // with first_index 12 is drawn from 312.
  const uint32_t first = placement.index_byte_base / description->index_size;
  const int32_t mode = RangeMode(vertices_per_primitive);
  if (pairs != nullptr && !pairs->empty() && pairs->size() <= kMaxRanges) {
    geometry->SetPartCount(static_cast<uint16_t>(pairs->size()));
    for (size_t i = 0; i < pairs->size(); ++i) {
      const IndexRangePair& pair = (*pairs)[i];
      // Pair offsets are bytes, so they are added before the division: base 600 and first 24 give
      // value 312 at 2 bytes each, and a count of 36 gives 12 triangles.
      geometry->SetIndexRange(mode, 0, (placement.index_byte_base + pair.first) / description->index_size,
                              PrimitiveCount(pair.count, vertices_per_primitive), static_cast<uint16_t>(i));
    }
  } else if (!description->sub_ranges.empty()) {
    geometry->SetPartCount(static_cast<uint16_t>(description->sub_ranges.size()));
    for (size_t i = 0; i < description->sub_ranges.size(); ++i) {
      const MeshDrawRange& range = description->sub_ranges[i];
      geometry->SetIndexRange(range.mode, 0, first + range.first_index, range.count, static_cast<uint16_t>(i));
      geometry->Part(static_cast<uint16_t>(i)).values = range.values;
    }
  } else {
    geometry->SetPartCount(1);
    geometry->SetIndexRange(mode, 0, first, PrimitiveCount(description->index_count, vertices_per_primitive), 0);
  }
  geometry->Indices().SetIndexBuffer(index_buffer);
  // AddBatch passes 0 bytes and so leaves the index format alone; AddBatchToBuffer passes the
  // target's total.
  if (index_buffer != nullptr && index_buffer_bytes != 0) {
    geometry->Indices().SetIndexFormat(index_buffer_bytes, index_size);
  }
}

void FreeSources(BatchDescription* description) {
  for (BatchStream& stream : description->streams) vitrel::FreeAndClear(&stream.data);
  vitrel::FreeAndClear(&description->index_data);
}

}  // namespace

bool BatchGeometryBuilder::AddBatch(vitrel::RenderGeometry* geometry, RenderBatchSet* batch_set,
                                    BatchDescription* description, int32_t vertices_per_primitive, bool immediate,
                                    bool free_sources) {
  if (batch_set == nullptr || !Usable(geometry, description)) return false;
  vitrel::IndexBuffer* index_buffer = batch_set->GetIndexBuffer();
  // A valid index buffer already has one value width, so a mesh of another width is refused before
  // anything is appended.
  if (HasIndexes(*description) && index_buffer != nullptr && index_buffer->IsValid() &&
      index_buffer->GetIndexSize() != description->index_size) {
    return false;
  }
  // The counters move only once every append succeeded.
  uint32_t vertex_bytes = batch_set->vertex_bytes_;
  uint32_t index_bytes = batch_set->index_bytes_;
  Placement placement;
  for (const BatchStream& stream : description->streams) {
    if (uint64_t{vertex_bytes} + stream.size > UINT32_MAX || uint64_t{vertex_bytes} + stream.offset > UINT32_MAX) {
      return false;
    }
    if (!batch_set->AppendVertices(vertex_bytes, stream.data, stream.size, immediate)) return false;
    placement.stream_offsets.push_back(stream.offset + vertex_bytes);
    vertex_bytes += stream.size;
  }
  if (HasIndexes(*description)) {
    const uint32_t size = description->index_count * description->index_size;
    if (uint64_t{index_bytes} + size > UINT32_MAX) return false;
    if (!batch_set->AppendIndexData(index_bytes, description->index_data, size, immediate)) return false;
    placement.index_byte_base = index_bytes;
    placement.has_indexes = true;
    index_bytes += size;
  }
  batch_set->vertex_bytes_ = vertex_bytes;
  batch_set->index_bytes_ = index_bytes;
  SetGeometry(geometry, description, placement, batch_set->GetVertexBuffer(), index_buffer, description->index_size, 0,
              vertices_per_primitive, nullptr);
  if (free_sources) FreeSources(description);
  return true;
}

bool BatchGeometryBuilder::AddBatchToBuffer(vitrel::RenderGeometry* geometry, BatchTargetBuffers* target,
                                            BatchDescription* description, int32_t vertices_per_primitive,
                                            bool free_sources, const std::vector<IndexRangePair>* pairs) {
  if (target == nullptr || !Usable(geometry, description)) return false;
  if (HasIndexes(*description) && description->index_size != target->index_size) return false;
  // Checked here because SetGeometry would ignore an oversized pair list and fall back to the sub
  // ranges.
  if (pairs != nullptr && pairs->size() > kMaxRanges) return false;
  // Sizes are summed in 64 bits before the target is touched, so a refused mesh leaves both byte
  // vectors unchanged.
  uint64_t vertex_total = target->vertex_bytes.size();
  for (const BatchStream& stream : description->streams) {
    if (stream.data == nullptr || stream.size == 0) return false;
    vertex_total += stream.size;
  }
  // The byte length of the mesh's index values, unlike target->index_size, which is the width of
  // one value.
  const uint32_t index_size = HasIndexes(*description) ? description->index_count * description->index_size : 0;
  if (vertex_total > UINT32_MAX || uint64_t{target->index_bytes.size()} + index_size > UINT32_MAX) return false;

  Placement placement;
  for (const BatchStream& stream : description->streams) {
    const size_t at = target->vertex_bytes.size();
    placement.stream_offsets.push_back(stream.offset + static_cast<uint32_t>(at));
    target->vertex_bytes.resize(at + stream.size);
    // data() is read after the resize, which may have moved the block.
    memcpy(target->vertex_bytes.data() + at, stream.data, stream.size);
  }
  if (index_size != 0) {
    const size_t at = target->index_bytes.size();
    placement.index_byte_base = static_cast<uint32_t>(at);
    placement.has_indexes = true;
    target->index_bytes.resize(at + index_size);
    memcpy(target->index_bytes.data() + at, description->index_data, index_size);
  }
  SetGeometry(geometry, description, placement, target->vertex_buffer.Get(), target->index_buffer.Get(),
              target->index_size, static_cast<uint32_t>(target->index_bytes.size()), vertices_per_primitive, pairs);
  if (free_sources) FreeSources(description);
  return true;
}

}  // namespace maco
