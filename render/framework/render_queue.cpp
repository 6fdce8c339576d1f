#include "render/framework/render_queue.h"

#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"

namespace vitrel {

RefQueueSet::RefQueueSet(RenderView* owner) : owner_(owner) { queues_.max_load_factor(1.0f); }

RefQueueSet::~RefQueueSet() {
  for (auto& entry : queues_) {
    const SmartPtr<RefQueue<Renderer>> queue = std::move(entry.second);
    queue->Clear();
  }
}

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

size_t RefQueueSet::Count() const {
  const auto found = queues_.find(CurrentCamera());
  return found != queues_.end() && found->second != nullptr ? found->second->Size() : 0;
}

void RefQueueSet::Clear() {
  // The queues stay, emptied, with their capacity: a set rebuilt in every
  // frame fills them again without allocating. Each is held while it
  // releases its renderers.
  for (auto& entry : queues_) {
    const SmartPtr<RefQueue<Renderer>> queue = entry.second;
    if (queue != nullptr) queue->Clear();
  }
}

}  // namespace vitrel
