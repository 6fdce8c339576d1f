// A host thread sets a polyline's points and colour list, a polygon's
// points and a heat map's points and colours under the layer's lock while
// the render thread draws passes under the same lock: the redraw requests
// the setters make reach the layer from the host thread, and the meshes a
// heat map draws are swapped under its own mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_heat_map_overlays.h"
#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/tests/gl_point_test_support.h"

namespace {

constexpr int kLineHostRounds = 100;

class LineKindsLayer : public GLOverlayListener {
 public:
  GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
  void RequestRedraw() override { redraws.fetch_add(1); }
  std::atomic<int> redraws{0};
};

TEST(GLLineKindsMtTest, HostSettersUnderTheLayerLockWhilePassesDraw) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  orvo_point_test::FlatOwner owner;
  orvo_point_test::PointFrame frame;
  GLOverlayContainer container(&owner, nullptr);
  LineKindsLayer listener;
  container.SetListener(&listener);

  GLPolylineOptions lineOptions(orvo_common::kTypePolyline);
  GLPolylineOverlay line;
  line.SetWidth(4.0);
  GLPolygonOptions areaOptions(orvo_common::kTypePolygon);
  GLPolygonOverlay area;
  GLHeatMapOptions heatOptions;
  GLHeatMapOverlay heat;
  heat.SetZoomRange(25.0f, 0.0f);
  std::mutex layer;
  {
    std::lock_guard<std::mutex> lock(layer);
    ASSERT_TRUE(container.Add(&lineOptions, &line));
    ASSERT_TRUE(container.Add(&areaOptions, &area));
    ASSERT_TRUE(container.Add(&heatOptions, &heat));
  }
  const double cx = orvo_point_test::kCentreX;
  const double cy = orvo_point_test::kCentreY;
  std::atomic<bool> hostDone{false};
  std::thread host([&] {
    for (int i = 0; i < kLineHostRounds; ++i) {
      const double d = 1.0 + i % 5;
      const std::vector<double> xy = {cx - d, cy, cx, cy + d, cx + d, cy, cx, cy - d};
      const std::vector<double> heatPoints = {cx, cy, 1.0, cx + d, cy, 2.0};
      std::lock_guard<std::mutex> lock(layer);
      lineOptions.SetPoints(xy.data(), 4, true);
      line.SetColorList(i % 2 == 0 ? std::vector<orvo_common::ColorF>{{1, 0, 0, 1}, {0, 1, 0, 1}}
                                   : std::vector<orvo_common::ColorF>{});
      areaOptions.SetPoints(xy.data(), 4, true);
      area.SetFillColor(0, 0, 1, static_cast<float>(i % 3) / 2.0f);
      heatOptions.SetPoints(heatPoints.data(), 2, true);
      heat.SetColors({{1, 0, 0, 1}, {0, 1, 0, static_cast<float>(i % 2)}});
    }
    hostDone.store(true);
  });
  int passes = 0;
  while (!hostDone.load() || passes < kLineHostRounds) {
    std::lock_guard<std::mutex> lock(layer);
    container.Draw(orvo_common::kDefaultOverlayLevel);
    ++passes;
  }
  host.join();
  EXPECT_GT(listener.redraws.load(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  std::lock_guard<std::mutex> lock(layer);
  container.Remove(&lineOptions);
  container.Remove(&areaOptions);
  container.Remove(&heatOptions);
  line.Release();
  area.Release();
  heat.Release();
}

}  // namespace
