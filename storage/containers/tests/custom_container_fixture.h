// The custom container over a small tree that the container's own tests and
// its users' tests (the log service's file factory) start from: "/r" with
// "mod" (three 100-byte files) and "other" (50 bytes), both limited items,
// cleaned through a stepped executor.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "storage/containers/custom_container.h"
#include "storage/slice_tasks.h"
#include "storage/tests/step_task_target.h"

namespace orvo_app {
namespace testing {

// Tree "/r" with "mod" (three 100-byte files) and "other" (50 bytes).
inline std::unique_ptr<FileNode> CustomTestTree() {
  std::unique_ptr<FileNode> root(new FileNode());
  root->fullPath = "/r";
  root->isDir = 1;
  std::unique_ptr<FileNode> mod(new FileNode());
  mod->name = "mod";
  mod->isDir = 1;
  mod->size = 300;
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<FileNode> file(new FileNode());
    file->name = "f" + std::to_string(i);
    file->size = 100;
    file->modifyTime = 1000 + i;
    mod->addChild(std::move(file));
  }
  root->addChild(std::move(mod));
  std::unique_ptr<FileNode> other(new FileNode());
  other->name = "other";
  other->isDir = 1;
  other->size = 50;
  root->addChild(std::move(other));
  root->size = 350;
  return root;
}

// A cleanable item of `path` limited to `maxSize` bytes.
inline CacheItem CustomTestItem(const char* path, int64_t maxSize) {
  CacheItem c;
  c.path = path;
  c.flags = kCacheItemCleanable;
  c.strategy.flags = kStrategyLimit;
  c.strategy.maxSize = maxSize;
  c.strategy.maxCount = c.strategy.expiredTime = -1;
  c.strategy.minSize = c.strategy.minCount = c.strategy.recentTime = -1;
  return c;
}

struct CustomContainerFixture : ::testing::Test {
  CustomContainerFixture()
      : container("/r", "/x", &executor, queue, CustomCleanStrategy([] { return int64_t{10000}; })) {
    runner.init(&executor);
    container.setCacheItemInfo({CustomTestItem("mod", 150), CustomTestItem("other", 0)});
  }
  StepTarget executor;
  SliceTaskRunner runner;
  DeleteTaskQueue queue{runner};
  CustomContainer container;
  std::unique_ptr<FileNode> root = CustomTestTree();
};

}  // namespace testing
}  // namespace orvo_app
