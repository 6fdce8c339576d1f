/*
 * Hands out open store handlers so that one thread at a time uses each. An acquisition looks the
 * path up and raises the record's use count under cachesLock_, lets that lock go, and then waits
 * on the record's own lock. A release reverses this, through the cache if the record is still
 * there and otherwise through closing_. Evictions arrive in valueDepreted, which either closes an
 * idle handler or parks a busy one in closing_. No thread may wait for a record's lock while
 * holding cachesLock_, because the thread that has the record needs cachesLock_ to release it.
 */
#include "map_data/store/fd_handler_pool.h"

#include <algorithm>
#include <utility>

#include "map_data/base/data_log.h"
#include "map_data/store/store_constants.h"

namespace fsdata {
namespace {

std::unique_ptr<HandlerType> makeSqliteHandler(const std::string& path, FDHandlerMode mode) {
  return std::make_unique<SqliteStorageHandler>(path.c_str(), mode);
}

// Holds the pool's read-write lock for a scope, shared or exclusive.
class CachesLock {
 public:
  // Lookups and releases take the lock shared; code that adds or drops entries takes it exclusive,
  // so no eviction runs between a lookup and its change of useCount.
  CachesLock(qtk::RWLock* lock, bool exclusive) : lock_(lock) {
    if (exclusive) {
      qtk::RWLockWriteLock(lock_);
    } else {
      qtk::RWLockReadLock(lock_);
    }
  }
  ~CachesLock() { qtk::RWLockUnlock(lock_); }
  CachesLock(const CachesLock&) = delete;
  CachesLock& operator=(const CachesLock&) = delete;

