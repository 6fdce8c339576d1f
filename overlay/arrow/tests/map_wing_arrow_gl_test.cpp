// The winged arrow laid out and drawn on a headless OpenGL ES 3 context
// with the textures it generates: the two wing quads in the surface colour
// with the notch between them clear, and, seen from a tilted camera, the
// walls under the outline in the wall colour. The textures are generated
// once and kept in the environment's map-core component.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "overlay/arrow/arrow_textures.h"
#include "overlay/arrow/map_wing_arrow_overlay_item.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace {

constexpr int32_t kWingGlSize = 64;

// One world unit a pixel; `tilt` adds z to screen y (a camera looking down
// at an angle), so that the walls' heights show.
class WingGlPosture : public point_test::FlatPosture {
 public:
  float getPixelUnit() const override { return 1.0f; }
  void getViewProjectionMatrix(float out[16]) override {
    FlatPosture::getViewProjectionMatrix(out);
    // Column-major: column 2 (z's contribution) gets y's scale x tilt.
    out[9] = out[5] * tilt;
    out[10] = 0.0f;  // a flat depth: the painter's states decide the order
  }
  float tilt = 0.0f;
};

class WingGlView : public point_test::PointTestView {
 public:
  IMapViewPosture* getPosture() const override { return const_cast<WingGlPosture*>(&glPosture); }
  float getScreenScale() const override { return 1.0f; }
  vitrel::Framework* GetMapEnv() const override { return framework; }
  WingGlPosture glPosture;
  vitrel::Framework* framework = nullptr;
};

// Surface blue, walls red; width 20 (half width 10 pixels), head angle 90,
// notch one unit (10 pixels) behind the tip, hang 0, height 1 (stored 2).
const char kWingGlStyle[] = R"([{"type":0,"width":20,"headWidthRate":0.5,"headAngle":90,"hang":0,"height":1,)"
                            R"("surfaceColor":"ff0000ff","wallColor":"ffff0000","level":[1]}])";

class WingArrowGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kWingGlSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
    resources_ = vitrel::MakeSmart<maco::MapCoreResourceComponent>();
    ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(maco::kMapCoreResourcesService, resources_.Get()));
    view_.framework = &framework_;
    view_.glPosture.width = view_.glPosture.height = kWingGlSize;
    overlay_ = CreateOverlayByType(kMapOverlayTypeArrow, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    item_ = CreateOverlayItemByType(kMapOverlayItemTypeWingArrow, 0, false);
    ASSERT_TRUE(item_);
    overlay_->addItem(item_);
    wing_ = dynamic_cast<MapWingArrowOverlayItem*>(item_->getImpl());
    ASSERT_NE(wing_, nullptr);
    const std::string style = kWingGlStyle;
    wing_->setArrowStyleParam(reinterpret_cast<const uint8_t*>(style.data()), static_cast<uint32_t>(style.size()));
    const double cx = view_.glPosture.cx;
    const double cy = view_.glPosture.cy;
    // 60 units along x; range 0.1..1 at ratio 0.5: the tip at 33 units, 3
    // right of the centre.
    const Coord3D<double> points[] = {{cx - 30, cy, 0}, {cx + 30, cy, 0}};
    wing_->setPoints(points, 2, kOverlayCoordWorld20);
    wing_->setPositionRatio(0.5);
  }
  void TearDown() override {
    if (overlay_) {
      overlay_->clearAll();
      overlay_->getImpl()->setMapView(nullptr);
    }
    resources_ = nullptr;
    vitrel::ServiceTable(&framework_).Remove(maco::kMapCoreResourcesService);
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // Lays the item out, uploads what its textures queued and renders.
  std::vector<uint8_t> Frame(size_t* renderers) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.BeginFrame();
    layout.SetQueues(&queue, &queue);
    wing_->Layout(&layout);
    layout.SetQueues(nullptr, nullptr);
    *renderers = queue.Size();
    framework_.GetResourceQueue()->Flush();
    // Every upload of the frame is created, whatever the load: the queue
    // stops after its budget and keeps the rest for the next call.
    while (framework_.GetResourceQueue()->Process(1000)) {
    }
    return frame_test::RenderBottomUp(framework_, rs_.Get(), egl_, kWingGlSize, queue);
  }
  struct Px {
    int r, g, b, a;
  };
  // (x, y) in screen pixels from the top left, as the posture maps them.
  static Px At(const std::vector<uint8_t>& image, int x, int y) {
    const int row = kWingGlSize - 1 - y;
    const size_t i = (static_cast<size_t>(row) * kWingGlSize + static_cast<size_t>(x)) * 4;
    if (i + 3 >= image.size()) return {-1, -1, -1, -1};
    return {image[i], image[i + 1], image[i + 2], image[i + 3]};
  }
  static std::string Map(const std::vector<uint8_t>& image) {
    std::string out;
    for (int y = 0; y < kWingGlSize; y += 2) {
      for (int x = 0; x < kWingGlSize; ++x) {
        const Px p = At(image, x, y);
        out += p.b > 128 ? 'b' : (p.r > 128 ? 'r' : (p.a > 0 ? '+' : '.'));
      }
      out += '\n';
    }
    return out;
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  vitrel::SmartPtr<maco::MapCoreResourceComponent> resources_;
  WingGlView view_;
  MapOverlayWrap overlay_;
  MapOverlayItemWrap item_;
  MapWingArrowOverlayItem* wing_ = nullptr;
};

