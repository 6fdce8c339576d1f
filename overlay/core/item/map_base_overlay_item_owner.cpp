// The parts of MapBaseOverlayItem that reach its owner overlay: the owner
// lock rule (the item lock, the owner lock and sole-writer scopes), the id
// the owner's id map moves with, the display levels within the owner's, the
// owner link itself and the owner's tracking string.
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "qtk/lock.h"

namespace veld {

namespace {
// The owner whose mutex this thread holds through an OwnerLockScope (the
// innermost one), or null.
thread_local const MapBaseOverlay* t_lockedOwner = nullptr;
// The owner this thread writes alone through a SoleWriterScope (the
// innermost one), or null.
thread_local const MapBaseOverlay* t_soleWriterOf = nullptr;

std::shared_ptr<qtk::Mutex> LockOwnerOf(const MapBaseOverlayItem* item) {
  if (!item->isThreadSafe()) return nullptr;
  MapBaseOverlay* owner = item->getOwnerUnlocked();
  std::shared_ptr<qtk::Mutex> mutex = owner ? owner->getMutexShared() : nullptr;
  if (mutex) mutex->Lock();
  return mutex;
}
}  // namespace

MapBaseOverlayItem::ItemLock::ItemLock(const MapBaseOverlayItem* item, int32_t line, Access access) {
  const MapBaseOverlay* owner = item->getOwnerUnlocked();
  if (OwnerLockScope::Holds(owner)) return;
  // The frame pass writes the owner's items alone: no other thread reads or
  // writes them but through the view's commands and queries or what the
  // items publish, so neither a read nor a write of the pass locks.
  (void)access;
  if (SoleWriterScope::Covers(owner)) return;
  m_mutex = LockOwnerOf(item);
  // Only a lock taken on a host call is measured: without one nothing can
  // wait.
  if (m_mutex) m_monitor.emplace(__FILE__, line, nullptr);
}

MapBaseOverlayItem::ItemLock::~ItemLock() {
  if (m_mutex != nullptr) m_mutex->Unlock();
}

MapBaseOverlayItem::OwnerLockScope::OwnerLockScope(const MapBaseOverlay* owner) : m_previous(t_lockedOwner) {
  // Held already by an outer scope on this thread: nothing to take (and no
  // shared pointer to load).
  if (Holds(owner)) return;
  m_mutex = owner != nullptr ? owner->getMutexShared() : nullptr;
  // Marked only while a mutex is actually held: without one the items'
  // own locks take nothing either.
  if (m_mutex) {
    m_mutex->Lock();
    t_lockedOwner = owner;
  }
}

const MapBaseOverlay* MapBaseOverlayItem::OwnerLockScope::Innermost() { return t_lockedOwner; }

MapBaseOverlayItem::SoleWriterScope::SoleWriterScope(const MapBaseOverlay* owner) : m_previous(t_soleWriterOf) {
  t_soleWriterOf = owner;
}

MapBaseOverlayItem::SoleWriterScope::~SoleWriterScope() { t_soleWriterOf = m_previous; }

bool MapBaseOverlayItem::SoleWriterScope::Covers(const MapBaseOverlay* owner) {
  return owner != nullptr && owner == t_soleWriterOf;
}

bool MapBaseOverlayItem::OwnerLockScope::Holds(const MapBaseOverlay* owner) {
  return owner != nullptr && owner == t_lockedOwner;
}

MapBaseOverlayItem::OwnerLockScope::~OwnerLockScope() {
  t_lockedOwner = m_previous;
  if (m_mutex) m_mutex->Unlock();
}

#define ITEM_LOCKED() ItemLock itemLock_(this, __LINE__)

void MapBaseOverlayItem::setGuid(int32_t guid) {
  // Locked: the owner's id map moves along with the id.
  ITEM_LOCKED();
  MapBaseOverlay* owner = m_owner.load();
  const int32_t old = m_guid.load(std::memory_order_relaxed);
  if (owner != nullptr && guid != old) owner->moveItemId(old, guid);
  m_guid.store(guid, std::memory_order_release);
}

int32_t MapBaseOverlayItem::setDisplayLevel(double minLevel, double maxLevel) {
  ITEM_LOCKED();
  if (isnan(minLevel) || isnan(maxLevel) || minLevel > maxLevel) return -2;
  if (MapBaseOverlay* owner = m_owner.load()) {
    double ownerMin = 0.0, ownerMax = 0.0;
    owner->getDisplayLevel(ownerMin, ownerMax);
    if (!(ownerMin <= minLevel && ownerMax >= maxLevel)) return -1;
  }
  m_displayLevels.store(DisplayLevels{minLevel, maxLevel});
  return 0;
}

void MapBaseOverlayItem::setOwner(MapBaseOverlay* owner) {
  if (owner != nullptr) {
    owner->lock();
    m_owner.store(owner);
    owner->unlock();
    return;
  }
  MapBaseOverlay* old = m_owner.load();
  if (old == nullptr) return;
  m_renderQueues->clearRenderQueues();
  std::shared_ptr<qtk::Mutex> mutex = old->getMutexShared();
  if (mutex) mutex->Lock();
  m_owner.store(nullptr);
  if (mutex) mutex->Unlock();
}

std::string MapBaseOverlayItem::getTrackCode() const {
  MapBaseOverlay* owner = m_owner.load();
  return owner ? owner->getTrackingString() : std::string();
}

}  // namespace veld
