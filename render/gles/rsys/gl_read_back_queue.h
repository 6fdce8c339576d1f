// Asynchronous read-back of the OpenGL ES render system: the pixel-buffer
// pool and the list of pending read-back units (render/gles/gl_read_back.h).
// A request reads the bound framebuffer into a pack buffer and fences it;
// the frame step (BeginFrame) completes, in request order, every unit whose
// fence has passed, gives its buffer back to the pool and then ages the
// pool's idle buffers. The CPU copy of a completed unit whose callback left
// it in the unit is kept for the next request (first touches of a fresh
// multi-megabyte block cost more than the copy itself) until the pool's
// buffers are all gone. Render thread only; the render system checks the
// thread before it calls in.
// Its body is the render system's own (gles_rsys_read_backs.cpp): it takes
// the render system's header, which holds the queue.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <memory>

#include "qtk/codec/pixel_format.h"
#include "render/gles/gl_read_back.h"

namespace vitrel {

class OGLRenderSystem;

// Rectangle of a read, in framebuffer pixels (origin bottom left).
struct ReadBackRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class OGLReadBackQueue {
 public:
  explicit OGLReadBackQueue(OGLRenderSystem& owner) : owner_(owner) {}
  OGLReadBackQueue(const OGLReadBackQueue&) = delete;
  OGLReadBackQueue& operator=(const OGLReadBackQueue&) = delete;

  // Creates the pool (Initialize).
  void Open();
  // Deletes every pending unit with its fence, calling no callback, then
  // the pool with its buffers (Destroy; the context must be current).
  void Close();

  // Reads `rect` of the bound framebuffer's read buffer in `format` (RGBA8,
  // or the implementation's read format and type for any other) into a pack
  // buffer, fences it and queues a unit that calls `callback` once the
  // fence has passed. False (nothing queued, no callback) on an ES 2
  // context, before Open, for an empty or negative rectangle, a format
  // reads cannot handle, or when GL refuses the buffer, the read or the
  // fence.
  bool Request(const ReadBackRect& rect, PixelFormat format, ReadBackCallback callback, void* user_data);
  // The frame step: completes the finished units in order, then
  // PboPool::ReclaimIdle.
  void Step();

  size_t PendingCount() const { return pending_.size(); }
  // The pending units, in request order.
  const std::list<std::unique_ptr<OGLReadBackProcessUnit>>& Pending() const { return pending_; }
  // True when Step has units to poll or idle buffers to age.
  bool HasWork() const { return !pending_.empty() || (pool_ && pool_->IdleCount() != 0); }
  // Null before Open and after Close.
  PboPool* Pool() const { return pool_.get(); }
  // Bytes of the CPU copy kept for the next request (0 when none).
  uint32_t SpareCopySize() const { return spare_ ? spare_size_ : 0; }

 private:
  OGLRenderSystem& owner_;
  std::unique_ptr<PboPool> pool_;
  std::list<std::unique_ptr<OGLReadBackProcessUnit>> pending_;
  OGLReadBackProcessUnit::CpuCopy spare_;
  uint32_t spare_size_ = 0;
};

}  // namespace vitrel
