#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_data/provider/data_offline_constants.h"
#include "map_data/provider/data_offline_manager.h"
#include "map_data/provider/tests/data_offline_test_support.h"
#include "qtk/tests/hold_gate.h"

namespace {

using offline_test::CountedProvider;
using offline_test::RecordingOfflineObserver;

// Polls `done` for up to a minute.
bool Eventually(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The before step marks the update at once, then waits for the readers of
// the affected data to leave before it tells anyone or closes anything.
TEST(DataOfflineManagerMtTest, TheBeforeStepWaitsForTheReadersOfItsData) {
  CountedProvider provider;
  provider.create(veld::DATA_SOURCE_SD, 0);
  veld::DataOfflineManagerImp* offline = provider.getDataOfflineManager();
  RecordingOfflineObserver observer;
  offline->addOfflineObserver(&observer, 4);

  const struct {
    const char* name;
    int32_t type;
    std::atomic<int32_t>* count;
    std::function<bool()> marked;
  } cases[] = {
      {"offline data", veld::kOfflineTypeSecondRoot, &provider.busy,
       [offline] { return offline->isOfflineUpdating(); }},
      {"lane-level content", veld::kOfflineTypeLndsParser, &provider.contentUsers,
       [offline] { return offline->isLndsParserUpdating(); }},
      {"second lane-level content", veld::kOfflineTypeSecondLndsParser, &provider.secondContentUsers,
       [offline] { return offline->isSecondLndsParserUpdating(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    observer.reset();
    c.count->store(2);
    std::atomic<bool> returned{false};
    std::thread updater([&] {
      offline->beforeOfflineUpdate(0, c.type, 0);
      returned.store(true);
    });
    ASSERT_TRUE(Eventually(c.marked));
    c.count->store(1);
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(observer.lines().empty());
    c.count->store(0);
    updater.join();
    EXPECT_TRUE(returned.load());
    if (c.type == veld::kOfflineTypeSecondRoot) {
      EXPECT_EQ(observer.lines(), (std::vector<std::string>{"before 4 0 0"}));
    } else {
      EXPECT_TRUE(observer.lines().empty());  // lane-level parser updates tell nobody
    }
  }
}

// Blocks in its first call until released.
class BlockingObserver : public veld::IOfflineObserver {
 public:
  void beforeUpdate(int32_t, uint32_t, int32_t) override { gate.hold(); }
  void afterUpdate(int32_t, uint32_t, int32_t) override {}

  qtk_test::HoldGate gate;
};

// Observers run without the manager's lock: another thread may add
// observers meanwhile, and a removal returns only after the running call of
// the removed observer has returned.
TEST(DataOfflineManagerMtTest, ObserversRunWithoutTheLockAndRemovalWaitsForARunningCall) {
  CountedProvider provider;
  provider.create(veld::DATA_SOURCE_SD, 0);
  veld::DataOfflineManagerImp* offline = provider.getDataOfflineManager();
  BlockingObserver blocking;
  RecordingOfflineObserver other;
  offline->addOfflineObserver(&blocking, 4);
  std::thread updater([&] { offline->beforeOfflineUpdate(0, veld::kOfflineTypeSecondRoot, 0); });
  blocking.gate.waitInside();

  offline->addOfflineObserver(&other, 4);  // does not wait for the running call
  std::atomic<bool> insideWhenRemoved{true};
  std::thread remover([&] {
    offline->removeOfflineObserver(&blocking, 4);
    insideWhenRemoved.store(blocking.gate.inside());
  });
  blocking.gate.release();
  remover.join();
  updater.join();
  EXPECT_FALSE(insideWhenRemoved.load());
  // Added while the before step was telling: it hears the after step.
  EXPECT_TRUE(other.lines().empty());
  offline->afterOfflineUpdate(0, veld::kOfflineTypeSecondRoot, 0, nullptr, true);
  EXPECT_EQ(other.lines(), (std::vector<std::string>{"after 4 0 0"}));
}

}  // namespace
