// The raster item drawn by a real pipeline frame on a headless OpenGL ES 3
// context: its PNG, turned about the bound's centre, reads back at the
// projected corners of the bound, at the opacity of the zoom level.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "canvas/tests/canvas_gl_frame.h"
#include "devkit/egl/png_writer.h"
#include "overlay/core/map_raster_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace raster_gl {
namespace {

using canvas_test::Rgb;

// Both the frame's side in pixels and the posture's width and height, which keeps the camera's
// point at pixel (64, 64).
constexpr int32_t kSize = 128;
// The bound: 64 x 32 world units (one pixel each) about the camera.
constexpr double kHalfW = 32.0;
constexpr double kHalfH = 16.0;
// Four different colours, so an image that is mirrored, upside down or turned the wrong way shows
// a wrong colour in at least one corner.
const Rgb kQuadrants[4] = {{230, 30, 30}, {30, 200, 30}, {30, 30, 230}, {240, 200, 20}};  // tl, tr, bl, br

class GlRasterView : public point_test::PointTestView {
 public:
  // Hands the item the framework of the real GL context, so its layout queues work into the frame
  // that is read back.
  vitrel::Framework* GetMapEnv() const override { return framework; }
  vitrel::Framework* framework = nullptr;
};

// A PNG of w x h in four coloured quadrants.
std::string QuadrantPng(int32_t w, int32_t h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // The lower half adds 2 and the right half adds 1. In a 64 x 32 image, (40, 20) gives 2 + 1
      // = 3, the bottom right colour.
      const Rgb& c = kQuadrants[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)];
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
      // Opaque throughout, so any blending in the frame comes from the item's opacity and not from
      // the image.
      p[3] = 255;
    }
  }
  std::string png;
  devkit::EncodePngRgba(rgba.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<size_t>(w) * 4,
                        devkit::PngRowOrder::kTopDown, &png);
  return png;
}

class RasterGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The context is opened first because the view takes its framework from it.
    ASSERT_TRUE(gl_.Open(kSize, kSize));
    view_.framework = gl_.framework();
    view_.posture.width = view_.posture.height = kSize;
    overlay_ = CreateOverlayByType(kMapOverlayTypeRaster, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    wrap_ = CreateOverlayItemByType(kMapOverlayItemTypeRaster, 0, false);
    ASSERT_TRUE(wrap_);
    item_ = dynamic_cast<MapRasterOverlayItem*>(wrap_->getImpl());
    ASSERT_NE(item_, nullptr);
    item_->setOwner(overlay_->getImpl());
    vitrel::Rectd bound;
    bound.minX = view_.posture.cx - kHalfW;
    bound.minY = view_.posture.cy - kHalfH;
    bound.maxX = view_.posture.cx + kHalfW;
    bound.maxY = view_.posture.cy + kHalfH;
    item_->setRasterBound(bound);
    const std::string png = QuadrantPng(64, 32);
    ASSERT_FALSE(png.empty());
    item_->setRasterPng(png.data(), static_cast<int32_t>(png.size()));
    // Two levels have an opacity. The corner test sets no zoom and expects full colours, so it
    // relies on the posture starting at level 15.
    item_->setRasterAlpha(15, 1.0f);
    item_->setRasterAlpha(16, 0.5f);
  }
  // The item and overlay are let go while the context is still open, so whatever GL objects they
  // hold can be freed in it; closing comes last.
  void TearDown() override {
    if (item_ != nullptr) item_->setOwner(nullptr);
    wrap_ = nullptr;
    if (overlay_) overlay_->getImpl()->setMapView(nullptr);
    overlay_ = nullptr;
    gl_.Close();
  }
  std::vector<uint8_t> Frame() {
    // The layout runs inside the frame's callback, as it needs the parameter of the frame being
    // built.
    return gl_.Frame([&](vitrel::LayoutParameter* layout) { item_->Layout(layout); });
  }
  // The screen pixel of a point given in the bound's own frame (about its
  // centre, before the turn).
  void Project(double angleDeg, double lx, double ly, int& sx, int& sy) const {
    // With y pointing down the screen, a positive angle turns the x axis towards y. At 90 degrees
    // the point (32, 0) becomes (0, 32), which is pixel (64, 96).
    const double a = angleDeg * kRasterRadiansPerDegree;
    const double x = lx * cos(a) - ly * sin(a);
    const double y = lx * sin(a) + ly * cos(a);
    sx = static_cast<int>(floor(x + kSize / 2));
    sy = static_cast<int>(floor(y + kSize / 2));
  }

  canvas_test::GlFrame gl_;
  GlRasterView view_;
  MapOverlayWrap overlay_;
  MapOverlayItemWrap wrap_;
  MapRasterOverlayItem* item_ = nullptr;
};

