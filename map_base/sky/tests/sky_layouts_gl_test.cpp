// The sky layouts drawn on a headless OpenGL ES 3 context: the plugin makes
// them by their class names; a pitched view's rows above the sky line take
// the sky texture's colour while the map below stays untouched, or show the
// sky dome of the projected skies; the
// transparent band lets the map show through; the fog plane veils the
// horizon and leaves the map below it; the sky quad and the ground plane
// change no pixel.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "map_base/core/param/map_mode_state.h"
#include "map_base/sky/env_scene_plugin.h"
#include "map_base/sky/sky_build_plane_layout.h"
#include "map_base/sky/sky_fog_layout.h"
#include "map_base/sky/sky_layouts.h"
#include "map_base/sky/sky_projected.h"
#include "map_base/sky/sky_renderers.h"
#include "map_base/sky/sky_scroll_effect.h"
#include "map_base/sky/sky_transparent_layout.h"
#include "map_base/sky/tests/sky_test_source.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_target.h"
#include "render/system/texture.h"
#include "techniques/materials/sky_heatmap_navi_renderers.h"
#include "techniques/renderer_technique_library.h"

namespace maco {
namespace {

using vitrel::SmartPtr;

constexpr int kSize = 64;
constexpr uint8_t kClear[4] = {64, 64, 64, 255};

using sky_test::FakeSkySource;
using sky_test::PitchedCamera;

class SkyLayoutGlTest : public ::testing::Test {
 protected:
  struct Context {
    devkit::HeadlessEgl egl;
    SmartPtr<vitrel::OGLRenderSystem> rs;
    SmartPtr<vitrel::RenderTarget> target;
    ~Context() {
      target.Reset();
      if (rs) rs->Destroy();
    }
  };
  static void SetUpTestSuite() {
    context_ = std::make_unique<Context>();
    if (!vitrel::gl_test::OpenGles3RenderSystem(&context_->egl, kSize, &context_->rs)) return;
    if (!vitrel::InstallTechniqueLibrary(context_->rs->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary())) {
      return;
    }
    context_->target = vitrel::gl_test::CreateSquareTarget(context_->rs.Get(), kSize);
    opened_ = context_->target.Get() != nullptr;
  }
  static void TearDownTestSuite() { context_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(opened_) << "no ES 3 context";
    source_.rs = context_->rs.Get();
    // A view pitched so far that the top third of it is above the horizon.
    source_.frame.skyVisible = true;
    source_.frame.viewport[2] = kSize;
    source_.frame.viewport[3] = kSize;
    source_.frame.skyHeight = 20.0f;  // the sky line at 21.56 px from the top
    source_.frame.depth = 0.9f;
    source_.frame.skyType = 2;  // day
    // A sky quad over the whole view (identity view-projection).
    const double quad[4][3] = {{-1, 1, 0.5}, {1, 1, 0.5}, {-1, -1, 0.5}, {1, -1, 0.5}};
    for (int i = 0; i < 4; ++i) {
      for (int n = 0; n < 3; ++n) source_.camera.skyQuad[i][n] = quad[i][n];
    }
  }
  void TearDown() override {
    for (auto& entry : source_.textures) entry.second->Release();
  }

  void AddTexture(int32_t id, const uint8_t rgba[4]) {
    vitrel::Texture* t = context_->rs->CreateTexture();
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), rgba, rgba + 4);
    // The sky technique samples with mipmaps, as a loaded sky texture has.
    vitrel::TextureDesc desc(4, 4, vitrel::TextureDesc::kDefaultFormat);
    desc.usage |= vitrel::TextureDesc::kUsageMipmaps;
    ASSERT_EQ(t->Create(desc, pixels.data()), 0);
    source_.textures[id] = t;
  }

  // A texture of `size` x `size` texels whose first `split` rows (from v =
  // 0) are `upper` and the others `lower`.
  void AddSplitTexture(int32_t id, int size, int split, const uint8_t upper[4], const uint8_t lower[4]) {
    vitrel::Texture* t = context_->rs->CreateTexture();
    std::vector<uint8_t> pixels;
    for (int row = 0; row < size; ++row) {
      for (int x = 0; x < size; ++x)
        pixels.insert(pixels.end(), row < split ? upper : lower, (row < split ? upper : lower) + 4);
    }
    vitrel::TextureDesc desc(static_cast<uint16_t>(size), static_cast<uint16_t>(size),
                             vitrel::TextureDesc::kDefaultFormat);
    desc.usage |= vitrel::TextureDesc::kUsageMipmaps;
    ASSERT_EQ(t->Create(desc, pixels.data()), 0);
    source_.textures[id] = t;
  }

