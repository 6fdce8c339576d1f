// The owner link of MapBaseOverlayItem, run on the item that holds it; declared
// below the item, the body is built on it.
#include "overlay/core/item/item_owner_link.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"

namespace veld {

qtk::Mutex* ItemOwnerLink::getOwnerMutex() const {
  MapBaseOverlay* owner = m_item.getOwnerUnlocked();
  return owner ? owner->getLock() : nullptr;
}

void ItemOwnerLink::lockOwner() const {
  if (MapBaseOverlay* owner = m_item.getOwnerUnlocked()) owner->lock();
}

void ItemOwnerLink::unlockOwner() const {
  if (MapBaseOverlay* owner = m_item.getOwnerUnlocked()) owner->unlock();
}

void ItemOwnerLink::setOwnerOverlay(MapOverlayProxy* overlay) {
  m_item.setOwner(overlay ? overlay->getImpl() : nullptr);
}

}  // namespace veld
