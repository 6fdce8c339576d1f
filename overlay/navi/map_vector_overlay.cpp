/*
 * Connects the junction view to the overlay base class and hands the real work to a companion
 * object created together with this one. Layout runs only while a map view is attached, and
 * setMapView lets the companion release what depends on the view before the base forgets it.
 * Visibility is translated into a display mode, so showing and hiding take the same route as an
 * explicit mode change.
 */
#include "overlay/navi/map_vector_overlay.h"

#include "junction/cross_render_object_kinds.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/map_vector_overlay_inner_impl.h"
#include "overlay/navi/vector_overlay_constants.h"

namespace veld {

MapVectorOverLay::MapVectorOverLay(bool lockFlag)
    : VectorOverlayOwner(kMapOverlayTypeVectorJunction, lockFlag),
      m_impl(std::make_unique<MapVectorOverLayInnerImpl>(this, lockFlag)) {
  Attributes().setOverlayPriority(kVectorOverlayLayer, 0);
}

// Defined here because the header only forward-declares the companion, and unique_ptr needs the
// complete type to delete it.
MapVectorOverLay::~MapVectorOverLay() {}

void MapVectorOverLay::Layout(vitrel::LayoutParameter* layout) {
  if (getMapView() != nullptr) m_impl->Layout(layout);
}

void MapVectorOverLay::setVisible(bool visible) {
  MapBaseOverlay::setVisible(visible);
  // Showing selects mode 0, so an overlay that was in offscreen mode 1 or 2 comes back on screen
  // after setVisible(true).
  setDisplayMode(visible ? kVectorDisplayNormal : kVectorDisplayHidden);
}

void MapVectorOverLay::clearAll() { m_impl->clearAll(); }

void MapVectorOverLay::setMapView(IMapView* view) {
  // The companion finds the junction service through the view that is still attached, so this has
  // to run before the base receives the null.
  if (view == nullptr && getMapView() != nullptr) m_impl->detach();
  MapBaseOverlay::setMapView(view);
}

int32_t MapVectorOverLay::setVectorData(const VectorCrossAttr& attr, const uint8_t* data, int32_t length,
                                        VectorCrossModelInfo* out) {
  return m_impl->setVectorData(attr, data, length, out);
}

void MapVectorOverLay::setVectorCar(const Coord3D<double>& position, int32_t angle) {
  m_impl->setVectorCar(position, angle);
}

void MapVectorOverLay::setArrowResId(bool flag, int32_t id) { m_impl->setArrowResId(flag, id); }

void MapVectorOverLay::setAlternativeArrowResId(int32_t id) { m_impl->setAlternativeArrowResId(id); }

void MapVectorOverLay::setCarResId(int32_t id) { m_impl->setCarResId(id); }

void MapVectorOverLay::setBackgroundResId(int32_t id) { m_impl->setBackgroundResId(id); }

void MapVectorOverLay::setDisplayMode(int32_t mode) {
  // Serialised with the setters and a frame in progress; the frame itself
  // reads the mode once.
  Lock lock(this, __FILE__, __LINE__);
  m_impl->setDisplayMode(mode);
}

int32_t MapVectorOverLay::getDisplayMode() const { return m_impl->getDisplayMode(); }

int32_t MapVectorOverLay::captureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height,
                                            VectorScreenshotListener listener, void* context) {
  return m_impl->captureScreenshot(x, y, width, height, listener, context);
}

void MapVectorOverLay::getImageArea(int32_t& width, int32_t& height) const { m_impl->getAreaSize(width, height); }

void MapVectorOverLay::posEvent(int32_t value) { m_impl->posEvent(value); }

void MapVectorOverLay::setViewRect(const VectorCrossAreaRect& rect) { m_impl->setViewRect(rect); }

void MapVectorOverLay::notifyDrawFinish() { m_impl->notifyDrawFinish(); }

int32_t MapVectorOverLay::hitTest(const uint32_t rect[4], const VectorHitCallback& callback) {
  const int32_t part = m_impl->hitTest(rect);
  // A miss does not reach the callback. An empty std::function is skipped, since calling one
  // throws.
  if (part != kCrossHitNone && callback) callback(this, part, getDisplayMode());
  return part;
}

}  // namespace veld
