/*
 * Merges the indoor building meshes of one floor into one CPU vertex block and three index blocks,
 * then copies these into a tile's shared buffers. AddSourceMesh collects meshes and running
 * totals; Merge sizes the blocks from those totals, fills them and frees the meshes, so adding
 * must come first. Upload, reached through the two CreateGeometry variants, appends the blocks to
 * the buffer set and records where each one starts. Draw records and sub-building records describe
 * the same pieces, and RefreshDrawRecords brings their index starts back in line after a
 * regrouping.
 */
#include "map_base/indoor/meshes/indoor_floor_mesh.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <limits>

#include "map_base/core/item/render_item_contract.h"
#include "map_base/mesh/batch_geometry_builder.h"
#include "map_base/mesh/render_batch_set.h"
#include "platform/log.h"
#include "qtk/clock.h"
#include "render/system/render_geometry.h"
#include "render/system/technique.h"

namespace maco {

namespace {

constexpr int32_t kTriangleVertices = 3;
constexpr int32_t kLineVertices = 2;

// A box value with its offset, truncated toward zero into 32 bits.
int32_t BoxValue(double offset, float value) {
  // The two tests are negated so that NaN, which fails every comparison, ends in the first return
  // instead of an undefined cast. Example: offset 1000.0 and value -0.6 sum to 999.4 and give 999.
  const double sum = trunc(offset + static_cast<double>(value));
  if (!(sum > static_cast<double>(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (!(sum < static_cast<double>(std::numeric_limits<int32_t>::max()))) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(sum);
}

// An offset truncated to a whole 32-bit number.
double WholeOffset(double offset) { return static_cast<double>(BoxValue(offset, 0.0f)); }

// Gives `block` `count` zero-filled 16-bit indexes (byte size rounded up to
// `align`), or empties it for 0.
void SizeBlock(RenderBatchIndexData* block, uint32_t count, uint32_t align) {
  block->data.reset();
  block->byte_size = 0;
  block->index_count = 0;
  block->index_size = kIndoorIndexSize;
  if (count == 0) return;
  uint32_t bytes = count * kIndoorIndexSize;
  // Rounds up to the next multiple: 7 two-byte indexes take 14 bytes and an alignment of 4 makes
  // that 16. index_count stays 7, so the padding is never taken for indexes.
  if (align > 1) bytes = (bytes + align - 1) / align * align;
  block->data.reset(new uint8_t[bytes]());
  block->byte_size = bytes;
  block->index_count = count;
}

// Copies `count` indexes to `*at` of the block when they fit; the position
// advances by what was copied.
void CopyInto(RenderBatchIndexData* block, const uint16_t* source, uint32_t count, uint32_t* at) {
  if (source == nullptr || count == 0 || !block->data) return;
  // The sum is formed in 64 bits, so a huge count cannot wrap past the test. A copy that does not
  // fit is dropped whole and leaves the position as it was.
  if (uint64_t{*at} + count > block->index_count) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "indoor floor mesh: %u indexes past the block",
                       count);
    return;
  }
  memcpy(reinterpret_cast<uint16_t*>(block->data.get()) + *at, source, static_cast<size_t>(count) * sizeof(uint16_t));
  *at += count;
}

bool SameBox(const int32_t a[6], const int32_t b[6]) { return memcmp(a, b, 6 * sizeof(int32_t)) == 0; }

}  // namespace

IndoorFloorMesh::IndoorFloorMesh()
    : floor_data_(std::make_unique<IndoorFloorData>()), area_group_(vitrel::MakeSmart<MergedPolygonBatchNode>()) {}

IndoorFloorMesh::~IndoorFloorMesh() {
  // Releases a vertex block that was never uploaded; an upload that does not keep the CPU data has
  // already released it.
  if (cpu_geometry_ && !uploaded_) cpu_geometry_->ReleaseData();
}

// The comparison is strict: with 65,000 vertices held, 534 more fit and 535 do not. This keeps
// vertex numbers within reach of the 16-bit indexes, and the 64-bit sum cannot wrap for a large n.
bool IndoorFloorMesh::HasRoom(uint32_t n) const { return uint64_t{n} + vertex_total_ < kIndoorMeshVertexLimit; }

bool IndoorFloorMesh::AddSourceMesh(std::unique_ptr<IndoorBuildingMesh>* mesh) {
  if (mesh == nullptr || !*mesh || !HasRoom((*mesh)->VertexCount())) return false;
  const IndoorBuildingMesh& source = **mesh;
  IndoorSourceRange range;
  // The range takes the totals as they are before this mesh is counted, so the additions below
  // must stay after it. With 40 first-region vertices held, the next mesh gets first_base 40.
  range.first_base = first_total_;
  range.first_count = source.FirstRegionCount();
  range.second_base = second_total_;
  range.second_count = source.SecondRegionCount();
  range.id = source.Id();
  range.group_value = source.GroupValue();
  source_ranges_.push_back(range);
  last_source_value_ = source.TrailingValue();
  // The strides of the mesh added last win, and Merge uses them to size the block for the whole
  // floor. The meshes of a floor must therefore share the same strides.
  second_stride_ = source.SecondRegionStride();
  first_stride_ = source.FirstRegionStride();
  vertex_total_ += source.VertexCount();
  second_total_ += source.SecondRegionCount();
  first_total_ += source.FirstRegionCount();
  fill_total_ += source.FillIndexCount();
  second_index_total_ += source.SecondIndexCount();
  line_total_ += source.LineIndexCount();
  sources_.push_back(std::move(*mesh));
  return true;
}

void IndoorFloorMesh::Merge(double offset_x, double offset_y, const float base_color[4]) {
  if (sources_.empty()) {
    sources_.clear();
    return;
  }
  // The offsets lose their fraction before a box value is added, which changes results: offset
  // 100.7 with value 2.5 gives 102 here, where the unrounded sum would give 103.
  offset_x_ = WholeOffset(offset_x);
  offset_y_ = WholeOffset(offset_y);

  // One vertex block: every roof region, then every wall region.
  if (!cpu_geometry_) cpu_geometry_ = vitrel::MakeSmart<RenderBatch>();
  cpu_geometry_->ReleaseData();
  // Example: 100 first-region vertices of 16 bytes and 50 second-region vertices of 24 bytes give
  // first_bytes 1600 and total_bytes 2800. The 64-bit products let the test below see a size that
  // the 32-bit stream size could not hold.
  const uint64_t first_bytes = uint64_t{first_total_} * first_stride_;
  const uint64_t total_bytes = first_bytes + uint64_t{second_total_} * second_stride_;
  if (total_bytes > UINT32_MAX) {
    platform::LogPrint(platform::kLogFatal, platform::kMapcoreLogTag, "indoor floor mesh: %llu vertex bytes",
                       static_cast<unsigned long long>(total_bytes));
    abort();
  }
  // At least one byte is allocated, and the zero fill covers a region that has no vertices to
  // copy.
  std::unique_ptr<uint8_t[]> vertices(new uint8_t[total_bytes > 0 ? total_bytes : 1]());
  uint64_t at = 0;
  for (const auto& source : sources_) {
    const uint64_t bytes = uint64_t{source->FirstRegionCount()} * source->FirstRegionStride();
    if (source->FirstRegionVertices() != nullptr && at + bytes <= first_bytes) {
      memcpy(vertices.get() + at, source->FirstRegionVertices(), bytes);
    }
    // Advances even when the copy was skipped, so the meshes behind it still land at the bases
    // stored in their source ranges.
    at += bytes;
  }
  first_region_bytes_ = static_cast<uint32_t>(first_bytes);
  at = first_bytes;
  for (const auto& source : sources_) {
    const uint64_t bytes = uint64_t{source->SecondRegionCount()} * source->SecondRegionStride();
    if (source->SecondRegionVertices() != nullptr && at + bytes <= total_bytes) {
      memcpy(vertices.get() + at, source->SecondRegionVertices(), bytes);
    }
    at += bytes;
  }
  cpu_geometry_->ResizeStreams(1);
  // The one stream carries the second region's stride; first_region_bytes_ keeps the byte where
  // that region begins.
  cpu_geometry_->SetOwnedStream(0, std::move(vertices), static_cast<uint32_t>(total_bytes), second_stride_, 0);

  // Index blocks.
  SizeBlock(floor_data_->Block(kIndoorBlockFill), fill_total_, kIndoorFillBlockAlign);
  SizeBlock(floor_data_->Block(kIndoorBlockLine), line_total_, 1);
  SizeBlock(floor_data_->Block(kIndoorBlockSecond), second_index_total_, 1);

  sub_buildings_.assign(sources_.size(), IndoorSubBuilding());
  const int64_t now = qtk::WallClockMicros();
  for (IndoorSubBuilding& sub : sub_buildings_) sub.created_micros = now;

  std::vector<IndoorFloorDrawRecord>& records = floor_data_->DrawRecords();
  records.resize(sources_.size());
  const uint32_t base_key = IndoorColorKey(base_color[0], base_color[1], base_color[2]);
  uint32_t fill_at = 0;
  uint32_t second_at = 0;
  uint32_t line_at = 0;
  for (size_t j = 0; j < sources_.size(); ++j) {
    const IndoorBuildingMesh& source = *sources_[j];
    IndoorFloorDrawRecord& record = records[j];
    record.piece_id = static_cast<int64_t>(source.Id());
    record.group_value = source.GroupValue();
    record.base_key = base_key;
    // The starts are read before CopyInto moves the positions on. Two meshes with 12 and 18 fill
    // indexes get the starts 0 and 12.
    record.fill_first = static_cast<int32_t>(fill_at);
    record.second_first = static_cast<int32_t>(second_at);
    record.line_first = static_cast<int32_t>(line_at);

    IndoorSubBuilding& sub = sub_buildings_[j];
    sub.source_id = source.Id();
    sub.group_value = source.GroupValue();
    sub.unique_id = vitrel::NextUniqueId();
    const IndoorBox& box = source.Box();
    // x and y get the world offset, z does not. The maximum corner fills entries 0 to 2 and the
    // minimum corner 3 to 5.
    sub.box[0] = BoxValue(offset_x_, box.max[0]);
    sub.box[1] = BoxValue(offset_y_, box.max[1]);
    sub.box[2] = BoxValue(0.0, box.max[2]);
    sub.box[3] = BoxValue(offset_x_, box.min[0]);
    sub.box[4] = BoxValue(offset_y_, box.min[1]);
    sub.box[5] = BoxValue(0.0, box.min[2]);
    sub.fill_count = source.FillIndexCount();
    sub.fill_start = fill_at;
    if (source.LineIndexCount() > 0) {
      sub.line_count = source.LineIndexCount();
      sub.line_start = line_at;
    }
    sub.second_count = source.SecondIndexCount();
    sub.second_start = second_at;
    sub.height = truncf(source.Height());
    // The id and the box tie the draw record to its sub-building; RefreshDrawRecords finds the
    // pair again by them, so both sides must hold the same values.
    record.item_id = sub.unique_id;
    memcpy(record.box, sub.box, sizeof(record.box));

    CopyInto(floor_data_->Block(kIndoorBlockFill), source.FillIndexes(), source.FillIndexCount(), &fill_at);
    CopyInto(floor_data_->Block(kIndoorBlockLine), source.LineIndexes(), source.LineIndexCount(), &line_at);
    CopyInto(floor_data_->Block(kIndoorBlockSecond), source.SecondIndexes(), source.SecondIndexCount(), &second_at);
    // Draw records count primitives while sub-buildings count indexes: 12 fill indexes are 12 in
    // the sub-building and 4 triangles here.
    record.fill_count = static_cast<int32_t>(source.FillIndexCount() / kIndexesPerTriangle);
    record.second_count = static_cast<int32_t>(source.SecondIndexCount() / kIndexesPerTriangle);
    record.line_count = static_cast<int32_t>(source.LineIndexCount() / kIndexesPerSegment);
  }

  IndoorStyleRequest request;
  request.mode = kIndoorStyleModeColor;
  // Brings the new records into their first grouping while the source meshes still exist; they are
  // freed right after. The totals stay, as CreateGeometry and AddMemoryUsage go on using them.
  RefreshDrawRecords(request);
  sources_.clear();
}

bool IndoorFloorMesh::RefreshDrawRecords(const IndoorStyleRequest& request) {
  IndoorWriteBack write_back;
  // Both values come from the last successful upload; before one, the buffer set is null.
  write_back.buffer_set = buffer_set_;
  write_back.immediate = immediate_;
  const bool regrouped = floor_data_->Regroup(request, write_back);
  if (!regrouped || sub_buildings_.empty()) return regrouped;
  for (IndoorSubBuilding& sub : sub_buildings_) {
    for (const IndoorFloorDrawRecord& record : floor_data_->DrawRecords()) {
      // A grouped record matches by group value and an ungrouped one by unique id. The box must
      // agree as well, since several pieces can share a group value. The first match wins, and a
      // sub-building without a match keeps its old starts.
      const bool same_piece = record.group_value != kIndoorNoGroup ? record.group_value == sub.group_value
                                                                   : record.item_id == sub.unique_id;
      if (!same_piece || !SameBox(record.box, sub.box)) continue;
      sub.fill_start = static_cast<uint32_t>(record.fill_first);
      sub.second_start = static_cast<uint32_t>(record.second_first);
      sub.line_start = static_cast<uint32_t>(record.line_first);
      break;
    }
  }
  return regrouped;
}

bool IndoorFloorMesh::Upload(const GeometryCreateParameter& parameter, bool keep_cpu) {
  RenderBatchSet* set = parameter.buffer_set;
  if (set == nullptr || !cpu_geometry_ || cpu_geometry_->streams.empty()) return false;
  const RenderBatchStream& stream = cpu_geometry_->streams[0];
  RenderBatchIndexData* fill = floor_data_->Block(kIndoorBlockFill);

  // The vertex block with the fill block.
  BatchDescription description;
  BatchStream batch_stream;
  batch_stream.data = const_cast<uint8_t*>(stream.data);
  batch_stream.size = stream.size;
  batch_stream.stride = stream.stride;
  description.streams.push_back(batch_stream);
  description.index_data = fill->data.get();
  description.index_count = fill->index_count;
  description.index_size = kIndoorIndexSize;
  // Must be read before AddBatch, which appends and so moves the end of the index data. With 600
  // bytes of two-byte indexes in the set, the fill block starts at index 300.
  const uint32_t fill_first = set->GetIndexBytes() / kIndoorIndexSize;
  vitrel::SmartPtr<vitrel::RenderGeometry> geometry = vitrel::MakeSmart<vitrel::RenderGeometry>(1);
  if (!BatchGeometryBuilder::AddBatch(geometry.Get(), set, &description, kTriangleVertices, parameter.immediate,
                                      false)) {
    platform::LogPrint(platform::kLogWarn, platform::kMapcoreLogTag,
                       "indoor floor mesh %p: the tile buffers refused it", static_cast<void*>(this));
    return false;
  }
  // Stored once the vertex and fill batch is in, so that later RefreshDrawRecords calls hand the
  // same buffers to the floor data.
  buffer_set_ = set;
  immediate_ = parameter.immediate;

  // The line and second-set blocks, each after what is there.
  const auto append_block = [&](int32_t block, int32_t vertices_per_primitive) -> int32_t {
    RenderBatchIndexData* data = floor_data_->Block(block);
    const uint32_t first = set->GetIndexBytes() / kIndoorIndexSize;
    if (!data->data || data->index_count == 0) return static_cast<int32_t>(first);
    BatchDescription indexes;
    indexes.index_data = data->data.get();
    indexes.index_count = data->index_count;
    indexes.index_size = kIndoorIndexSize;
    vitrel::SmartPtr<vitrel::RenderGeometry> scratch = vitrel::MakeSmart<vitrel::RenderGeometry>(1);
    if (!BatchGeometryBuilder::AddBatch(scratch.Get(), set, &indexes, vertices_per_primitive, parameter.immediate,
                                        false)) {
      return kIndoorNotUploaded;
    }
    return static_cast<int32_t>(scratch->Part(0).first_index);
  };
  const int32_t line_first = append_block(kIndoorBlockLine, kLineVertices);
  const int32_t second_first = append_block(kIndoorBlockSecond, kTriangleVertices);

  // The part numbers are fixed, so a refused line or second block leaves its part without a range
  // and does not shift the others.
  geometry->SetPartCount(kPartCount);
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, fill_first, fill->index_count / kIndexesPerTriangle,
                          kPartFill);
  const RenderBatchIndexData* lines = floor_data_->Block(kIndoorBlockLine);
  const RenderBatchIndexData* second = floor_data_->Block(kIndoorBlockSecond);
  if (line_first >= 0) {
    geometry->SetIndexRange(vitrel::kPrimitiveLines, 0, static_cast<uint32_t>(line_first),
                            lines->index_count / kIndexesPerSegment, kPartLines);
  }
  if (second_first >= 0) {
    geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, static_cast<uint32_t>(second_first),
                            second->index_count / kIndexesPerTriangle, kPartSecond);
  }
  if (set->GetIndexBuffer() != nullptr) geometry->Indices().SetIndexBuffer(set->GetIndexBuffer());
  floor_data_->SetFirstIndex(kIndoorBlockFill, static_cast<int32_t>(fill_first));
  floor_data_->SetFirstIndex(kIndoorBlockLine, line_first);
  floor_data_->SetFirstIndex(kIndoorBlockSecond, second_first);
  geometry_ = geometry;
  if (!keep_cpu) {
    cpu_geometry_->ReleaseData();
    cpu_geometry_ = nullptr;
  }
  // Set at the very end: when the fill batch is refused, the flag stays 0 and the CPU block stays
  // in place, so a later create call tries again.
  uploaded_ = 1;
  return true;
}

