// The dynamic vertex buffer the particle batches draw from: the logic side
// locks a region, writes vertices into a staging block in ordinary memory,
// and unlocking queues an upload of the block into the GPU buffer for the
// render thread. The GPU object's creation is queued the same way. Every
// region starts at offset 0: the queued upload and the draw recorded after
// it run in recording order, so each draw sees its own vertices.
#pragma once

#include <stdint.h>

#include <memory>

#include "qtk/codec/data_block.h"
#include "render/system/gpu_buffer.h"

namespace vitrel {
class LayoutParameter;
class RenderSystem;
}  // namespace vitrel

namespace particle {

class DynamicVertexBufferBase {
 public:
  virtual ~DynamicVertexBufferBase() = default;
  // Locks the whole buffer from offset 0; the staging pointer (null without
  // storage).
  virtual void* LockAll() = 0;
  // A region of n bytes at offset 0; false (nothing changed) when n exceeds
  // the capacity.
  virtual bool Allocate(int32_t n, int32_t* offset, void** pointer) = 0;
  // False when the allocation position plus n exceeds the capacity, else
  // Allocate.
  virtual bool TryAllocate(int32_t n, int32_t* offset, void** pointer) = 0;
  // Queues the upload of the staging block.
  virtual void Unlock(vitrel::LayoutParameter* context) = 0;
  virtual int32_t GetCapacity() const { return capacity_; }
  virtual int32_t GetLockedSize() const { return lockedSize_; }

 protected:
  DynamicVertexBufferBase(int32_t capacity, int32_t dynamic) : dynamic_(dynamic), capacity_(capacity) {}

  int32_t dynamic_;
  int32_t capacity_;
  int32_t lockedSize_ = 0;
  uint8_t lockedWhole_ = 0;
};

class DynamicVertexBuffer : public DynamicVertexBufferBase {
 public:
  // Creates the buffer through the render system and queues its creation
  // ({size, GPU buffer object, trace id 30}) with the context's frame.
  DynamicVertexBuffer(vitrel::RenderSystem* renderSystem, vitrel::LayoutParameter* context, int32_t size,
                      int32_t dynamic);
  ~DynamicVertexBuffer() override;
  DynamicVertexBuffer(const DynamicVertexBuffer&) = delete;
  DynamicVertexBuffer& operator=(const DynamicVertexBuffer&) = delete;

  void* LockAll() override;
  bool Allocate(int32_t n, int32_t* offset, void** pointer) override;
  bool TryAllocate(int32_t n, int32_t* offset, void** pointer) override;
  void Unlock(vitrel::LayoutParameter* context) override;

  // The GPU buffer the draws bind (null when the render system made none).
  vitrel::VertexBuffer* GetVertexBuffer() const { return buffer_.Get(); }
  // The GPU buffer's byte size, as asked for at its creation.
  uint32_t GetVertexBufferSize() const { return static_cast<uint32_t>(wholeSize_); }
  int32_t GetAllocationPosition() const { return position_; }

 private:
  // A staging block of n bytes when there is none; its data.
  void* Stage(int32_t n);

  vitrel::SmartPtr<vitrel::VertexBuffer> buffer_;
  std::unique_ptr<vitrel::DataBlock> staging_;
  int32_t wholeSize_;
  int32_t lockOffset_ = 0;
  int32_t position_ = 0;
  uint8_t allocated_ = 0;
};

// A new buffer of `size` bytes, or null without a render system or for a
// size below 1.
std::unique_ptr<DynamicVertexBuffer> CreateDynamicVertexBuffer(vitrel::RenderSystem* renderSystem,
                                                               vitrel::LayoutParameter* context, int32_t size,
                                                               int32_t dynamic);

}  // namespace particle
