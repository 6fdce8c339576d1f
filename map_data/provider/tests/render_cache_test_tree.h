// A scanned file tree in memory for the render cache's tests: a root with
// "map/render" below it, directories and files whose sizes add up along
// their ancestors as the storage core's scan totals them.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>

#include "storage/containers/cache_container.h"

namespace data_engine_test {

// The wall clock the render cache tests give the strategy and container.
constexpr int64_t kRenderCacheNowMs = 1700000000000;

class RenderCacheTestTree {
 public:
  explicit RenderCacheTestTree(const std::string& rootPath = "/s") {
    root_.fullPath = rootPath;
    root_.isDir = 1;
    render_ = dir(dir(&root_, "map"), "render");
  }
  orvo_app::FileNode* root() { return &root_; }
  orvo_app::FileNode* render() { return render_; }

  orvo_app::FileNode* dir(orvo_app::FileNode* parent, const std::string& name) {
    auto node = std::make_unique<orvo_app::FileNode>();
    node->name = name;
    node->isDir = 1;
    return parent->addChild(std::move(node));
  }
  // A file of `size` bytes last modified `ageMs` before kRenderCacheNowMs
  // (and read a millisecond earlier).
  orvo_app::FileNode* file(orvo_app::FileNode* parent, const std::string& name, uint64_t size, int64_t ageMs = 1000) {
    auto node = std::make_unique<orvo_app::FileNode>();
    node->name = name;
    node->size = size;
    node->modifyTime = kRenderCacheNowMs - ageMs;
    node->accessTime = kRenderCacheNowMs - ageMs - 1;
    for (orvo_app::FileNode* up = parent; up != nullptr; up = up->parent) up->size += size;
    return parent->addChild(std::move(node));
  }

 private:
  orvo_app::FileNode root_;
  orvo_app::FileNode* render_ = nullptr;
};

}  // namespace data_engine_test
