/*
 * Keeps a list of member overlays and forwards visibility, hit tests and layout to them. In mixed
 * sort a layout pass takes another path: mixedLayout collects the items of the members for that
 * pass, and LayoutItems orders them by a packed key and lays them out. Both passes share the two
 * scratch vectors and walk the member list unlocked, which is why they depend on the lock their
 * caller holds.
 */
#include "overlay/core/map_group_overlay.h"

#include <algorithm>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {

constexpr char kGroupMonitorName[] = "veld_map_group_overlay_impl";
constexpr char kMixSortTag[] = "overlay.mixsort.group";
// The pass flag of the mixed layout: unfocused items, then focused ones.
constexpr int32_t kMixedPassItems = 0;
constexpr int32_t kMixedPassFocused = 1;

// A key whose order is item priority, then collection order: the sort is
// stable without a stable sort's buffer.
uint64_t MixedSortKey(int32_t priority, uint32_t sequence) {
  // Flipping the sign bit makes unsigned order agree with signed order: -1 becomes 0x7fffffff, 0
  // becomes 0x80000000 and 1 becomes 0x80000001.
  const uint32_t ordered = static_cast<uint32_t>(priority) ^ 0x80000000u;
  // Priority 1 with sequence 2 gives 0x8000000100000002; LayoutItems reads the low half back as
  // the item's position.
  return (static_cast<uint64_t>(ordered) << 32) | sequence;
}

}  // namespace

// These are macros so that __FILE__ and __LINE__ name the operation that locks; the guard lasts to
// the end of the enclosing scope.
#define GROUP_LOCKED() Guard groupLock(this, __FILE__, __LINE__, kGroupMonitorName)
#define GROUP_LOCKED_READ() Guard groupLock(this, __FILE__, __LINE__, kGroupMonitorName, Guard::Access::kRead)

MapGroupOverlay::MapGroupOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeGroup, lock) {}

MapGroupOverlay::~MapGroupOverlay() { removeAllOverlays(); }

// Both handles must be non-empty, which addOverlay ensures for members. Pair (1, 9) goes before
// (2, 0), and of two equal pairs neither goes before the other, as the sort requires.
bool MapGroupOverlay::OrdersBefore(const MapOverlayWrap& a, const MapOverlayWrap& b) {
  int32_t layerA = 0, subA = 0, layerB = 0, subB = 0;
  a->getOverlayPriority(layerA, subA);
  b->getOverlayPriority(layerB, subB);
  return layerA < layerB || (layerA == layerB && subA < subB);
}

void MapGroupOverlay::addOverlay(const MapOverlayWrap& overlay) {
  if (!overlay) return;
  GROUP_LOCKED();
  if (std::find(m_members.begin(), m_members.end(), overlay) != m_members.end()) return;
  overlay->setMapView(getMapView());
  auto at = m_members.end();
  if (!m_mixedSort) {
    // Stops at the first member that belongs strictly after the new one: adding (1, 5) to a list
    // of (1, 5), (2, 0) puts it second.
    at = std::find_if(m_members.begin(), m_members.end(),
                      [&](const MapOverlayWrap& member) { return OrdersBefore(overlay, member); });
  }
  m_members.insert(at, overlay);
}

// The caller holds the group's lock and passes an index below the member count. Clearing comes
// before the erase, which may drop the last reference to the member.
void MapGroupOverlay::removeAt(size_t index) {
  if (!m_mixedSort) m_members[index]->clearAll();
  m_members.erase(m_members.begin() + static_cast<std::ptrdiff_t>(index));
}

void MapGroupOverlay::removeOverlay(const MapOverlayWrap& overlay) {
  if (!overlay) return;
  GROUP_LOCKED();
  auto it = std::find(m_members.begin(), m_members.end(), overlay);
  if (it != m_members.end()) removeAt(static_cast<size_t>(it - m_members.begin()));
}

void MapGroupOverlay::removeOverlayById(int32_t id) {
  GROUP_LOCKED();
  // The id is widened with its sign, so a guid outside the 32-bit range cannot match.
  const int64_t guid = id;
  for (size_t i = 0; i < m_members.size(); ++i) {
    if (m_members[i]->getOverlayGuid() != guid) continue;
    removeAt(i);
    return;
  }
}

void MapGroupOverlay::removeAllOverlays() {
  GROUP_LOCKED();
  if (!m_mixedSort)
    for (auto& member : m_members) member->clearAll();
  m_members.clear();
}

MapOverlayWrap MapGroupOverlay::getOverlayById(int32_t id) const {
  GROUP_LOCKED_READ();
  const int64_t guid = id;
  for (auto it = m_members.rbegin(); it != m_members.rend(); ++it)
    if ((*it)->getOverlayGuid() == guid) return *it;
  return nullptr;
}

int32_t MapGroupOverlay::getOverlayCount() const {
  GROUP_LOCKED_READ();
  return static_cast<int32_t>(m_members.size());
}

MapOverlayWrap MapGroupOverlay::getOverlayAt(int32_t index) const {
  GROUP_LOCKED_READ();
  if (index < 0 || static_cast<size_t>(index) >= m_members.size()) return nullptr;
  return m_members[static_cast<size_t>(index)];
}

// The list is not reordered here; after mixed sort is switched off, sortItems restores the order
// that addOverlay's insertion builds on.
void MapGroupOverlay::setMixedSort(bool mixed) {
  GROUP_LOCKED();
  m_mixedSort = mixed;
}

bool MapGroupOverlay::isMixedSort() const {
  GROUP_LOCKED_READ();
  return m_mixedSort;
}

