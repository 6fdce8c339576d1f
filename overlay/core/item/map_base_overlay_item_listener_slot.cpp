// The listener slot of MapBaseOverlayItem, run on the item that holds it;
// declared below the item, the body is built on it.
#include "overlay/core/item/item_listener_slot.h"
#include "overlay/core/map_base_overlay_item.h"

namespace veld {

OverlayItemListener* ItemListenerSlot::getItemListener() const { return m_listener.load(std::memory_order_acquire); }

std::shared_ptr<OverlayItemListener> ItemListenerSlot::getItemListenerShared() const {
  MapBaseOverlayItem::ItemLock itemLock(&m_item, __LINE__);
  return m_sharedListener;
}

void ItemListenerSlot::store(const OverlayItemListenerParam& param) {
  m_listener.store(param.listener, std::memory_order_release);
  m_data = param.data;
}

void ItemListenerSlot::storeShared(const OverlayItemListenerParam& param) {
  m_sharedListener = param.sharedListener;
  m_data = param.data;
}

void ItemListenerSlot::notify(MapOverlayItemProxy* proxy, int32_t event, void* argument) {
  if (OverlayItemListener* listener = m_listener.load(std::memory_order_acquire))
    listener->notify(proxy, &m_data, event, argument);
}

}  // namespace veld
