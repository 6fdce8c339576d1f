// The polygon overlay drawn on OpenGL ES 3 and read back: holes cut out of
// the fill through the stencil with an outline each, the reduction
// tolerance of large polygons, circles never reduced, and clipping of
// large rings to the view.
#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"

namespace polygon_overlay_test {
namespace {

using namespace orvo_common;
using orvo_render_test::PixelAt;

// Scales x by 1/4 and y by -1/4, so the eight units around the view centre fill clip space: x = 4
// gives 1, x = -4 gives -1, and y = 4 gives -1. The zero z scale puts every vertex at depth 0.
constexpr float kFlatProjection[16] = {0.25f, 0, 0, 0, 0, -0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr double kX = 120000000.0;
constexpr double kY = 80000000.0;

// Corners run round the ring as interleaved x, y pairs and the first is not repeated, which is why
// SetPoints gets a count of 4 for 8 doubles. Arguments are offsets from the view centre, so
// Square(-4, -4, 4, 4) covers the whole view.
std::vector<double> Square(double x0, double y0, double x1, double y1) {
  return {kX + x0, kY + y0, kX + x1, kY + y0, kX + x1, kY + y1, kX + x0, kY + y1};
}

class GLPolygonOverlayDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns before anything is built, so the three pointers stay null; TearDown still
    // runs, and resetting a null unique_ptr does nothing.
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    render_ = std::make_unique<GLRenderContext>();
    MakeContext(20.0f);
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  }
  void TearDown() override {
    // The context was given raw pointers to the owner and the render context, so it is destroyed
    // before them.
    context_.reset();
    owner_.reset();
    render_.reset();
  }
  void MakeContext(float zoom) {
    orvo_owner_test::FlatView view(kX, kY, orvo_render_test::kSurfaceSize);
    view.view = orvo_render_test::kIdentity;
    view.projection = kFlatProjection;
    view.viewProjection = kFlatProjection;
    view.zoom = zoom;
    owner_ = std::make_unique<orvo_owner_test::FlatViewOwner>(view);
    context_ = std::make_unique<GLOverlayMapContext>(owner_.get(), nullptr, nullptr);
    context_->SetRenderContext(render_.get());
    context_->UpdateMapState();
  }

