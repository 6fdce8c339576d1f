// The item's way to its owner overlay: the owner's mutex, locking and
// unlocking the owner, and attaching to an owner given by its proxy. The
// owner itself is stored by the item (setOwner, which the kinds extend).
// The body reads the item that holds it: map_base_overlay_item_owner_link.cpp.
#pragma once

namespace qtk {
class Mutex;
}  // namespace qtk

namespace veld {

class MapBaseOverlayItem;
class MapOverlayProxy;

class ItemOwnerLink {
 public:
  explicit ItemOwnerLink(MapBaseOverlayItem& item) : m_item(item) {}
  ItemOwnerLink(const ItemOwnerLink&) = delete;
  ItemOwnerLink& operator=(const ItemOwnerLink&) = delete;

  // The owner's mutex, null without owner (unlocked).
  qtk::Mutex* getOwnerMutex() const;
  void lockOwner() const;
  void unlockOwner() const;
  // The owner from the overlay's proxy (null detaches), through the item's
  // setOwner.
  void setOwnerOverlay(MapOverlayProxy* overlay);

 private:
  MapBaseOverlayItem& m_item;
};

}  // namespace veld