  // Lays `layout` out into a queue of the test's and draws what it queued
  // over the cleared target; rows read back bottom first. `first` gets the
  // first renderer queued.
  std::vector<uint8_t> LayoutAndDraw(vitrel::LayoutNode* layout, size_t* queued,
                                     SmartPtr<vitrel::Renderer>* first = nullptr) {
    auto queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
    vitrel::LayoutParameter lp;
    lp.SetQueues(queue.Get(), queue.Get());
    layout->Layout(&lp);
    *queued = queue->Size();
    if (first != nullptr) *first = queue->Size() > 0 ? queue->GetAt(0) : nullptr;
    std::vector<vitrel::Renderer*> renderers;
    for (size_t i = 0; i < queue->Size(); ++i) renderers.push_back(queue->GetAt(i));
    return DrawRenderers(renderers);
  }
  // Draws `renderers` in order over the cleared target.
  std::vector<uint8_t> DrawRenderers(const std::vector<vitrel::Renderer*>& renderers) {
    vitrel::OGLRenderSystem* rs = context_->rs.Get();
    EXPECT_TRUE(rs->PushRenderTarget(context_->target.Get()));
    vitrel::Viewport vp;
    vp.width = kSize;
    vp.height = kSize;
    rs->SetViewport(vp);
    rs->Clear(vitrel::kClearColor | vitrel::kClearDepth,
              vitrel::Vector4f{kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f}, 0, 1.0f);
    vitrel::RenderDrawParameter parameter;
    parameter.render_system = rs;
    for (vitrel::Renderer* renderer : renderers) renderer->Render(&parameter);
    std::vector<uint8_t> out(static_cast<size_t>(kSize) * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    rs->PopRenderTarget(context_->target.Get());
    return out;
  }
  // `over` blended onto the clear colour by its own alpha times `alpha`.
  static std::vector<uint8_t> Blend(const uint8_t over[4], float alpha) {
    const float a = over[3] / 255.0f * alpha;
    std::vector<uint8_t> out(3);
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(over[c] * a + kClear[c] * (1.0f - a) + 0.5f);
    return out;
  }
  // All pixels of the row but at most `spared` show `rgb`.
  static bool RowIsSparing(const std::vector<uint8_t>& image, int row, const uint8_t rgb[3], int spared) {
    int off = 0;
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* p = &image[(static_cast<size_t>(row) * kSize + x) * 4];
      if (abs(p[0] - rgb[0]) > 3 || abs(p[1] - rgb[1]) > 3 || abs(p[2] - rgb[2]) > 3) {
        if (++off > spared)
          ADD_FAILURE() << "row " << row << " x " << x << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
      }
    }
    return off <= spared;
  }
  // No pixel of the row keeps the clear colour.
  static bool RowIsNotClear(const std::vector<uint8_t>& image, int row) {
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* p = &image[(static_cast<size_t>(row) * kSize + x) * 4];
      if (abs(p[0] - kClear[0]) <= 3 && abs(p[1] - kClear[1]) <= 3 && abs(p[2] - kClear[2]) <= 3) {
        ADD_FAILURE() << "row " << row << " x " << x << " is clear";
        return false;
      }
    }
    return true;
  }
  static bool RowIs(const std::vector<uint8_t>& image, int row, const std::vector<uint8_t>& rgb) {
    return RowIs(image, row, rgb.data());
  }
  static bool RowIs(const std::vector<uint8_t>& image, int row, const uint8_t rgba[3]) {
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* p = &image[(static_cast<size_t>(row) * kSize + x) * 4];
      for (int c = 0; c < 3; ++c) {
        if (abs(p[c] - rgba[c]) > 3) {
          ADD_FAILURE() << "row " << row << " x " << x << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
          return false;
        }
      }
    }
    return true;
  }

  FakeSkySource source_;
  EnvScenePlugin plugin_;

  static inline std::unique_ptr<Context> context_;

 private:
  static inline bool opened_ = false;
};

TEST_F(SkyLayoutGlTest, PluginMakesTheSkyLayoutsByTheirClassNames) {
  plugin_.SetSkyLayoutSource(&source_);
  const struct {
    const char* name;
    bool (*is)(vitrel::LayoutNode*);
  } kLayouts[] = {
      {"MapSkyLayout", [](vitrel::LayoutNode* n) { return dynamic_cast<MapSkyLayout*>(n) != nullptr; }},
      {"MapTransparentSkyLayout",
       [](vitrel::LayoutNode* n) { return dynamic_cast<MapTransparentSkyLayout*>(n) != nullptr; }},
      {"MapSkyFogLayout", [](vitrel::LayoutNode* n) { return dynamic_cast<MapSkyFogLayout*>(n) != nullptr; }},
      {"MapSkyBuildPlaneLayout",
       [](vitrel::LayoutNode* n) { return dynamic_cast<MapSkyBuildPlaneLayout*>(n) != nullptr; }},
  };
  for (const auto& c : kLayouts) {
    SCOPED_TRACE(c.name);
    auto layout = SmartPtr<vitrel::LayoutNode>::Adopt(plugin_.CreateLayoutNode(c.name, "1", nullptr));
    ASSERT_NE(layout.Get(), nullptr);
    EXPECT_TRUE(c.is(layout.Get()));
  }
  for (const char* other : {"MapSkyLayer", "mapskylayout", "MapSkyFogLayer", ""}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(SmartPtr<vitrel::LayoutNode>::Adopt(plugin_.CreateLayoutNode(other, "1", nullptr)).Get(), nullptr);
  }
  EXPECT_EQ(SmartPtr<vitrel::LayoutNode>::Adopt(plugin_.CreateLayoutNode(nullptr, "1", nullptr)).Get(), nullptr);
}

