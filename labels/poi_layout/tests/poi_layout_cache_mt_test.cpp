/*
 * Runs four builder threads against one cache on a SQLite store while the main thread flushes it.
 * Each builder claims an id, puts a shared layout under it, releases the id and looks it up at
 * once. After the join, the main thread flushes once more and looks up all the ids again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/app_storage.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "labels/poi_layout/tests/poi_layout_fixture.h"
#include "map_data/sqlite/sqlite_blob_storage.h"
#include "qtk/tests/temp_dir.h"

namespace {

class Owner : public orvo_app::IAppStorageOwner {
 public:
  explicit Owner(orvo_app::IAppStorage* s) : storage(s) {}
  orvo_app::IAppStorage* GetStorage() override { return storage; }
  orvo_app::IAppStorage* storage;
};

// Card builds on several threads put, mark and look up layouts while the
// logic thread flushes: every layout put is found afterwards, in memory,
// pending or in the store file.
TEST(PoiLayoutCacheMtTest, BuildsAndFlushesOnSeveralThreadsLoseNoLayout) {
  // The directory, the storage, the owner and the cache each use the one before, and destruction
  // in reverse order keeps that valid.
  qtk_test::TempDir dir("poi-layout-mt");
  data_engine::SqliteBlobStorage storage(dir.path());
  Owner owner(&storage);
  veld::PoiLayoutCache cache(&owner);
  cache.Init(nullptr, "mt");
  cache.SetPersistent(true);
  vitrel::SmartPtr<veld::PoiLayout> layout = poi_layout_test::MakeLayout();

  constexpr int kThreads = 4;
  constexpr uint64_t kPerThread = 120;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> builders;
  for (int t = 0; t < kThreads; ++t) {
    builders.emplace_back([&, t] {
      for (uint64_t i = 0; i < kPerThread; ++i) {
        // With 120 ids per thread the ranges cannot meet: thread 3 uses 3000 to 3119. So no two
        // builders compete for an id.
        const uint64_t id = static_cast<uint64_t>(t) * 1000 + i;
        if (cache.MarkInFlight(id)) {
          cache.Put(id, layout.Get());
          cache.ClearInFlight(id);
        }
        EXPECT_TRUE(cache.Get(id, false));
        cache.TextAdvance(glyph::GlyphCharacter(static_cast<uint16_t>(0x4E00 + i)));
      }
      running.fetch_sub(1);
    });
  }
  while (running.load() > 0) {
    if (cache.NeedsFlush()) cache.Flush();
    std::this_thread::yield();
  }
  // Joining first means that no Put can follow the last flush.
  for (std::thread& b : builders) b.join();
  cache.Flush();
  for (int t = 0; t < kThreads; ++t) {
    for (uint64_t i = 0; i < kPerThread; ++i) {
      EXPECT_TRUE(cache.Get(static_cast<uint64_t>(t) * 1000 + i, false));
    }
  }
}

}  // namespace
