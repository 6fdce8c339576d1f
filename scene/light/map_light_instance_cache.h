// The light instance cache: several light placemarks of a scene may stand
// for one engine light (the same light uuid). The cache makes one engine
// light per uuid and kind (point or spot): the first component that asks
// creates it through the view's light factory, later ones share it, and it
// is destroyed through the factory when its last holder lets go; holders
// that outlive the cache keep their lights until they release them.
//
// Threads: light components lay their lights out and release them on the
// map's logic thread, but a component that a scene record parse replaces
// is destroyed on the parse's pool thread, and its release then meets the
// logic thread's. Every operation of the cache therefore runs under the
// cache's mutex (a look-up and the creation that follows it are one step,
// so two threads never make two lights for one uuid); a light whose last
// holder lets go is destroyed on that holder's thread. The tables
// themselves take no lock; a table made with its lock flag takes a read
// lock for look-ups and a write lock for changes.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"

namespace maco {
class LightFactory;
}  // namespace maco

namespace vitrel {
class ComponentTable;
}  // namespace vitrel

namespace veld {

inline constexpr uint32_t kInvalidLightEngineId = 0x7FFFFFFF;
inline constexpr char kLightLogTag[] = "light";
// The light types of the factory.
inline constexpr int32_t kLightTypePoint = 0;
inline constexpr int32_t kLightTypeSpot = 1;

// Finds the light factory of an engine id (null when there is none).
using LightFactoryResolver = std::function<maco::LightFactory*(uint32_t engineId)>;

// The view's light factory in a component table, or null.
maco::LightFactory* LightFactoryIn(vitrel::ComponentTable* table);

// The shared handle of one engine light.
struct MapLightInstanceProxy {
  uint32_t engineId = kInvalidLightEngineId;
  void* light = nullptr;
};
struct MapPointLightInstanceProxy : MapLightInstanceProxy {};
struct MapSpotLightInstanceProxy : MapLightInstanceProxy {};

template <typename Proxy>
class LightInstanceTable {
 public:
  explicit LightInstanceTable(bool locked = false) : lock_(locked ? std::make_unique<OwnedLock>() : nullptr) {
    entries_.max_load_factor(1.0f);
  }

  std::shared_ptr<Proxy> find(uint64_t uuid) const {
    ReadGuard guard(lock_.get());
    auto it = entries_.find(uuid);
    return it != entries_.end() ? it->second : std::shared_ptr<Proxy>();
  }
  // Keeps an existing entry for the uuid.
  void insert(uint64_t uuid, const std::shared_ptr<Proxy>& proxy) {
    WriteGuard guard(lock_.get());
    entries_.emplace(uuid, proxy);
  }
  // Erases the uuid's entry when only the table holds its proxy (or it holds
  // none); the erase may destroy the light.
  void eraseIfUnshared(uint64_t uuid) {
    std::shared_ptr<Proxy> dropped;
    {
      WriteGuard guard(lock_.get());
      auto it = entries_.find(uuid);
      if (it == entries_.end() || (it->second && it->second.use_count() > 1)) return;
      dropped = std::move(it->second);
      entries_.erase(it);
    }
  }
  // Erases every entry that only the table holds.
  void eraseUnshared() {
    std::vector<std::shared_ptr<Proxy>> dropped;
    {
      WriteGuard guard(lock_.get());
      for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second || it->second.use_count() == 1) {
          dropped.push_back(std::move(it->second));
          it = entries_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  void clear() {
    WriteGuard guard(lock_.get());
    entries_.clear();
  }
  size_t size() const {
    ReadGuard guard(lock_.get());
    return entries_.size();
  }

 private:
  struct OwnedLock {
    OwnedLock() { qtk::RWLockInit(&lock); }
    ~OwnedLock() { qtk::RWLockDestroy(&lock); }
    qtk::RWLock lock;
  };
  struct ReadGuard {
    explicit ReadGuard(OwnedLock* l) : owned(l) {
      if (owned != nullptr) qtk::RWLockReadLock(&owned->lock);
    }
    ~ReadGuard() {
      if (owned != nullptr) qtk::RWLockUnlock(&owned->lock);
    }
    OwnedLock* owned;
  };
  struct WriteGuard {
    explicit WriteGuard(OwnedLock* l) : owned(l) {
      if (owned != nullptr) qtk::RWLockWriteLock(&owned->lock);
    }
    ~WriteGuard() {
      if (owned != nullptr) qtk::RWLockUnlock(&owned->lock);
    }
    OwnedLock* owned;
  };

  std::unique_ptr<OwnedLock> lock_;
  std::unordered_map<uint64_t, std::shared_ptr<Proxy>> entries_;
};

class MapLightInstanceCache {
 public:
  explicit MapLightInstanceCache(LightFactoryResolver factories);
  ~MapLightInstanceCache();
  MapLightInstanceCache(const MapLightInstanceCache&) = delete;
  MapLightInstanceCache& operator=(const MapLightInstanceCache&) = delete;

  // The uuid's light, created when it has none; empty for the invalid
  // engine id, without a factory, or when the factory makes no light.
  std::shared_ptr<MapPointLightInstanceProxy> createOrGetPointLight(uint64_t uuid, uint32_t engineId);
  std::shared_ptr<MapSpotLightInstanceProxy> createOrGetSpotLight(uint64_t uuid, uint32_t engineId);
  // Takes the caller's handle over (it is empty afterwards); the light goes
  // when no other holder shares it.
  void releasePointLight(uint64_t uuid, std::shared_ptr<MapPointLightInstanceProxy>* proxy);
  void releaseSpotLight(uint64_t uuid, std::shared_ptr<MapSpotLightInstanceProxy>* proxy);

  size_t pointLightCount() const;
  size_t spotLightCount() const;

 private:
  template <typename Proxy>
  std::shared_ptr<Proxy> createOrGet(LightInstanceTable<Proxy>* table, int32_t type, uint64_t uuid, uint32_t engineId,
                                     const char* invalidMessage, const char* failedMessage);

  LightFactoryResolver factories_;
  mutable std::mutex mutex_;
  LightInstanceTable<MapPointLightInstanceProxy> points_;
  LightInstanceTable<MapSpotLightInstanceProxy> spots_;
};

}  // namespace veld
