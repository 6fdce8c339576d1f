// GPU buffer commands: render objects queued with the frame that create a
// vertex or index buffer's GPU object, or write bytes into it, when the
// render engine runs them on the render thread. Each holds its buffer with
// a reference; an upload owns its bytes until it has written them.
#pragma once

#include <stdint.h>

#include <memory>

#include "qtk/codec/data_block.h"
#include "render/scene/renderer.h"
#include "render/system/gpu_buffer.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace particle {

// Creates the vertex buffer from its description when it has no GPU object.
class VertexBufferCreateCommand : public vitrel::Renderer {
 public:
  VertexBufferCreateCommand(vitrel::VertexBuffer* buffer, const vitrel::VertexBufferDesc& desc);
  void Render(vitrel::RenderDrawParameter* parameter) override;
  vitrel::VertexBuffer* GetBuffer() const { return buffer_.Get(); }
  const vitrel::VertexBufferDesc& GetDesc() const { return desc_; }

 private:
  vitrel::SmartPtr<vitrel::VertexBuffer> buffer_;
  vitrel::VertexBufferDesc desc_;
};

class IndexBufferCreateCommand : public vitrel::Renderer {
 public:
  IndexBufferCreateCommand(vitrel::IndexBuffer* buffer, const vitrel::IndexBufferDesc& desc);
  void Render(vitrel::RenderDrawParameter* parameter) override;
  vitrel::IndexBuffer* GetBuffer() const { return buffer_.Get(); }
  const vitrel::IndexBufferDesc& GetDesc() const { return desc_; }

 private:
  vitrel::SmartPtr<vitrel::IndexBuffer> buffer_;
  vitrel::IndexBufferDesc desc_;
};

// Writes its bytes at its offset once the buffer has its GPU object, then
// frees them. A write the buffer refuses (a range outside it, a lost
// context) is logged and the bytes dropped.
template <typename Buffer>
class BufferUploadCommand : public vitrel::Renderer {
 public:
  // Takes over a ready block (null: nothing to write).
  BufferUploadCommand(Buffer* buffer, std::unique_ptr<vitrel::DataBlock> block, uint32_t offset)
      : buffer_(buffer), block_(std::move(block)), offset_(offset) {}
  // Copies `size` bytes; nothing is held for null bytes or a size of 0.
  BufferUploadCommand(Buffer* buffer, const void* bytes, uint32_t size, uint32_t offset);

  void Render(vitrel::RenderDrawParameter* parameter) override;

  Buffer* GetBuffer() const { return buffer_.Get(); }
  const vitrel::DataBlock* GetBlock() const { return block_.get(); }
  uint32_t GetOffset() const { return offset_; }

 private:
  vitrel::SmartPtr<Buffer> buffer_;
  std::unique_ptr<vitrel::DataBlock> block_;
  uint32_t offset_;
};

using VertexBufferUploadCommand = BufferUploadCommand<vitrel::VertexBuffer>;
using IndexBufferUploadCommand = BufferUploadCommand<vitrel::IndexBuffer>;

// Gives `command` the token of `order` and queues it with the frame; the
// caller keeps (and drops) its own reference. Nothing without a context.
void QueueCommand(vitrel::LayoutParameter* context, vitrel::Renderer* command, int64_t order);

}  // namespace particle
