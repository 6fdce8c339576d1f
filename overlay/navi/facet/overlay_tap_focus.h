// Tap resolution helpers of the overlays facet: which overlay kinds a tap
// asks and in which order, the focus decision among the ranked hits of one
// tap (with cycling through stacked 3D points), and the clicked area of a
// 3D point icon.
//
// Threads: everything here runs on the view's logic thread, where the
// view's gestures are handled. The focus decision reads the facet's last
// focused overlay under the facet lock; the focus changes take the locks
// of the overlays and items themselves. A 3D point's focus counter is read
// and raised by the tap handling only.
// Their bodies read the facet: map_overlays_operator_impl_tap_focus.cpp.
#pragma once

#include <stdint.h>

#include "overlay/core/map_overlay_types.h"
#include "overlay/core/overlay_focus_candidates.h"

namespace veld {

class CMapOverlaysOperatorImpl;
class IMapView;

// The hit radius of a tap, in pixels.
inline constexpr int32_t kTapRadius = 25;

// The overlay kinds whose items take part in focus cycling, in the order
// they are asked.
inline constexpr int32_t kTapPointOverlayTypes[] = {
    kMapOverlayTypePoint,    kMapOverlayTypePointStyle,     kMapOverlayTypeLottie,
    kMapOverlayTypeDeepInfo, kMapOverlayTypeAnimationLabel,
};
// The kinds asked when neither a point-like overlay nor the location
// overlay was hit, in this order.
inline constexpr int32_t kTapFallbackOverlayTypes[] = {
    kMapOverlayTypeSkeleton, kMapOverlayTypeModel,      kMapOverlayTypePolyline,
    kMapOverlayTypeRoute,    kMapOverlayTypeLevelRange,
};

// The focus overlay never sits below this pair.
inline constexpr int32_t kFocusOverlayFloorLayer = 1000;
inline constexpr int32_t kFocusOverlayFloorSub = 10;
// Kinds below kMapOverlayTypeStore that never decide the focus overlay's
// place.
inline constexpr int32_t kFocusOverlayIgnoredTypes[] = {
    kMapOverlayTypeEagerLayout, kMapOverlayTypeArrow, kMapOverlayTypeVectorJunction, kMapOverlayTypeAlwaysLocked,
    kMapOverlayTypeParticle,    kMapOverlayTypeGPS,   kMapOverlayTypeWidget,         kMapOverlayTypeBase,
};
bool IsFocusOverlayIgnoredType(int32_t type);

// Items whose type has the 3D point bit and not the radar-wave bit report
// clicked icon areas.
inline constexpr uint64_t kClickAreaItemMask = kMapOverlayItemTypePoint3D | kMapOverlayItemTypeRadarWave;
inline constexpr uint64_t kClickAreaItemBits = kMapOverlayItemTypePoint3D;

// The integer pixel of a tap coordinate (truncated); false for a value
// that is not finite or lies outside the int32 range.
bool TapPixel(float value, int32_t& pixel);

// The top-left corner of a w x h icon whose anchor of kind `anchor` (with
// the ratios of kind 9) lies at screen (sx, sy); halves are integer halves
// and the corner is truncated. Unknown kinds give (0, 0). False when the
// corner lies outside the int32 range or (sx, sy) is not finite.
bool IconTopLeft(int32_t anchor, int32_t w, int32_t h, float ax, float ay, float sx, float sy, int32_t& px,
                 int32_t& py);

// Chooses the focus among the ranked hits of one tap and, when `autoFocus`
// and the chosen overlay's auto-focus flag allow it, gives it the focus
// (raising its focus counter, clearing the other overlays' focus and moving
// the facet's focus overlay). With `focusLoop`, repeated taps on the
// focused overlay go to the hit that was focused least often (the topmost
// on ties). The chosen hit; an empty record without candidates or without
// the view's overlays facet.
OverlayFocusInfo setFocusForLoop(IMapView* view, OverlayFocusCandidates& candidates, float x, float y, bool autoFocus,
                                 bool focusLoop);
OverlayFocusInfo setFocusForLoop(CMapOverlaysOperatorImpl& facet, OverlayFocusCandidates& candidates, float x, float y,
                                 bool autoFocus, bool focusLoop);

// The id of the click area of a 3D point icon (the focused or the normal
// icon, as the item is focused or not) that contains the tap, or 0: for
// other items, without view, texture or areas, and when no area contains
// the tap.
int32_t getClickedAreaID(const MapOverlayWrap& overlay, const MapOverlayItemWrap& item, float x, float y);

}  // namespace veld
