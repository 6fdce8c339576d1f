/*
 * Stress-tests the message manager by counting what happens to test messages added, run and
 * removed on several threads at once. Each message bumps one shared atomic counter when processed
 * and another when destroyed, so the manager's handling can be judged from totals alone. The main
 * thread keeps handing logic and GL passes to two executors until the producers finish, then joins
 * the threads, runs one last round and releases the view. Only after that release is the deletion
 * total compared with the number of messages created.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/business/messages/tests/map_message_manager_test_support.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {
namespace {

// Atomic because messages may run and be destroyed on different threads. It must outlive every
// message, since the destructor writes to it.
struct MgrMtCounters {
  std::atomic<int64_t> ran{0};
  std::atomic<int64_t> deleted{0};
};

class MgrMtMessage : public IMapMessage {
 public:
  MgrMtMessage(MapMessageType type, int32_t subType, int32_t subCategory, MgrMtCounters* counters)
      : m_type(type), m_subType(subType), m_subCategory(subCategory), m_counters(counters) {
    // The payload is a member of the message itself, so this pointer stays valid exactly as long
    // as the message does.
    m_data = &m_navi;
  }
  ~MgrMtMessage() override { m_counters->deleted.fetch_add(1); }
  MapMessageType getType() const override { return m_type; }
  int32_t getSubCategory() const override { return m_subCategory; }
  int32_t getSubType() const override { return m_subType; }
  bool process(IMapViewPosture* /*posture*/) override {
    m_counters->ran.fetch_add(1);
    return true;
  }

 private:
  MapMessageType m_type;
  int32_t m_subType;
  int32_t m_subCategory;
  MgrMtCounters* m_counters;
  MapNaviPayload m_navi;
};

// Producers on four threads add every kind of message while the logic and GL
// executors run their passes and a fifth thread removes now and then. Every
// message is deleted exactly once, on whichever path it takes (run, dropped
// by limit or remove time, or left over at destruction), and nothing races.
TEST(MapMessageManagerMtTest, ProducersOnManyThreadsWithFramesAndRemoves) {
  mgrtest::Executor logic;
  mgrtest::Executor gl;
  mgrtest::Proxy proxy(&logic, &gl);
  // Declared before the view so that it is destroyed after it: messages still queued when the view
  // goes away write here.
  MgrMtCounters counters;
  vitrel::SmartPtr<CMapView> view = vitrel::MakeSmart<CMapView>(3, &proxy, gl.threadId(), logic.threadId());
  view->createFacets();
  view->setViewLogFlag(false);
  CMapMessageManager* manager = view->getMessageManager();
  CMapPostureImpl logicPosture;
  CMapPostureImpl glPosture;

  constexpr int kProducers = 4;
  constexpr int kRounds = 1500;
  struct Kind {
    MapMessageType type;
    int32_t subType;
    int32_t subCategory;
  };
  const Kind kinds[] = {
      {MapMessageTypeGesture, 0, -1},                          // lock-free queue
      {MapMessageTypeGestureData, 2, -1},                      // lock-free queue
      {MapMessageTypeGesture, MapMessageTypeClick, -1},        // posted: click queue
      {MapMessageTypeGesture, MapMessageTypeLongPress, -1},    // posted: long-press queue
      {MapMessageTypeNavi, 0, -1},                             // posted: navi queue (64)
      {MapMessageTypePosture, 1, -1},                          // posted: posture queue (64)
      {MapMessageTypeState, 0, 0},                             // posted: state queue
      {MapMessageTypeState, MAP_BUSINESSDATA_SCREEN_SHOT, 3},  // posted to GL: render queue
  };
  constexpr int kKinds = sizeof(kinds) / sizeof(kinds[0]);

  std::atomic<int> producersLeft{kProducers};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kRounds; ++i) {
        // The offset p makes producers start on different kinds: producer 0 begins at kinds[0],
        // producer 3 at kinds[3]. With 1500 rounds over 8 kinds, each producer adds every kind 187
        // or 188 times.
        const Kind& kind = kinds[(i + p) % kKinds];
        manager->add(new MgrMtMessage(kind.type, kind.subType, kind.subCategory, &counters));
      }
      producersLeft.fetch_sub(1);
    });
  }
  std::thread remover([&] {
    const MapMessageType types[] = {MapMessageTypeGesture, MapMessageTypeNavi, MapMessageTypePosture,
                                    MapMessageTypeClick};
    for (int i = 0; producersLeft.load() > 0; ++i) {
      // Of every eight passes, seven remove a single type and the eighth clears everything. Passes
      // 0 to 6 use types 0, 1, 2, 3, 0, 1, 2, so clicks are removed on their own once per cycle.
      if (i % 8 == 7) {
        manager->removeAll();
      } else {
        manager->remove(types[i % 4]);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  auto frame = [&] {
    manager->processTypedQueue(MapMessageTypeState, &logicPosture);
    manager->processPostureMessages(&logicPosture);
    const bool gestures = manager->processGestureMessages(&logicPosture);
    // Navi processing takes the gesture result, so the gesture pass has to come first.
    manager->processNaviMessages(&logicPosture, gestures);
    manager->processBusinessObjects(view.Get());
    manager->processTextureObjects(view.Get());
    EXPECT_LE(manager->getMessageCount(MapMessageTypeNavi), 64);
    EXPECT_LE(manager->getMessageCount(MapMessageTypePosture), 64);
  };
  while (producersLeft.load() > 0) {
    logic.runSync(frame);
    gl.runSync([&] { manager->processRenderMessages(&glPosture); });
  }
  // Joining first ensures that no add or remove can follow the final passes below.
  for (std::thread& t : producers) t.join();
  remover.join();
  logic.runSync(frame);
  gl.runSync([&] { manager->processRenderMessages(&glPosture); });
  logic.runSync([] {});

  const int64_t total = static_cast<int64_t>(kProducers) * kRounds;
  EXPECT_GT(counters.ran.load(), 0);
  // Limits and removals may drop messages unrun, so the run count is only bounded, by 4 * 1500 =
  // 6000.
  EXPECT_LE(counters.ran.load(), total);
  // Must precede the comparison: messages still queued are counted only once the view's
  // destruction deletes them.
  view.Reset();
  EXPECT_EQ(total, counters.deleted.load());
}

}  // namespace
}  // namespace veld
