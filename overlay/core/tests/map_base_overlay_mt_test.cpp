// Generic overlays under concurrent use: host threads add, remove and
// re-prioritise items and overlays while a reader lays the overlays out and
// hit-tests them under the view's overlay mutex, as the overlay scene does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {
namespace {

TEST(GenericOverlayMtTest, HostThreadsChangeItemsWhileAReaderLaysOut) {
  auto view = vitrel::MakeSmart<overlay_test::CountingMapView>(4);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  std::vector<MapOverlayWrap> overlays;
  for (int i = 0; i < 3; ++i) {
    overlays.push_back(facet->createOverlay(kMapOverlayTypeBase, true));
    overlays.back()->setGuid(i + 1);
    for (int j = 0; j < 6; ++j) overlays.back()->addItemInner(overlay_test::MakeSquareItem(100, 100));
    facet->addOverlay(overlays.back());
  }

  struct Trigger : IOverlaySortTrigger {
    void onSortRequested(int32_t) override {}
  } trigger;
  std::atomic<int> writersLeft{2};
  std::atomic<int> frames{0};
  std::thread reader([&] {
    while (writersLeft.load() > 0 || frames.load() < 3) {
      facet->lockOverlays();
      for (int32_t i = 0, n = facet->getOverlayCount(); i < n; ++i) {
        MapBaseOverlay* impl = OverlayImpl(facet->getOverlayAt(i));
        impl->Layout(nullptr);
        impl->layoutFocusedItem(nullptr);
        (void)impl->getTopItemPriority();
      }
      facet->unlockOverlays();
      std::vector<OverlayFocusInfo> hits;
      for (const auto& o : overlays) o->hitTest(kMapOverlayTypeBase, 100, 100, 0, hits);
      frames.fetch_add(1);
    }
  });
  // Adds and removes items, moves the focus.
  std::thread items([&] {
    for (int round = 0; round < 300; ++round) {
      const MapOverlayWrap& o = overlays[static_cast<size_t>(round) % overlays.size()];
      MapOverlayItemWrap item = overlay_test::MakeSquareItem(100, 100);
      item->setItemCode(round % 7);
      o->addItemInner(item);
      if (round % 4 == 0) o->setFocus(item);
      if (round % 3 == 0) o->removeItemAt(0);
      if (round % 5 == 0) o->removeItemById(1);
      if (round % 50 == 0) o->clearAll();
    }
    writersLeft.fetch_sub(1);
  });
  // Re-prioritises items and overlays.
  std::thread priorities([&] {
    for (int round = 0; round < 300; ++round) {
      const MapOverlayWrap& o = overlays[static_cast<size_t>(round) % overlays.size()];
      if (MapOverlayItemWrap item = o->getItemAt(round % 3)) item->setItemCode(round % 11);
      o->getImplementation()->ItemOrder().attachSortTrigger(&trigger, round);
      o->setOverlayPriority(round % 3, round);
      facet->sortOverlays();
      o->setHiddenItemGroup({round % 4}, round % 2, round % 3 != 0);
    }
    writersLeft.fetch_sub(1);
  });
  items.join();
  priorities.join();
  reader.join();
  EXPECT_GE(frames.load(), 3);
  // Every item left is found under its own id.
  for (const auto& o : overlays) {
    for (int32_t i = 0; i < o->getItemCount(); ++i) {
      MapOverlayItemWrap item = o->getItemAt(i);
      EXPECT_EQ(o->getItemById(item->getGuid()), item);
    }
  }
}

// The hit test reads the switches of all items under one hold of the
// overlay's mutex; host threads flip those switches through the items'
// locked setters meanwhile. Every hit the reader gets is a whole record of
// a live item of that overlay. Thread-safe items lock the overlay's mutex
// whether or not the overlay itself was made thread-safe, so the hit test
// holds it in both cases.
void FlipSwitchesWhileHitTesting(bool overlayThreadSafe) {
  auto view = vitrel::MakeSmart<overlay_test::CountingMapView>(4);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeBase, overlayThreadSafe);
  overlay->setGuid(7);
  constexpr int kItems = 16;
  std::vector<MapOverlayItemWrap> items;
  for (int j = 0; j < kItems; ++j) {
    items.push_back(overlay_test::MakeSquareItem(100, 100));
    overlay->addItemInner(items.back());
  }
  facet->addOverlay(overlay);
  ASSERT_NE(OverlayImpl(overlay)->getMutexShared(), nullptr);

