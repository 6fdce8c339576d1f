/*
 * Hands out files, streams, roll files, databases and cache items as raw pointers, each of which
 * goes back through its matching release or recycle call. A file request names a module;
 * moduleDirectory() turns it into a folder, and the path is set below it. Cache files, databases
 * and custom items are passed on to containers looked up by type in the container manager, and a
 * missing container gives null. Size queries go to the core, directory getters to the directory
 * manager. `mutex_` guards the module directories and the directory value.
 */
#include "storage/storage_manager.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "app/storage_log.h"
#include "storage/containers/cache_container_manager.h"
#include "storage/containers/file_container.h"
#include "storage/space_monitor_config.h"

namespace orvo_app {

namespace {

constexpr char kManagerTag[] = "store";

// `path` without trailing separators ("/" stays).
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

// Neither core nor directory manager is made here, so getPathSize() fills in no sizes and the
// directory getters return empty strings.
StorageManager::StorageManager() : manager_(new CacheContainerManager(nullptr)) {
  own_.push_back(std::unique_ptr<ICacheContainer>(new FileContainer()));
  manager_->registerContainer(own_.back().get());
}

StorageManager::StorageManager(const std::string& root, const std::string& moduleBase,
                               const StorageEnvironment& environment, const ContainerFactory& containers)
    : root_(withoutTrailingSlash(root)),
      moduleBase_(withoutTrailingSlash(moduleBase)),
      executor_(environment.storageExecutor) {
  // The order counts: the root path is set before initConfig() loads the configuration, and
  // initConfig() keeps the manager's pointer, so the manager has to exist by then.
  gc_dir_config::SpaceMonitorConfig::instance().setRootPath(root_);
  core_.reset(new StorageCore(root_, root_, kVersion, executor_, environment.secondThread));
  manager_.reset(new CacheContainerManager(executor_));
  core_->initConfig(manager_.get());
  // The database, custom and other parts' containers come from the layer
  // that builds them; the file container sits after the database container.
  std::vector<std::unique_ptr<ICacheContainer>> made;
  if (containers) made = containers(root_, executor_);
  size_t index = 0;
  // Only a database container in first place goes ahead of the file container: {database, custom}
  // is registered as database, file, custom, and {custom} as file, custom. Null entries are
  // dropped.
  if (index < made.size() && made[index] != nullptr && made[index]->getContainerType() == kContainerDatabase) {
    own_.push_back(std::move(made[index++]));
  }
  own_.push_back(std::unique_ptr<ICacheContainer>(new FileContainer()));
  for (; index < made.size(); ++index) {
    if (made[index] != nullptr) own_.push_back(std::move(made[index]));
  }
  for (const std::unique_ptr<ICacheContainer>& container : own_) manager_->registerContainer(container.get());
  // The external root is empty, so the render modules also get their directories below the
  // internal root.
  dirManager_.reset(new OrvoDirManager(root_, std::string()));
}

// Takes the own containers off the manager before the members, and with them the containers, are
// destroyed, so that it keeps no pointers to dead objects. Containers from
// registerCacheContainer() belong to others and are not touched.
StorageManager::~StorageManager() {
  for (const std::unique_ptr<ICacheContainer>& container : own_) manager_->unregisterContainer(container.get());
}

// A folder from setModuleDirectory() wins over the table, also for a module the table has no name
// for. Otherwise base "/data/app" and module 0 give "/data/app/logs". Empty means the module has
// no folder; nothing is created on disk.
std::string StorageManager::moduleDirectory(int32_t module) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : directories_) {
      if (entry.first == module) return entry.second;
    }
  }
  const std::string root = OrvoDirManager::getModuleRoot(module);
  if (root.empty() || moduleBase_.empty()) return std::string();
  return moduleBase_ + "/" + root;
}

ICacheContainer* StorageManager::find(int32_t type) const { return manager_->findContainer(type); }

IFile* StorageManager::createPersistFile(const PathParam& param) {
  storageLog(kStorageLogInfo, kManagerTag, __PRETTY_FUNCTION__, __LINE__,
             "Create file: module %d, biz %d, path %s, external %d ", param.module, param.biz, param.path.c_str(),
             param.external ? 1 : 0);
  // `param.external` only reaches the log line; the folder depends on the module alone.
  const std::string dir = moduleDirectory(param.module);
  if (dir.empty() || pathClimbsOut(param.path)) return nullptr;
  return new OrvoFile(TraceInfo{param.module, param.biz}, dir, param.path);  // given back through releaseFile
}

