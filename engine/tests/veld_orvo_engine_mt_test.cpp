// The engine object's callback slot, its view and the engine registry are
// used from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_container.h"
#include "engine/veld_orvo_engine.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/framework/controller/map_controller.h"
#include "platform/tests/wait_until.h"

namespace {

// Races threads over an engine's callback slot, the process-wide registry and view creation on one
// engine. In the first two tests the workers count pointers that nobody stored, in an atomic, and
// the main thread checks the count after joining. The third lets the threads finish, then checks
// that engine and hub agree on a single view.
TEST(EngineObjectMtTest, TheCallbackIsReadWhileTheBridgeReplacesIt) {
  VeldOrvoEngine engine(false);
  IOrvoEngineCallback callbacks[2];
  std::atomic<bool> stop{false};
  std::atomic<int> foreign{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        IOrvoEngineCallback* seen = engine.getEngineCallback();
        if (seen != nullptr && seen != &callbacks[0] && seen != &callbacks[1]) foreign.fetch_add(1);
      }
    });
  }
  // Indices 0 to 5 store callback 0, callback 1, null, callback 1, callback 0, null, so readers
  // meet both pointers and the empty slot.
  for (int i = 0; i < 20000; ++i) engine.setEngineCallback(i % 3 == 2 ? nullptr : &callbacks[i % 2]);
  stop.store(true);
  for (auto& t : readers) t.join();
  EXPECT_EQ(0, foreign.load());
}

TEST(EngineObjectMtTest, TheRegistryTakesEnginesFromManyThreads) {
  // Engines without a hub all register under id 0: the threads fight over
  // one key and the registry must stay consistent.
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<VeldOrvoEngine>> engines;
  // All engines exist before the first thread starts, so the threads only read the vector.
  for (int i = 0; i < kThreads; ++i) engines.push_back(std::make_unique<VeldOrvoEngine>(false));
  OrvoEngineContainer* container = OrvoEngineContainer::instance();
  testing::internal::CaptureStdout();  // the replacement message
  std::vector<std::thread> threads;
  std::atomic<int> foreign{0};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < 500; ++n) {
        container->add(engines[i].get());
        IOrvoMapOperations* found = container->find(0);
        // Null is legitimate: another thread may have removed id 0 since this one's add.
        bool known = found == nullptr;
        for (auto& e : engines) known = known || found == e.get();
        if (!known) foreign.fetch_add(1);
        container->remove(engines[i].get());
      }
    });
  }
  for (auto& t : threads) t.join();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(0, foreign.load());
  // Every add is followed by a remove from the same thread, so the last operation on id 0 is a
  // removal.
  EXPECT_EQ(nullptr, container->find(0));
}

TEST(EngineObjectMtTest, FramesRacingOnOneEngineMakeOneView) {
  // Outlives the hub, whose devices log until they go.
  veld::maptest::MapLogCapture log;
  OrvoControllerHub hub;
  ASSERT_TRUE(hub.getController()->initialize(veld::MapEnv()));
  constexpr int kThreads = 4;
  for (int round = 0; round < 8; ++round) {
    auto engine = std::make_unique<VeldOrvoEngine>(false);
    engine->viewBinding().setHubForTest(&hub);
    EngineInitRecord record;
    engine->init(&record);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      // Half of them under the same engine id, half under ids of their own.
      const int32_t engineId = i % 2 == 0 ? 60 : 61 + i;
      // The ids are 60, 62, 60 and 64. The id is captured by value because it ends with the loop
      // pass, while the thread runs on.
      threads.emplace_back([&, engineId] {
        waiting.fetch_sub(1);
        // A start gate: nobody proceeds until the fourth thread has counted down, which makes the
        // calls overlap.
        engine_test::WaitUntil([&] { return waiting.load() <= 0; });
        engine->createEngineWithFrame(engineId, 0, 0, 64, 48, 64, 48, 2);
      });
    }
    for (auto& t : threads) t.join();
    veld::MapViewEntry* entry = engine->viewBinding().viewEntry();
    ASSERT_NE(nullptr, entry) << round;
    EXPECT_EQ(1u, hub.entryCount()) << round;
    // Any thread may win, so the expected id comes from the entry itself.
    EXPECT_EQ(entry, hub.findEntry(entry->getEngineId())) << round;
    // A losing call must not leave its own id on the engine.
    EXPECT_EQ(entry->getEngineId(), engine->getEngineId()) << round;
    // Destroying the engine must free its hub entry, as the next round uses the same ids.
    engine.reset();
    EXPECT_EQ(0u, hub.entryCount()) << round;
  }
}

}  // namespace