// The plain band shows the resource provider's sky texture above the sky
// line, day's or night's as the provider answers; the rows of the map below
// keep the clear colour.
TEST_F(SkyLayoutGlTest, RowsAboveTheSkyLineShowTheProvidersSkyTexture) {
  const uint8_t day[4] = {120, 180, 235, 255};
  const uint8_t night[4] = {20, 30, 70, 255};
  AddTexture(1201, day);
  AddTexture(1202, night);
  plugin_.SetSkyLayoutSource(&source_);
  auto sky = SmartPtr<vitrel::LayoutNode>::Adopt(plugin_.CreateLayoutNode("MapSkyLayout", "1", nullptr));
  ASSERT_NE(sky.Get(), nullptr);
  const struct {
    int32_t id;
    const uint8_t* colour;
  } kCases[] = {{1201, day}, {1202, night}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    source_.defaultTexture = source_.textures[c.id];
    size_t queued = 0;
    const std::vector<uint8_t> image = LayoutAndDraw(sky.Get(), &queued);
    EXPECT_EQ(queued, 2u);  // the band and the sky quad over the whole view
    // Rows are counted from the bottom: the sky line lies at row 42.4.
    for (int row = 43; row < kSize; ++row) EXPECT_TRUE(RowIs(image, row, c.colour)) << "row " << row;
    for (int row = 0; row <= 41; ++row) EXPECT_TRUE(RowIs(image, row, kClear)) << "row " << row;
  }
}

// Frames that show no sky queue nothing; frames whose band cannot be drawn
// queue the sky quad alone. Either leaves the target clear.
TEST_F(SkyLayoutGlTest, FramesWithoutABandQueueAtMostTheSkyQuad) {
  const uint8_t day[4] = {120, 180, 235, 255};
  AddTexture(1201, day);
  source_.defaultTexture = source_.textures[1201];
  source_.projectedTexture = source_.textures[1201];
  SmartPtr<MapSkyLayout> layout = vitrel::MakeSmart<MapSkyLayout>(&source_);
  const struct {
    const char* name;
    void (*change)(FakeSkySource*);
    size_t queued;
  } kCases[] = {
      {"no camera", [](FakeSkySource* s) { s->hasCamera = false; }, 0},
      {"sky hidden", [](FakeSkySource* s) { s->frame.skyVisible = false; }, 0},
      {"scene option on", [](FakeSkySource* s) { s->frame.sceneOptionOn = true; }, 0},
      {"no render system", [](FakeSkySource* s) { s->rs = nullptr; }, 0},
      {"no sky texture", [](FakeSkySource* s) { s->defaultTexture = nullptr; }, 1},
      {"no sky height", [](FakeSkySource* s) { s->frame.skyHeight = 0.0f; }, 1},
      {"empty viewport", [](FakeSkySource* s) { s->frame.viewport[2] = 0.0f; }, 1},
      {"projected, no panorama",
       [](FakeSkySource* s) {
         s->frame.projectedSky = true;
         s->projectedTexture = nullptr;
       },
       1},
      {"projected, no sky height",
       [](FakeSkySource* s) {
         s->frame.projectedSky = true;
         s->frame.skyHeight = 0.0f;
       },
       1},
      {"animated, empty viewport",
       [](FakeSkySource* s) {
         s->frame.animatedSky = true;
         s->frame.viewport[3] = 0.0f;
       },
       1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeSkySource saved = source_;
    c.change(&source_);
    size_t queued = 9;
    const std::vector<uint8_t> image = LayoutAndDraw(layout.Get(), &queued);
    EXPECT_EQ(queued, c.queued);
    for (int row = 0; row < kSize; ++row) EXPECT_TRUE(RowIs(image, row, kClear)) << "row " << row;
    source_ = saved;
  }
}

// The sky quad's renderer is kept from frame to frame once its frame let it
// go, and laid out again over what its draw left (another pass in its
// technique key, its culling, a flag) and for a camera that moved: it holds
// and draws what a fresh layout's quad holds and draws, from the vertex and
// index buffers it already had. One still held is left alone.
TEST_F(SkyLayoutGlTest, AKeptSkyQuadLaysOutAndDrawsAsANewOne) {
  source_.frame.skyVisible = true;
  source_.frame.skyHeight = 0.0f;  // the quad alone
  SmartPtr<MapSkyLayout> layout = vitrel::MakeSmart<MapSkyLayout>(&source_);
  size_t queued = 0;
  SmartPtr<vitrel::Renderer> first;
  LayoutAndDraw(layout.Get(), &queued, &first);
  ASSERT_EQ(queued, 1u);
  vitrel::Renderer* kept = first.Get();
  const uint64_t technique = kept->GetStateDescr().GetTechniqueId();
  const uint32_t flags = kept->GetFlagWord();
  kept->GetStateDescr().SetTechniqueId(technique + 1);
  kept->PipelineState().culled = 1;
  kept->SetFlagWord(flags | 0x100);

  // Still held: another quad.
  SmartPtr<vitrel::Renderer> second;
  LayoutAndDraw(layout.Get(), &queued, &second);
  EXPECT_NE(second.Get(), kept);
  const vitrel::Renderer* other = second.Get();
  second.Reset();
  first.Reset();

  auto buffers_of = [](const vitrel::Renderer* renderer) {
    const vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetRenderGeometry();
    return std::make_pair(static_cast<const void*>(geometry->Streams().Get(0).buffer),
                          static_cast<const void*>(geometry->Indices().GetBuffer()));
  };
  const auto kept_buffers = buffers_of(kept);
  const auto other_buffers = buffers_of(other);
  ASSERT_NE(kept_buffers.first, nullptr);
  ASSERT_NE(kept_buffers.second, nullptr);

  // Both let go, and the camera moved (the quad now over the upper half of
  // the view): one of them draws again.
  const double upper[4][3] = {{-1, 1, 0.5}, {1, 1, 0.5}, {-1, 0, 0.5}, {1, 0, 0.5}};
  for (int i = 0; i < 4; ++i) {
    for (int n = 0; n < 3; ++n) source_.camera.skyQuad[i][n] = upper[i][n];
  }
  SmartPtr<vitrel::Renderer> again;
  const std::vector<uint8_t> image = LayoutAndDraw(layout.Get(), &queued, &again);
  ASSERT_EQ(queued, 1u);
  ASSERT_TRUE(again.Get() == kept || again.Get() == other);
  EXPECT_TRUE(buffers_of(again.Get()) == (again.Get() == kept ? kept_buffers : other_buffers));
  SmartPtr<MapSkyLayout> fresh_layout = vitrel::MakeSmart<MapSkyLayout>(&source_);
  SmartPtr<vitrel::Renderer> fresh;
  const std::vector<uint8_t> fresh_image = LayoutAndDraw(fresh_layout.Get(), &queued, &fresh);
  ASSERT_EQ(queued, 1u);
  EXPECT_EQ(again->GetStateDescr().GetTechniqueId(), fresh->GetStateDescr().GetTechniqueId());
  EXPECT_EQ(again->GetFlagWord(), fresh->GetFlagWord());
  EXPECT_EQ(again->PipelineState().culled, fresh->PipelineState().culled);
  EXPECT_EQ(again->GetCommandToken().order, fresh->GetCommandToken().order);
  EXPECT_TRUE(image == fresh_image);
  // The rewritten vertices are the moved camera's.
  auto vertices_of = [](const vitrel::Renderer* renderer) {
    vitrel::VertexBuffer* buffer = renderer->GetRenderCommand()->GetRenderGeometry()->Streams().Get(0).buffer;
    const auto* bytes = static_cast<const uint8_t*>(buffer->Map(vitrel::kBufferMapRead));
    std::vector<uint8_t> out =
        bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + buffer->GetSize()) : std::vector<uint8_t>();
    buffer->Unmap();
    return out;
  };
  const std::vector<uint8_t> moved = vertices_of(fresh.Get());
  ASSERT_FALSE(moved.empty());
  EXPECT_TRUE(vertices_of(again.Get()) == moved);
}

