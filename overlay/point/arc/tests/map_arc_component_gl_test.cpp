// Arc draws through a real pipeline frame on a headless OpenGL ES 3
// context: sector fans with their outlines, a radial band with its inner
// fan, colour bands and gradient bands; two frames compared with their
// reference images, and what a draw refuses.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "map_modules/base_api/lifecycle_trace.h"
#include "overlay/point/arc/map_arc_component.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace {

constexpr int32_t kSize = 96;
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;

// Positions are screen pixels, y growing downward.
ArcCamera ScreenCamera() {
  ArcCamera c;
  c.valid = true;
  const float l = 0.0f, r = static_cast<float>(kSize), t = 0.0f, b = static_cast<float>(kSize);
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

class ArcGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSize, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    framework_.SetRenderSystem(rs_.Get());
  }
  void TearDown() override {
    for (vitrel::Texture* t : textures_) t->Release();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // A square of `side` texels: red left of the middle column, blue right
  // of it, opaque.
  vitrel::Texture* SplitTexture(uint16_t side) {
    std::vector<uint8_t> texels(size_t{side} * side * 4);
    for (uint16_t y = 0; y < side; ++y) {
      for (uint16_t x = 0; x < side; ++x) {
        uint8_t* t = &texels[(size_t{y} * side + x) * 4];
        t[0] = x < side / 2 ? 230 : 20;
        t[1] = 40;
        t[2] = x < side / 2 ? 20 : 230;
        t[3] = 255;
      }
    }
    vitrel::Texture* t = rs_->CreateTexture();
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return nullptr;
    EXPECT_EQ(t->Create(vitrel::TextureDesc(side, side, vitrel::kFormatCodeRGBA8), texels.data()), 0);
    vitrel::SamplerDesc sampler;
    sampler.filter = 8;
    sampler.wrap_s = sampler.wrap_t = 3;
    t->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
    textures_.push_back(t);
    return t;
  }

  // One frame of what `draw` queues, over an opaque light grey; the surface
  // read back top row first.
  // `buffers` receives the vertex buffer of each queued draw.
  std::vector<uint8_t> Frame(const std::function<void(vitrel::LayoutParameter*)>& draw, size_t* queued = nullptr,
                             std::vector<const void*>* buffers = nullptr) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter layout(&framework_);
    layout.BeginFrame();
    layout.SetQueues(&queue, &queue);
    draw(&layout);
    layout.SetQueues(nullptr, nullptr);
    if (queued != nullptr) *queued = queue.Size();
    for (size_t i = 0; buffers != nullptr && i < queue.Size(); ++i) {
      vitrel::RenderCommand* command = queue.GetAt(i)->GetRenderCommand();
      vitrel::RenderGeometry* geometry = command != nullptr ? command->GetOrCreateRenderGeometry() : nullptr;
      buffers->push_back(geometry != nullptr && geometry->Streams().Count() > 0 ? geometry->Streams().Get(0).buffer
                                                                                : nullptr);
    }
    auto* pipeline = new vitrel::RenderPipeline(&framework_, false);
    pipeline->SetRenderSystem(rs_.Get());
    const float clear[4] = {0.94f, 0.94f, 0.92f, 1.0f};
    for (int c = 0; c < 4; ++c) pipeline->GetSettings().clear_color[c] = clear[c];
    pipeline->Build();
    auto* camera = new vitrel::Camera(0);
    vitrel::CameraViewport viewport;
    viewport.width = kSize;
    viewport.height = kSize;
    camera->SetViewport(viewport);
    camera->SetPerspective(0.785f, 1.0f, 1.0f, 100.0f);
    for (size_t i = 0; i < queue.Size(); ++i) pipeline->AddRenderer(queue.GetAt(i));
    pipeline->Layout(camera);
    pipeline->Prepare();
    pipeline->Render();
    const std::vector<uint8_t> bottomUp = egl_.ReadPixels();
    queue.Clear();
    pipeline->Release();
    camera->Release();
    std::vector<uint8_t> image(bottomUp.size());
    const size_t row = static_cast<size_t>(kSize) * 4;
    for (int32_t y = 0; y < kSize && bottomUp.size() == row * kSize; ++y) {
      memcpy(image.data() + static_cast<size_t>(y) * row, bottomUp.data() + static_cast<size_t>(kSize - 1 - y) * row,
             row);
    }
    return image;
  }

  static std::vector<int> Pixel(const std::vector<uint8_t>& image, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
    return {image[at], image[at + 1], image[at + 2], image[at + 3]};
  }
  static void ExpectReference(const std::vector<uint8_t>& image, const std::string& name) {
    ASSERT_EQ(image.size(), static_cast<size_t>(kSize * kSize * 4));
    bool matches = false;
    const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
        image, kSize, kSize, std::string(ARC_TEST_DATA_DIR) + "/" + name + ".png", kChannelTolerance,
        kMaxDifferingShare, std::string(ARC_TEST_OUTPUT_DIR) + "/" + name + "_diff.png", &matches);
    EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  std::vector<vitrel::Texture*> textures_;
};

