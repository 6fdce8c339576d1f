// Text drawn end to end on a headless OpenGL ES 3 context (Mesa): the host
// font loader (FreeType over Debian's fonts) lays text out and rasterises
// distance-field glyphs, the atlas pages reach their textures through the
// view's resource queue, and the map and card text renderers draw them with
// the card and label library's techniques; a fixture icon draws through
// the card image technique. Each image is compared with a
// checked-in reference: at most 1 percent of the pixels may differ by more
// than 8 in a channel; on a mismatch the diff image is written to the build
// directory (<name>_diff.png). ENGINE_UPDATE_REFERENCE_IMAGES=1 rewrites the
// references.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_icons.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "glyph/render/card_text_render.h"
#include "glyph/render/glyph_pixel_buffer_creator.h"
#include "glyph/render/map_text_render.h"
#include "glyph/resource/map_image.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/gles/tests/queue_draw_support.h"
#include "render/math/camera.h"
#include "render/resources/texture_resource.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_geometry.h"
#include "render/system/render_target.h"
#include "render/system/texture.h"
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
    return vitrel::gl_test::DrawQueuesTopRowFirst(rs_.Get(), target_.Get(), kWidth, kHeight,
                                                  vitrel::Vector4f{0.1f, 0.12f, 0.16f, 1.0f}, {&queue_, &blended_});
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

  // The rasters of `group` through the map text renderer, drawn.
  std::vector<uint8_t> DrawGroup(const glyph::TextLayoutRasterGroup& group) {
    MapTextRender text(kEngineKey);
    vitrel::LayoutParameter* layout = Layout();
    for (const auto& page : group) text.drawRasters(layout, page.second, ScreenMatrix(), nullptr, true, false, 0, 1);
    return Draw();
  }

  // The text through the map text renderer: rasters per page, quads, one
  // renderer per page.
  std::vector<uint8_t> DrawMapText(const std::vector<std::string>& lines, const glyph::TextLayoutParam& param) {
    TextRasterStyle style = MapTextStyle();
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

  // The style DrawMapText draws with.
  static TextRasterStyle MapTextStyle() {
    TextRasterStyle style;
    style.s0 = kCardGlyphBaseSize;
    style.s1 = kFontSize;
    style.fillColor = 0xFFFFFFFFu;
    style.borderColor = 0xFF204080u;
    style.strokeWidth = 1.0f;
    style.s6 = 0.5f;
    return style;
  }

  TextRasterStyle style_ = MapTextStyle();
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

// The render thread creates the newest frame batch of the view's resource
// queue; a batch it never took before the next one came is dropped, as
// when a view runs two logic frames before one render half. An atlas
// upload of the first of them still reaches the page's texture, and until
// it has the atlas reports uploads pending.
TEST_F(TextRenderGlTest, AnAtlasUploadReachesTheTextureOverTwoLogicFramesBeforeARenderHalf) {
  glyph::TextLayoutSpan span = Layout("Map 123", glyph::TextLayoutParam(), &style_);
  glyph::TextLayoutRasterGroup group;
  renderer_->buildRasterGroup(span.glyphs, 12.0f, 12.0f, 1.0f, group, CardSdfPaint());
  EXPECT_TRUE(renderer_->uploadsPending());
  vitrel::ResourceQueue* queue = framework_.GetResourceQueue();
  // Two logic frames, no render half between them.
  renderer_->uploadTextures();
  queue->Flush();
  renderer_->uploadTextures();
  queue->Flush();
  EXPECT_TRUE(renderer_->uploadsPending()) << "the upload in flight";
  // Frames without new glyphs.
  for (int frame = 0; frame < 2; ++frame) {
    renderer_->uploadTextures();
    queue->Flush();
    queue->Process(100000);
  }
  EXPECT_FALSE(renderer_->uploadsPending());
  ExpectReference(DrawGroup(group), "text_map_123");
}

// Glyphs placed while the page's previous upload is in flight (queued for
// the render thread, which may be reading it) wait for it and follow with
// the next hand-over.
TEST_F(TextRenderGlTest, GlyphsPlacedWhileAnUploadIsInFlightFollowWithTheNext) {
  glyph::TextLayoutSpan span = Layout("Map 123", glyph::TextLayoutParam(), &style_);
  ASSERT_GT(span.glyphs.size(), 3u);
  vitrel::ResourceQueue* queue = framework_.GetResourceQueue();
  glyph::TextLayoutRasterGroup group;
  const glyph::RenderRange head{0, 3};
  renderer_->buildRasterGroup(span.glyphs, head, 12.0f, 12.0f, 1.0f, 1.0f, group, CardSdfPaint());
  renderer_->uploadTextures();
  queue->Flush();
  const glyph::RenderRange tail{3, static_cast<uint16_t>(span.glyphs.size() - 3)};
  renderer_->buildRasterGroup(span.glyphs, tail, 12.0f, 12.0f, 1.0f, 1.0f, group, CardSdfPaint());
  renderer_->uploadTextures();
  queue->Process(100000);
  EXPECT_TRUE(renderer_->uploadsPending()) << "the rest waits for the hand-over in flight";
  renderer_->uploadTextures();
  queue->Flush();
  queue->Process(100000);
  EXPECT_FALSE(renderer_->uploadsPending());
  ExpectReference(DrawGroup(group), "text_map_123");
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
  ExpectReference(DrawMapText({poi.name_en, poi.name_zh, poi.name_he}, glyph::TextLayoutParam()), "text_fixture_names");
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

// The first fixture POI's icon, as its URI serves it, drawn four times its
// size through TECH_CARD_IMAGE (the colour glyph renderer over a kind-3
// quad).
TEST_F(TextRenderGlTest, FixtureIconThroughTheCardImageTechniqueMatchesTheReference) {
  const bmd::FixtureCity city(1);
  ASSERT_FALSE(city.pois().empty());
  std::string png;
  ASSERT_TRUE(bmd::ServeFixtureIcon(bmd::FixtureIconUri(city.pois().front().icon), &png));
  const CZvImageDecoder::DecodeImageDataResult decoded = CZvImageDecoder::decodeImageData(png.data(), png.size());
  ASSERT_EQ(decoded.length, size_t{bmd::kFixtureIconSize} * bmd::kFixtureIconSize * 4);
  vitrel::ImageData image;
  image.data.SetData(decoded.pixels, static_cast<uint32_t>(decoded.length), vitrel::kDataBlockCopy);
  image.width = bmd::kFixtureIconSize;
  image.height = bmd::kFixtureIconSize;
  image.format = vitrel::kPixelFormatRGBA8;
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_->CreateTexture());
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
  ASSERT_TRUE(resource->Initialize(texture.Get(), image, false, kTraceId, vitrel::GPU_RES_TEXTURE));
  ASSERT_TRUE(resource->SetSamplerPreset(7));  // as the image atlas samples, without mipmaps
  vitrel::MemoryUsageParameter usage;
  usage.render_system = rs_.Get();
  ASSERT_TRUE(resource->Create(&usage));

  TextRenderBatch batch(0);
  ASSERT_TRUE(batch.setVertexKind(3));
  const float left = 80.0f, top = 8.0f, size = 96.0f;
  const float corners[4][4] = {
      {left, top, 0, 0}, {left, top + size, 0, 1}, {left + size, top + size, 1, 1}, {left + size, top, 1, 0}};
  for (const auto& c : corners) {
    batch.beginVertex();
    batch.setPosition(c[0], c[1], 0.0f);
    batch.setTexCoord(c[2], c[3]);
    batch.endVertex();
  }
  batch.setTexture(texture.Get());
  auto renderer = vitrel::SmartPtr<TextRendererBase>::Adopt(CreateColorGlyphRenderer(rs_.Get()));
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->GetStateDescr().GetTechniqueId(), vitrel::card_label_tech::TECH_CARD_IMAGE);
  ASSERT_TRUE(renderer->bindBatch(rs_.Get(), batch));
  renderer->setMatrix(ScreenMatrix().m);
  blended_.Push(renderer.Get());
  ExpectReference(Draw(), "text_fixture_icon");
}

