// The radar-wave point drawn by a real pipeline frame on a headless OpenGL
// ES 3 context: the highlight shows inside the sector around the object's
// direction relative to the icon, and the rest of the icon is cut away.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/navi/map_radar_wave_overlay_item.h"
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

// Draws the item with a real pipeline into a 96 x 96 headless target and checks sampled pixels.
// SetUp joins the view, overlay and item and puts two one-colour textures into the view's map,
// where the item finds them by the ids in its attribute data. Frame() lays the item out into a
// local queue, renders that queue and returns the image, which Pixel() then indexes. The owner,
// the overlay's view and both textures have to be in place before the first frame, and TearDown
// releases them before the render system is destroyed.
constexpr int32_t kRadarGlBase = 50, kRadarGlHighlight = 51;

// A cache texture backed by a render texture of the test's context.
class BackedTexture : public point_test::UploadedTexture {
 public:
  // Hands out the render texture that AddTexture stored, so the item samples exactly the texels
  // given there.
  vitrel::SmartPtr<vitrel::Texture> GetTexture() override { return render; }
  vitrel::SmartPtr<vitrel::Texture> render;
};

class UnitDensityView : public point_test::PointTestView {
 public:
  // At scale 1 a dp is a pixel: the 40 dp icon centred on 48 spans 28 to 68.
  float getScreenScale() const override { return 1.0f; }
};

class RadarWaveGlTest : public ::testing::Test {
 protected:
  static constexpr int32_t kSize = 96;

  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    view_.posture.width = view_.posture.height = kSize;
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<MapNaviPointRadarWaveOverlayItemProxy>(0, false);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    AddTexture(kRadarGlBase, {0, 0, 0, 255});         // opaque black
    AddTexture(kRadarGlHighlight, {255, 0, 0, 255});  // red
    // The posture centre projects to the middle of the target, pixel (48, 48), from which the
    // sample points are measured.
    item_->setPosition({view_.posture.cx, view_.posture.cy, 0.0}, kOverlayCoordWorld20, false);
    NaviV2xsItemData d;
    d.resID = kRadarGlBase;
    d.resHLID = kRadarGlHighlight;
    d.width = d.height = 40;
    // The sector reaches 45 degrees to either side of the object's direction.
    d.angle = 90.0f;
    d.sweepMargin = 0.0f;
    item_->setAttributeData(d);
  }
  // GoogleTest calls this even when an assertion in SetUp failed, so the members set there are
  // checked before use. The textures hold render textures of rs_ and are released before it is
  // destroyed.
  void TearDown() override {
    if (item_ != nullptr) item_->setOwner(nullptr);
    if (overlay_) overlay_->getImpl()->setMapView(nullptr);
    view_.textures->textures.clear();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }
  // A failed assertion in here leaves this helper alone; SetUp goes on, but the test body is then
  // skipped.
  void AddTexture(int32_t id, const std::vector<uint8_t>& texel) {
    std::vector<uint8_t> texels;
    // Four equal texels fill the 2 x 2 image, so the sampled colour does not depend on where in
    // the icon a pixel lies.
    for (int i = 0; i < 4; ++i) texels.insert(texels.end(), texel.begin(), texel.end());
    auto texture = vitrel::MakeSmart<BackedTexture>();
    OverlayTextureParam param;
    param.resID = id;
    param.iconType = kOverlayIconRawData;
    param.dataBuffer = texels.data();
    param.dataSize = static_cast<int32_t>(texels.size());
    param.width = 2;
    param.height = 2;
    param.anchorType = kMapOverlayIconAnchorCenter;
    texture->setResID(id, false);
    texture->setTextureParam(param, true);
    texture->render = frame_test::NearestTexture(rs_.Get(), texels.data(), 2, 2);
    ASSERT_TRUE(texture->render);
    view_.textures->textures[id] = texture;
  }

  std::vector<uint8_t> Frame() {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.BeginFrame();
    // Both queue slots get the same queue, so the size check below counts the item's renderers
    // whichever slot they use.
    layout.SetQueues(&queue, &queue);
    item_->Layout(&layout);
    layout.SetQueues(nullptr, nullptr);
    EXPECT_EQ(1u, queue.Size());
    return frame_test::RenderTopDown(framework_, rs_.Get(), egl_, kSize, queue);
  }
  static std::vector<int> Pixel(const std::vector<uint8_t>& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
    // The -1 values match no expected colour, so an empty or short image fails the comparison
    // instead of being read past its end.
    if (at + 3 >= image.size()) return {-1, -1, -1, -1};
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  UnitDensityView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapNaviPointRadarWaveOverlayItemProxy> proxy_;
  // Borrowed from proxy_, which stays alive as long as this pointer is used.
  MapNaviPointRadarWaveOverlayItem* item_ = nullptr;
};

TEST_F(RadarWaveGlTest, SectorFollowsTheObjectDirectionRelativeToTheIcon) {
  const std::vector<int> red = {255, 0, 0, 255}, none = {0, 0, 0, 0};
  // The icon covers (28, 28) to (68, 68); the sector is 90 degrees wide.
  struct Case {
    // Degrees, with 0 up and growing clockwise: direction 90 lights the right sample. In the last
    // case 300 - 30 = 270, which is the same as -90 and lights the left one.
    double direction, rotate;
    std::vector<int> up, down, left, right;
  };
  const Case cases[] = {
      {0.0, 0.0, red, none, none, none},
      {180.0, 0.0, none, red, none, none},
      {90.0, 0.0, none, none, none, red},
      {300.0, 30.0, none, none, red, none},  // relative -90
  };
  for (const Case& c : cases) {
    item_->setRotateAngle(c.rotate);
    item_->updateDirectionAngle(c.direction);
    const std::vector<uint8_t> image = Frame();
    SCOPED_TRACE(c.direction);
    // The four samples lie 14 pixels from the centre, well inside the icon's half size of 20. One
    // is on the sector's axis and the others are 90 or 180 degrees off it, beyond the 45 degree
    // edge.
    EXPECT_EQ(c.up, Pixel(image, 48, 34));
    EXPECT_EQ(c.down, Pixel(image, 48, 62));
    EXPECT_EQ(c.left, Pixel(image, 34, 48));
    EXPECT_EQ(c.right, Pixel(image, 62, 48));
    EXPECT_EQ(none, Pixel(image, 10, 10)) << "outside the icon";
  }
}

}  // namespace
}  // namespace veld