TEST_F(WingArrowGlTest, WingsAreDrawnInTheSurfaceColourWithTheNotchClear) {
  size_t renderers = 0;
  const std::vector<uint8_t> image = Frame(&renderers);
  ASSERT_EQ(renderers, 2u) << "wall and surface";
  // Screen: the tip at (35, 32); the wings reach 10 pixels aside and 10
  // behind the tip, the outer corners 20 behind; the notch at (25, 32).
  struct Case {
    int x, y;
    bool blue;
  };
  const Case cases[] = {
      {25, 37, true},  {25, 27, true},   // inside each wing
      {31, 33, true},  {31, 31, true},   // near the tip on each side
      {18, 32, false},                   // behind the notch, between the wings
      {40, 32, false}, {25, 47, false},  // ahead of the tip, beyond a wing
      {2, 2, false},
  };
  for (const Case& c : cases) {
    const Px p = At(image, c.x, c.y);
    if (c.blue) {
      EXPECT_GT(p.b, 200) << c.x << ", " << c.y << "\n" << Map(image);
      EXPECT_LT(p.r, 40) << c.x << ", " << c.y;
    } else {
      EXPECT_LT(p.b, 40) << c.x << ", " << c.y << "\n" << Map(image);
    }
  }
}

TEST_F(WingArrowGlTest, ATiltedViewShowsTheWallsInTheirColour) {
  view_.glPosture.tilt = 1.0f;
  size_t renderers = 0;
  const std::vector<uint8_t> image = Frame(&renderers);
  ASSERT_EQ(renderers, 2u);
  int red = 0;
  int blue = 0;
  for (int y = 0; y < kWingGlSize; ++y) {
    for (int x = 0; x < kWingGlSize; ++x) {
      const Px p = At(image, x, y);
      if (p.r > 200 && p.b < 40) ++red;
      if (p.b > 200 && p.r < 40) ++blue;
    }
  }
  EXPECT_GT(red, 20) << Map(image);
  EXPECT_GT(blue, 50) << Map(image);
}

TEST_F(WingArrowGlTest, TheTexturesAreGeneratedOnceAndKeptUnderTheirUris) {
  size_t renderers = 0;
  Frame(&renderers);
  vitrel::SmartPtr<vitrel::Texture> surface = resources_->findTexture(ArrowTextureKey(kArrowSurfaceTextureName));
  vitrel::SmartPtr<vitrel::Texture> wall = resources_->findTexture(ArrowTextureKey(kArrowWallTextureName));
  ASSERT_TRUE(surface);
  ASSERT_TRUE(wall);
  EXPECT_TRUE(surface->IsValid()) << "uploaded by the resource queue";
  EXPECT_EQ(surface->GetDesc().width, kArrowSurfaceTextureSize);
  EXPECT_EQ(wall->GetDesc().width, kArrowWallTextureWidth);
  EXPECT_FALSE(resources_->findTexture(ArrowTextureKey(kArrowShadowTextureName))) << "the winged arrow has none";
  Frame(&renderers);
  EXPECT_EQ(resources_->findTexture(ArrowTextureKey(kArrowSurfaceTextureName)).Get(), surface.Get());
  EXPECT_EQ(arrowWallImage(&framework_).Get(), wall.Get());
  vitrel::SmartPtr<vitrel::Texture> shadow = arrowShadowImage(&framework_);
  ASSERT_TRUE(shadow);
  EXPECT_EQ(arrowShadowImage(&framework_).Get(), shadow.Get());
}

// The resource queue drops uploads that the render thread did not create
// before a newer batch came (as under load, when a frame's creation budget
// runs out): the arrow textures kept under their URIs commit them again at
// the next layout, and the wings are drawn then.
TEST_F(WingArrowGlTest, ArrowTextureUploadsTheQueueDroppedAreCommittedAgain) {
  vitrel::RefQueue<vitrel::Renderer> queue;
  vitrel::LayoutParameter layout(&framework_);
  layout.BeginFrame();
  layout.SetQueues(&queue, &queue);
  wing_->Layout(&layout);
  layout.SetQueues(nullptr, nullptr);
  // Published, never taken, then dropped by the next frame's flush.
  framework_.GetResourceQueue()->Flush();
  framework_.GetResourceQueue()->Flush();
  vitrel::SmartPtr<vitrel::Texture> surface = resources_->findTexture(ArrowTextureKey(kArrowSurfaceTextureName));
  vitrel::SmartPtr<vitrel::Texture> wall = resources_->findTexture(ArrowTextureKey(kArrowWallTextureName));
  ASSERT_TRUE(surface);
  ASSERT_TRUE(wall);
  EXPECT_FALSE(surface->IsValid());
  size_t renderers = 0;
  const std::vector<uint8_t> image = Frame(&renderers);
  EXPECT_TRUE(surface->IsValid()) << "committed again by the next layout";
  EXPECT_TRUE(wall->IsValid());
  const Px inside = At(image, 25, 37);
  EXPECT_GT(inside.b, 200) << Map(image);
}

}  // namespace
}  // namespace veld
