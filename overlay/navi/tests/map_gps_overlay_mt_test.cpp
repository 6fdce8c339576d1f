// The own-position overlay with positions and position queries arriving
// from host threads while the layout pass runs on another: the position
// state is handed over under its own mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_modules/business/facets/map_animations_manager.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/map_gps_overlay.h"
#include "overlay/navi/map_gps_overlay_constants.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/base/state_machine.h"

namespace veld {
namespace {

constexpr int kGpsWriterRounds = 500;

class GpsMtView : public point_test::PointTestView {
 public:
  GpsMtView() { states.SetupEntries(); }
  vitrel::StateMachine* getStateMachine() override { return &states; }
  vitrel::StateMachine states;
};

TEST(GpsOverlayMtTest, PositionsAndQueriesFromOtherThreadsWhileLaidOut) {
  GpsMtView view;
  view.createFacets();
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeGPS, true);
  auto* gps = static_cast<MapGPSOverlayProxy*>(overlay.Get());
  overlay->getImpl()->setMapView(&view);

  std::atomic<int> writersLeft{2};
  std::atomic<int> frames{0};
  std::atomic<int> badAnswers{0};
  std::thread layout([&] {
    while (writersLeft.load() > 0 || frames.load() < 3) {
      overlay->getImpl()->Layout(nullptr);
      frames.fetch_add(1);
    }
  });
  std::thread writer([&] {
    for (int i = 0; i < kGpsWriterRounds; ++i) {
      GPSPostionState s;
      s.x = view.posture.cx + i % 50;
      s.y = view.posture.cy;
      s.z = 1.0;
      s.angle = (i * 37) % 360;
      s.dirAnimaiton = static_cast<uint8_t>(i % 2);
      gps->setPostionState(s, kOverlayCoordWorld20);
    }
    writersLeft.fetch_sub(1);
  });
  std::thread reader([&] {
    for (int i = 0; i < kGpsWriterRounds; ++i) {
      std::vector<double> values;
      MapNamedFunctionRegistry::Instance().call(kGpsPositionFunctionName, {MapNamedFunctionArg::Pointer(&values)});
      // Three values of one state: the unknown triple or a whole position.
      if (values.size() != 3 || (values[0] != kGpsUnknownPosition && values[2] != 1.0)) badAnswers.fetch_add(1);
    }
    writersLeft.fetch_sub(1);
  });
  writer.join();
  reader.join();
  layout.join();
  EXPECT_EQ(0, badAnswers.load());
  EXPECT_GE(frames.load(), 3);
  overlay->getImpl()->setMapView(nullptr);
}

}  // namespace
}  // namespace veld
