// The order of an overlay's items: the comparator that places every item
// as it is added, whether items are placed in order at all, and re-sorting
// at the next layout when a sort trigger asks for it.
//
// Locking: the setters take the owner overlay's lock; the readers are for
// the overlay's own steps, which hold it.
// The body reads the overlay that holds it: map_base_overlay_item_order.cpp.
#pragma once

#include <stdint.h>

#include <atomic>

#include "overlay/core/map_overlay_types.h"

namespace veld {

class MapBaseOverlay;
struct OverlayAttributeBatch;

// The item order: true when a goes before b. The default puts the smaller
// item priority first.
using OverlayItemComparator = bool (*)(const MapOverlayItemWrap& a, const MapOverlayItemWrap& b);
bool CompareOverlayItemPriority(const MapOverlayItemWrap& a, const MapOverlayItemWrap& b);

// Something that wants to hear when an overlay re-sorts its items
// (attachSortTrigger).
class IOverlaySortTrigger {
 public:
  virtual ~IOverlaySortTrigger() {}
  virtual void onSortRequested(int32_t value) = 0;
};

class OverlayItemOrder {
 public:
  explicit OverlayItemOrder(MapBaseOverlay& overlay) : m_overlay(overlay) {}
  OverlayItemOrder(const OverlayItemOrder&) = delete;
  OverlayItemOrder& operator=(const OverlayItemOrder&) = delete;

  // Null restores the default comparator.
  void setItemComparator(OverlayItemComparator comparator);
  // With a trigger: re-sort at the next layout and hand it `value`.
  void attachSortTrigger(IOverlaySortTrigger* trigger, int32_t value);
  void setSortEnabled(bool enabled);

  // The lock held.
  OverlayItemComparator comparator() const { return m_comparator; }
  bool isSortEnabled() const { return m_sortEnabled; }
  // True once after a sort trigger asked for a re-sort.
  bool takeResortRequest() { return m_resort.exchange(false); }

 private:
  friend struct OverlayAttributeBatch;

  MapBaseOverlay& m_overlay;
  OverlayItemComparator m_comparator = CompareOverlayItemPriority;
  bool m_sortEnabled = true;
  std::atomic<bool> m_resort{false};
};

}  // namespace veld
