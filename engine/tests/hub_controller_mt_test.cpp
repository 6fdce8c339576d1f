// The controller hub under threads: view entries looked up from other
// threads while maps come and go, and engines registering at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/resource_request.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_interfaces.h"
#include "engine/orvo_task_queue.h"
#include "engine/tests/engine_callback_fakes.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/view/map_view.h"
#include "platform/tests/wait_until.h"

namespace {

constexpr int32_t kHubMtCycles = 12;
constexpr int32_t kHubMtEngines = 3;

EngineFrameRecord HubMtFrame(int32_t engineId) {
  EngineFrameRecord record;
  record.engineId = engineId;
  record.viewWidth = 32;
  record.viewHeight = 32;
  record.screenWidth = 32;
  record.screenHeight = 32;
  return record;
}

TEST(HubControllerMtTest, EntriesAreFoundWhileMapsComeAndGo) {
  veld::maptest::MapLogCapture log;
  OrvoControllerHub hub;
  ASSERT_TRUE(hub.getController()->initialize(veld::MapEnv()));
  EngineInitRecord device;
  device.deviceThreadMode = 1;
  ASSERT_EQ(0, hub.allocateDevice(device));

  std::atomic<bool> done{false};
  std::atomic<int64_t> seen{0};
  std::atomic<int32_t> readersUp{0};
  std::vector<std::thread> readers;
  for (int32_t r = 0; r < 2; ++r) {
    readers.emplace_back([&hub, &done, &seen, &readersUp]() {
      readersUp.fetch_add(1);
      while (!done.load()) {
        for (int32_t id = 1; id <= kHubMtEngines; ++id) {
          // The map itself is what these threads share; an entry found
          // belongs to its engine, which may delete it at any time after
          // the look-up, so it is not used here.
          if (hub.findEntry(id) != nullptr) seen.fetch_add(1);
          hub.findMapState(id);
        }
        EXPECT_LE(hub.entryCount(), static_cast<size_t>(kHubMtEngines));
      }
    });
  }
  // The host side, which creates and destroys maps one at a time: each
  // engine makes its view and takes it away again; an entry is deleted
  // only after the hub let go of it.
  std::vector<std::thread> engines;
  engines.emplace_back([&hub, &seen, &readersUp]() {
    // The readers run before the first map comes, and the cycles go on
    // (within a bound) until one of them found an entry, so that a loaded
    // machine that starts the readers late still has them overlap.
    engine_test::WaitUntil([&] { return readersUp.load() >= 2; });
    for (int32_t cycle = 0; cycle < kHubMtCycles || (seen.load() == 0 && cycle < 100 * kHubMtCycles); ++cycle) {
      std::vector<std::unique_ptr<veld::MapViewEntry>> entries;
      for (int32_t id = 1; id <= kHubMtEngines; ++id) {
        entries.emplace_back(hub.createMapView(0, nullptr, HubMtFrame(id)));
        ASSERT_NE(nullptr, entries.back());
        EXPECT_EQ(entries.back().get(), hub.findEntry(id));
      }
      for (auto& entry : entries) {
        const int32_t id = entry->getEngineId();
        EXPECT_TRUE(hub.destroyMapView(entry.get()));
        EXPECT_EQ(nullptr, hub.findEntry(id));
      }
    }
  });
  for (std::thread& engine : engines) engine.join();
  done.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(0u, hub.entryCount());
  EXPECT_GT(seen.load(), 0);
}

// Maps made at the same time on their own devices: one of them, and only
// one, is the hub's main view, in every round. The devices run their work
// through queues of this thread, drained once the maps are gone.
TEST(HubControllerMtTest, OfViewsMadeTogetherExactlyOneIsTheMainView) {
  veld::maptest::MapLogCapture log;
  OrvoControllerHub hub;
  ASSERT_TRUE(hub.getController()->initialize(veld::MapEnv()));
  std::vector<std::unique_ptr<OrvoFunctionTaskQueue>> queues;
  for (int32_t d = 0; d < kHubMtEngines; ++d) {
    queues.push_back(std::make_unique<OrvoFunctionTaskQueue>());
    EngineInitRecord device;
    device.deviceThreadMode = 2;
    device.threadProxy = queues.back().get();
    device.threadId = orvo_app::GetMessageThreadFactory()->currentThreadId();
    ASSERT_EQ(d, hub.allocateDevice(device));
  }
  auto drain = [&queues]() {
    for (auto& queue : queues) {
      for (int32_t i = 0; i < 16 && queue->drain() > 0; ++i) {
      }
    }
  };
  for (int32_t cycle = 0; cycle < kHubMtCycles; ++cycle) {
    std::vector<std::unique_ptr<veld::MapViewEntry>> entries(kHubMtEngines);
    std::atomic<int32_t> ready{0};
    std::vector<std::thread> hosts;
    for (int32_t d = 0; d < kHubMtEngines; ++d) {
      hosts.emplace_back([&hub, &entries, &ready, d]() {
        ready.fetch_add(1);
        engine_test::WaitUntil([&] { return ready.load() >= kHubMtEngines; });
        entries[static_cast<size_t>(d)] = hub.createMapView(d, nullptr, HubMtFrame(d + 1));
      });
    }
    for (std::thread& host : hosts) host.join();
    int32_t mains = 0;
    for (const auto& entry : entries) {
      ASSERT_TRUE(entry != nullptr && entry->getView() != nullptr);
      if (entry->getView()->getInitParam().mainView) {
        ++mains;
        EXPECT_EQ(entry->getEngineId(), hub.mainEngineId());
      }
    }
    EXPECT_EQ(1, mains) << "round " << cycle;
    for (auto& entry : entries) EXPECT_TRUE(hub.destroyMapView(entry.get()));
    EXPECT_EQ(0, hub.mainEngineId());
    entries.clear();
    drain();
  }
  for (int32_t d = 0; d < kHubMtEngines; ++d) EXPECT_TRUE(hub.releaseDevice(d));
  drain();
}

TEST(HubControllerMtTest, EnginesRegisteringTogetherShareOneHandler) {
  OrvoControllerHub hub;
  constexpr int32_t kThreads = 4;
  engine_test::ListeningEngineCallback callbacks[kThreads];
  int engines[kThreads] = {};
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < kThreads; ++i) {
    threads.emplace_back([&hub, &callbacks, &engines, i]() {
      IOrvoEngine* engine = reinterpret_cast<IOrvoEngine*>(&engines[i]);
      for (int32_t round = 0; round < 50; ++round) {
        hub.registerEngine(engine, &callbacks[i], true);
        hub.registerEngine(engine, nullptr, true);
      }
      hub.registerEngine(engine, &callbacks[i], true);
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(nullptr, hub.getResourceHandler());
  EXPECT_EQ(static_cast<size_t>(kThreads), hub.getResourceHandler()->listenerCount());
  EXPECT_EQ(hub.getResourceHandler(), hub.getController()->getResourceLoader());
}

}  // namespace
