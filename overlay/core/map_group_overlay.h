// The group overlay (code 6): an overlay whose content is other overlays.
// Its members are shown, hidden, hit-tested and laid out together, kept in
// priority order (layer, then sub priority; equal pairs in the order they
// were added). In mixed-sort mode the items of all members are laid out in
// one order by item priority instead of member after member; members then
// keep the order they were added in.
//
// Every operation takes the group's lock (the view's recursive overlay
// mutex once attached, when the group was made to lock); member operations
// called under it take the same mutex again. The layout passes (Layout,
// layoutFocusedItem, LayoutItems) take no lock themselves: the scene calls
// them holding the view's overlay mutex.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"

namespace veld {

// Item counts above this make the mixed layout warn (all are still laid
// out).
inline constexpr int32_t kGroupMixedSortMaxItems = 100;

class MapGroupOverlay : public MapBaseOverlay {
 public:
  explicit MapGroupOverlay(bool lock);
  ~MapGroupOverlay() override;

  // --- the group's own operations
  // Ignored for an empty handle or a member; binds the member to the
  // group's view and inserts it in priority order (mixed sort: at the end).
  void addOverlay(const MapOverlayWrap& overlay);
  // Mixed sort off: the member is cleared first.
  void removeOverlay(const MapOverlayWrap& overlay);
  // The first member, front to back, whose guid is `id`.
  void removeOverlayById(int32_t id);
  void removeAllOverlays();
  // The last member, front to back, whose guid is `id`; empty when none.
  MapOverlayWrap getOverlayById(int32_t id) const;
  int32_t getOverlayCount() const;
  MapOverlayWrap getOverlayAt(int32_t index) const;
  void setMixedSort(bool mixed);
  bool isMixedSort() const;

  // --- generic operations the group does its own way
  // Visible, attached and the view's zoom in the group's display levels:
  // the mixed layout of the unfocused items, or each member's layout.
  void Layout(vitrel::LayoutParameter* layout) override;
  // Visible: the mixed layout of the focused items, or each member's
  // focused-item layout.
  void layoutFocusedItem(vitrel::LayoutParameter* layout) override;
  // The group's own flag, then every member's.
  void setVisible(bool visible) override;
  // Passed to every member; the group's own items are not touched.
  void applyToItems(const std::string& text, int32_t value) override;
  // Clickable and visible: every member from the last to the first whose
  // type is the requested one or a group, with the group's guid as the
  // extra value; true when `hits` is not empty afterwards.
  bool hitTest(int32_t type, int32_t x, int32_t y, int32_t mode, std::vector<OverlayFocusInfo>& hits) override;
  using MapBaseOverlay::hitTest;
  // Any member's running animation.
  bool hasRunningAnimation() const override;
  // Re-sorts the members (stable) into priority order.
  void sortItems() override;

  // One item of the mixed layout: the item, its index in its overlay, its
  // priority (read once, when collected) and whether it was collected as
  // its overlay's focused item.
  struct MixedItem {
    MapOverlayItemWrap item;
    int32_t index = 0;
    int32_t priority = 0;
    bool focused = false;
  };
  // Lays the items out in priority order (equal priorities in collection
  // order) through their overlays' layoutItemAt; a focused item is laid
  // out directly, since the generic by-index step skips its focused item
  // and the focus pass would then draw nothing. Warns once per call
  // above kGroupMixedSortMaxItems items. Runs inside the caller's locked
  // section.
  void LayoutItems(vitrel::LayoutParameter* layout, std::vector<MixedItem>& items);

  // Member a orders before member b.
  static bool OrdersBefore(const MapOverlayWrap& a, const MapOverlayWrap& b);

 private:
  void mixedLayout(vitrel::LayoutParameter* layout, int32_t pass);
  void removeAt(size_t index);

  std::vector<MapOverlayWrap> m_members;
  bool m_mixedSort = false;
  // Reused by every mixed layout, so that a frame allocates only when the
  // item count grows.
  std::vector<MixedItem> m_mixedItems;
  std::vector<uint64_t> m_sortKeys;
};

// The proxy of a group overlay: the common operations and the group's own.
class MapGroupOverlayProxy : public MapOverlayProxy {
 public:
  explicit MapGroupOverlayProxy(bool lock);
  MapGroupOverlay* impl() const { return static_cast<MapGroupOverlay*>(getImpl()); }

  void addOverlay(const MapOverlayWrap& overlay) { impl()->addOverlay(overlay); }
  void removeOverlay(const MapOverlayWrap& overlay) { impl()->removeOverlay(overlay); }
  void removeOverlayById(int32_t id) { impl()->removeOverlayById(id); }
  void removeAllOverlays() { impl()->removeAllOverlays(); }
  MapOverlayWrap getOverlayById(int32_t id) const { return impl()->getOverlayById(id); }
  int32_t getOverlayCount() const { return impl()->getOverlayCount(); }
  MapOverlayWrap getOverlayAt(int32_t index) const { return impl()->getOverlayAt(index); }
  void setMixedSort(bool mixed) { impl()->setMixedSort(mixed); }
  bool isMixedSort() const { return impl()->isMixedSort(); }
};

}  // namespace veld
