// Index-buffer wrapper: index data filled on any thread, turned into a GPU
// index buffer on the render thread by the resource queue, with byte-range
// updates queued on the wrapper and applied by the next Create.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "qtk/codec/data_block.h"
#include "render/base/ref_counted.h"
#include "render/framework/graphics_resource.h"

namespace vitrel {

class IndexBuffer;

class IndexBufferResource : public GraphicsResource {
 public:
  // Usage word of a GL buffer object with static contents.
  static constexpr uint32_t kDefaultUsage = 0x200001;
  static constexpr int32_t kDefaultIndexSize = 2;

  explicit IndexBufferResource(int32_t keep_data = 0);
  // Releases the GPU buffer and frees data and updates without reporting
  // memory.
  ~IndexBufferResource() override;
  IndexBufferResource(const IndexBufferResource&) = delete;
  IndexBufferResource& operator=(const IndexBufferResource&) = delete;

  // Copies `data`, sets usage, index size and trace tag; the CPU bytes become
  // the data size. With `existing`, takes a reference to it as the GPU
  // buffer. True.
  bool SetData(IndexBuffer* existing, const DataBlock& data, uint32_t usage, int32_t index_size, int32_t trace_tag);
  // False for null or a buffer that is not valid; otherwise takes a
  // reference and keeps it as the GPU buffer (for fresh wrappers).
  bool SetBuffer(IndexBuffer* buffer);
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

  IndexBuffer* GetBuffer() const { return buffer_.Get(); }
  uint32_t GetUsage() const { return usage_; }
  int32_t GetIndexSize() const { return index_size_; }
  int32_t GetTraceTag() const { return trace_tag_; }
  size_t PendingUpdateCount() const { return updates_.size(); }
  bool HasData() const { return data_ != nullptr; }

 private:
  bool CreateImpl(MemoryUsageParameter* parameter);
  bool UpdateImpl(MemoryUsageParameter* parameter);

  SmartPtr<IndexBuffer> buffer_;
  std::unique_ptr<DataBlock> data_;
  std::vector<std::unique_ptr<BufferRangeUpdate>> updates_;
  uint32_t usage_ = kDefaultUsage;
  int32_t index_size_ = kDefaultIndexSize;
  int32_t trace_tag_ = kInvalidIndex;
};

}  // namespace vitrel
