// The own-position overlay drawn by a real pipeline frame on a headless
// OpenGL ES 3 context: the direction arrow at heading 90, the accuracy
// circle and the compass ring with its four direction markers, at the start
// of the compass expand (ring and markers still folded) and after it
// (injected wall and animation clocks), each compared with its reference
// image.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/map_gps_overlay.h"
#include "overlay/navi/map_gps_overlay_constants.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace {

constexpr int32_t kGpsFrameSize = 128;
constexpr int32_t kGpsArrowTexture = 1;
constexpr int32_t kGpsRingTexture = 2;
constexpr int32_t kGpsMarkerTextures[4] = {3, 4, 5, 6};
constexpr int32_t kGpsCompassRadius = 46;

int64_t g_glAnimationNow = 0;
int64_t GlAnimationNow() { return g_glAnimationNow; }

class GpsGlView : public point_test::PointTestView {
 public:
  GpsGlView() { states.SetupEntries(); }
  vitrel::StateMachine* getStateMachine() override { return &states; }
  vitrel::StateMachine states;
};

class GpsOverlayGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kGpsFrameSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    g_glAnimationNow = 20000;
    SetAnimationClock(&GlAnimationNow);
    view_.posture.width = view_.posture.height = kGpsFrameSize;
    overlay_ = CreateOverlayByType(kMapOverlayTypeGPS, false);
    ASSERT_TRUE(overlay_);
    gps_ = dynamic_cast<MapGPSOverlay*>(overlay_->getImpl());
    ASSERT_NE(nullptr, gps_);
    gps_->setMapView(&view_);
    gps_->getInner()->setClock([this] { return now_; });
  }
  void TearDown() override {
    gps_->setMapView(nullptr);
    overlay_ = MapOverlayWrap();
    view_.textures->textures.clear();
    SetAnimationClock(nullptr);
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  void AddImage(int32_t id, const std::vector<uint8_t>& rgba, int32_t side) {
    frame_test::AddPngTexture(&framework_, rs_.Get(), view_.textures, id, rgba, side);
  }
  // An arrow pointing up: a filled triangle.
  void AddArrow() {
    const int side = 24;
    std::vector<uint8_t> rgba(side * side * 4, 0);
    for (int y = 0; y < side; ++y) {
      const int half = y / 2;
      for (int x = side / 2 - half; x <= side / 2 + half && x < side; ++x) {
        uint8_t* p = &rgba[(y * side + x) * 4];
        p[0] = 30, p[1] = 90, p[2] = 220, p[3] = 255;
      }
    }
    AddImage(kGpsArrowTexture, rgba, side);
  }
  // A ring of radius 28 to 34 in a 72 x 72 image.
  void AddRing() {
    const int side = 72;
    std::vector<uint8_t> rgba(side * side * 4, 0);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const double r = hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0);
        if (r < 28.0 || r > 34.0) continue;
        uint8_t* p = &rgba[(y * side + x) * 4];
        p[0] = 60, p[1] = 60, p[2] = 70, p[3] = 255;
      }
    }
    AddImage(kGpsRingTexture, rgba, side);
  }
  void AddMarkerSquare(int32_t id, uint8_t r, uint8_t g, uint8_t b) {
    const int side = 10;
    std::vector<uint8_t> rgba(side * side * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = 255;
    AddImage(id, rgba, side);
  }

  GPSPostionState centre(double angle) const {
    GPSPostionState s;
    s.x = view_.posture.cx;
    s.y = view_.posture.cy;
    s.angle = angle;
    s.radius = 24.0;
    return s;
  }

  // Lays the overlay out into one frame and reads the surface back, top
  // row first.
  std::vector<uint8_t> Frame() {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.SetQueues(&queue, &queue);
    gps_->Layout(&layout);
    queued_ = queue.Size();
    const float clear[4] = {0.93f, 0.91f, 0.86f, 1.0f};
    return frame_test::RenderTopDown(framework_, rs_.Get(), egl_, kGpsFrameSize, queue, clear);
  }
  static std::vector<int> Pixel(const std::vector<uint8_t>& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kGpsFrameSize + static_cast<size_t>(x)) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
  }
  void Compare(const std::vector<uint8_t>& image, const char* name) {
    frame_test::ExpectReferenceMatch(image, kGpsFrameSize, kGpsFrameSize, name);
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  GpsGlView view_;
  MapOverlayWrap overlay_;
  MapGPSOverlay* gps_ = nullptr;
  int64_t now_ = 500000;
  size_t queued_ = 0;
};

TEST_F(GpsOverlayGlTest, OwnPositionAtHeadingNinetyBeforeAndAfterTheCompassExpand) {
  AddArrow();
  AddRing();
  AddMarkerSquare(kGpsMarkerTextures[0], 220, 40, 40);
  AddMarkerSquare(kGpsMarkerTextures[1], 40, 180, 60);
  AddMarkerSquare(kGpsMarkerTextures[2], 40, 60, 200);
  AddMarkerSquare(kGpsMarkerTextures[3], 230, 200, 30);
  GPSTextureInfo textures;
  textures.iconTexture1 = kGpsArrowTexture;
  textures.iconScale1 = 1.0;
  textures.circleColor = static_cast<int32_t>(0x663C78DCu);
  gps_->setTextures(textures);
  CompassResourceInfo compass;
  compass.hasMarkers = true;
  for (int i = 0; i < 4; ++i) compass.markers[i] = {10.0f, 0.0f, kGpsMarkerTextures[i], 1.0f};
  compass.compassTexture = kGpsRingTexture;
  compass.compassScale = 1.0;
  compass.compassItemShowMode = kCompassShowIn3D;
  gps_->setCompassTextures(compass, kGpsCompassRadius);

  // A first frame places the items at heading 0; then the heading jumps to
  // 90 and the expand starts in that frame.
  gps_->setPostionState(centre(0.0), kOverlayCoordWorld20);
  Frame();
  ASSERT_FALSE(gps_->getInner()->isCompassExpanded());
  gps_->setPostionState(centre(90.0), kOverlayCoordWorld20);
  const std::vector<uint8_t> before = Frame();
  ASSERT_EQ(before.size(), static_cast<size_t>(kGpsFrameSize * kGpsFrameSize * 4));
  ASSERT_TRUE(gps_->getInner()->isCompassExpanded());
  // The arrow covers the centre; the marker spot east of it shows the
  // clear colour while the compass is folded.
  EXPECT_NE(Pixel(before, 64, 64), Pixel(before, 2, 2));
  EXPECT_NEAR(237, Pixel(before, 64 + kGpsCompassRadius, 64)[0], 2);
  Compare(before, "gps_heading90_before_expand");

  // Past the 825 ms of the expand (and well within the 3000 ms before the
  // shrink): ring and markers at full size.
  Frame();  // the expand's first step
  g_glAnimationNow += kCompassExpandDurationMs + 50;
  now_ += kCompassExpandDurationMs + 50;
  Frame();  // the step that ends it
  const std::vector<uint8_t> after = Frame();
  double scale = 0.0, unused = 0.0;
  static_cast<MapPointOverlayItem*>(gps_->getInner()->getItem(kGpsItemCompass)->getImpl())
      ->getScale(scale, unused, unused);
  EXPECT_NEAR(1.0, scale, 1e-6);
  EXPECT_TRUE(gps_->getInner()->isCompassExpanded());
  const std::vector<int> east = Pixel(after, 64 + kGpsCompassRadius, 64);
  EXPECT_NE(east, Pixel(after, 2, 2)) << "a direction marker at the compass radius";
  Compare(after, "gps_heading90_after_expand");
}

}  // namespace
}  // namespace veld
