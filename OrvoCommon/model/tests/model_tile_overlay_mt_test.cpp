// The 3D model tile overlay's threads: its "3d_tile" worker against
// Release, destruction and the GL thread's draws, and the host's resource
// answers (on a thread of their own) against overlays that go away.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/model/model_tile_overlay.h"
#include "OrvoCommon/model/tests/model_mt_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "devkit/model_fixture/model_tile_fixture.h"

namespace model_tile_overlay_mt_test {
namespace {

using model_mt_test::Gate;

// The host's resource loading: a request may wait at the gate (the worker
// then holds the overlay's release lock); the callbacks are kept for a
// host thread to answer.
class GatedLoader : public orvo_app::IResourceLoader {
 public:
  int32_t requestAsync(const orvo_app::ResourceRequest& request) override {
    // Waits before taking the lock, so a request held at the gate does not keep other threads from
    // reading callbacks.
    if (gate != nullptr) gate->Enter();
    std::lock_guard<std::mutex> hold(lock);
    callbacks.push_back(request.callback);
    // Returns the value before the increment, so the newest request's id is nextId - 1. The last
    // test relies on this to answer with the right id.
    return nextId++;
  }
  bool loadSync(const orvo_app::ResourceRequest&, orvo_app::ResourceItem*, std::string*) override { return false; }
  int32_t scaleTier() override { return 2; }

