// Route-name groups queued from other threads while the logic thread
// applies the queues and collects the names every frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "labels/manager/sources/tests/highlight_test_host.h"
#include "labels/manager/sources/zv_highlight_label_mgr.h"

namespace {

TEST(HighLightLabelMgrMtTest, GroupsArriveFromOtherThreadsWhileFramesRun) {
  highlight_test::TestHost host;
  veld::CZvHighLightLabelMgr mgr(&host);
  constexpr int32_t kThreads = 2;
  constexpr int32_t kRounds = 200;
  std::vector<veld::NaviRouteNameGroupRef> groups;
  for (int32_t i = 0; i < kThreads; ++i) {
    groups.push_back(route_test::MakeGroup(route_test::StraightRoute(41, 100, -2000),
                                           {{u"Elm", 0, 19, 1.0f, 0, 1}, {u"Oak", 18, 23, 2.0f, 0, 2}}, i == 0));
  }
  std::atomic<int32_t> done{0};
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int32_t r = 0; r < kRounds; ++r) {
        mgr.AddNaviRouteNameGroup(groups[static_cast<size_t>(t)].Get());
        if (r % 3 != 0) mgr.RemoveNaviRouteNameGroup(groups[static_cast<size_t>(t)].Get());
        std::this_thread::yield();
      }
      // Each thread ends with its group added.
      mgr.AddNaviRouteNameGroup(groups[static_cast<size_t>(t)].Get());
      done.fetch_add(1);
    });
  }
  // The logic thread's frames, until both threads are through and one
  // more frame applied their last requests.
  int32_t frames = 0;
  bool last = false;
  while (!last) {
    last = done.load() == kThreads;
    mgr.processNaviRouteNameGroup();
    veld::BaseLabelHashMap labels;
    mgr.CollectNaviRouteNames(labels);
    for (const auto& entry : labels) ASSERT_TRUE(entry.second);
    ++frames;
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GT(frames, 0);
  EXPECT_EQ(0u, mgr.PendingAdds());
  ASSERT_EQ(static_cast<size_t>(kThreads), mgr.GetGroups().size());
  EXPECT_EQ(groups[0].Get(), mgr.GetGroups()[0].Get());  // the main route first
}

}  // namespace