// The plain band stretches the provider's sky texture over the band, or,
// with boolean engine parameter 303, shows it at its own scale. Of a
// texture 64 rows high, light above its middle and dark below, the
// stretched band (v 0 ... 0.99 over its 21.6 px) shows the light half in
// its upper rows and the dark half in its lower ones; at the texture's
// scale (v 0 ... 21.6 / 64) it shows the light half only.
TEST_F(SkyLayoutGlTest, PlainBandShowsItsTextureStretchedOrAtItsOwnScale) {
  const uint8_t light[4] = {230, 230, 250, 255};
  const uint8_t dark[4] = {30, 40, 120, 255};
  AddSplitTexture(1201, kSize, kSize / 2, light, dark);
  source_.defaultTexture = source_.textures[1201];
  SmartPtr<MapSkyLayout> layout = vitrel::MakeSmart<MapSkyLayout>(&source_);
  for (bool ownScale : {false, true}) {
    SCOPED_TRACE(ownScale ? "own scale" : "stretched");
    source_.frame.skyTextureScale = ownScale;
    size_t queued = 0;
    const std::vector<uint8_t> image = LayoutAndDraw(layout.Get(), &queued);
    EXPECT_EQ(queued, 2u);
    // Rows from the bottom: the band's top row is 63, its middle about 53.
    for (int row = 56; row < kSize; ++row) EXPECT_TRUE(RowIs(image, row, light)) << "row " << row;
    for (int row = 43; row <= 50; ++row) EXPECT_TRUE(RowIs(image, row, ownScale ? light : dark)) << "row " << row;
    for (int row = 0; row <= 41; ++row) EXPECT_TRUE(RowIs(image, row, kClear)) << "row " << row;
  }
}