void MapGroupOverlay::Layout(vitrel::LayoutParameter* layout) {
  float zoom = 0.0f;
  // The order of the tests matters: currentZoom has to succeed and fill zoom before the level
  // range is checked against it.
  if (!isVisible() || getMapView() == nullptr || !currentZoom(zoom) || !Attributes().isLevelInRange(zoom)) return;
  if (m_mixedSort) {
    mixedLayout(layout, kMixedPassItems);
    return;
  }
  for (auto& member : m_members) member->getImpl()->Layout(layout);
}

void MapGroupOverlay::layoutFocusedItem(vitrel::LayoutParameter* layout) {
  if (!isVisible()) return;
  if (m_mixedSort) {
    mixedLayout(layout, kMixedPassFocused);
    return;
  }
  for (auto& member : m_members) member->getImpl()->layoutFocusedItem(layout);
}

void MapGroupOverlay::mixedLayout(vitrel::LayoutParameter* layout, int32_t pass) {
  m_mixedItems.clear();
  const bool focusPass = pass == kMixedPassFocused;
  for (auto& member : m_members) {
    MapBaseOverlay* overlay = member->getImpl();
    const int32_t count = overlay->getItemCount();
    // A member that is empty or whose prepareLayout declines adds nothing to this pass.
    if (count == 0 || !overlay->prepareLayout(layout, focusPass)) continue;
    // An item's pass is whether it holds its overlay's focus.
    const MapOverlayItemWrap focus = overlay->getFocusItem();
    for (int32_t i = 0; i < count; ++i) {
      MapOverlayItemWrap item = overlay->getItemAt(i);
      // Empty items are dropped first, as one would otherwise compare equal to an empty focus
      // handle. With no focus, the member's items all go to the unfocused pass.
      if (!item || (item == focus) != focusPass) continue;
      MixedItem entry;
      // The priority has to be read before the handle is moved into the entry.
      entry.priority = item->getItemCode();
      entry.item = std::move(item);
      entry.index = i;
      entry.focused = focusPass;
      m_mixedItems.push_back(std::move(entry));
    }
  }
  LayoutItems(layout, m_mixedItems);
  for (auto& member : m_members) member->getImpl()->canLayout();
  // Releases the item references now rather than at the next pass, while the vector keeps its
  // capacity.
  m_mixedItems.clear();
}

void MapGroupOverlay::LayoutItems(vitrel::LayoutParameter* layout, std::vector<MixedItem>& items) {
  if (layout == nullptr || items.empty()) return;
  if (items.size() > static_cast<size_t>(kGroupMixedSortMaxItems)) {
    VELD_LOGW(kMixSortTag, "[this=%p]exceeded the maximum number of items. maxItems:%d, curItems:%u",
              static_cast<void*>(this), kGroupMixedSortMaxItems, static_cast<unsigned>(items.size()));
  }
  m_sortKeys.clear();
  for (size_t i = 0; i < items.size(); ++i)
    m_sortKeys.push_back(MixedSortKey(items[i].priority, static_cast<uint32_t>(i)));
  std::sort(m_sortKeys.begin(), m_sortKeys.end());
  for (uint64_t key : m_sortKeys) {
    // Only the 8-byte keys are sorted; the entries stay in place, so the low 32 bits still index
    // them.
    MixedItem& entry = items[static_cast<size_t>(key & 0xffffffffu)];
    MapBaseOverlayItem* item = entry.item->getImpl();
    MapBaseOverlay* owner = item->getOwnerUnlocked();
    if (owner == nullptr) continue;
    if (entry.focused) {
      item->Layout(layout);
    } else {
      // The caller holds the lock under which the items were collected, so
      // the index still names the item.
      owner->layoutItemAt(layout, entry.index);
    }
  }
}

void MapGroupOverlay::setVisible(bool visible) {
  GROUP_LOCKED();
  MapBaseOverlay::setVisible(visible);
  // Members receive the group's value whatever their own was, so one hidden by itself is told to
  // show when the group is shown.
  for (auto& member : m_members) member->setVisible(visible);
}

void MapGroupOverlay::applyToItems(const std::string& text, int32_t value) {
  GROUP_LOCKED();
  for (auto& member : m_members) member->applyToItems(text, value);
}

bool MapGroupOverlay::hitTest(int32_t type, int32_t x, int32_t y, int32_t mode, std::vector<OverlayFocusInfo>& hits) {
  GROUP_LOCKED();
  if (!Attributes().isClickable() || !isVisible()) return false;
  const int64_t guid = Attributes().getGuid();
  // Goes backwards so that the members Layout reaches last are tested first.
  for (auto it = m_members.rbegin(); it != m_members.rend(); ++it) {
    // A nested group tests its own members (the by-value test of the base
    // would look at the nested group's own, undrawn items).
    const int32_t memberType = (*it)->getType();
    if (memberType == kMapOverlayTypeGroup) (*it)->hitTest(type, x, y, mode, hits);
    else if (memberType == type) (*it)->hitTest(type, x, y, mode, hits, guid);
  }
  return !hits.empty();
}

bool MapGroupOverlay::hasRunningAnimation() const {
  GROUP_LOCKED_READ();
  for (auto& member : m_members)
    if (member->hasRunningAnimation()) return true;
  return false;
}

void MapGroupOverlay::sortItems() {
  GROUP_LOCKED();
  // Needed when priorities change after insertion, since addOverlay compares them only once.
  std::stable_sort(m_members.begin(), m_members.end(), OrdersBefore);
}

// Detach gives up the temporary pointer's reference without releasing it, so the new group
// survives this expression and passes to the base proxy.
MapGroupOverlayProxy::MapGroupOverlayProxy(bool lock)
    : MapOverlayProxy(vitrel::MakeSmart<MapGroupOverlay>(lock).Detach()) {}

#undef GROUP_LOCKED
#undef GROUP_LOCKED_READ

}  // namespace veld
