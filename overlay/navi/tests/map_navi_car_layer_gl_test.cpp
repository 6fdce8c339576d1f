// The navigation controller's car layer drawn by a real pipeline frame on a
// headless OpenGL ES 3 context: the car at bearing 30, the compass ring with
// its four direction letters (small coloured glyph stand-ins) and the end
// point, all placed by one fix through the controller, compared with a
// reference image (at most 1 % of the pixels off by more than 8; a diff
// image is written on failure).
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/map_navi_overlay_controller.h"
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

constexpr int32_t kFrameSize = 128;
constexpr int32_t kCarTexture = 1;
constexpr int32_t kRingTexture = 2;
constexpr int32_t kEndTexture = 3;
constexpr int32_t kLetterTextures[4] = {10, 11, 12, 13};
constexpr int32_t kLetterDistance = 40;
constexpr float kBearing = 30.0f;

class NaviGlView : public point_test::PointTestView {
 public:
  NaviGlView() { states.SetupEntries(); }
  vitrel::StateMachine* getStateMachine() override { return &states; }
  vitrel::StateMachine states;
};

class NaviCarLayerGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kFrameSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    view_ = vitrel::MakeSmart<NaviGlView>();
    view_->posture.width = view_->posture.height = kFrameSize;
    view_->createFacets();
    facet_ = GetMapOverlaysOperator(view_.Get());
    ASSERT_TRUE(facet_);
    controller_ = facet_->createNaviOverlayController(view_.Get(), true);
    ASSERT_NE(controller_, nullptr);
  }
  void TearDown() override {
    if (controller_ != nullptr) facet_->destroyNaviOverlayController(controller_);
    facet_ = nullptr;
    view_->textures->textures.clear();
    view_ = nullptr;
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  void AddImage(int32_t id, const std::vector<uint8_t>& rgba, int32_t side) {
    frame_test::AddPngTexture(&framework_, rs_.Get(), view_->textures, id, rgba, side);
  }
  // The car: an arrow pointing up.
  void AddCar() {
    const int side = 24;
    std::vector<uint8_t> rgba(side * side * 4, 0);
    for (int y = 0; y < side; ++y) {
      const int half = y / 2;
      for (int x = side / 2 - half; x <= side / 2 + half && x < side; ++x) {
        uint8_t* p = &rgba[(y * side + x) * 4];
        p[0] = 30, p[1] = 90, p[2] = 220, p[3] = 255;
      }
    }
    AddImage(kCarTexture, rgba, side);
  }
  // The compass ring: radius 28 to 33 in a 72 x 72 image.
  void AddRing() {
    const int side = 72;
    std::vector<uint8_t> rgba(side * side * 4, 0);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const double r = hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0);
        if (r < 28.0 || r > 33.0) continue;
        uint8_t* p = &rgba[(y * side + x) * 4];
        p[0] = 70, p[1] = 70, p[2] = 80, p[3] = 255;
      }
    }
    AddImage(kRingTexture, rgba, side);
  }
  // A letter stand-in: a 10 x 10 frame with a bar through it.
  void AddLetter(int32_t id, uint8_t r, uint8_t g, uint8_t b) {
    const int side = 10;
    std::vector<uint8_t> rgba(side * side * 4, 0);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        if (!(x < 2 || x >= side - 2 || y < 2 || y >= side - 2 || y == side / 2)) continue;
        uint8_t* p = &rgba[(y * side + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
      }
    }
    AddImage(id, rgba, side);
  }
  // The end point: a red square with a white centre.
  void AddEnd() {
    const int side = 14;
    std::vector<uint8_t> rgba(side * side * 4);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const bool centre = x >= 5 && x < 9 && y >= 5 && y < 9;
        uint8_t* p = &rgba[(y * side + x) * 4];
        p[0] = 220, p[1] = centre ? 240 : 40, p[2] = centre ? 240 : 40, p[3] = 255;
      }
    }
    AddImage(kEndTexture, rgba, side);
  }

  // Lays the controller's overlays out (in the facet's order) into one frame
  // and reads the surface back, top row first.
  std::vector<uint8_t> Frame() {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.SetQueues(&queue, &queue);
    for (int32_t i = 0; i < facet_->getOverlayCount(); ++i) {
      MapOverlayWrap overlay = facet_->getOverlayAt(i);
      if (!overlay || !overlay->isVisible()) continue;
      MapBaseOverlay* impl = overlay->getImpl();
      for (int32_t k = 0; k < impl->getItemCount(); ++k) {
        MapOverlayItemWrap item = impl->getItemAt(k);
        if (item) item->getImpl()->recalculate(view_.Get(), false);
      }
      impl->Layout(&layout);
    }
    queued_ = queue.Size();
    const float clear[4] = {0.93f, 0.91f, 0.86f, 1.0f};
    return frame_test::RenderTopDown(framework_, rs_.Get(), egl_, kFrameSize, queue, clear);
  }
  static std::vector<int> Pixel(const std::vector<uint8_t>& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kFrameSize + static_cast<size_t>(x)) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  vitrel::SmartPtr<NaviGlView> view_;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet_;
  MapNaviOverlayController* controller_ = nullptr;
  size_t queued_ = 0;
};

TEST_F(NaviCarLayerGlTest, CarCompassLettersAndEndPointAfterOneFix) {
  AddCar();
  AddRing();
  AddEnd();
  AddLetter(kLetterTextures[0], 220, 40, 40);
  AddLetter(kLetterTextures[1], 40, 160, 60);
  AddLetter(kLetterTextures[2], 40, 60, 200);
  AddLetter(kLetterTextures[3], 200, 160, 20);
  NaviResourceInfo textures;
  textures.records[navi::kTextureCar].resId = kCarTexture;
  textures.records[navi::kTextureCompass].resId = kRingTexture;
  textures.records[navi::kTextureEnd].resId = kEndTexture;
  controller_->setNaviTextures(textures);
  NaviCompassLabels4 letters;
  for (int i = 0; i < 4; ++i) letters.labels[i].resId = kLetterTextures[i];
  controller_->setCompassLabels4Uniform(letters, kLetterDistance);

  const point_test::FlatPosture& p = view_->posture;
  controller_->setEndPoint({p.cx + 44.0, p.cy - 40.0, 0.0}, kOverlayCoordWorld20);
  NaviPositionInfo fix;
  fix.postion = Coord3D<double>{p.cx, p.cy, 0.0};
  fix.carBearing = kBearing;
  controller_->setNaviPositionInfo(fix, kOverlayCoordWorld20);

  Frame();  // the textures reach the items' first draw
  const std::vector<uint8_t> image = Frame();
  ASSERT_EQ(image.size(), static_cast<size_t>(kFrameSize * kFrameSize * 4));
  EXPECT_GT(queued_, 0u);
  const std::vector<int> background = Pixel(image, 2, 2);
  EXPECT_NE(Pixel(image, 64, 64), background) << "the car at the centre";
  // The first letter east of the car at the label distance (its frame's
  // edge), the end point where the fix put it.
  const std::vector<int> east = Pixel(image, 64 + kLetterDistance, 64);
  EXPECT_GT(east[0], 150);
  EXPECT_LT(east[1], 100);
  const std::vector<int> end = Pixel(image, 64 + 44 - 5, 64 - 40 - 5);
  EXPECT_GT(end[0], 180);
  EXPECT_LT(end[1], 80);
  frame_test::ExpectReferenceMatch(image, kFrameSize, kFrameSize, "navi_car_layer");
}

}  // namespace
}  // namespace veld
