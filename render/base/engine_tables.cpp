/*
 * Keeps two separate process-wide tables of counted objects, one for engine objects and one for
 * services, both built on the same locked map. The static methods only pick the table and forward
 * to it. Slot 1 and service kind 1 of an engine therefore do not collide, and removing an engine
 * from one table leaves its entries in the other.
 */
#include "render/base/engine_tables.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vitrel {

namespace {

// One locked map of counted objects by (engine, slot). Entries that leave
// are released after the lock is let go: a release may run a destructor
// that reaches the table again.
class EngineKeyedTable {
 public:
  bool Set(int32_t engineId, int32_t slot, RefCounted* object) {
    if (object == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Indexing inserts an empty entry for a new key; the test below lets it through to be filled.
    SmartPtr<RefCounted>& entry = m_entries[Key(engineId, slot)];
    if (entry && entry.Get() != object) return false;
    // The entry was empty or held this same object, so no last reference is dropped under the
    // lock.
    entry = SmartPtr<RefCounted>(object);
    return true;
  }

  SmartPtr<RefCounted> Find(int32_t engineId, int32_t slot) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_entries.find(Key(engineId, slot));
    // The copy is made before the lock is released, so the caller owns a reference before another
    // thread can remove the entry.
    return found != m_entries.end() ? found->second : SmartPtr<RefCounted>();
  }

  bool Remove(int32_t engineId, int32_t slot, RefCounted* object) {
    SmartPtr<RefCounted> old;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto found = m_entries.find(Key(engineId, slot));
      // With an object given, a caller can take out only its own entry, not one that another
      // object holds.
      if (found == m_entries.end() || (object != nullptr && found->second.Get() != object)) return false;
      old = std::move(found->second);
      m_entries.erase(found);
    }
    return true;
  }

  int32_t RemoveEngine(int32_t engineId) {
    std::vector<SmartPtr<RefCounted>> gone;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Keys sort by engine, then slot, so an engine's entries are adjacent and INT32_MIN finds
      // the first. With (1,1000), (2,1000), (2,1001), (3,1), removing engine 2 starts at the
      // second entry, stops at the fourth and returns 2.
      auto it = m_entries.lower_bound(Key(engineId, INT32_MIN));
      while (it != m_entries.end() && it->first.first == engineId) {
        gone.push_back(std::move(it->second));
        it = m_entries.erase(it);
      }
    }
    return static_cast<int32_t>(gone.size());
  }

  int32_t Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int32_t>(m_entries.size());
  }

 private:
  using KeyType = std::pair<int32_t, int32_t>;
  static KeyType Key(int32_t engineId, int32_t slot) { return KeyType(engineId, slot); }

  std::mutex m_mutex;
  std::map<KeyType, SmartPtr<RefCounted>> m_entries;
};

// Both live for the process (never destroyed: views may go at exit).
EngineKeyedTable& Objects() {
  static EngineKeyedTable* table = new EngineKeyedTable();
  return *table;
}

EngineKeyedTable& Services() {
  static EngineKeyedTable* table = new EngineKeyedTable();
  return *table;
}

}  // namespace

bool EngineObjectTable::Set(int32_t engineId, int32_t slot, RefCounted* object) {
  return Objects().Set(engineId, slot, object);
}

SmartPtr<RefCounted> EngineObjectTable::Find(int32_t engineId, int32_t slot) { return Objects().Find(engineId, slot); }

bool EngineObjectTable::Remove(int32_t engineId, int32_t slot, RefCounted* object) {
  return Objects().Remove(engineId, slot, object);
}

int32_t EngineObjectTable::RemoveEngine(int32_t engineId) { return Objects().RemoveEngine(engineId); }

int32_t EngineObjectTable::Count() { return Objects().Count(); }

int32_t EngineObjectTable::NewSlot() {
  static std::atomic<int32_t> next{kEngineObjectFirstViewSlot};
  // Returns the value before the increment: 1000, then 1001, counted across all engines. Relaxed
  // order is enough because only uniqueness matters.
  return next.fetch_add(1, std::memory_order_relaxed);
}

bool GlobalServiceRegistry::Register(int32_t engineId, int32_t kind, RefCounted* service) {
  return Services().Set(engineId, kind, service);
}

SmartPtr<RefCounted> GlobalServiceRegistry::Find(int32_t engineId, int32_t kind) {
  return Services().Find(engineId, kind);
}

bool GlobalServiceRegistry::Unregister(int32_t engineId, int32_t kind, RefCounted* service) {
  return Services().Remove(engineId, kind, service);
}

int32_t GlobalServiceRegistry::RemoveEngine(int32_t engineId) { return Services().RemoveEngine(engineId); }

int32_t GlobalServiceRegistry::Count() { return Services().Count(); }

SmartPtr<ITrafficService> GlobalServiceRegistry::FindTraffic(int32_t engineId) {
  SmartPtr<RefCounted> found = Find(engineId, kGlobalServiceTraffic);
  // A service of another type under this kind gives null. The result takes its own reference
  // before the looked-up one is released.
  return SmartPtr<ITrafficService>(dynamic_cast<ITrafficService*>(found.Get()));
}

}  // namespace vitrel
