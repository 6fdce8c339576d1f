#include "render/framework/render_queue.h"

#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"

namespace vitrel {

RefQueueSet::RefQueueSet(RenderView* owner) : owner_(owner) { queues_.max_load_factor(1.0f); }

RefQueueSet::~RefQueueSet() { Clear(); }

void RefQueueSet::Push(Renderer* renderer) { GetQueue()->Push(renderer); }

const Camera* RefQueueSet::CurrentCamera() const { return owner_ != nullptr ? owner_->GetCamera() : nullptr; }

RefQueue<Renderer>* RefQueueSet::GetQueue() {
  SmartPtr<RefQueue<Renderer>>& queue = queues_[CurrentCamera()];
  if (queue == nullptr) queue = MakeSmart<RefQueue<Renderer>>();
  return queue.Get();
}

void RefQueueSet::FlushTo(LayoutParameter* lp) {
  if (lp == nullptr) return;
  RefQueue<Renderer>* queue = GetQueue();
  // By index over the entries present now: the parameter may route the
  // renderers back into this very queue.
  const size_t count = queue->Size();
  for (size_t i = 0; i < count; ++i) lp->AddRenderer(queue->GetAt(i));
}

size_t RefQueueSet::Count() { return GetQueue()->Size(); }

void RefQueueSet::Clear() {
  for (auto& entry : queues_) {
    const SmartPtr<RefQueue<Renderer>> queue = std::move(entry.second);
    queue->Clear();
  }
  queues_.clear();
}

}  // namespace vitrel
