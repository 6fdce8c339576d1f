// The layout steps of an overlay as the kinds that lay out other overlays'
// items (the group overlay, the store overlay) call them: prepare, lay out
// one item by index, lay out the focused item, and the after-layout check.
// Each runs the kind's own step where the kind has one (point overlays lay
// out their focused item by index too; level-range overlays only items in
// their own zoom range) and the generic step otherwise.
//
// Placeholder: the generic overlay has no layout steps of its own yet; the
// generic forms here work from its public state: prepare checks visibility,
// the view, the focused item in the focus pass and the display levels
// against the view's zoom, without re-sorting or recalculating the items.
// None of them takes the overlay's lock: callers hold it.
#pragma once

#include <stdint.h>

#include "map_base/core/util/duration_monitor.h"
#include "map_modules/business/overlay/map_overlay_types.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class MapBaseOverlay;

// Holds an overlay's lock for a scope when the overlay was made to lock
// (and has the view's mutex), measured by a duration monitor.
class OverlayLockScope {
 public:
  OverlayLockScope(const MapBaseOverlay* overlay, const char* file, int32_t line, const char* name);
  ~OverlayLockScope();
  OverlayLockScope(const OverlayLockScope&) = delete;
  OverlayLockScope& operator=(const OverlayLockScope&) = delete;

 private:
  const MapBaseOverlay* m_overlay;
  DurationMonitor m_monitor;
};

// The view's zoom; false when the overlay has no view or the view no
// posture.
bool GetOverlayViewZoom(const MapBaseOverlay& overlay, float& zoom);
// Visible, attached, with a focused item in the focus pass, and the view's
// zoom within the overlay's closed display-level range.
bool PrepareOverlayLayoutGeneric(MapBaseOverlay& overlay, bool focusPass);

bool OverlayPrepareLayout(MapBaseOverlay& overlay, vitrel::LayoutParameter* layout, bool focusPass);
// Lays out the item at `index` unless the overlay's kind skips it (the
// generic step skips the focused item); true when it was laid out.
bool OverlayLayoutItemAt(MapBaseOverlay& overlay, vitrel::LayoutParameter* layout, int32_t index);
// The by-index step for an item the caller fetched from the overlay under
// the lock it still holds (so the index still names it), without fetching
// it again; `focused` says whether it is the overlay's focused item.
bool OverlayLayoutHeldItem(MapBaseOverlay& overlay, vitrel::LayoutParameter* layout, const MapOverlayItemWrap& item,
                           bool focused);
// The focused item, when there is one, the focus pass prepares and the
// item is visible.
void OverlayLayoutFocusedItem(MapBaseOverlay& overlay, vitrel::LayoutParameter* layout);
// Whether an item of the overlay runs an animation: attached, visible, in
// its display levels, and some item visible, animating and in its own
// zoom range (a group: any member).
bool OverlayHasRunningAnimation(MapBaseOverlay& overlay);
// The after-layout check; every kind here answers true.
bool OverlayCanLayout(MapBaseOverlay& overlay, vitrel::LayoutParameter* layout, bool flag);

}  // namespace veld
