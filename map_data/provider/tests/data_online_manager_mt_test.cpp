#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/thread_service.h"
#include "app/work_queue.h"
#include "map_data/accessor/data_accessor.h"
#include "map_data/engine/data_registers.h"
#include "map_data/paths/data_ur_file_name_helper.h"
#include "map_data/provider/data_online_manager.h"
#include "map_data/provider/tests/data_online_test_support.h"
#include "map_data/tile/mem_cache_manager.h"
#include "qtk/tests/hold_gate.h"
#include "qtk/tests/temp_dir.h"

namespace {

using online_test::BufferOf;
using online_test::Key;
using online_test::OnlineTestProvider;
using online_test::TakeBytes;
using online_test::WaitFor;
using veld::DataOnlineManagerImp;
using veld::TileDataBuffer;

// Data types 8, 9 and 53 share one store file and one gate; 1 has its own.
constexpr int32_t kGatedTypes[] = {8, 9, 53};
constexpr int32_t kOtherType = 1;
constexpr int kReaders = 4;
constexpr int kClearings = 20;

std::string Payload(int32_t dataType, uint64_t tile) {
  return "tile-" + std::to_string(dataType) + "-" + std::to_string(tile);
}

// Readers and writers of data types behind one gate run while another thread
// deletes their store file again and again: every answer is data that was
// written, nothing, or "updating", never torn bytes, and once the clearings
// stop every tile can be written and read again.
TEST(OnlineManagerGateMtTest, ReadersMeetClearingsOfTheirGate) {
  qtk_test::TempDir dir;
  OnlineTestProvider provider(dir, veld::DATA_SOURCE_SD);
  DataOnlineManagerImp& online = *provider.getDataOnlineManager();

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<int> updating{0};
  std::atomic<int> found{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      uint64_t round = 0;
      while (!stop.load()) {
        const int32_t dataType = r == 0 ? kOtherType : kGatedTypes[round % 3];
        const uint64_t tile = 1 + round % 5;
        ++round;
        TileDataBuffer out;
        const int32_t flag = online.getOnlineTileData(Key(dataType, tile), out, nullptr);
        const std::string bytes = TakeBytes(out);
        if (flag == veld::kTileDataFlagUpdating) {
          ++updating;
        } else if (flag == veld::kTileDataFlagValid) {
          ++found;
          if (bytes != Payload(dataType, tile)) ++bad;
        } else if (flag != veld::kTileDataFlagNothing) {
          ++bad;
        }
        if (flag == veld::kTileDataFlagNothing) {
          std::string payload = Payload(dataType, tile);
          TileDataBuffer in = BufferOf(payload);
          online.addOnlineTileData(Key(dataType, tile), in, nullptr, nullptr);
        }
      }
    });
  }
  std::thread clearer([&] {
    for (int i = 0; i < kClearings; ++i) {
      // Let the readers fill the file between clearings.
      const int before = found.load();
      WaitFor([&] { return found.load() > before; });
      online.removeOnlineDataWithFile(kGatedTypes[0], 0, 0);
    }
  });
  clearer.join();
  stop = true;
  for (std::thread& t : readers) t.join();

  EXPECT_EQ(bad.load(), 0);
  for (int32_t dataType : kGatedTypes) {
    std::string payload = Payload(dataType, 99);
    TileDataBuffer in = BufferOf(payload);
    ASSERT_TRUE(online.addOnlineTileData(Key(dataType, 99), in, nullptr, nullptr));
    TileDataBuffer out;
    ASSERT_EQ(online.getOnlineTileData(Key(dataType, 99), out, nullptr), veld::kTileDataFlagValid);
    EXPECT_EQ(TakeBytes(out), payload);
  }
}

