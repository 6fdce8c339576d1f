/*
 * Moves update items from the logic thread to the render thread in batches: AddOnce fills the
 * write list, LogicPass updates and publishes it, RenderPass updates the newest batch.
 */
#include "render/framework/frame_update_list.h"

namespace vitrel {

UpdateList::UpdateList() : buffers_(kFrameBuffersLocked) {}

void UpdateList::AddOnce(UpdateItem* item) {
  if (item == nullptr) return;
  if (item->queued_.exchange(true, std::memory_order_acq_rel)) return;
  buffers_.Write().Push(SmartPtr<UpdateItem>(item));
}

void UpdateList::LogicPass() {
  LockFreeList<SmartPtr<UpdateItem>>& write = buffers_.Write();
  write.TakeAll([&write](SmartPtr<UpdateItem> item) {
    item->queued_.store(false, std::memory_order_release);
    item->LogicUpdate();
    write.Push(std::move(item));
  });
  buffers_.Publish();
  // The batch that came back (never drawn, or drawn and replaced) is dropped.
  buffers_.Write().TakeAll([](SmartPtr<UpdateItem>) {});
}

void UpdateList::RenderPass() {
  buffers_.Acquire();
  LockFreeList<SmartPtr<UpdateItem>>& render = buffers_.Render();
  render.TakeAll([&render](SmartPtr<UpdateItem> item) {
    item->RenderUpdate();
    // TakeAll empties the list, so the item is put back for the next RenderPass, which repeats
    // this batch if no newer one was published.
    render.Push(std::move(item));
  });
}

}  // namespace vitrel