IFile* StorageManager::createCacheFile(const PathParam& param) {
  storageLog(kStorageLogInfo, kManagerTag, __PRETTY_FUNCTION__, __LINE__,
             "Create cache file: module %d, biz %d, path %s, external %d ", param.module, param.biz, param.path.c_str(),
             param.external ? 1 : 0);
  const std::string dir = moduleDirectory(param.module);
  if (dir.empty()) return nullptr;
  // dynamic_cast of a null pointer gives null, so the one test below covers both a container that
  // is not registered and one of another interface.
  auto* files = dynamic_cast<IFileCacheContainer*>(find(kContainerFile));
  if (files == nullptr) return nullptr;
  return files->getFile(TraceInfo{param.module, param.biz}, dir, param.path);
}

void StorageManager::releaseFile(IFile* file) { delete file; }

IRollFiles* StorageManager::createRollFiles(const PathParam& param, const IRollFiles::Rule& rule) {
  storageLog(kStorageLogInfo, kManagerTag, __PRETTY_FUNCTION__, __LINE__,
             "Create roll file: module %d, biz %d, path %s, external %d ", param.module, param.biz, param.path.c_str(),
             param.external ? 1 : 0);
  const std::string dir = moduleDirectory(param.module);
  if (dir.empty() || pathClimbsOut(param.path)) return nullptr;
  return new RollFiles(TraceInfo{param.module, param.biz}, dir, param.path,
                       rule);  // given back through releaseRollFiles
}

void StorageManager::releaseRollFiles(IRollFiles* files) { delete files; }

// Path and trace are copied, so `file` stays the caller's and may be released before the stream. A
// null `file` or `mode` returns before `error` is touched.
IStream* StorageManager::createFileStream(IFile* file, const char* mode, int* error) {
  if (file == nullptr || mode == nullptr) return nullptr;
  const std::string path = file->getAbsPath();
  storageLog(kStorageLogInfo, kManagerTag, __PRETTY_FUNCTION__, __LINE__, "Create stream %s, module %s", path.c_str(),
             mode);
  if (error != nullptr) *error = 0;
  FILE* handle = fopen(path.c_str(), mode);
  if (handle == nullptr) {
    if (error != nullptr) *error = errno;
    return nullptr;
  }
  return new OrvoStream(file->traceInfo(), path, handle);  // given back through releaseStream
}

// The mode decides what is opened: "w+" creates the file for writing and reading back, while "r"
// needs one that exists, and its name is then removed all the same. Missing parent directories are
// not created.
IStream* StorageManager::createTmpStream(const PathParam& param, const char* mode, int* error) {
  storageLog(kStorageLogInfo, kManagerTag, __PRETTY_FUNCTION__, __LINE__,
             "Create tmp: module %d, biz %d, path %s, external %d ", param.module, param.biz, param.path.c_str(),
             param.external ? 1 : 0);
  const std::string dir = moduleDirectory(param.module);
  if (dir.empty() || mode == nullptr || pathClimbsOut(param.path)) return nullptr;
  const std::string path = dir + "/" + param.path;
  if (error != nullptr) *error = 0;
  FILE* handle = fopen(path.c_str(), mode);
  if (handle == nullptr) {
    if (error != nullptr) *error = errno;
    return nullptr;
  }
  // The name goes at once: the file lives as long as the stream.
  if (unlink(path.c_str()) != 0) {
    // Saved before fclose, which may change errno.
    if (error != nullptr) *error = errno;
    fclose(handle);
    return nullptr;
  }
  return new OrvoStream(TraceInfo{param.module, param.biz}, path, handle);  // given back through releaseStream
}

void StorageManager::releaseStream(IStream* stream) { delete stream; }

IDatabase* StorageManager::getDatabase(const PathParam& param) {
  auto* databases = dynamic_cast<IDatabaseCacheContainer*>(find(kContainerDatabase));
  return databases != nullptr ? databases->getDatabase(param.path.c_str(), param.external) : nullptr;
}

// The database goes back to the container that gave it rather than being deleted here; without
// that container the call does nothing.
void StorageManager::recycleDatabasePtr(IDatabase* database) {
  if (auto* databases = dynamic_cast<IDatabaseCacheContainer*>(find(kContainerDatabase))) {
    databases->recycleDatabasePtr(database);
  }
}

