// Polygon fills of the overlay mesh builder through a real pipeline frame on
// a headless OpenGL ES 3 context: a keyhole ring fills its ring and leaves
// its hole to the background, the fill follows the camera's origin, and the
// mesh kinds that draw nothing queue nothing.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <vector>

#include "canvas/overlay_mesh_builders.h"
#include "devkit/egl/egl_headless.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/core/tests/overlay_frame_test_support.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace {

constexpr int32_t kDrawerSize = 96;
constexpr int kChannelTolerance = 8;
// The background the frame is cleared to (0..255).
constexpr int kBackground[3] = {240, 240, 235};

// Positions relative to `origin` are screen pixels, y growing downward.
canvas_2d::OverlayMeshCamera ScreenCamera(double ox = 0.0, double oy = 0.0) {
  canvas_2d::OverlayMeshCamera c;
  c.valid = true;
  c.position[0] = ox;
  c.position[1] = oy;
  const float l = 0.0f, r = static_cast<float>(kDrawerSize), t = 0.0f, b = static_cast<float>(kDrawerSize);
  const float n = -100.0f, f = 100.0f;
  float* m = c.viewProjection;
  m[0] = 2.0f / (r - l);
  m[5] = 2.0f / (t - b);
  m[10] = -1.0f / (f - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -n / (f - n);
  m[15] = 1.0f;
  return c;
}

std::vector<canvas_2d::MeshPoint> Keyhole(double ox, double oy) {
  const double pts[][2] = {{10, 10}, {86, 10}, {86, 86}, {10, 86}, {10, 10},
                           {30, 30}, {30, 66}, {66, 66}, {66, 30}, {30, 30}};
  std::vector<canvas_2d::MeshPoint> ring;
  for (const auto& p : pts) ring.push_back({p[0] + ox, p[1] + oy, 0.0});
  return ring;
}

class PolygonGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kDrawerSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
  }
  void TearDown() override {
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // One frame of what `draw` queues over the background; the surface read
  // back top row first.
  std::vector<uint8_t> Frame(const std::function<void(vitrel::LayoutParameter*)>& draw, size_t* queued) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.BeginFrame();
    layout.SetQueues(&queue, &queue);
    draw(&layout);
    layout.SetQueues(nullptr, nullptr);
    *queued = queue.Size();
    float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int c = 0; c < 3; ++c) clear[c] = static_cast<float>(kBackground[c]) / 255.0f;
    return frame_test::RenderTopDown(framework_, rs_.Get(), egl_, kDrawerSize, queue, clear);
  }

  static bool Near(const std::vector<uint8_t>& image, int x, int y, const int rgb[3]) {
    const size_t at = (static_cast<size_t>(y) * kDrawerSize + static_cast<size_t>(x)) * 4;
    if (at + 3 >= image.size()) return false;
    for (int c = 0; c < 3; ++c) {
      const int d = static_cast<int>(image[at + c]) - rgb[c];
      if (d > kChannelTolerance || d < -kChannelTolerance) return false;
    }
    return true;
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
};

// The keyhole far out in world units (where floats alone would lose the
// pixels) drawn through a camera whose origin is the same offset.
TEST_F(PolygonGlTest, KeyholeFillsItsRingAndLeavesTheHoleToTheBackground) {
  constexpr double kFar = 100000000.0;
  canvas_2d::OverlayMeshBuilder drawer;
  drawer.setMeshKind(canvas_2d::kMeshKindFill);
  drawer.setPoints(Keyhole(kFar, kFar));
  drawer.setColor(0xFF2060D0u);
  const int fill[3] = {0x20, 0x60, 0xD0};
  size_t queued = 0;
  const std::vector<uint8_t> image =
      Frame([&](vitrel::LayoutParameter* layout) { drawer.layout(layout, ScreenCamera(kFar, kFar)); }, &queued);
  EXPECT_EQ(queued, 1u);
  EXPECT_EQ(drawer.originX(), static_cast<uint32_t>(kFar + 10));
  ASSERT_EQ(image.size(), static_cast<size_t>(kDrawerSize * kDrawerSize * 4));
  struct Probe {
    const char* what;
    int x, y;
    bool filled;
  };
  const Probe probes[] = {
      {"ring left", 20, 48, true},    {"ring right", 76, 48, true},         {"ring top", 48, 20, true},
      {"ring bottom", 48, 76, true},  {"ring by the bridge", 24, 16, true}, {"hole middle", 48, 48, false},
      {"hole corner", 34, 34, false}, {"hole corner", 62, 62, false},       {"outside", 4, 4, false},
      {"outside", 92, 48, false},
  };
  for (const Probe& p : probes) {
    EXPECT_TRUE(Near(image, p.x, p.y, p.filled ? fill : kBackground)) << p.what << " at " << p.x << ", " << p.y;
  }
}

TEST_F(PolygonGlTest, ATranslucentFillBlendsAndOtherKindsDrawNothing) {
  canvas_2d::OverlayMeshBuilder drawer;
  drawer.setMeshKind(canvas_2d::kMeshKindFill);
  drawer.setPoints(Keyhole(0, 0));
  drawer.setColor(0xFF000000u);
  drawer.setOpacity(0.5f);  // half black
  size_t queued = 0;
  std::vector<uint8_t> image =
      Frame([&](vitrel::LayoutParameter* layout) { drawer.layout(layout, ScreenCamera()); }, &queued);
  EXPECT_EQ(queued, 1u);
  const int half[3] = {kBackground[0] / 2, kBackground[1] / 2, kBackground[2] / 2};
  EXPECT_TRUE(Near(image, 20, 48, half));
  EXPECT_TRUE(Near(image, 48, 48, kBackground));
  // Steady frames draw from the buffers of the first upload.
  const uint32_t buffers = drawer.strategies().renderer->buffersCreated();
  EXPECT_EQ(buffers, 2u);
  Frame([&](vitrel::LayoutParameter* layout) { drawer.layout(layout, ScreenCamera()); }, &queued);
  EXPECT_EQ(queued, 1u);
  EXPECT_EQ(drawer.strategies().renderer->buffersCreated(), buffers);

  // The hit-area kind builds its fill but draws nothing; kinds without
  // strategies build nothing; nothing is drawn without a camera.
  canvas_2d::OverlayMeshBuilder hitArea;
  hitArea.setMeshKind(canvas_2d::kMeshKindHitArea);
  hitArea.setPoints(Keyhole(0, 0));
  canvas_2d::OverlayMeshBuilder none;
  none.setMeshKind(2);
  none.setPoints(Keyhole(0, 0));
  canvas_2d::OverlayMeshCamera noCamera = ScreenCamera();
  noCamera.valid = false;
  image = Frame(
      [&](vitrel::LayoutParameter* layout) {
        hitArea.layout(layout, ScreenCamera());
        none.layout(layout, ScreenCamera());
        drawer.layout(layout, noCamera);
      },
      &queued);
  EXPECT_EQ(queued, 0u);
  EXPECT_TRUE(Near(image, 20, 48, kBackground));
  ASSERT_TRUE(hitArea.strategies().mesh);
  EXPECT_EQ(hitArea.strategies().mesh->parts().size(), 1u);
  EXPECT_TRUE(hitArea.containsPoint(20, 48));
  EXPECT_FALSE(none.strategies().geometry);
}

}  // namespace
}  // namespace veld