  // Null lets requests pass at once. The tests set it before they post the first task, as the
  // worker reads it without a lock.
  Gate* gate = nullptr;
  std::mutex lock;
  std::vector<zrc::MapResourceLoaderCallBack*> callbacks;
  std::atomic<int32_t> nextId{1};
};

// The tests declare the owner before the context and the overlay, so the loader it hands out
// outlives both.
class Owner : public orvo_owner_test::FlatViewOwner {
 public:
  Owner() : FlatViewOwner(orvo_owner_test::FlatView(1e8, 1e8, 64.0)) {}
  orvo_app::IResourceLoader* GetResourceLoader() override { return &loader; }
  GatedLoader loader;
};

std::string ModelTile(const std::string& url) {
  model_fixture::FixtureModelPlacement placement;
  placement.positions = {{120.0, 30.0}};
  return model_fixture::MakeModelUrlTileMessage(url, placement);
}

// The task holds its own copy of the bytes and a share of the tile, so both live as long as the
// task does. The overlay is a bare pointer: its destructor must not finish while such a task runs.
void Post(GL3DModelTileOverlay* overlay, const std::string& bytes, const std::shared_ptr<GL3DModelTile>& tile) {
  overlay->TileLoader().Post([overlay, bytes, tile] { overlay->LoadTileBytes(bytes, tile.get()); });
}

// Waits for the tasks posted so far.
void Drain(GL3DModelTileOverlay* overlay) {
  std::mutex lock;
  std::condition_variable done;
  bool ran = false;
  overlay->TileLoader().Post([&] {
    std::lock_guard<std::mutex> hold(lock);
    ran = true;
    // Notifies with the lock held. The waiter cannot return from Drain, and so destroy the
    // condition variable on its stack, before this call is over.
    done.notify_all();
  });
  std::unique_lock<std::mutex> hold(lock);
  done.wait(hold, [&] { return ran; });
}

TEST(ModelTileOverlayMtTest, ReleaseWaitsForTheRunningTaskAndStopsTheQueuedOnes) {
  Owner owner;
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  Gate gate;
  owner.loader.gate = &gate;
  GL3DModelTileOverlay overlay;
  overlay.SetMapContext(&context);
  auto running = std::make_shared<GL3DModelTile>();
  Post(&overlay, ModelTile("https://m.test/a.glb"), running);
  gate.WaitEntered();  // the task holds the release lock
  std::atomic<bool> released{false};
  std::thread releasing([&] {
    overlay.Release();
    released.store(true);
  });
  // No timing can make this fail while Release waits for the running task: the thread has either
  // not got that far or is blocked on the lock.
  EXPECT_FALSE(released.load());
  // A gate stays open once opened, so later requests through the loader pass straight on.
  gate.Open();
  releasing.join();
  EXPECT_TRUE(running->loaded.load());
  // A task queued behind a busy worker before Release runs after it.
  Gate busy;
  overlay.TileLoader().Post([&busy] { busy.Enter(); });
  auto queued = std::make_shared<GL3DModelTile>();
  Post(&overlay, ModelTile("https://m.test/b.glb"), queued);
  // With the worker held in the busy task, the queued one cannot start before Release. The busy
  // task takes no release lock, so Release returns here without waiting for it.
  busy.WaitEntered();
  overlay.Release();
  busy.Open();
  // The loader still runs tasks after Release. The queued load therefore does get its turn, and
  // only after it can the tile be checked for having stayed untouched.
  Drain(&overlay);
  EXPECT_FALSE(queued->loaded.load());
  EXPECT_TRUE(queued->items.empty());
}

TEST(ModelTileOverlayMtTest, DestructionWaitsForTheRunningTask) {
  Owner owner;
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  Gate gate;
  owner.loader.gate = &gate;
  auto overlay = std::make_unique<GL3DModelTileOverlay>();
  overlay->SetMapContext(&context);
  auto running = std::make_shared<GL3DModelTile>();
  auto queued = std::make_shared<GL3DModelTile>();
  Post(overlay.get(), ModelTile("https://m.test/a.glb"), running);
  Post(overlay.get(), ModelTile("https://m.test/b.glb"), queued);
  gate.WaitEntered();
  // Destruction and the opening of the gate race on purpose, so the queued task may run or be
  // dropped. The test keeps shares of both tiles and can look at them after the overlay is gone.
  std::thread destroying([&] { overlay.reset(); });
  gate.Open();
  destroying.join();
  // The queued task ran or was dropped, never half: its tile is whole.
  EXPECT_TRUE(running->loaded.load());
  EXPECT_EQ(queued->loaded.load(), !queued->items.empty());
}

TEST(ModelTileOverlayMtTest, DrawsCopyTheItemsWhileTheWorkerReplacesThem) {
  Owner owner;
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.UpdateMapState();
  GL3DModelTileOverlay overlay;
  overlay.SetMapContext(&context);
  overlay.ApplyVisibleTiles({std::make_shared<TileCoord>(5, 6, 15)});
  auto tile = std::static_pointer_cast<GL3DModelTile>(overlay.ActiveTiles().front());
  std::vector<model_fixture::FixtureBuilding> buildings = {{120.0, 30.0, 1.0f, 1.0f}};
  // Two messages in one bundle, one with a building and one with a model URL, give the tile two
  // items for each load.
  const std::string bytes = model_fixture::MakeModelTileBundle(
      {model_fixture::MakeBuildingTileMessage(buildings, "3000"), ModelTile("https://m.test/c.glb")});
  constexpr int kLoads = 50;
  for (int i = 0; i < kLoads; ++i) Post(&overlay, bytes, tile);
  while (overlay.TileLoader().Pending() > 0) overlay.DrawTiles();
  // Pending does not count the task that is running, so the loop above can end while the last load
  // is still at work.
  Drain(&overlay);
  overlay.DrawTiles();
  EXPECT_TRUE(tile->loaded.load());
  // Two and not a hundred: each of the 50 loads replaces the items of the one before. The model
  // URL is the same each time, so the cache holds one model.
  EXPECT_EQ(tile->items.size(), 2u);
  EXPECT_EQ(overlay.ModelCacheSize(), 1u);
}

TEST(ModelTileOverlayMtTest, HostAnswersAfterTheOverlayIsGoneReachNothing) {
  Owner owner;
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  constexpr int kRounds = 20;
  // Repeated to let the answer and the destruction meet in different orders. Each round has its
  // own URL, so a model from an earlier round cannot stand in for a new request.
  for (int round = 0; round < kRounds; ++round) {
    auto overlay = std::make_unique<GL3DModelTileOverlay>();
    overlay->SetMapContext(&context);
    overlay->BuildTileItems({ParseModelTile(ModelTile("https://m.test/r" + std::to_string(round) + ".glb"))});
    std::vector<zrc::MapResourceLoaderCallBack*> callbacks;
    {
      // Copied under the lock, so the host thread reads a list of its own. The loader's list grows
      // from round to round, and the last entry belongs to this round's overlay.
      std::lock_guard<std::mutex> hold(owner.loader.lock);
      callbacks = owner.loader.callbacks;
    }
    const int32_t id = owner.loader.nextId.load() - 1;
    // The host answers on its own thread while the overlay goes.
    std::thread host([&callbacks, id] {
      orvo_app::ResourceItem item;
      item.resourceType = kModelResourceType;
      // The host owns this buffer: it is freed on the same thread once OnSuccess has returned, so
      // the callback may not keep the pointer.
      item.data = malloc(4);
      memcpy(item.data, "glb!", 4);
      item.size = 4;
      callbacks.back()->OnSuccess(id, item);
      orvo_app::FreeResourceItemData(&item);
    });
    // Reset before the join, so that the overlay can go before, during or after the answer. The
    // join must still come within the round, as the host thread refers to this round's callbacks.
    overlay.reset();
    host.join();
  }
  // Checked after all rounds: each request has left the registry, whichever side came first.
  EXPECT_EQ(GltfResourceRegistry::Get().LiveRequests(), 0u);
}

}  // namespace
}  // namespace model_tile_overlay_mt_test
