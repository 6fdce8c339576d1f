// The application layer's single entry to on-device storage. Modules ask it
// for files, rolling file sets, streams, temporary streams and databases by
// a module token and a path relative to the module's directory; behind it
// sit the storage core, the cache-container manager with its containers and
// the directory manager. The host installs it as the file hook of the host
// hook table (qtk::HostHooks::GetFileHook answers it as a void*).
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/containers/cache_container.h"
#include "storage/containers/cache_container_kinds.h"
#include "storage/roll_files.h"
#include "storage/storage_core.h"
#include "storage/storage_files.h"

namespace orvo_app {

class CacheContainerManager;
class ITaskTarget;
class IDatabase;
class ICustomCleanHandler;
class ICustomCacheItem;
class FolderCacheItem;

// A storage request: `path` relative to the module's directory; `external`
// names the external storage root (passed on to containers only).
struct PathParam {
  int32_t module = 0;
  int32_t biz = 0;
  std::string path;
  bool external = false;
};

// The executors a storage manager runs on.
struct StorageEnvironment {
  ITaskTarget* storageExecutor = nullptr;  // message thread 1: all storage work
  ITaskTarget* secondThread = nullptr;     // message thread 0: given to the core
};

class StorageManager {
 public:
  // Makes the database (type 2), custom (type 4) and other parts' (type 3)
  // containers, in that order, for a root and the storage executor; the
  // storage manager registers them after its file container.
  using ContainerFactory =
      std::function<std::vector<std::unique_ptr<ICacheContainer>>(const std::string& root, ITaskTarget* executor)>;

  static constexpr char kVersion[] = "sdk_11.0.0";

  // Without an environment: no root, no core; containers may still be
  // registered and module directories set (hosts that place them).
  StorageManager();
  // Gives `root` to the space-monitor configuration, creates the core with
  // the container manager (loading the configuration), registers the
  // database container, the file container, the custom container and the
  // other parts' container, and creates the directory manager.
  StorageManager(const std::string& root, const std::string& moduleBase, const StorageEnvironment& environment,
                 const ContainerFactory& containers = ContainerFactory());
  ~StorageManager();
  StorageManager(const StorageManager&) = delete;
  StorageManager& operator=(const StorageManager&) = delete;

  IFile* createPersistFile(const PathParam& param);
  IFile* createCacheFile(const PathParam& param);
  void releaseFile(IFile* file);
  IRollFiles* createRollFiles(const PathParam& param, const IRollFiles::Rule& rule);
  void releaseRollFiles(IRollFiles* files);
  // Opens the file's absolute path with fopen(mode); `error` (may be null)
  // gets 0 or errno, and is left alone for a null file.
  IStream* createFileStream(IFile* file, const char* mode, int* error);
  // Opens "<module dir>/<path>" and unlinks the name at once: the file lives
  // as long as the stream.
  IStream* createTmpStream(const PathParam& param, const char* mode, int* error);
  void releaseStream(IStream* stream);
  IDatabase* getDatabase(const PathParam& param);
  void recycleDatabasePtr(IDatabase* database);
  ICustomCacheItem* createCustomCacheItem(const PathParam& param, ICustomCleanHandler* handler);
  void releaseCustomCacheItem(ICustomCacheItem* item);
  bool reservedQuery() { return false; }
  FolderCacheItem* createFolderCacheItem(const PathParam& param);
  void releaseFolderCacheItem(FolderCacheItem* item);
  // Appends the container (not owned); null is ignored.
  void registerCacheContainer(ICacheContainer* container);
  // Removes the container; from then on no pass calls it. True when it was
  // registered.
  bool unregisterCacheContainer(ICacheContainer* container);
  // Copies path and external flag into `info` and lets the core fill size
  // and times; true also without a core.
  bool getPathSize(const PathParam& param, BizFileInfo* info);
  std::string getCacheModuleRoot(int32_t token);
  std::string getModuleRoot(int32_t token);
  std::string getTestDir();
  std::string getUserDir();
  std::string getDatabasesDir();
  std::string getResourcesDir();
  std::string reservedText() { return std::string(); }
  void setDirValue(const std::string& value);

  // Places a module's directory elsewhere than below the base (absolute;
  // empty removes the override).
  void setModuleDirectory(int32_t module, const std::string& directory);
  // The registered containers in registration order (a copy).
  std::vector<ICacheContainer*> containers() const;
  StorageCore* core() { return core_.get(); }
  CacheContainerManager* containerManager() { return manager_.get(); }

 private:
  std::string moduleDirectory(int32_t module) const;
  ICacheContainer* find(int32_t type) const;

  std::string root_;
  std::string moduleBase_;
  ITaskTarget* executor_ = nullptr;
  std::unique_ptr<CacheContainerManager> manager_;
  std::unique_ptr<StorageCore> core_;
  std::vector<std::unique_ptr<ICacheContainer>> own_;
  std::unique_ptr<OrvoDirManager> dirManager_;
  mutable std::mutex mutex_;
  std::vector<std::pair<int32_t, std::string>> directories_;
  std::string dirValue_;  // kept for the host; nothing reads it
};

}  // namespace orvo_app