// --- builders and renderers ---------------------------------------------------------

// A kind-2 batch of `quads` quads on `texture`.
vitrel::SmartPtr<TextRenderBatch> QuadBatch(size_t quads, vitrel::Texture* texture) {
  auto batch = vitrel::SmartPtr<TextRenderBatch>::Adopt(new TextRenderBatch(0));
  batch->setVertexKind(2);
  for (size_t i = 0; i < quads; ++i) batch->reserveQuad();
  batch->setTexture(texture);
  return batch;
}

// Over a map with an empty batch and a one-quad batch one renderer is
// queued: the card and label library's TECH_SDF_CHAR, the five elements of
// the 40-byte record each on a stream of its own, one draw of two
// triangles with the batch's texture, bound to the view's pool 120.
TEST_F(TextRenderGlTest, BuildRasterRendererQueuesOneRendererPerDrawableBatch) {
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_->CreateTexture());
  auto empty = QuadBatch(0, texture.Get());
  auto one = QuadBatch(1, texture.Get());
  auto dynamic = vitrel::MakeSmart<vitrel::DynamicParam>();
  TextRendererBuilder builder;
  vitrel::RefQueue<vitrel::Renderer> queue;
  builder.BuildRasterRenderer(Layout(), {{1, empty.Get()}}, true, nullptr, queue);
  EXPECT_EQ(queue.Size(), 0u);
  builder.BuildRasterRenderer(Layout(), {{1, empty.Get()}, {2, one.Get()}}, true, dynamic.Get(), queue);
  ASSERT_EQ(queue.Size(), 1u);
  auto* r = static_cast<TextRasterRenderer*>(queue.GetAt(0));
  EXPECT_EQ(r->GetStateDescr().GetTechniqueId(), vitrel::card_label_tech::TECH_SDF_CHAR);
  EXPECT_EQ(r->flag(), 1);
  EXPECT_TRUE(r->techniqueChosen());
  EXPECT_EQ(r->renderStateWord(), kTextRenderStateWord);
  EXPECT_EQ(r->textFlags() & 0x9u, 0x9u);
  EXPECT_EQ(r->GetDynamicParam(), dynamic.Get());
  ASSERT_EQ(r->GetStateDescr().GetSamplerCount(), 1u);  // linear, clamped
  const vitrel::SamplerDesc& sampler = r->GetStateDescr().GetSamplers()[0];
  EXPECT_EQ((std::vector<uint32_t>{sampler.filter, sampler.wrap_s, sampler.wrap_t, sampler.wrap_r,
                                   sampler.max_anisotropy, sampler.compare}),
            (std::vector<uint32_t>{11, 3, 3, 1, 1, 7}));
  const vitrel::RenderGeometry* g = r->GetRenderCommand()->GetRenderGeometry();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->Streams().Count(), 5u);
  const uint32_t offsets[5] = {0, 12, 16, 24, 28};
  for (uint8_t i = 0; i < 5; ++i) {
    EXPECT_EQ(g->Streams().Get(i).offset, offsets[i]) << int{i};
    EXPECT_EQ(g->Streams().Get(i).stride, 40u);
  }
  EXPECT_EQ(g->Indices().GetCount(), 6u);
  EXPECT_EQ(g->Part(0).primitive_count, 2u);
  ASSERT_EQ(g->Part(0).textures.size(), 1u);
  EXPECT_EQ(g->Part(0).textures[0].Get(), texture.Get());

  // Batches held by reference build the same: one renderer per drawable
  // batch, bound to the same pool, with the given state word.
  const std::unordered_map<uint64_t, vitrel::SmartPtr<TextRenderBatch>> held = {{1, empty}, {2, one}, {3, nullptr}};
  vitrel::RefQueue<vitrel::Renderer> heldQueue;
  builder.BuildRasterRenderer(Layout(), held, false, nullptr, heldQueue);
  ASSERT_EQ(heldQueue.Size(), 1u);
  auto* h = static_cast<TextRasterRenderer*>(heldQueue.GetAt(0));
  EXPECT_EQ(h->renderStateWord(), 0);
  EXPECT_EQ(h->GetDynamicParam(), nullptr);
  ASSERT_NE(h->GetRenderCommand()->GetRenderGeometry(), nullptr);
  EXPECT_EQ(h->GetRenderCommand()->GetRenderGeometry()->Part(0).primitive_count, 2u);

  vitrel::SmartPtr<TextRendererPool> found = vitrel::ServiceTable(&framework_).Find(kTextRendererPoolService);
  auto* pool = dynamic_cast<TextRendererPool*>(found.Get());
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool, builder.pool());
  EXPECT_EQ(pool->capacity(), kTextRendererPoolCapacity);
  EXPECT_TRUE(pool->used());
  EXPECT_EQ(pool->boundCount(), 2);
  queue.Clear();  // the last reference: the renderer leaves its pool
  heldQueue.Clear();
  EXPECT_EQ(pool->boundCount(), 0);
}