// Two sector fans: the left one a full turn in the default fill and
// outline colours, the right one a slice of 250 degrees in a colour of its
// own, filled from its centre and outlined along its two radii.
TEST_F(ArcGlTest, SectorFansWithOutlinesMatchTheirReference) {
  CMapArcComponent plain(arc::kBuilderFan);
  CMapArcComponent coloured(arc::kBuilderFan);
  ASSERT_TRUE(plain.addArc(MakeArcDesc(26, 48, 0, 22, 0, 360, 6, 8, 0, 0)));
  ASSERT_TRUE(coloured.addArc(MakeArcDesc(70, 48, 0, 22, 200, 250, 5, 8, 0, 0)));
  ASSERT_TRUE(plain.build());
  ASSERT_TRUE(coloured.build());
  coloured.setColor(static_cast<int32_t>(0xB0E06010u));
  coloured.setAlpha(0.8f);
  for (CMapArcComponent* c : {&plain, &coloured}) c->setCamera(ScreenCamera());
  size_t queued = 0;
  const std::vector<uint8_t> image = Frame(
      [&](vitrel::LayoutParameter* layout) {
        plain.layout(layout);
        EXPECT_EQ(plain.queuedDraws(), 2u);
        coloured.layout(layout);
        EXPECT_EQ(coloured.queuedDraws(), 2u);
      },
      &queued);
  EXPECT_EQ(queued, 4u);
  // Inside the default fan: the light fill over the grey, bluish.
  const std::vector<int> inside = Pixel(image, 26, 48);
  EXPECT_GT(inside[2], inside[0]);
  EXPECT_LT(inside[0], 240 - 10);
  // Inside the coloured fan: orange.
  const std::vector<int> orange = Pixel(image, 70, 40);
  EXPECT_GT(orange[0], orange[2] + 60);
  ExpectReference(image, "arc_sector_fans");
}

// A quarter sector (0 to 90 degrees: screen x towards screen y, the lower
// right quarter here) is a pie slice: its colour shows inside the slice
// close to its centre, where a fan cut off by the chord would leave a
// hole, and along its arc; the other three quarters stay bare.
TEST_F(ArcGlTest, QuarterSectorFillsItsSliceFromTheCentre) {
  CMapArcComponent sector(arc::kBuilderFan);
  ASSERT_TRUE(sector.addArc(MakeArcDesc(40, 40, 0, 36, 0, 90, 2, 8, 0, 0)));
  ASSERT_TRUE(sector.build());
  sector.setColor(static_cast<int32_t>(0xFF2050E0u));
  sector.setCamera(ScreenCamera());
  const std::vector<uint8_t> image = Frame([&](vitrel::LayoutParameter* layout) { sector.layout(layout); });
  ASSERT_EQ(image.size(), static_cast<size_t>(kSize * kSize * 4));
  const std::vector<int> slice = {0x20, 0x50, 0xE0, 255};
  const std::vector<int> bare = Pixel(image, 2, 2);
  struct Probe {
    int x, y;
    bool filled;
    const char* what;
  } probes[] = {
      {45, 45, true, "inside, near the centre"},   {43, 50, true, "inside, near the centre"},
      {50, 43, true, "inside, near the centre"},   {62, 62, true, "inside, by the arc"},
      {40 + 33, 44, true, "inside, by the arc"},   {35, 35, false, "the opposite quarter"},
      {45, 33, false, "the quarter before"},       {33, 45, false, "the quarter after"},
      {40 + 30, 40 + 30, false, "beyond the arc"},
  };
  auto near = [](const std::vector<int>& a, const std::vector<int>& b) {
    for (size_t i = 0; i < 4; ++i) {
      if (abs(a[i] - b[i]) > 2) return false;
    }
    return true;
  };
  ASSERT_FALSE(near(bare, slice));
  for (const Probe& p : probes) {
    const std::vector<int> c = Pixel(image, p.x, p.y);
    EXPECT_TRUE(near(c, p.filled ? slice : bare))
        << p.what << " at " << p.x << ", " << p.y << ": " << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
  }
}