  std::unique_ptr<GLRenderContext> render_;
  std::unique_ptr<orvo_owner_test::FlatViewOwner> owner_;
  std::unique_ptr<GLOverlayMapContext> context_;
};

TEST_F(GLPolygonOverlayDrawTest, TwoHolesAreCutOutAndEachRingGetsAnOutline) {
  GLPolygonOptions options(kTypePolygon);
  // The outer ring fills the view edge to edge, so a dark pixel inside it can only come from a
  // hole.
  const std::vector<double> outer = Square(-4, -4, 4, 4);
  options.SetPoints(outer.data(), 4, true);
  GLPolygonOptions::Hole west;
  west.xy = Square(-3, -1, -1, 1);
  west.polygonHole = true;
  GLPolygonOptions::Hole east;
  east.xy = Square(1, -1, 3, 1);
  east.polygonHole = true;
  options.SetHoles({west, east});
  GLPolygonOverlay polygon;
  polygon.SetOptions(&options);
  polygon.SetMapContext(context_.get());
  polygon.SetFillColor(1, 0, 0, 1);
  polygon.Draw();
  EXPECT_EQ(polygon.FillDraws(), 1);
  EXPECT_EQ(polygon.OutlineDraws(), 0);  // no stroke width
  // Rows 3 and 4 hold the holes at columns 1-2 and 5-6.
  for (int x : {1, 2, 5, 6}) EXPECT_LT(PixelAt(x, 4).r, 10) << "hole at column " << x;
  for (int x : {0, 3, 4, 7}) EXPECT_GT(PixelAt(x, 4).r, 240) << "fill at column " << x;
  // These pixels share their columns with the holes but lie in rows beyond them: the cuts must
  // stop at y = -1 and y = 1.
  EXPECT_GT(PixelAt(1, 7).r, 240);
  EXPECT_GT(PixelAt(6, 0).r, 240);

  polygon.SetWidth(1.0);
  polygon.Draw();
  // One outline for the outer ring and one for each of the two holes.
  EXPECT_EQ(polygon.OutlineDraws(), 3);
  polygon.Release();
}

TEST_F(GLPolygonOverlayDrawTest, LargePolygonsReduceByZoomAndCirclesNever) {
  // 6000 points 5 units apart at zoom 13: a 10-pixel tolerance thins them.
  std::vector<double> ring;
  for (int i = 0; i < 6000; ++i) {
    ring.push_back(kX + 5000.0 * cos(2 * M_PI * i / 6000));
    ring.push_back(kY + 5000.0 * sin(2 * M_PI * i / 6000));
  }
  MakeContext(13.0f);
  GLPolygonOptions options(kTypePolygon);
  options.SetPoints(ring.data(), 6000, true);
  GLPolygonOverlay polygon;
  polygon.SetOptions(&options);
  polygon.SetMapContext(context_.get());
  polygon.Draw();
  EXPECT_DOUBLE_EQ(polygon.ReductionTolerance(), 10.0);
  EXPECT_LT(polygon.CurrentPointCount(), 6000u);

  // At zoom 10 with stroke width 4: min(5 + 2, 200) = 7 pixels.
  MakeContext(10.0f);
  GLPolygonOverlay wide;
  wide.SetOptions(&options);
  wide.SetMapContext(context_.get());
  wide.SetWidth(4.0);
  wide.Draw();
  EXPECT_DOUBLE_EQ(wide.ReductionTolerance(), 7.0);

  // A circle keeps every point.
  GLPolygonOptions circleOptions(kTypeCircle);
  // This is the ring that the polygon type thinned above, so keeping all 6000 points has to come
  // from the type.
  circleOptions.SetPoints(ring.data(), 6000, true);
  GLPolygonOverlay circle;
  circle.SetOptions(&circleOptions);
  circle.SetMapContext(context_.get());
  circle.Draw();
  EXPECT_EQ(circle.CurrentPointCount(), 6000u);
  polygon.Release();
  wide.Release();
  circle.Release();
}

TEST_F(GLPolygonOverlayDrawTest, LargeRingsOutsideTheViewDrawNothing) {
  // 100 points, all far east of the 8-unit view: clipped away.
  std::vector<double> ring;
  for (int i = 0; i < 100; ++i) {
    // The centre is 1000 units east and the radius 50, so the nearest point is at x = 950 while
    // the view ends at x = 4.
    ring.push_back(kX + 1000.0 + 50.0 * cos(2 * M_PI * i / 100));
    ring.push_back(kY + 50.0 * sin(2 * M_PI * i / 100));
  }
  // Circles are not reduced, so a ring count of zero here points to clipping and not to thinning.
  GLPolygonOptions options(kTypeCircle);
  options.SetPoints(ring.data(), 100, true);
  GLPolygonOverlay polygon;
  polygon.SetOptions(&options);
  polygon.SetMapContext(context_.get());
  // With a stroke width set, a ring that survived clipping would be outlined; without it the zero
  // outline count below would prove nothing.
  polygon.SetWidth(2.0);
  polygon.Draw();
  EXPECT_EQ(polygon.RingCount(), 0u);
  EXPECT_EQ(polygon.FillDraws(), 0);
  EXPECT_EQ(polygon.OutlineDraws(), 0);
  // 99 points: never clipped, one ring even off screen.
  options.SetPoints(ring.data(), 99, true);
  // SetOptions is not called again: the new point count has to reach the overlay through the
  // options object it was already given.
  polygon.Draw();
  EXPECT_EQ(polygon.RingCount(), 1u);
  polygon.Release();
}

}  // namespace
}  // namespace polygon_overlay_test
