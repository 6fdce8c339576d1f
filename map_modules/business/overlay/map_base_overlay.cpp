/*
 * Keeps an overlay's items in list order together with an index by guid, the focused item, the
 * keys that hide items and the attribute animation records. This state is guarded by a mutex
 * adopted from the map view in setMapView; as long as the overlay has none, Guard does nothing and
 * calls run unlocked. Adding an item makes this overlay its owner, and removal or destruction
 * clears that owner again. Owner changes happen outside the guarded blocks, while theme updates,
 * display changes and hit tests call into items with the mutex held.
 */
#include "map_modules/business/overlay/map_base_overlay.h"

#include <algorithm>
#include <atomic>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/map_business_data_operator_impl.h"
#include "map_modules/business/map_view_facets.h"
#include "map_modules/business/overlay/map_overlay_item_proxy.h"
#include "map_modules/business/overlay/map_overlays_operator_impl.h"
#include "qtk/lock.h"

namespace veld {

namespace {

// Overlay guids are unique in the process.
int64_t NextOverlayGuid() {
  // fetch_add returns the value before the increment, so the first overlays get 1 and 2, and two
  // threads cannot draw the same number.
  static std::atomic<int64_t> next{1};
  return next.fetch_add(1);
}

}  // namespace

// Holds the overlay's mutex (when it has one) for a scope.
class MapBaseOverlay::Guard {
 public:
  // Keeps its own reference to the mutex, so the one locked here is the one unlocked later, even
  // if the overlay adopts another during the scope.
  explicit Guard(const MapBaseOverlay* overlay) : m_mutex(overlay->getMutexShared()) {
    if (m_mutex) m_mutex->Lock();
  }
  ~Guard() {
    if (m_mutex) m_mutex->Unlock();
  }
  // A copy would unlock the same mutex a second time.
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  std::shared_ptr<qtk::Mutex> m_mutex;
};

MapBaseOverlay::MapBaseOverlay(int32_t type, bool threadSafe)
    : m_type(type), m_threadSafe(threadSafe), m_guid(NextOverlayGuid()) {}

// Clearing the owner keeps surviving items from pointing at a destroyed overlay, and lets another
// overlay accept them, since addItem refuses items that have a different owner.
MapBaseOverlay::~MapBaseOverlay() {
  // The items outlive the overlay only through their callers' handles.
  for (auto& item : m_items)
    if (MapBaseOverlayItem* impl = ItemImpl(item)) impl->setOwner(nullptr);
}

void MapBaseOverlay::lock() const {
  // lock and unlock each look the mutex up, so a pair depends on the overlay keeping the same
  // mutex in between.
  if (qtk::Mutex* mutex = getMutex()) mutex->Lock();
}
void MapBaseOverlay::unlock() const {
  if (qtk::Mutex* mutex = getMutex()) mutex->Unlock();
}

void MapBaseOverlay::setMapView(IMapView* view) {
  m_view.store(view);
  // Leaving a view keeps the mutex the overlay has: the host may still be
  // calling it from its own thread, and dropping the mutex, even for the
  // moment until a facet hands it back, would let those calls run unlocked
  // against the view's. The shared reference keeps the mutex alive.
  if (view == nullptr) return;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view);
  // A view without the overlays facet leaves the present mutex in place.
  if (facet) adoptMutex(facet->getOverlaysMutexShared());
}

