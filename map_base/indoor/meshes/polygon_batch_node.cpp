/*
 * Takes the CPU geometry of area polygons and turns it into GPU geometry, one part at a time. A
 * group owns its parts and starts their creation once; a part then either copies its bytes into
 * the tile's shared buffers or creates buffers of its own. After a successful creation the part
 * drops its CPU geometry or sets it aside as the spare, so holding CPU data in the current
 * geometry is what marks a part as still to be created. The batch nodes add lists of source
 * polygons and feature records, which are kept apart from the parts and reset separately.
 */
#include "map_base/indoor/meshes/polygon_batch_node.h"

#include "map_base/core/item/render_item_contract.h"
#include "map_base/mesh/batch_geometry_builder.h"
#include "map_base/mesh/render_batch_set.h"
#include "platform/log.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"

namespace maco {

namespace {

constexpr int32_t kPartTriangleVertices = 3;

// The CPU geometry as a batch description (its bytes are read, not taken).
BatchDescription DescribeBatch(RenderBatch* cpu) {
  // The description borrows pointers into the batch, so it must not outlive the batch or a release
  // of its data.
  BatchDescription description;
  for (const RenderBatchStream& stream : cpu->streams) {
    BatchStream batch_stream;
    batch_stream.data = const_cast<uint8_t*>(stream.data);
    batch_stream.size = stream.size;
    batch_stream.offset = stream.offset;
    batch_stream.stride = stream.stride;
    description.streams.push_back(batch_stream);
  }
  RenderBatchIndexData* index_data = cpu->index_data.Get();
  if (index_data != nullptr && index_data->data) {
    description.index_data = index_data->data.get();
    description.index_count = index_data->index_count;
    description.index_size = index_data->index_size;
  }
  for (const DrawRange& range : cpu->ranges) {
    MeshDrawRange draw;
    // A range counts elements while a draw counts primitives: with three elements to a primitive,
    // a count of 6 becomes 2. An element count of 0 for the primitive type gives 0 draws instead
    // of a division by zero.
    draw.mode = range.primitive;
    draw.first_index = range.first;
    draw.count = vitrel::PrimitiveElementCount(range.primitive, 1) > 0
                     ? range.count / vitrel::PrimitiveElementCount(range.primitive, 1)
                     : 0;
    description.sub_ranges.push_back(draw);
  }
  return description;
}

// One stream with data or an index array is enough. Creation and the memory figures both depend on
// this test, and it turns false once the data has been released.
bool HoldsCpuData(const RenderBatch* cpu) {
  if (cpu == nullptr) return false;
  for (const RenderBatchStream& stream : cpu->streams) {
    if (stream.has_data) return true;
  }
  return cpu->index_data && cpu->index_data->data;
}

}  // namespace

// --- geometry parts --------------------------------------------------------------------

GeometryPart::GeometryPart(uint8_t shared_buffer, uint8_t keep_copy, RenderBatch* geometry, uint8_t kind)
    : shared_buffer_(shared_buffer), cpu_(geometry), keep_copy_(keep_copy), kind_(kind) {}

// A virtual call from a destructor runs this class's own Release, not an override in a derived
// class.
GeometryPart::~GeometryPart() { Release(); }

bool GeometryPart::TransferShared(const GeometryCreateParameter& parameter) {
  // Also ends a repeated creation quietly: after a success the current CPU geometry is null, so
  // nothing is transferred twice.
  if (parameter.buffer_set == nullptr || !HoldsCpuData(cpu_.Get())) return false;
  BatchDescription description = DescribeBatch(cpu_.Get());
  vitrel::SmartPtr<vitrel::RenderGeometry> geometry = vitrel::MakeSmart<vitrel::RenderGeometry>(1);
  if (!BatchGeometryBuilder::AddBatch(geometry.Get(), parameter.buffer_set, &description, kPartTriangleVertices,
                                      parameter.immediate, false)) {
    platform::LogPrint(platform::kLogWarn, platform::kMapcoreLogTag,
                       "geometry part %p: the tile buffers refused its geometry", static_cast<void*>(this));
    return false;
  }
  // The members are set only after the buffers accepted the batch, so a refusal leaves the part as
  // it was. The set is held as a plain pointer and is not owned by the part.
  buffer_set_ = parameter.buffer_set;
  geometry_ = geometry;
  return true;
}

bool GeometryPart::BuildOwnBuffers(const GeometryCreateParameter& parameter) {
  RenderBatch* cpu = cpu_.Get();
  if (!HoldsCpuData(cpu)) return false;
  vitrel::SmartPtr<vitrel::RenderGeometry> geometry = vitrel::MakeSmart<vitrel::RenderGeometry>(1);
  // Holds the references to the new vertex buffers while the raw pointers are collected and passed
  // to the geometry; they end with this method.
  std::vector<vitrel::SmartPtr<vitrel::VertexBuffer>> buffers;
  std::vector<vitrel::VertexBuffer*> raw;
  std::vector<uint32_t> strides;
  std::vector<uint32_t> offsets;
  for (const RenderBatchStream& stream : cpu->streams) {
    if (!stream.has_data) continue;
    buffers.push_back(vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
        parameter.render_system, stream.data, stream.size, kGeometryPartBufferUsage, kGeometryPartTraceId)));
    raw.push_back(buffers.back().Get());
    strides.push_back(stream.stride);
    offsets.push_back(stream.offset);
  }
  if (!raw.empty()) {
    geometry->SetVertexStreamsSimple(raw.data(), strides.data(), offsets.data(), static_cast<uint8_t>(raw.size()));
  }
  RenderBatchIndexData* index_data = cpu->index_data.Get();
  if (index_data != nullptr && index_data->data) {
    vitrel::SmartPtr<vitrel::IndexBuffer> index_buffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(
        vitrel::CreateIndexBufferResource(parameter.render_system, index_data->data.get(), index_data->byte_size,
                                          kGeometryPartBufferUsage, index_data->index_size, kGeometryPartTraceId));
    geometry->Indices().SetIndexBuffer(index_buffer.Get());
  }
  // A batch without ranges still gets one part, for which the loop below sets no range.
  const uint16_t parts = static_cast<uint16_t>(cpu->ranges.empty() ? 1 : cpu->ranges.size());
  geometry->SetPartCount(parts);
  for (uint16_t i = 0; i < cpu->ranges.size(); ++i) {
    const DrawRange& range = cpu->ranges[i];
    const uint32_t per = vitrel::PrimitiveElementCount(range.primitive, 1);
    geometry->SetIndexRange(range.primitive, 0, range.first, per > 0 ? range.count / per : 0, i);
  }
  geometry_ = geometry;
  return true;
}

