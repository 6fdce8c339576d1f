// The pool of open store handlers of the blob disk storage: two
// least-recently-used caches of handlers keyed by file path, one per handle
// mode (mode 1: up to 30, mode 2: up to 250, adjustable 6..250). The pool
// makes each handler a one-thread-at-a-time resource (a recursive lock held
// from acquisition to release) and closes a handler that falls out of its
// cache only when nobody uses it; one evicted while in use waits in the
// closing list and is closed by the release that ends its last use.
//
// A user acquires with getFDHandler, else createFDHandler, and releases
// with unUseFDHandler exactly once per acquisition, from the same thread.
// The pool must outlive every acquisition.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "map_data/sqlite/storage_handler.h"
#include "map_data/store/lru_cache.h"
#include "qtk/lock.h"

namespace fsdata {

using HandlerType = IDataStorageHandler;

constexpr int32_t kFDHandlerMode1Capacity = 30;
constexpr int32_t kFDHandlerMode2Capacity = 250;
constexpr int32_t kFDHandlerMode2MinCapacity = 6;
constexpr int32_t kFDHandlerMode2MaxCapacity = 250;

// One cached handler and the state of its use.
struct FDHandlerInfo {
  FDHandlerInfo(std::unique_ptr<HandlerType> handle, std::string path);
  ~FDHandlerInfo();
  FDHandlerInfo(const FDHandlerInfo&) = delete;
  FDHandlerInfo& operator=(const FDHandlerInfo&) = delete;

  bool inUse() const { return useCount.load() > 0; }

  std::unique_ptr<HandlerType> handle;  // deleting it closes its database
  std::string path;
  // Outstanding acquisitions, counted from the moment a user found the
  // record (before it waits for the lock), so that an eviction in between
  // sees the record as in use.
  std::atomic<int32_t> useCount{0};
  qtk::Mutex lock;  // held from acquisition to release (recursive)
};

using FDHandlerRecord = std::shared_ptr<FDHandlerInfo>;
using FDHandlerCache = LRUCache<std::string, FDHandlerRecord>;

// Makes a new, unopened handler for a path and a mode.
using FDHandlerFactory = std::function<std::unique_ptr<HandlerType>(const std::string& path, FDHandlerMode mode)>;

class FDHandlerPool : public LRUCacheListener<std::string, FDHandlerRecord> {
 public:
  // Handlers are SqliteStorageHandler objects unless a factory is given.
  FDHandlerPool();
  explicit FDHandlerPool(FDHandlerFactory factory);
  // Clears the mode-1 cache, then the mode-2 cache, then the closing list.
  ~FDHandlerPool() override;
  FDHandlerPool(const FDHandlerPool&) = delete;
  FDHandlerPool& operator=(const FDHandlerPool&) = delete;

  // The path's handler, acquired, or none. Searches the mode's cache, then
  // the other one; *mode becomes the mode of the cache it was found in.
  // May wait while another thread uses the handler.
  HandlerType* getFDHandler(const std::string& path, FDHandlerMode* mode);
  // A handler for the path, acquired and cached (a new, unopened one unless
  // another thread made it meanwhile); none for a mode other than 1 or 2.
  HandlerType* createFDHandler(const std::string& path, FDHandlerMode mode);
  // Releases one acquisition. True when the handler was found in its cache;
  // false otherwise (then it is released through the closing list).
  bool unUseFDHandler(HandlerType* handle, const std::string& path, FDHandlerMode mode);
  // Mode 2: drops the path from the mode-2 cache. Always true.
  bool removeFDHandler(const std::string& path, FDHandlerMode mode);
  // Drops every entry of both caches. Always true.
  bool clear();

  void valueDepreted(const std::string& key, const FDHandlerRecord& value) override;

  // The mode-2 capacity: accepted when 6..250 inclusive.
  bool setMaxHandlerCount(int32_t count);
  int32_t getMaxHandlerCount();

  // Whether the cache of a mode holds the path (recency unchanged).
  bool isCached(const std::string& path, FDHandlerMode mode);
  // Records evicted while in use and not yet released.
  size_t closingCount();

 private:
  FDHandlerCache* cacheFor(FDHandlerMode mode);
  HandlerType* findIn(FDHandlerCache* cache, const std::string& path);
  bool unUseIn(HandlerType* handle, const std::string& path, FDHandlerCache* cache);
  static void useRecord(FDHandlerInfo* record);
  static void unUseRecord(FDHandlerInfo* record);

  FDHandlerFactory factory_;
  FDHandlerCache mode1Cache_;
  FDHandlerCache mode2Cache_;
  std::list<FDHandlerRecord> closing_;
  qtk::RWLock cachesLock_;
  qtk::Mutex closingLock_;
};

}  // namespace fsdata