// A radial band with its inner fan, textured (its alpha fading to nothing
// at both ends), above a colour band whose inner fan takes the second
// colour.
TEST_F(ArcGlTest, RadialBandWithInnerFanMatchesItsReference) {
  vitrel::Texture* split = SplitTexture(16);
  ASSERT_NE(split, nullptr);
  CMapArcComponent textured(arc::kBuilderBand);
  textured.setTexture(arc::kTextureRadial, split, 16, 16, 0.1f);
  ASSERT_TRUE(textured.addArc(MakeArcDesc(48, 60, 0, 40, 200, 140, 4, 14, 1, 1)));
  ASSERT_TRUE(textured.build());
  CMapArcComponent plain(arc::kBuilderBand);
  plain.setColor(static_cast<int32_t>(0xFF2A9D3Cu));
  plain.setSecondColor(static_cast<int32_t>(0x80404040u));
  ASSERT_TRUE(plain.addArc(MakeArcDesc(48, 92, 0, 24, 225, 90, 3, 6, 1, 1)));
  ASSERT_TRUE(plain.build());
  for (CMapArcComponent* c : {&textured, &plain}) c->setCamera(ScreenCamera());
  EXPECT_EQ(CMapArcComponent::RendererKindOf(ArcInput(), plain.drawStyle()), CMapArcComponent::ArcRendererKind::kColor);
  const std::vector<uint8_t> image = Frame([&](vitrel::LayoutParameter* layout) {
    textured.layout(layout);
    EXPECT_EQ(textured.queuedDraws(), 2u);
    plain.layout(layout);
    EXPECT_EQ(plain.queuedDraws(), 2u);
  });
  // The band's middle (bearing 270, straight up) is opaque texture; its
  // ends fade out to the background.
  const std::vector<int> middle = Pixel(image, 48, 60 - 34);
  EXPECT_LT(middle[1], 90);
  const std::vector<int> end = Pixel(image, 48 + 33, 60 - 13);
  EXPECT_GT(end[1], 200);
  // The colour band is green, its fan grey.
  const std::vector<int> green = Pixel(image, 48, 92 - 21);
  EXPECT_GT(green[1], green[0] + 50);
  ExpectReference(image, "arc_radial_band");
}

// The gradient band runs from its first colour at the start point to its
// third at the end of the span.
TEST_F(ArcGlTest, GradientBandRunsFromTheFirstToTheThirdColour) {
  CMapArcComponent c(arc::kBuilderBand);
  c.setGradientColors(static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFF00FF00u),
                      static_cast<int32_t>(0xFF0000FFu));
  c.setGradientSpan(180.0f);
  c.setGradientOn(true);
  ASSERT_TRUE(c.addArc(MakeArcDesc(48, 48, 0, 40, 0, 180, 2, 10, 1, 0)));
  ASSERT_TRUE(c.build());
  c.setCamera(ScreenCamera());
  const std::vector<uint8_t> image = Frame([&](vitrel::LayoutParameter* layout) { c.layout(layout); });
  // The start (east) red, the middle (south, y down) green, the end blue.
  const std::vector<int> start = Pixel(image, 48 + 35, 50);
  const std::vector<int> middle = Pixel(image, 48, 48 + 35);
  const std::vector<int> end = Pixel(image, 48 - 35, 50);
  EXPECT_GT(start[0], 180) << start[1] << " " << start[2];
  EXPECT_GT(middle[1], 180) << middle[0] << " " << middle[2];
  EXPECT_GT(end[2], 180) << end[0] << " " << end[1];
}