// Glyph quads sample their page linearly with clamped edges, whatever the
// technique's own sampler: a 2 x 1 distance page (inside on the left
// texel, outside on the right) on a quad whose texture coordinates run from
// -0.5 to 1.5. Clamped, the left quarter is solid fill and the right
// quarter empty (repeated, both would swap); linear, the middle shows the
// blended distance rather than a whole texel.
TEST_F(TextRenderGlTest, GlyphQuadsSampleLinearlyWithClampedEdges) {
  const uint8_t texels[8] = {255, 255, 255, 255, 0, 0, 0, 255};
  vitrel::ImageData image;
  image.data.SetData(const_cast<uint8_t*>(texels), sizeof texels, vitrel::kDataBlockCopy);
  image.width = 2;
  image.height = 1;
  image.format = vitrel::kPixelFormatRGBA8;
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_->CreateTexture());
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
  ASSERT_TRUE(resource->Initialize(texture.Get(), image, false, kTraceId, vitrel::GPU_RES_TEXTURE));
  vitrel::MemoryUsageParameter usage;
  usage.render_system = rs_.Get();
  ASSERT_TRUE(resource->Create(&usage));

  auto batch = QuadBatch(1, texture.Get());
  uint8_t* quad = const_cast<uint8_t*>(batch->vertexData());
  const float left = 0.0f, top = 0.0f, width = 64.0f, height = 16.0f;
  const float corners[4][4] = {{left, top, -0.5f, 0.0f},
                               {left, top + height, -0.5f, 1.0f},
                               {left + width, top + height, 1.5f, 1.0f},
                               {left + width, top, 1.5f, 0.0f}};
  const float sdf[3] = {0.5f, 8.0f, 0.0f};  // weight offset, size (edge factor 2), no halo
  for (int v = 0; v < 4; ++v) {
    uint8_t* p = quad + v * 40;
    const float position[3] = {corners[v][0], corners[v][1], 0.0f};
    memcpy(p, position, sizeof position);
    memset(p + 12, 255, 4);  // white fill
    memcpy(p + 16, &corners[v][2], 2 * sizeof(float));
    memcpy(p + 28, sdf, sizeof sdf);
  }
  auto renderer = vitrel::SmartPtr<TextRasterRenderer>::Adopt(new TextRasterRenderer(1));
  ASSERT_TRUE(renderer->Initialize(rs_.Get()));
  ASSERT_TRUE(renderer->bindBatch(rs_.Get(), *batch));
  renderer->setMatrix(ScreenMatrix().m);
  blended_.Push(renderer.Get());
  const std::vector<uint8_t> pixels = Draw();
  auto red = [&](int x) { return static_cast<int>(pixels[(static_cast<size_t>(8) * kWidth + x) * 4]); };
  const int background = red(200);
  EXPECT_LT(background, 40);
  EXPECT_GT(red(7), 240) << "u -0.27 reads the left texel (clamped)";
  EXPECT_EQ(red(56), background) << "u 1.27 reads the right texel (clamped)";
  // u 0.45: distance 0.59 between the texel centres; coverage 0.77.
  EXPECT_GT(red(30), 170);
  EXPECT_LT(red(30), 230);
}

// The matrix of a dynamic parameter wins over the one set when the
// renderer is drawn.
TEST_F(TextRenderGlTest, ReadinessTakesTheDynamicParametersMatrix) {
  auto renderer = vitrel::SmartPtr<TextRasterRenderer>::Adopt(new TextRasterRenderer(1));
  ASSERT_TRUE(renderer->Initialize(rs_.Get()));
  const vitrel::Matrix4x4f own = ScreenMatrix();
  renderer->setMatrix(own.m);
  EXPECT_TRUE(renderer->IsReady(nullptr));
  EXPECT_EQ(memcmp(renderer->matrix(), own.m, sizeof own.m), 0);
  auto dynamic = vitrel::MakeSmart<vitrel::DynamicParam>();
  vitrel::Matrix4x4f moved = vitrel::Matrix4x4f::Identity();
  moved.m[12] = 5.0f;
  dynamic->SetMatrix(moved.m);
  renderer->SetDynamicParam(dynamic.Get());
  EXPECT_TRUE(renderer->IsReady(nullptr));
  EXPECT_EQ(memcmp(renderer->matrix(), moved.m, sizeof moved.m), 0);
}