// Batch reads of a tile list while another thread deletes the store file
// and writes the tiles anew, one generation after the other: a batch begun
// after a generation was written never answers with an older one (no
// handle of a deleted file is handed out), and never with torn bytes.
TEST(OnlineManagerBatchMtTest, BatchReadsMeetTheStoreReplaced) {
  qtk_test::TempDir dir;
  OnlineTestProvider provider(dir, veld::DATA_SOURCE_SD);
  DataOnlineManagerImp& online = *provider.getDataOnlineManager();
  constexpr int32_t kType = kGatedTypes[0];
  constexpr uint64_t kTiles = 8;
  constexpr int kGenerations = 30;
  auto payload = [](int generation, uint64_t tile) {
    return "gen-" + std::to_string(generation) + "-tile-" + std::to_string(tile);
  };
  auto writeGeneration = [&](int generation) {
    for (uint64_t tile = 1; tile <= kTiles; ++tile) {
      std::string bytes = payload(generation, tile);
      TileDataBuffer in = BufferOf(bytes);
      ASSERT_TRUE(online.addOnlineTileData(Key(kType, tile), in, nullptr, nullptr));
    }
  };
  writeGeneration(0);

  std::atomic<int> written{0};
  std::atomic<bool> stop{false};
  std::atomic<int> stale{0};
  std::atomic<int> bad{0};
  std::atomic<int> batches{0};
  std::atomic<int> found{0};
  std::thread reader([&] {
    std::vector<veld::OnlineTileRead> tiles(kTiles);
    while (!stop.load()) {
      const int before = written.load();
      for (uint64_t i = 0; i < kTiles; ++i) tiles[i] = veld::OnlineTileRead{i + 1};
      online.getOnlineTileDatas(kType, 0, tiles.data(), tiles.size());
      for (veld::OnlineTileRead& tile : tiles) {
        TileDataBuffer out;
        out.data = tile.data;
        out.size = tile.size;
        const std::string bytes = TakeBytes(out);
        if (tile.flag == veld::kTileDataFlagValid) {
          int generation = -1;
          unsigned long long id = 0;
          if (sscanf(bytes.c_str(), "gen-%d-tile-%llu", &generation, &id) != 2 || id != tile.tileId ||
              bytes != payload(generation, tile.tileId)) {
            ++bad;
          } else if (generation < before) {
            ++stale;
          } else {
            ++found;
          }
        } else if (tile.flag != veld::kTileDataFlagNothing && tile.flag != veld::kTileDataFlagUpdating) {
          ++bad;
        }
      }
      ++batches;
    }
  });
  for (int generation = 1; generation <= kGenerations; ++generation) {
    const int seen = batches.load();
    WaitFor([&] { return batches.load() > seen; });
    online.removeOnlineDataWithFile(kType, 0, 0);
    writeGeneration(generation);
    written.store(generation);
  }
  const int seen = batches.load();
  WaitFor([&] { return batches.load() > seen; });
  stop = true;
  reader.join();
  EXPECT_EQ(stale.load(), 0);
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(found.load(), 0);

  // Once the replacing stops, a batch reads the last generation whole.
  std::vector<veld::OnlineTileRead> tiles(kTiles);
  for (uint64_t i = 0; i < kTiles; ++i) tiles[i] = veld::OnlineTileRead{i + 1};
  online.getOnlineTileDatas(kType, 0, tiles.data(), tiles.size());
  for (veld::OnlineTileRead& tile : tiles) {
    TileDataBuffer out;
    out.data = tile.data;
    out.size = tile.size;
    EXPECT_EQ(tile.flag, veld::kTileDataFlagValid);
    EXPECT_EQ(TakeBytes(out), payload(kGenerations, tile.tileId));
  }
}

// Concurrent clearings of one gate run one after the other, and clearings of
// the whole cache meet tile operations of every data type.
TEST(OnlineManagerGateMtTest, ClearingsOfOneGateTakeTurns) {
  qtk_test::TempDir dir;
  OnlineTestProvider provider(dir, veld::DATA_SOURCE_SD);
  DataOnlineManagerImp& online = *provider.getDataOnlineManager();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    uint64_t tile = 1;
    while (!stop.load()) {
      std::string payload = Payload(kOtherType, tile);
      TileDataBuffer in = BufferOf(payload);
      online.addOnlineTileData(Key(kOtherType, tile), in, nullptr, nullptr);
      TileDataBuffer out;
      online.getOnlineTileData(Key(kOtherType, tile), out, nullptr);
      TakeBytes(out);
      tile = tile % 50 + 1;
    }
  });
  std::vector<std::thread> clearers;
  for (int c = 0; c < 3; ++c) {
    clearers.emplace_back([&, c] {
      for (int i = 0; i < 5; ++i) {
        if (c == 0) {
          online.clearCache();
        } else {
          online.removeOnlineDataWithFile(kOtherType, 0, 0);
        }
      }
    });
  }
  for (std::thread& t : clearers) t.join();
  stop = true;
  writer.join();
  std::string payload = "after";
  TileDataBuffer in = BufferOf(payload);
  ASSERT_TRUE(online.addOnlineTileData(Key(kOtherType, 7), in, nullptr, nullptr));
  TileDataBuffer out;
  ASSERT_EQ(online.getOnlineTileData(Key(kOtherType, 7), out, nullptr), veld::kTileDataFlagValid);
  EXPECT_EQ(TakeBytes(out), "after");
}

