// The draw path on a real OpenGL ES 3 context: renderers drawn through the
// clear techniques into render targets, read back.
#include <gtest/gtest.h>

#include "render/gles/gl_render_target.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/system/render_target.h"

namespace vitrel {
namespace {

using draw_test::AllPixelsNear;
using draw_test::ClearRenderer;
using draw_test::Counts;
using draw_test::DrawCounts;

constexpr int kDrawSize = 32;

// Vertices of quads, four a quad, and the strip of two triangles that draws
// one from its first vertex.
constexpr uint32_t kQuadStride = 12;
constexpr uint32_t kQuadVertices = 4;
const float kHalfQuads[24] = {-1, -1, 0, 0, -1, 0, -1, 1, 0, 0, 1, 0, 0, -1, 0, 1, -1, 0, 0, 1, 0, 1, 1, 0};
const uint16_t kQuadStrip[4] = {0, 1, 2, 3};

// Draws quad `quad` of a vertex buffer that other renderers share (its
// stream starts at the quad's first vertex) through a shared index buffer,
// in one colour.
class SharedQuadRenderer : public ClearRenderer {
 public:
  SharedQuadRenderer(VertexBuffer* vertices, IndexBuffer* indices, uint32_t quad, const Vector4f& color)
      : ClearRenderer(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"}, std::vector<Vector4f>{color}),
        vertices_(vertices),
        indices_(indices),
        quad_(quad) {}

  bool Initialize(RenderSystem* rs) override {
    if (IsInitialized()) return true;
    SetRenderCommand(rs->CreateRenderObject());
    RenderGeometry* g = GetRenderCommand()->GetOrCreateRenderGeometry();
    VertexBuffer* buffers[1] = {vertices_};
    const uint32_t strides[1] = {kQuadStride};
    const uint32_t offsets[1] = {quad_ * kQuadVertices * kQuadStride};
    g->SetVertexStreamsSimple(buffers, strides, offsets, 1);
    g->Indices().SetIndexBuffer(indices_);
    g->SetIndexRange(kPrimitiveTriangleStrip, 0, 0, 2, 0);
    state_.SetTechniqueId(TECH_CLEAR_EFFECT);
    SetInitialized(true);
    return true;
  }

 private:
  VertexBuffer* vertices_;
  IndexBuffer* indices_;
  uint32_t quad_;
};

class DrawPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devkit::HeadlessEglOptions options;
    options.width = kDrawSize;
    options.height = kDrawSize;
    ASSERT_TRUE(egl_.Init(options));
    ASSERT_GE(egl_.es_major_version(), 3);
    rs_ = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES3));
    rs_->SetContextVersion(kRenderSystemGLES3, egl_.es_minor_version());
    ASSERT_TRUE(rs_->Initialize(nullptr, 0));
    parameter_.render_system = rs_.Get();
    Counts() = DrawCounts();
  }
  void TearDown() override {
    SetGLESFunctions(nullptr);
    targets_.clear();
    rs_->Destroy();
    rs_.Reset();
  }

  // A target of `colors` RGBA8 colour attachments, multisampled with
  // `samples` > 0.
  RenderTarget* MakeTarget(uint32_t colors, uint8_t samples) {
    RenderTarget* target = rs_->CreateRenderTarget();
    if (target == nullptr) return nullptr;
    targets_.push_back(SmartPtr<RenderTarget>::Adopt(target));
    RenderTargetAttach attach[2];
    for (uint32_t i = 0; i < colors; ++i) {
      attach[i].index = i;
      attach[i].width = kDrawSize;
      attach[i].height = kDrawSize;
      if (samples > 0) {
        attach[i].flags = kAttachMultisample;
        attach[i].samples = samples;
      }
    }
    if (target->Create(attach, colors, 10) != 0) return nullptr;
    return target;
  }

  // Draws `renderers` into `target` and reads attachment `read` back (after
  // the target ended, so a multisampled target is resolved).
  ReadPixelResult DrawInto(RenderTarget* target, std::vector<Renderer*> renderers, uint32_t read = 0) {
    EXPECT_TRUE(rs_->PushRenderTarget(target));
    Viewport vp;
    vp.width = kDrawSize;
    vp.height = kDrawSize;
    rs_->SetViewport(vp);
    for (Renderer* r : renderers) {
      r->Initialize(rs_.Get());
      r->Render(&parameter_);
    }
    rs_->PopRenderTarget(target);
    ReadPixelResult result;
    EXPECT_TRUE(target->ReadPixelsAsync(result, 0, 0, kDrawSize, kDrawSize, nullptr, nullptr,
                                        static_cast<TargetAttachmentType>(read), 0, kPixelFormatRGBA8));
    return result;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderDrawParameter parameter_;
  std::vector<SmartPtr<RenderTarget>> targets_;
};

