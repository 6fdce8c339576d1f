#include "app/storage_manager.h"

#include <algorithm>

namespace orvo_app {

namespace {

class CacheFile : public IFile {
 public:
  explicit CacheFile(std::string path) : path_(std::move(path)) {}
  std::string getAbsPath() const override { return path_; }

 private:
  std::string path_;
};

// A relative path that stays below its directory: not rooted and no ".."
// component.
bool StaysBelow(const std::string& relative) {
  if (!relative.empty() && relative[0] == '/') return false;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (relative.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

StorageManager::StorageManager() = default;
StorageManager::~StorageManager() = default;

void StorageManager::setModuleDirectory(int32_t module, const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = std::find_if(directories_.begin(), directories_.end(),
                            [module](const std::pair<int32_t, std::string>& e) { return e.first == module; });
  if (found != directories_.end()) directories_.erase(found);
  if (!directory.empty()) directories_.emplace_back(module, directory);
}

IFile* StorageManager::createCacheFile(const PathParam& param) {
  if (!StaysBelow(param.path)) return nullptr;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& entry : directories_) {
      if (entry.first == param.module) path = entry.second;
    }
  }
  if (path.empty()) return nullptr;
  if (!param.path.empty()) {
    if (path.back() != '/') path += '/';
    path += param.path;
  }
  return new CacheFile(path);  // handed to the caller, given back through releaseFile
}

void StorageManager::releaseFile(IFile* file) { delete file; }

void StorageManager::registerCacheContainer(ICacheContainer* container) {
  if (container == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(containers_.begin(), containers_.end(), container) == containers_.end()) {
    containers_.push_back(container);
  }
}

bool StorageManager::unregisterCacheContainer(ICacheContainer* container) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = std::find(containers_.begin(), containers_.end(), container);
  if (found == containers_.end()) return false;
  containers_.erase(found);
  return true;
}

std::vector<ICacheContainer*> StorageManager::containers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return containers_;
}

}  // namespace orvo_app