void MapBaseOverlay::setOverlayPriority(int32_t layer, int32_t sub) {
  // Both numbers change under one guard, so a reader never sees the layer of one call with the
  // sub-priority of another. The display level pair works the same way.
  Guard guard(this);
  m_layerPriority = layer;
  m_subPriority = sub;
}
void MapBaseOverlay::getOverlayPriority(int32_t& layer, int32_t& sub) const {
  Guard guard(this);
  layer = m_layerPriority;
  sub = m_subPriority;
}
void MapBaseOverlay::setCode(int32_t code) {
  Guard guard(this);
  m_code = code;
}
int32_t MapBaseOverlay::getCode() const {
  Guard guard(this);
  return m_code;
}
void MapBaseOverlay::setVisible(bool visible) {
  Guard guard(this);
  m_visible = visible;
}
bool MapBaseOverlay::isVisible() const {
  Guard guard(this);
  return m_visible;
}
void MapBaseOverlay::setClickable(bool clickable) {
  Guard guard(this);
  m_clickable = clickable;
}
bool MapBaseOverlay::isClickable() const {
  Guard guard(this);
  return m_clickable;
}
void MapBaseOverlay::setAutoFocus(bool autoFocus) {
  Guard guard(this);
  m_autoFocus = autoFocus;
}
bool MapBaseOverlay::isAutoFocus() const {
  Guard guard(this);
  return m_autoFocus;
}
void MapBaseOverlay::setDisplayLevel(double minLevel, double maxLevel) {
  Guard guard(this);
  m_minDisplayLevel = minLevel;
  m_maxDisplayLevel = maxLevel;
}
void MapBaseOverlay::getDisplayLevel(double& minLevel, double& maxLevel) const {
  Guard guard(this);
  minLevel = m_minDisplayLevel;
  maxLevel = m_maxDisplayLevel;
}
void MapBaseOverlay::setTrackingString(const std::string& text) {
  Guard guard(this);
  m_trackingString = text;
}
std::string MapBaseOverlay::getTrackingString() const {
  Guard guard(this);
  // The copy is made before the guard is released, so the caller's string is unaffected by later
  // changes.
  return m_trackingString;
}
void MapBaseOverlay::setUserValue(uint64_t value) {
  Guard guard(this);
  m_userValue = value;
}
uint64_t MapBaseOverlay::getUserValue() const {
  Guard guard(this);
  return m_userValue;
}

// ---------------------------------------------------------------------------
// Items

bool MapBaseOverlay::addItem(const MapOverlayItemWrap& item) {
  // Works in two guarded steps: the item enters the list, its owner is set unguarded, and it then
  // enters the guid index. In between it is already listed but cannot be found by guid yet. Null
  // handles, duplicates and items of other overlays are refused.
  MapBaseOverlayItem* impl = ItemImpl(item);
  if (impl == nullptr) return false;
  {
    Guard guard(this);
    if (std::find(m_items.begin(), m_items.end(), item) != m_items.end()) return false;
    // An item held by another overlay stays there.
    MapBaseOverlay* owner = impl->getOwner();
    if (owner != nullptr && owner != this) return false;
    m_items.push_back(item);
  }
  impl->setOwner(this);
  Guard guard(this);
  int32_t guid = impl->getGuid();
  // -1 marks an item without a guid. Numbers already in use are skipped: if the counter is at 5
  // and 5 and 6 are taken, the item gets 7 and the counter moves to 8.
  if (guid == -1) {
    while (m_guidMap.count(m_nextItemGuid) != 0) ++m_nextItemGuid;
    guid = m_nextItemGuid++;
    impl->setGuid(guid);
  }
  // An item that brings its own guid replaces an earlier entry with that number, while the earlier
  // item stays in the list.
  m_guidMap[guid] = item;
  return true;
}

bool MapBaseOverlay::removeItem(const MapOverlayItemWrap& item) {
  MapBaseOverlayItem* impl = ItemImpl(item);
  if (impl == nullptr) return false;
  // Holds the item through the erasures, which may drop the overlay's last handles, so that impl
  // is still valid when its owner is cleared.
  MapOverlayItemWrap keep = item;
  {
    Guard guard(this);
    auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end()) return false;
    m_items.erase(it);
    auto g = m_guidMap.find(impl->getGuid());
    // The entry is erased only if it belongs to this item, since another item with the same guid
    // may have taken it over.
    if (g != m_guidMap.end() && g->second == item) m_guidMap.erase(g);
    if (m_focusItem == item) m_focusItem = nullptr;
  }
  impl->setOwner(nullptr);
  return true;
}

