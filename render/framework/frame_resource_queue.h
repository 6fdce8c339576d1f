// The framework's resource queue: GPU resource wrappers committed on the
// logic thread (or any thread) and created on the render thread within the
// frame budget, handed over through three-slot frame buffers.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/handoff/frame_buffers.h"

namespace vitrel {

class Framework;
class GraphicsResource;
struct MemoryUsageParameter;

class ResourceQueue {
 public:
  static constexpr size_t kReserve = 128;

  // With `locked` the queue has its lock and frame buffers in mode 0 (the
  // framework's queue); without, mode 2 (single thread).
  ResourceQueue(Framework* framework, bool locked);
  // Every wrapper still queued gets state 7 and is released.
  ~ResourceQueue();
  ResourceQueue(const ResourceQueue&) = delete;
  ResourceQueue& operator=(const ResourceQueue&) = delete;

  // Takes a reference and sets state 8; `immediate` wrappers are created at
  // the next Process regardless of budget, the others after the next Flush.
  // False for null.
  bool Commit(GraphicsResource* resource, bool immediate);
  // Logic thread (commit of a frame): publishes the committed wrappers,
  // sorted by creation priority, together with those of a batch the render
  // thread never took and those it left over: a wrapper stays queued until
  // the render thread tried to create it.
  void Flush();
  // Render thread (begin of a render half): creates wrappers of the newest
  // batch, highest priority first, until `budget_ms` is spent or a memory
  // stop flag is set (at least one is tried), then every immediate wrapper.
  // True when at least one wrapper was created.
  bool Process(int32_t budget_ms);

 private:
  using Batch = std::vector<SmartPtr<GraphicsResource>>;

  // Creates the wrapper and drops the queue's reference.
  bool CreateOne(SmartPtr<GraphicsResource> resource, MemoryUsageParameter* parameter);

  Framework* framework_;
  std::unique_ptr<qtk::Mutex> lock_;
  FrameBuffers<Batch> buffers_;
  LockFreeList<SmartPtr<GraphicsResource>> immediate_;
};

}  // namespace vitrel