// Must run only after the GPU geometry exists, as it gives up the current CPU geometry. Without a
// kept copy the bytes are released in the batch itself, so other holders of the same batch lose
// them too.
void GeometryPart::KeepCopyStep() {
  if (keep_copy_) {
    spare_ = cpu_;
  } else if (cpu_) {
    cpu_->ReleaseData();
  }
  cpu_ = nullptr;
}

bool GeometryPart::Create(const GeometryCreateParameter& parameter) {
  if (TransferShared(parameter)) KeepCopyStep();
  return true;
}

bool GeometryPart::CreateShared(const GeometryCreateParameter& parameter) {
  const bool made = shared_buffer_ ? TransferShared(parameter) : BuildOwnBuffers(parameter);
  if (made) KeepCopyStep();
  return true;
}

bool GeometryPart::Release() {
  if (cpu_) cpu_->ReleaseData();
  if (spare_) spare_->ReleaseData();
  cpu_ = nullptr;
  spare_ = nullptr;
  return true;
}

// Adds to the caller's totals instead of setting them, and either pointer may be null. A created
// part adds nothing because its current CPU geometry is gone; a spare copy is not counted.
void GeometryPart::AddMemoryUsage(uint32_t* vertex_bytes, uint32_t* index_bytes) const {
  if (!shared_buffer_ || !HoldsCpuData(cpu_.Get())) return;
  for (const RenderBatchStream& stream : cpu_->streams) {
    if (vertex_bytes != nullptr && stream.has_data) *vertex_bytes += stream.size;
  }
  if (index_bytes != nullptr && cpu_->index_data && cpu_->index_data->data) *index_bytes += cpu_->index_data->byte_size;
}

// --- groups ----------------------------------------------------------------------------

