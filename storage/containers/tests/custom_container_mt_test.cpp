/*
 * Runs the custom container against a real message thread instead of a stepped executor. The
 * handler answers from within the request, and the contract driver puts the container through five
 * rounds on the same tree.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/thread_service.h"
#include "storage/containers/custom_container.h"
#include "storage/tests/container_contract_driver.h"

namespace {

// Answers every recycle at once, from the calling thread.
struct EagerHandler : orvo_app::ICustomCleanHandler {
  // Answering here means that the item receives its completion while the call that asked for it is
  // still on the stack.
  void recycle(int64_t s, int32_t t, int32_t cleanId, bool, orvo_app::CollectStrategy,
               const std::list<orvo_app::BizFileInfo>&) override {
    if (item != nullptr) item->onRecycleComplete(s, t, cleanId, 100, {});
  }
  void cancelRecycle(int64_t, int32_t, int32_t) override {}
  // Filled in after the item is made, because the handler has to exist first; until then a request
  // goes unanswered.
  orvo_app::ICustomCacheItem* item = nullptr;
};

TEST(CustomContainerMtTest, TheDriverSeesEveryPassAnsweredOnceFromTheStorageThread) {
  orvo_app::MessageThread storage("custom_mt", 0, nullptr);
  std::unique_ptr<orvo_app::FileNode> root(new orvo_app::FileNode());
  root->fullPath = "/r";
  root->isDir = 1;
  std::unique_ptr<orvo_app::FileNode> mod(new orvo_app::FileNode());
  mod->name = "mod";
  mod->isDir = 1;
  mod->size = 200;
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<orvo_app::FileNode> file(new orvo_app::FileNode());
    file->name = "f" + std::to_string(i);
    file->size = 100;
    file->modifyTime = 1000;
    mod->addChild(std::move(file));
  }
  root->addChild(std::move(mod));
  {
    orvo_app::CustomContainer container("/r", "", &storage, orvo_app::DeleteTaskQueue::instance(),
                                        orvo_app::CustomCleanStrategy([] { return int64_t{10000}; }));
    orvo_app::CacheItem item;
    item.path = "mod";
    item.flags = orvo_app::kCacheItemCleanable;
    item.strategy.flags = orvo_app::kStrategyLimit;
    // A maximum of 0 makes both files candidates, so the handler has something to be asked about.
    item.strategy.maxSize = 0;
    item.strategy.maxCount = item.strategy.expiredTime = -1;
    item.strategy.minSize = item.strategy.minCount = item.strategy.recentTime = -1;
    container.setCacheItemInfo({item});
    EagerHandler handler;
    orvo_app::ICustomCacheItem* custom = container.createCustomCacheItem(7, false, "/r/mod", &handler);
    handler.item = custom;
    for (int round = 0; round < 5; ++round) orvo_app::DriveContainerContract(&container, root.get(), nullptr);
    // The thread is stopped and joined before the item is released, so no task on it can still
    // reach the item, the handler or the container.
    storage.stop(false);
    storage.join();
    container.releaseCustomCacheItem(custom);
  }
}

}  // namespace
