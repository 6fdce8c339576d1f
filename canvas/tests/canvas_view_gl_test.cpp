// The canvas view's frames drawn by a real pipeline on a headless OpenGL ES
// 3 context: fills, rounded rectangles, strokes, clips and images land on
// the pixels their commands name.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "canvas/canvas_view.h"
#include "canvas/tests/canvas_gl_frame.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "map_base/core/node/render_object_commiter.h"
#include "render/base/engine_types.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace canvas_2d {
namespace {

using canvas_test::Rgb;

constexpr int32_t kSize = 100;

const Vector4f kRed = {1.0f, 0.0f, 0.0f, 1.0f};
const Vector4f kGreen = {0.0f, 1.0f, 0.0f, 1.0f};
const Vector4f kBlue = {0.0f, 0.0f, 1.0f, 1.0f};
const Vector4f kBlack = {0.0f, 0.0f, 0.0f, 1.0f};

struct Probe {
  const char* what;
  int x, y;
  Rgb want;
};

class CanvasViewGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.Open(kSize, kSize));
    view_ = std::make_unique<CanvasView>(1, 512, "skarn");
    view_->setViewport(0, 0, kSize, kSize);
    ctx_ = view_->getContext(0);
  }
  void TearDown() override {
    view_.reset();
    gl_.Close();
  }
  std::vector<uint8_t> Draw() {
    return gl_.Frame([&](vitrel::LayoutParameter* layout) {
      vitrel::RenderObjectCommiter commiter(layout);
      drew_ = view_->DrawFrame(&commiter);
    });
  }
  void Check(const std::vector<uint8_t>& image, const std::vector<Probe>& probes, const char* name) {
    ASSERT_EQ(image.size(), static_cast<size_t>(kSize * kSize * 4));
    bool ok = true;
    for (const Probe& p : probes) {
      const bool near = gl_.Near(image, p.x, p.y, p.want);
      ok = ok && near;
      EXPECT_TRUE(near) << p.what << " at " << p.x << ", " << p.y << " is " << gl_.Describe(image, p.x, p.y);
    }
    if (!ok) gl_.Save(image, std::string(name) + ".png");
  }

  canvas_test::GlFrame gl_;
  std::unique_ptr<CanvasView> view_;
  ICanvasContext* ctx_ = nullptr;
  bool drew_ = false;
};

const Rgb kClearRgb = canvas_test::GlFrame::ClearColor();

TEST_F(CanvasViewGlTest, FillsRoundedRectanglesAndStrokesLandOnTheirPixels) {
  ctx_->setFillColor(kRed);
  ctx_->beginPath();
  ctx_->rect(10, 10, 30, 20);
  ctx_->fill();
  ctx_->save();
  ctx_->translate(50, 10);
  ctx_->beginPath();
  ctx_->roundedRect(0, 0, 30, 30, 10);
  ctx_->setFillColor(kGreen);
  ctx_->fill();
  ctx_->restore();
  ctx_->beginPath();
  ctx_->setStrokeColor(kBlue);
  ctx_->setLineWidth(4);
  ctx_->moveTo(10, 50);
  ctx_->lineTo(90, 50);
  ctx_->stroke();
  // The translation went with the restore, the fill colour too.
  ctx_->beginPath();
  ctx_->rect(0, 70, 10, 10);
  ctx_->fill();
  const std::vector<uint8_t> image = Draw();
  EXPECT_TRUE(drew_);
  const Rgb red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255};
  Check(image,
        {
            {"rectangle", 25, 20, red},
            {"left of the rectangle", 8, 20, kClearRgb},
            {"right of the rectangle", 41, 20, kClearRgb},
            {"below the rectangle", 25, 31, kClearRgb},
            {"rounded rectangle", 65, 25, green},
            {"rounded rectangle's straight edge", 51, 25, green},
            {"outside the rounded corner", 51, 11, kClearRgb},
            {"outside the rounded corner", 78, 38, kClearRgb},
            {"stroke above its line", 50, 48, blue},
            {"stroke below its line", 50, 51, blue},
            {"beyond the stroke's width", 50, 45, kClearRgb},
            {"beyond the stroke's width", 50, 54, kClearRgb},
            {"before the stroke's start", 8, 50, kClearRgb},
            {"after the stroke's end", 92, 50, kClearRgb},
            {"untranslated after the restore", 5, 75, red},
            {"not where the translation was", 55, 85, kClearRgb},
        },
        "canvas_fills");
}