// The projected sky (boolean engine parameter 62) looks the band up in the
// panorama through the dome camera, tilted as the map is pitched: at pitch
// 70 it looks 20 degrees below the dome's horizon, which thus crosses the
// band 13.7 px below the view's top. The rows above show the panorama's
// upper half (v below 0.5), the rows below its lower half; the animated
// projected sky (63) draws its sun-lit dome over the same rows above the
// horizon and leaves the map showing below it, its sun moving on at every
// layout. Both replace the plain band.
TEST_F(SkyLayoutGlTest, ProjectedSkiesShowTheDomeThroughTheTiltedCamera) {
  const uint8_t upper[4] = {200, 220, 250, 255};
  const uint8_t lower[4] = {90, 60, 30, 255};
  const uint8_t plain[4] = {10, 200, 10, 255};
  AddSplitTexture(27, kSize, kSize / 2, upper, lower);
  AddTexture(1201, plain);
  source_.projectedTexture = source_.textures[27];
  source_.defaultTexture = source_.textures[1201];
  source_.frame.pitchDegrees = 70.0f;
  SmartPtr<MapSkyLayout> layout = vitrel::MakeSmart<MapSkyLayout>(&source_);

  source_.frame.projectedSky = true;
  source_.frame.animatedSky = true;  // the projected sky comes first
  size_t queued = 0;
  SmartPtr<vitrel::Renderer> first;
  std::vector<uint8_t> image = LayoutAndDraw(layout.Get(), &queued, &first);
  EXPECT_EQ(queued, 2u);
  auto* sky = dynamic_cast<vitrel::SkyMaterialRenderer*>(first.Get());
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->GetStaticSky(), 1);
  // Rows from the bottom: 9 px and more above the dome's horizon, and 4 px
  // and more below it inside the band. The panorama's seam (u wrapping from
  // 1 to 0) runs through the view 10 px right of its middle: in the two
  // pixel columns across it the sampler takes the texture's smallest level,
  // the mean of both halves.
  constexpr int kSeam = 2;
  for (int row = 55; row < kSize; ++row) EXPECT_TRUE(RowIsSparing(image, row, upper, kSeam)) << "row " << row;
  for (int row = 43; row <= 45; ++row) EXPECT_TRUE(RowIsSparing(image, row, lower, kSeam)) << "row " << row;
  for (int row = 0; row <= 41; ++row) EXPECT_TRUE(RowIs(image, row, kClear)) << "row " << row;
  EXPECT_EQ(layout->GetAnimatedSkyTime(), 0.0f);

  source_.frame.projectedSky = false;
  for (int frame = 1; frame <= 2; ++frame) {
    SCOPED_TRACE(frame);
    image = LayoutAndDraw(layout.Get(), &queued, &first);
    EXPECT_EQ(queued, 2u);
    sky = dynamic_cast<vitrel::SkyMaterialRenderer*>(first.Get());
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetStaticSky(), 0);
    EXPECT_NEAR(layout->GetAnimatedSkyTime(), 0.1f * frame, 1e-6f);
    float sun[4];
    AnimatedSkySun(0.1f * frame, sun);
    for (int n = 0; n < 4; ++n) EXPECT_FLOAT_EQ(sky->GetSkyParam()->sun[n], sun[n]) << n;
    for (int row = 55; row < kSize; ++row) EXPECT_TRUE(RowIsNotClear(image, row)) << "row " << row;
    for (int row = 0; row <= 45; ++row) EXPECT_TRUE(RowIs(image, row, kClear)) << "row " << row;
  }
}

// The transparent sky in the map state 0/22 named by the settings.
class TransparentSkyGlTest : public SkyLayoutGlTest {
 protected:
  void SetUp() override {
    SkyLayoutGlTest::SetUp();
    source_.transparent.enable = 1;
    source_.transparent.states = {veld::MapModeStateKey(0, 22)};
    source_.frame.mapState = 22;
    // Depth (0.9 x 0.96 + 0) / 1.
    source_.frame.depthTerms[0] = 0.9;
    source_.frame.depthTerms[2] = 1.0;
  }
};

// The band ends at the sky height times 1.3 (26 px from the top, row 38
// from the bottom) and blends its texture by the texel's alpha: the map
// shows through it, and the sky quad over the whole view changes no pixel.
TEST_F(TransparentSkyGlTest, BandLetsTheMapShowThroughInTheTextureOfTheMapTime) {
  const uint8_t day[4] = {240, 200, 40, 128};
  const uint8_t night[4] = {40, 80, 240, 96};
  const uint8_t fallback[4] = {250, 250, 250, 64};
  AddTexture(kTransparentDayTextureId, day);
  AddTexture(kTransparentNightTextureId, night);
  AddTexture(-2, fallback);
  source_.defaultTexture = source_.textures[-2];
  SmartPtr<MapTransparentSkyLayout> layout = vitrel::MakeSmart<MapTransparentSkyLayout>(&source_);
  const struct {
    const char* name;
    int32_t mapTime;
    bool withDayTexture;
    const uint8_t* colour;
  } kCases[] = {
      {"day", 0, true, day},
      {"night", 1, true, night},
      {"day texture not ready", 0, false, fallback},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    source_.frame.mapTime = c.mapTime;
    vitrel::Texture* dayTexture = source_.textures[kTransparentDayTextureId];
    if (!c.withDayTexture) source_.textures.erase(kTransparentDayTextureId);
    size_t queued = 0;
    const std::vector<uint8_t> image = LayoutAndDraw(layout.Get(), &queued);
    source_.textures[kTransparentDayTextureId] = dayTexture;
    EXPECT_EQ(queued, 2u);  // the band and the sky quad
    for (int row = 39; row < kSize; ++row) EXPECT_TRUE(RowIs(image, row, Blend(c.colour, 1.0f))) << "row " << row;
    for (int row = 0; row <= 37; ++row) EXPECT_TRUE(RowIs(image, row, kClear)) << "row " << row;
  }
  EXPECT_FLOAT_EQ(layout->GetTextureRows(), 26.0f);
}

