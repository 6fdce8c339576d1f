// The render queue set an item fills for its owner's view, and whether the
// item keeps its queues between frames (it does: the queues count as empty
// then). The owner lets go of the queued renderers when the item leaves the
// overlay or the overlay leaves its view.
#pragma once

#include <memory>

namespace vitrel {
class RefQueueSet;
}  // namespace vitrel

namespace veld {

class ItemRenderQueues {
 public:
  ItemRenderQueues();
  ~ItemRenderQueues();
  ItemRenderQueues(const ItemRenderQueues&) = delete;
  ItemRenderQueues& operator=(const ItemRenderQueues&) = delete;

  // The item's (first) render queue set.
  vitrel::RefQueueSet* queueSet() const { return m_queues.get(); }
  bool isRenderQueueEmpty() const;
  void clearRenderQueues();

 private:
  std::unique_ptr<vitrel::RefQueueSet> m_queues;
  bool m_keepQueues = true;
};

}  // namespace veld
