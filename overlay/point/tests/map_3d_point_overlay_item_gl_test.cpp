// The Lottie animation of a 3D point item on a headless ES context, with
// its images replaced by textures of the view's overlay textures (by key
// and texture id): the item lays the animation out at its screen point, the
// renderer it queued draws (read back). The document's two image layers
// fill the left and right halves of the frame: "userphoto" (named by its
// asset id; the package has its blue image) and "lottieBubble" (named by
// its asset's file name; the package has no image for it).
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/point/map_3d_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"

namespace veld {
namespace {

constexpr int32_t kSide = 128;
constexpr int64_t kPhotoTexture = 21, kBubbleTexture = 22, kOtherTexture = 23;

constexpr char kDocument[] =
    R"({"v":"5.7.0","ip":0,"op":30,"fr":30,"w":100,"h":100,"assets":[)"
    R"({"id":"userphoto","p":"photo.png","u":"images/","w":50,"h":100},)"
    R"({"id":"img_1","p":"lottieBubble","u":"images/","w":50,"h":100}],"layers":[)"
    R"({"ind":1,"ty":2,"refId":"userphoto","ip":0,"op":30,"ks":{"o":{"k":100}}},)"
    R"({"ind":2,"ty":2,"refId":"img_1","ip":0,"op":30,"ks":{"o":{"k":100},"p":{"k":[50,0]}}}]})";

std::string SolidPng(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 4; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  std::string png;
  EXPECT_TRUE(devkit::EncodePngRgba(rgba.data(), 2, 2, 8, devkit::PngRowOrder::kTopDown, &png));
  return png;
}

class Point3DLottieGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSide, &rs_));
    vitrel::Viewport viewport;
    viewport.width = kSide;
    viewport.height = kSide;
    rs_->SetViewport(viewport);
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(rs_.Get());
    parameter_.SetQueues(queue_.Get(), queue_.Get());
    view_.posture.width = view_.posture.height = kSide;
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<MapPoint3DOverlayItemProxy>(0, false);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    const point_test::FlatPosture& p = view_.posture;
    item_->setPosition({p.cx, p.cy, 0.0}, kOverlayCoordWorld20, false);
    item_->setScale(kSide / 100.0, kSide / 100.0, 1.0);
  }
  void TearDown() override {
    if (item_ != nullptr) item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
    view_.textures->textures.clear();
    framework_.SetRenderSystem(nullptr);
    framework_.Uninit();
    if (rs_) rs_->Destroy();
  }

  // An overlay texture of one colour under `id`, its pixels queued for the
  // GPU; made there only when `made`.
  void AddTexture(int64_t id, uint8_t r, uint8_t g, uint8_t b, bool made) {
    auto texture = vitrel::MakeSmart<CMapOverlayTexture>(rs_.Get());
    const std::string png = SolidPng(r, g, b);
    OverlayTextureParam param;
    param.resID = static_cast<int32_t>(id);
    param.iconType = kOverlayIconPNG;
    param.dataBuffer = reinterpret_cast<const uint8_t*>(png.data());
    param.dataSize = static_cast<int32_t>(png.size());
    texture->setResID(static_cast<int32_t>(id), false);
    ASSERT_TRUE(texture->setTextureParam(param, true));
    ASSERT_TRUE(texture->uploadTexture(&uploads_));
    uploads_.Flush();
    if (made) ASSERT_TRUE(uploads_.Process(1000));
    view_.textures->textures[id] = texture;
  }

  // Lays the item out, draws what it queued over a cleared framebuffer
  // and answers the pixels, top row first.
  std::vector<uint8_t> Frame() {
    queue_->Clear();
    item_->recalculate(&view_, false);
    item_->Layout(&parameter_);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    vitrel::RenderDrawParameter draw;
    draw.render_system = rs_.Get();
    for (size_t i = 0; i < queue_->Size(); ++i) queue_->GetAt(i)->Render(&draw);
    glFinish();
    const std::vector<uint8_t> bottomUp = egl_.ReadPixels();
    std::vector<uint8_t> out(bottomUp.size());
    const size_t row = static_cast<size_t>(kSide) * 4;
    for (size_t y = 0; y < static_cast<size_t>(kSide) && bottomUp.size() == row * kSide; ++y) {
      std::copy(bottomUp.begin() + static_cast<long>(y * row), bottomUp.begin() + static_cast<long>((y + 1) * row),
                out.begin() + static_cast<long>((kSide - 1 - y) * row));
    }
    return out;
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  vitrel::LayoutParameter parameter_{&framework_};
  vitrel::SmartPtr<vitrel::RefQueue<vitrel::Renderer>> queue_ = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
  vitrel::ResourceQueue uploads_{&framework_, false};
  point_test::PointTestView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapPoint3DOverlayItemProxy> proxy_;
  MapPoint3DOverlayItem* item_ = nullptr;
};

