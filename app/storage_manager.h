// The application layer's storage manager as the modules see it: the cache
// directory of a module, and the registration of cache containers that the
// storage core drives. The host installs it as the file hook of the host hook
// table (qtk::HostHooks::GetFileHook answers it as a void*).
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvo_app {

// A cache container: a module's view of its cache folders, driven by the
// storage core through the container operations.
// Placeholder: only the container type is declared; the clean and garbage
// collection operations of the container contract are not built yet.
class ICacheContainer {
 public:
  virtual ~ICacheContainer() {}
  // Type code 0 to 5; the storage manager hands each container the cache
  // items configured for its type.
  virtual int32_t getContainerType() = 0;
};

// A file or directory handed out by the storage manager; give it back with
// StorageManager::releaseFile.
class IFile {
 public:
  virtual ~IFile() {}
  virtual std::string getAbsPath() const = 0;
};

// Request of a module's cache directory (`path` relative to it; empty = the
// directory itself).
struct PathParam {
  int32_t module = 0;
  int32_t biz = 0;
  std::string path;
  bool external = false;
};

// Placeholder: keeps one cache directory per module as it is given and the
// list of registered containers; scans, cleans and collects nothing.
class StorageManager {
 public:
  StorageManager();
  ~StorageManager();
  StorageManager(const StorageManager&) = delete;
  StorageManager& operator=(const StorageManager&) = delete;

  // Sets the cache directory of `module` (absolute); empty removes it.
  void setModuleDirectory(int32_t module, const std::string& directory);
  // A file object for the module's directory joined with the request's
  // relative path; null when the module has no directory or the relative
  // path is rooted or climbs out of it.
  IFile* createCacheFile(const PathParam& param);
  // Deletes a file object handed out by createCacheFile; null is ignored.
  void releaseFile(IFile* file);

  // Appends the container (not owned); null is ignored, a container already
  // registered stays once.
  void registerCacheContainer(ICacheContainer* container);
  // Removes the container; from then on the storage manager does not call it.
  // True when it was registered.
  bool unregisterCacheContainer(ICacheContainer* container);
  // The registered containers in registration order (a copy).
  std::vector<ICacheContainer*> containers() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<int32_t, std::string>> directories_;
  std::vector<ICacheContainer*> containers_;
};

}  // namespace orvo_app
