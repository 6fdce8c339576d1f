// The hidden-item groups of MapBaseOverlay, run on the overlay that holds them;
// declared below the overlay, the body is built on it.
#include "overlay/core/base_overlay/overlay_item_hiding.h"
#include "overlay/core/map_base_overlay.h"

namespace veld {

namespace {

void HideItem(const MapOverlayItemWrap& item, bool hide) { item->setItemDisplay(!hide); }

}  // namespace

bool OverlayItemHiding::inHiddenGroup(int32_t id) const {
  for (const auto& group : m_hiddenGroups)
    if (group.second.count(id) != 0) return true;
  return false;
}

bool OverlayItemHiding::hidesNewItem(int32_t id) const {
  return m_hidingActive && (m_hiddenGroups.empty() || inHiddenGroup(id));
}

void OverlayItemHiding::setHiddenItemGroup(const OverlayItemIdSet& ids, int32_t key, bool hide) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  const std::vector<MapOverlayItemWrap>& items = m_overlay.items();
  if (hide) {
    m_hidingActive = true;
    if (ids.empty()) {
      // Nothing named: every item is hidden, as every item added from now on
      // is while no group names any.
      for (const auto& item : items) HideItem(item, true);
      return;
    }
    m_hiddenGroups[key].insert(ids.begin(), ids.end());
    for (const auto& item : items)
      if (ids.count(item->getGuid()) != 0) HideItem(item, true);
    return;
  }
  auto group = m_hiddenGroups.find(key);
  if (group != m_hiddenGroups.end()) {
    for (const auto& item : items) {
      const int32_t id = item->getGuid();
      if (group->second.count(id) == 0) continue;
      // Still hidden through another group.
      bool elsewhere = false;
      for (const auto& other : m_hiddenGroups)
        if (other.first != key && other.second.count(id) != 0) elsewhere = true;
      if (!elsewhere) HideItem(item, false);
    }
    m_hiddenGroups.erase(group);
  }
  if (m_hiddenGroups.empty()) {
    m_hidingActive = false;
    for (const auto& item : items) HideItem(item, false);
  }
}

bool OverlayItemHiding::isHidingItems() const {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  return m_hidingActive;
}

}  // namespace veld
