#include "app/file_container.h"

namespace orvo_app {

IFile* FileContainer::getFile(const TraceInfo& trace, const std::string& moduleDir, const std::string& path) {
  if (moduleDir.empty() || pathClimbsOut(path)) return nullptr;
  return new OrvoFile(trace, moduleDir, path);  // handed to the caller, given back through releaseFile
}

std::vector<CacheItem> FileContainer::getManagedCacheItems() {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_;
}

void FileContainer::setCacheItemInfo(const std::vector<CacheItem>& items) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_ = items;
}

std::vector<std::string> FileContainer::getCacheFolders() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> folders;
  for (const CacheItem& item : items_) folders.push_back(item.path);
  return folders;
}

int64_t FileContainer::residentSize(FileNode* root, FileNode* externalRoot) {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t total = 0;
  for (const CacheItem& item : items_) {
    if (FileNode* node = findFileNode(item.external ? externalRoot : root, item.path)) {
      total += static_cast<int64_t>(node->size);
    }
  }
  return total;
}

void FileContainer::clean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                          ICleanCallback* callback) {
  if (callback != nullptr) {
    callback->onClean(sequenceId, taskType, CleanResult::kFinished, residentSize(root, externalRoot));
  }
}

void FileContainer::calculateClean(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                                   ICleanCallback* callback) {
  clean(sequenceId, taskType, root, externalRoot, callback);
}

void FileContainer::gc(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                       IGarbageCollectCallback* callback) {
  if (callback != nullptr) callback->onGarbageCollected(sequenceId, taskType, residentSize(root, externalRoot));
}

void FileContainer::calculateGC(int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                                IGarbageCollectCallback* callback) {
  gc(sequenceId, taskType, root, externalRoot, callback);
}

}  // namespace orvo_app
