#include "storage/containers/container_items.h"

#include <utility>

namespace orvo_app {

ContainerItems::ContainerItems(std::string rootPath, std::string externalRootPath)
    : rootPath_(std::move(rootPath)), externalRootPath_(std::move(externalRootPath)) {}

std::vector<std::string> ContainerItems::folders() const {
  std::vector<std::string> folders;
  for (const CacheItem& item : items_) folders.push_back(item.path);
  return folders;
}

std::string ContainerItems::absolutePath(const CacheItem& item) const { return rootOf(item) + "/" + item.path; }

FileNode* ContainerItems::findNode(FileNode* root, FileNode* externalRoot, const CacheItem& item) {
  return findFileNode(item.external ? externalRoot : root, item.path);
}

}  // namespace orvo_app