TEST_F(RasterGlTest, TheTurnedImageReadsBackAtItsProjectedCorners) {
  const double angles[] = {0.0, 30.0, -45.0, 90.0};
  // Near each corner (a few pixels in along the diagonal) and beyond it.
  const double corners[4][2] = {{-kHalfW, -kHalfH}, {kHalfW, -kHalfH}, {-kHalfW, kHalfH}, {kHalfW, kHalfH}};
  for (double angle : angles) {
    // The same item is turned again for each angle, so a new angle has to replace the last one and
    // not add to it.
    item_->setRotateAngle(angle);
    const std::vector<uint8_t> image = Frame();
    ASSERT_EQ(image.size(), static_cast<size_t>(kSize * kSize * 4));
    EXPECT_EQ(gl_.queued(), 1u) << angle;
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
      int x = 0, y = 0;
      // Corner 3 is sampled at (27.2, 12.8), about 5 and 3 pixels in from the edges; unturned,
      // that is pixel (91, 76).
      Project(angle, corners[i][0] * 0.85, corners[i][1] * 0.8, x, y);
      const bool inside = gl_.Near(image, x, y, kQuadrants[i]);
      EXPECT_TRUE(inside) << "corner " << i << " at " << angle << " deg: " << x << ", " << y << " is "
                          << gl_.Describe(image, x, y);
      // For corner 3 this is (38.4, 20.8), some 44 pixels from the centre. That stays inside the
      // 128 pixel frame at any angle, so the sample is always a real pixel.
      Project(angle, corners[i][0] * 1.2, corners[i][1] * 1.3, x, y);
      const bool outside = gl_.Near(image, x, y, canvas_test::GlFrame::ClearColor());
      EXPECT_TRUE(outside) << "beyond corner " << i << " at " << angle << " deg: " << x << ", " << y << " is "
                           << gl_.Describe(image, x, y);
      ok = ok && inside && outside;
    }
    if (!ok) gl_.Save(image, "raster_turned_" + std::to_string(static_cast<int>(angle)) + ".png");
  }
}

TEST_F(RasterGlTest, TheLevelsOpacityBlendsAndALevelWithoutOneDrawsNothing) {
  // Zoom 16.4 falls in level 16, whose opacity is 0.5.
  view_.posture.zoom = 16.4f;
  std::vector<uint8_t> image = Frame();
  int x = 0, y = 0;
  // The middle of the top left quadrant, pixel (48, 56), well away from the borders with the other
  // colours.
  Project(0.0, -kHalfW / 2, -kHalfH / 2, x, y);
  const Rgb clear = canvas_test::GlFrame::ClearColor();
  // At half opacity the result is the mean of the image's colour and the clear colour, channel by
  // channel.
  const Rgb half = {(kQuadrants[0].r + clear.r) / 2, (kQuadrants[0].g + clear.g) / 2, (kQuadrants[0].b + clear.b) / 2};
  EXPECT_TRUE(gl_.Near(image, x, y, half)) << gl_.Describe(image, x, y);
  view_.posture.zoom = 17.0f;
  image = Frame();
  // Nothing is queued at all, rather than a quad drawn with zero opacity, and the pixel coloured
  // in the frame before is clear again.
  EXPECT_EQ(gl_.queued(), 0u);
  EXPECT_TRUE(gl_.Near(image, x, y, clear)) << gl_.Describe(image, x, y);
}

}  // namespace
}  // namespace raster_gl
}  // namespace veld
