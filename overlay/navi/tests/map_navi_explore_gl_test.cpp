// The explore and shield items laid out and drawn on a headless OpenGL ES 3
// context: the explore ring lies between the noisy inner edge and the half
// size, centred on the item, and nothing is drawn at its centre or outside
// it; each item queues one renderer under its own order key.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/navi/map_navi_effect_overlay_items.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace {

class ExploreGlView : public point_test::PointTestView {
 public:
  // With a scale of 1 the sample points can be worked out in plain pixels from the half size.
  float getScreenScale() const override { return 1.0f; }
  vitrel::Framework* GetMapEnv() const override { return framework; }
  vitrel::Framework* framework = nullptr;
};

// Each test gets its own GL context, render system, framework and resource component, with one
// explore item at the centre of the picture. No texture is registered in SetUp, so a test chooses
// what the items can find.
class NaviExploreGlTest : public ::testing::Test {
 protected:
  static constexpr int32_t kSize = 96;
  // The picture's centre is at 48, so the square spans 8 to 88 and leaves a border of 8 pixels
  // that must stay empty.
  static constexpr float kHalfSize = 40.0f;

  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    resources_ = vitrel::MakeSmart<maco::MapCoreResourceComponent>();
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kMapCoreResourcesService, resources_.Get()));
    view_.framework = &framework_;
    // The posture gets the size of the render target, so that the item at the posture's centre
    // lands in the middle of the picture.
    view_.posture.width = view_.posture.height = kSize;
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<MapOverlayItemProxyOf<MapNaviExploreOverlayItem>>(0, false);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    item_->setPosition({view_.posture.cx, view_.posture.cy, 0.0}, kOverlayCoordWorld20, false);
    // The half size has to be in the record before the first Layout, because the geometry is built
    // once and ignores later sizes.
    NaviExploreRecord record = item_->getData();
    record[navi::kExploreHalfSizeIndex] = kHalfSize;
    item_->setData(record);
  }
  // GoogleTest calls this even when an assertion in SetUp failed halfway, hence the checks for an
  // item, overlay or render system that was not created.
  void TearDown() override {
    if (item_ != nullptr) item_->setOwner(nullptr);
    if (overlay_) overlay_->getImpl()->setMapView(nullptr);
    // The component holds textures made by the render system, so it is released and taken out of
    // the service table while that system still exists. The framework then lets go of the render
    // system before it is destroyed.
    resources_ = nullptr;
    vitrel::ServiceTable(&framework_).Remove(maco::kMapCoreResourcesService);
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }
  // The assertions return from this helper alone, not from the calling test; after a failure the
  // test runs on without the texture.
  void RegisterTexture(int32_t id) {
    // A single opaque grey texel carries no pattern, so the ring seen in the picture has to come
    // from how the item is drawn, not from the image.
    const uint8_t texel[4] = {128, 128, 128, 255};
    auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_->CreateTexture());
    ASSERT_TRUE(texture);
    ASSERT_EQ(texture->Create(vitrel::TextureDesc(1, 1, vitrel::kFormatCodeRGBA8), texel), 0);
    vitrel::SamplerDesc sampler;
    sampler.filter = 8;
    sampler.wrap_s = sampler.wrap_t = 3;
    texture->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
    resources_->setResource(navi::kNaviResourceKind, id, texture.Get());
  }

  // Lays `item` out and renders what it queued; `keys` gets the order key
  // of every renderer it handed over.
  std::vector<uint8_t> Frame(MapBaseOverlayItem* item, std::vector<int64_t>* keys) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.BeginFrame();
    // Both slots get the same queue, so a renderer is counted whichever of the two the item uses.
    layout.SetQueues(&queue, &queue);
    item->Layout(&layout);
    layout.SetQueues(nullptr, nullptr);
    // Cleared first, so one vector can serve several frames and holds the keys of the latest.
    keys->clear();
    for (size_t i = 0; i < queue.Size(); ++i) keys->push_back(queue.GetAt(i)->GetCommandToken().key);
    return frame_test::RenderBottomUp(framework_, rs_.Get(), egl_, kSize, queue);
  }
  // Reads the fourth byte of an RGBA pixel: for (48, 48) that is (48 * 96 + 48) * 4 + 3 = 18627.
  // An image that is too short gives -1, which fails both the checks for 0 and those for more than
  // 0.
  static int Alpha(const std::vector<uint8_t>& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4 + 3;
    return at < image.size() ? image[at] : -1;
  }

  // Declared first and so destroyed last: the context outlives the members that may still hold GL
  // objects.
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  vitrel::SmartPtr<maco::MapCoreResourceComponent> resources_;
  ExploreGlView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<MapNaviExploreOverlayItem>> proxy_;
  MapNaviExploreOverlayItem* item_ = nullptr;
};

