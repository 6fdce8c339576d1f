/*
 * Lays out polyline style items and passes option changes on to the overlay's attributes, item
 * order and visibility. Changes from the host go through AskOverlayWrite or SubmitOverlayWrite, so
 * the layout pass can read the items under a read guard. Options are first merged into m_options,
 * then each marked one is applied and its mark cleared. The line style source has a mutex of its
 * own, because items look up styles while they hold their own lock.
 */
#include "overlay/line/map_polyline_style_overlay.h"

#include <vector>

#include "overlay/core/base_overlay/overlay_host_writes.h"
#include "overlay/line/map_polyline_style_overlay_item.h"

namespace veld {

// The guard lasts to the end of the enclosing block; setMapView relies on this to let go before it
// calls the base class.
#define POLYLINE_STYLE_OVERLAY_LOCKED() Guard polylineStyleGuard_(this, __FILE__, __LINE__, nullptr)
#define POLYLINE_STYLE_OVERLAY_LOCKED_READ() \
  Guard polylineStyleGuard_(this, __FILE__, __LINE__, nullptr, Guard::Access::kRead)

void MapPolylineStyleOverlay::Layout(vitrel::LayoutParameter* layout) {
  if (getMapView() == nullptr || !isVisible()) return;
  float zoom = 0.0f;
  // An overlay whose zoom cannot be read is not laid out at all, like one outside its display
  // levels.
  if (!currentZoom(zoom) || !Attributes().isLevelInRange(zoom)) return;
  const MapOverlayItemWrap focus = getFocusItem();
  // The frame's pass reads the items as their one writer (the host's
  // changes are commands).
  POLYLINE_STYLE_OVERLAY_LOCKED_READ();
  for (const MapOverlayItemWrap& item : items())
    if (item && item != focus) item->getImpl()->Layout(layout);
}

void MapPolylineStyleOverlay::setMapView(IMapView* view) {
  {
    POLYLINE_STYLE_OVERLAY_LOCKED();
    // Only a change between no view and some view counts. Replacing one view directly by another
    // neither releases nor restores the lines.
    const bool detaching = view == nullptr && getMapView() != nullptr;
    const bool attaching = view != nullptr && getMapView() == nullptr;
    for (const MapOverlayItemWrap& item : items()) {
      auto* line = dynamic_cast<MapPolylineStyleOverlayItem*>(ItemImpl(item));
      if (line == nullptr) continue;
      if (detaching) line->releaseComponent();
      // Attached again: the lines come back from their stored options.
      if (attaching) line->restoreComponent();
    }
  }
  MapBaseStyleOverlay::setMapView(view);
}

bool MapPolylineStyleOverlay::setOptions(PolylineStyleOverlayOptions& options) {
  bool changed = false;
  // The lambda writes to a local and to the caller's options by reference, so it has to finish
  // before this method returns.
  AskOverlayWrite(*this, [&] { changed = applyOptions(options); });
  return changed;
}

// Works in two stages: merge the flagged options into m_options, then push the marked ones to the
// setters. The result is true when at least one option was taken over.
bool MapPolylineStyleOverlay::applyOptions(PolylineStyleOverlayOptions& options) {
  POLYLINE_STYLE_OVERLAY_LOCKED();
  if (&options == &m_options) return false;
  bool changed = ApplyStyleOption(options.guid, m_options.guid);
  // The nested set is skipped unless this flag is up, and the flag is taken down here. A caller
  // that reuses the struct has to raise it again for its next change.
  if (options.optionsChanged) {
    options.optionsChanged = false;
    OverlayOptionSet& from = options.options;
    OverlayOptionSet& to = m_options.options;
    bool nested = false;
    // The |= form makes every call run. Chaining them with || would stop at the first change and
    // leave the later options unmerged.
    nested |= ApplyStyleOption(from.subType, to.subType);
    nested |= ApplyStyleOption(from.layerPriority, to.layerPriority);
    nested |= ApplyStyleOption(from.subPriority, to.subPriority);
    nested |= ApplyStyleOption(from.sortItems, to.sortItems);
    nested |= ApplyStyleOption(from.itemComparator, to.itemComparator);
    nested |= ApplyStyleOption(from.numberItems, to.numberItems);
    nested |= ApplyStyleOption(from.clickable, to.clickable);
    nested |= ApplyStyleOption(from.visible, to.visible);
    nested |= ApplyStyleOption(from.minDisplayLevel, to.minDisplayLevel);
    nested |= ApplyStyleOption(from.maxDisplayLevel, to.maxDisplayLevel);
    nested |= ApplyStyleOption(from.autoFocus, to.autoFocus);
    nested |= ApplyStyleOption(from.overlayInt, to.overlayInt);
    nested |= ApplyStyleOption(from.defaultItemText, to.defaultItemText);
    nested |= ApplyStyleOption(from.overlayLong, to.overlayLong);
    nested |= ApplyStyleOption(from.featureCode, to.featureCode);
    if (nested) m_options.optionsChanged = true;
    changed |= nested;
  }
  if (!changed) return false;
  if (m_options.guid.changed) {
    m_options.guid.changed = false;
    Attributes().setGuid(m_options.guid.value);
  }
  if (m_options.optionsChanged) {
    m_options.optionsChanged = false;
    OverlayOptionSet& o = m_options.options;
    // Clears the mark and tells whether it was set, so an option is applied once per change.
    auto take = [](auto& option) {
      const bool marked = option.changed;
      option.changed = false;
      return marked;
    };
    if (take(o.subType)) Attributes().setSubType(o.subType.value);
    // Both marks are taken before the test, since || on the calls themselves could leave the
    // second mark standing. The setter wants both numbers: when only the layer priority changes,
    // the stored sub priority goes along with it.
    const bool layer = take(o.layerPriority);
    const bool sub = take(o.subPriority);
    if (layer || sub) Attributes().setOverlayPriority(o.layerPriority.value, o.subPriority.value);
    if (take(o.sortItems)) ItemOrder().setSortEnabled(o.sortItems.value);
    // A null comparator uses up its mark but is not handed on, so the item order keeps the
    // comparator it has.
    if (take(o.itemComparator) && o.itemComparator.value != nullptr)
      ItemOrder().setItemComparator(o.itemComparator.value);
    if (take(o.numberItems)) Attributes().setAutoItemIds(o.numberItems.value);
    if (take(o.clickable)) Attributes().setClickable(o.clickable.value);
    if (take(o.visible)) setVisible(o.visible.value);
    const bool minLevel = take(o.minDisplayLevel);
    const bool maxLevel = take(o.maxDisplayLevel);
    if (minLevel || maxLevel) Attributes().setDisplayLevels(o.minDisplayLevel.value, o.maxDisplayLevel.value);
    if (take(o.autoFocus)) Attributes().setAutoFocus(o.autoFocus.value);
    if (take(o.overlayInt)) Attributes().setTopItemPriorityFloor(o.overlayInt.value);
    if (take(o.defaultItemText)) Attributes().setItemsTag(o.defaultItemText.value);
    if (take(o.overlayLong)) Attributes().setSecondaryValue(static_cast<uint64_t>(o.overlayLong.value));
    if (take(o.featureCode)) Attributes().setFeatureCode(o.featureCode.value);
  }
  return true;
}

OverlayOptionSet MapPolylineStyleOverlay::getOptions() const {
  POLYLINE_STYLE_OVERLAY_LOCKED_READ();
  return m_options.options;
}

#undef POLYLINE_STYLE_OVERLAY_LOCKED
#undef POLYLINE_STYLE_OVERLAY_LOCKED_READ

void MapPolylineStyleOverlay::setLineStyleSource(LineStyleSource source) {
  SubmitOverlayWrite(*this, [this, source = std::move(source)] {
    {
      // The mutex is released before any item is touched. updateStyleData takes the item's lock,
      // while an item that looks up its style holds that lock and then takes this mutex; holding
      // the mutex across the loop would reverse that order and could deadlock.
      std::lock_guard<std::mutex> lock(m_styleSourceMutex);
      m_styleSource = source;
    }
    // Every item takes its look from the new source at its next layout.
    Guard guard(this, __FILE__, __LINE__, nullptr);
    const OverlayStyleParam param;
    for (const MapOverlayItemWrap& item : items()) {
      if (auto* line = dynamic_cast<MapPolylineStyleOverlayItem*>(ItemImpl(item))) line->updateStyleData(param, false);
    }
  });
}

// Copies the source under the mutex and calls it after letting go, so a slow source does not block
// setLineStyleSource and stays alive for this call even if it is replaced meanwhile. Without a
// source or an out pointer the answer is false.
bool MapPolylineStyleOverlay::findLineStyle(uint64_t key, int32_t state, int32_t zoom, LineStyle* out) const {
  LineStyleSource source;
  {
    std::lock_guard<std::mutex> lock(m_styleSourceMutex);
    source = m_styleSource;
  }
  return source != nullptr && out != nullptr && source(key, state, zoom, out);
}

bool MapPolylineStyleOverlay::hasLineStyleSource() const {
  std::lock_guard<std::mutex> lock(m_styleSourceMutex);
  return static_cast<bool>(m_styleSource);
}

}  // namespace veld
