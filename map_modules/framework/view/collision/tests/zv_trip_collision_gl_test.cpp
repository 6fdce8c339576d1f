// The route-aware pass through the collision core, drawn through the GL
// driver: the corridor's bands, the bubbles where the offset put them and
// their anchor points, compared with a reference image.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "collision/core/collision_system.h"
#include "collision/core/tests/collision_system_support.h"
#include "collision/offset/tests/trip_bubble_support.h"
#include "collision/offset/tests/trip_offset_test_support.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "map_modules/framework/view/collision/tests/trip_route_scene_support.h"
#include "map_modules/framework/view/collision/zv_trip_collision_proxy.h"

namespace veld {
namespace trip_gl_test {

using collision::ICollisionItemPtr;
using collision::ICollisionItemPtrVector;
using trip_testing::BubbleSpec;
using trip_testing::LinearMapState;
using trip_testing::makeBubble;

constexpr int32_t kWidth = 1080, kHeight = 2340;
constexpr uint32_t kGroup = trip_testing::kSceneGroup, kBubbleLayer = trip_testing::kSceneBubbleLayer;
// Results are drawn from their anchor, screen point and offset alone, so this size must stay the
// one given to each BubbleSpec.
constexpr float kBubbleWidth = 160.0f, kBubbleHeight = 60.0f;
constexpr int32_t kAnchorMark = 8;

double routeX(double y) { return trip_testing::windingRouteX(y); }

// Paints a solid rectangle, given in top-down pixels, by clearing inside a scissor box, which
// needs no shader. The scissor test must be on, or the clear would cover the whole surface. With
// top 430 and height 60 the GL row is 2340 - 430 - 60 = 1850.
void fill(int32_t left, int32_t top, int32_t width, int32_t height, float r, float g, float b) {
  // An interval outside the view can arrive with a negative width; glScissor would reject it and
  // keep the previous box, which the clear would then repaint.
  if (width <= 0 || height <= 0) return;
  // GL rows count from the bottom.
  glScissor(left, kHeight - top - height, width, height);
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

TEST(TripCollisionGl, CorridorAndBubblesMatchTheReference) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = kWidth;
  options.height = kHeight;
  if (!egl.Init(options)) GTEST_SKIP() << "no headless GL";
  ASSERT_TRUE(egl.MakeCurrent());

  LinearMapState map;
  collision::MapCollisionSystemImpl system;
  collision::testing::ResultMediator mediator;
  system.setSystemProxy(&map);
  system.addMediator(&mediator);
  trip_testing::addBubbleAndRouteLayers(mediator);
  const TripRouteSnapshotPtr routes = trip_testing::makeWindingRoute(map);
  CZvTripCollisionProxy proxy(nullptr, nullptr);
  proxy.setRouteSnapshot(routes);
  proxy.setCollisionAlgorithm(1);
  system.addCollisionProxy(&proxy, 0);

  ICollisionItemPtrVector items{trip_testing::makeMainRouteItem()};
  std::vector<std::pair<double, double>> anchors;
  for (uint64_t id = 1; id <= 8; ++id) {
    const double y = 250.0 + 240.0 * static_cast<double>(id);
    BubbleSpec s;
    s.id = id;
    s.group = kGroup;
    s.layer = kBubbleLayer;
    // Odd ids sit 30 pixels right of the route, even ids on it; y runs from 490 for id 1 to 2170
    // for id 8.
    s.x = routeX(y) + (id % 2 == 0 ? 0.0 : 30.0);
    s.y = y;
    s.anchors = {{0.0f, 1.0f}, {1.0f, 1.0f}};
    s.width = kBubbleWidth;
    s.height = kBubbleHeight;
    ICollisionItemPtr bubble = makeBubble(s);
    const auto w = map.world(s.x, s.y);
    bubble->setProjectionMode(3);
    bubble->setWorldPosition(w.x, w.y, 0.0);
    items.push_back(bubble);
    anchors.push_back({s.x, s.y});
  }
  mediator.addCollisionItems(items);
  system.execute(collision::testing::viewParam(kWidth, kHeight));

  glViewport(0, 0, kWidth, kHeight);
  // The white background has to reach every pixel, so the scissor test is off for this clear and
  // on again for fill.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  CollisionPolygonChecker& corridor = proxy.algorithm()->polygonChecker();
  for (int32_t b = 0; b < corridor.bandCount(); ++b) {
    for (const auto& v : corridor.bandIntervals(b)) {
      // Clamped to the view, an interval from -20 to 90 is painted from 0 to 90.
      const int32_t lo = static_cast<int32_t>(std::max<int64_t>(v.lo, 0));
      const int32_t hi = static_cast<int32_t>(std::min<int64_t>(v.hi, kWidth));
      fill(lo, b * kTripBandHeight, hi - lo, kTripBandHeight, 0.55f, 0.6f, 0.65f);
    }
  }
  for (uint64_t id = 1; id <= 8; ++id) {
    const LastResult& r = proxy.algorithm()->lastResults().at(id);
    if (!r.visible) continue;
    // An anchor x of 1 puts the box's right corner on the point, so the box starts one width to
    // the left: screen x 600 with offset -17 gives 600 - 160 - 17 = 423. Both anchors have y 1, so
    // the top is one height above the point either way.
    const bool left = r.anchor[0] > 0.5f;
    const int32_t x = static_cast<int32_t>(r.screen[0]) - (left ? static_cast<int32_t>(kBubbleWidth) : 0) + r.offset[0];
    const int32_t y = static_cast<int32_t>(r.screen[1]) - static_cast<int32_t>(kBubbleHeight) + r.offset[1];
    fill(x, y, static_cast<int32_t>(kBubbleWidth), static_cast<int32_t>(kBubbleHeight), 0.15f, 0.35f, 0.85f);
  }
  // Drawn last so the marks stay visible over bubbles and corridor; they show the points before
  // any offset.
  for (const auto& [x, y] : anchors) {
    fill(static_cast<int32_t>(x) - kAnchorMark / 2, static_cast<int32_t>(y) - kAnchorMark / 2, kAnchorMark, kAnchorMark,
         0.9f, 0.1f, 0.1f);
  }
  glDisable(GL_SCISSOR_TEST);
  glFinish();
  const std::vector<uint8_t> bottomUp = egl.ReadPixels();
  ASSERT_EQ(static_cast<size_t>(kWidth) * kHeight * 4, bottomUp.size());
  std::vector<uint8_t> image(bottomUp.size());
  const size_t row = static_cast<size_t>(kWidth) * 4;
  // Turns the rows top-down for the comparison: image row 0 comes from GL row 2339.
  for (int32_t y = 0; y < kHeight; ++y) {
    std::copy(bottomUp.begin() + static_cast<ptrdiff_t>((kHeight - 1 - y) * row),
              bottomUp.begin() + static_cast<ptrdiff_t>((kHeight - y) * row),
              image.begin() + static_cast<ptrdiff_t>(y * row));
  }
  bool matches = false;
  const auto c = devkit::testing::CompareWithReference(
      image, kWidth, kHeight, std::string(TRIP_TEST_DATA_DIR) + "/trip_corridor_bubbles.png", 8, 0.01,
      std::string(TRIP_TEST_OUTPUT_DIR) + "/trip_corridor_bubbles_diff.png", &matches);
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
  // The proxy is declared after the system and so destroyed before it; unregistering it here keeps
  // the system from holding a pointer to a destroyed proxy.
  system.removeCollisionProxy(&proxy, 0);
}

}  // namespace trip_gl_test
}  // namespace veld
