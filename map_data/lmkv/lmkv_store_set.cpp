/*
 * Picks store parameters from a storage kind and data type, builds the matching store, and keeps
 * stores in a map shared between threads. Lookups take the lock for reading, changes to the map
 * take it for writing. Stores are handed out as shared pointers, so one removed from the map lives
 * on while a caller holds it.
 */
#include "map_data/lmkv/lmkv_store_set.h"

#include <utility>

#include "map_data/lmkv/lmkv_constants.h"

namespace lmkv {

bool storeParamsFor(int32_t storageKind, int32_t dataType, StoreParams* out) {
  StoreParams p;
  if (storageKind == kStorageKindIndexLmkv) {
    p.indexMode = true;
    p.maxFileSize = kIndexMaxFileSize;
    if (dataType == kIndexSpecialDataType) {
      p.version = kIndexSpecialVersion;
      p.flushInterval = kIndexSpecialFlushInterval;
      p.capacity = kIndexSpecialCapacity;
    } else {
      p.version = kIndexVersion;
      p.flushInterval = kIndexFlushInterval;
      p.capacity = kIndexCapacity;
    }
  } else if (storageKind == kStorageKindPlainLmkv) {
    p.options.memCacheEnabled = true;
    p.options.memCacheTrim = true;
    if (dataType == kPlainSpecialDataType) {
      p.options.memCacheCapacity = kPlainSpecialMemCacheCapacity;
      p.options.maxUsedBytes = kPlainSpecialMaxUsedBytes;
    } else {
      // maxUsedBytes keeps its default from Options here.
      p.options.memCacheCapacity = kPlainMemCacheCapacity;
    }
  } else {
    return false;
  }
  *out = p;
  return true;
}

std::unique_ptr<ILMKV> createStore(const StoreParams& params, const std::string& dir, const std::string& name) {
  if (params.indexMode) {
    return createIndexedLMKV(dir, name, params.options, params.version, params.flushInterval, params.capacity,
                             params.maxFileSize);
  }
  return createLMKV(dir, name, params.options);
}

StoreSet::StoreSet() {
  qtk::RWLockInit(&lock_);
  stores_.max_load_factor(1.0f);
}

StoreSet::~StoreSet() { qtk::RWLockDestroy(&lock_); }

std::shared_ptr<ILMKV> StoreSet::find(const std::string& key) {
  qtk::RWLockReadGuard guard(&lock_);
  auto it = stores_.find(key);
  return it != stores_.end() ? it->second : nullptr;
}

std::shared_ptr<ILMKV> StoreSet::findOrCreate(const std::string& key, const Factory& make) {
  if (std::shared_ptr<ILMKV> found = find(key)) return found;
  qtk::RWLockWriteGuard guard(&lock_);
  // The read lock was released before the write lock was taken, so another thread may have entered
  // this key meanwhile; without this second lookup the key could get two stores.
  auto it = stores_.find(key);
  if (it != stores_.end()) return it->second;
  // The write lock is held while make runs, so make must not call back into this set. A null
  // result is not entered, and a later call tries again.
  std::unique_ptr<ILMKV> made = make ? make() : nullptr;
  if (made == nullptr) return nullptr;
  std::shared_ptr<ILMKV> store(std::move(made));
  stores_.emplace(key, store);
  return store;
}

std::shared_ptr<ILMKV> StoreSet::remove(const std::string& key) {
  qtk::RWLockWriteGuard guard(&lock_);
  auto it = stores_.find(key);
  if (it == stores_.end()) return nullptr;
  // Moved out before the erase, so the store is not destroyed under the lock, where its destructor
  // could do file work.
  std::shared_ptr<ILMKV> store = std::move(it->second);
  stores_.erase(it);
  return store;
}

std::vector<std::shared_ptr<ILMKV>> StoreSet::removeAll() {
  qtk::RWLockWriteGuard guard(&lock_);
  std::vector<std::shared_ptr<ILMKV>> all;
  all.reserve(stores_.size());
  for (auto& kv : stores_) all.push_back(std::move(kv.second));
  stores_.clear();
  return all;
}

bool StoreSet::contains(const std::string& key) {
  qtk::RWLockReadGuard guard(&lock_);
  return stores_.count(key) != 0;
}

}  // namespace lmkv