ICustomCacheItem* StorageManager::createCustomCacheItem(const PathParam& param, ICustomCleanHandler* handler) {
  auto* custom = dynamic_cast<ICustomCacheContainer*>(find(kContainerCustom));
  return custom != nullptr ? custom->createCustomCacheItem(param.module, param.external, param.path.c_str(), handler)
                           : nullptr;
}

void StorageManager::releaseCustomCacheItem(ICustomCacheItem* item) {
  if (auto* custom = dynamic_cast<ICustomCacheContainer*>(find(kContainerCustom))) custom->releaseCustomCacheItem(item);
}

FolderCacheItem* StorageManager::createFolderCacheItem(const PathParam& param) {
  auto* custom = dynamic_cast<ICustomCacheContainer*>(find(kContainerCustom));
  return custom != nullptr ? custom->createFolderCacheItem(param.module, param.external, param.path.c_str()) : nullptr;
}

void StorageManager::releaseFolderCacheItem(FolderCacheItem* item) {
  if (auto* custom = dynamic_cast<ICustomCacheContainer*>(find(kContainerCustom))) custom->releaseFolderCacheItem(item);
}

void StorageManager::registerCacheContainer(ICacheContainer* container) {
  if (container == nullptr) return;
  // A module's second registration of the same container is ignored, so a
  // pass never serves it twice.
  std::vector<ICacheContainer*> listed = manager_->containers();
  if (std::find(listed.begin(), listed.end(), container) != listed.end()) return;
  manager_->registerContainer(container);
}

bool StorageManager::unregisterCacheContainer(ICacheContainer* container) {
  return manager_->unregisterContainer(container);
}

std::vector<ICacheContainer*> StorageManager::containers() const {
  std::vector<ICacheContainer*> all = manager_->containers();
  // The storage manager's own containers are not the modules' registrations.
  all.erase(std::remove_if(all.begin(), all.end(),
                           [this](ICacheContainer* c) {
                             // Compares addresses with own_, and remove_if keeps the order of the
                             // rest: with own containers D and F, a list D, F, A, B gives A, B.
                             return std::any_of(
                                 own_.begin(), own_.end(),
                                 [c](const std::unique_ptr<ICacheContainer>& o) { return o.get() == c; });
                           }),
            all.end());
  return all;
}

// Returns true in every case, so the result says nothing about the size. The core reads path and
// external from `info`, which is why they are set first.
bool StorageManager::getPathSize(const PathParam& param, BizFileInfo* info) {
  if (info == nullptr) return true;
  info->path = param.path;
  info->external = param.external;
  if (core_ != nullptr) core_->getPathSize(info);
  return true;
}

// Unlike moduleDirectory(), this creates the directory, and below the storage root's cache folder
// rather than the module base; a folder given through setModuleDirectory() has no effect on it.
std::string StorageManager::getCacheModuleRoot(int32_t token) {
  return dirManager_ != nullptr ? dirManager_->ensureModuleCacheRootExists(token) : std::string();
}

std::string StorageManager::getModuleRoot(int32_t token) {
  return dirManager_ != nullptr ? dirManager_->ensureModuleRootExists(token) : std::string();
}

std::string StorageManager::getTestDir() {
  return dirManager_ != nullptr ? dirManager_->ensureTestDirExists() : std::string();
}

std::string StorageManager::getUserDir() {
  return dirManager_ != nullptr ? dirManager_->ensureUserDirExists() : std::string();
}

std::string StorageManager::getDatabasesDir() {
  return dirManager_ != nullptr ? dirManager_->ensureDatabasesDirExists() : std::string();
}

std::string StorageManager::getResourcesDir() {
  return dirManager_ != nullptr ? dirManager_->ensureResourcesDirExists() : std::string();
}

void StorageManager::setDirValue(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  dirValue_ = value;
}

// Keeps at most one entry per module: a second call for module 3 replaces the first, and an empty
// directory only removes the entry, so moduleDirectory() falls back to the table.
void StorageManager::setModuleDirectory(int32_t module, const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = std::find_if(directories_.begin(), directories_.end(),
                            [module](const std::pair<int32_t, std::string>& e) { return e.first == module; });
  if (found != directories_.end()) directories_.erase(found);
  if (!directory.empty()) directories_.emplace_back(module, directory);
}

}  // namespace orvo_app