TEST_F(CanvasViewGlTest, ClipsCutDrawingToTheirBoundsUntilTheRestore) {
  ctx_->save();
  ctx_->beginPath();
  ctx_->rect(20, 20, 40, 40);
  ctx_->clip();
  ctx_->save();
  ctx_->beginPath();
  ctx_->rect(40, 40, 40, 40);
  ctx_->clip();  // now 40..60 both ways
  ctx_->beginPath();
  ctx_->rect(0, 0, 100, 100);
  ctx_->setFillColor(kGreen);
  ctx_->fill();
  ctx_->restore();
  ctx_->beginPath();
  ctx_->rect(0, 0, 30, 30);  // only 20..30 within the outer clip
  ctx_->setFillColor(kRed);
  ctx_->fill();
  ctx_->restore();
  ctx_->beginPath();
  ctx_->rect(0, 90, 10, 10);
  ctx_->setFillColor(kBlue);
  ctx_->fill();
  // An empty path clips everything away.
  ctx_->save();
  ctx_->beginPath();
  ctx_->clip();
  ctx_->beginPath();
  ctx_->rect(80, 0, 20, 20);
  ctx_->fill();
  ctx_->restore();
  const std::vector<uint8_t> image = Draw();
  const Rgb red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255};
  Check(image,
        {
            {"inside both clips", 50, 50, green},
            {"inside the outer clip only", 35, 35, kClearRgb},
            {"beyond both clips", 70, 70, kClearRgb},
            {"red within the outer clip", 25, 25, red},
            {"red outside the outer clip", 10, 10, kClearRgb},
            {"after the restore", 5, 95, blue},
            {"clipped by an empty path", 90, 10, kClearRgb},
        },
        "canvas_clips");
}

TEST_F(CanvasViewGlTest, ImagesShowTheirSourceRegionAtTheirOpacity) {
  // Red, green over blue, white.
  std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  ASSERT_TRUE(ctx_->createImage(2, 2, 2, kImageFormatRGBA8888, pixels.data(), 16, true, true));
  ctx_->drawImage(2, 0, 0, 2, 2, 10, 10, 40, 40);
  ctx_->drawImage(2, 1, 0, 1, 1, 60, 10, 20, 20);  // the green texel alone
  ctx_->save();
  ctx_->globalAlpha(0.5f);
  ctx_->drawImage(2, 0, 0, 1, 1, 60, 60, 20, 20);
  ctx_->restore();
  ctx_->drawImage(9, 0, 0, 2, 2, 10, 60, 20, 20);  // no such image
  const std::vector<uint8_t> image = Draw();
  const Rgb half = {(255 + kClearRgb.r) / 2, kClearRgb.g / 2, kClearRgb.b / 2};
  Check(image,
        {
            // Pixels whose centres lie a quarter texel or less from a
            // texel's centre towards the image's edges read it alone.
            {"top left texel", 19, 19, {255, 0, 0}},
            {"top right texel", 40, 19, {0, 255, 0}},
            {"bottom left texel", 19, 40, {0, 0, 255}},
            {"bottom right texel", 40, 40, {255, 255, 255}},
            {"outside the image", 55, 30, kClearRgb},
            {"the source region", 70, 20, {0, 255, 0}},
            {"half opaque", 70, 70, half},
            {"an unknown image draws nothing", 20, 70, kClearRgb},
        },
        "canvas_images");
  // Later frames draw the image the render thread already holds: it went
  // there once and was uploaded once.
  ctx_->drawImage(2, 0, 0, 2, 2, 10, 10, 40, 40);
  Check(Draw(), {{"drawn again", 19, 19, {255, 0, 0}}}, "canvas_images_again");
  const CanvasImage* held = view_->getDevice()->Images().GetImage(2);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Uploads(), 1);
  // A deleted image is no longer drawn.
  ctx_->deleteImage(2);
  ctx_->drawImage(2, 0, 0, 2, 2, 10, 10, 40, 40);
  const std::vector<uint8_t> after = Draw();
  EXPECT_FALSE(drew_);
  Check(after, {{"deleted image", 20, 20, kClearRgb}}, "canvas_deleted");
}