// Steady frames draw again from the buffers uploaded before; a colour
// draw's alpha is a uniform and keeps them, a textured draw's alpha is in
// its vertices and gets new ones, and a rebuilt mesh gets new ones.
TEST_F(ArcGlTest, SteadyFramesReuseTheirUploadsAndChangedVerticesGetNewOnes) {
  vitrel::Texture* split = SplitTexture(8);
  ASSERT_NE(split, nullptr);
  CMapArcComponent fan(arc::kBuilderFan);
  CMapArcComponent band(arc::kBuilderBand);
  band.setTexture(arc::kTextureRadial, split, 8, 8, 0.1f);
  ASSERT_TRUE(fan.addArc(MakeArcDesc(30, 30, 0, 20, 0, 180, 10, 8, 0, 0)));
  ASSERT_TRUE(band.addArc(MakeArcDesc(60, 60, 0, 30, 0, 90, 5, 8, 1, 1)));
  ASSERT_TRUE(fan.build());
  ASSERT_TRUE(band.build());
  for (CMapArcComponent* c : {&fan, &band}) c->setCamera(ScreenCamera());
  auto frame = [&]() {
    std::vector<const void*> buffers;
    Frame(
        [&](vitrel::LayoutParameter* layout) {
          fan.layout(layout);
          band.layout(layout);
        },
        nullptr, &buffers);
    EXPECT_EQ(buffers.size(), 4u);
    for (const void* b : buffers) EXPECT_NE(b, nullptr);
    return buffers;
  };
  const std::vector<const void*> first = frame();
  EXPECT_EQ(frame(), first);
  fan.setAlpha(0.5f);
  band.setAlpha(0.5f);
  const std::vector<const void*> faded = frame();
  ASSERT_EQ(faded.size(), 4u);
  EXPECT_EQ(faded[0], first[0]);
  EXPECT_EQ(faded[1], first[1]);
  EXPECT_NE(faded[2], first[2]);
  EXPECT_NE(faded[3], first[3]);
  fan.reset();
  ASSERT_TRUE(fan.addArc(MakeArcDesc(30, 30, 0, 24, 0, 180, 10, 8, 0, 0)));
  ASSERT_TRUE(fan.build());
  const std::vector<const void*> rebuilt = frame();
  ASSERT_EQ(rebuilt.size(), 4u);
  EXPECT_NE(rebuilt[0], first[0]);
  EXPECT_EQ(rebuilt[2], faded[2]);
}

// Nothing is queued without a camera or a render system; the draw is
// recorded in the lifecycle trace all the same.
TEST_F(ArcGlTest, DrawsWaitForACameraAndARenderSystem) {
  CMapArcComponent c(arc::kBuilderFan);
  ASSERT_TRUE(c.addArc(MakeArcDesc(48, 48, 0, 20, 0, 90, 10, 8, 0, 0)));
  ASSERT_TRUE(c.build());
  size_t queued = 0;
  Frame([&](vitrel::LayoutParameter* layout) { c.layout(layout); }, &queued);
  EXPECT_EQ(queued, 0u);
  EXPECT_EQ(c.queuedDraws(), 0u);
  EXPECT_NE(GetLifecycleTrace(arc::kDrawTraceSlot).find("arcInput->vertexBufSize:["), std::string::npos);

  c.setCamera(ScreenCamera());
  vitrel::Framework bare;
  vitrel::LayoutParameter noRenderSystem(&bare);
  c.layout(&noRenderSystem);
  EXPECT_EQ(c.queuedDraws(), 0u);

  Frame([&](vitrel::LayoutParameter* layout) { c.layout(layout); }, &queued);
  EXPECT_EQ(queued, 2u);
  EXPECT_EQ(c.queuedDraws(), 2u);
}

}  // namespace
}  // namespace veld