// A missing texture holds back the renderer but not the geometry, which the same Layout has
// already built.
TEST_F(NaviExploreGlTest, WithoutItsTextureNothingIsQueued) {
  std::vector<int64_t> keys;
  Frame(item_, &keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(item_->getGeometryBuildCount(), 1);
}

TEST_F(NaviExploreGlTest, RingIsDrawnAroundTheItemBetweenItsEdges) {
  RegisterTexture(navi::kNaviResourceFirst);
  std::vector<int64_t> keys;
  const std::vector<uint8_t> image = Frame(item_, &keys);
  ASSERT_EQ(keys, std::vector<int64_t>{navi::kExploreOrderKey});
  const int c = kSize / 2;
  // Inner radius 0.433 x 40 = 17.3 (give or take the noisy edge), middle
  // 0.727 x 40 = 29.1, rim 40.
  EXPECT_EQ(Alpha(image, c, c), 0) << "inside the inner edge";
  EXPECT_EQ(Alpha(image, c + 5, c), 0) << "inside the inner edge";
  // One point on each side of the centre, so an off-centre ring would show. At 28 pixels, 0.7 of
  // the half size, they lie well clear of both edges.
  const int ringPoints[][2] = {{c + 28, c}, {c - 28, c}, {c, c + 28}, {c, c - 28}};
  for (const auto& p : ringPoints) EXPECT_GT(Alpha(image, p[0], p[1]), 0) << p[0] << ", " << p[1];
  // A square corner lies beyond the rim: discarded.
  EXPECT_EQ(Alpha(image, c + 35, c + 35), 0) << "beyond the rim";
  // This point is 47 pixels from the centre on both axes, outside the square itself. The corner
  // sample above is 35 on each axis, inside the square but about 49.5 from the centre, so there
  // the round rim has to cut it off.
  EXPECT_EQ(Alpha(image, 1, 1), 0) << "outside the square";
}

// The shield shares the fixture's overlay and resource component but has a proxy of its own. The
// first frame runs with two textures and must queue nothing; the second finds the third and queues
// one renderer.
TEST_F(NaviExploreGlTest, ShieldQueuesOneRendererOnceItsThreeTexturesExist) {
  auto proxy = vitrel::MakeSmart<MapOverlayItemProxyOf<MapNaviShieldOverlayItem>>(0, false);
  MapNaviShieldOverlayItem* shield = proxy->impl();
  shield->setOwner(overlay_->getImpl());
  shield->setPosition({view_.posture.cx, view_.posture.cy, 0.0}, kOverlayCoordWorld20, false);
  RegisterTexture(navi::kNaviResourceFirst);
  RegisterTexture(navi::kNaviResourceSecond);
  std::vector<int64_t> keys;
  Frame(shield, &keys);
  EXPECT_TRUE(keys.empty()) << "one texture missing";
  RegisterTexture(navi::kNaviResourceThird);
  Frame(shield, &keys);
  EXPECT_EQ(keys, std::vector<int64_t>{navi::kShieldOrderKey});
  // Two frames were laid out, yet the sphere was built once: the frame without textures does not
  // cause a rebuild.
  EXPECT_EQ(shield->getGeometryBuildCount(), 1);
  // The proxy is local to this test while the overlay lives until TearDown, so the link is cut
  // here, with both still alive.
  shield->setOwner(nullptr);
}

}  // namespace
}  // namespace veld
