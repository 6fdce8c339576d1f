// The terrain provider's worker pool under load: two threads post while a
// third grows and shrinks the pool; a drain runs every task posted before
// it, and a store read answering on the worker meets a loader that goes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "OrvoCommon/tile/gl_tile_loader.h"
#include "engine/sdk/terrain_tile_provider.h"

namespace {

constexpr int32_t kPoolMtPosts = 500;

TEST(TileWorkerPoolMtTest, PostsFromTwoThreadsWhileThePoolResizesAllRunBeforeTheDrainEnds) {
  auto pool = std::make_unique<TileWorkerPool>(1);
  std::atomic<int32_t> ran{0};
  std::atomic<int32_t> posted{0};
  std::atomic<bool> stopResizing{false};
  std::thread resizer([&] {
    size_t size = 1;
    while (!stopResizing.load()) {
      size = size % 3 + 1;
      pool->Resize(size);
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> posters;
  for (int t = 0; t < 2; ++t) {
    posters.emplace_back([&] {
      for (int i = 0; i < kPoolMtPosts; ++i) {
        if (pool->Post([&](size_t) { ran.fetch_add(1); })) posted.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : posters) thread.join();
  stopResizing.store(true);
  resizer.join();
  pool->Resize(1);  // at least one thread serves the rest
  pool->Stop(true);
  EXPECT_EQ(2 * kPoolMtPosts, posted.load());
  EXPECT_EQ(posted.load(), ran.load());
}

// A host that answers on a thread of its own, after the request returned.
class LateHost : public GLTileProvider {
 public:
  ~LateHost() override {
    for (std::thread& thread : threads_) thread.join();
  }
  int32_t TileWidth() override { return 256; }
  int32_t TileHeight() override { return 256; }
  void RequestTile(const std::shared_ptr<TileRequestKey>&, const TileRequestHandle& handle) override {
    threads_.emplace_back([handle] {
      auto bytes = std::make_shared<RawTileData>();
      bytes->Allocate(4);
      handle.OnLoaded(std::make_shared<TileLayerData>(std::shared_ptr<TileData>(bytes)), kTileStatusLoaded);
    });
  }

 private:
  std::vector<std::thread> threads_;
};

TEST(TerrainProviderMtTest, AnswersFromTheHostsThreadsMeetALoaderThatGoes) {
  auto host = std::make_shared<LateHost>();
  auto sources = std::make_shared<TileSourceList>();
  auto source = std::make_shared<TileSourceRecord>();
  source->values[1] = 3;
  sources->push_back(source);
  auto provider = std::make_shared<TerrainTileProvider>(host, sources, nullptr, nullptr);
  for (int round = 0; round < 20; ++round) {
    auto loader = std::make_unique<OverlayTileLoader>();
    loader->SetProvider(provider);
    for (int32_t i = 0; i < 8; ++i) {
      auto key = std::make_shared<TileRequestKey>();
      key->sourceId = 3;
      key->coord = std::make_shared<TileCoord>(i, round, 12);
      loader->Request(key);
    }
    loader.reset();  // answers still on their way find nothing
  }
  provider.reset();
  host.reset();  // joins the answering threads
  SUCCEED();
}

}  // namespace
