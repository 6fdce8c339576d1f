// The tile loader under answers from several threads: four provider threads
// answer the handles while the overlay's thread runs update passes that
// request, poll and cancel; then the loader goes while answers still come.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "OrvoCommon/tile/gl_tile_loader.h"
#include "OrvoCommon/tile/tests/gl_tile_test_provider.h"
#include "platform/tests/wait_until.h"

namespace {

constexpr int32_t kAnswerThreads = 4;
constexpr int32_t kPasses = 200;
constexpr int32_t kTilesPerPass = 16;

TEST(TileLoaderMtTest, ProviderAnswersFromFourThreadsDuringPasses) {
  auto provider = std::make_shared<RecordingTileProvider>();
  auto loader = std::make_unique<OverlayTileLoader>();
  loader->SetProvider(provider);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> answered{0};
  std::vector<std::thread> answerers;
  for (int32_t t = 0; t < kAnswerThreads; ++t) {
    answerers.emplace_back([&, t] {
      size_t next = static_cast<size_t>(t);
      engine_test::Backoff backoff;
      while (!stop.load()) {
        if (next >= provider->Requests()) {
          backoff.Pause();
          continue;
        }
        backoff.Reset();
        provider->Handle(next).OnLoaded(RecordingTileProvider::ImageLayer(), kTileStatusLoaded);
        answered.fetch_add(1);
        next += kAnswerThreads;
      }
    });
  }
  int64_t hits = 0;
  for (int32_t pass = 0; pass < kPasses; ++pass) {
    for (int32_t i = 0; i < kTilesPerPass; ++i) {
      const auto key = TestTileKey(pass % 8 + i, i, 12);
      if (loader->CachedResult(*key) != nullptr) {
        ++hits;
      } else {
        loader->Request(key);
      }
      if (i % 5 == 0) loader->Cancel(key);
    }
  }
  // Every request answered or cancelled: nothing is left pending.
  const int64_t sent = static_cast<int64_t>(provider->Requests());
  engine_test::WaitUntil([&] { return answered.load() >= sent; });
  EXPECT_EQ(0u, loader->PendingCount());
  EXPECT_GT(loader->CachedCount(), 0u);
  // The loader goes while answers of a last pass still arrive.
  for (int32_t i = 0; i < kTilesPerPass; ++i) loader->Request(TestTileKey(100 + i, 0, 12));
  loader.reset();
  engine_test::WaitUntil([&] { return answered.load() >= static_cast<int64_t>(provider->Requests()); });
  stop.store(true);
  for (std::thread& thread : answerers) thread.join();
  (void)hits;
}

}  // namespace