// Without a texture or without triangles nothing is drawn; with a render
// queue of its own the map text renderer queues its renderer there,
// unbound, and still hands it to the layout with the text token.
TEST_F(TextRenderGlTest, RenderRastersNeedsTextureAndTriangles) {
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_->CreateTexture());
  MapTextRender text(kEngineKey);
  const std::vector<glyph::TextLayoutRaster> none;
  auto noTexture = QuadBatch(1, nullptr);
  auto noQuads = QuadBatch(0, texture.Get());
  EXPECT_FALSE(text.renderRasters(Layout(), none, ScreenMatrix(), *noTexture, 0.0f, false, false));
  EXPECT_FALSE(text.renderRasters(Layout(), none, ScreenMatrix(), *noQuads, 0.0f, false, false));
  EXPECT_EQ(queue_.Size() + blended_.Size(), 0u);

  vitrel::RefQueue<vitrel::Renderer> own;
  text.setRenderQueue(&own);
  auto batch = QuadBatch(2, texture.Get());
  EXPECT_TRUE(text.renderRasters(Layout(), none, ScreenMatrix(), *batch, 0.0f, false, false));
  ASSERT_EQ(own.Size(), 1u);
  auto* r = static_cast<TextRasterRenderer*>(own.GetAt(0));
  EXPECT_EQ(r->pool(), nullptr);
  EXPECT_EQ(r->renderStateWord(), 0);
  EXPECT_EQ(r->GetCommandToken().order, kTextCommandToken.order);
  EXPECT_EQ(r->GetCommandToken().flags, kTextCommandToken.flags);
  EXPECT_EQ(blended_.Size(), 1u);
  EXPECT_EQ(r->GetRenderCommand()->GetRenderGeometry()->Part(0).primitive_count, 4u);
}

// A render system that takes processor-side positions (version code 8):
// the vertices become matrix x position relative to the camera, and the
// renderer's matrix moves them back, so that matrix x vertex is still the
// world position; the box is the moved vertices'.
TEST_F(TextRenderGlTest, ProcessorSidePositionsStayWhereTheMatrixPutThem) {
  auto camera = vitrel::MakeSmart<vitrel::Camera>();
  ASSERT_NE(framework_.GetRenderView(), nullptr);
  framework_.GetRenderView()->SetCamera(camera.Get(), nullptr);
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_->CreateTexture());
  auto batch = QuadBatch(1, texture.Get());
  float* p = reinterpret_cast<float*>(const_cast<uint8_t*>(batch->vertexData()));
  p[0] = 3.0f;  // first vertex at (3, 4, 0)
  p[1] = 4.0f;
  batch->setReferencePosition(1000.0, 2000.0, 0.0);
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  m.m[0] = 2.0f;
  m.m[12] = 1000.0f;
  m.m[13] = 2000.0f;
  rs_->SetContextVersion(static_cast<vitrel::RenderSystemVersion>(MapTextRender::kProcessorTransformSystem), 0);
  MapTextRender text(kEngineKey);
  const bool drawn = text.renderRasters(Layout(), {}, m, *batch, 0.0f, false, false);
  rs_->SetContextVersion(vitrel::kRenderSystemGLES3, 0);
  framework_.GetRenderView()->SetCamera(nullptr, nullptr);
  ASSERT_TRUE(drawn);
  ASSERT_EQ(blended_.Size(), 1u);
  auto* r = static_cast<TextRasterRenderer*>(blended_.GetAt(0));
  const float* moved = reinterpret_cast<const float*>(batch->vertexData());
  // Moved on the processor: (2 x 3 + 1000, 4 + 2000) relative to the
  // reference; the renderer only translates back.
  EXPECT_FLOAT_EQ(moved[0], 6.0f);
  EXPECT_FLOAT_EQ(moved[1], 4.0f);
  EXPECT_FLOAT_EQ(r->matrix()[0], 1.0f);
  EXPECT_FLOAT_EQ(r->matrix()[12], 1000.0f);
  EXPECT_FLOAT_EQ(r->matrix()[13], 2000.0f);
  vitrel::Matrix4x4f rm;
  memcpy(rm.m, r->matrix(), sizeof rm.m);
  const vitrel::Vector3f world = vitrel::Vector3f::TransformAffine(vitrel::Vector3f{moved[0], moved[1], moved[2]}, rm);
  EXPECT_NEAR(world.x, 1006.0f, 1e-3f);
  EXPECT_NEAR(world.y, 2004.0f, 1e-3f);
  float minX = moved[0];
  float maxX = moved[0];
  for (size_t v = 1; v < 4; ++v) {
    minX = std::min(minX, moved[10 * v]);
    maxX = std::max(maxX, moved[10 * v]);
  }
  const vitrel::AABBox3d& box = r->GetBoundingBox();
  EXPECT_NEAR(box.minimum.x, minX, 1e-6);
  EXPECT_NEAR(box.maximum.x, maxX, 1e-6);
  EXPECT_LT(minX, maxX);
}

