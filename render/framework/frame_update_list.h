// Items that need one update on the logic thread and one on the render
// thread per frame. The creator registers LogicPass as a frame-phase
// listener 1 and RenderPass as a frame-phase listener 2 of its framework.
#pragma once

#include <stdint.h>

#include <atomic>

#include "render/base/ref_counted.h"
#include "render/handoff/frame_buffers.h"

namespace vitrel {

class UpdateItem : public RefCounted {
 public:
  UpdateItem() = default;
  ~UpdateItem() override {}

  // Logic thread, once per frame while queued.
  virtual void LogicUpdate() {}
  // Render thread, once per rendered frame of the batch that holds the item.
  virtual void RenderUpdate() {}

  bool IsQueued() const { return queued_.load(std::memory_order_acquire); }

 private:
  friend class UpdateList;
  std::atomic<bool> queued_{false};
};

class UpdateList : public RefCounted {
 public:
  UpdateList();
  // Releases every item of the three lists.
  ~UpdateList() override = default;

  // Logic thread. Queues `item` with a reference unless it is null or
  // already queued.
  void AddOnce(UpdateItem* item);
  // Logic thread: clears each queued item's flag, runs its logic update and
  // publishes the batch; the batch that comes back is released.
  void LogicPass();
  // Render thread: takes the newest batch and runs each item's render update.
  void RenderPass();

  // Frame-phase listener forms (argument: the framework, unused).
  void OnLogicPhase(void* framework) {
    (void)framework;
    LogicPass();
  }
  void OnRenderPhase(void* framework) {
    (void)framework;
    RenderPass();
  }

 private:
  FrameBuffers<LockFreeList<SmartPtr<UpdateItem>>> buffers_;
};

}  // namespace vitrel
