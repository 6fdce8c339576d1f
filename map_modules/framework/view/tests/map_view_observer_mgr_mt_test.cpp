// The observers of a map view under threads: style-load tasks report to the
// view's observers on their own threads while the host adds and removes
// observers and destroys each one as soon as its removal returned.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "platform/tests/wait_until.h"

namespace {

constexpr int32_t kObserverRounds = 60;
constexpr int32_t kReportingThreads = 2;

// Counts its calls; a call that comes after its owner was told the
// observer is out of the list is a fault.
class CountingObserver : public veld::IMapViewObserver {
 public:
  void onStyleError(int32_t /*engineId*/, int32_t /*code*/, const std::string& /*name*/) override {
    if (removed.load()) lateCalls.fetch_add(1);
    calls.fetch_add(1);
    // Stays a little inside the call, so that removals meet calls in flight.
    for (int i = 0; i < 50; ++i) std::this_thread::yield();
    if (removed.load()) lateCalls.fetch_add(1);
  }
  std::atomic<bool> removed{false};
  std::atomic<int32_t> calls{0};
  std::atomic<int32_t> lateCalls{0};
};

// Waits (bounded) until `observer` was called at least once.
bool WaitForCall(const CountingObserver& observer) {
  return engine_test::WaitUntil([&] { return observer.calls.load() > 0; }, std::chrono::seconds(120));
}

class MapViewObserverMgrMtTest : public veld::maptest::PlainMapViewTest {};

TEST_F(MapViewObserverMgrMtTest, StyleErrorsReachNoObserverAfterItsRemovalReturned) {
  ASSERT_TRUE(MakeView(5));
  vitrel::SmartPtr<CMapStyle> style = vitrel::MakeSmart<CMapStyle>();
  style->bindView(view_.Get());
  // One observer stays listed for the whole run.
  CountingObserver resident;
  view_->addObserver(&resident);

  std::atomic<bool> done{false};
  std::vector<std::thread> tasks;
  for (int32_t t = 0; t < kReportingThreads; ++t) {
    tasks.emplace_back([&style, &done]() {
      while (!done.load()) style->NotifyStyleError(3, "style.data");
    });
  }
  int32_t lateCalls = 0;
  for (int32_t round = 0; round < kObserverRounds; ++round) {
    auto observer = std::make_unique<CountingObserver>();
    view_->addObserver(observer.get());
    ASSERT_TRUE(WaitForCall(*observer)) << "round " << round;
    view_->removeObserver(observer.get());
    observer->removed.store(true);
    // Its owner lets it go at once: no call may be left inside it.
    for (int i = 0; i < 200; ++i) std::this_thread::yield();
    lateCalls += observer->lateCalls.load();
    observer.reset();
  }
  done.store(true);
  for (std::thread& task : tasks) task.join();
  EXPECT_EQ(0, lateCalls);
  EXPECT_GT(resident.calls.load(), 0);
  view_->removeObserver(&resident);
  style->bindView(nullptr);
  ReleaseView();
}

// Blocks inside its first call until told to go on, and records whether a
// removal on another thread returned while it was still inside.
class BlockingObserver : public veld::IMapViewObserver {
 public:
  void onMapEvent(int32_t /*engineId*/, int32_t /*event*/, int32_t /*value*/) override {
    if (entered.exchange(true)) return;
    engine_test::WaitUntil([&] { return goOn.load(); });
    // The remover has started; it must still be waiting for this call.
    for (int i = 0; i < 2000; ++i) std::this_thread::yield();
    if (removalReturned.load()) returnedEarly.store(true);
  }
  std::atomic<bool> entered{false};
  std::atomic<bool> goOn{false};
  std::atomic<bool> removalReturned{false};
  std::atomic<bool> returnedEarly{false};
};

TEST(MapViewObserverMgrThreadsTest, ARemovalWaitsForACallInFlightOnAnotherThread) {
  // The observers outlive the manager, which tells them when it goes.
  BlockingObserver blocking;
  CountingObserver after;
  veld::MapViewObserverMgr observers;
  ASSERT_TRUE(observers.addObserver(&blocking));
  ASSERT_TRUE(observers.addObserver(&after));
  EXPECT_FALSE(observers.addObserver(&blocking));
  EXPECT_FALSE(observers.addObserver(nullptr));

  std::thread notifier([&observers]() {
    observers.notifyObservers([](veld::IMapViewObserver* o) { o->onMapEvent(1, 10001, 1); });
    observers.notifyObservers([](veld::IMapViewObserver* o) { o->onStyleError(1, 2, "x"); });
  });
  engine_test::WaitUntil([&] { return blocking.entered.load(); });
  std::thread remover([&observers, &blocking]() {
    blocking.goOn.store(true);
    observers.removeObserver(&blocking);
    blocking.removalReturned.store(true);
  });
  remover.join();
  notifier.join();
  EXPECT_FALSE(blocking.returnedEarly.load());
  // The fan-out went on to the other observer, which stays listed.
  EXPECT_EQ(1, after.calls.load());
  std::vector<veld::IMapViewObserver*> listed;
  observers.getObservers(&listed);
  EXPECT_EQ(std::vector<veld::IMapViewObserver*>{&after}, listed);
}

// Removes itself (and, once, adds another observer) from inside its call.
class SelfRemovingObserver : public veld::IMapViewObserver {
 public:
  void onStyleError(int32_t /*engineId*/, int32_t /*code*/, const std::string& /*name*/) override {
    calls.fetch_add(1);
    manager->removeObserver(this);
    if (added != nullptr) manager->addObserver(added);
    added = nullptr;
  }
  veld::MapViewObserverMgr* manager = nullptr;
  veld::IMapViewObserver* added = nullptr;
  std::atomic<int32_t> calls{0};
};

TEST(MapViewObserverMgrThreadsTest, AnObserverRemovesItselfFromItsOwnCallWithoutWaiting) {
  SelfRemovingObserver self;
  CountingObserver late;
  veld::MapViewObserverMgr observers;
  self.manager = &observers;
  self.added = &late;
  ASSERT_TRUE(observers.addObserver(&self));
  auto report = [](veld::IMapViewObserver* o) { o->onStyleError(1, 4, "y"); };
  // From another thread, so that a wait for the notifying thread would hang.
  std::thread notifier([&observers, &report]() { observers.notifyObservers(report); });
  notifier.join();
  EXPECT_EQ(1, self.calls.load());
  // The observer added during the fan-out waited for the next one.
  EXPECT_EQ(0, late.calls.load());
  observers.notifyObservers(report);
  EXPECT_EQ(1, self.calls.load());
  EXPECT_EQ(1, late.calls.load());
}

// Stays inside its value notice until released.
class HeldObserver : public veld::IMapViewObserver {
 public:
  void onMapValue(int32_t /*engineId*/, int32_t /*value*/) override {
    entered.store(true);
    engine_test::WaitUntil([&] { return release.load(); });
    left.store(true);
  }
  void onMapViewDestroyed(int32_t engineId) override { goneFor.store(engineId); }
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<bool> left{false};
  std::atomic<int32_t> goneFor{-1};
};

TEST(MapViewObserverMgrThreadsTest, DestructionWaitsForACallInFlightAndTheObserverCanMoveOn) {
  auto observers = std::make_unique<veld::MapViewObserverMgr>();
  observers->setEngineId(6);
  HeldObserver held;
  ASSERT_TRUE(observers->addObserver(&held));
  std::thread notifier([&observers]() { observers->onMapValue(6, 1); });
  engine_test::WaitUntil([&] { return held.entered.load(); });
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&observers, &destroyed]() {
    observers.reset();
    destroyed.store(true);
  });
  // The destructor may not end while the call is in flight; given time to
  // run, it is still waiting (a correct manager can never fail this).
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(destroyed.load());
  held.release.store(true);
  destroyer.join();
  notifier.join();
  EXPECT_TRUE(held.left.load());
  EXPECT_EQ(6, held.goneFor.load());
  // Its target was cleared, so a new manager takes it without touching the
  // destroyed one.
  veld::MapViewObserverMgr next;
  EXPECT_TRUE(next.addObserver(&held));
  next.removeObserver(&held);
}