void IndoorFloorMesh::RecordAreaRange() {
  GeometryPart* part = area_group_->Part(0);
  vitrel::RenderGeometry* geometry = part != nullptr ? part->GetRenderGeometry() : nullptr;
  // Without area geometry the floor data keeps the area start and triangle count it had.
  if (geometry == nullptr || geometry->PartCount() == 0) return;
  floor_data_->SetFirstIndex(kIndoorBlockArea, static_cast<int32_t>(geometry->Part(0).first_index));
  floor_data_->SetAreaTriangleCount(static_cast<int32_t>(geometry->Part(0).primitive_count));
}

bool IndoorFloorMesh::CreateGeometry(const GeometryCreateParameter& parameter) {
  // An uploaded mesh, or one with no source vertices, leaves here before the area group is
  // reached. The result does not report a refused upload; IsUploaded does.
  if (uploaded_ || vertex_total_ == 0) return true;
  Upload(parameter, false);
  if (area_group_) {
    area_group_->Create(parameter);
    RecordAreaRange();
  }
  return true;
}

bool IndoorFloorMesh::CreateGeometryShared(const GeometryCreateParameter& parameter) {
  // The upload happens at most once, but the area group below is asked on every call, also when
  // the floor has no source vertices.
  if (!uploaded_ && vertex_total_ > 0) Upload(parameter, parameter.keep);
  if (area_group_) {
    area_group_->CreateShared(parameter);
    RecordAreaRange();
  }
  return uploaded_ != 0;
}

void IndoorFloorMesh::AddMemoryUsage(uint32_t* vertex_bytes, uint32_t* index_bytes) const {
  // Adds to the caller's sums instead of setting them. The figures come from the totals, so they
  // stay the same after the CPU block is freed.
  if (vertex_bytes != nullptr) {
    if (second_total_ > 0) *vertex_bytes += second_total_ * second_stride_;
    *vertex_bytes += first_total_ * kIndoorRoofStride;
  }
  if (index_bytes != nullptr) *index_bytes += kIndoorIndexSize * (fill_total_ + second_index_total_ + line_total_);
  if (area_group_) area_group_->AddMemoryUsage(vertex_bytes, index_bytes);
}

}  // namespace maco
