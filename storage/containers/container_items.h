// The cache items a container is configured with and the two roots their
// paths lie under (the internal one and the external one), as the custom
// and the third-party containers keep them. Not locked: the container that
// holds it guards it with its own lock.
#pragma once

#include <string>
#include <vector>

#include "storage/containers/cache_container.h"

namespace orvo_app {

class ContainerItems {
 public:
  ContainerItems(std::string rootPath, std::string externalRootPath);

  const std::vector<CacheItem>& items() const { return items_; }
  void set(const std::vector<CacheItem>& items) { items_ = items; }
  // The items' paths, in their order.
  std::vector<std::string> folders() const;
  // The root the path of `item` lies under.
  const std::string& rootOf(const CacheItem& item) const { return item.external ? externalRootPath_ : rootPath_; }
  // rootOf(item) + "/" + the item's path.
  std::string absolutePath(const CacheItem& item) const;
  // The node of `item` in the scanned tree of its root; null when the tree
  // has none.
  static FileNode* findNode(FileNode* root, FileNode* externalRoot, const CacheItem& item);

 private:
  std::string rootPath_;
  std::string externalRootPath_;
  std::vector<CacheItem> items_;
};

}  // namespace orvo_app
