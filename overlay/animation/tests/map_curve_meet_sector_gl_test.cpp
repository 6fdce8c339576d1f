// The curve-meet sector drawn by a real pipeline frame on a headless
// OpenGL ES 3 context, halfway through the cross-fade from one marker
// picture to another (the item's clock injected), compared with its
// reference image.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/egl/tests/reference_image.h"
#include "overlay/animation/map_curve_meet_sector_overlay_item.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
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

constexpr int32_t kFadeFrameSize = 96;
constexpr int64_t kFadeStart = 10000;
constexpr int32_t kFadeMs = 1000;

int64_t g_fadeClockNow = 0;
int64_t FadeTestClock() { return g_fadeClockNow; }

class CurveMeetGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kFadeFrameSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    view_.posture.width = view_.posture.height = kFadeFrameSize;
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
  }
  void TearDown() override {
    if (proxy_) overlay_->removeItem(MapOverlayItemWrap(proxy_.Get()));
    overlay_->getImpl()->setMapView(nullptr);
    view_.textures->textures.clear();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // A square marker picture of one colour with a white rim, handed over to
  // the GPU.
  void AddMarker(int32_t id, uint8_t r, uint8_t g, uint8_t b) {
    constexpr uint32_t kSide = 16;
    std::vector<uint8_t> rgba(size_t{kSide} * kSide * 4);
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        uint8_t* t = &rgba[(size_t{y} * kSide + x) * 4];
        const bool rim = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
        t[0] = rim ? 255 : r;
        t[1] = rim ? 255 : g;
        t[2] = rim ? 255 : b;
        t[3] = 255;
      }
    }
    frame_test::AddPngTexture(&framework_, rs_.Get(), view_.textures, id, rgba, static_cast<int32_t>(kSide));
  }

  // The item's layout into one frame over an opaque light grey, read back
  // top row first.
  std::vector<uint8_t> Frame(size_t* queued) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.SetQueues(&queue, &queue);
    proxy_->impl()->Layout(&layout);
    layout.SetQueues(nullptr, nullptr);
    *queued = queue.Size();
    const float clear[4] = {0.94f, 0.94f, 0.92f, 1.0f};
    return frame_test::RenderTopDown(framework_, rs_.Get(), egl_, kFadeFrameSize, queue, clear);
  }
  static std::vector<int> Pixel(const std::vector<uint8_t>& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kFadeFrameSize + static_cast<size_t>(x)) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  point_test::PointTestView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<MapCurveMeetSectorOverlayItem>> proxy_;
};

// The own car in the middle of the screen, the oncoming vehicle straight
// up (bearing 270, y growing downward): a band of 120 degrees around it
// with its inner fan, halfway from the orange marker to the blue one. The
// orange one is drawn first at half the alpha, the blue one over it at
// half the alpha, so the band's middle is a mix of the two over the
// ground, the blue one showing more.
TEST_F(CurveMeetGlTest, HalfwayThroughTheCrossFadeMatchesItsReference) {
  constexpr int32_t kOrange = 21;
  constexpr int32_t kBlue = 22;
  AddMarker(kOrange, 240, 120, 20);
  AddMarker(kBlue, 20, 60, 230);
  g_fadeClockNow = kFadeStart;
  proxy_ = vitrel::MakeSmart<MapOverlayItemProxyOf<MapCurveMeetSectorOverlayItem>>(0, false);
  MapCurveMeetSectorOverlayItem* item = proxy_->impl();
  item->setClock(&FadeTestClock);
  ASSERT_TRUE(overlay_->addItem(MapOverlayItemWrap(proxy_.Get())));
  const point_test::FlatPosture& p = view_.posture;
  item->setSelfCarPos({p.cx, p.cy + 16.0, 0.0}, kOverlayCoordWorld20);
  item->setOncomingPos({p.cx, p.cy - 100.0, 0.0}, kOverlayCoordWorld20);
  item->setRadius(MapSectorOverlayItem::kUnitWorld20, 44.0);
  ASSERT_TRUE(item->setWidthRatio(0.3));
  item->setSpanAndStep(120.0, 4.0);
  item->setMarkerIds({kOrange, kBlue});
  item->selectMarker(1, kFadeMs);
  ASSERT_TRUE(item->recalculate(&view_, false));

  g_fadeClockNow = kFadeStart + kFadeMs / 2;
  size_t queued = 0;
  const std::vector<uint8_t> image = Frame(&queued);
  EXPECT_EQ(queued, 4u) << "band and inner fan with each marker";
  EXPECT_NEAR(item->getFadeProgress(), 0.5f, 1e-6);
  EXPECT_TRUE(item->isFading());
  // The band's middle, straight above the car: both pictures, blue over
  // orange, over the ground.
  const std::vector<int> middle = Pixel(image, kFadeFrameSize / 2, kFadeFrameSize / 2 + 16 - 38);
  EXPECT_GT(middle[2], middle[1]) << middle[0] << " " << middle[1] << " " << middle[2];
  EXPECT_GT(middle[0], 60) << "the orange picture still shows";
  EXPECT_LT(middle[0], 200) << "the orange picture is no longer alone";
  ASSERT_EQ(image.size(), static_cast<size_t>(kFadeFrameSize * kFadeFrameSize * 4));
  frame_test::ExpectReferenceMatch(image, kFadeFrameSize, kFadeFrameSize, "curve_meet_cross_fade");
}

}  // namespace
}  // namespace veld
