// Index-buffer wrapper: index data filled on any thread, turned into a GPU
// index buffer on the render thread by the resource queue, with byte-range
// updates queued on the wrapper and applied by the next Create.
#pragma once

#include <stdint.h>

#include "qtk/codec/data_block.h"
#include "render/resources/gpu_buffer_resource.h"

namespace vitrel {

class IndexBuffer;

class IndexBufferResource : public GpuBufferResource<IndexBuffer> {
 public:
  // Usage word of a GL buffer object with static contents.
  static constexpr uint32_t kDefaultUsage = 0x200001;
  static constexpr int32_t kDefaultIndexSize = 2;

  explicit IndexBufferResource(int32_t keep_data = 0);
  ~IndexBufferResource() override;
  IndexBufferResource(const IndexBufferResource&) = delete;
  IndexBufferResource& operator=(const IndexBufferResource&) = delete;

  // Copies `data`, sets usage, index size and trace tag; the CPU bytes become
  // the data size. With `existing`, takes a reference to it as the GPU
  // buffer. True.
  bool SetData(IndexBuffer* existing, const DataBlock& data, uint32_t usage, int32_t index_size, int32_t trace_tag);

  uint32_t GetUsage() const { return usage_; }
  int32_t GetIndexSize() const { return index_size_; }
  int32_t GetTraceTag() const { return trace_tag_; }

 protected:
  IndexBuffer* NewBuffer(RenderSystem* render_system) override;
  uint32_t BufferUsage() const override { return usage_; }
  bool CreateFromKeptData(MemoryUsageParameter* parameter) override;

 private:
  uint32_t usage_ = kDefaultUsage;
  int32_t index_size_ = kDefaultIndexSize;
  int32_t trace_tag_ = kInvalidIndex;
};

}  // namespace vitrel
