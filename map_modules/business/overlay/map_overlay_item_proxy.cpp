/*
 * Links an item's proxy with its implementation, taking over the caller's reference to it.
 */
#include "map_modules/business/overlay/map_overlay_item_proxy.h"

#include "map_modules/business/overlay/map_base_overlay.h"

namespace veld {

MapOverlayItemProxy::MapOverlayItemProxy(MapBaseOverlayItem* impl) : m_impl(impl, vitrel::AdoptRef()) {
  m_impl->setProxy(this);
}

MapOverlayItemProxy::~MapOverlayItemProxy() {
  // The implementation can outlive this proxy when others hold references, so its link back is
  // cleared first.
  m_impl->setProxy(nullptr);
  m_impl = nullptr;
}

MapOverlayWrap MapOverlayItemProxy::getOwner() const {
  MapBaseOverlay* owner = m_impl->getOwner();
  return owner ? MapOverlayWrap(owner->getProxy()) : MapOverlayWrap();
}

}  // namespace veld
