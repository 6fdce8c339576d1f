#include "render/framework/frame_update_list.h"

namespace vitrel {

UpdateList::UpdateList() : buffers_(kFrameBuffersLocked) {}

UpdateList::~UpdateList() {
  for (int i = 0; i < 3; ++i) {
    buffers_.SlotAt(i).TakeAll([](UpdateItem* item) { item->Release(); });
  }
}

void UpdateList::AddOnce(UpdateItem* item) {
  if (item == nullptr) return;
  if (item->queued_.exchange(true, std::memory_order_acq_rel)) return;
  item->AddRef();
  buffers_.Write().Push(item);
}

void UpdateList::LogicPass() {
  LockFreeList<UpdateItem*>& write = buffers_.Write();
  write.TakeAll([&write](UpdateItem* item) {
    item->queued_.store(false, std::memory_order_release);
    item->LogicUpdate();
    write.Push(item);
  });
  buffers_.Publish();
  // The batch that came back (never drawn, or drawn and replaced).
  buffers_.Write().TakeAll([](UpdateItem* item) { item->Release(); });
}

void UpdateList::RenderPass() {
  buffers_.Acquire();
  LockFreeList<UpdateItem*>& render = buffers_.Render();
  render.TakeAll([&render](UpdateItem* item) {
    item->RenderUpdate();
    render.Push(item);
  });
}

}  // namespace vitrel