 private:
  qtk::RWLock* lock_;
};

}  // namespace

FDHandlerInfo::FDHandlerInfo(std::unique_ptr<HandlerType> handle_in, std::string path_in)
    : handle(std::move(handle_in)), path(std::move(path_in)) {}

FDHandlerInfo::~FDHandlerInfo() = default;

FDHandlerPool::FDHandlerPool() : FDHandlerPool(makeSqliteHandler) {}

// An empty factory falls back to SQLite handlers. Both caches report evictions to this object.
FDHandlerPool::FDHandlerPool(FDHandlerFactory factory)
    : factory_(factory ? std::move(factory) : FDHandlerFactory(makeSqliteHandler)),
      mode1Cache_(kFDHandlerMode1Capacity, this),
      mode2Cache_(kFDHandlerMode2Capacity, this) {
  qtk::RWLockInit(&cachesLock_);
}

FDHandlerPool::~FDHandlerPool() {
  // The caches are emptied here, while closing_ and closingLock_ still exist. Both are declared
  // after the caches and so are destroyed before them, too early for a valueDepreted call from a
  // cache's own destructor.
  mode1Cache_.clear();
  mode2Cache_.clear();
  {
    qtk::AutoLock guard(closingLock_);
    closing_.clear();
  }
  qtk::RWLockDestroy(&cachesLock_);
}

FDHandlerCache* FDHandlerPool::cacheFor(FDHandlerMode mode) {
  if (mode == kFDHandlerModeDefault) return &mode1Cache_;
  if (mode == kFDHandlerModeCloseNow) return &mode2Cache_;
  return nullptr;
}

void FDHandlerPool::useRecord(FDHandlerInfo* record) { record->lock.Lock(); }

// The caller must hold a reference to the record, so that the mutex still exists when it is
// unlocked.
void FDHandlerPool::unUseRecord(FDHandlerInfo* record) {
  record->useCount.fetch_sub(1);
  record->lock.Unlock();
}

HandlerType* FDHandlerPool::findIn(FDHandlerCache* cache, const std::string& path) {
  FDHandlerRecord record;
  {
    CachesLock shared(&cachesLock_, false);
    // A hit also makes the path the most recent. That reordering is covered by the cache's own
    // mutex, so the shared lock is enough here.
    if (cache->usedWeight() == 0 || !cache->get(path, &record) || !record) return nullptr;
    // Counted while the caches cannot change, so that an eviction before
    // this thread has the record's lock finds it in use.
    record->useCount.fetch_add(1);
  }
  useRecord(record.get());
  // The raw pointer outlives the local reference: until the release, either the cache or closing_
  // keeps the record.
  return record->handle.get();
}

HandlerType* FDHandlerPool::getFDHandler(const std::string& path, FDHandlerMode* mode) {
  if (mode == nullptr) return nullptr;
  const FDHandlerMode first = *mode;
  const FDHandlerMode second = first == kFDHandlerModeDefault ? kFDHandlerModeCloseNow : kFDHandlerModeDefault;
  if (cacheFor(first) == nullptr) return nullptr;
  if (HandlerType* handle = findIn(cacheFor(first), path)) return handle;
  // A caller asking for mode 1 may get a handler cached under mode 2. It must then release with
  // the updated *mode, since unUseFDHandler searches just that mode's cache and closing_.
  if (HandlerType* handle = findIn(cacheFor(second), path)) {
    *mode = second;
    return handle;
  }
  return nullptr;
}

HandlerType* FDHandlerPool::createFDHandler(const std::string& path, FDHandlerMode mode) {
  FDHandlerCache* cache = cacheFor(mode);
  if (cache == nullptr) return nullptr;
  FDHandlerRecord record;
  bool created = false;
  {
    CachesLock exclusive(&cachesLock_, true);
    // Looked up again under the exclusive lock, since another thread may have added the path after
    // this caller's getFDHandler missed.
    if (!cache->get(path, &record) || !record) {
      std::unique_ptr<HandlerType> handle = factory_(path, mode);
      if (!handle) return nullptr;
      handle->setMode(mode);
      record = std::make_shared<FDHandlerInfo>(std::move(handle), path);
      // Each handler weighs 1, so the capacity is a number of handlers: with 30 in the mode-1
      // cache, a 31st path evicts the least recent one first.
      cache->put(path, record, 1);
      created = true;
    }
    record->useCount.fetch_add(1);
  }
  useRecord(record.get());
  if (created) record->handle->refreshFileSize();
  return record->handle.get();
}

bool FDHandlerPool::unUseIn(HandlerType* handle, const std::string& path, FDHandlerCache* cache) {
  {
    CachesLock shared(&cachesLock_, false);
    FDHandlerRecord record;
    // The path alone does not identify the record: after an eviction the same path may be cached
    // again with a new handler, and the old one must be released through closing_.
    if (cache->usedWeight() > 0 && cache->get(path, &record) && record && record->handle.get() == handle) {
      // Released while the caches cannot change: an eviction either came
      // before (the record is in the closing list, not here) or comes after
      // this release and closes an idle handler.
      unUseRecord(record.get());
      return true;
    }
  }
  DBL_LOG(data_engine::kDataLogInfo, "", "_unUseFDHander cacheList no found %s",
          handle != nullptr ? handle->getPath().c_str() : path.c_str());
  FDHandlerRecord record;
  {
    qtk::AutoLock guard(closingLock_);
    auto found = std::find_if(closing_.begin(), closing_.end(),
                              [handle](const FDHandlerRecord& r) { return r->handle.get() == handle; });
    if (found != closing_.end()) {
      record = *found;
      // The count still includes this release, so 1 means the last user. With 2, the record stays
      // listed for the thread still waiting on its lock.
      if (record->useCount.load() == 1) closing_.erase(found);
    }
  }
  if (record) {
    unUseRecord(record.get());
    // Dropping the last reference here destroys the record, which closes the handler.
  }
  // A handler that no record of this pool holds is not ours to close or delete.
  return false;
}

bool FDHandlerPool::unUseFDHandler(HandlerType* handle, const std::string& path, FDHandlerMode mode) {
  FDHandlerCache* cache = cacheFor(mode);
  if (cache == nullptr) return false;
  return unUseIn(handle, path, cache);
}

bool FDHandlerPool::removeFDHandler(const std::string& path, FDHandlerMode mode) {
  // Other modes report success too, but their handlers stay cached.
  if (mode != kFDHandlerModeCloseNow) return true;
  CachesLock exclusive(&cachesLock_, true);
  mode2Cache_.remove(path);
  return true;
}

bool FDHandlerPool::clear() {
  CachesLock exclusive(&cachesLock_, true);
  mode1Cache_.clear();
  mode2Cache_.clear();
  return true;
}

// Runs under the evicting cache's lock, so it must not call that cache.
void FDHandlerPool::valueDepreted(const std::string&, const FDHandlerRecord& value) {
  if (!value) return;
  if (value->inUse()) {
    {
      qtk::AutoLock guard(closingLock_);
      closing_.push_back(value);
    }
    DBL_LOG(data_engine::kDataLogInfo, "", "file %s is using while closing db", value->path.c_str());
    return;
  }
  // The cache drops its reference next, which deletes the handler and closes its database.
  if (value->handle) value->handle->close(false);
}

bool FDHandlerPool::setMaxHandlerCount(int32_t count) {
  if (count < kFDHandlerMode2MinCapacity || count > kFDHandlerMode2MaxCapacity) return false;
  // Lowering the limit closes nothing yet. With 100 handlers cached and a limit of 6, the next new
  // mode-2 path evicts 95 and leaves 6 with itself.
  mode2Cache_.setCapacity(count);
  return true;
}

int32_t FDHandlerPool::getMaxHandlerCount() { return mode2Cache_.capacity(); }

bool FDHandlerPool::isCached(const std::string& path, FDHandlerMode mode) {
  FDHandlerCache* cache = cacheFor(mode);
  if (cache == nullptr) return false;
  CachesLock shared(&cachesLock_, false);
  return cache->contains(path);
}

size_t FDHandlerPool::closingCount() {
  qtk::AutoLock guard(closingLock_);
  return closing_.size();
}

}  // namespace fsdata
