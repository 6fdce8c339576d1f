// The open storage record cache used from several threads: writers post
// while readers look up, read and remove, and the store thread appends and
// trims the entry list.
#include <stdlib.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "OrvoEngineOpenAdapter/open_storage/open_storage.h"
#include "gtest/gtest.h"
#include "qtk/tests/temp_dir.h"
#include "qtk/thread/executor.h"

namespace {

// A miss is a normal outcome here, since records may be unwritten, trimmed or removed when a
// reader asks. What must hold is that bytes handed out belong to the key asked for, and that the
// list ends within its limit.
TEST(OpenStorageMtTest, WritersReadersAndTheStoreThreadShareTheEntries) {
  qtk_test::TempDir dir;
  OpenStorage store(kOpenStorageExecutorId + 20);
  OpenStorageConfig config;
  config.version = 1;
  // 80 records are written against a limit of 12, so trimming runs while the readers are busy.
  config.maxCount = 12;
  config.maxRecordSize = 256;
  config.directory = dir.file("records");
  ASSERT_TRUE(store.start(config));

  std::atomic<int> corrupt{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // The payload names its own key, which lets a reader detect bytes of another record.
        const std::string payload = "record " + std::to_string(t * 1000 + i);
        store.write(t * 1000 + i, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
      }
    });
  }
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // Alternates between both writers' keys: i = 4 gives 4, i = 3 gives 1003.
        const int64_t key = (i % 2) * 1000 + i;
        uint64_t length = 0;
        if (uint8_t* bytes = store.read(key, &length)) {
          if (std::string(reinterpret_cast<const char*>(bytes), length) != "record " + std::to_string(key)) ++corrupt;
          free(bytes);
        }
        store.contains(key);
        if (t == 1 && i % 10 == 0) store.remove(key);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::promise<void> drained;
  // Posted after the join, so it runs behind the writes already queued.
  qtk::Scheduler::GetExecutor(store.executorId())->Post(new qtk::FunctionClosure([&] { drained.set_value(); }), 0);
  ASSERT_EQ(drained.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(corrupt.load(), 0);
  EXPECT_LE(store.entries().size(), 12u);
}

}  // namespace
