// The kinds of cache container the storage manager registers and hands out:
// files (type 1), databases (type 2) and custom items (type 4).
#pragma once

#include <stdint.h>

#include <string>

#include "storage/containers/cache_container.h"
#include "storage/storage_files.h"

namespace orvo_app {

class IDatabase;
class ICustomCleanHandler;
class ICustomCacheItem;
class FolderCacheItem;

// A container of cached files (type 1): hands out the files it looks after.
class IFileCacheContainer : public ICacheContainer {
 public:
  virtual IFile* getFile(const TraceInfo& trace, const std::string& moduleDir, const std::string& path) = 0;
};

// The database container (type 2).
class IDatabaseCacheContainer : public ICacheContainer {
 public:
  virtual IDatabase* getDatabase(const char* path, bool external) = 0;
  virtual void recycleDatabasePtr(IDatabase* database) = 0;
};

// The custom container (type 4).
class ICustomCacheContainer : public ICacheContainer {
 public:
  virtual ICustomCacheItem* createCustomCacheItem(int32_t module, bool external, const char* path,
                                                  ICustomCleanHandler* handler) = 0;
  virtual void releaseCustomCacheItem(ICustomCacheItem* item) = 0;
  virtual FolderCacheItem* createFolderCacheItem(int32_t module, bool external, const char* path) = 0;
  virtual void releaseFolderCacheItem(FolderCacheItem* item) = 0;
};

}  // namespace orvo_app
