/*
 * Keeps shared components in a keyed table and lets idle ones go in two steps, behind a read-write
 * lock that exists only when the constructor was asked for one. A find clears an entry's idle
 * stamp, and a sweep either stamps an idle entry or moves it out of the table. Sweeps do nothing
 * until bindToFramework has installed the expiry rule.
 */
#include "map_modules/components/map_skeleton_component_cache.h"

#include <utility>
#include <vector>

#include "app/app_clock.h"
#include "map_modules/components/map_skeleton_component.h"

namespace veld {

namespace {

// Holds the lock, when the cache has one, for a scope.
class ReadScope {
 public:
  explicit ReadScope(qtk::RWLock* lock) : lock_(lock) {
    if (lock_ != nullptr) qtk::RWLockReadLock(lock_);
  }
  ~ReadScope() {
    if (lock_ != nullptr) qtk::RWLockUnlock(lock_);
  }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  qtk::RWLock* lock_;
};

class WriteScope {
 public:
  explicit WriteScope(qtk::RWLock* lock) : lock_(lock) {
    if (lock_ != nullptr) qtk::RWLockWriteLock(lock_);
  }
  ~WriteScope() {
    if (lock_ != nullptr) qtk::RWLockUnlock(lock_);
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

 private:
  qtk::RWLock* lock_;
};

}  // namespace

MapSkeletonComponentCache::MapSkeletonComponentCache(bool withLock, Clock clock) : m_clock(std::move(clock)) {
  // The application clock counts microseconds; dividing by 1000 gives the milliseconds that the
  // sweep interval is measured in.
  if (!m_clock) m_clock = [] { return orvo_app::AppWallClockMicros() / 1000; };
  if (withLock) {
    m_lock = std::make_unique<qtk::RWLock>();
    qtk::RWLockInit(m_lock.get());
  }
}

MapSkeletonComponentCache::~MapSkeletonComponentCache() {
  clear();
  // clear takes the lock, so the lock can be destroyed only after it.
  if (m_lock) qtk::RWLockDestroy(m_lock.get());
}

void MapSkeletonComponentCache::bindToFramework(vitrel::Framework* framework) {
  m_expired = &MapSkeletonComponentCache::isExpired;
  if (framework != nullptr) vitrel::ServiceTable(framework).Add(kSkeletonComponentCacheService, this);
}

void MapSkeletonComponentCache::unbind(vitrel::Framework* framework) {
  {
    // The model instances go with the view's resources (their factory is
    // the view's): components that card places still hold keep no instance.
    WriteScope lock(m_lock.get());
    for (auto& entry : m_table) {
      if (entry.second->component) entry.second->component->destroySkeleton();
    }
  }
  // clear takes the write lock itself, so it runs after the scope above has released it.
  clear();
  if (framework == nullptr) return;
  vitrel::ServiceTable services(framework);
  // Another cache may hold the slot by now; only this cache's own registration is removed.
  if (services.Find(kSkeletonComponentCacheService).Get() == this) services.Remove(kSkeletonComponentCacheService);
}

MapSkeletonComponentCache::ComponentPtr MapSkeletonComponentCache::find(uint64_t key) {
  ReadScope lock(m_lock.get());
  auto it = m_table.find(key);
  if (it == m_table.end()) return nullptr;
  it->second->idleStamp.store(0, std::memory_order_relaxed);
  return it->second->component;
}

void MapSkeletonComponentCache::insert(uint64_t key, const ComponentPtr& component) {
  if (!component) return;
  auto entry = std::make_unique<Entry>();
  entry->component = component;
  WriteScope lock(m_lock.get());
  // emplace leaves an existing entry as it is, so a second component offered under the same key is
  // not stored.
  m_table.emplace(key, std::move(entry));
}

void MapSkeletonComponentCache::sweep() {
  if (!m_expired) return;
  const int64_t now = m_clock();
  // With the 3000 ms interval, a sweep at 10000 makes one at 12000 return here and one at 13000
  // run.
  if (now - m_lastSweep < m_interval) return;
  // Components leave the table under the lock and are released after it:
  // a component's destruction never runs while card places wait to find.
  std::vector<ComponentPtr> dropped;
  {
    WriteScope lock(m_lock.get());
    for (auto it = m_table.begin(); it != m_table.end();) {
      // The rule may also stamp the entry it is given, so it needs the write lock even when
      // nothing is dropped.
      if (m_expired(now, m_interval, *it->second)) {
        dropped.push_back(std::move(it->second->component));
        it = m_table.erase(it);
      } else {
        ++it;
      }
    }
  }
  m_lastSweep = now;
}

size_t MapSkeletonComponentCache::size() const {
  ReadScope lock(m_lock.get());
  return m_table.size();
}

bool MapSkeletonComponentCache::isExpired(int64_t now, int32_t interval, Entry& entry) {
  // A count of one means that only the table holds the component.
  if (entry.component.use_count() > 1) return false;
  const int64_t stamp = entry.idleStamp.load(std::memory_order_relaxed);
  if (stamp == 0) {
    entry.idleStamp.store(now, std::memory_order_relaxed);
    return false;
  }
  // An entry stamped at 10000 with an interval of 3000 stays at 12999 and goes at 13000.
  return now - stamp >= interval;
}

void MapSkeletonComponentCache::clear() {
  // Declared outside the lock's scope, so the entries are destroyed after the lock is released.
  std::unordered_map<uint64_t, std::unique_ptr<Entry>> old;
  {
    WriteScope lock(m_lock.get());
    old.swap(m_table);
  }
}

}  // namespace veld
