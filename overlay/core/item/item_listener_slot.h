// The listener of an item: a plain pointer or a shared one, each set with
// the data handed back with every notification. The item's setters (its
// virtual setItemListener and setItemListenerShared) store here under the
// item's lock; the getters take the lock themselves.
// The body reads the item that holds it:
// map_base_overlay_item_listener_slot.cpp.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "overlay/core/map_overlay_types.h"

namespace veld {

class MapBaseOverlayItem;
class MapOverlayItemProxy;

class ItemListenerSlot {
 public:
  explicit ItemListenerSlot(const MapBaseOverlayItem& item) : m_item(item) {}
  ItemListenerSlot(const ItemListenerSlot&) = delete;
  ItemListenerSlot& operator=(const ItemListenerSlot&) = delete;

  OverlayItemListener* getItemListener() const;                        // locked
  std::shared_ptr<OverlayItemListener> getItemListenerShared() const;  // locked
  // The data handed to the listener with each notification (the caller
  // holds the item's lock).
  OverlayItemListenerData& data() { return m_data; }
  // Stores the plain listener or the shared one with the param's data (the
  // caller holds the item's lock).
  void store(const OverlayItemListenerParam& param);
  void storeShared(const OverlayItemListenerParam& param);
  // Hands `event` to the plain listener, if one is set (the caller holds
  // the item's lock).
  void notify(MapOverlayItemProxy* proxy, int32_t event, void* argument);

 private:
  const MapBaseOverlayItem& m_item;
  // One word, stored under the owner lock rule and read without it (the
  // frame passes ask for it).
  std::atomic<OverlayItemListener*> m_listener{nullptr};
  std::shared_ptr<OverlayItemListener> m_sharedListener;
  OverlayItemListenerData m_data;
};

}  // namespace veld
