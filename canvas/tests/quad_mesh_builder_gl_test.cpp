// The screen-quad mesh builder and the textured rectangle drawn by a real
// pipeline frame on a headless OpenGL ES 3 context: the quad lands where
// its matrix carries the rectangle, upright, in its colour, and the builder
// refuses what it cannot draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/overlay_mesh_builders.h"
#include "canvas/quad_mesh_builder.h"
#include "canvas/tests/canvas_gl_frame.h"
#include "qtk/codec/pixel_format.h"
#include "render/resources/texture_resource.h"
#include "render/system/texture.h"

namespace veld {
namespace {

using canvas_test::Rgb;

constexpr int32_t kSize = 100;

// Pixels of a 100 x 100 target (origin top left, y down) onto it.
void PixelMatrix(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[0] = 2.0f / kSize;
  m[5] = -2.0f / kSize;
  m[10] = 1.0f;
  m[12] = -1.0f;
  m[13] = 1.0f;
  m[15] = 1.0f;
}

// Each test gets its own headless target of 100 x 100 pixels and a 2 x 2 texture with a different
// colour in each texel, so a flipped or mirrored quad shows up as the wrong colour at a probe. A
// fatal assertion in SetUp makes gtest skip the test body, but TearDown still runs.
class QuadMeshBuilderGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Open(kSize, kSize));
    // Red, green over blue, white.
    const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    texture_ = vitrel::SmartPtr<vitrel::Texture>::Adopt(gl_.renderSystem()->CreateTexture());
    ASSERT_TRUE(texture_);
    vitrel::ImageData image;
    image.format = vitrel::kPixelFormatRGBA8;
    image.width = 2;
    image.height = 2;
    // The pixel array is a local of SetUp, so the commit has to happen before this function
    // returns, as it does below.
    ASSERT_TRUE(image.data.SetData(const_cast<uint8_t*>(pixels), sizeof pixels, vitrel::kDataBlockBorrow));
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
    ASSERT_TRUE(resource->Initialize(texture_.Get(), image, false, 1));
    resource->SetSamplerPreset(canvas_2d::kCanvasSamplerPlain);
    ASSERT_TRUE(gl_.framework()->GetResourceQueue()->Commit(resource.Get(), false));
  }
  void TearDown() override {
    // The texture was made by the frame's render system, so its reference is dropped while that
    // context is still open.
    texture_.Reset();
    gl_.Close();
  }

  canvas_test::GlFrame gl_;
  vitrel::SmartPtr<vitrel::Texture> texture_;
};

TEST_F(QuadMeshBuilderGlTest, TheQuadLandsWhereItsMatrixCarriesTheRectangle) {
  QuadMeshBuilder builder;
  int32_t asked = 0;
  // The provider counts its calls, which lets the test check that one layout asks for the texture
  // once.
  builder.setTextureProvider([&](vitrel::Framework*, const std::string&) {
    ++asked;
    return texture_;
  });
  float m[16];
  PixelMatrix(m);
  bool queued = false;
  std::vector<uint8_t> image = gl_.Frame([&](vitrel::LayoutParameter* layout) {
    queued = builder.layoutQuad(layout, gl_.framework(), 10, 10, 50, 50, m, 0xFFFFFFFFu);
  });
  EXPECT_TRUE(queued);
  EXPECT_EQ(asked, 1);
  const Rgb clear = canvas_test::GlFrame::ClearColor();
  struct Probe {
    const char* what;
    int x, y;
    Rgb want;
  };
  // The quad covers 10..50, so each of the 2 x 2 texels is 20 pixels wide with centres at 20 and
  // 40. Probing at 19 and 40 stays next to those centres, where filtering between neighbours
  // hardly matters. The last two probes sit just outside the edges at 10 and 50.
  const Probe probes[] = {
      {"top left texel", 19, 19, {255, 0, 0}},    {"top right texel", 40, 19, {0, 255, 0}},
      {"bottom left texel", 19, 40, {0, 0, 255}}, {"bottom right texel", 40, 40, {255, 255, 255}},
      {"left of the quad", 8, 30, clear},         {"below the quad", 30, 52, clear},
  };
  for (const Probe& p : probes) {
    EXPECT_TRUE(gl_.Near(image, p.x, p.y, p.want)) << p.what << " is " << gl_.Describe(image, p.x, p.y);
  }
  // The colour modulates: half alpha over the clear colour; steady frames
  // reuse the one renderer.
  for (int frame = 0; frame < 3; ++frame) {
    image = gl_.Frame([&](vitrel::LayoutParameter* layout) {
      builder.layoutQuad(layout, gl_.framework(), 10, 10, 50, 50, m, 0xFFFFFF80u);
    });
  }
  EXPECT_EQ(builder.getPooledCount(), 1u);
  // Alpha 0x80 is 128 / 255, about one half, so the white texel at (40, 40) ends midway between
  // 255 and the clear colour in each channel.
  const Rgb half = {(255 + clear.r) / 2, (255 + clear.g) / 2, (255 + clear.b) / 2};
  EXPECT_TRUE(gl_.Near(image, 40, 40, half)) << gl_.Describe(image, 40, 40);
}

