// Text drawn end to end on a headless OpenGL ES 3 context (Mesa): the host
// font loader (FreeType over Debian's fonts) lays text out and rasterises
// distance-field glyphs, the atlas pages reach their textures through the
// view's resource queue, and the map and card text renderers draw them with
// the card and label library's techniques. Each image is compared with a
// checked-in reference: at most 1 percent of the pixels may differ by more
// than 8 in a channel; on a mismatch the diff image is written to the build
// directory (<name>_diff.png). ENGINE_UPDATE_REFERENCE_IMAGES=1 rewrites the
// references.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_city.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "glyph/render/card_text_render.h"
#include "glyph/render/glyph_pixel_buffer_creator.h"
#include "glyph/render/map_text_render.h"
#include "platform/font_loader/freetype_font_loader.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout_parameter.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_target.h"
#include "techniques/card_label_technique_library.h"

namespace zrc {
namespace {

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 112;
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;
constexpr int32_t kEngineKey = 5;
constexpr int32_t kTraceId = 30;
constexpr float kFontSize = 28.0f;

class TextRenderGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegisterHostFontLoader();
    ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl_, kWidth, &rs_));
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateCardLabelTechniqueLibrary()));
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(rs_.Get());
    target_ = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs_->CreateRenderTarget());
    vitrel::RenderTargetAttach attach;
    attach.width = kWidth;
    attach.height = kHeight;
    ASSERT_EQ(target_->Create(&attach, 1, 10), 0);
    glyph::GlyphEngineParam param;
    param.harfBuzz = true;
    engine_ = std::make_unique<glyph::GlyphEngine>(param, kEngineKey);
    context_ = glyph::GlyphEngine::getContext(kEngineKey);
    ASSERT_NE(context_, nullptr);
    renderer_ = CreateGlyphRenderer(kEngineKey, rs_.Get(), framework_.GetResourceQueue(), kTraceId);
    ASSERT_NE(renderer_, nullptr);
  }

  void TearDown() override {
    queue_.Clear();
    blended_.Clear();
    renderer_.reset();
    engine_.reset();
    target_.Reset();
    framework_.Uninit();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }

  // Lays `text` out; every glyph points at `style`.
  glyph::TextLayoutSpan Layout(const std::string& text, const glyph::TextLayoutParam& param, void* style) {
    glyph::Font font(context_, kFontSize);
    glyph::TextLayoutSpan span;
    glyph::TextLayout::layoutText(*context_, text.data(), text.size(), font, param, span);
    for (glyph::TextLayoutGlyph& g : span.glyphs) g.userData = style;
    return span;
  }

  // Uploads the atlas through the resource queue (created at once, as the
  // render thread would at the start of its half).
  void Upload() {
    renderer_->uploadTextures();
    framework_.GetResourceQueue()->Flush();
    framework_.GetResourceQueue()->Process(100000);
  }

  // Pixels to clip space, y down.
  static vitrel::Matrix4x4f ScreenMatrix() {
    vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
    m.m[0] = 2.0f / kWidth;
    m.m[5] = -2.0f / kHeight;
    m.m[12] = -1.0f;
    m.m[13] = 1.0f;
    return m;
  }

  vitrel::LayoutParameter* Layout() {
    layout_ = std::make_unique<vitrel::LayoutParameter>(&framework_);
    layout_->SetQueues(&queue_, &blended_);
    return layout_.get();
  }

  // Draws every collected renderer over a dark background and reads the
  // image back, top row first.
  std::vector<uint8_t> Draw() {
    EXPECT_TRUE(rs_->PushRenderTarget(target_.Get()));
    vitrel::Viewport vp;
    vp.width = kWidth;
    vp.height = kHeight;
    rs_->SetViewport(vp);
    rs_->Clear(vitrel::kClearColor, vitrel::Vector4f{0.1f, 0.12f, 0.16f, 1.0f}, 0, 1.0f);
    vitrel::RenderDrawParameter parameter;
    parameter.render_system = rs_.Get();
    for (vitrel::RefQueue<vitrel::Renderer>* q : {&queue_, &blended_}) {
      for (size_t i = 0; i < q->Size(); ++i) q->GetAt(i)->Render(&parameter);
    }
    rs_->PopRenderTarget(target_.Get());
    vitrel::ReadPixelResult r;
    EXPECT_TRUE(target_->ReadPixels(r, 0, 0, kWidth, kHeight, 0, vitrel::kPixelFormatRGBA8));
    std::vector<uint8_t> image(static_cast<size_t>(kWidth) * kHeight * 4);
    if (!r.ok) return image;
    for (int32_t y = 0; y < kHeight; ++y) {
      memcpy(image.data() + static_cast<size_t>(kHeight - 1 - y) * kWidth * 4,
             r.pixels.data() + static_cast<size_t>(y) * r.stride, static_cast<size_t>(kWidth) * 4);
    }
    return image;
  }

  static void ExpectReference(const std::vector<uint8_t>& image, const std::string& name) {
    bool matches = false;
    const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
        image, kWidth, kHeight, std::string(GLYPH_RENDER_TEST_DATA_DIR) + "/" + name + ".png", kChannelTolerance,
        kMaxDifferingShare, std::string(GLYPH_RENDER_TEST_OUTPUT_DIR) + "/" + name + "_diff.png", &matches);
    EXPECT_TRUE(c.reference_read) << name;
    EXPECT_TRUE(matches) << name << ": " << c.differing << " of " << c.total
                         << " pixels differ; diff image: " << c.diff_path;
  }

  // The text through the map text renderer: rasters per page, quads, one
  // renderer per page.
  std::vector<uint8_t> DrawMapText(const std::vector<std::string>& lines, const glyph::TextLayoutParam& param) {
    TextRasterStyle style;
    style.s0 = kCardGlyphBaseSize;
    style.s1 = kFontSize;
    style.fillColor = 0xFFFFFFFFu;
    style.borderColor = 0xFF204080u;
    style.strokeWidth = 1.0f;
    style.s6 = 0.5f;
    std::vector<glyph::TextLayoutRasterGroup> groups(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      glyph::TextLayoutSpan span = Layout(lines[i], param, &style);
      EXPECT_FALSE(span.glyphs.empty()) << lines[i];
      renderer_->buildRasterGroup(span.glyphs, 12.0f, 12.0f + 32.0f * static_cast<float>(i), 1.0f, groups[i],
                                  CardSdfPaint());
    }
    Upload();
    MapTextRender text(kEngineKey);
    vitrel::LayoutParameter* layout = Layout();
    for (const glyph::TextLayoutRasterGroup& group : groups) {
      for (const auto& page : group) {
        text.drawRasters(layout, page.second, ScreenMatrix(), nullptr, true, false, 0.0f, 1.0f);
      }
    }
    EXPECT_GT(blended_.Size(), 0u);
    return Draw();
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  vitrel::SmartPtr<vitrel::RenderTarget> target_;
  std::unique_ptr<glyph::GlyphEngine> engine_;
  glyph::Context* context_ = nullptr;
  std::unique_ptr<glyph::RenderRS> renderer_;
  std::unique_ptr<vitrel::LayoutParameter> layout_;
  vitrel::RefQueue<vitrel::Renderer> queue_;
  vitrel::RefQueue<vitrel::Renderer> blended_;
};

