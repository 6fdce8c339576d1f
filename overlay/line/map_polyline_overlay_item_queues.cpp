// The line-pass render queues of MapPolylineOverlayItem (PolylineLineQueues),
// beside the item's own queue set; the class is declared below the item, its
// body built on it.
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/polyline_line_queues.h"
#include "render/framework/render_queue.h"

namespace veld {

// The item is held by reference and has to outlive this object. Only the second pass owns its
// queue set here; the first pass draws from the set inside the item's RenderQueues().
PolylineLineQueues::PolylineLineQueues(const MapPolylineOverlayItem& item)
    : m_item(item), m_secondQueues(std::make_unique<vitrel::RefQueueSet>()) {}

PolylineLineQueues::~PolylineLineQueues() = default;

void PolylineLineQueues::markQueuesDirty() {
  m_firstQueuesDirty.store(true);
  m_secondQueuesDirty.store(true);
}

// Touches one pass only, so a pass that has just been filled can be marked done while the other
// stays dirty.
void PolylineLineQueues::setQueuesDirty(bool second, bool value) {
  (second ? m_secondQueuesDirty : m_firstQueuesDirty).store(value);
}

void PolylineLineQueues::clearQueues(bool second) {
  vitrel::RefQueueSet* queues = getQueues(second);
  // The second set is null once release() has run, and clearing is then a no-op.
  if (queues != nullptr) queues->Clear();
}

vitrel::RefQueueSet* PolylineLineQueues::getQueues(bool second) const {
  return second ? m_secondQueues.get() : m_item.RenderQueues().queueSet();
}

// An empty or absent set counts as unfilled even when its flag is down, so a fill that produced
// nothing is asked for again.
bool PolylineLineQueues::queuesNeedFill(bool second) const {
  if ((second ? m_secondQueuesDirty : m_firstQueuesDirty).load()) return true;
  vitrel::RefQueueSet* queues = getQueues(second);
  return queues == nullptr || queues->Count() == 0;
}

RenderEffectParamBuffer* PolylineLineQueues::getRenderParameters(bool second) const {
  return second ? m_secondRenderParams.Get() : m_renderParams.Get();
}

// Creates whichever buffer is still absent and lends out both. The smart pointers keep ownership,
// so the raw pointers must not be used after release().
void PolylineLineQueues::ensureRenderParameters(RenderEffectParamBuffer*& fill, RenderEffectParamBuffer*& border) {
  if (!m_renderParams) m_renderParams = vitrel::MakeSmart<RenderEffectParamBuffer>(maco::kParamBufferLocked);
  if (!m_secondRenderParams) {
    m_secondRenderParams = vitrel::MakeSmart<RenderEffectParamBuffer>(maco::kParamBufferLocked);
  }
  fill = m_renderParams.Get();
  border = m_secondRenderParams.Get();
}

void PolylineLineQueues::release() {
  m_secondQueues.reset();
  m_renderParams.Reset();
  m_secondRenderParams.Reset();
}

}  // namespace veld