TEST_F(DrawPathTest, ClearTechniqueFillsAMultisampledTarget) {
  RenderTarget* target = MakeTarget(1, 4);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(static_cast<OGLRenderTarget*>(target)->HasMultisample());

  SmartPtr<ClearRenderer> r = MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                       std::vector<Vector4f>{{0.2f, 0.4f, 0.6f, 1.0f}});
  ReadPixelResult pixels = DrawInto(target, {r.Get()});
  EXPECT_TRUE(AllPixelsNear(pixels, {51, 102, 153, 255}));
  EXPECT_EQ(rs_->GetLastErrorCode(), 0);
  EXPECT_EQ(rs_->GetParameter().m_drawCount.load(), 1);
  EXPECT_EQ(rs_->GetParameter().m_vertexCount.load(), 4);

  // A new colour on the same program reaches the shader.
  r->SetColor(0, {1.0f, 0.0f, 0.0f, 1.0f});
  pixels = DrawInto(target, {r.Get()});
  EXPECT_TRUE(AllPixelsNear(pixels, {255, 0, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawPathTest, SecondTechniqueReusesTheVertexStage) {
  RenderTarget* one = MakeTarget(1, 0);
  RenderTarget* two = MakeTarget(2, 0);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  SmartPtr<ClearRenderer> first = MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                           std::vector<Vector4f>{{0.0f, 1.0f, 0.0f, 1.0f}});
  SmartPtr<ClearRenderer> second =
      MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT2, std::vector<std::string>{"color1", "color2"},
                               std::vector<Vector4f>{{1.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}});
  EXPECT_TRUE(AllPixelsNear(DrawInto(one, {first.Get()}), {0, 255, 0, 255}));

  ReadPixelResult out0 = DrawInto(two, {second.Get()}, 0);
  ReadPixelResult out1 = DrawInto(two, {second.Get()}, 1);
  EXPECT_TRUE(AllPixelsNear(out0, {255, 0, 255, 255}));
  EXPECT_TRUE(AllPixelsNear(out1, {0, 0, 255, 255}));

  RenderManager* rm = rs_->GetRenderManager();
  EXPECT_EQ(rm->GetVertexShaderCount(), 1u);
  EXPECT_EQ(rm->GetPixelShaderCount(), 2u);
  EXPECT_EQ(rm->GetProgramCount(), 2u);

  // Back to the first technique: its program takes its uniforms again.
  first->SetColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_TRUE(AllPixelsNear(DrawInto(one, {first.Get()}), {0, 0, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawPathTest, RepeatedDrawsOfOneTechniqueSkipUnchangedBindings) {
  RenderTarget* target = MakeTarget(1, 0);
  ASSERT_NE(target, nullptr);
  std::vector<SmartPtr<ClearRenderer>> renderers;
  std::vector<Renderer*> raw;
  for (int i = 0; i < 8; ++i) {
    renderers.push_back(MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                 std::vector<Vector4f>{{0.0f, 0.0f, i / 7.0f, 1.0f}}));
    renderers.back()->usage = kBufferUsageGpuStatic;
    raw.push_back(renderers.back().Get());
    renderers.back()->Initialize(rs_.Get());
  }
  // Warm up (program, states), then count one more frame.
  DrawInto(target, raw);
  rs_->BeginFrame();
  SetGLESFunctions(&draw_test::CountingTable());
  ReadPixelResult pixels = DrawInto(target, raw);
  SetGLESFunctions(nullptr);
  rs_->EndFrame();
  EXPECT_TRUE(AllPixelsNear(pixels, {0, 0, 255, 255}));
  const DrawCounts& c = Counts();
  EXPECT_EQ(c.draw_arrays, 8);
  EXPECT_EQ(c.use_program, 0);
  EXPECT_EQ(c.enable_attrib, 0);
  EXPECT_EQ(c.disable_attrib, 0);
  // Each renderer has a buffer of its own: one bind and one pointer each.
  EXPECT_EQ(c.attrib_pointer, 8);
  EXPECT_EQ(c.bind_buffer, 8);
  EXPECT_EQ(c.state_calls, 0);
}

TEST_F(DrawPathTest, DrawAfterResetStateRebindsEverything) {
  RenderTarget* target = MakeTarget(1, 0);
  ASSERT_NE(target, nullptr);
  SmartPtr<ClearRenderer> r = MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                       std::vector<Vector4f>{{1.0f, 1.0f, 0.0f, 1.0f}});
  EXPECT_TRUE(AllPixelsNear(DrawInto(target, {r.Get()}), {255, 255, 0, 255}));
  // Foreign GL code ran: the program is unbound and the attribute arrays
  // are off, although the draw path's records say otherwise.
  rs_->ResetState();
  Counts() = DrawCounts();
  SetGLESFunctions(&draw_test::CountingTable());
  r->SetColor(0, {0.0f, 1.0f, 0.0f, 1.0f});
  ReadPixelResult pixels = DrawInto(target, {r.Get()});
  SetGLESFunctions(nullptr);
  EXPECT_TRUE(AllPixelsNear(pixels, {0, 255, 0, 255}));
  EXPECT_EQ(Counts().use_program, 1);
  EXPECT_EQ(Counts().enable_attrib, 1);
  EXPECT_EQ(Counts().attrib_pointer, 1);
  // ResetState itself turned the arrays off: the draw does not again.
  EXPECT_EQ(Counts().disable_attrib, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Foreign code that enables an array the program does not read, then
  // ResetState twice and a draw of another program: the array is off again
  // and the draw enables only what it reads.
  glEnableVertexAttribArray(3);
  rs_->ResetState();
  rs_->ResetState();
  SmartPtr<ClearRenderer> other =
      MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT2, std::vector<std::string>{"color1", "color2"},
                               std::vector<Vector4f>{{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}});
  Counts() = DrawCounts();
  SetGLESFunctions(&draw_test::CountingTable());
  pixels = DrawInto(target, {other.Get()});
  SetGLESFunctions(nullptr);
  EXPECT_TRUE(AllPixelsNear(pixels, {0, 0, 255, 255}));
  EXPECT_EQ(Counts().disable_attrib, 0);
  EXPECT_EQ(Counts().enable_attrib, 1);
  GLint enabled = GL_TRUE;
  glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  EXPECT_EQ(enabled, GL_FALSE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The reset that follows the engine's own drawing unbinds and disables only
// what the draw path's caches say is bound or on; without a complete reset
// before it (the host drew in between) it is the complete reset.
TEST_F(DrawPathTest, ResetAfterTheEnginesDrawingTurnsOffOnlyWhatIsOn) {
  RenderTarget* target = MakeTarget(1, 0);
  ASSERT_NE(target, nullptr);
  SmartPtr<ClearRenderer> r = MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                       std::vector<Vector4f>{{1.0f, 1.0f, 0.0f, 1.0f}});
  rs_->ResetState();
  EXPECT_TRUE(AllPixelsNear(DrawInto(target, {r.Get()}), {255, 255, 0, 255}));
  GLint value = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &value);
  ASSERT_NE(value, 0);
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
  ASSERT_EQ(value, GL_TRUE);

  GLint limit = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &limit);
  const int cached = limit < 16 ? limit : 16;
  const struct {
    const char* what;
    int use_program;
    int disable_attrib;
  } resets[] = {{"after the engine's draw", 1, 1 + (limit - cached)},
                {"again without a complete reset between", 1, limit}};
  for (const auto& reset : resets) {
    Counts() = DrawCounts();
    SetGLESFunctions(&draw_test::CountingTable());
    rs_->ResetChangedState();
    SetGLESFunctions(nullptr);
    EXPECT_EQ(Counts().use_program, reset.use_program) << reset.what;
    EXPECT_EQ(Counts().disable_attrib, reset.disable_attrib) << reset.what;
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0) << reset.what;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0) << reset.what;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &value);
    EXPECT_EQ(value, 0) << reset.what;
    for (GLint i = 0; i < limit; ++i) {
      GLint enabled = GL_TRUE;
      glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
      EXPECT_EQ(enabled, GL_FALSE) << reset.what << ", array " << i;
    }
  }
  // The next draw binds its program and turns its array on again.
  Counts() = DrawCounts();
  SetGLESFunctions(&draw_test::CountingTable());
  r->SetColor(0, {0.0f, 1.0f, 0.0f, 1.0f});
  ReadPixelResult pixels = DrawInto(target, {r.Get()});
  SetGLESFunctions(nullptr);
  EXPECT_TRUE(AllPixelsNear(pixels, {0, 255, 0, 255}));
  EXPECT_EQ(Counts().use_program, 1);
  EXPECT_EQ(Counts().enable_attrib, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Renderers whose streams start at other vertices of one buffer: with
// base-vertex draws (ES 3.2) the draws start at those vertices and keep the
// first draw's attribute pointer; without, each draw points the attribute
// at its own vertices. The pixels are the same either way.
TEST_F(DrawPathTest, DrawsOfOneBufferAtOtherVerticesKeepTheirAttributePointers) {
  RenderTarget* target = MakeTarget(1, 0);
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(rs_->Device().HasBaseVertexDraws(), egl_.es_minor_version() >= 2);
  const struct {
    bool base_vertex;
    int attrib_pointers;
  } contexts[] = {{true, 1}, {false, 2}};
  for (const auto& context : contexts) {
    if (context.base_vertex && !rs_->Device().HasBaseVertexDraws()) continue;
    rs_->Device().SetBaseVertexDraws(context.base_vertex);
    auto vertices = SmartPtr<VertexBuffer>::Adopt(
        CreateVertexBufferResource(rs_.Get(), kHalfQuads, sizeof(kHalfQuads), kBufferUsageGpuStatic, 10));
    auto indices = SmartPtr<IndexBuffer>::Adopt(
        CreateIndexBufferResource(rs_.Get(), kQuadStrip, sizeof(kQuadStrip), kBufferUsageGpuStatic, 2, 10));
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    SmartPtr<SharedQuadRenderer> left =
        MakeSmart<SharedQuadRenderer>(vertices.Get(), indices.Get(), 0, Vector4f{1.0f, 0.0f, 0.0f, 1.0f});
    SmartPtr<SharedQuadRenderer> right =
        MakeSmart<SharedQuadRenderer>(vertices.Get(), indices.Get(), 1, Vector4f{0.0f, 0.0f, 1.0f, 1.0f});
    DrawInto(target, {left.Get(), right.Get()});
    rs_->BeginFrame();
    Counts() = DrawCounts();
    SetGLESFunctions(&draw_test::CountingTable());
    const ReadPixelResult pixels = DrawInto(target, {left.Get(), right.Get()});
    SetGLESFunctions(nullptr);
    rs_->EndFrame();
    EXPECT_EQ(Counts().draw_elements, 2) << "base-vertex draws " << context.base_vertex;
    EXPECT_EQ(Counts().attrib_pointer, context.attrib_pointers) << "base-vertex draws " << context.base_vertex;
    EXPECT_EQ(draw_test::PixelAt(pixels, kDrawSize / 4, kDrawSize / 2), (std::vector<uint8_t>{255, 0, 0, 255}))
        << "base-vertex draws " << context.base_vertex;
    EXPECT_EQ(draw_test::PixelAt(pixels, 3 * kDrawSize / 4, kDrawSize / 2), (std::vector<uint8_t>{0, 0, 255, 255}))
        << "base-vertex draws " << context.base_vertex;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(DrawPathTest, BadRangesAndMissingTechniquesDrawNothing) {
  RenderTarget* target = MakeTarget(1, 0);
  ASSERT_NE(target, nullptr);
  SmartPtr<ClearRenderer> r = MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                       std::vector<Vector4f>{{1.0f, 1.0f, 1.0f, 1.0f}});
  r->Initialize(rs_.Get());
  RenderGeometry* g = r->GetRenderCommand()->GetOrCreateRenderGeometry();
  // Six vertices from a block of four: refused before the driver reads.
  g->SetArrayRange(kPrimitiveTriangleStrip, 0, 4, 0);
  Counts() = DrawCounts();
  SetGLESFunctions(&draw_test::CountingTable());
  RenderCommand* command = r->GetRenderCommand();
  r->GetStateDescr().Update(rs_->GetRenderManager(), command);
  EXPECT_EQ(rs_->Render(command), 46);
  EXPECT_EQ(rs_->GetLastErrorCode(), kDrawBadData);
  // Index data that is not there, or too short.
  const uint16_t indices[3] = {0, 1, 2};
  g->SetIndexRange(kPrimitiveTriangles, 0, 0, 1, 0);
  g->Indices().SetIndexData(nullptr, 0, 2);
  EXPECT_EQ(rs_->Render(command), 46);
  g->Indices().SetIndexData(indices, sizeof(indices), 2);
  g->SetIndexRange(kPrimitiveTriangles, 0, 1, 1, 0);
  EXPECT_EQ(rs_->Render(command), 46);
  EXPECT_EQ(Counts().draw_arrays + Counts().draw_elements, 0);
  g->SetIndexRange(kPrimitiveTriangles, 0, 0, 1, 0);
  EXPECT_EQ(rs_->Render(command), 0);
  EXPECT_EQ(Counts().draw_elements, 1);
  SetGLESFunctions(nullptr);

  // A mode-1 command whose technique never resolved draws nothing.
  RenderCommand* bare = rs_->CreateRenderObject();
  EXPECT_EQ(rs_->Render(bare), 0);
  bare->Release();
}

TEST_F(DrawPathTest, InstancedPartsDrawEveryInstance) {
  RenderTarget* target = MakeTarget(1, 0);
  ASSERT_NE(target, nullptr);
  SmartPtr<ClearRenderer> r = MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                       std::vector<Vector4f>{{0.0f, 1.0f, 1.0f, 1.0f}});
  r->Initialize(rs_.Get());
  r->GetRenderCommand()->GetOrCreateRenderGeometry()->Part(0).instance_count = 3;
  ReadPixelResult pixels = DrawInto(target, {r.Get()});
  EXPECT_TRUE(AllPixelsNear(pixels, {0, 255, 255, 255}));
  EXPECT_EQ(rs_->GetParameter().m_vertexCount.load(), 12);
  EXPECT_EQ(rs_->GetLastErrorCode(), 0);
}

// A pass's own render states apply where the command sets none: a half
// transparent green drawn over opaque red blends when the technique's pass
// carries the alpha blend and the command names no blend state; a blend
// state of the command wins over the pass's; without either the draw
// overwrites.
TEST_F(DrawPathTest, ThePassesBlendStateAppliesWhereTheCommandSetsNone) {
  RenderTarget* target = MakeTarget(1, 0);
  ASSERT_NE(target, nullptr);
  constexpr uint32_t kOpaqueWrite = 0;
  constexpr uint32_t kAlphaBlend = 2;
  constexpr int32_t kCommandSetsNone = -1;
  const struct {
    const char* name;
    bool pass_blends;
    int32_t command_preset;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"pass blends, command silent", true, kCommandSetsNone, {128, 128, 0, 191}},
      {"pass blends, command writes", true, static_cast<int32_t>(kOpaqueWrite), {0, 255, 0, 128}},
      {"neither blends", false, kCommandSetsNone, {0, 255, 0, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<ClearRenderer> red = MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                           std::vector<Vector4f>{{1.0f, 0.0f, 0.0f, 1.0f}});
    SmartPtr<ClearRenderer> green = MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                             std::vector<Vector4f>{{0.0f, 1.0f, 0.0f, 0.5f}});
    // The background is drawn with an explicit overwrite, whatever the pass.
    red->GetStateDescr().SetBlendPreset(static_cast<int32_t>(kOpaqueWrite));
    if (c.command_preset >= 0) green->GetStateDescr().SetBlendPreset(c.command_preset);
    Technique* technique = rs_->GetRenderManager()->FindTechnique(TECH_CLEAR_EFFECT);
    ASSERT_NE(technique, nullptr);
    ASSERT_GT(technique->GetPassCount(), 0u);
    technique->GetPass(0)->SetBlendState(c.pass_blends ? rs_->GetRenderManager()->GetBlendStateByIndex(kAlphaBlend)
                                                       : nullptr);
    const ReadPixelResult pixels = DrawInto(target, {red.Get(), green.Get()});
    EXPECT_TRUE(AllPixelsNear(pixels, c.expected)) << testing::PrintToString(draw_test::PixelAt(pixels, 0, 0));
    technique->GetPass(0)->SetBlendState(nullptr);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A read of the render system while a multisampled target is bound (as a
// capture right after a view's frame makes it) resolves the rectangle first:
// glReadPixels alone refuses a multisampled framebuffer. The target stays
// bound for drawing, and a region read reports its own origin.
TEST_F(DrawPathTest, ReadingAMultisampledTargetWhileItIsBoundResolvesFirst) {
  RenderTarget* target = MakeTarget(1, 4);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(static_cast<OGLRenderTarget*>(target)->HasMultisample());
  SmartPtr<ClearRenderer> r = MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                       std::vector<Vector4f>{{0.2f, 0.4f, 0.6f, 1.0f}});
  r->Initialize(rs_.Get());
  ASSERT_TRUE(rs_->PushRenderTarget(target));
  Viewport vp;
  vp.width = kDrawSize;
  vp.height = kDrawSize;
  rs_->SetViewport(vp);
  r->Render(&parameter_);
  constexpr int32_t kQuarter = kDrawSize / 4;
  const struct { int32_t x, y, side; } reads[] = {{0, 0, kDrawSize}, {kQuarter, kQuarter, kQuarter}};
  for (const auto& read : reads) {
    SCOPED_TRACE(testing::Message() << read.x << ", " << read.y << " side " << read.side);
    ReadPixelResult pixels;
    ASSERT_TRUE(rs_->ReadPixel(pixels, read.x, read.y, read.side, read.side, 0, kPixelFormatRGBA8));
    EXPECT_TRUE(pixels.ok);
    EXPECT_EQ(pixels.x, read.x);
    EXPECT_EQ(pixels.width, read.side);
    EXPECT_TRUE(AllPixelsNear(pixels, {51, 102, 153, 255}));
  }
  // Still the target that is drawn into.
  r->SetColor(0, {1.0f, 0.0f, 0.0f, 1.0f});
  r->Render(&parameter_);
  rs_->PopRenderTarget(target);
  ReadPixelResult after;
  ASSERT_TRUE(target->ReadPixelsAsync(after, 0, 0, kDrawSize, kDrawSize, nullptr, nullptr, kTargetAttachmentColor0, 0,
                                      kPixelFormatRGBA8));
  EXPECT_TRUE(AllPixelsNear(after, {255, 0, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vitrel
