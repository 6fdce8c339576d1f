// Pack handles used from several threads: concurrent opens of the same and
// of different packs, reads through shared handles, and handles dropped
// while other threads open and evict.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_file.h"
#include "app/pack_file.h"
#include "app/tests/pack_writer.h"
#include "gtest/gtest.h"
#include "qtk/tests/temp_dir.h"

namespace {

// Writes 14 small packs, holds one handle to p0, then lets four threads open, read and drop
// handles through one reader and cache while they also read through the held handle. Wrong or
// missing content is counted in an atomic and checked once the threads have joined. Files, cache
// and reader are declared before the held handle, so they outlive it.
TEST(PackReaderMtTest, ThreadsOpenReadAndDropHandlesTogether) {
  qtk_test::TempDir dir;
  for (int i = 0; i < 14; ++i) {
    ASSERT_TRUE(qtk_test::WriteFile(
        dir.file("p" + std::to_string(i) + ".pack"),
        orvo_app::testing::BuildPack({{"a", "content " + std::to_string(i), orvo_app::kPackEntryLz4}, {"b", "b"}})
            .bytes));
  }
  orvo_app::AppFileService files(dir.path());
  orvo_app::PackCache cache;
  orvo_app::PackReader reader(&files, &cache);
  std::unique_ptr<orvo_app::IPackFile> shared(reader.open("asset://p0.pack"));
  ASSERT_NE(shared, nullptr);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 60; ++round) {
        // The threads start at packs 0, 5, 10 and 1 and step through all 14, so they open
        // different packs at one moment and the same ones at another.
        const int i = (t * 5 + round) % 14;
        std::unique_ptr<orvo_app::IPackFile> pack(reader.open("asset://p" + std::to_string(i) + ".pack"));
        std::unique_ptr<orvo_app::IFileBuffer> bytes(pack ? pack->read("a", nullptr) : nullptr);
        if (!bytes || std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) !=
                          "content " + std::to_string(i)) {
          ++failures;
        }
        std::unique_ptr<orvo_app::IFileBuffer> first(shared->read("a", nullptr));
        // "content 0" has 9 bytes.
        if (!first || first->size() != 9) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LE(cache.size(), 14u);
  EXPECT_NE(cache.get("p0.pack"), nullptr);  // in use all along: never evicted
}

}  // namespace