TEST_F(CanvasViewGlTest, AFrameIsOneRendererAndSteadyFramesReuseIt) {
  auto record = [&] {
    ctx_->setFillColor(kBlack);
    for (int i = 0; i < 10; ++i) {
      ctx_->beginPath();
      ctx_->rect(static_cast<float>(i * 10), 0, 5, 5);
      ctx_->fill();
    }
    ctx_->setFillColor(kRed);
    ctx_->beginPath();
    ctx_->rect(0, 50, 5, 5);
    ctx_->fill();
  };
  record();
  std::vector<uint8_t> image = Draw();
  EXPECT_EQ(view_->getLastRendererCount(), 1);
  EXPECT_EQ(gl_.queued(), 1u);
  Check(image, {{"tenth square", 92, 2, {0, 0, 0}}, {"between squares", 97, 2, kClearRgb}}, "canvas_batches");
  for (int frame = 0; frame < 3; ++frame) {
    record();
    image = Draw();
    EXPECT_EQ(view_->getLastRendererCount(), 1);
  }
  EXPECT_EQ(view_->getPooledRendererCount(), 1u);
  // The frames' pages came back through the device's pool: a replayed
  // frame lets go of its page at once, so one page serves every frame.
  EXPECT_EQ(view_->getDevice()->PagesMade(), 1);
  Check(image, {{"red square", 2, 52, {255, 0, 0}}}, "canvas_steady");
}

TEST_F(CanvasViewGlTest, StringCommandsDrawInOrderWithTheRest) {
  ctx_->setFillColor(kBlue);
  ctx_->beginPath();
  ctx_->rect(0, 0, 100, 20);
  ctx_->fill();
  // A red to green gradient over the left half, then a round-capped line.
  const std::string commands =
      "D0,0,50,0,2,0.000,rgb(255,0,0,1.000),1.000,rgb(0,255,0,1.000);n0,30,50,20;"
      "Sred;W6;Cround;b;g60,80;i90,80;x;";
  ctx_->renderCommand(commands.data(), commands.size());
  const std::vector<uint8_t> image = Draw();
  EXPECT_TRUE(drew_);
  Check(image,
        {
            {"the rectangle before", 50, 10, {0, 0, 255}},
            {"gradient start", 1, 40, {250, 5, 0}},
            {"gradient end", 48, 40, {10, 245, 0}},
            {"the line", 75, 80, {255, 0, 0}},
            {"its round cap", 58, 80, {255, 0, 0}},
            {"beside the line", 75, 86, kClearRgb},
        },
        "canvas_string_commands");
}

TEST_F(CanvasViewGlTest, WithoutAFrameworkTheFrameIsKeptButNotDrawn) {
  ctx_->beginPath();
  ctx_->rect(0, 0, 10, 10);
  ctx_->fill();
  vitrel::LayoutParameter bare;
  vitrel::RenderObjectCommiter commiter(&bare);
  EXPECT_FALSE(view_->DrawFrame(&commiter));
  EXPECT_EQ(view_->lastFrame().size(), 3u);
  EXPECT_FALSE(view_->DrawFrame(nullptr));
  EXPECT_TRUE(view_->lastFrame().empty());
  EXPECT_EQ(view_->getFrameCount(), 2);
  // An empty frame commits nothing.
  Draw();
  EXPECT_FALSE(drew_);
  EXPECT_EQ(gl_.queued(), 0u);
}

// Log lines of the canvas, kept while the test runs.
class CanvasLines : public vitrel::EngineLogger {
 public:
  CanvasLines() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~CanvasLines() override { vitrel::SetLogger(previous_); }
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    char text[256];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (strncmp(text, "ChangeFBO", 9) == 0) lines.emplace_back(text);
  }
  std::vector<std::string> lines;

 private:
  vitrel::EngineLogger* previous_;
};