// Lookup and removal lock separately. If another thread removes the item in between, removeItem no
// longer finds it in the list and returns false.
bool MapBaseOverlay::removeItemAt(int32_t index) { return removeItem(getItem(index)); }

bool MapBaseOverlay::removeItemByGuid(int32_t guid) { return removeItem(findItemByGuid(guid)); }

void MapBaseOverlay::removeAll() {
  std::vector<MapOverlayItemWrap> items;
  {
    Guard guard(this);
    // Swapping empties the list under the guard while the local vector keeps the items alive until
    // their owners are cleared.
    items.swap(m_items);
    m_guidMap.clear();
    m_focusItem = nullptr;
  }
  for (auto& item : items) item->getImpl()->setOwner(nullptr);
}

int32_t MapBaseOverlay::getItemCount() const {
  Guard guard(this);
  return static_cast<int32_t>(m_items.size());
}

MapOverlayItemWrap MapBaseOverlay::getItem(int32_t index) const {
  Guard guard(this);
  if (index < 0 || static_cast<size_t>(index) >= m_items.size()) return nullptr;
  return m_items[static_cast<size_t>(index)];
}

MapOverlayItemWrap MapBaseOverlay::findItemByGuid(int32_t guid) const {
  Guard guard(this);
  auto it = m_guidMap.find(guid);
  return it == m_guidMap.end() ? nullptr : it->second;
}

bool MapBaseOverlay::eraseGuid(int32_t guid) {
  Guard guard(this);
  // Changes the index alone; the list and the item's own guid stay as they are. The same holds for
  // insertGuid, which replaces an existing entry.
  return m_guidMap.erase(guid) != 0;
}

void MapBaseOverlay::insertGuid(int32_t guid, const MapOverlayItemWrap& item) {
  Guard guard(this);
  m_guidMap[guid] = item;
}

void MapBaseOverlay::setItemsHidden(const OverlayItemsFilter& filter, int32_t filterKey, bool hide) {
  // Unfiltered hides are counted by key. If keys 1 and 2 both hide everything, showing key 1
  // changes nothing, and showing key 2 then brings the items back. A hide limited to certain guids
  // switches those items off without recording its key.
  Guard guard(this);
  auto selected = [&](const MapOverlayItemWrap& item) {
    return filter.itemGuids.empty() ||
           std::find(filter.itemGuids.begin(), filter.itemGuids.end(), item->getGuid()) != filter.itemGuids.end();
  };
  if (hide) {
    if (filter.itemGuids.empty()) m_hiddenKeys.insert(filterKey);
    for (auto& item : m_items)
      if (selected(item)) item->setItemDisplay(false);
    return;
  }
  m_hiddenKeys.erase(filterKey);
  if (!m_hiddenKeys.empty()) {
    // Other keys still hide everything; only a filtered show goes through.
    if (filter.itemGuids.empty()) return;
    for (auto& item : m_items)
      if (selected(item)) item->setItemDisplay(true);
    return;
  }
  // With no key left every item is shown, including those a filtered hide had switched off.
  for (auto& item : m_items) item->setItemDisplay(true);
}

bool MapBaseOverlay::hasHiddenKeys() const {
  Guard guard(this);
  return !m_hiddenKeys.empty();
}

