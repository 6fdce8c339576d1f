/*
 * Lays out overlay items under different filters: those whose level range holds the zoom, all of
 * them, all but the focused one, or the focused items of other overlays. Three Layout passes share
 * LayoutItemsIf, which prepares the overlay and then puts each item to a predicate. Single-index
 * layout skips that preparation, and the store overlay walks a shared overlay array instead.
 */
#include "overlay/navi/facet/map_framework_overlays.h"

#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/line/map_navi_overlay.h"

namespace veld {

namespace {

// The items of `overlay` in list order that `take` accepts, laid out after
// the overlay's preparation.
template <class Take>
void LayoutItemsIf(MapBaseOverlay& overlay, vitrel::LayoutParameter* layout, Take take) {
  if (!overlay.prepareLayout(layout, false)) return;
  // Read once, so the whole pass compares against the same focus. Without a focused item nothing
  // matches, since null items are dropped first.
  MapOverlayItemWrap focus = overlay.getFocusItem();
  for (int32_t i = 0, n = overlay.getItemCount(); i < n; ++i) {
    MapOverlayItemWrap item = overlay.getItemAt(i);
    if (item && take(item, item == focus)) item->getImpl()->Layout(layout);
  }
}

}  // namespace

void MapLevelRangeOverlay::Layout(vitrel::LayoutParameter* layout) {
  float zoom = 0.0f;
  if (!currentZoom(zoom)) return;
  LayoutItemsIf(*this, layout,
                [zoom](const MapOverlayItemWrap& item, bool /*focused*/) { return item->isVisibleInZoom(zoom); });
}

bool MapLevelRangeOverlay::layoutItemAt(vitrel::LayoutParameter* layout, int32_t index) {
  float zoom = 0.0f;
  if (!currentZoom(zoom)) return false;
  const std::vector<MapOverlayItemWrap>& list = items();
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
  const MapOverlayItemWrap& item = list[static_cast<size_t>(index)];
  if (!item || !item->isVisibleInZoom(zoom)) return false;
  item->getImpl()->Layout(layout);
  return true;
}

void MapStoreOverlay::Layout(vitrel::LayoutParameter* layout) {
  // Loaded once, so the null check and the loop use the same array even if setOverlayArray swaps
  // the pointer meanwhile.
  const std::vector<MapOverlayWrap>* overlays = m_overlays.load();
  if (overlays == nullptr) return;
  for (const MapOverlayWrap& overlay : *overlays) {
    MapBaseOverlay* impl = OverlayImpl(overlay);
    if (impl != nullptr && impl != this) impl->layoutFocusedItem(layout);
  }
}

void MapEagerLayoutOverlay::Layout(vitrel::LayoutParameter* layout) {
  LayoutItemsIf(*this, layout, [](const MapOverlayItemWrap&, bool) { return true; });
}

void MapDirectLayoutOverlay::Layout(vitrel::LayoutParameter* layout) {
  LayoutItemsIf(*this, layout, [](const MapOverlayItemWrap&, bool focused) { return !focused; });
}

void MapNaviOverlay::setVisible(bool visible) {
  MapBaseOverlay::setVisible(visible);
  // Other types stop at the overlay's own flag; polyline overlays also pass it to each item,
  // overwriting the item's earlier visibility.
  if (getType() != kMapOverlayTypePolyline) return;
  for (int32_t i = 0, n = getItemCount(); i < n; ++i)
    if (MapOverlayItemWrap item = getItemAt(i)) item->setItemVisible(visible);
}

}  // namespace veld
