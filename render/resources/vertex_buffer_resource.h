// Vertex-buffer wrapper: vertex data filled on any thread, turned into a GPU
// vertex buffer on the render thread by the resource queue, with byte-range
// updates queued on the wrapper and applied by the next Create.
#pragma once

#include <stdint.h>

#include "qtk/codec/data_block.h"
#include "render/resources/gpu_buffer_resource.h"

namespace vitrel {

class VertexBuffer;

class VertexBufferResource : public GpuBufferResource<VertexBuffer> {
 public:
  explicit VertexBufferResource(int32_t keep_data = 0);
  ~VertexBufferResource() override;
  VertexBufferResource(const VertexBufferResource&) = delete;
  VertexBufferResource& operator=(const VertexBufferResource&) = delete;

  // Copies `data`, keeps the usage flags and the trace id; the CPU bytes
  // become the data size. With `existing`, takes a reference to it as the
  // GPU buffer. True.
  bool SetData(VertexBuffer* existing, const DataBlock& data, int32_t usage, int32_t trace_id);

  // Usage flags given to SetData (kept in the base's spare word).
  int32_t GetUsage() const { return static_cast<int32_t>(spare_); }
  int32_t GetBufferTraceId() const { return buffer_trace_id_; }

 protected:
  VertexBuffer* NewBuffer(RenderSystem* render_system) override;
  uint32_t BufferUsage() const override { return static_cast<uint32_t>(GetUsage()); }
  bool CreateFromKeptData(MemoryUsageParameter* parameter) override;

 private:
  // Trace id handed to the GPU buffer's description (memory accounting).
  int32_t buffer_trace_id_ = kInvalidIndex;
};

}  // namespace vitrel