bool MapBaseOverlay::hitTest(int32_t /*type*/, int32_t x, int32_t y, int32_t sub, std::vector<OverlayFocusInfo>& hits) {
  IMapView* view = getMapView();
  IMapViewPosture* posture = view ? view->getPosture() : nullptr;
  // Without a posture there is no zoom to compare, and the zoom range check below is skipped.
  const float zoom = posture ? posture->getZoomLevel() : 0.0f;
  Guard guard(this);
  bool hit = false;
  // Tests all items in list order without stopping at the first hit, and appends to hits without
  // clearing it.
  for (auto& item : m_items) {
    if (!item->isItemVisible() || !item->isItemDisplay() || !item->isClickable()) continue;
    if (posture != nullptr && !item->isVisibleInZoom(zoom)) continue;
    ItemClickResult result;
    if (!item->hitTestDefault(x, y, sub, result)) continue;
    OverlayFocusInfo info;
    info.overlayGuid = m_guid;
    info.itemGuid = item->getGuid();
    info.overlay = MapOverlayWrap(getProxy());
    // The handle keeps the item alive for the caller after the guard is released.
    info.item = item;
    info.resultA = result.resultA;
    info.resultB = result.resultB;
    info.textA = result.textA;
    info.textB = result.textB;
    hits.push_back(std::move(info));
    hit = true;
  }
  return hit;
}

void MapBaseOverlay::clearAll() { removeAll(); }

void MapBaseOverlay::updateTheme(const std::string& theme, int32_t mode) {
  Guard guard(this);
  for (auto& item : m_items) item->updateTheme(theme, mode);
}

bool MapBaseOverlay::hasFocus() const {
  Guard guard(this);
  return static_cast<bool>(m_focusItem);
}

void MapBaseOverlay::clearFocus() {
  MapOverlayItemWrap focused;
  {
    Guard guard(this);
    // Swapping takes the focus out under the guard, so setFocus can run on the item without the
    // mutex held.
    focused.Swap(m_focusItem);
  }
  if (focused) focused->setFocus(false);
  IMapView* view = getMapView();
  if (view == nullptr) return;
  int32_t layer = 0, sub = 0;
  getOverlayPriority(layer, sub);
  // Overlays on the low layers also report the change to the business data. The redraw below is
  // requested for all layers, even if nothing had focus.
  if (layer <= kOverlayLowLayerLimit) {
    if (auto business = GetMapBusinessDataOperator(view)) business->setBusinessData(kBusinessOverlayChanged, nullptr);
  }
  view->RequireMapRender(kRenderReasonOverlayFocus);
}

void MapBaseOverlay::setFocusItem(const MapOverlayItemWrap& item) {
  Guard guard(this);
  // Only records the handle: the item's setFocus is not called and no redraw is requested.
  m_focusItem = item;
}

MapOverlayItemWrap MapBaseOverlay::getFocusItem() const {
  Guard guard(this);
  return m_focusItem;
}

void MapBaseOverlay::storeAttributeAnimation(int32_t guid, const OverlayAttributeAnimationRecord& record) {
  Guard guard(this);
  // A second record for the same guid replaces the first.
  m_attributeAnimations[guid] = record;
}

bool MapBaseOverlay::withdrawAttributeAnimation(int32_t guid, int32_t list) {
  // list indexes a member array, so other values are turned away before it is used.
  if (list != 0 && list != 1) return false;
  Guard guard(this);
  auto it = m_attributeAnimations.find(guid);
  if (it == m_attributeAnimations.end()) return false;
  // The record is copied first because erasing the entry destroys it.
  m_withdrawn[list].push_back(it->second);
  m_attributeAnimations.erase(it);
  return true;
}

size_t MapBaseOverlay::getWithdrawnCount(int32_t list) const {
  if (list != 0 && list != 1) return 0;
  Guard guard(this);
  return m_withdrawn[list].size();
}

// ---------------------------------------------------------------------------
// Proxy

MapOverlayProxy::MapOverlayProxy(MapBaseOverlay* impl) : m_impl(impl, vitrel::AdoptRef()) { m_impl->setProxy(this); }

MapOverlayProxy::~MapOverlayProxy() {
  // The back pointer must be cleared before the reference is dropped, since the overlay may be
  // destroyed with it.
  m_impl->setProxy(nullptr);
  m_impl = nullptr;
}

}  // namespace veld