// The replacement map, given before the animation loads, reaches it; a
// texture not made on the GPU yet leaves the package's image until the
// frame after it is; an unknown key replaces nothing; a new map takes
// effect at the next frame, and a texture id the view does not know leaves
// the package's image (none for the bubble).
TEST_F(Point3DLottieGlTest, OverlayTexturesReplaceTheirAssetsImagesOnceReady) {
  AddTexture(kBubbleTexture, 255, 0, 255, true);
  AddTexture(kOtherTexture, 0, 255, 0, true);
  // Queued last: made by the queue's next run.
  AddTexture(kPhotoTexture, 255, 128, 0, false);
  item_->setLottieReplaceTextures(
      {{kLottieReplaceUserPhoto, kPhotoTexture}, {kLottieReplaceBubble, kBubbleTexture}, {9, kOtherTexture}});
  const std::vector<uint8_t> zip =
      codec_test::BuildZip({{"anim/data.json", kDocument}, {"anim/images/photo.png", SolidPng(0, 0, 255)}});
  item_->setLottieZipData(zip.data(), static_cast<int32_t>(zip.size()));
  ASSERT_NE(nullptr, item_->getLottieComponent());
  ASSERT_NE(nullptr, item_->getLottieComponent()->getAnimation());
  orvo::lottie::LottiePlayContext* play = item_->getLottiePlayContext();
  play->paused = true;
  play->GetState().stopedFrame = 5;
  ASSERT_TRUE(item_->shouldDrawLottie());

  const std::vector<int> blue = {0, 0, 255, 255}, orange = {255, 128, 0, 255}, magenta = {255, 0, 255, 255},
                         none = {0, 0, 0, 0};
  const struct {
    const char* what;
    std::function<void()> before;
    std::vector<int> left, right;
  } steps[] = {
      {"the photo texture not made yet", [] {}, blue, magenta},
      {"the photo texture made", [this] { ASSERT_TRUE(uploads_.Process(1000)); }, orange, magenta},
      {"the photo taken out of the map",
       [this] {
         item_->setLottieReplaceTextures({{kLottieReplaceBubble, kBubbleTexture}});
       },
       blue, magenta},
      {"texture ids the view does not know",
       [this] {
         item_->setLottieReplaceTextures({{kLottieReplaceUserPhoto, 99}, {kLottieReplaceBubble, 98}});
       },
       blue, none},
  };
  for (const auto& step : steps) {
    step.before();
    const std::vector<uint8_t> rgba = Frame();
    ASSERT_EQ(rgba.size(), static_cast<size_t>(kSide) * kSide * 4);
    for (int y : {16, 64, 112}) {
      for (int x : {16, 48, 80, 112}) {
        const std::vector<int>& want = x < kSide / 2 ? step.left : step.right;
        const size_t at = (static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4;
        for (size_t k = 0; k < 4; ++k) {
          EXPECT_NEAR(rgba[at + k], want[k], 8) << step.what << " at " << x << "," << y << " channel " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace veld