// An atlas text draws one icon text renderer with all its textures, seven
// streams of the kind-4 record and the atlas draw order, bound to pool 121.
TEST_F(TextRenderGlTest, AtlasTextRendererDrawsWithEveryTexture) {
  vitrel::SmartPtr<vitrel::Texture> textures[3];
  vitrel::Texture* raw[3];
  for (int i = 0; i < 3; ++i) {
    textures[i] = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs_->CreateTexture());
    raw[i] = textures[i].Get();
  }
  TextRenderBatch batch(0);
  batch.setVertexKind(4);
  for (int v = 0; v < 4; ++v) {
    batch.beginVertex();
    batch.setPosition(0, 0, 0);
    batch.endVertex();
  }
  AtlasTextRenderer atlas;
  EXPECT_FALSE(atlas.build(Layout(), ScreenMatrix(), batch, raw, 0, false, 0.0f));
  ASSERT_TRUE(atlas.build(Layout(), ScreenMatrix(), batch, raw, 3, false, 0.0f));
  ASSERT_EQ(blended_.Size(), 1u);
  auto* r = static_cast<IconTextRenderer*>(blended_.GetAt(0));
  EXPECT_EQ(r->GetStateDescr().GetTechniqueId(), vitrel::card_label_tech::TECH_SDF_CHAR_WITH_ICON);
  EXPECT_EQ(r->GetOrder(), kAtlasTextDrawOrder);
  ASSERT_EQ(r->GetStateDescr().GetSamplerCount(), 7u);  // the glyph quads' sampler for every texture
  EXPECT_EQ(r->GetStateDescr().GetSamplers()[6].filter, 11u);
  EXPECT_EQ(r->GetStateDescr().GetSamplers()[6].wrap_t, 3u);
  const vitrel::RenderGeometry* g = r->GetRenderCommand()->GetRenderGeometry();
  EXPECT_EQ(g->Streams().Count(), 7u);
  EXPECT_EQ(g->Streams().Get(6).offset, 52u);
  ASSERT_EQ(g->Part(0).textures.size(), 3u);
  EXPECT_EQ(g->Part(0).textures[2].Get(), raw[2]);
  ASSERT_NE(r->pool(), nullptr);
  EXPECT_EQ(r->pool(), vitrel::ServiceTable(&framework_).Find(kIconTextRendererPoolService).Get());
}

// --- card texts ---------------------------------------------------------------------

// A raster renderer whose atlas generation the test moves.
class SteppedRenderRS : public glyph::RenderRS {
 public:
  using glyph::RenderRS::RenderRS;
  int32_t getCacheVersion() override { return version; }
  int32_t version = 0;
};

class CardTextGlTest : public TextRenderGlTest {
 protected:
  void SetUp() override {
    TextRenderGlTest::SetUp();
    stepped_ = std::make_unique<SteppedRenderRS>(rs_.Get(), context_->engine);
    stepped_->setPixelBufferCreator(
        std::make_unique<GlyphPixelBufferCreator>(rs_.Get(), framework_.GetResourceQueue(), false, kTraceId));
    glyph_.setEngine(kEngineKey, stepped_.get());
    style_.s1 = kFontSize;
    style_.fillColor = 0xFFFFFFFFu;
  }
  void TearDown() override {
    glyph_.reset();
    stepped_.reset();
    TextRenderGlTest::TearDown();
  }

  void Build(const std::string& text) {
    const glyph::TextLayoutSpan span = Layout(text, glyph::TextLayoutParam(), nullptr);
    glyph_.build(span, {0.0f, 0.0f}, &style_, vitrel::Matrix4x4f::Identity(), nullptr, nullptr, 1.0f, 0.0f);
  }

  static size_t Vertices(const OwnedTextBatchMap& map) {
    size_t n = 0;
    for (const auto& entry : map) n += entry.second->vertexCount();
    return n;
  }

  std::unique_ptr<SteppedRenderRS> stepped_;
  CardGlyphTextRender glyph_;
  CardTextStyle style_;
};

// The same character in a regular and a bold font of the same face and
// size: the keys differ exactly in bit 32.
TEST_F(CardTextGlTest, BoldGlyphKeysCarryBit32) {
  glyph::TextLayoutGlyph regular;
  regular.character = glyph::GlyphCharacter(static_cast<uint16_t>('K'));
  glyph::TextLayoutGlyph bold = regular;
  regular.fontCode = glyph::Font(context_, glyph::FontStyle(kCardRegularStyleWord), kFontSize).getUid();
  bold.fontCode = glyph::Font(context_, glyph::FontStyle(kCardBoldStyleWord), kFontSize).getUid();
  const uint64_t r = CardGlyphTextRender::GlyphKey(context_, regular);
  const uint64_t b = CardGlyphTextRender::GlyphKey(context_, bold);
  EXPECT_EQ(r & kCardBoldKeyBit, 0u);
  EXPECT_EQ(b & kCardBoldKeyBit, kCardBoldKeyBit);
  EXPECT_EQ(r | kCardBoldKeyBit, b);
  for (const auto& c : {std::make_pair(599u, false), std::make_pair(600u, true), std::make_pair(607u, true),
                        std::make_pair(328080u, false), std::make_pair(328380u, true)}) {
    EXPECT_EQ(IsCardBoldStyle(c.first), c.second) << c.first;
  }
}

// Spaces make no quads; an emoji adds a colour batch beside the ordinary
// batch of the other glyphs.
TEST_F(CardTextGlTest, SpacesMakeNoQuadsAndAnEmojiAddsAColourBatch) {
  Build("   ");
  EXPECT_EQ(Vertices(glyph_.batches()), 0u);
  EXPECT_TRUE(glyph_.colorBatches().empty());
  EXPECT_EQ(glyph_.lastRequestCount(), 0u);

  glyph_.reset();
  Build("Cafe \xE2\x98\x95");
  EXPECT_EQ(Vertices(glyph_.batches()), 4u * 4u);
  ASSERT_EQ(glyph_.colorBatches().size(), 1u);
  const TextRenderBatch& color = *glyph_.colorBatches().begin()->second;
  EXPECT_EQ(color.vertexKind(), 3);
  EXPECT_EQ(color.vertexCount(), 4u);
  EXPECT_NE(color.getTexture(), nullptr);

  glyph_.produceRenderers(Layout());
  EXPECT_EQ(glyph_.builder().queue().Size(), glyph_.batches().size());
  EXPECT_EQ(glyph_.builder().colorQueue().Size(), 1u);
  auto* colorRenderer = static_cast<TextRendererBase*>(glyph_.builder().colorQueue().GetAt(0));
  EXPECT_EQ(colorRenderer->GetStateDescr().GetTechniqueId(), vitrel::card_label_tech::TECH_CARD_IMAGE);
  EXPECT_EQ(colorRenderer->GetCommandToken().order, kColorGlyphCommandToken.order);
}

