/*
 * Owns the item's queue set from construction on and empties it on request.
 */
#include "overlay/core/item/item_render_queues.h"

#include "render/framework/render_queue.h"

namespace veld {

ItemRenderQueues::ItemRenderQueues() : m_queues(std::make_unique<vitrel::RefQueueSet>()) {}

// Defaulted here because unique_ptr needs the complete RefQueueSet to delete it.
ItemRenderQueues::~ItemRenderQueues() = default;

bool ItemRenderQueues::isRenderQueueEmpty() const { return m_keepQueues || !m_queues || m_queues->Count() == 0; }

void ItemRenderQueues::clearRenderQueues() {
  if (m_queues) m_queues->Clear();
}

}  // namespace veld
