// The overlays facet under concurrent use: the API thread adds, removes,
// re-prioritises and hides overlays and their items while the logic
// thread hit-tests, fires rules and drains the view's message queue.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_modules/business/messages/map_view_message_queue.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

TEST(OverlaysFacetMtTest, ApiCallsRaceTapsAndQueuedRemovals) {
  auto view = vitrel::MakeSmart<overlay_test::CountingMapView>(2);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  std::vector<MapOverlayWrap> overlays;
  for (int i = 0; i < 4; ++i) {
    overlays.push_back(facet->createOverlay(kMapOverlayTypeDefault, true));
    for (int j = 0; j < 8; ++j) overlays.back()->addItem(overlay_test::MakeSquareItem(100, 100));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> taps{0};
  std::thread logic([&] {
    while (!stop.load()) {
      std::vector<OverlayFocusInfo> hits;
      facet->hitTestOverlays(0, 100, 100, 0, hits);
      for (auto& hit : hits) (void)hit.item->isFocus();
      view->getViewMessageQueue()->dispatchPending();
      taps.fetch_add(1);
    }
  });
  for (int round = 0; round < 200; ++round) {
    MapOverlayWrap& o = overlays[static_cast<size_t>(round) % overlays.size()];
    facet->addOverlay(o);
    facet->getEventProcessor().addEventRule(static_cast<uint64_t>(o->getOverlayGuid()),
                                            {0, kEventTriggerClick, kEventActionRemove, kEventTargetItem});
    o->setOverlayPriority(round % 5, round);
    facet->sortOverlays();
    facet->hideGroups().addHideGroupOverlays(1, {static_cast<uint64_t>(o->getOverlayGuid())});
    facet->hideGroups().setHideGroupEnabled(1, round % 2 == 0);
    if (o->getItemCount() < 2) o->addItem(overlay_test::MakeSquareItem(100, 100));
    if (round % 3 == 0) facet->removeOverlay(o);
  }
  // Wait until the logic thread went round at least once more.
  const int seen = taps.load();
  engine_test::WaitUntil([&] { return taps.load() >= seen + 2; });
  stop.store(true);
  logic.join();
  view->getViewMessageQueue()->dispatchPending();
  EXPECT_GT(taps.load(), 0);
  for (auto& o : overlays) EXPECT_GE(o->getItemCount(), 0);
}

}  // namespace
}  // namespace veld