// A card name's halo follows its letters, under every letter: around two
// "T"s the background shows in the bottom corners of a letter's box and
// between the stems, the halo ring reaches past the box above the bar, and
// the bar's fill spans the box (the letter at the size its advance is
// measured for, not covered by its neighbour's halo).
TEST_F(CardTextGlTest, ACardNamesHaloFollowsItsLettersUnderEveryLetter) {
  constexpr float kLeft = 20.0f;
  constexpr float kTop = 30.0f;
  style_.borderColor = 0xFFFF0000u;
  style_.borderWidth = 1.0f;
  style_.s6 = 0.5f;
  const glyph::TextLayoutSpan span = Layout("TT", glyph::TextLayoutParam(), nullptr);
  ASSERT_EQ(span.glyphs.size(), 2u);
  glyph_.build(span, {kLeft, kTop}, &style_, ScreenMatrix(), nullptr, nullptr, 1.0f, 0.0f);
  EXPECT_FALSE(glyph_.haloBatches().empty());
  stepped_->uploadTextures();
  framework_.GetResourceQueue()->Flush();
  framework_.GetResourceQueue()->Process(100000);
  glyph_.produceRenderers(Layout());
  const std::vector<uint8_t> image = Draw();
  const uint8_t kDark[3] = {26, 31, 41};
  auto at = [&](float x, float y) {
    const int32_t px = static_cast<int32_t>(lroundf(x));
    const int32_t py = static_cast<int32_t>(lroundf(y));
    return image.data() + (static_cast<size_t>(py) * kWidth + px) * 4;
  };
  auto background = [&](float x, float y) {
    return !vitrel::gl_test::DiffersFromBackground(image, kWidth, static_cast<int32_t>(lroundf(x)),
                                                   static_cast<int32_t>(lroundf(y)), kDark, 24);
  };
  auto halo = [&](float x, float y) { return at(x, y)[0] > 150 && at(x, y)[1] < 100; };
  auto fill = [&](float x, float y) { return at(x, y)[1] > 200 && at(x, y)[2] > 200; };
  const glyph::TextLayoutGlyph& first = span.glyphs[0];
  const glyph::TextLayoutGlyph& second = span.glyphs[1];
  const float x0 = kLeft + first.x;
  const float y0 = kTop + first.y;
  const float w = first.metrics.w;
  const float h = first.metrics.h;
  ASSERT_GT(w, 10.0f);
  ASSERT_GT(h, 10.0f);
  EXPECT_TRUE(background(x0 + 1.5f, y0 + h - 1.5f)) << "bottom left";
  EXPECT_TRUE(background(x0 + w - 1.5f, y0 + h - 1.5f)) << "bottom right";
  const float stem0 = x0 + w / 2.0f;
  const float stem1 = kLeft + second.x + second.metrics.w / 2.0f;
  EXPECT_TRUE(background((stem0 + stem1) / 2.0f, y0 + h - 1.5f)) << "between the stems";
  EXPECT_TRUE(halo(stem0, y0 - 1.0f)) << "above the bar";
  float barLeft = -1.0f;
  float barRight = -1.0f;
  for (float x = x0 - 3.0f; x <= x0 + w + 3.0f; x += 0.5f) {
    if (!fill(x, y0 + 1.5f)) continue;
    if (barLeft < 0.0f) barLeft = x;
    barRight = x;
  }
  ASSERT_GE(barLeft, 0.0f) << "no bar";
  EXPECT_GE(barRight - barLeft, w - 2.5f) << "bar " << barLeft << " to " << barRight << ", box " << x0 << " + " << w;
}

// Text drawn at once for a clip mask goes into the layout's queue in call
// order (halos, letters, colour glyphs) with the stencil test and token it
// is given, and leaves the collected batches and queues alone.
TEST_F(CardTextGlTest, TextDrawnAtOnceCarriesItsStencilAndTokenInOrder) {
  style_.borderColor = 0xFFFF0000u;
  style_.borderWidth = 1.0f;
  Build("Oak");
  const size_t collected = glyph_.batches().size();
  vitrel::DepthStencilDesc stencil;
  stencil.front.enable = 1;
  stencil.front.reference = 0x20;
  stencil.front.compare = vitrel::kCompareEqual;
  stencil.back = stencil.front;
  vitrel::CommandToken token(2000001);
  token.key = 77;
  vitrel::LayoutParameter* layout = Layout();
  const glyph::TextLayoutSpan span = Layout("Fig \xE2\x98\x95", glyph::TextLayoutParam(), nullptr);
  glyph_.drawSpanNow(layout, span, &style_, ScreenMatrix(), nullptr, nullptr, 1.0f, stencil, token);
  // Halo and letter batches of the atlas page, then the emoji's batch.
  ASSERT_GE(blended_.Size(), 3u);
  EXPECT_EQ(glyph_.batches().size(), collected);
  EXPECT_EQ(glyph_.builder().colorQueue().Size(), 0u);
  for (size_t i = 0; i < blended_.Size(); ++i) {
    const auto* r = static_cast<TextRendererBase*>(blended_.GetAt(i));
    EXPECT_EQ(r->GetStateDescr().GetDepthStencilPreset(), vitrel::RenderStateDescr::kNoDepthStencilPreset) << i;
    EXPECT_EQ(r->GetStateDescr().GetDepthStencilDesc().front.compare, vitrel::kCompareEqual) << i;
    EXPECT_EQ(r->GetStateDescr().GetDepthStencilDesc().front.reference, 0x20u) << i;
    EXPECT_EQ(r->GetCommandToken().key, 77) << i;
    EXPECT_EQ(r->GetCommandToken().order, 2000001) << i;
  }
  const auto* last = static_cast<TextRendererBase*>(blended_.GetAt(blended_.Size() - 1));
  EXPECT_EQ(last->GetStateDescr().GetTechniqueId(), vitrel::card_label_tech::TECH_CARD_IMAGE);
}

