// A render batch set: one GPU vertex buffer and one GPU index buffer that
// hold the vertex and index data of many small meshes of one tile, which
// get their vertex streams and draw ranges inside the shared buffers
// (batch_geometry_builder.h).
//
// Two modes, chosen by the caller for every operation:
//  - immediate: the data go straight into the render system's buffer
//    objects (render thread only);
//  - deferred: sizes and data are collected in buffer wrappers that
//    GridResourceRelease commits to the framework's resource queue, which
//    creates and fills them on the render thread. Deferred calls may run on
//    an expansion worker thread.
//
// Calling order: construct; BuildVertexBuffers and BuildIndexBuffers with
// the total sizes; appends at increasing offsets; in deferred mode
// GridResourceRelease. A batch set is used by one thread at a time.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/system/gpu_buffer.h"

namespace vitrel {
class Framework;
class IndexBufferResource;
class RenderSystem;
class VertexBufferResource;
}  // namespace vitrel

namespace maco {

class BatchGeometryBuilder;

class RenderBatchSet {
 public:
  // Takes a new vertex buffer object and a new index buffer object from the
  // render system's factories (none without a render system).
  RenderBatchSet(vitrel::RenderSystem* render_system, int32_t trace_id);
  // Releases both buffer objects and both pending wrappers.
  virtual ~RenderBatchSet();
  RenderBatchSet(const RenderBatchSet&) = delete;
  RenderBatchSet& operator=(const RenderBatchSet&) = delete;

  // Sizes the vertex buffer before any vertex data is appended.
  // Immediate: creates the buffer object from `desc` without data; true when
  // it was created. Deferred: a new wrapper (this set's trace id) replaces
  // any pending one and is given the buffer object, `desc.size` zero bytes,
  // the usage and `desc.trace_id`. False without a buffer object or for a
  // size of 0.
  bool BuildVertexBuffers(const vitrel::VertexBufferDesc& desc, bool immediate);
  // The same for the index buffer (with the index size of `desc`).
  bool BuildIndexBuffers(const vitrel::IndexBufferDesc& desc, bool immediate);

  // Writes `size` bytes of `data` at byte `offset` of the vertex buffer.
  // False for no data or size 0. Immediate: true when the buffer object took
  // the write (false when the range does not fit it). Deferred: a pending
  // wrapper is made on the spot when there is none (attached to the buffer
  // object, with no data of its own); the bytes are queued as an update at
  // the offset; false when the wrapper cannot take the range (it must lie
  // within the data given to BuildVertexBuffers, or within the buffer object
  // once it exists).
  bool AppendVertices(uint32_t offset, const void* data, uint32_t size, bool immediate);
  // The same for the index buffer; a null `data` writes `size` zero bytes.
  // False for size 0.
  bool AppendIndexData(uint32_t offset, const void* data, uint32_t size, bool immediate);

  // Uploads a tile's staged vertices and indexes at once (usage, index size
  // and trace id as given) and empties both staging vectors. False, with the
  // staging data kept for a later try, when a buffer cannot take them.
  // `moved_bytes` (may be null) receives the bytes moved to the GPU.
  bool UploadStaging(std::vector<uint8_t>* vertices, std::vector<uint8_t>* indexes, uint32_t usage, uint32_t index_size,
                     int32_t trace, int32_t* moved_bytes);

  vitrel::RenderSystem* GetRenderSystem() const { return render_system_; }
  vitrel::VertexBuffer* GetVertexBuffer() const { return vertex_buffer_.Get(); }
  vitrel::IndexBuffer* GetIndexBuffer() const { return index_buffer_.Get(); }
  // Bytes appended so far through the batch builders: the next offsets.
  uint32_t GetVertexBytes() const { return vertex_bytes_; }
  uint32_t GetIndexBytes() const { return index_bytes_; }
  vitrel::VertexBufferResource* GetPendingVertexBuffer() const { return pending_vertices_.Get(); }
  vitrel::IndexBufferResource* GetPendingIndexBuffer() const { return pending_indexes_.Get(); }
  int32_t GetTraceId() const { return trace_id_; }

 private:
  friend class BatchGeometryBuilder;
  friend void GridResourceRelease(RenderBatchSet* batch_set, vitrel::Framework* framework);

  // The pending wrappers, made (attached to the buffer objects, no data of
  // their own) when there are none.
  vitrel::VertexBufferResource* PendingVertices();
  vitrel::IndexBufferResource* PendingIndexes();

  vitrel::RenderSystem* render_system_;
  vitrel::SmartPtr<vitrel::VertexBuffer> vertex_buffer_;
  vitrel::SmartPtr<vitrel::IndexBuffer> index_buffer_;
  uint32_t vertex_bytes_ = 0;
  uint32_t index_bytes_ = 0;
  vitrel::SmartPtr<vitrel::VertexBufferResource> pending_vertices_;
  vitrel::SmartPtr<vitrel::IndexBufferResource> pending_indexes_;
  int32_t trace_id_;
};

// Commits the pending vertex wrapper and then the pending index wrapper, when
// present, to the framework's resource queue (created at its next
// processing) and lets them go. Wrappers stay pending while there is no
// framework or resource queue to take them.
void GridResourceRelease(RenderBatchSet* batch_set, vitrel::Framework* framework);

}  // namespace maco
