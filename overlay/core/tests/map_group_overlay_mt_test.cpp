// The group overlay under concurrent use: host threads add, re-prioritise,
// re-sort and remove members (and items of members) while the logic thread
// lays the group out in mixed-sort mode and hit-tests it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/core/map_group_overlay.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/overlay_kinds_test_support.h"
#include "platform/tests/wait_until.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

TEST(GroupOverlayMtTest, HostsChangeMembersWhileTheGroupIsLaidOut) {
  auto view = vitrel::MakeSmart<kinds_test::KindsTestView>();
  view->createFacets();
  MapOverlayWrap groupHandle = CreateOverlayByType(kMapOverlayTypeGroup, true);
  groupHandle->setMapView(view.Get());
  ASSERT_NE(groupHandle->getImpl()->getLock(), nullptr);
  auto* group = static_cast<MapGroupOverlay*>(groupHandle->getImpl());

  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  kinds_test::LayoutLog unused;
  std::thread logic([&] {
    vitrel::LayoutParameter layout;
    while (!stop.load()) {
      // The scene lays out under the view's overlay mutex.
      groupHandle->getImpl()->lock();
      group->Layout(&layout);
      group->layoutFocusedItem(&layout);
      groupHandle->getImpl()->unlock();
      std::vector<OverlayFocusInfo> hits;
      groupHandle->hitTest(kMapOverlayTypeBase, 100, 100, 5, hits);
      (void)group->hasRunningAnimation();
      frames.fetch_add(1);
    }
  });

  auto host = [&](int seed) {
    std::vector<MapOverlayWrap> mine;
    for (int round = 0; round < 150; ++round) {
      MapOverlayWrap member = CreateOverlayByType(round % 2 == 0 ? kMapOverlayTypeBase : kMapOverlayTypePoint, true);
      member->setOverlayPriority((round * 7 + seed) % 50, round);
      group->addOverlay(member);
      member->addItem(overlay_test::MakeSquareItem(100, 100));
      member->addItem(vitrel::MakeSmart<MapOverlayItemProxyOf<kinds_test::LoggedItem>>(round % 5, true));
      mine.push_back(member);
      mine[static_cast<size_t>(round) / 2]->setOverlayPriority(round % 13, seed);
      group->sortItems();
      if (round % 3 == 0) group->setMixedSort(round % 2 == 0);
      if (round % 4 == 3) {
        group->removeOverlay(mine.front());
        mine.front()->setMapView(nullptr);
        mine.erase(mine.begin());
      }
    }
    for (auto& member : mine) group->removeOverlay(member);
  };
  std::thread a(host, 1);
  std::thread b(host, 2);
  a.join();
  b.join();
  // Let the logic thread run at least once more after the hosts are done.
  const int seen = frames.load();
  engine_test::WaitUntil([&] { return frames.load() >= seen + 2; });
  stop.store(true);
  logic.join();
  EXPECT_EQ(group->getOverlayCount(), 0);
  groupHandle->setMapView(nullptr);
}

}  // namespace
}  // namespace veld
