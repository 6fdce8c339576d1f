#include "OrvoCommon/labels/tile_label_loader.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "OrvoCommon/labels/tests/label_list_support.h"

namespace orvo_common {
namespace {

// Queues tasks and runs them when the test says so.
class FakeWorker : public TileLabelWorker {
 public:
  bool Post(std::function<void()> task) override {
    if (refuse) return false;
    tasks.push_back(std::move(task));
    return true;
  }
  void RunAll() {
    while (!tasks.empty()) {
      std::function<void()> task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
  std::deque<std::function<void()>> tasks;
  bool refuse = false;
};

// A tile's label data: named labels per key; keys it has no data for are
// not available.
class FakeDataEngine : public TileLabelDataEngine {
 public:
  TileLabelAdminCodes* adminCodes() override { return nullptr; }
  bool readTileLabels(qtk::GridKey key, float zoom, TileLabelCollector* collector) override {
    reads[key] += 1;
    zooms.push_back(zoom);
    auto it = names.find(key);
    if (it == names.end()) return false;
    for (const char* name : it->second) {
      TileLabelListGroup group;
      group.items.resize(1);
      group.items[0].name = name;
      collector->collectLabelList(LabelListOf({&group}));
    }
    return true;
  }
  std::map<qtk::GridKey, std::vector<const char*>> names;
  std::map<qtk::GridKey, int> reads;
  std::vector<float> zooms;
};

class FixedZoom : public TileLabelZoomSource {
 public:
  float currentZoom() const override { return 14.7f; }
};

const qtk::GridKey kTile = qtk::MakeGridKey(15, 100, 200);

struct LoaderFixture {
  std::shared_ptr<FakeWorker> worker = std::make_shared<FakeWorker>();
  std::shared_ptr<FakeDataEngine> data = std::make_shared<FakeDataEngine>();
  std::shared_ptr<TileLabelLoader> loader = TileLabelLoader::create(data, worker, kTileLabelCacheCapacity);

  int32_t request(qtk::GridKey key, TileLabelList* labels = nullptr) {
    int32_t status = -1;
    TileLabelList ignored;
    loader->requestTileLabels(key, &status, labels != nullptr ? labels : &ignored);
    return status;
  }
};

TEST(TileLabelLoaderTest, FirstRequestPendingThenLabels) {
  LoaderFixture f;
  f.data->names[kTile] = {"a", "b"};
  f.loader->setZoomSource(std::make_shared<FixedZoom>());
  EXPECT_EQ(f.request(kTile), kTileLabelStatusPending);
  EXPECT_EQ(f.request(kTile), kTileLabelStatusPending);
  EXPECT_EQ(f.worker->tasks.size(), 1u);  // a tile queued queues nothing more
  f.worker->RunAll();
  TileLabelList labels;
  EXPECT_EQ(f.request(kTile, &labels), kTileLabelStatusReady);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0]->name, "a");
  EXPECT_EQ(f.data->reads[kTile], 1);
  EXPECT_EQ(f.data->zooms, std::vector<float>{14.0f});  // the whole zoom
  EXPECT_TRUE(f.worker->tasks.empty());
}

TEST(TileLabelLoaderTest, TilesWithoutLabelsAndUnavailableTiles) {
  LoaderFixture f;
  const qtk::GridKey emptyTile = qtk::MakeGridKey(15, 1, 1);
  const qtk::GridKey missingTile = qtk::MakeGridKey(15, 2, 2);
  f.data->names[emptyTile] = {};
  EXPECT_EQ(f.request(emptyTile), kTileLabelStatusPending);
  EXPECT_EQ(f.request(missingTile), kTileLabelStatusPending);
  f.worker->RunAll();
  // A tile read without labels is cached as an empty list.
  TileLabelList labels;
  EXPECT_EQ(f.request(emptyTile, &labels), kTileLabelStatusReady);
  EXPECT_TRUE(labels.empty());
  // A tile whose data is not there yet is asked again.
  EXPECT_EQ(f.request(missingTile), kTileLabelStatusPending);
  EXPECT_EQ(f.worker->tasks.size(), 1u);
  f.worker->RunAll();
  EXPECT_EQ(f.data->reads[emptyTile], 1);
  EXPECT_EQ(f.data->reads[missingTile], 2);
}

TEST(TileLabelLoaderTest, NoDataEngineOrRefusedTask) {
  auto worker = std::make_shared<FakeWorker>();
  auto loader = TileLabelLoader::create(nullptr, worker, kTileLabelCacheCapacity);
  int32_t status = -1;
  TileLabelList labels;
  loader->requestTileLabels(kTile, &status, &labels);
  EXPECT_EQ(status, kTileLabelStatusPending);
  EXPECT_TRUE(worker->tasks.empty());

  // A task the worker refused does not leave the tile marked as loading.
  LoaderFixture f;
  f.data->names[kTile] = {"a"};
  f.worker->refuse = true;
  EXPECT_EQ(f.request(kTile), kTileLabelStatusPending);
  f.worker->refuse = false;
  EXPECT_EQ(f.request(kTile), kTileLabelStatusPending);
  f.worker->RunAll();
  EXPECT_EQ(f.request(kTile), kTileLabelStatusReady);

  // The loader does not keep the engine's worker alive.
  LoaderFixture gone;
  std::weak_ptr<FakeWorker> weakWorker = gone.worker;
  gone.worker.reset();
  EXPECT_TRUE(weakWorker.expired());
  EXPECT_EQ(gone.request(kTile), kTileLabelStatusPending);
  EXPECT_TRUE(gone.data->reads.empty());
}

// Queued tasks hold the loader weakly: destroyed first, they do nothing.
TEST(TileLabelLoaderTest, TasksOfADestroyedLoaderDoNothing) {
  LoaderFixture f;
  f.data->names[kTile] = {"a"};
  f.request(kTile);
  f.request(qtk::MakeGridKey(15, 7, 7));
  std::weak_ptr<TileLabelLoader> weak = f.loader;
  f.loader.reset();
  EXPECT_TRUE(weak.expired());
  f.worker->RunAll();
  EXPECT_TRUE(f.data->reads.empty());
}

TileLabelList oneLabel(int64_t id) {
  auto label = std::make_shared<TileLabel>();
  label->poiId = id;
  return {label};
}

TEST(TileLabelCacheTest, EvictsLazilyLeastRecentFirst) {
  TileLabelCache cache(64);
  for (int64_t i = 0; i < 127; ++i) cache.put(static_cast<qtk::GridKey>(i), oneLabel(i));
  EXPECT_EQ(cache.size(), 127u);
  TileLabelList kept;
  ASSERT_TRUE(cache.get(0, &kept));  // the oldest becomes the most recent
  cache.put(0, oneLabel(1000));      // a replacement adds no entry
  EXPECT_EQ(cache.size(), 127u);
  cache.put(127, oneLabel(127));
  EXPECT_EQ(cache.size(), 64u);
  TileLabelList labels;
  ASSERT_TRUE(cache.get(0, &labels));
  EXPECT_EQ(labels[0]->poiId, 1000);
  EXPECT_EQ(kept[0]->poiId, 0);  // a caller's copy outlives its entry
  EXPECT_FALSE(cache.get(1, &labels));
  EXPECT_FALSE(cache.get(64, &labels));
  EXPECT_TRUE(cache.get(65, &labels));
  EXPECT_TRUE(cache.get(127, &labels));
}

// Keys that share their low 32 bits are different tiles.
TEST(TileLabelCacheTest, KeyedByTheWholeKey) {
  TileLabelCache cache(4);
  const qtk::GridKey a = qtk::MakeGridKey(15, 3, 0);
  const qtk::GridKey b = qtk::MakeGridKey(14, 3, 0);
  ASSERT_EQ(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
  cache.put(a, oneLabel(1));
  TileLabelList labels;
  EXPECT_FALSE(cache.get(b, &labels));
  cache.put(b, oneLabel(2));
  ASSERT_TRUE(cache.get(a, &labels));
  EXPECT_EQ(labels[0]->poiId, 1);
}

}  // namespace
}  // namespace orvo_common