// Cards fading at different alphas share one collector: each card's emoji
// fades with its own letters, not at the alpha of another card nor at full
// strength. The strength of a text's letters and of its emoji is their
// summed difference from the background, against the same text drawn at
// full alpha in the same collector.
TEST_F(CardTextGlTest, EmojiOfCardsAtDifferentAlphasInOneCollectorFadeWithTheirOwnLetters) {
  const glyph::TextLayoutSpan span = Layout("Cafe \xE2\x98\x95", glyph::TextLayoutParam(), nullptr);
  size_t emoji = span.glyphs.size();
  for (size_t i = 0; i < span.glyphs.size(); ++i) {
    if (span.glyphs[i].character.isEmoji()) emoji = i;
  }
  ASSERT_LT(emoji, span.glyphs.size());
  const struct { float alpha, x, y; } cards[] = {{1.0f, 10.0f, 12.0f}, {0.5f, 134.0f, 12.0f}, {0.25f, 10.0f, 64.0f}};
  for (const auto& c : cards) {
    glyph_.build(span, {c.x, c.y}, &style_, ScreenMatrix(), nullptr, nullptr, c.alpha, 0.0f);
  }
  stepped_->uploadTextures();
  framework_.GetResourceQueue()->Flush();
  framework_.GetResourceQueue()->Process(100000);
  glyph_.produceRenderers(Layout());
  EXPECT_EQ(glyph_.builder().colorQueue().Size(), 3u) << "one colour run per alpha";
  const std::vector<uint8_t> image = Draw();
  const uint8_t kDark[3] = {26, 31, 41};
  // Summed channel differences from the background over the boxes of the
  // glyphs [first, last) of the card at (x, y).
  const auto strength = [&](float x, float y, size_t first, size_t last) {
    long sum = 0;
    for (size_t i = first; i < last; ++i) {
      const glyph::TextLayoutGlyph& g = span.glyphs[i];
      const int x0 = static_cast<int>(x + g.x);
      const int y0 = static_cast<int>(y + g.y);
      for (int py = std::max(0, y0); py < std::min<int>(kHeight, y0 + static_cast<int>(g.metrics.h) + 1); ++py) {
        for (int px = std::max(0, x0); px < std::min<int>(kWidth, x0 + static_cast<int>(g.metrics.w) + 1); ++px) {
          const uint8_t* p = image.data() + (static_cast<size_t>(py) * kWidth + px) * 4;
          for (int k = 0; k < 3; ++k) sum += abs(static_cast<int>(p[k]) - static_cast<int>(kDark[k]));
        }
      }
    }
    return sum;
  };
  const long fullLetters = strength(cards[0].x, cards[0].y, 0, emoji);
  const long fullEmoji = strength(cards[0].x, cards[0].y, emoji, emoji + 1);
  ASSERT_GT(fullLetters, 0);
  ASSERT_GT(fullEmoji, 0);
  for (size_t i = 1; i < sizeof cards / sizeof cards[0]; ++i) {
    const double letters =
        static_cast<double>(strength(cards[i].x, cards[i].y, 0, emoji)) / static_cast<double>(fullLetters);
    const double picture =
        static_cast<double>(strength(cards[i].x, cards[i].y, emoji, emoji + 1)) / static_cast<double>(fullEmoji);
    EXPECT_NEAR(letters, cards[i].alpha, 0.15) << "the letters at alpha " << cards[i].alpha;
    EXPECT_NEAR(picture, cards[i].alpha, 0.15) << "the emoji at alpha " << cards[i].alpha;
  }
}

// Glyphs once placed come from the cache; after the atlas generation
// changes the next build asks the atlas for every glyph again.
TEST_F(CardTextGlTest, ANewAtlasGenerationRequestsEveryGlyphAgain) {
  Build("Lily");
  EXPECT_EQ(glyph_.lastRequestCount(), 4u);
  EXPECT_EQ(glyph_.cachedGlyphCount(), 4u);
  const size_t vertices = Vertices(glyph_.batches());
  EXPECT_EQ(vertices, 16u);
  glyph_.reset();
  Build("Lily");
  EXPECT_EQ(glyph_.lastRequestCount(), 0u);
  EXPECT_EQ(Vertices(glyph_.batches()), vertices);
  stepped_->version = 1;
  glyph_.reset();
  EXPECT_EQ(glyph_.cachedGlyphCount(), 0u);
  Build("Lily");
  EXPECT_EQ(glyph_.lastRequestCount(), 4u);
}

