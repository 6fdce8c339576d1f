// The item proxy's owner: the proxy of the overlay that holds its item.
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"

namespace veld {

MapOverlayWrap MapOverlayItemProxy::getOwner() const {
  MapBaseOverlay* owner = m_impl->getOwner();
  return owner ? MapOverlayWrap(owner->getProxy()) : MapOverlayWrap();
}

}  // namespace veld
