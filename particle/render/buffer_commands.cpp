/*
 * Carries GPU buffer work from the code that records a frame to the render thread. The create
 * commands hold a buffer and a copy of its description, the upload command holds a buffer and its
 * own bytes, and the GPU object is touched only in Render. QueueCommand stamps a command with its
 * order token and adds it to the frame. A create command has to run before the uploads to the same
 * buffer, because an upload that finds no GPU object writes nothing.
 */
#include "particle/render/buffer_commands.h"

#include <string.h>

#include "render/base/log.h"
#include "render/framework/layout/layout_parameter.h"

namespace particle {

VertexBufferCreateCommand::VertexBufferCreateCommand(vitrel::VertexBuffer* buffer, const vitrel::VertexBufferDesc& desc)
    : buffer_(buffer), desc_(desc) {}

void VertexBufferCreateCommand::Render(vitrel::RenderDrawParameter* parameter) {
  (void)parameter;
  if (buffer_ == nullptr || buffer_->IsValid()) return;
  if (buffer_->Create(desc_, nullptr) != 0) {
    VITREL_LOGW(vitrel::kLogTagGraphics, "particle vertex buffer of %u bytes not created", desc_.size);
  }
}

IndexBufferCreateCommand::IndexBufferCreateCommand(vitrel::IndexBuffer* buffer, const vitrel::IndexBufferDesc& desc)
    : buffer_(buffer), desc_(desc) {}

void IndexBufferCreateCommand::Render(vitrel::RenderDrawParameter* parameter) {
  (void)parameter;
  if (buffer_ == nullptr || buffer_->IsValid()) return;
  if (buffer_->Create(desc_, nullptr) != 0) {
    VITREL_LOGW(vitrel::kLogTagGraphics, "particle index buffer of %u bytes not created", desc_.size);
  }
}

template <typename Buffer>
BufferUploadCommand<Buffer>::BufferUploadCommand(Buffer* buffer, const void* bytes, uint32_t size, uint32_t offset)
    : buffer_(buffer), offset_(offset) {
  if (bytes == nullptr || size == 0) return;
  block_ = std::make_unique<vitrel::DataBlock>(vitrel::kDataBlockCopy);
  // Without storage the block is dropped, so Render sees null and skips the write.
  if (!block_->Resize(size)) {
    block_.reset();
    return;
  }
  memcpy(block_->data(), bytes, size);
}

template <typename Buffer>
void BufferUploadCommand<Buffer>::Render(vitrel::RenderDrawParameter* parameter) {
  (void)parameter;
  if (buffer_ == nullptr || !buffer_->IsValid() || block_ == nullptr) return;
  // Summed in 64 bits: offset 4294967295 plus 2 bytes would wrap to 1 in 32 bits and pass the
  // range check.
  const uint64_t end = static_cast<uint64_t>(offset_) + block_->size();
  if (block_->data() != nullptr && block_->size() > 0 &&
      (end > buffer_->GetSize() || buffer_->Write(offset_, block_->data(), block_->size()) != 0)) {
    VITREL_LOGW(vitrel::kLogTagGraphics, "particle upload of %u bytes at %u refused by a buffer of %u", block_->size(),
                offset_, buffer_->GetSize());
  }
  // Freed after a refused write too, so a second Render does nothing.
  block_.reset();
}

// The template's members are defined in this file, so a buffer type needs its instantiation here
// to link.
template class BufferUploadCommand<vitrel::VertexBuffer>;
template class BufferUploadCommand<vitrel::IndexBuffer>;

void QueueCommand(vitrel::LayoutParameter* context, vitrel::Renderer* command, int64_t order) {
  if (context == nullptr || command == nullptr) return;
  command->SetCommandToken(vitrel::CommandToken(order));
  context->AddRenderer(command);
}

}  // namespace particle
