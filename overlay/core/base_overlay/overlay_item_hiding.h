// Hidden-item groups of an overlay: sets of item ids hidden under a key,
// and the hiding in force that an item added later takes on.
//
// Locking: setHiddenItemGroup and isHidingItems take the owner overlay's
// lock; the other questions are for the overlay's own steps, which hold it.
// The body reads the overlay that holds it: map_base_overlay_item_hiding.cpp.
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <unordered_set>

namespace veld {

class MapBaseOverlay;

// Item ids of a hidden-item group.
using OverlayItemIdSet = std::unordered_set<int32_t>;

class OverlayItemHiding {
 public:
  explicit OverlayItemHiding(MapBaseOverlay& overlay) : m_overlay(overlay) {}
  OverlayItemHiding(const OverlayItemHiding&) = delete;
  OverlayItemHiding& operator=(const OverlayItemHiding&) = delete;

  // hide = true activates hiding and hides the items of `ids` (all items for
  // an empty set) under `key`; hide = false shows the items of the key's
  // group again and, when no group is left, ends hiding and shows every
  // item.
  void setHiddenItemGroup(const OverlayItemIdSet& ids, int32_t key, bool hide);
  bool isHidingItems() const;

  // The lock held: whether groups exist, whether one holds `id`, and
  // whether the hiding in force hides a new item with `id`.
  bool hasHiddenItemGroups() const { return !m_hiddenGroups.empty(); }
  bool inHiddenGroup(int32_t id) const;
  bool hidesNewItem(int32_t id) const;

 private:
  MapBaseOverlay& m_overlay;
  bool m_hidingActive = false;
  std::unordered_map<int32_t, OverlayItemIdSet> m_hiddenGroups;
};

}  // namespace veld
