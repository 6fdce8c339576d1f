/*
 * Sets the implementation's back pointer during construction and clears it before dropping the
 * reference.
 */
#include "overlay/core/map_overlay_item_proxy.h"

#include "overlay/core/map_base_overlay_item.h"

namespace veld {

MapOverlayItemProxy::MapOverlayItemProxy(MapBaseOverlayItem* impl) : m_impl(impl, vitrel::AdoptRef()) {
  m_impl->setProxy(this);
}

MapOverlayItemProxy::~MapOverlayItemProxy() {
  // Other references may keep the implementation alive longer.
  m_impl->setProxy(nullptr);
  m_impl = nullptr;
}

}  // namespace veld
