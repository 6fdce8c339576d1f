#include "scene/line_component/map_line_component.h"

#include <gtest/gtest.h>

#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

// A line along a parallel at 39.9 N from 116.30 to 116.40 E, plus a
// one-point part.
vitrel::SmartPtr<LineData> RoadData() {
  vitrel::SmartPtr<LineData> data = vitrel::MakeSmart<LineData>();
  data->parts.push_back({{116.30, 39.9, 0}, {116.35, 39.9, 0}, {116.40, 39.9, 0}});
  return data;
}

void InstallPlainLine(MapLineComponent* c, float width) {
  auto line = std::make_unique<LineDescription>();
  line->mode = kLineModeLonLat;
  line->widthBlock.width = width;
  line->widthBlock.referenceWidth = width;
  c->renderSet().installLine(std::move(line));
  c->renderSet().installParams(LineRenderParams());
}

// A view centred on world (cx, cy) at `zoom`, a screen of w x h world units.
LineViewState ViewAt(double cx, double cy, float zoom, double w = 2000, double h = 2000) {
  LineViewState v;
  v.center[0] = cx;
  v.center[1] = cy;
  v.zoom = zoom;
  v.screen[0] = cx - w / 2;
  v.screen[1] = cy - h / 2;
  v.screen[2] = cx + w / 2;
  v.screen[3] = cy + h / 2;
  v.cameraScale = 1.0f;
  return v;
}

// The frame's framework, whose layout parameter the component updates in
// (no render system: meshes are built but nothing is uploaded or queued).
class MapLineComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { LonLatToPixel(20, 116.35, 39.9, cx_, cy_); }
  vitrel::Framework framework_;
  vitrel::LayoutParameter layout_{&framework_};
  double cx_ = 0, cy_ = 0;
};

// The first update builds; pans under one screen width and zoom changes
// up to 0.3 keep the meshes; a pan beyond the 3 x 3-screen area or a zoom
// change beyond 0.3 rebuilds.
TEST_F(MapLineComponentTest, RebuildsOnlyWhenTheViewMovesFar) {
  MapLineComponent c(&framework_, RoadData());
  InstallPlainLine(&c, 8.0f);
  struct Step {
    double dx;
    float zoom;
    int32_t rebuilds;
  };
  const Step steps[] = {{0, 16.0f, 1}, {1500, 16.0f, 1}, {-1900, 16.3f, 1}, {2100, 16.0f, 2}, {2100, 16.31f, 3}};
  for (const Step& s : steps) {
    c.setViewState(ViewAt(cx_ + s.dx, cy_, s.zoom));
    c.update(&layout_);
    EXPECT_EQ(c.rebuildCount(), s.rebuilds) << s.dx << " " << s.zoom;
  }
  EXPECT_TRUE(c.isReady());
  ASSERT_FALSE(c.meshCache().firstList().empty());
  EXPECT_EQ(c.meshCache().firstList().front()->vertexType, kLineVertexCodeRibbon);
}

// Visibility and taps: the line is in the screen around it, a one-point
// line never is, and a tap hits within 25 pixels of the middle segment.
TEST_F(MapLineComponentTest, VisibilityAndTapsFollowTheGeometry) {
  MapLineComponent c(&framework_, RoadData());
  InstallPlainLine(&c, 8.0f);
  c.setViewState(ViewAt(cx_, cy_, 16.0f));
  c.update(&layout_);
  EXPECT_TRUE(c.isInScreen(0, 0));
  EXPECT_TRUE(c.pick(cx_ + 100, cy_ + 20));
  EXPECT_FALSE(c.pick(cx_ + 100, cy_ + 30));

  vitrel::SmartPtr<LineData> dot = vitrel::MakeSmart<LineData>();
  dot->parts.push_back({{116.35, 39.9, 0}});
  MapLineComponent single(&framework_, dot);
  InstallPlainLine(&single, 8.0f);
  single.setViewState(ViewAt(cx_, cy_, 16.0f));
  single.update(&layout_);
  EXPECT_FALSE(single.isInScreen(0, 0));
  EXPECT_TRUE(single.meshCache().firstList().empty()) << "a one-point polyline is never meshed";

  MapLineComponent empty(nullptr, RoadData());
  empty.setViewState(ViewAt(cx_, cy_, 16.0f));
  empty.update(&layout_);
  EXPECT_FALSE(empty.isInScreen(0, 0));
  EXPECT_FALSE(empty.pick(cx_, cy_));
}

}  // namespace
}  // namespace veld