// The texture rows keep the largest line seen, so a lower sky line later
// shows only the texture's lower rows.
TEST_F(TransparentSkyGlTest, TextureRowsGrowOverTheFrames) {
  const uint8_t day[4] = {240, 200, 40, 128};
  AddTexture(kTransparentDayTextureId, day);
  SmartPtr<MapTransparentSkyLayout> layout = vitrel::MakeSmart<MapTransparentSkyLayout>(&source_);
  source_.frame.skyRowAtMaxZoom = 10.0f;  // 13 rows at the scale 1.3
  size_t queued = 0;
  LayoutAndDraw(layout.Get(), &queued);
  EXPECT_FLOAT_EQ(layout->GetTextureRows(), 26.0f);
  source_.frame.skyHeight = 10.0f;
  LayoutAndDraw(layout.Get(), &queued);
  EXPECT_FLOAT_EQ(layout->GetTextureRows(), 26.0f);
  source_.frame.skyRowAtMaxZoom = 30.0f;
  LayoutAndDraw(layout.Get(), &queued);
  EXPECT_FLOAT_EQ(layout->GetTextureRows(), 39.0f);
}

TEST_F(TransparentSkyGlTest, OtherStatesAndHiddenSkiesQueueNothing) {
  const uint8_t day[4] = {240, 200, 40, 128};
  AddTexture(kTransparentDayTextureId, day);
  SmartPtr<MapTransparentSkyLayout> layout = vitrel::MakeSmart<MapTransparentSkyLayout>(&source_);
  const struct {
    const char* name;
    void (*change)(FakeSkySource*);
  } kCases[] = {
      {"setting off", [](FakeSkySource* s) { s->transparent.enable = 0; }},
      {"other map state", [](FakeSkySource* s) { s->frame.mapState = 4; }},
      {"other map mode", [](FakeSkySource* s) { s->frame.mapMode = 1; }},
      {"no states", [](FakeSkySource* s) { s->transparent.states.clear(); }},
      {"no scene", [](FakeSkySource* s) { s->hasScene = false; }},
      {"sky hidden", [](FakeSkySource* s) { s->frame.skyVisible = false; }},
      {"scene option on", [](FakeSkySource* s) { s->frame.sceneOptionOn = true; }},
      {"no camera", [](FakeSkySource* s) { s->hasCamera = false; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeSkySource saved = source_;
    c.change(&source_);
    size_t queued = 1;
    const std::vector<uint8_t> image = LayoutAndDraw(layout.Get(), &queued);
    EXPECT_EQ(queued, 0u);
    EXPECT_TRUE(RowIs(image, kSize - 1, kClear));
    source_ = saved;
  }
}

// The fog plane of mode 2 through a camera pitched 75 degrees: it stands on
// the way from the far point to the eye, so its lower edge is where the far
// point is seen, and it reaches above the view's top.
class FogPlaneGlTest : public SkyLayoutGlTest {
 protected:
  static constexpr int32_t kFogTexture = 77;

  void SetUp() override {
    SkyLayoutGlTest::SetUp();
    source_.camera = PitchedCamera();
    source_.frame.highPitch = true;
    source_.frame.zoom = 15.0f;
    source_.fog.fogOn = true;
    source_.fog.fogMode = kFogModePlane;
    SimpleFogRecord day;
    day.distanceFactor = 0.3f;
    day.opacity = 1.0f;
    day.textureId = kFogTexture;
    day.zoomStart = 0.0f;
    day.zoomEnd = 20.0f;
    source_.records.simple[kSkyDay - 1] = {day};
  }

  // The row (from the bottom) at which the far point is seen.
  float FarPointRow() const {
    const float* m = source_.camera.viewProjection;
    const float p[4] = {source_.camera.farPoint[0], source_.camera.farPoint[1], source_.camera.farPoint[2], 1.0f};
    float clip[4];
    for (int j = 0; j < 4; ++j) clip[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + p[3] * m[12 + j];
    return (clip[1] / clip[3] + 1.0f) / 2.0f * kSize;
  }
};

TEST_F(FogPlaneGlTest, VeilsTheHorizonAndLeavesTheMapBelow) {
  const uint8_t fog[4] = {230, 220, 200, 255};
  AddTexture(kFogTexture, fog);
  const float edge = FarPointRow();
  ASSERT_GT(edge, 40.0f);
  ASSERT_LT(edge, 56.0f);
  SmartPtr<MapSkyFogLayout> layout = vitrel::MakeSmart<MapSkyFogLayout>(&source_);
  for (float opacity : {1.0f, 0.5f}) {
    SCOPED_TRACE(opacity);
    source_.records.simple[kSkyDay - 1][0].opacity = opacity;
    size_t queued = 0;
    const std::vector<uint8_t> image = LayoutAndDraw(layout.Get(), &queued);
    EXPECT_EQ(queued, 1u);
    for (int row = static_cast<int>(edge) + 2; row < kSize; ++row) {
      EXPECT_TRUE(RowIs(image, row, Blend(fog, opacity))) << "row " << row;
    }
    for (int row = 0; row < static_cast<int>(edge) - 1; ++row) EXPECT_TRUE(RowIs(image, row, kClear)) << "row " << row;
  }
}

TEST_F(FogPlaneGlTest, NoPlaneWithoutHighPitchTextureOrPlaneMode) {
  const uint8_t fog[4] = {230, 220, 200, 255};
  AddTexture(kFogTexture, fog);
  SmartPtr<MapSkyFogLayout> layout = vitrel::MakeSmart<MapSkyFogLayout>(&source_);
  const struct {
    const char* name;
    void (*change)(FakeSkySource*);
  } kCases[] = {
      {"low pitch", [](FakeSkySource* s) { s->frame.highPitch = false; }},
      {"texture not ready", [](FakeSkySource* s) { s->records.simple[kSkyDay - 1][0].textureId = 78; }},
      {"full fog mode", [](FakeSkySource* s) { s->fog.fogMode = kFogModeFull; }},
      {"fog off", [](FakeSkySource* s) { s->fog.fogOn = false; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeSkySource saved = source_;
    c.change(&source_);
    size_t queued = 1;
    const std::vector<uint8_t> image = LayoutAndDraw(layout.Get(), &queued);
    EXPECT_EQ(queued, 0u);
    EXPECT_TRUE(RowIs(image, kSize - 1, kClear));
    source_ = saved;
  }
  // The texture is fetched again once its id changes back.
  size_t queued = 0;
  LayoutAndDraw(layout.Get(), &queued);
  EXPECT_EQ(queued, 1u);
}

// The ground plane over the whole view only takes part in depth.
TEST_F(SkyLayoutGlTest, GroundPlaneChangesNoPixel) {
  const double quad[4][3] = {{-1, 1, 0.5}, {1, 1, 0.5}, {-1, -1, 0.5}, {1, -1, 0.5}};
  for (int i = 0; i < 4; ++i) {
    for (int n = 0; n < 3; ++n) source_.camera.ground[i][n] = quad[i][n];
  }
  SmartPtr<MapSkyBuildPlaneLayout> layout = vitrel::MakeSmart<MapSkyBuildPlaneLayout>(&source_);
  const struct {
    const char* name;
    bool groundPlane;
    bool skyVisible;
    size_t queued;
  } kCases[] = {{"on", true, true, 1}, {"parameter off", false, true, 0}, {"sky hidden", true, false, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    source_.frame.groundPlane = c.groundPlane;
    source_.frame.skyVisible = c.skyVisible;
    size_t queued = 9;
    const std::vector<uint8_t> image = LayoutAndDraw(layout.Get(), &queued);
    EXPECT_EQ(queued, c.queued);
    for (int row = 0; row < kSize; ++row) EXPECT_TRUE(RowIs(image, row, kClear)) << "row " << row;
  }
}

TEST(GroundPlaneTest, CornersAroundTheMapCentreWithTheHeightNegated) {
  SkyCameraFrame camera;
  const double centre[3] = {1000.0, 2000.0, 3.0};
  for (int n = 0; n < 3; ++n) camera.mapCenter[n] = centre[n];
  for (int i = 0; i < 4; ++i) {
    camera.ground[i][0] = 1000.0 + i;
    camera.ground[i][1] = 2000.0 - i;
    camera.ground[i][2] = 5.0;
  }
  float v[12];
  ComputeGroundPlaneVertices(camera, v);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i * 3], static_cast<float>(i));
    EXPECT_FLOAT_EQ(v[i * 3 + 1], static_cast<float>(-i));
    EXPECT_FLOAT_EQ(v[i * 3 + 2], -2.0f);
  }
}

// The sky textures of the scrolling band over the fixture's GL textures.
struct GlSkyTexture : SkyTexture {
  explicit GlSkyTexture(vitrel::Texture* t) : texture(t) {}
  bool IsReady() const override { return true; }
  int32_t GetWidth() const override { return 4; }
  int32_t GetHeight() const override { return 4; }
  vitrel::Texture* GetRenderTexture() const override { return texture; }
  vitrel::Texture* texture;
};

struct GlSkyTextureSource : SkyTextureSource {
  SmartPtr<SkyTexture> GetTexture(int32_t, int32_t id) override {
    auto it = textures.find(id);
    return it == textures.end() ? nullptr : it->second;
  }
  void Recycle(int32_t, SkyTexture*) override {}
  std::map<int32_t, SmartPtr<SkyTexture>> textures;
};

// The scrolling band of a day-to-dusk switch: above the sky line (20 px from
// the top, row 44 from the bottom) the current sky mixed towards the
// previous one by one minus the mix progress; the map below stays clear.
TEST_F(SkyLayoutGlTest, ScrollingBandBlendsThePreviousSkyByTheMixProgress) {
  const uint8_t day[4] = {200, 40, 40, 255};
  const uint8_t dusk[4] = {40, 40, 200, 255};
  AddTexture(1201, day);
  AddTexture(1204, dusk);
  GlSkyTextureSource textures;
  textures.textures[1201] = vitrel::MakeSmart<GlSkyTexture>(source_.textures[1201]);
  textures.textures[1204] = vitrel::MakeSmart<GlSkyTexture>(source_.textures[1204]);
  ScrollSkyView view;
  view.viewportWidth = kSize;
  view.viewportHeight = kSize;
  view.skyHeight = 20.0f;
  const struct {
    const char* name;
    bool fading;
    float progress;
    float dayShare;  // of the previous sky, day
  } kCases[] = {
      {"fade begins", true, 0.0f, 1.0f},         {"a quarter in", true, 0.25f, 0.75f},
      {"three quarters in", true, 0.75f, 0.25f}, {"fade ends", true, 1.0f, 0.0f},
      {"no fade", false, 0.25f, 0.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MapSkyScrollRenderEffect effect(&textures);
    ScrollSkyTypes types;
    types.currentType = kSkyDusk;
    types.previousType = kSkyDay;
    types.mixEnabled = true;
    types.mixAllowed = true;
    types.mixStartMs = c.fading ? 5000 : -1;
    ASSERT_TRUE(effect.LoadScrollSkyRes(types));
    ScrollSkyDraw draw;
    ASSERT_TRUE(effect.Layout(view, 0.9f, c.progress, &draw));
    SmartPtr<ScrollSkyMaterialRenderer> band = MakeScrollSkyRenderer(context_->rs.Get(), draw);
    ASSERT_NE(band.Get(), nullptr);
    EXPECT_EQ(band->GetScrollParam()->texture_count, c.fading ? 2.0f : 1.0f);
    const std::vector<uint8_t> image = DrawRenderers({band.Get()});
    std::vector<uint8_t> expected(3);
    for (int n = 0; n < 3; ++n) {
      expected[n] = static_cast<uint8_t>(day[n] * c.dayShare + dusk[n] * (1.0f - c.dayShare) + 0.5f);
    }
    for (int row = 45; row < kSize; ++row) EXPECT_TRUE(RowIs(image, row, expected)) << "row " << row;
    // Below the fade rows the map stays as it was.
    for (int row = 0; row <= 41; ++row) EXPECT_TRUE(RowIs(image, row, kClear)) << "row " << row;
  }
}

// The sky layout uses the scrolling band in the states its settings name
// while boolean engine parameter 262 is on, and falls back to the plain band
// while the band's textures are not ready.
TEST_F(SkyLayoutGlTest, SkyLayoutDrawsTheScrollingBandWhereTheSettingsAllowIt) {
  const uint8_t plainDay[4] = {120, 180, 235, 255};
  const uint8_t cloudDay[4] = {250, 250, 250, 255};
  AddTexture(1201, plainDay);
  AddTexture(-1, cloudDay);
  source_.defaultTexture = source_.textures[1201];
  GlSkyTextureSource textures;
  source_.skyTextures = &textures;
  source_.scroll.states = {veld::MapModeTimeStateKey(0, 0, 22)};
  source_.frame.mapState = 22;
  source_.frame.scrollSkyOn = true;
  const struct {
    const char* name;
    void (*change)(FakeSkySource*);
    bool withCloudTexture;
    const uint8_t* colour;
  } kCases[] = {
      {"scrolling", [](FakeSkySource*) {}, true, cloudDay},
      {"every state when none is named", [](FakeSkySource* s) { s->scroll.states.clear(); }, true, cloudDay},
      {"cloud texture not ready", [](FakeSkySource*) {}, false, plainDay},
      {"parameter 262 off", [](FakeSkySource* s) { s->frame.scrollSkyOn = false; }, true, plainDay},
      {"setting off", [](FakeSkySource* s) { s->scroll.enable = 0; }, true, plainDay},
      {"other state", [](FakeSkySource* s) { s->frame.mapState = 4; }, true, plainDay},
      {"no scene", [](FakeSkySource* s) { s->hasScene = false; }, true, plainDay},
      {"no sky textures", [](FakeSkySource* s) { s->skyTextures = nullptr; }, true, plainDay},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeSkySource saved = source_;
    c.change(&source_);
    textures.textures.clear();
    if (c.withCloudTexture) textures.textures[1201] = vitrel::MakeSmart<GlSkyTexture>(source_.textures[-1]);
    // A layout of its own: the band keeps the clouds it showed while a new
    // sky's texture loads.
    SmartPtr<MapSkyLayout> layout = vitrel::MakeSmart<MapSkyLayout>(&source_);
    size_t queued = 0;
    const std::vector<uint8_t> image = LayoutAndDraw(layout.Get(), &queued);
    EXPECT_EQ(queued, 2u);  // a band and the sky quad
    for (int row = 45; row < kSize; ++row) EXPECT_TRUE(RowIs(image, row, c.colour)) << "row " << row;
    for (int row = 0; row <= 41; ++row) EXPECT_TRUE(RowIs(image, row, kClear)) << "row " << row;
    source_ = saved;
  }
}

}  // namespace
}  // namespace maco
