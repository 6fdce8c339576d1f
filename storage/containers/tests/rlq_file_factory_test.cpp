// The storage manager as the log-collection service's file factory: the
// record directory's cleaner receives the custom item's recycle and cancel,
// and its report ends the storage side's collection.
#include "storage/containers/rlq_file_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "storage/containers/custom_container.h"
#include "storage/containers/tests/custom_container_fixture.h"
#include "storage/slice_tasks.h"
#include "storage/storage_manager.h"
#include "storage/tests/container_contract_driver.h"
#include "storage/tests/step_task_target.h"

namespace {

using orvo_app::AnswerCounter;
using orvo_app::CacheItem;
using orvo_app::CollectStrategy;
using orvo_app::CustomContainer;
using orvo_app::FileNode;
using orvo_app::testing::StepTarget;

// The cleaner's side: remembers the requests and answers when told.
struct RecordCleaner : rlq::IRecordCleanHandler {
  void recycle(int64_t sequence, int32_t first, int32_t second, bool oneKey) override {
    calls.push_back({sequence, first, second, oneKey ? 1 : 0});
  }
  void cancel() override { ++cancels; }
  struct Call {
    int64_t sequence;
    int32_t first;
    int32_t second;
    int oneKey;
  };
  std::vector<Call> calls;
  int cancels = 0;
};

using RlqFactoryFixture = orvo_app::testing::CustomContainerFixture;

TEST_F(RlqFactoryFixture, TheCleanerAnswersTheCustomItemsCollection) {
  orvo_app::StorageManager manager;
  manager.registerCacheContainer(&container);
  // Registering hands the container the configured items (none here).
  container.setCacheItemInfo(
      {orvo_app::testing::CustomTestItem("mod", 150), orvo_app::testing::CustomTestItem("other", 0)});
  RecordCleaner cleaner;
  {
    orvo_app::RlqFileFactory factory(&manager);
    rlq::IRecordCacheItem* item = factory.createCustomCacheItem(0, "/r/mod", false, &cleaner);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(1u, factory.itemCount());

    AnswerCounter calc(1, 1);
    container.calculateGC(1, 1, root.get(), nullptr, &calc);
    executor.runAll();
    AnswerCounter gc(2, 1);
    container.gc(2, 1, root.get(), nullptr, &gc);
    ASSERT_EQ(1u, cleaner.calls.size());
    EXPECT_EQ(0, cleaner.calls[0].oneKey);
    executor.runAll();
    EXPECT_EQ(gc.ended(), 0);  // waits for the cleaner's report
    item->onRecycleComplete(cleaner.calls[0].sequence, cleaner.calls[0].first, cleaner.calls[0].second, 200);
    executor.runAll();
    EXPECT_EQ(gc.answers(), 1);

    AnswerCounter clean(3, 1);
    container.clean(3, 1, root.get(), nullptr, &clean);
    EXPECT_TRUE(container.cancelClean(3, 1));
    executor.runAll();
    EXPECT_EQ(1, cleaner.cancels);

    item->close();  // the cleaner goes: the item leaves the container
    EXPECT_EQ(0u, factory.itemCount());
  }
  EXPECT_EQ(nullptr, orvo_app::RlqFileFactory(&manager).createCustomCacheItem(0, "", false, &cleaner));
  manager.unregisterCacheContainer(&container);
}

}  // namespace