TEST_F(CanvasViewGlTest, WithARatioFramesDrawThroughTheOwnTargetWhichKeepsItsContentWhenResized) {
  CanvasLines log;
  view_->setUnitValue(1.0f);
  // A whole-canvas clip: the frame needs the target (a frame that only
  // draws over would go straight to the framebuffer).
  ctx_->beginPath();
  ctx_->rect(0, 0, kSize, kSize);
  ctx_->clip();
  ctx_->setFillColor(kRed);
  ctx_->beginPath();
  ctx_->rect(10, 10, 30, 20);
  ctx_->fill();
  std::vector<uint8_t> image = Draw();
  EXPECT_TRUE(drew_);
  const Rgb red = {255, 0, 0}, green = {0, 255, 0};
  Check(image, {{"rectangle", 25, 20, red}, {"beside it", 45, 20, kClearRgb}}, "canvas_offscreen");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "ChangeFBO fbo:" + std::to_string(view_->getDevice()->OwnTargetId()));

  // Half as wide and not cleared: the old content comes along, squeezed.
  view_->SetClearContentType(false, true, true);
  view_->setViewport(0, 0, kSize / 2, kSize);
  ctx_->setFillColor(kGreen);
  ctx_->beginPath();
  ctx_->rect(40, 80, 5, 5);
  ctx_->fill();
  image = Draw();
  Check(image,
        {{"the old rectangle squeezed", 12, 20, red},
         {"past its squeezed end", 23, 20, kClearRgb},
         {"the new square", 42, 82, green},
         {"outside the viewport", 70, 20, kClearRgb}},
        "canvas_offscreen_resized");
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[1].rfind("ChangeFBO old:" + std::to_string(view_->getDevice()->OwnTargetId()) + ", new:", 0), 0u);

  // A ratio below 0.01 drops the target and draws straight again.
  view_->setUnitValue(0.005f);
  EXPECT_FLOAT_EQ(view_->getDevice()->OffscreenRatio(), 0.0f);
  view_->setViewport(0, 0, kSize, kSize);
  ctx_->setFillColor(kBlue);
  ctx_->beginPath();
  ctx_->rect(60, 60, 10, 10);
  ctx_->fill();
  image = Draw();
  EXPECT_FALSE(view_->getDevice()->OwnTargetMade());
  Check(image, {{"direct square", 65, 65, {0, 0, 255}}, {"no old content", 25, 20, kClearRgb}}, "canvas_direct_again");
  EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(CanvasViewGlTest, DensityAndUserScaleMultiplyCoordinatesAndTheViewport) {
  const Rgb red = {255, 0, 0};
  struct Case {
    float density, user_scale;
    int inside, outside;  // probe columns and rows (square drawn at 5..15 in canvas units)
  } cases[] = {{2.0f, 1.0f, 28, 32}, {1.0f, 2.0f, 28, 32}, {1.0f, 1.0f, 13, 17}};
  // Straight into the framebuffer, then through the own target (the last
  // case changes only the caller's scale: the target keeps its size and
  // draws at the new scale).
  for (float ratio : {0.0f, 0.99f}) {
    SCOPED_TRACE(ratio);
    view_->setUnitValue(ratio);
    for (const Case& c : cases) {
      view_->setDensity(c.density);
      view_->setUserScale(c.user_scale);
      view_->setViewport(0, 0, static_cast<int32_t>(kSize / c.density), static_cast<int32_t>(kSize / c.density));
      ctx_->setFillColor(kRed);
      ctx_->beginPath();
      ctx_->rect(5, 5, 10, 10);
      ctx_->fill();
      const std::vector<uint8_t> image = Draw();
      Check(image,
            {{"inside the square", c.inside, c.inside, red},
             {"past the square", c.outside, c.outside, kClearRgb},
             {"before the square", 8, 3, kClearRgb}},
            "canvas_density");
    }
  }
  // Values below 0.001 leave the last ones.
  view_->setDensity(0.0005f);
  EXPECT_FLOAT_EQ(view_->getDevice()->Density(), 1.0f);
}