TEST_F(TextRenderGlTest, Map123MatchesTheReference) {
  ExpectReference(DrawMapText({"Map 123"}, glyph::TextLayoutParam()), "text_map_123");
}

// Two lines broken in a narrow block and centred in it.
TEST_F(TextRenderGlTest, CentredTwoLineLabelMatchesTheReference) {
  glyph::TextLayoutParam param;
  param.textBreak = 1;
  param.maxWidth = 200.0f;
  param.textAlign = 1;
  TextRasterStyle style;
  style.s0 = kCardGlyphBaseSize;
  style.s1 = kFontSize;
  style.fillColor = 0xFFFFE080u;
  style.borderColor = 0xFF000000u;
  style.strokeWidth = 1.5f;
  style.s6 = 0.5f;
  glyph::TextLayoutSpan span = Layout("Central Station North", param, &style);
  ASSERT_EQ(span.lines.size(), 2u);
  glyph::TextLayoutRasterGroup group;
  renderer_->buildRasterGroup(span.glyphs, 28.0f, 10.0f, 1.0f, group, CardSdfPaint());
  Upload();
  MapTextRender text(kEngineKey);
  vitrel::LayoutParameter* layout = Layout();
  for (const auto& page : group) text.drawRasters(layout, page.second, ScreenMatrix(), nullptr, true, false, 0, 1);
  ExpectReference(Draw(), "text_two_line_centred");
}

// A fixture point's English, Chinese and Hebrew names, one a line.
TEST_F(TextRenderGlTest, FixtureNamesInThreeScriptsMatchTheReference) {
  const bmd::FixtureCity city(1);
  ASSERT_FALSE(city.pois().empty());
  const bmd::FixtureCity::Poi& poi = city.pois().front();
  ExpectReference(DrawMapText({poi.name_en, poi.name_zh, poi.name_he}, glyph::TextLayoutParam()),
                  "text_fixture_names");
}

// A card text with an emoji: the letters as distance-field quads, the emoji
// from the colour page as a plain textured quad.
TEST_F(TextRenderGlTest, CardNameWithAnEmojiMatchesTheReference) {
  CardTextStyle style;
  style.s1 = kFontSize;
  style.fillColor = 0xFFFFFFFFu;
  style.borderColor = 0xFF802020u;
  style.borderWidth = 1.0f;
  style.s6 = 0.5f;
  glyph::TextLayoutSpan span = Layout("Cafe \xE2\x98\x95 Lily", glyph::TextLayoutParam(), nullptr);
  CardTextRasters rasters;
  rasters.setRenderer(renderer_.get());
  rasters.setText(span);
  rasters.update({20.0f, 30.0f});
  EXPECT_EQ(rasters.colorState(), CardTextRasters::kColorPresent);
  Upload();
  CardRasterTextRender render;
  render.setEngineId(kEngineKey);
  render.setStyle(&style);
  render.build(rasters);
  EXPECT_FALSE(render.colorBatches().empty());
  render.produceRenderers(Layout(), ScreenMatrix(), true, false);
  EXPECT_EQ(render.builder().colorQueue().Size(), render.colorBatches().size());
  ExpectReference(Draw(), "text_card_emoji");
}

}  // namespace
}  // namespace zrc
