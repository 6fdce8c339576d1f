#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "labels/manager/filters/poi_filter_set.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/tests/label_manager_fakes.h"

namespace {

// Render events arrive on the render thread while the logic thread counts
// laid-out labels, resets the POI filter set after deliveries and edits the
// filter list.
TEST(LabelsManagerThreads, RenderEventsResetCountsWhileTheLogicThreadWorks) {
  label_manager_test::ManagerFixture f;
  veld::PoiFilterSet poi;
  f.manager->Filters().AddFilter(&poi);
  constexpr int kRounds = 20000;
  std::atomic<bool> done{false};
  std::thread render([&] {
    int events = 0;
    // Whole frames only: the last event is a frame end (a frame start
    // projects the POI filter set, which leaves it in state 1).
    while (!done.load(std::memory_order_acquire) || events < 2 * kRounds || events % 2 != 0) {
      f.manager->OnRenderEvent(events % 2 == 0 ? veld::kRenderEventFrameStart : veld::kRenderEventFrameEnd);
      ++events;
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    f.manager->AddLaidOutCount(1);
    EXPECT_GE(f.manager->GetLaidOutCount(), 0);
    poi.ResetState();
    // The filter list changes under the render events.
    f.manager->Filters().updateViewStatusFilter(i % 2 == 0 ? 1 : 0);
  }
  done.store(true, std::memory_order_release);
  render.join();
  // The last event of the render thread was a frame end: the state is 0
  // (reset after it) or stale, never anything else.
  const int32_t state = poi.GetState();
  EXPECT_TRUE(state == veld::kPoiFilterStateChanged || state == veld::kPoiFilterStateStale) << state;
  f.manager->OnRenderEvent(veld::kRenderEventFrameStart);
  EXPECT_EQ(0, f.manager->GetLaidOutCount());
  f.manager->Filters().RemoveFilter(&poi);
}

}  // namespace