// Init makes the render side on the render thread and a second call keeps
// it; Uninit lets go of the glyph and image textures and the drawing state,
// and frames still on their way are then not drawn (their pages come back)
// until Init again.
TEST_F(CanvasViewGlTest, InitAndUninitBoundTheRenderSideAndTheFramesItDraws) {
  platform::FreeTypeFontLoader loader(platform::FontFiles::FromEnvironment());
  ASSERT_TRUE(loader.ready());
  view_->SetGlyphSource(&loader);
  EXPECT_FALSE(view_->isInitialised());
  ASSERT_TRUE(view_->Init(gl_.renderSystem()));
  EXPECT_TRUE(view_->isInitialised());
  CanvasDevice* device = view_->getDevice();
  const CanvasContextInner* inner = device->Inner();
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(view_->Init(gl_.renderSystem()));
  EXPECT_EQ(device->Inner(), inner) << "a second Init keeps the render side";

  auto record = [&] {
    ctx_->setFillColor(kRed);
    ctx_->beginPath();
    ctx_->rect(10, 10, 20, 20);
    ctx_->fill();
    ctx_->renderCommand("F24px sans-serif;", 17);
    ctx_->renderCommand("T2,Hi50.0,80.0,0.0;", 19);
  };
  std::vector<uint8_t> pixels = {0, 0, 255, 255};
  ASSERT_TRUE(ctx_->createImage(3, 1, 1, kImageFormatRGBA8888, pixels.data(), 4, true, false));
  record();
  ctx_->drawImage(3, 0, 0, 1, 1, 60, 10, 10, 10);
  Check(Draw(), {{"the square", 20, 20, {255, 0, 0}}, {"the image", 65, 15, {0, 0, 255}}}, "canvas_init");
  EXPECT_GT(device->GlyphTextures().TextureCount(), 0u) << "the text made glyph textures";
  EXPECT_EQ(device->Images().GetImage(3) != nullptr, true);

  view_->Uninit();
  EXPECT_FALSE(view_->isInitialised());
  EXPECT_EQ(device->Inner(), nullptr);
  EXPECT_EQ(device->GlyphTextures().TextureCount(), 0u);
  EXPECT_EQ(device->Images().GetImage(3), nullptr);
  view_->Uninit();  // nothing more to do

  const int32_t pages = device->PagesMade();
  record();
  Check(Draw(), {{"not drawn after Uninit", 20, 20, kClearRgb}}, "canvas_uninit");
  EXPECT_EQ(device->Inner(), nullptr) << "a late frame does not make the render side again";
  record();
  Draw();
  EXPECT_EQ(device->PagesMade(), pages) << "the pages of frames not drawn come back to the pool";

  ASSERT_TRUE(view_->Init(gl_.renderSystem()));
  record();
  Check(Draw(), {{"drawn again", 20, 20, {255, 0, 0}}}, "canvas_init_again");
  view_->Uninit();
  view_->SetGlyphSource(nullptr);
}

