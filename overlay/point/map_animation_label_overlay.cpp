/*
 * Draws animated label items in rounds and holds back a removal while an exit animation plays. A
 * layout first retries the waiting removals, then collects the label items, lets the base prepare
 * them, draws the labels pass by pass across the items and ends with the animations. The focused
 * item is left out of these rounds and drawn by its own call. A waiting item stays in the base's
 * list and is still laid out, though lookups by id hide it.
 */
#include "overlay/point/map_animation_label_overlay.h"

#include <algorithm>

#include "map_modules/base_api/animation/animation_base.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/point/map_animation_label_overlay_item.h"
#include "overlay/point/map_deepinfo_overlay_item.h"

namespace veld {

namespace {

// The type bit is tested first because static_cast makes no check of its own.
MapAnimationLabelOverlayItem* LabelItemOf(const MapOverlayItemWrap& item) {
  if (!item || item->getImpl() == nullptr) return nullptr;
  if ((item->getImpl()->getItemType() & kMapOverlayItemTypeAnimationLabel) == 0) return nullptr;
  return static_cast<MapAnimationLabelOverlayItem*>(item->getImpl());
}

}  // namespace

#define LABEL_OVERLAY_LOCKED() Guard overlayGuard_(this, __FILE__, __LINE__, nullptr)
#define LABEL_OVERLAY_LOCKED_READ() Guard overlayGuard_(this, __FILE__, __LINE__, nullptr, Guard::Access::kRead)

MapAnimationLabelOverlay::MapAnimationLabelOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeAnimationLabel, lock) {}

MapAnimationLabelOverlay::~MapAnimationLabelOverlay() = default;

bool MapAnimationLabelOverlay::removeItem(const MapOverlayItemWrap& item) {
  LABEL_OVERLAY_LOCKED();
  MapAnimationLabelOverlayItem* label = LabelItemOf(item);
  if (label == nullptr || isWaiting(item)) return MapBaseOverlay::removeItem(item);
  // The label goes first, so it is no longer laid out while the exit animation plays on. A missing
  // label counts as released.
  if (!label->releaseSubItem(label->getLabelItem())) return false;
  if (label->releaseSubItem(label->getAnimationItem())) return MapBaseOverlay::removeItem(item);
  Waiting waiting;
  waiting.item = item;
  waiting.since = AnimationNow();
  // Snapshot for retryWaiting: with 4 segments finished here, a later count of 5 forces the
  // removal.
  waiting.finishedAtRemoval = label->getFinishedSegments();
  m_waiting.push_back(std::move(waiting));
  return true;
}

MapOverlayItemWrap MapAnimationLabelOverlay::getItemById(int32_t id) const {
  LABEL_OVERLAY_LOCKED_READ();
  MapOverlayItemWrap item = MapBaseOverlay::getItemById(id);
  return isWaiting(item) ? MapOverlayItemWrap() : item;
}

// Takes no guard itself: removeItem and getItemById already hold it when they call.
bool MapAnimationLabelOverlay::isWaiting(const MapOverlayItemWrap& item) const {
  if (!item) return false;
  for (const Waiting& w : m_waiting) {
    if (w.item == item) return true;
  }
  return false;
}

size_t MapAnimationLabelOverlay::getWaitingCount() const {
  LABEL_OVERLAY_LOCKED_READ();
  return m_waiting.size();
}

void MapAnimationLabelOverlay::retryWaiting() {
  LABEL_OVERLAY_LOCKED();
  const int64_t now = AnimationNow();
  for (size_t i = 0; i < m_waiting.size();) {
    Waiting& w = m_waiting[i];
    MapAnimationLabelOverlayItem* label = LabelItemOf(w.item);
    // An exit that never reports its end goes after one further finished
    // segment or the time-out: the item must not wait for ever.
    const bool overdue = label == nullptr || label->getFinishedSegments() > w.finishedAtRemoval ||
                         now - w.since >= kAnimationLabelExitTimeoutMs;
    // Being overdue turns requireWait off, so the release succeeds even in mid-play. With `since`
    // at 1000, that holds from 6000 on.
    if (label != nullptr && !label->releaseSubItem(label->getAnimationItem(), !overdue)) {
      ++i;
      continue;
    }
    // Copied before the erase, since `w` refers to the element being erased.
    MapOverlayItemWrap item = w.item;
    m_waiting.erase(m_waiting.begin() + static_cast<std::ptrdiff_t>(i));
    MapBaseOverlay::removeItem(item);
  }
}