TEST_F(QuadMeshBuilderGlTest, NothingIsQueuedForWhatCannotBeDrawn) {
  float m[16];
  PixelMatrix(m);
  // The provider captures this by reference, so each case can swap the texture it hands out
  // without building a new builder.
  vitrel::SmartPtr<vitrel::Texture> given;
  int32_t asked = 0;
  QuadMeshBuilder builder;
  builder.setTextureProvider([&](vitrel::Framework*, const std::string&) {
    ++asked;
    return given;
  });
  struct Case {
    const char* what;
    float x0, y0, x1, y1;
    bool texture;
    bool renderSystem;
    int32_t asks;  // provider calls
  };
  // The asks column fixes the order of the checks: a rectangle with no width or a negative height
  // is refused before the provider is called, while a missing texture or render system is noticed
  // after one call.
  const Case cases[] = {
      {"empty width", 10, 10, 10, 50, true, true, 0},
      {"inverted height", 10, 50, 50, 10, true, true, 0},
      {"no texture", 10, 10, 50, 50, false, true, 1},
      {"no render system: the provider is still asked", 10, 10, 50, 50, true, false, 1},
  };
  for (const Case& c : cases) {
    asked = 0;
    given = c.texture ? texture_ : vitrel::SmartPtr<vitrel::Texture>();
    // Starts as true so that the check below fails if the frame callback never runs or layoutQuad
    // accepts the case.
    bool queued = true;
    if (c.renderSystem) {
      gl_.Frame([&](vitrel::LayoutParameter* layout) {
        queued = builder.layoutQuad(layout, gl_.framework(), c.x0, c.y0, c.x1, c.y1, m, 0xFFFFFFFFu);
      });
      EXPECT_EQ(gl_.queued(), 0u) << c.what;
    } else {
      // Without a framework there is no frame to run in, so the builder is called directly and the
      // frame's queued count is not checked.
      vitrel::LayoutParameter bare;
      queued = builder.layoutQuad(&bare, nullptr, c.x0, c.y0, c.x1, c.y1, m, 0xFFFFFFFFu);
    }
    EXPECT_FALSE(queued) << c.what;
    EXPECT_EQ(asked, c.asks) << c.what;
  }
  QuadMeshBuilder withoutProvider;
  // The unit rectangle itself is drawable, so the refusal here comes from the missing provider or
  // the null arguments.
  EXPECT_FALSE(withoutProvider.layoutQuad(nullptr, nullptr, 0, 0, 1, 1, m, 0xFFFFFFFFu));
}

TEST_F(QuadMeshBuilderGlTest, TheImageQuadDrawsItsRectangleRelativeToTheOrigin) {
  canvas_2d::ImageQuadMeshBuilder rect([&](vitrel::Framework*, const std::string&) { return texture_; });
  // World coordinates this large are brought back to pixels by the origin: 1000010 - 1000000 = 10
  // and 2000060 - 2000000 = 60.
  rect.setRect(1000010.0, 2000060.0, 1000090.0, 2000090.0);
  float m[16];
  PixelMatrix(m);
  // Origin (1000000, 2000000): the bound lies at 10..90 x 60..90.
  const std::vector<uint8_t> image = gl_.Frame([&](vitrel::LayoutParameter* layout) {
    EXPECT_TRUE(rect.layout(layout, gl_.framework(), m, 1000000.0, 2000000.0));
  });
  EXPECT_EQ(rect.getDrawCount(), 1);
  EXPECT_EQ(rect.getTexturedCount(), 1);
  // The quad is 80 x 30 pixels, so (12, 62) falls in the red top left texel and (88, 88) in the
  // white bottom right one; (50, 55) is above the top edge at 60.
  EXPECT_TRUE(gl_.Near(image, 12, 62, {255, 0, 0})) << gl_.Describe(image, 12, 62);
  EXPECT_TRUE(gl_.Near(image, 88, 88, {255, 255, 255})) << gl_.Describe(image, 88, 88);
  EXPECT_TRUE(gl_.Near(image, 50, 55, canvas_test::GlFrame::ClearColor())) << gl_.Describe(image, 50, 55);
  // Steady frames reuse the uploaded quad.
  const uint32_t buffers = rect.strategies().renderer->buffersCreated();
  gl_.Frame([&](vitrel::LayoutParameter* layout) { rect.layout(layout, gl_.framework(), m, 1000000.0, 2000000.0); });
  EXPECT_EQ(rect.strategies().renderer->buffersCreated(), buffers);
  // A flat rectangle is not drawn and its image is not asked for.
  rect.setRect(1000010.0, 2000060.0, 1000090.0, 2000060.0);
  gl_.Frame([&](vitrel::LayoutParameter* layout) { EXPECT_FALSE(rect.layout(layout, gl_.framework(), m, 0, 0)); });
  EXPECT_EQ(gl_.queued(), 0u);
  // Two frames have drawn so far; the flat rectangle leaves both counters where they were.
  EXPECT_EQ(rect.getDrawCount(), 2);
  EXPECT_EQ(rect.getTexturedCount(), 2);
  // Without a matrix the quad is carried by the zero matrix: queued, but
  // nothing shows.
  rect.setRect(1000010.0, 2000060.0, 1000090.0, 2000090.0);
  const std::vector<uint8_t> hidden = gl_.Frame([&](vitrel::LayoutParameter* layout) {
    EXPECT_TRUE(rect.layout(layout, gl_.framework(), nullptr, 1000000.0, 2000000.0));
  });
  EXPECT_TRUE(gl_.Near(hidden, 12, 62, canvas_test::GlFrame::ClearColor())) << gl_.Describe(hidden, 12, 62);
}

}  // namespace
}  // namespace veld
