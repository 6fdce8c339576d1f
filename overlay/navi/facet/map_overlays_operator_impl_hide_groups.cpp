// The hide groups of CMapOverlaysOperatorImpl (OverlayHideGroups), run on the
// overlays facet that holds them; the class is declared below the facet, its
// body built on it.
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/facet/overlay_hide_groups.h"

namespace veld {

namespace {

// A hide-group guid that stands for the whole group.
constexpr uint64_t kWholeHideGroupGuid = 0xFFFFFFFFull;
// The overlay's filter key of a group: the key's low 32 bits.
constexpr uint64_t kHideGroupFilterKeyMask = 0xFFFFFFFFu;

}  // namespace

#define HIDE_GROUPS_LOCKED() CMapOverlaysOperatorImpl::FacetLock hideGroupsLock_(&m_facet, __LINE__)

OverlayHideGroups::OverlayHideGroups(CMapOverlaysOperatorImpl& facet) : m_facet(facet) {
  m_groups.max_load_factor(1.0f);
}

void OverlayHideGroups::addHideGroupOverlays(uint64_t key, const std::vector<uint64_t>& guids) {
  HIDE_GROUPS_LOCKED();
  HideGroup& group = m_groups[key];  // a new group starts enabled
  for (uint64_t guid : guids) group.guids.insert(guid);
}

void OverlayHideGroups::removeHideGroupOverlay(uint64_t key, uint64_t guid) {
  HIDE_GROUPS_LOCKED();
  if (guid == kWholeHideGroupGuid) {
    setHideGroupEnabled(key, false);
    m_groups.erase(key);
    return;
  }
  auto it = m_groups.find(key);
  if (it != m_groups.end()) it->second.guids.erase(guid);
}

void OverlayHideGroups::setHideGroupEnabled(uint64_t key, bool enabled) {
  HIDE_GROUPS_LOCKED();
  auto it = m_groups.find(key);
  if (it == m_groups.end()) return;
  it->second.enabled = enabled;
  if (enabled) return;
  for (uint64_t guid : it->second.guids) {
    if (isOverlayHiddenLocked(guid)) continue;  // another enabled group holds it
    MapOverlayWrap overlay = m_facet.findOverlayByGuid(static_cast<int64_t>(guid));
    if (!overlay) continue;
    overlay->setHiddenItemGroup(OverlayItemIdSet(), static_cast<int32_t>(key & kHideGroupFilterKeyMask), false);
    // The facet hid it under kOverlayAddedHiddenKey when it joined; no
    // enabled group holds it now, so that key goes too (else the overlay
    // would stay hidden for good).
    overlay->setHiddenItemGroup(OverlayItemIdSet(), kOverlayAddedHiddenKey, false);
  }
}

bool OverlayHideGroups::isOverlayHiddenLocked(uint64_t guid) const {
  for (const auto& entry : m_groups)
    if (entry.second.enabled && entry.second.guids.count(guid) != 0) return true;
  return false;
}

bool OverlayHideGroups::isOverlayHidden(uint64_t guid) const {
  HIDE_GROUPS_LOCKED();
  return isOverlayHiddenLocked(guid);
}

void OverlayHideGroups::setHideGroupParts(uint64_t key, const std::set<int32_t>& parts) {
  HIDE_GROUPS_LOCKED();
  auto it = m_groups.find(key);
  if (it != m_groups.end()) it->second.parts = parts;
}

bool OverlayHideGroups::getHidingPolicy(uint64_t guid, std::set<int32_t>& parts) const {
  HIDE_GROUPS_LOCKED();
  parts.clear();
  bool hidden = false;
  for (const auto& entry : m_groups) {
    if (!entry.second.enabled || entry.second.guids.count(guid) == 0) continue;
    hidden = true;
    parts.insert(entry.second.parts.begin(), entry.second.parts.end());
  }
  return hidden;
}

bool OverlayHideGroups::getHideGroupEntry(uint64_t guid, OverlayHideGroupEntry& entry) const {
  HIDE_GROUPS_LOCKED();
  for (const auto& group : m_groups) {
    if (!group.second.enabled || group.second.guids.count(guid) == 0) continue;
    entry.key = group.first;
    entry.enabled = group.second.enabled;
    return true;
  }
  return false;
}

bool OverlayHideGroups::hasHideGroup(uint64_t key) const {
  HIDE_GROUPS_LOCKED();
  return m_groups.count(key) != 0;
}

}  // namespace veld