// Holds its first call until released; counts the later ones.
class HoldingObserver : public veld::IOnlineUpdateObserver {
 public:
  void beforeUpdate(const veld::TileDataKey&, veld::OnlineAction action) override {
    if (action != veld::ONLINE_ACTION_ADD) return;
    if (!gate.holdFirst()) {
      ++laterCalls;
      return;
    }
    finished = true;
  }
  void afterUpdate(const veld::TileDataKey&, veld::OnlineAction) override {}

  qtk_test::HoldGate gate;
  std::atomic<bool> finished{false};
  std::atomic<int> laterCalls{0};
};

// An observer may go away once its removal returned: the removal waits for
// a call of it that runs on another thread.
TEST(OnlineManagerObserverMtTest, RemovalWaitsForACallOnAnotherThread) {
  qtk_test::TempDir dir;
  OnlineTestProvider provider(dir, veld::DATA_SOURCE_SD);
  DataOnlineManagerImp& online = *provider.getDataOnlineManager();
  constexpr int32_t kSourceType = 8;
  HoldingObserver observer;
  online.addUpdateObserver(&observer, kSourceType);
  std::thread adder([&] {
    std::string payload = "held";
    TileDataBuffer in = BufferOf(payload);
    online.addOnlineTileData(Key(kSourceType, 1), in, nullptr, nullptr);
  });
  observer.gate.waitInside();
  std::atomic<bool> finishedBeforeRemoval{false};
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    online.removeUpdateObserver(&observer, kSourceType);
    finishedBeforeRemoval = observer.finished.load();
    removed = true;
  });
  // Once the observer is off the list, new adds no longer reach it, while
  // its removal still waits for the held call.
  uint64_t tile = 2;
  ASSERT_TRUE(WaitFor([&] {
    const int before = observer.laterCalls.load();
    std::string payload = "later";
    TileDataBuffer in = BufferOf(payload);
    online.addOnlineTileData(Key(kSourceType, tile++), in, nullptr, nullptr);
    return observer.laterCalls.load() == before;
  }));
  EXPECT_FALSE(removed.load());
  observer.gate.release();
  remover.join();
  adder.join();
  EXPECT_TRUE(finishedBeforeRemoval.load());
}

}  // namespace

namespace {

// A write that takes an online position store over its capacity has the
// store shrunk on the data engine's cache thread, to its capacity less the
// discard share: the oldest rows go, the file ends within the capacity.
TEST(OnlineManagerCapacityMtTest, AWriteOverThePositionStoresCapacityShrinksItOnTheCacheThread) {
  qtk_test::TempDir dir;
  OnlineTestProvider provider(dir, veld::DATA_SOURCE_SD);
  constexpr int32_t kPosition = 8;
  constexpr int32_t kCapacity = 64 * 1024;
  ASSERT_TRUE(provider.getMemCacheManager()->setMaxStoreCapacity(kPosition, kCapacity));
  ASSERT_TRUE(provider.getMemCacheManager()->setStoreDiscardRate(kPosition, 0.5f));
  orvo_app::MessageThread thread{"data_map_cache", 0, nullptr};
  data_engine::setDataCacheThread(&thread);
  const std::string row(4096, 'p');
  std::string path;
  bool exists = false;
  provider.getURFileNameHelper()->getURFileName(path, 0, kPosition, exists, false, false, 0, "", false);
  for (uint64_t tile = 1; tile <= 40; ++tile) {
    // While the store shrinks its writes answer "updating" at once: the
    // writer tries again, as the online map data does.
    ASSERT_TRUE(WaitFor([&] {
      std::string bytes = row;
      TileDataBuffer in = BufferOf(bytes);
      return provider.getDataOnlineManager()->addOnlineTileData(Key(kPosition, tile), in, nullptr, nullptr);
    }));
  }
  // The last write is followed by a shrink: wait for the cache thread to have
  // run everything posted so far.
  std::atomic<bool> drained{false};
  ASSERT_TRUE(thread.post(new orvo_app::FunctionTask([&drained] { drained = true; })));
  EXPECT_TRUE(WaitFor([&] { return drained.load(); }));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_LE(st.st_size, kCapacity);
  TileDataBuffer first;
  EXPECT_NE(provider.getDataOnlineManager()->getOnlineTileData(Key(kPosition, 1), first, nullptr),
            veld::kTileDataFlagValid);
  TakeBytes(first);
  TileDataBuffer last;
  EXPECT_EQ(provider.getDataOnlineManager()->getOnlineTileData(Key(kPosition, 40), last, nullptr),
            veld::kTileDataFlagValid);
  TakeBytes(last);
  data_engine::setDataCacheThread(nullptr);
  thread.stop(false);
  thread.join();
}

}  // namespace
