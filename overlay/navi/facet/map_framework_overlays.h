// The framework's own overlay kinds: the level-range (2), eager-layout (3),
// always-locked (8), direct-layout (19), plain (27) and store (29)
// overlays.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

// Code 2, the level filter: lays out only the items whose own display-level
// range holds the view's zoom (the focused item like any other), also when
// one index is laid out alone. Its auto-focus switch is off.
class MapLevelRangeOverlay : public MapBaseOverlay {
 public:
  explicit MapLevelRangeOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeLevelRange, lock) {
    Attributes().setAutoFocus(false);
  }
  void Layout(vitrel::LayoutParameter* layout) override;
  // The item at `index` when its range holds the zoom; true when it was
  // laid out.
  bool layoutItemAt(vitrel::LayoutParameter* layout, int32_t index) override;
};

// Code 3: lays out every item in list order, the focused one included.
class MapEagerLayoutOverlay : public MapBaseOverlay {
 public:
  explicit MapEagerLayoutOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeEagerLayout, lock) {}
  void Layout(vitrel::LayoutParameter* layout) override;
};

// Code 8: no behaviour of its own; always made to lock, whatever its
// creator asks.
class MapAlwaysLockedOverlay : public MapBaseOverlay {
 public:
  explicit MapAlwaysLockedOverlay(bool /*lock*/) : MapBaseOverlay(kMapOverlayTypeAlwaysLocked, true) {}
};

// Code 19: its own pass over the items in list order, skipping the focused
// one.
class MapDirectLayoutOverlay : public MapBaseOverlay {
 public:
  explicit MapDirectLayoutOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeDirectLayout, lock) {}
  void Layout(vitrel::LayoutParameter* layout) override;
};

// Code 27: nothing but its type code.
class MapPlainOverlay : public MapBaseOverlay {
 public:
  explicit MapPlainOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypePlain, lock) {}
};

// Code 29, one per view: the overlays facet's own (focus) overlay. It reads
// the facet's other overlays through a pointer to the facet's overlay array
// (under the facet's mutex) and, at its place in the overlay order, asks
// each of them to lay out its focused item. It owns no items; clearing
// them does nothing. Its type query answers 28, the generic code. Its
// auto-focus switch is off.
class MapStoreOverlay : public MapBaseOverlay {
 public:
  explicit MapStoreOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeBase, lock) { Attributes().setAutoFocus(false); }
  void Layout(vitrel::LayoutParameter* layout) override;
  void clearAll() override {}
  void setOverlayArray(const std::vector<MapOverlayWrap>* overlays) { m_overlays.store(overlays); }
  const std::vector<MapOverlayWrap>* getOverlayArray() const { return m_overlays.load(); }

 private:
  std::atomic<const std::vector<MapOverlayWrap>*> m_overlays{nullptr};
};

}  // namespace veld
