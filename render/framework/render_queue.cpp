#include "render/framework/render_queue.h"

namespace vitrel {

RefQueueSet::RefQueueSet(RenderView* owner) : owner_(owner) { queues_.max_load_factor(1.0f); }

RefQueueSet::~RefQueueSet() {
  for (auto& entry : queues_) {
    const SmartPtr<RefQueue<Renderer>> queue = std::move(entry.second);
    queue->Clear();
  }
}

void RefQueueSet::Push(Renderer* renderer) { GetQueue()->Push(renderer); }

RefQueue<Renderer>* RefQueueSet::GetQueue() {
  SmartPtr<RefQueue<Renderer>>& queue = queues_[CurrentCamera()];
  if (queue == nullptr) queue = MakeSmart<RefQueue<Renderer>>();
  return queue.Get();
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