GeometryPartGroup::GeometryPartGroup(uint8_t shared_buffer, uint8_t keep_copy)
    : shared_buffer_(shared_buffer), keep_copy_(keep_copy) {}

GeometryPartGroup::~GeometryPartGroup() = default;

void GeometryPartGroup::AddPart(RenderBatch* geometry) { AddPartOfKind(geometry, kGeometryPartNoKind); }

void GeometryPartGroup::AddPartOfKind(RenderBatch* geometry, uint8_t kind) {
  if (geometry == nullptr) return;
  parts_.push_back(std::make_unique<GeometryPart>(shared_buffer_, keep_copy_, geometry, kind));
}

// Shares its created byte with CreateShared, so whichever of the two runs first decides how the
// parts are created and the other then does nothing.
bool GeometryPartGroup::Create(const GeometryCreateParameter& parameter) {
  if (!created_) {
    for (auto& part : parts_) part->Create(parameter);
  }
  created_ = 1;
  return true;
}

bool GeometryPartGroup::CreateShared(const GeometryCreateParameter& parameter) {
  if (!created_) {
    for (auto& part : parts_) part->CreateShared(parameter);
  }
  created_ = 1;
  return true;
}

bool GeometryPartGroup::ReleaseParts() {
  // Releases through the virtual method before the parts are deleted; the destructor's second
  // Release then finds null pointers.
  for (auto& part : parts_) part->Release();
  parts_.clear();
  return true;
}

void GeometryPartGroup::AddMemoryUsage(uint32_t* vertex_bytes, uint32_t* index_bytes) const {
  if (!shared_buffer_) return;
  for (const auto& part : parts_) part->AddMemoryUsage(vertex_bytes, index_bytes);
}

PolygonPartGroup::~PolygonPartGroup() = default;

// --- polygon part list -----------------------------------------------------------------

PolygonPartList::~PolygonPartList() = default;

void PolygonPartList::Add(std::unique_ptr<PolygonPart> part, bool bit, const PolygonCursor* cursor) {
  parts_.push_back(std::move(part));
  ++count_;
  bits_.push_back(bit);
  // Cursors are stored only when given, so a cursor's position in its list need not match the
  // part's index.
  if (cursor != nullptr) cursors_.push_back(*cursor);
  owns_parts_ = 1;
}

void PolygonPartList::Clear() {
  if (owns_parts_) {
    parts_.clear();
    count_ = 0;
  }
  for (PolygonCursor& cursor : cursors_) cursor.current = cursor.begin;
  cursors_.clear();
}

// Either output may be null when the caller does not want it. The part stays owned by the list, so
// the pointer ends with the next Clear.
bool PolygonPartList::GetPart(int32_t index, const PolygonPart** part, bool* bit) const {
  if (index < 0 || static_cast<size_t>(index) >= parts_.size()) return false;
  if (part != nullptr) *part = parts_[static_cast<size_t>(index)].get();
  if (bit != nullptr) *bit = static_cast<size_t>(index) < bits_.size() && bits_[static_cast<size_t>(index)];
  return true;
}

// --- polygon batch nodes ---------------------------------------------------------------

PolygonBatchNode::PolygonBatchNode() : PolygonPartGroup(1, 0) {}

PolygonBatchNode::~PolygonBatchNode() = default;

void PolygonBatchNode::AddPolygon(const PolygonPart& polygon, bool bit, const PolygonCursor* cursor) {
  // Skipped polygons take no index, so the list can be shorter than the number of calls.
  if (polygon.IsEmpty()) return;
  polygons_.Add(std::make_unique<PolygonPart>(polygon.RingSizes(), polygon.Points()), bit, cursor);
}

void PolygonBatchNode::AddFeature(int64_t key, int32_t v, int32_t w, float first, float second) {
  // The record takes w as its value while v goes to the parallel list; both lists grow together,
  // so the same index finds both halves of a feature.
  features_.push_back({key, w, first, second});
  values_.push_back(v);
}

void PolygonBatchNode::ResetPolygons() {
  if (keep_polygons_) return;
  polygons_.Clear();
  values_.clear();
  features_.clear();
}

MergedPolygonBatchNode::MergedPolygonBatchNode() { key_map_.max_load_factor(1.0f); }

MergedPolygonBatchNode::~MergedPolygonBatchNode() { key_map_.clear(); }

}  // namespace maco
