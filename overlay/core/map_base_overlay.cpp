#include "overlay/core/map_base_overlay.h"

#include <algorithm>

#include "app/scoped_statistics_event.h"
#include "map_base/core/util/duration_monitor.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/components/host_cache.h"
#include "overlay/core/i_map_overlay_container.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/render/layout_textures.h"
#include "qtk/lock.h"

namespace veld {

namespace {

constexpr const char* kOverlayLogTag = "overlay";
// The name under which the locked operations are timed.
constexpr const char* kMonitorName = "veld_map_base_overlay_impl";
constexpr size_t kReservedOverlayItems = 8;

// Clears the records and the owner of an item that leaves the overlay.
void ReleaseItem(const MapOverlayItemWrap& item) {
  MapBaseOverlayItem* impl = item->getImpl();
  OverlayItemListenerParam plain;
  plain.data.id = 0;
  impl->setItemListener(plain);
  OverlayItemListenerParam shared;
  shared.data.id = -1;
  shared.data.value = -1;
  impl->setItemListenerShared(shared);
  impl->setOwner(nullptr);
}

// The statistics record of a large overlay, once per overlay.
void ReportLargeOverlay(int32_t type, size_t itemCount, bool& reported) {
  if (reported || itemCount < static_cast<size_t>(kOverlayLargeItemCount)) return;
  reported = true;
  orvo_app::IStatisticsService* service = orvo_app::GetStatisticsService();
  if (service != nullptr && service->isEnabled(kOverlayStatisticsMainType, kOverlayStatisticsSubType)) {
    orvo_app::ScopedStatisticsEvent event(service, kOverlayStatisticsMainType, kOverlayStatisticsSubType);
    event.addText("name", "overlay");
    event.addInt("type", type);
    event.addInt("itemsize", static_cast<int64_t>(itemCount));
  }
  ClearHostCacheByType(kOverlayStatisticsMainType, kOverlayStatisticsSubType);
}

}  // namespace

MapBaseOverlay::Guard::Guard(const MapBaseOverlay* overlay, int32_t line, Access access)
    : Guard(overlay, kMonitorName, line, nullptr, access) {}

MapBaseOverlay::Guard::Guard(const MapBaseOverlay* overlay, const char* file, int32_t line, const char* name,
                             Access access) {
  if (MapBaseOverlayItem::OwnerLockScope::Holds(overlay)) return;
  const bool soleWriter = MapBaseOverlayItem::SoleWriterScope::Covers(overlay);
  if (soleWriter && access == Access::kRead) return;
  if (!soleWriter) m_monitor.emplace(file, line, name);
  if (overlay->isThreadSafe()) m_mutex = overlay->getMutexShared();
  if (m_mutex) m_mutex->Lock();
}

MapBaseOverlay::Guard::~Guard() {
  if (m_mutex) m_mutex->Unlock();
}

#define OVERLAY_LOCKED() Guard overlayGuard_(this, __LINE__)
#define OVERLAY_READ_LOCKED() Guard overlayGuard_(this, __LINE__, Guard::Access::kRead)

// ---------------------------------------------------------------------------
// Construction

MapBaseOverlay::MapBaseOverlay(bool lockFlag) : MapBaseOverlay(kMapOverlayTypeBase, lockFlag) {}

MapBaseOverlay::MapBaseOverlay(int32_t type, bool lockFlag) : m_type(type), m_threadSafe(lockFlag) {
  m_items.reserve(kReservedOverlayItems);
}

MapBaseOverlay::~MapBaseOverlay() { MapBaseOverlay::clearAll(); }

bool MapBaseOverlay::currentZoom(float& zoom) const {
  IMapView* view = getMapView();
  IMapViewPosture* posture = view ? view->getPosture() : nullptr;
  if (posture == nullptr) return false;
  zoom = posture->getZoomLevel();
  return true;
}

void MapBaseOverlay::refreshMap(int32_t reason) {
  IMapView* view = getMapView();
  if (view == nullptr) return;
  if (m_attributes.layerPriority() <= kOverlayLowLayerLimit) {
    if (auto business = GetMapBusinessDataOperator(view)) business->setBusinessData(kBusinessOverlayChanged, nullptr);
  }
  view->RequireMapRender(reason);
}

// ---------------------------------------------------------------------------
// Lock and view

void MapBaseOverlay::lock() const {
  if (qtk::Mutex* mutex = getLock()) mutex->Lock();
}
void MapBaseOverlay::unlock() const {
  if (qtk::Mutex* mutex = getLock()) mutex->Unlock();
}

// The view is one atomic word: read without the lock (every item's frame
// pass asks for it).
IMapView* MapBaseOverlay::getMapView() const { return m_view.load(); }

void MapBaseOverlay::setMapView(IMapView* view) {
  if (view != nullptr) {
    vitrel::SmartPtr<IMapOverlayContainer> facet = GetMapOverlayContainer(view);
    if (!facet) {
      m_view.store(view);
      return;
    }
    facet->lockOverlays();
    adoptMutex(facet->getOverlaysMutexShared());
    m_view.store(view);
    facet->unlockOverlays();
    return;
  }
  if (m_view.load() == nullptr) return;
  std::vector<MapOverlayItemWrap> items;
  {
    OVERLAY_LOCKED();
    items = m_items;
  }
  for (const auto& item : items) item->getImpl()->detachMapView();
  // The lock stays: the host may still call the overlay from its own thread,
  // and those calls must stay serialised with the view's.
  OVERLAY_LOCKED();
  m_view.store(nullptr);
}

// ---------------------------------------------------------------------------
// State

void MapBaseOverlay::getRenderLayers(std::vector<int32_t>& layers) const {
  layers.push_back(m_attributes.layerPriority());
}

void MapBaseOverlay::setVisible(bool visible) {
  OVERLAY_LOCKED();
  m_visible.store(visible);
  IMapView* view = m_view.load();
  if (view != nullptr && view->isAlive()) refreshMap(kRenderReasonOverlayVisibility);
}
bool MapBaseOverlay::isVisible() const {
  OVERLAY_READ_LOCKED();
  return m_visible.load();
}

bool MapBaseOverlay::hasFocus() const {
  OVERLAY_READ_LOCKED();
  return m_hasFocus.load();
}

int32_t MapBaseOverlay::getTopItemPriority() const {
  OVERLAY_READ_LOCKED();
  float zoom = 0.0f;
  if (m_view.load() == nullptr || !m_visible.load() || m_items.empty()) return -1;
  if (!currentZoom(zoom) || !m_attributes.isLevelInRange(zoom)) return -1;
  int32_t top = m_attributes.m_topItemPriorityFloor;
  for (const auto& item : m_items)
    if (item->isItemVisible()) top = std::max(top, item->getItemCode());
  return top;
}

bool MapBaseOverlay::hasRunningAnimation() const {
  OVERLAY_READ_LOCKED();
  float zoom = 0.0f;
  if (m_view.load() == nullptr || !m_visible.load()) return false;
  if (!currentZoom(zoom) || !m_attributes.isLevelInRange(zoom)) return false;
  for (const auto& item : m_items)
    if (item->isItemVisible() && item->isAnimating() && item->isVisibleInZoom(zoom)) return true;
  return false;
}

void MapBaseOverlay::sortItems() {
  OVERLAY_LOCKED();
  if (m_items.empty()) return;
  // Stable, so that items of equal priority keep the order they were added
  // in from frame to frame.
  std::stable_sort(m_items.begin(), m_items.end(), m_order.comparator());
}

// ---------------------------------------------------------------------------
// Items

bool MapBaseOverlay::takeItem(const MapOverlayItemWrap& item) {
  MapBaseOverlayItem* impl = ItemImpl(item);
  if (impl == nullptr) return false;
  // An item belongs to one overlay and is in its list once.
  if (impl->getOwnerUnlocked() != nullptr) return false;
  // The automatic id is given while the item has no owner yet: an id set
  // with an owner moves the owner's id map entry of the old id, which may be
  // another item's. The hiding rules then see the id the item keeps.
  if (m_attributes.m_autoItemIds.load()) impl->setGuid(static_cast<int32_t>(m_items.size()));
  impl->setOwner(this);
  onItemAdded(item);
  m_itemIds[impl->getGuid()] = item;
  auto at = m_items.end();
  if (m_order.isSortEnabled()) {
    const OverlayItemComparator comparator = m_order.comparator();
    at = m_items.begin();
    while (at != m_items.end() && !comparator(item, *at)) ++at;
  }
  m_items.insert(at, item);
  m_itemCount.store(static_cast<int32_t>(m_items.size()), std::memory_order_release);
  return true;
}

bool MapBaseOverlay::addItemInner(const MapOverlayItemWrap& item) {
  OVERLAY_LOCKED();
  // The sorted insertion reads the items it walks past: under one lock
  // scope, not one lock and cost measurement per read.
  MapBaseOverlayItem::OwnerLockScope itemsLocked(this);
  MapBaseOverlayItem* impl = ItemImpl(item);
  if (impl == nullptr || impl->getOwnerUnlocked() != nullptr) return false;
  // The tag goes to the item before it is placed: the comparator may read it.
  if (!m_attributes.m_itemsTag.empty() && impl->getThemeTokenKey().empty())
    impl->setThemeTokenKey(m_attributes.m_itemsTag);
  if (!takeItem(item)) return false;
  // Inserted before another item or appended, the list changed all the same.
  refreshMap(kRenderReasonOverlayItems);
  ReportLargeOverlay(getType(), m_items.size(), m_itemCountReported);
  return true;
}

void MapBaseOverlay::addItem(const std::vector<MapOverlayItemWrap>& items) {
  OVERLAY_LOCKED();
  if (items.empty()) return;
  MapBaseOverlayItem::OwnerLockScope itemsLocked(this);
  for (const auto& item : items) takeItem(item);
  VELD_LOGI(kOverlayLogTag, "[this=%p]add Items End : %p", static_cast<void*>(this),
            static_cast<const void*>(items.back().Get()));
  refreshMap(kRenderReasonOverlayItems);
  ReportLargeOverlay(getType(), m_items.size(), m_itemCountReported);
}

bool MapBaseOverlay::removeItem(const MapOverlayItemWrap& item) {
  MapBaseOverlayItem* impl = ItemImpl(item);
  if (impl == nullptr || impl->getOwnerUnlocked() != this) return false;
  // The caller's handle may be the list's own entry, which the erase below
  // overwrites with the next item: only the copy is used from here on.
  const MapOverlayItemWrap keep = item;
  OVERLAY_LOCKED();
  // The id renumbering below reads and writes the later items.
  MapBaseOverlayItem::OwnerLockScope itemsLocked(this);
  auto it = std::find(m_items.begin(), m_items.end(), keep);
  if (it == m_items.end()) return false;
  const int32_t id = impl->getGuid();
  auto entry = m_itemIds.find(id);
  if (entry != m_itemIds.end() && entry->second == keep) m_itemIds.erase(entry);
  m_items.erase(it);
  m_itemCount.store(static_cast<int32_t>(m_items.size()), std::memory_order_release);
  if (m_attributes.m_autoItemIds.load()) {
    // In ascending id order: each item moves its id map entry to the id just
    // freed below it, so no entry is overwritten while another still needs it.
    std::vector<MapBaseOverlayItem*> later;
    for (const auto& other : m_items)
      if (other->getImpl()->getGuid() > id) later.push_back(other->getImpl());
    std::sort(later.begin(), later.end(),
              [](MapBaseOverlayItem* a, MapBaseOverlayItem* b) { return a->getGuid() < b->getGuid(); });
    for (MapBaseOverlayItem* other : later) other->setGuid(other->getGuid() - 1);
  }
  VELD_LOGI(kOverlayLogTag, "[this=%p]itemId = %d", static_cast<void*>(this), id);
  if (m_focusItem == keep) clearFocus();
  ReleaseItem(keep);
  refreshMap(kRenderReasonOverlayItems);
  return true;
}

bool MapBaseOverlay::removeItemAt(int32_t index) {
  OVERLAY_LOCKED();
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return false;
  return removeItem(m_items[static_cast<size_t>(index)]);
}

bool MapBaseOverlay::removeItemById(int32_t id) {
  OVERLAY_LOCKED();
  return removeItem(getItemById(id));
}

void MapBaseOverlay::clearAll() {
  bool removed = false;
  {
    OVERLAY_LOCKED();
    removed = !m_items.empty();
    std::vector<MapOverlayItemWrap> items;
    items.swap(m_items);
    m_itemCount.store(0, std::memory_order_release);
    m_itemIds.clear();
    for (const auto& item : items) ReleaseItem(item);
    m_items.reserve(kReservedOverlayItems);
  }
  clearFocus();
  IMapView* view = m_view.load();
  VELD_LOGI(kOverlayLogTag, "[this=%p]bNeedRefreshMap = %d, mapView = %p engid = %d", static_cast<void*>(this),
            removed ? 1 : 0, static_cast<void*>(view), view ? view->getEngineId() : -1);
  if (removed && view != nullptr && view->isAlive()) {
    OVERLAY_LOCKED();
    refreshMap(kRenderReasonOverlayClearAll);
  }
}

MapOverlayItemWrap MapBaseOverlay::getItemAt(int32_t index) const {
  OVERLAY_READ_LOCKED();
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return nullptr;
  return m_items[static_cast<size_t>(index)];
}

MapOverlayItemWrap MapBaseOverlay::getItemById(int32_t id) const {
  OVERLAY_READ_LOCKED();
  auto it = m_itemIds.find(id);
  return it == m_itemIds.end() ? nullptr : it->second;
}

int32_t MapBaseOverlay::indexOf(const MapOverlayItemWrap& item) const {
  OVERLAY_READ_LOCKED();
  if (!item) return -1;
  auto it = std::find(m_items.begin(), m_items.end(), item);
  return it == m_items.end() ? -1 : static_cast<int32_t>(it - m_items.begin());
}

int32_t MapBaseOverlay::getItemCount() const { return m_itemCount.load(std::memory_order_acquire); }

void MapBaseOverlay::moveItemId(int32_t oldId, int32_t newId) {
  OVERLAY_LOCKED();
  auto it = m_itemIds.find(oldId);
  if (it == m_itemIds.end()) return;
  MapOverlayItemWrap item = it->second;
  m_itemIds.erase(it);
  m_itemIds[newId] = item;
}

void MapBaseOverlay::applyToItems(const std::string& text, int32_t value) {
  OVERLAY_LOCKED();
  if (value == 0 && text.empty()) return;
  for (const auto& item : m_items) item->updateTheme(text, value);
}

void MapBaseOverlay::refreshItems() {
  OVERLAY_LOCKED();
  for (const auto& item : m_items) item->refreshStyle();
}

void MapBaseOverlay::recalculateItems() {
  IMapView* view = m_view.load();
  const bool state = view != nullptr && view->isGhostDrawState();
  for (const auto& item : m_items) item->getImpl()->recalculate(view, state);
}

// ---------------------------------------------------------------------------
// Hiding

void MapBaseOverlay::onItemAdded(const MapOverlayItemWrap& item) {
  if (!item) return;
  OVERLAY_LOCKED();
  bool hidden = false;
  if (IMapView* view = m_view.load()) {
    // An overlay of an enabled hide group of the view hides what it takes.
    vitrel::SmartPtr<IMapOverlayContainer> facet = GetMapOverlayContainer(view);
    if (facet && facet->isOverlayHidden(static_cast<uint64_t>(m_attributes.m_guid))) hidden = true;
  }
  if (m_hiding.hidesNewItem(item->getGuid())) hidden = true;
  if (hidden) item->setItemDisplay(false);
}

// ---------------------------------------------------------------------------
// Layout

bool MapBaseOverlay::prepareLayout(vitrel::LayoutParameter* /*layout*/, bool focusPass) {
  if (!m_visible.load() || m_view.load() == nullptr) return false;
  if (focusPass && !m_focusItem) return false;
  float zoom = 0.0f;
  if (!currentZoom(zoom) || !m_attributes.isLevelInRange(zoom)) return false;
  if (!focusPass && m_order.takeResortRequest()) sortItems();
  if (!m_recalculateInWalk) recalculateItems();
  return true;
}

namespace {

// Recalculates each item just before laying it out (the focused one is
// recalculated, and laid out later by its own pass), so that a frame reads
// each item once. From the first item whose
// layout reads other items on, the items left are all recalculated before
// any of them is laid out, as a separate recalculation would have left them.
void RecalculateAndLayOut(const std::vector<MapOverlayItemWrap>& items, const MapOverlayItemWrap& focus, IMapView* view,
                          bool ghostDraw, vitrel::LayoutParameter* layout) {
  // The walk is bound by memory: the next items are fetched while this
  // one is worked on, each step an iteration before it is needed: the
  // handle three ahead, the lines of the implementation that the frame
  // pass reads two ahead, what the kind reads outside it one ahead.
  // The kinds keep what the pass reads of an item in its first lines (a
  // point item's end with the normal icon's layers; fetching its focus
  // icon and later parts too measured slower).
  constexpr size_t kLine = 64;
  constexpr size_t kFetchedBytes = 1024;
  size_t next = 0;
  for (; next < items.size(); ++next) {
    if (next + 3 < items.size()) __builtin_prefetch(items[next + 3].Get());
    if (next + 2 < items.size()) {
      const char* ahead = reinterpret_cast<const char*>(items[next + 2]->getImpl());
      for (size_t offset = 0; offset < kFetchedBytes; offset += kLine) __builtin_prefetch(ahead + offset);
    }
    if (next + 1 < items.size()) items[next + 1]->getImpl()->prefetchFrameData();
    MapBaseOverlayItem* impl = items[next]->getImpl();
    if (impl->laysOutOtherItems()) break;
    impl->recalculate(view, ghostDraw);
    if (items[next] != focus) impl->Layout(layout);
  }
  for (size_t i = next; i < items.size(); ++i) items[i]->getImpl()->recalculate(view, ghostDraw);
  for (size_t i = next; i < items.size(); ++i)
    if (items[i] != focus) items[i]->getImpl()->Layout(layout);
}

}  // namespace

// The layout steps run on the view's logic thread, the one writer of the
// overlay's items (the host's calls arrive as its commands): they take no
// lock. What the items' frame passes read of a host's change is published
// whole (placement, look, switches, host values), so a host thread that
// still calls an item directly meets the pass safely. Where the kind allows
// it, the items are recalculated in the same walk.
void MapBaseOverlay::Layout(vitrel::LayoutParameter* layout) {
  // The items' texture look-ups of the walk find each texture once.
  LayoutTextures textures(m_view.load());
  const bool inWalk = recalculatesInLayoutWalk();
  m_recalculateInWalk = inWalk;
  const bool prepared = prepareLayout(layout, false);
  m_recalculateInWalk = false;
  if (!prepared) return;
  if (inWalk) {
    IMapView* view = m_view.load();
    RecalculateAndLayOut(m_items, m_focusItem, view, view != nullptr && view->isGhostDrawState(), layout);
    return;
  }
  for (const auto& item : m_items)
    if (item != m_focusItem) item->getImpl()->Layout(layout);
}

bool MapBaseOverlay::layoutItemAt(vitrel::LayoutParameter* layout, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return false;
  const MapOverlayItemWrap& item = m_items[static_cast<size_t>(index)];
  if (item == m_focusItem) return false;
  item->getImpl()->Layout(layout);
  return true;
}

void MapBaseOverlay::layoutFocusedItem(vitrel::LayoutParameter* layout) {
  if (!m_focusItem || !prepareLayout(layout, true)) return;
  if (m_focusItem->isItemVisible()) m_focusItem->getImpl()->Layout(layout);
}

// ---------------------------------------------------------------------------
// Hit test and focus

bool MapBaseOverlay::hitTest(int32_t type, int32_t x, int32_t y, int32_t mode, std::vector<OverlayFocusInfo>& results) {
  return hitTest(type, x, y, mode, results, -1);
}

bool MapBaseOverlay::hitTest(int32_t type, int32_t x, int32_t y, int32_t mode, std::vector<OverlayFocusInfo>& results,
                             int64_t extra) {
  if (type != getType() && getType() != kMapOverlayTypeGroup) return false;
  if (!m_attributes.isClickable() || !isVisible() || getMapView() == nullptr) return false;
  float zoom = 0.0f;
  if (!currentZoom(zoom)) return false;
  OVERLAY_LOCKED();
  if (!m_attributes.isLevelInRange(zoom)) return false;
  // One lock for the whole walk: the items' locked reads below run under it.
  MapBaseOverlayItem::OwnerLockScope itemsLocked(this);
  MapOverlayProxy* proxy = getProxy();
  bool hit = false;
  for (size_t i = m_items.size(); i-- > 0;) {
    const MapOverlayItemWrap& item = m_items[i];
    if (!item->isItemVisible() || !item->isItemDisplay() || !item->isClickable()) continue;
    if (!item->isVisibleInZoom(zoom)) continue;
    ItemClickResult detail;
    if (!item->hitTestDefault(static_cast<double>(x), static_cast<double>(y), mode, detail)) continue;
    OverlayFocusInfo record;
    record.userData = extra;
    record.itemIndex = static_cast<int32_t>(i);
    record.overlayGuid = m_attributes.m_guid;
    record.itemGuid = item->getGuid();
    record.overlay = MapOverlayWrap(proxy);
    record.item = item;
    record.resultA = detail.resultA;
    record.resultB = detail.resultB;
    record.textA = detail.textA;
    record.textB = detail.textB;
    results.push_back(std::move(record));
    hit = true;
  }
  return hit;
}

void MapBaseOverlay::setFocus(const MapOverlayItemWrap& item) {
  clearFocus();
  OVERLAY_LOCKED();
  MapBaseOverlayItem* impl = ItemImpl(item);
  if (impl == nullptr || impl->getOwnerUnlocked() != this) return;
  m_focusItem = item;
  item->setFocus(true);
  m_hasFocus.store(true);
  refreshMap(kRenderReasonOverlayFocus);
}

void MapBaseOverlay::clearFocus() {
  OVERLAY_LOCKED();
  if (!m_focusItem) return;
  MapOverlayItemWrap focused;
  focused.Swap(m_focusItem);
  focused->setFocus(false);
  m_hasFocus.store(false);
  refreshMap(kRenderReasonOverlayFocus);
}

MapOverlayItemWrap MapBaseOverlay::getFocusItem() const {
  OVERLAY_READ_LOCKED();
  return m_focusItem;
}

// ---------------------------------------------------------------------------
// Proxy

MapOverlayProxy::MapOverlayProxy(MapBaseOverlay* impl) : m_impl(impl, vitrel::AdoptRef()) { m_impl->setProxy(this); }

MapOverlayProxy::~MapOverlayProxy() {
  m_impl->setProxy(nullptr);
  m_impl = nullptr;
}

void MapOverlayProxy::setFocus(const MapOverlayItemWrap& item) {
  // The caller's handle may be the only other reference and may go while
  // the implementation stores the item.
  MapOverlayItemWrap held = item;
  m_impl->setFocus(held);
}

}  // namespace veld
