/*
 * Hands out staging memory for vertices and turns each filled block into an upload for the render
 * thread. The cycle is LockAll or Allocate, writing through the returned pointer, then Unlock,
 * which moves the block into an upload command. The next lock therefore starts with a fresh block
 * and cannot overwrite bytes still waiting in the queue. The GPU object is created by a command
 * that the constructor queues.
 */
#include "particle/render/dynamic_vertex_buffer.h"

#include "particle/render/buffer_commands.h"
#include "particle/render/particle_render_constants.h"
#include "render/system/render_system.h"

namespace particle {

DynamicVertexBuffer::DynamicVertexBuffer(vitrel::RenderSystem* renderSystem, vitrel::LayoutParameter* context,
                                         int32_t size, int32_t dynamic)
    : DynamicVertexBufferBase(size, dynamic), wholeSize_(size) {
  if (renderSystem == nullptr) return;
  buffer_ = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(renderSystem->CreateVertexBuffer());
  if (buffer_ == nullptr) return;
  vitrel::VertexBufferDesc desc;
  desc.size = static_cast<uint32_t>(size);
  desc.usage = kParticleBufferUsage;
  desc.trace_id = kParticleTraceId;
  auto command = vitrel::MakeSmart<VertexBufferCreateCommand>(buffer_.Get(), desc);
  QueueCommand(context, command.Get(), kOrderDynamicVertexCreate);
}

DynamicVertexBuffer::~DynamicVertexBuffer() = default;

void* DynamicVertexBuffer::Stage(int32_t n) {
  if (staging_ == nullptr) staging_ = std::make_unique<vitrel::DataBlock>(vitrel::kDataBlockCopy);
  // Grows only: a block left from a lock without Unlock is reused when it is large enough.
  if (n > 0 && staging_->size() < static_cast<uint32_t>(n)) staging_->Resize(static_cast<uint32_t>(n));
  return staging_->data();
}

void* DynamicVertexBuffer::LockAll() {
  lockedWhole_ = 1;
  lockedSize_ = 0;
  lockOffset_ = 0;
  return Stage(wholeSize_);
}

bool DynamicVertexBuffer::Allocate(int32_t n, int32_t* offset, void** pointer) {
  if (n < 0 || capacity_ < n) return false;
  if (offset != nullptr) *offset = 0;
  position_ = n;
  lockedSize_ = n;
  allocated_ = 1;
  lockOffset_ = 0;
  void* data = Stage(n);
  if (pointer != nullptr) *pointer = data;
  return true;
}

bool DynamicVertexBuffer::TryAllocate(int32_t n, int32_t* offset, void** pointer) {
  // position_ is the size of the last allocated region. After Allocate(300) in a buffer of 1000,
  // TryAllocate(800) fails on 1100, although Allocate(800) would succeed. The 64-bit sum cannot
  // overflow.
  if (n < 0 || static_cast<int64_t>(position_) + n > capacity_) return false;
  return Allocate(n, offset, pointer);
}

// Without a lock before it staging_ is null, and the queued command writes nothing. The pointer
// from the lock must not be used after this call.
void DynamicVertexBuffer::Unlock(vitrel::LayoutParameter* context) {
  // The command owns the staging block from here on.
  auto command = vitrel::MakeSmart<VertexBufferUploadCommand>(buffer_.Get(), std::move(staging_),
                                                              static_cast<uint32_t>(lockOffset_));
  QueueCommand(context, command.Get(), kOrderDynamicVertexUpload);
  if (lockedWhole_ != 0) position_ += lockedSize_;
  lockedWhole_ = 0;
  allocated_ = 0;
}

std::unique_ptr<DynamicVertexBuffer> CreateDynamicVertexBuffer(vitrel::RenderSystem* renderSystem,
                                                               vitrel::LayoutParameter* context, int32_t size,
                                                               int32_t dynamic) {
  if (renderSystem == nullptr || size < 1) return nullptr;
  return std::make_unique<DynamicVertexBuffer>(renderSystem, context, size, dynamic);
}

}  // namespace particle
