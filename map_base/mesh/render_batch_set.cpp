/*
 * Fills one vertex and one index buffer along one of two paths, picked by the `immediate` flag of
 * each call. The immediate path calls Create and then Write on the buffer object; the deferred
 * path puts a zero-filled block into a pending wrapper and queues updates on it until
 * GridResourceRelease hands the wrapper over. Building has to precede appending, since a deferred
 * build replaces the pending wrapper together with the updates queued in it.
 */
#include "map_base/mesh/render_batch_set.h"

#include <vector>

#include "qtk/codec/data_block.h"
#include "render/base/breadcrumb.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/resources/index_buffer_resource.h"
#include "render/resources/vertex_buffer_resource.h"
#include "render/system/render_system.h"

namespace maco {

namespace {

// Values recorded in the GPU-operation record before an immediate build.
constexpr int32_t kVertexBuildCrumb = 1027;
constexpr int32_t kIndexBuildCrumb = 1023;

// A block that borrows `size` bytes of `data` (the wrappers copy it).
vitrel::DataBlock Borrow(const void* data, uint32_t size) {
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  block.Attach(const_cast<void*>(data), size);
  return block;
}

}  // namespace

RenderBatchSet::RenderBatchSet(vitrel::RenderSystem* render_system, int32_t trace_id)
    : render_system_(render_system), trace_id_(trace_id) {
  // Without a render system both buffer pointers stay null, and the guards of the build and append
  // methods then return false.
  if (render_system_ == nullptr) return;
  vertex_buffer_ = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(render_system_->CreateVertexBuffer());
  index_buffer_ = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(render_system_->CreateIndexBuffer());
}

RenderBatchSet::~RenderBatchSet() = default;

bool RenderBatchSet::BuildVertexBuffers(const vitrel::VertexBufferDesc& desc, bool immediate) {
  if (!vertex_buffer_ || desc.size == 0) return false;
  if (immediate) {
    // Set before Create, so the record already holds this value while Create runs.
    vitrel::Breadcrumb::SetValue(vitrel::Breadcrumb::kKindVertexBuffer, kVertexBuildCrumb);
    return vertex_buffer_->Create(desc, nullptr) == vitrel::kBufferOk;
  }
  pending_vertices_ = vitrel::MakeSmart<vitrel::VertexBufferResource>();
  pending_vertices_->SetTraceId(trace_id_);
  // The zero block sets the range that later deferred appends must fit: with 4096 bytes, 96 bytes
  // at offset 4000 fit and 97 do not. The vector dies on return, so SetData has to copy the
  // borrowed bytes during the call.
  const std::vector<uint8_t> zeros(desc.size);
  return pending_vertices_->SetData(vertex_buffer_.Get(), Borrow(zeros.data(), desc.size),
                                    static_cast<int32_t>(desc.usage), desc.trace_id);
}

bool RenderBatchSet::BuildIndexBuffers(const vitrel::IndexBufferDesc& desc, bool immediate) {
  if (!index_buffer_ || desc.size == 0) return false;
  if (immediate) {
    vitrel::Breadcrumb::SetValue(vitrel::Breadcrumb::kKindIndexBuffer, kIndexBuildCrumb);
    return index_buffer_->Create(desc, nullptr) == vitrel::kBufferOk;
  }
  pending_indexes_ = vitrel::MakeSmart<vitrel::IndexBufferResource>();
  pending_indexes_->SetTraceId(trace_id_);
  const std::vector<uint8_t> zeros(desc.size);
  return pending_indexes_->SetData(index_buffer_.Get(), Borrow(zeros.data(), desc.size), desc.usage,
                                   static_cast<int32_t>(desc.index_size), desc.trace_id);
}

// Makes a wrapper when a deferred append finds none, for example after GridResourceRelease has
// reset it. The empty block brings no contents, so the updates address the existing buffer object.
vitrel::VertexBufferResource* RenderBatchSet::PendingVertices() {
  if (!pending_vertices_) {
    pending_vertices_ = vitrel::MakeSmart<vitrel::VertexBufferResource>();
    pending_vertices_->SetTraceId(trace_id_);
    pending_vertices_->SetData(vertex_buffer_.Get(), vitrel::DataBlock(),
                               static_cast<int32_t>(vitrel::kBufferUsageGpuStatic), trace_id_);
  }
  return pending_vertices_.Get();
}

vitrel::IndexBufferResource* RenderBatchSet::PendingIndexes() {
  if (!pending_indexes_) {
    pending_indexes_ = vitrel::MakeSmart<vitrel::IndexBufferResource>();
    pending_indexes_->SetTraceId(trace_id_);
    pending_indexes_->SetData(index_buffer_.Get(), vitrel::DataBlock(), vitrel::kBufferUsageGpuStatic,
                              vitrel::IndexBufferResource::kDefaultIndexSize, trace_id_);
  }
  return pending_indexes_.Get();
}

bool RenderBatchSet::AppendVertices(uint32_t offset, const void* data, uint32_t size, bool immediate) {
  if (data == nullptr || size == 0 || !vertex_buffer_) return false;
  // The caller tracks the offset: neither append method advances vertex_bytes_ or index_bytes_.
  if (immediate) return vertex_buffer_->Write(offset, data, size) == vitrel::kBufferOk;
  return PendingVertices()->AddUpdate(Borrow(data, size), offset);
}

bool RenderBatchSet::AppendIndexData(uint32_t offset, const void* data, uint32_t size, bool immediate) {
  if (size == 0 || !index_buffer_) return false;
  // Declared outside the branch because `data` may point into it until Write or AddUpdate has
  // returned.
  std::vector<uint8_t> zeros;
  if (data == nullptr) {
    zeros.assign(size, 0);
    data = zeros.data();
  }
  if (immediate) return index_buffer_->Write(offset, data, size) == vitrel::kBufferOk;
  return PendingIndexes()->AddUpdate(Borrow(data, size), offset);
}

void GridResourceRelease(RenderBatchSet* batch_set, vitrel::Framework* framework) {
  if (batch_set == nullptr || framework == nullptr) return;
  vitrel::ResourceQueue* queue = framework->GetResourceQueue();
  if (queue == nullptr) return;
  if (batch_set->pending_vertices_) {
    // Commit precedes Reset so that the batch set still holds its reference while the queue takes
    // the wrapper. After Reset a second release commits nothing.
    queue->Commit(batch_set->pending_vertices_.Get(), true);
    batch_set->pending_vertices_.Reset();
  }
  if (batch_set->pending_indexes_) {
    queue->Commit(batch_set->pending_indexes_.Get(), true);
    batch_set->pending_indexes_.Reset();
  }
}

// Vertices are required, as a size of 0 fails the vertex build; an empty index vector just skips
// the index step. With 1280 vertex bytes and 228 index bytes, `moved_bytes` receives 1508, and
// after a failure it stays 0.
bool RenderBatchSet::UploadStaging(std::vector<uint8_t>* vertices, std::vector<uint8_t>* indexes, uint32_t usage,
                                   uint32_t index_size, int32_t trace, int32_t* moved_bytes) {
  if (moved_bytes != nullptr) *moved_bytes = 0;
  const uint32_t vertex_bytes = static_cast<uint32_t>(vertices->size());
  const uint32_t index_bytes = static_cast<uint32_t>(indexes->size());
  if (!BuildVertexBuffers({vertex_bytes, usage, trace}, true) ||
      !AppendVertices(0, vertices->data(), vertex_bytes, true)) {
    return false;
  }
  if (index_bytes != 0 && (!BuildIndexBuffers({index_bytes, usage, index_size, trace}, true) ||
                           !AppendIndexData(0, indexes->data(), index_bytes, true))) {
    return false;
  }
  if (moved_bytes != nullptr) *moved_bytes = static_cast<int32_t>(vertex_bytes + index_bytes);
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  // It runs only after both uploads succeeded.
  std::vector<uint8_t>().swap(*vertices);
  std::vector<uint8_t>().swap(*indexes);
  return true;
}

}  // namespace maco
