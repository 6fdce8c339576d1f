// The sky layout drawn on a headless OpenGL ES 3 context: the plugin makes
// it by its class name, and a pitched view's rows above the sky line take
// the sky texture's colour while the map below stays untouched.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "map_base/sky/env_scene_plugin.h"
#include "map_base/sky/sky_layouts.h"
#include "render/framework/layout_parameter.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/render_target.h"
#include "render/system/texture.h"
#include "techniques/materials/sky_heatmap_navi_renderers.h"
#include "techniques/renderer_technique_library.h"

namespace maco {
namespace {

using vitrel::SmartPtr;

constexpr int kSize = 64;
constexpr uint8_t kClear[4] = {64, 64, 64, 255};

struct FakeSkySource : SkyLayoutSource {
  bool GetSkyLayoutFrame(SkyLayoutFrame* out) override {
    if (!hasCamera) return false;
    *out = frame;
    return true;
  }
  vitrel::Texture* GetSkyTexture(int32_t id) override {
    requested.push_back(id);
    auto it = textures.find(id);
    return it == textures.end() ? nullptr : it->second;
  }
  vitrel::RenderSystem* GetRenderSystem() override { return rs; }

  bool hasCamera = true;
  SkyLayoutFrame frame;
  std::map<int32_t, vitrel::Texture*> textures;
  std::vector<int32_t> requested;
  vitrel::RenderSystem* rs = nullptr;
};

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

  // Lays `layout` out into a queue of the test's and draws what it queued
  // over the cleared target; rows read back bottom first.
  std::vector<uint8_t> LayoutAndDraw(vitrel::LayoutNode* layout, size_t* queued) {
    auto queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
    vitrel::LayoutParameter lp;
    lp.SetQueues(queue.Get(), queue.Get());
    layout->Layout(&lp);
    *queued = queue->Size();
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
    for (size_t i = 0; i < queue->Size(); ++i) queue->GetAt(i)->Render(&parameter);
    std::vector<uint8_t> out(static_cast<size_t>(kSize) * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    rs->PopRenderTarget(context_->target.Get());
    return out;
  }
  static bool RowIs(const std::vector<uint8_t>& image, int row, const uint8_t rgba[3]) {
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* p = &image[(static_cast<size_t>(row) * kSize + x) * 4];
      for (int c = 0; c < 3; ++c) {
        if (abs(p[c] - rgba[c]) > 2) {
          ADD_FAILURE() << "row " << row << " x " << x << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
          return false;
        }
      }
    }
    return true;
  }

  FakeSkySource source_;
  EnvScenePlugin plugin_;

 private:
  static inline std::unique_ptr<Context> context_;
  static inline bool opened_ = false;
};

TEST_F(SkyLayoutGlTest, PluginMakesTheSkyLayoutByItsClassName) {
  plugin_.SetSkyLayoutSource(&source_);
  auto sky = SmartPtr<vitrel::LayoutNode>::Adopt(plugin_.CreateLayoutNode("MapSkyLayout", "1", nullptr));
  ASSERT_NE(sky.Get(), nullptr);
  EXPECT_NE(dynamic_cast<MapSkyLayout*>(sky.Get()), nullptr);
  for (const char* other : {"MapSkyLayer", "mapskylayout", ""}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(SmartPtr<vitrel::LayoutNode>::Adopt(plugin_.CreateLayoutNode(other, "1", nullptr)).Get(), nullptr);
  }
  EXPECT_EQ(SmartPtr<vitrel::LayoutNode>::Adopt(plugin_.CreateLayoutNode(nullptr, "1", nullptr)).Get(), nullptr);
}

// Day and night each show their own texture above the sky line; the rows
// of the map below keep the clear colour.
TEST_F(SkyLayoutGlTest, RowsAboveTheSkyLineShowTheSkyTextureOfTheType) {
  const uint8_t day[4] = {120, 180, 235, 255};
  const uint8_t night[4] = {20, 30, 70, 255};
  AddTexture(1201, day);
  AddTexture(1202, night);
  plugin_.SetSkyLayoutSource(&source_);
  auto sky = SmartPtr<vitrel::LayoutNode>::Adopt(plugin_.CreateLayoutNode("MapSkyLayout", "1", nullptr));
  ASSERT_NE(sky.Get(), nullptr);
  const struct {
    int32_t type;
    const uint8_t* colour;
  } kCases[] = {{2, day}, {4, night}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    source_.frame.skyType = c.type;
    size_t queued = 0;
    const std::vector<uint8_t> image = LayoutAndDraw(sky.Get(), &queued);
    EXPECT_EQ(queued, 1u);
    // Rows are counted from the bottom: the sky line lies at row 42.4.
    for (int row = 43; row < kSize; ++row) EXPECT_TRUE(RowIs(image, row, c.colour)) << "row " << row;
    for (int row = 0; row <= 41; ++row) EXPECT_TRUE(RowIs(image, row, kClear)) << "row " << row;
  }
}

// Frames that show no sky queue nothing and leave the target clear.
TEST_F(SkyLayoutGlTest, FramesWithoutSkyQueueNothing) {
  const uint8_t day[4] = {120, 180, 235, 255};
  AddTexture(1201, day);
  SmartPtr<MapSkyLayout> layout = vitrel::MakeSmart<MapSkyLayout>(&source_);
  const struct {
    const char* name;
    void (*change)(FakeSkySource*);
  } kCases[] = {
      {"no camera", [](FakeSkySource* s) { s->hasCamera = false; }},
      {"sky hidden", [](FakeSkySource* s) { s->frame.skyVisible = false; }},
      {"scene option on", [](FakeSkySource* s) { s->frame.sceneOptionOn = true; }},
      {"sky type 0", [](FakeSkySource* s) { s->frame.skyType = 0; }},
      {"sky type 7", [](FakeSkySource* s) { s->frame.skyType = 7; }},
      {"texture not ready", [](FakeSkySource* s) { s->frame.skyType = 4; }},
      {"no sky height", [](FakeSkySource* s) { s->frame.skyHeight = 0.0f; }},
      {"empty viewport", [](FakeSkySource* s) { s->frame.viewport[2] = 0.0f; }},
      {"no render system", [](FakeSkySource* s) { s->rs = nullptr; }},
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

}  // namespace
}  // namespace maco