bool MapAnimationLabelOverlay::zoomAllowsLayout() const {
  float zoom = 0.0f;
  return getMapView() != nullptr && currentZoom(zoom) && Attributes().isLevelInRange(zoom);
}

void MapAnimationLabelOverlay::Layout(vitrel::LayoutParameter* layout) {
  // Must run before the pointers are collected, or an item removed here would still be in
  // `labels`.
  retryWaiting();
  std::vector<MapAnimationLabelOverlayItem*> labels;
  {
    LABEL_OVERLAY_LOCKED();
    labels.reserve(items().size());
    for (const MapOverlayItemWrap& item : items()) {
      if (MapAnimationLabelOverlayItem* label = LabelItemOf(item)) labels.push_back(label);
    }
  }
  if (!isVisible()) {
    for (MapAnimationLabelOverlayItem* label : labels) label->hideAll();
    return;
  }
  if (!zoomAllowsLayout()) return;
  // The base's preparation runs the pending refresh and recalculates every
  // item.
  if (!MapBaseOverlay::prepareLayout(layout, false)) return;
  // When the focus is not a label item, `focused` is null and no label is skipped below.
  const MapOverlayItemWrap focus = getFocusItem();
  MapAnimationLabelOverlayItem* focused = LabelItemOf(focus);
  int32_t passes = 0;
  for (MapAnimationLabelOverlayItem* label : labels) {
    if (label == focused) continue;
    label->Layout(layout);
    passes = std::max(passes, label->getLabelPassCount());
  }
  // Layout above covers the first pass. With pass counts 2 and 4 this runs passes 1, 2 and 3,
  // finishing one for all items before the next; the item with 2 gets the calls for 2 and 3 too.
  for (int32_t pass = 1; pass < passes; ++pass) {
    for (MapAnimationLabelOverlayItem* label : labels) {
      if (label == focused) continue;
      MapOverlayItemWrap sub = label->getLabelItem();
      if (sub) static_cast<MapDeepInfoOverlayItem*>(sub->getImpl())->drawPass(layout, pass, nullptr);
    }
  }
  for (MapAnimationLabelOverlayItem* label : labels) {
    if (label != focused) label->finalLayout(layout);
  }
}

void MapAnimationLabelOverlay::layoutFocusedItem(vitrel::LayoutParameter* layout) {
  if (!isVisible() || !zoomAllowsLayout()) return;
  MapAnimationLabelOverlayItem* focused = LabelItemOf(getFocusItem());
  if (focused == nullptr) return;
  focused->Layout(layout);
  MapOverlayItemWrap sub = focused->getLabelItem();
  if (!sub) return;
  auto* deepInfo = static_cast<MapDeepInfoOverlayItem*>(sub->getImpl());
  for (int32_t pass = 1; pass < deepInfo->getPassCount(); ++pass) deepInfo->drawPass(layout, pass, nullptr);
}

bool MapAnimationLabelOverlay::addDeepInfoMarker(std::unique_ptr<MapDeepInfoMarker> marker) {
  if (!marker) return false;
  LABEL_OVERLAY_LOCKED();
  m_markers.push_back(std::move(marker));
  return true;
}

// With repeated ids the first marker added wins. The overlay owns the markers and drops none
// before its own end, so the pointer stays valid that long.
MapDeepInfoMarker* MapAnimationLabelOverlay::findDeepInfoMarker(int32_t id) const {
  LABEL_OVERLAY_LOCKED_READ();
  for (const auto& marker : m_markers) {
    if (marker->implementation() != nullptr && marker->implementation()->getId() == id) return marker.get();
  }
  return nullptr;
}

DeepInfoResourceRegistry* MapAnimationLabelOverlay::getResourceRegistry() {
  LABEL_OVERLAY_LOCKED();
  if (!m_registry) m_registry = std::make_unique<DeepInfoResourceRegistry>();
  return m_registry.get();
}

#undef LABEL_OVERLAY_LOCKED
#undef LABEL_OVERLAY_LOCKED_READ

}  // namespace veld