  std::atomic<int> writersLeft{2};
  std::atomic<int> taps{0};
  std::atomic<int> badHits{0};
  std::thread reader([&] {
    while (writersLeft.load() > 0 || taps.load() < 3) {
      std::vector<OverlayFocusInfo> hits;
      overlay->hitTest(kMapOverlayTypeBase, 100, 100, 0, hits);
      for (const OverlayFocusInfo& hit : hits) {
        if (hit.overlayGuid != 7 || !hit.item || hit.itemIndex < 0 || hit.itemIndex >= kItems) badHits.fetch_add(1);
      }
      taps.fetch_add(1);
    }
  });
  std::thread switches([&] {
    for (int round = 0; round < 400; ++round) {
      const MapOverlayItemWrap& item = items[static_cast<size_t>(round) % items.size()];
      item->setItemVisible(round % 2 == 0);
      item->setClickable(round % 3 != 0);
      item->setItemDisplay(round % 5 != 0);
    }
    writersLeft.fetch_sub(1);
  });
  std::thread levels([&] {
    for (int round = 0; round < 400; ++round) {
      const MapOverlayItemWrap& item = items[static_cast<size_t>(round) % items.size()];
      item->setDisplayLevel(3.0 + round % 4, 20.0);
      item->setCustomInt(round);
    }
    writersLeft.fetch_sub(1);
  });
  switches.join();
  levels.join();
  reader.join();
  EXPECT_GE(taps.load(), 3);
  EXPECT_EQ(badHits.load(), 0);
}

TEST(GenericOverlayMtTest, HitTestsReadItemSwitchesWhileHostThreadsFlipThem) {
  for (bool overlayThreadSafe : {true, false}) {
    SCOPED_TRACE(overlayThreadSafe ? "thread-safe overlay" : "overlay without its own locking");
    FlipSwitchesWhileHitTesting(overlayThreadSafe);
  }
}

// The layout and the collision read an item's display-level pair on their
// own threads, without the item's lock, while a host thread sets it (here
// an item of no overlay, which has no lock to take): every pair read is one
// that was set, never the minimum of one call with the maximum of another.
TEST(GenericOverlayMtTest, DisplayLevelPairsReadWithoutTheLockAreWhole) {
  MapOverlayItemWrap item = overlay_test::MakeSquareItem(100, 100);
  constexpr int kRounds = 2000;
  constexpr double kSpan = 1.0;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread host([&] {
    for (int round = 0; round < kRounds; ++round) {
      const double minimum = 3.0 + (round % 15) * 0.5;
      item->setDisplayLevel(minimum, minimum + kSpan);
    }
    done.store(true);
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r) {
    readers.emplace_back([&, r] {
      int reads = 0;
      while (!done.load() || reads < 3) {
        double minimum = 0.0, maximum = 0.0;
        item->getDisplayLevel(minimum, maximum);
        const bool initial = minimum == 3.0 && maximum == 22.0;
        if (!initial && maximum != minimum + kSpan) torn.fetch_add(1);
        // The layout's form reads the same pair.
        (void)item->isVisibleInZoom(static_cast<float>(10 + r));
        ++reads;
      }
    });
  }
  host.join();
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(0, torn.load());
  double minimum = 0.0, maximum = 0.0;
  item->getDisplayLevel(minimum, maximum);
  EXPECT_EQ(3.0 + ((kRounds - 1) % 15) * 0.5, minimum);
}

}  // namespace
}  // namespace veld
