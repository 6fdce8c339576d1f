// A style polyline item drawn by a real pipeline frame on a headless
// OpenGL ES 3 context (Mesa): the item lays its line out through its line
// component, which builds the ribbon mesh, uploads it and queues its
// renderer; the line shows its colour along its points, as wide as its
// style, and nothing beside or beyond it.
#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/effect/render_style.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/line/map_polyline_style_overlay.h"
#include "overlay/line/map_polyline_style_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace veld {
namespace style_line_gl_test {
namespace {

constexpr int32_t kSize = 96;

using Pixel = std::vector<int>;

class StyleLineGlTest : public frame_test::OverlayFrameTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open(kSize));
    view_.frame.zoom = 16.0f;
    overlay_ = CreateOverlayByType(kMapOverlayTypePolylineStyle, false);
    ASSERT_TRUE(overlay_);
    overlay_->setMapView(&view_);
    wrap_ = CreateOverlayItemByType(kMapOverlayItemTypePolylineStyle, 0, false);
    overlay_->addItem(wrap_);
    item_ = static_cast<MapPolylineStyleOverlayItem*>(wrap_->getImpl());
  }
  void TearDown() override {
    if (overlay_) {
      overlay_->clearAll();
      overlay_->setMapView(nullptr);
    }
    wrap_.Reset();
    overlay_.Reset();
    OverlayFrameTest::TearDown();
  }
  // Longitude and latitude of screen pixel (x, y).
  Coord3D<double> LonLatAt(double x, double y) const {
    const Coord3D<double> w = World(x, y);
    Coord3D<double> g;
    PixelToLonLat(20, w.x, w.y, g.x, g.y);
    return g;
  }

  MapOverlayWrap overlay_;
  MapOverlayItemWrap wrap_;
  MapPolylineStyleOverlayItem* item_ = nullptr;
};

// An L-shaped line: right along row 48 from x 10 to 70, then down column
// 70 to row 86. Its colour lies along both legs within half its width, the
// corner is filled, and nothing is drawn beside or beyond it.
TEST_F(StyleLineGlTest, StyleLineDrawsItsColourAlongItsPointsThroughTheComponent) {
  PolylineStyleItemOptions options;
  options.geometry.set({LonLatAt(10, 48), LonLatAt(70, 48), LonLatAt(70, 86)});
  options.styleKey.set(StyleKeyParts{1, 2});
  ASSERT_TRUE(item_->setOptions(options));

  // The pass's camera (the item lays out only inside a pass that has one).
  vitrel::SmartPtr<vitrel::Camera> camera = vitrel::MakeSmart<vitrel::Camera>();
  framework_.GetRenderView()->SetCamera(camera.Get(), nullptr);
  vitrel::RefQueue<vitrel::Renderer> queue;
  vitrel::LayoutParameter frame(&framework_);
  frame.BeginFrame();
  frame.SetQueues(&queue, &queue);
  item_->Layout(&frame);
  frame.SetQueues(nullptr, nullptr);
  framework_.GetRenderView()->SetCamera(nullptr, nullptr);
  ASSERT_NE(item_->getComponent(), nullptr);
  ASSERT_GE(queue.Size(), 1u) << "the component queued its line";
  const std::vector<uint8_t> image = Render(queue);

  const maco::RgbaColor c = maco::ColorFromArgbWithIntensity(kPolylineStyleLineColor, 0.0f);
  const auto expectLine = [&](int x, int y, const char* where) {
    const Pixel p = At(image, x, y);
    EXPECT_NEAR(p[0], c.r * 255, 8) << where;
    EXPECT_NEAR(p[1], c.g * 255, 8) << where;
    EXPECT_NEAR(p[2], c.b * 255, 8) << where;
    EXPECT_GT(p[3], 200) << where;
  };
  expectLine(30, 48, "first leg");
  expectLine(30, 51, "first leg, within half the width");
  expectLine(70, 70, "second leg");
  expectLine(67, 70, "second leg, within half the width");
  expectLine(70, 48, "corner");
  expectLine(72, 46, "outer corner (where the legs' caps meet)");

  const Pixel none{0, 0, 0, 0};
  EXPECT_EQ(At(image, 30, 56), none) << "beyond the width";
  EXPECT_EQ(At(image, 30, 20), none) << "off the line";
  EXPECT_EQ(At(image, 4, 48), none) << "before the first point";
  EXPECT_EQ(At(image, 70, 93), none) << "past the last point";
  EXPECT_EQ(At(image, 40, 75), none) << "inside the L";
}

}  // namespace
}  // namespace style_line_gl_test
}  // namespace veld