// The glyph cache keeps a glyph's place in the atlas, which serves every
// size: a short text at a small size ("4.5", as a card's rating) draws the
// same quads and the same pixels whatever texts of other sizes and fonts
// the same cache saw first (a card's larger name with the same digits, the
// text itself at another size), as it does from an empty cache. A digit
// drawn at the size of an earlier, larger one would cover its neighbour
// and hide the dot.
TEST_F(CardTextGlTest, ASmallTextDrawsTheSameWhateverLargerTextsCachedItsGlyphs) {
  constexpr float kSmall = 20.0f;
  constexpr float kLeft = 20.0f;
  constexpr float kTop = 40.0f;
  auto span = [&](const std::string& text, float size, uint32_t word) {
    const glyph::Font font(context_, glyph::FontStyle(word), size);
    glyph::TextLayoutSpan out;
    glyph::TextLayout::layoutText(*context_, text.data(), text.size(), font, glyph::TextLayoutParam(), out);
    return out;
  };
  // The fill's edge on the outline, as cards draw it.
  style_.s6 = 0.5f;
  auto build = [&](const glyph::TextLayoutSpan& text, float size, const vitrel::Matrix4x4f& transform) {
    style_.s1 = size;
    glyph_.build(text, {kLeft, kTop}, &style_, transform, nullptr, nullptr, 1.0f, 0.0f);
  };
  // The letter batches' vertices, page by page.
  auto vertices = [&]() {
    std::map<uint32_t, std::vector<uint8_t>> out;
    for (const auto& entry : glyph_.batches()) {
      const uint8_t* data = entry.second->vertexData();
      out[entry.first].assign(data, data + entry.second->vertexBytes());
    }
    return out;
  };
  auto draw = [&]() {
    stepped_->uploadTextures();
    framework_.GetResourceQueue()->Flush();
    framework_.GetResourceQueue()->Process(100000);
    queue_.Clear();
    blended_.Clear();
    glyph_.produceRenderers(Layout());
    return Draw();
  };
  const glyph::TextLayoutSpan rating = span("4.5", kSmall, kCardRegularStyleWord);
  ASSERT_EQ(rating.glyphs.size(), 3u);
  // From an empty cache: three quads, the dot's among them.
  build(rating, kSmall, ScreenMatrix());
  ASSERT_EQ(glyph_.lastRequestCount(), 3u);
  ASSERT_EQ(Vertices(glyph_.batches()), 3u * 4u);
  const std::map<uint32_t, std::vector<uint8_t>> cold = vertices();
  const std::vector<uint8_t> coldImage = draw();
  const glyph::TextLayoutGlyph& dot = rating.glyphs[1];
  ASSERT_GT(dot.metrics.w, 0.0f);
  const int32_t dotX = static_cast<int32_t>(lroundf(kLeft + dot.x + dot.metrics.w / 2.0f));
  const int32_t dotY = static_cast<int32_t>(lroundf(kTop + dot.y + dot.metrics.h / 2.0f));
  const uint8_t kDark[3] = {26, 31, 41};
  ASSERT_TRUE(vitrel::gl_test::DiffersFromBackground(coldImage, kWidth, dotX, dotY, kDark, 24)) << "the dot";

  struct Earlier {
    const char* what;
    const char* text;
    float size;
    uint32_t word;
  };
  const Earlier cases[] = {
      {"a larger name with the same digits", "Museum 45", 40.0f, kCardRegularStyleWord},
      {"the text itself at twice the size", "4.5", 2.0f * kSmall, kCardRegularStyleWord},
      {"a smaller text with the dot", "5.4", kSmall / 2.0f, kCardRegularStyleWord},
      {"a bold name with the same digits", "45", 40.0f, kCardBoldStyleWord},
  };
  for (const Earlier& c : cases) {
    SCOPED_TRACE(c.what);
    stepped_->version += 1;
    glyph_.reset();
    ASSERT_EQ(glyph_.cachedGlyphCount(), 0u);
    build(span(c.text, c.size, c.word), c.size, vitrel::Matrix4x4f::Identity());
    glyph_.reset();
    build(rating, kSmall, ScreenMatrix());
    EXPECT_EQ(Vertices(glyph_.batches()), 3u * 4u);
    EXPECT_TRUE(vertices() == cold) << "the quads differ from those of an empty cache";
    const std::vector<uint8_t> image = draw();
    EXPECT_TRUE(vitrel::gl_test::DiffersFromBackground(image, kWidth, dotX, dotY, kDark, 24)) << "the dot";
    size_t differing = 0;
    for (size_t i = 0; i < image.size(); ++i) {
      if (std::abs(int{image[i]} - int{coldImage[i]}) > kChannelTolerance) ++differing;
    }
    EXPECT_EQ(differing, 0u);
  }
}

// Card rasters are rebuilt when the generation moves or the text changes,
// and kept otherwise; the raster render consumes the changed flag once.
TEST_F(CardTextGlTest, CardRastersFollowTheAtlasGeneration) {
  CardTextRasters rasters;
  rasters.setRenderer(stepped_.get());
  rasters.setText(Layout("Oak", glyph::TextLayoutParam(), nullptr));
  rasters.update({0.0f, 0.0f});
  EXPECT_TRUE(rasters.changed());
  EXPECT_EQ(rasters.colorState(), CardTextRasters::kColorAbsent);
  CardRasterTextRender render;
  render.setStyle(&style_);
  render.build(rasters);
  EXPECT_FALSE(rasters.changed());
  EXPECT_EQ(Vertices(render.batches()), 12u);
  rasters.update({0.0f, 0.0f});
  EXPECT_FALSE(rasters.changed());  // same generation: kept
  stepped_->version = 7;
  rasters.update({0.0f, 0.0f});
  EXPECT_TRUE(rasters.changed());
  EXPECT_EQ(rasters.generation(), 7);
  rasters.setChanged(false);
  rasters.setText(Layout("Elm Ash", glyph::TextLayoutParam(), nullptr));
  rasters.update({0.0f, 0.0f});
  EXPECT_TRUE(rasters.changed());
  render.build(rasters);
  EXPECT_EQ(Vertices(render.batches()), 6u * 4u);  // the space draws nothing
}

}  // namespace
}  // namespace zrc
