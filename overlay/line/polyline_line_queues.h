// The render queues of a polyline's two line passes (the fill in the item
// base's queue set, the border in a set of its own), whether each pass must
// be filled again, and the render-parameter buffers of the two passes.
// The body reads the item that holds it: map_polyline_overlay_item_queues.cpp.
#pragma once

#include <atomic>
#include <memory>

#include "map_base/core/item/effect_param_buffer.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class RefQueueSet;
}  // namespace vitrel

namespace veld {

class MapPolylineOverlayItem;

class PolylineLineQueues {
 public:
  explicit PolylineLineQueues(const MapPolylineOverlayItem& item);
  ~PolylineLineQueues();
  PolylineLineQueues(const PolylineLineQueues&) = delete;
  PolylineLineQueues& operator=(const PolylineLineQueues&) = delete;

  // Both passes are filled again at the next draw.
  void markQueuesDirty();
  void setQueuesDirty(bool second, bool value);
  void clearQueues(bool second);
  // The fill pass's queues (the item base's set) or the border pass's.
  vitrel::RefQueueSet* getQueues(bool second) const;
  bool isDirty(bool second) const { return (second ? m_secondQueuesDirty : m_firstQueuesDirty).load(); }
  // Dirty, or nothing queued.
  bool queuesNeedFill(bool second) const;
  // Null before the first update of the render parameters.
  RenderEffectParamBuffer* getRenderParameters(bool second) const;
  // Makes the buffers of both passes once; returns them (fill, border).
  void ensureRenderParameters(RenderEffectParamBuffer*& fill, RenderEffectParamBuffer*& border);
  // Lets go of the border queues and both buffers (the item's teardown).
  void release();
  // The item's last build was earth-centred: the render parameters take the
  // globe camera.
  bool builtOnGlobe() const { return m_builtOnGlobe; }
  void setBuiltOnGlobe(bool on) { m_builtOnGlobe = on; }

 private:
  const MapPolylineOverlayItem& m_item;
  std::unique_ptr<vitrel::RefQueueSet> m_secondQueues;
  vitrel::SmartPtr<RenderEffectParamBuffer> m_renderParams;
  vitrel::SmartPtr<RenderEffectParamBuffer> m_secondRenderParams;
  std::atomic<bool> m_firstQueuesDirty{true};
  std::atomic<bool> m_secondQueuesDirty{true};
  bool m_builtOnGlobe = false;
};

}  // namespace veld
