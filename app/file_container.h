// The container of cached files (type 1): hands out the files that modules
// keep in their cache directories.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/storage_manager.h"

namespace orvo_app {

// Placeholder: hands out files below a module directory and answers every
// pass at once with the total size of its items' nodes; deletes nothing yet.
class FileContainer : public IFileCacheContainer {
 public:
  FileContainer() = default;

  // Null when `path` is rooted or climbs out of `moduleDir`.
  IFile* getFile(const TraceInfo& trace, const std::string& moduleDir, const std::string& path) override;

  int32_t getContainerType() override { return kContainerFile; }
  std::vector<CacheItem> getManagedCacheItems() override;
  void setCacheItemInfo(const std::vector<CacheItem>& items) override;
  void clean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
             ICleanCallback* callback) override;
  bool cancelClean(int64_t, int32_t) override { return false; }
  void calculateClean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                      ICleanCallback* callback) override;
  bool cancelCalculateClean(int64_t, int32_t) override { return false; }
  void gc(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
          IGarbageCollectCallback* callback) override;
  bool cancelGc(int64_t, int32_t) override { return false; }
  void calculateGC(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                   IGarbageCollectCallback* callback) override;
  bool cancelCalculateGC(int64_t, int32_t) override { return false; }
  std::vector<std::string> getCacheFolders() override;

 private:
  int64_t residentSize(FileNode* root, FileNode* externalRoot);

  std::mutex mutex_;
  std::vector<CacheItem> items_;
};

}  // namespace orvo_app
