// The arrow overlay under concurrent use: the host sets good and broken
// twisted styles and adds items while the logic thread reads the records
// the items were handed, as the twisted item does at layout. A record once
// handed to an item stays whole whatever the host does next.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "overlay/arrow/map_arrow_overlay.h"
#include "overlay/arrow/map_twist_arrow_overlay_item.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "qtk/lock.h"

namespace veld {
namespace {

constexpr int kHostRounds = 300;
constexpr int kMinReads = 50;

TEST(ArrowOverlayMtTest, StylesChangeWhileItemsReadTheirRecords) {
  overlay_test::CountingMapView view(0);
  MapOverlayWrap handle = CreateOverlayByType(kMapOverlayTypeArrow, true);
  handle->setMapView(&view);
  // The lock a view's overlays facet hands its thread-safe overlays.
  handle->getImpl()->adoptMutex(std::make_shared<qtk::Mutex>());
  MapArrowOverlay* overlay = static_cast<MapArrowOverlayProxy*>(handle.Get())->impl();
  MapOverlayItemWrap first = CreateOverlayItemByType(kMapOverlayItemTypeTwistArrow, 0, true);
  handle->addItem(first);
  auto* item = static_cast<MapTwistArrowOverlayItem*>(first->getImpl());

  const std::string good[] = {
      R"([{"type":0,"width":10,"level":[10,15]},{"type":0,"width":20,"level":[18]}])",
      R"([{"type":0,"width":30,"level":[5]}])",
  };
  const std::string broken = R"({"level":[10]})";
  std::atomic<bool> hosting{true};
  std::atomic<int> reads{0};
  std::atomic<int> faults{0};

  std::thread reader([&] {
    while (hosting.load() || reads.load() < kMinReads) {
      vitrel::SmartPtr<ArrowStyleRecord> held = item->getOverlayArrowStyle();
      if (held != nullptr) {
        const size_t count = held->entryCount();
        for (int32_t level = 0; level < 20; ++level) {
          const ArrowStyleEntry* e = held->selectEntry(level);
          if (e == nullptr || held->entryCount() != count) faults.fetch_add(1);
          else if (e->width != 10.0f && e->width != 20.0f && e->width != 30.0f) faults.fetch_add(1);
        }
      }
      double area = 0.0;
      Rect<double> screen;
      screen.right = 10.0;
      screen.bottom = 10.0;
      overlay->isIntersectRect(screen, area, 0);
      if (area != 0.0) faults.fetch_add(1);
      reads.fetch_add(1);
    }
  });

  std::vector<MapOverlayItemWrap> added;
  for (int i = 0; i < kHostRounds; ++i) {
    const std::string& text = i % 3 == 2 ? broken : good[i % 2];
    overlay->setArrowStyleParam(kArrowStyleKindTwist, reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<uint32_t>(text.size()));
    if (i % 10 == 0) {
      MapOverlayItemWrap more = CreateOverlayItemByType(kMapOverlayItemTypeTwistArrow, i, true);
      handle->addItem(more);
      added.push_back(more);
    }
    overlay->getArrowWidth(kArrowStyleKindTwist, 0);
  }
  hosting.store(false);
  reader.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_GE(reads.load(), kMinReads);
  // The last style was a good one: every item holds the operator's record.
  const std::string& last = good[(kHostRounds - 1) % 2];
  overlay->setArrowStyleParam(kArrowStyleKindTwist, reinterpret_cast<const uint8_t*>(last.data()),
                              static_cast<uint32_t>(last.size()));
  vitrel::SmartPtr<ArrowStyleRecord> record = overlay->peekStyleOperator(kArrowStyleKindTwist)->getStyleRecord();
  for (const MapOverlayItemWrap& more : added) {
    EXPECT_EQ(static_cast<MapTwistArrowOverlayItem*>(more->getImpl())->getOverlayArrowStyle().Get(), record.Get());
  }
  handle->clearAll();
  handle->setMapView(nullptr);
}

}  // namespace
}  // namespace veld
