// The hide groups of the overlays facet: each group, under its key, names
// overlays by guid; while it is enabled their items are hidden. An overlay
// that joins the view while an enabled group names it is hidden under
// kOverlayAddedHiddenKey. The operations take the facet's lock.
// The body reads the facet that holds it:
// map_overlays_operator_impl_hide_groups.cpp.
#pragma once

#include <stdint.h>

#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace veld {

class CMapOverlaysOperatorImpl;

// A hide group as getHideGroupEntry copies it out.
struct OverlayHideGroupEntry {
  uint64_t key = 0;
  bool enabled = false;
};

// The filter key under which the facet hides an overlay of an enabled group
// that joins the view.
inline constexpr int32_t kOverlayAddedHiddenKey = -1;

class OverlayHideGroups {
 public:
  explicit OverlayHideGroups(CMapOverlaysOperatorImpl& facet);
  OverlayHideGroups(const OverlayHideGroups&) = delete;
  OverlayHideGroups& operator=(const OverlayHideGroups&) = delete;

  // A new group starts enabled.
  void addHideGroupOverlays(uint64_t key, const std::vector<uint64_t>& guids);
  // Guid 0xFFFFFFFF disables and deletes the group.
  void removeHideGroupOverlay(uint64_t key, uint64_t guid);
  // Disabling shows the items of the group's overlays again, unless another
  // enabled group holds them.
  void setHideGroupEnabled(uint64_t key, bool enabled);
  bool isOverlayHidden(uint64_t guid) const;
  // The part codes a group hides of the items of its point overlays (0 to
  // 2: icon layers, -1: the whole item); none (the default) hides whole
  // items. Nothing for an unknown group.
  void setHideGroupParts(uint64_t key, const std::set<int32_t>& parts);
  // isOverlayHidden, with the union of the part codes of the enabled groups
  // that hold `guid`.
  bool getHidingPolicy(uint64_t guid, std::set<int32_t>& parts) const;
  bool getHideGroupEntry(uint64_t guid, OverlayHideGroupEntry& entry) const;
  bool hasHideGroup(uint64_t key) const;
  // isOverlayHidden for a caller that holds the facet's lock.
  bool isOverlayHiddenLocked(uint64_t guid) const;

 private:
  struct HideGroup {
    bool enabled = true;
    std::unordered_set<uint64_t> guids;
    std::set<int32_t> parts;
  };

  CMapOverlaysOperatorImpl& m_facet;
  std::unordered_map<uint64_t, HideGroup> m_groups;
};

}  // namespace veld
