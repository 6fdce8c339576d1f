/*
 * Hands style changes from the scene on to the items of a style overlay, keeps a record of what
 * was handed over, and holds the process-wide frame-sync flag. The record has a mutex of its own,
 * so getStyleRecord can copy it without taking the overlay's guard.
 */
#include "overlay/core/map_base_style_overlay.h"

#include "overlay/core/map_style_overlay_item.h"

namespace veld {

namespace {
std::atomic<bool> g_styleFrameSync{false};
}  // namespace

void StyleFrameSync::SetEnabled(bool enabled) { g_styleFrameSync.store(enabled, std::memory_order_release); }
bool StyleFrameSync::IsEnabled() { return g_styleFrameSync.load(std::memory_order_acquire); }

void MapBaseStyleOverlay::onParameterChanged(vitrel::Framework* /*framework*/, int32_t value) {
  std::lock_guard<std::mutex> lock(m_styleMutex);
  ++m_record.parameterChanges;
  m_record.lastParameter = value;
}

void MapBaseStyleOverlay::UpdateStyleData(const OverlayStyleParam& param, bool zoomChanged) {
  {
    // This lock ends with the block, before the overlay's guard is taken, so the two are not held
    // together here.
    std::lock_guard<std::mutex> lock(m_styleMutex);
    ++m_record.updates;
    m_record.lastParam = param;
    m_record.lastZoomChanged = zoomChanged;
  }
  // Reads the items; each item's own change locks for itself.
  Guard guard(this, __FILE__, __LINE__, nullptr, Guard::Access::kRead);
  for (const MapOverlayItemWrap& item : items()) {
    // Items of another kind fail the cast and are skipped.
    if (auto* style = dynamic_cast<MapStyleOverlayItem*>(ItemImpl(item))) style->updateStyleData(param, zoomChanged);
  }
}

void MapBaseStyleOverlay::syncFrame(IMapView* /*view*/, uint32_t /*frameCounter*/, const int32_t* /*phase*/) {}

MapBaseStyleOverlay::StyleRecord MapBaseStyleOverlay::getStyleRecord() const {
  std::lock_guard<std::mutex> lock(m_styleMutex);
  return m_record;
}

}  // namespace veld