// Two threads move one observer back and forth between two managers while
// a third notifies both: it is never listed twice.
TEST(MapViewObserverMgrThreadsTest, MovesBetweenManagersKeepOneRegistration) {
  veld::MapViewObserverMgr first;
  veld::MapViewObserverMgr second;
  CountingObserver moving;
  std::atomic<bool> done{false};
  std::thread notifier([&]() {
    while (!done.load()) {
      first.notifyObservers([](veld::IMapViewObserver* o) { o->onStyleError(1, 1, "a"); });
      second.notifyObservers([](veld::IMapViewObserver* o) { o->onStyleError(2, 1, "b"); });
    }
  });
  std::thread toFirst([&]() {
    for (int i = 0; i < 200; ++i) first.addObserver(&moving);
  });
  std::thread toSecond([&]() {
    for (int i = 0; i < 200; ++i) second.addObserver(&moving);
  });
  toFirst.join();
  toSecond.join();
  done.store(true);
  notifier.join();
  const int listed = (first.hasObserver(&moving) ? 1 : 0) + (second.hasObserver(&moving) ? 1 : 0);
  EXPECT_LE(listed, 1);
  first.removeObserver(&moving);
  second.removeObserver(&moving);
  EXPECT_FALSE(first.hasObserver(&moving));
  EXPECT_FALSE(second.hasObserver(&moving));
}

}  // namespace
