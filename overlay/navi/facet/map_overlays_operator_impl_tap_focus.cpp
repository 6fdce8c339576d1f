// The tap resolution helpers of CMapOverlaysOperatorImpl, run on the overlays
// facet; they are declared below the facet, their bodies built on it.
#include <math.h>

#include <limits>
#include <vector>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/overlay_numeric.h"
#include "overlay/core/render/icon_anchor_shift.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/facet/overlay_tap_focus.h"
#include "overlay/point/map_3d_point_overlay_item.h"

namespace veld {

namespace {

constexpr const char* kTapFocusTag = "gesture";

// The focus counter of a hit's item; items without one count as 0.
int32_t FocusCountOf(const OverlayFocusInfo& hit) {
  const int32_t* counter = hit.item ? hit.item->getPoint3DItem() : nullptr;
  return counter != nullptr ? *counter : 0;
}

// The focus goes to the chosen hit: its counter grows (saturating), every
// other overlay drops its focus, the focus overlay moves and the overlay
// becomes the view's last focused one.
void GiveTapFocus(CMapOverlaysOperatorImpl& facet, const OverlayFocusInfo& chosen) {
  // The caller must have checked that the hit has both an overlay and an item. The counter stops
  // at the int32 maximum because one more step would overflow a signed integer, and a negative
  // count would win every later search for the least focused hit.
  if (int32_t* counter = chosen.item->getPoint3DItem()) {
    if (*counter < std::numeric_limits<int32_t>::max()) ++*counter;
  }
  // The clearing runs before setFocus, so it cannot take away the focus that is given next.
  facet.clearFocusOfOverlays();
  chosen.overlay->setFocus(chosen.item);
  facet.updateFocusOverlayPriority();
  // setFocusForLoop reads this overlay on the next tap to tell a repeated tap from a first one.
  facet.setLastFocusOverlay(chosen.overlay);
}

}  // namespace

// Types from kMapOverlayTypeStore upwards are never ignored, whatever the list holds; lower types
// are looked up in kFocusOverlayIgnoredTypes.
bool IsFocusOverlayIgnoredType(int32_t type) {
  if (type >= kMapOverlayTypeStore) return false;
  for (int32_t ignored : kFocusOverlayIgnoredTypes)
    if (type == ignored) return true;
  return false;
}

// Cuts the fraction off towards zero: 12.9 gives 12 and -0.5 gives 0. The range check comes first
// because converting a float outside int32 is undefined; on false the pixel keeps its old value.
bool TapPixel(float value, int32_t& pixel) {
  if (!FitsInt32(static_cast<double>(value))) return false;
  pixel = static_cast<int32_t>(value);
  return true;
}

// Finds the icon's top left corner from the screen point of its anchor. A fixed anchor type
// subtracts a pixel shift; a custom one subtracts its ratio of the size, so sx = 100, w = 40 and
// ax = 0.5 give a left edge of 80.
bool IconTopLeft(int32_t anchor, int32_t w, int32_t h, float ax, float ay, float sx, float sy, int32_t& px,
                 int32_t& py) {
  const double x = sx, y = sy;
  double left = 0.0, top = 0.0;
  int32_t shiftX = 0, shiftY = 0;
  if (FixedIconAnchorShift(anchor, w, h, &shiftX, &shiftY)) {
    left = x - shiftX;
    top = y - shiftY;
  } else if (anchor == kMapOverlayIconAnchorCustom) {
    left = x - static_cast<double>(ax) * static_cast<double>(w);
    top = y - static_cast<double>(ay) * static_cast<double>(h);
  }
  // Both edges are checked before either result is written, so a caller that gets false finds px
  // and py unchanged.
  if (!FitsInt32(left) || !FitsInt32(top)) return false;
  px = static_cast<int32_t>(left);
  py = static_cast<int32_t>(top);
  return true;
}

// Finds the facet of the view and hands over to the overload below, holding the facet for the
// whole call. Without a view or a facet the result is an empty hit.
OverlayFocusInfo setFocusForLoop(IMapView* view, OverlayFocusCandidates& candidates, float x, float y, bool autoFocus,
                                 bool focusLoop) {
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = view != nullptr ? GetMapOverlaysOperator(view) : nullptr;
  if (!facet) return OverlayFocusInfo();
  return setFocusForLoop(*facet, candidates, x, y, autoFocus, focusLoop);
}

// Picks one hit, gives it the focus if allowed and returns it. With focusLoop, repeated taps
// rotate through stacked items by their counters: for hits of one overlay counted 2, 1, 1 the
// second is chosen and grows to 2, the next tap takes the third, and at 2, 2, 2 the first is
// chosen again.
OverlayFocusInfo setFocusForLoop(CMapOverlaysOperatorImpl& facet, OverlayFocusCandidates& candidates, float /*x*/,
                                 float /*y*/, bool autoFocus, bool focusLoop) {
  const std::vector<int32_t>& order = candidates.order();
  const std::vector<OverlayFocusInfo>& list = candidates.candidates();
  if (order.empty()) return OverlayFocusInfo();
  // The order holds indices into the candidate list and they are used unchecked, so each must be
  // valid. The chosen hit is a pointer into that list, which must not change before the copy is
  // returned.
  const OverlayFocusInfo* chosen = &list[static_cast<size_t>(order[0])];
  // The hits mostly come from the top hit's overlay: one lock scope of it
  // for the walk, so the focus counts of its items are read without a lock
  // and a cost measurement each (hits of other overlays lock as usual).
  MapBaseOverlayItem::OwnerLockScope topItemsLocked(OverlayImpl(chosen->overlay));
  const MapOverlayWrap last = facet.getLastFocusOverlay();
  // The overlay of the top hit decides. If the last focused overlay was hit too but lies lower in
  // the order, the tap counts as a new one and takes the other branch.
  if (focusLoop && last && chosen->overlay == last) {
    // A repeated tap on the focused overlay: among its hits, the one
    // focused least often (the first of equals).
    int32_t current = FocusCountOf(*chosen);
    for (size_t k = 1; k < order.size(); ++k) {
      const OverlayFocusInfo& hit = list[static_cast<size_t>(order[k])];
      if (hit.overlay != last) continue;
      const int32_t count = FocusCountOf(hit);
      if (count < current) {
        chosen = &hit;
        current = count;
      }
    }
  } else {
    int32_t current = FocusCountOf(*chosen);
    VELD_LOGI(kTapFocusTag, "setFocusForLoop param.size = %d, bFocusForLoop = %d", static_cast<int32_t>(order.size()),
              focusLoop ? 1 : 0);
    if (focusLoop) {
      // Here hits of all overlays compete. An equal count does not replace the chosen hit, so the
      // one earlier in the order wins a tie; without focusLoop the top hit stays chosen.
      for (size_t k = 1; k < order.size(); ++k) {
        const OverlayFocusInfo& hit = list[static_cast<size_t>(order[k])];
        const int32_t count = FocusCountOf(hit);
        if (count >= current) continue;
        VELD_LOGI(kTapFocusTag,
                  "setFocusForLoop focusOverlayItem getGuid = %d, pTempFoucesCount %d, currentFoucesCount %d",
                  hit.item ? hit.item->getGuid() : -1, count, current);
        chosen = &hit;
        current = count;
      }
    }
    VELD_LOGI(kTapFocusTag, "setFocusForLoop bAutoFocus = %d, focusOverlay->isAutoFocus = %d", autoFocus ? 1 : 0,
              chosen->overlay && chosen->overlay->isAutoFocus() ? 1 : 0);
  }
  // The counter grows only along with a granted focus. When autoFocus is off or the overlay
  // refuses it, the hit is still returned, but this call moves no counter and no focus.
  if (autoFocus && chosen->overlay && chosen->item && chosen->overlay->isAutoFocus()) GiveTapFocus(facet, *chosen);
  return *chosen;
}

// Maps a tap to a click area of the icon the item is showing: it finds the icon's texture,
// projects the item's position to the screen, places the icon around it and tests the areas. Every
// step that fails gives 0, the same answer as a tap outside all areas.
int32_t getClickedAreaID(const MapOverlayWrap& overlay, const MapOverlayItemWrap& item, float x, float y) {
  if (!overlay || !item) return 0;
  if ((item->getItemType() & kClickAreaItemMask) != kClickAreaItemBits) return 0;
  auto* point = dynamic_cast<MapPoint3DOverlayItem*>(item->getImpl());
  IMapView* view = overlay->getMapView();
  if (point == nullptr || view == nullptr) return 0;
  PointIconParam icon;
  // The focus icon can have another texture with areas of its own, so the parameters must match
  // the item's present state. Only the first icon layer is used for the lookup.
  if (point->isFocus()) point->iconLayers().getFocusIconParam(icon);
  else point->iconLayers().getIconParam(icon);
  const int32_t textureId = icon.layers[0].textureId;
  vitrel::SmartPtr<OverlayTextureHandler> textures = GetMapBusinessMessageFacet(view);
  vitrel::SmartPtr<IOverlayTexture> texture =
      textures && textureId != kOverlayTextureInvalidResID ? textures->findTexture(textureId) : nullptr;
  if (!texture) return 0;
  std::vector<OverlayTextureClickArea> areas;
  texture->copyClickAreas(areas);
  VELD_LOGI(kTapFocusTag, "textureID = %d, texture = %p, vecClickArea size = %ld", textureId,
            static_cast<void*>(texture.Get()), static_cast<long>(areas.size()));
  if (areas.empty()) return 0;
  int32_t tapX = 0, tapY = 0;
  IMapPosture* posture = view->getPosture();
  if (!TapPixel(x, tapX) || !TapPixel(y, tapY) || posture == nullptr) return 0;

  int32_t w = 0, h = 0;
  texture->getSize(w, h);
  float ax = 0.0f, ay = 0.0f;
  texture->getAnchorRatio(ax, ay);
  Coord3D<double> position;
  point->getPosition3D(position, kOverlayCoordWorld20);
  float sx = 0.0f, sy = 0.0f;
  int32_t px = 0, py = 0;
  if (!posture->p20ToScreen3D(position.x, position.y, position.z, sx, sy)) return 0;
  if (!IconTopLeft(texture->getAnchorType(), w, h, ax, ay, sx, sy, px, py)) return 0;
  // In 64 bits: the areas come with the host's image and may be anything.
  for (const OverlayTextureClickArea& area : areas) {
    // Areas are relative to the icon's top left corner: with px = 100, an area from 10 to 30
    // covers the screen columns 110 to 130.
    const int64_t left = static_cast<int64_t>(px) + area.left, right = static_cast<int64_t>(px) + area.right;
    const int64_t top = static_cast<int64_t>(py) + area.top, bottom = static_cast<int64_t>(py) + area.bottom;
    VELD_LOGI(kTapFocusTag, "itemGuid = %d, rect = [%lld, %lld, %lld, %lld], areaID = %d, [x, y] = [%f, %f]",
              item->getGuid(), static_cast<long long>(left), static_cast<long long>(top), static_cast<long long>(right),
              static_cast<long long>(bottom), area.areaId, static_cast<double>(x), static_cast<double>(y));
    // All four edges belong to the area, so column 130 of a 110 to 130 area still hits. Where
    // areas overlap, the first in the texture's list wins.
    if (tapX >= left && tapX <= right && tapY >= top && tapY <= bottom) {
      VELD_LOGI(kTapFocusTag, "overlayGuid = %ld, itemGuid = %d, areaID = %d",
                static_cast<long>(overlay->getOverlayGuid()), item->getGuid(), area.areaId);
      return area.areaId;
    }
  }
  return 0;
}

}  // namespace veld
