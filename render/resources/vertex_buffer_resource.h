// Vertex-buffer wrapper: vertex data filled on any thread, turned into a GPU
// vertex buffer on the render thread by the resource queue, with byte-range
// updates queued on the wrapper and applied by the next Create.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "qtk/codec/data_block.h"
#include "render/base/ref_counted.h"
#include "render/framework/graphics_resource.h"

namespace vitrel {

class VertexBuffer;

class VertexBufferResource : public GraphicsResource {
 public:
  explicit VertexBufferResource(int32_t keep_data = 0);
  // Releases the GPU buffer and frees data and updates without reporting
  // memory.
  ~VertexBufferResource() override;
  VertexBufferResource(const VertexBufferResource&) = delete;
  VertexBufferResource& operator=(const VertexBufferResource&) = delete;

  // Copies `data`, keeps the usage flags and the trace id; the CPU bytes
  // become the data size. With `existing`, takes a reference to it as the
  // GPU buffer. True.
  bool SetData(VertexBuffer* existing, const DataBlock& data, int32_t usage, int32_t trace_id);
  // False for null or a buffer that is not valid; otherwise takes a
  // reference and keeps it as the GPU buffer (for fresh wrappers).
  bool SetBuffer(VertexBuffer* buffer);
  // Queues a copy of `data` to go to `offset`. False without a GPU buffer or
  // when the range does not fit the capacity (the GPU buffer's byte size
  // when it is valid, else the CPU bytes).
  bool AddUpdate(const DataBlock& data, uint32_t offset);

  // Render thread: creates the GPU buffer when needed, then applies pending
  // updates.
  bool Create(MemoryUsageParameter* parameter) override;
  // Reports minus both byte counts, releases the GPU buffer and frees the
  // CPU data and updates. True.
  bool Destroy(MemoryUsageParameter* parameter) override;
  // The GPU buffer exists and is valid.
  bool IsReady() override;

  VertexBuffer* GetBuffer() const { return buffer_.Get(); }
  // Usage flags given to SetData (kept in the base's spare word).
  int32_t GetUsage() const { return static_cast<int32_t>(spare_); }
  int32_t GetBufferTraceId() const { return buffer_trace_id_; }
  size_t PendingUpdateCount() const { return updates_.size(); }
  bool HasData() const { return data_ != nullptr; }

 private:
  bool CreateImpl(MemoryUsageParameter* parameter);
  bool UpdateImpl(MemoryUsageParameter* parameter);

  SmartPtr<VertexBuffer> buffer_;
  std::unique_ptr<DataBlock> data_;
  std::vector<std::unique_ptr<BufferRangeUpdate>> updates_;
  // Trace id handed to the GPU buffer's description (memory accounting).
  int32_t buffer_trace_id_ = kInvalidIndex;
};

}  // namespace vitrel