// Engine textures drawn over four vertices: the texture's texels over the
// quad in its colour, the context's transform and global alpha applied;
// the page holds the texture until it was replayed.
TEST_F(CanvasViewGlTest, EngineTexturesDrawOverTheirVerticesInTheirColour) {
  vitrel::RenderSystem* rs = gl_.renderSystem();
  vitrel::Texture* raw = rs->CreateTexture();
  ASSERT_NE(raw, nullptr);
  // Red, green over blue, white.
  const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  ASSERT_EQ(raw->Create(vitrel::TextureDesc(2, 2, vitrel::kFormatCodeRGBA8), texels.data()), 0);
  // Nearest texels without mipmaps, clamped.
  vitrel::SamplerDesc sampler;
  sampler.filter = 8;
  sampler.wrap_s = sampler.wrap_t = 3;
  raw->SetSamplerState(rs->GetRenderManager()->GetSamplerState(sampler));
  vitrel::SmartPtr<vitrel::Texture> texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(raw);
  vitrel::Texture* rawHalf = rs->CreateTexture();
  ASSERT_NE(rawHalf, nullptr);
  const std::vector<uint8_t> halfTexel = {128, 0, 0, 128};
  ASSERT_EQ(rawHalf->Create(vitrel::TextureDesc(1, 1, vitrel::kFormatCodeRGBA8), halfTexel.data()), 0);
  rawHalf->SetSamplerState(rs->GetRenderManager()->GetSamplerState(sampler));
  vitrel::SmartPtr<vitrel::Texture> halfRed = vitrel::SmartPtr<vitrel::Texture>::Adopt(rawHalf);

  const float quad[16] = {10, 10, 0, 0, 50, 10, 1, 0, 50, 50, 1, 1, 10, 50, 0, 1};
  const float white[4] = {1, 1, 1, 1};
  const float halfWhite[4] = {1, 1, 1, 0.5f};
  EXPECT_FALSE(ctx_->drawTexturedQuad(nullptr, false, quad, white));
  const int32_t refs = texture->GetRefCount();
  ASSERT_TRUE(ctx_->drawTexturedQuad(texture.Get(), false, quad, white));
  EXPECT_EQ(texture->GetRefCount(), refs + 1) << "the page holds the texture";
  ctx_->save();
  ctx_->translate(50, 50);
  ctx_->globalAlpha(0.5f);
  ASSERT_TRUE(ctx_->drawTexturedQuad(texture.Get(), false, quad, white));  // 60..100
  ctx_->restore();
  ctx_->save();
  ctx_->translate(0, 50);
  ASSERT_TRUE(ctx_->drawTexturedQuad(texture.Get(), false, quad, halfWhite));  // 10..50 x 60..100
  ctx_->restore();
  // Premultiplied texels: half-covered red stays half-covered red.
  ctx_->save();
  ctx_->translate(-10, -10);
  const float corner[16] = {70, 20, 0, 0, 80, 20, 1, 0, 80, 30, 1, 1, 70, 30, 0, 1};  // 60..70 x 10..20
  ASSERT_TRUE(ctx_->drawTexturedQuad(halfRed.Get(), true, corner, white));
  ctx_->restore();
  const std::vector<uint8_t> image = Draw();
  EXPECT_TRUE(drew_);
  const Rgb halfRedRgb = {(255 + kClearRgb.r) / 2, kClearRgb.g / 2, kClearRgb.b / 2};
  Check(image,
        {
            {"top left texel", 19, 19, {255, 0, 0}},
            {"top right texel", 40, 19, {0, 255, 0}},
            {"bottom left texel", 19, 40, {0, 0, 255}},
            {"bottom right texel", 40, 40, {255, 255, 255}},
            {"outside the quad", 55, 30, kClearRgb},
            {"moved, at half the global alpha", 69, 69, halfRedRgb},
            {"at half its colour's alpha", 19, 69, halfRedRgb},
            {"premultiplied texels", 65, 15, halfRedRgb},
        },
        "canvas_engine_texture");
  // The render system may keep the texture it bound last; the pages and the
  // drawing state let go of theirs.
  EXPECT_LE(texture->GetRefCount(), refs + 1) << "the replayed page let go of the texture";

  // A context without a sink records nothing.
  RecordingCanvasContext bare;
  EXPECT_FALSE(bare.drawTexturedQuad(texture.Get(), false, quad, white));
  EXPECT_TRUE(bare.commands().empty());
}

// Through the own target each frame starts from an empty target (cleared,
// not drawn over): the last frame's drawing is gone, even where a scissor
// of the last frame stood.
TEST_F(CanvasViewGlTest, OffscreenFramesStartFromAnEmptyTarget) {
  view_->setUnitValue(1.0f);
  view_->getDevice()->GetContext(0)->scissorRect(0, 0, 50, 50);
  ctx_->setFillColor(kRed);
  ctx_->beginPath();
  ctx_->rect(10, 10, 20, 20);
  ctx_->fill();
  Check(Draw(), {{"the first frame's square", 20, 20, {255, 0, 0}}}, "canvas_offscreen_first");
  ctx_->setFillColor(kBlue);
  ctx_->beginPath();
  ctx_->rect(60, 60, 20, 20);
  ctx_->fill();
  Check(Draw(),
        {{"the first frame's square is gone", 20, 20, kClearRgb}, {"the second frame's square", 70, 70, {0, 0, 255}}},
        "canvas_offscreen_second");
}

}  // namespace
}  // namespace canvas_2d
