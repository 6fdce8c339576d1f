// The per-view cache of skeleton components: card places that show the
// same skeletal model with the same configuration share one component
// through it, so a list of identical cards loads and animates one model.
// The map view creates one cache, binds it to its framework (card places
// find it in the framework's service table), sweeps it when it reclaims
// memory and unbinds it with its resources. A component that no card
// holds survives the first sweep that finds it idle and goes at the first
// sweep at least `interval` ms later; a `find` in between restarts the
// wait.
//
// Threads: card places call find and insert on the logic thread; the view
// sweeps and unbinds. find takes the read lock, insert, sweep and clearing
// the write lock. Idle stamps are atomic, since finds restamp under the
// read lock. Components are shared through thread-safe counts.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>

#include "qtk/lock.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace veld {

class CMapSkeletonComponent;
class MapSkeletonComponentCache;

inline constexpr vitrel::ServiceKey<MapSkeletonComponentCache> kSkeletonComponentCacheService{
    vitrel::ServiceSlot::kSkeletonComponentCache};

// Minimum time between two sweeps, and the idle time after which an entry
// expires, in ms.
inline constexpr int32_t kSkeletonCacheIntervalMs = 3000;

class MapSkeletonComponentCache : public vitrel::RegistryObject {
 public:
  using ComponentPtr = std::shared_ptr<CMapSkeletonComponent>;
  // Wall-clock milliseconds.
  using Clock = std::function<int64_t()>;

  struct Entry {
    // 0: not idle; else when a sweep first found it idle.
    std::atomic<int64_t> idleStamp{0};
    ComponentPtr component;
  };
  // (now, interval, entry) -> whether the entry goes.
  using ExpiryPredicate = std::function<bool(int64_t, int32_t, Entry&)>;

  // `clock` null: the application's wall clock.
  explicit MapSkeletonComponentCache(bool withLock, Clock clock = nullptr);
  ~MapSkeletonComponentCache() override;
  MapSkeletonComponentCache(const MapSkeletonComponentCache&) = delete;
  MapSkeletonComponentCache& operator=(const MapSkeletonComponentCache&) = delete;

  // Installs the expiry rule; with a framework, the cache is added to its
  // service table.
  void bindToFramework(vitrel::Framework* framework);
  // Destroys the model instance of every component (card places may hold
  // them on) and drops every entry; with a framework, leaves its service
  // table. The view unbinds before its resources go.
  void unbind(vitrel::Framework* framework);

  // The component under `key` (empty when absent); a hit is no longer idle.
  ComponentPtr find(uint64_t key);
  // The first insert of a key wins; an empty reference is ignored.
  void insert(uint64_t key, const ComponentPtr& component);
  // Drops the entries the expiry rule names, at most once per interval;
  // nothing before bindToFramework.
  void sweep();
  size_t size() const;

  // The rule bindToFramework installs: an entry also held outside the
  // cache stays, stamp untouched; an idle one is stamped by the first sweep
  // that sees it and expires `interval` ms after its stamp.
  static bool isExpired(int64_t now, int32_t interval, Entry& entry);

 private:
  void clear();

  int64_t m_lastSweep = 0;
  int32_t m_interval = kSkeletonCacheIntervalMs;
  std::unordered_map<uint64_t, std::unique_ptr<Entry>> m_table;
  std::unique_ptr<qtk::RWLock> m_lock;
  ExpiryPredicate m_expired;
  Clock m_clock;
};

}  // namespace veld
