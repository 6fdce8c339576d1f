// The view-states facet under concurrent callers: host threads write and
// read while the view's logic thread applies the pending states; every
// host's last write is read back and reaches the view.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/facets/tests/business_facet_test_support.h"

namespace veld {
namespace {

using biztest::FacetViewFixture;

TEST(ViewStatesFacetMtTest, ConcurrentHostWritesReachTheViewWithTheirLastValue) {
  FacetViewFixture fixture({MAP_BUSINESSDATA_GESTURE_TYPE});
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> facet = GetMapViewStatesOperator(&fixture.view());
  struct Writer {
    int32_t type;
    int32_t stateId;
  };
  const Writer writers[] = {{MAP_STATE_IS_TRAFFIC_ON, 33},
                            {MAP_STATE_IS_POI_ON, 21},
                            {MAP_STATE_LOCK_ROTATE, 243},  // posts business data from its observer
                            {MAP_STATE_IS_INDOOR_ON, 17}};
  constexpr int kRounds = 101;  // odd: every writer ends on 1
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0};

  std::thread frames([&] {
    while (!stop.load()) {
      fixture.logic().runSync([&] {
        facet->applyPendingStates();
        // A write of the logic thread itself goes straight through.
        facet->set(MAP_STATE_IS_TRAFFIC_HIGHLIGHT_ON, 1, nullptr);
      });
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> hosts;
  for (const Writer& writer : writers) {
    hosts.emplace_back([&, writer] {
      for (int i = 0; i < kRounds; ++i) {
        const int32_t value = i % 2 == 0 ? 1 : 0;
        if (!facet->set(writer.type, value, nullptr)) refused.fetch_add(1);
        int32_t out = -1;
        // Only this thread writes the type: it reads its own write back.
        if (!facet->get(writer.type, &out) || out != value) refused.fetch_add(1);
        if (facet->set(MAP_STATE_IS_TRAFFIC_ON, 3, nullptr)) refused.fetch_add(1);  // never accepted
      }
    });
  }
  for (std::thread& host : hosts) host.join();
  stop.store(true);
  frames.join();
  fixture.settle();
  fixture.logic().runSync([&] { facet->applyPendingStates(); });

  EXPECT_EQ(0, refused.load());
  EXPECT_EQ(0u, facet->getPendingCount());
  bool viewStates[4] = {};
  fixture.logic().runSync([&] {
    for (int i = 0; i < 4; ++i) viewStates[i] = fixture.states()->GetBool(writers[i].stateId);
  });
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(viewStates[i]) << writers[i].type;
  // The lock's business messages: one per change of kBoolStateLockRotate.
  fixture.drain();
  EXPECT_EQ(static_cast<size_t>(kRounds), biztest::Probe::get().applied().size());
}

}  // namespace
}  // namespace veld
