// The GL state cache and its 16-level state stack, through the OpenGL ES
// render system on a real (Mesa) context. GL calls are counted through the
// GLES() table.
#include "render/gles/gl_state_cache.h"

#include <GLES3/gl32.h>

#include <map>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_render_states.h"
#include "render/gles/gl_sampler_state.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/context_version_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gl_call_counter.h"

namespace vitrel {
namespace {

// Keys are the GL function names without the gl prefix, as in "BindFramebuffer". Reading a key
// that was not counted through operator[] inserts it with 0, so a function that was not called
// compares equal to 0 in the tests.
std::map<std::string, int>& g_sc_calls = gl_test::GlCallCounts();
int ScCalls() { return gl_test::GlCallTotal(); }
const GLESFunctions& g_sc_counting_table = gl_test::GlCountingTable();

// Queries the context directly and not through the GLES() table, so a check made with it does not
// add to the counts. The start value of -1 remains if GL rejects the query.
GLint ScInt(GLenum pname) {
  GLint v = -1;
  glGetIntegerv(pname, &v);
  return v;
}

constexpr int kScSize = 16;

class GlStateCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT inside a helper only leaves the helper. The wrapper makes its fatal failure end
    // SetUp too, before rs_ is used below.
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenContextVersionRenderSystem(&egl_, kScSize, &rs_));
    Viewport full;
    full.width = kScSize;
    full.height = kScSize;
    rs_->SetViewport(full);
    g_sc_calls.clear();
    // Installed last, after the viewport call and the clearing, so a test starts with no counted
    // calls from its own set-up.
    SetGLESFunctions(&g_sc_counting_table);
  }
  void TearDown() override {
    SetGLESFunctions(nullptr);
    // A GL error that a test body raised and did not read fails that test here. It is read before
    // Destroy, so errors from tearing down the render system are not mixed in.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // googletest runs TearDown even after a fatal failure in SetUp, and then rs_ may still be
    // empty.
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  OGLStateCache& Cache() { return rs_->GetStateCache(); }

  // Adopt takes over the reference that the create call returns and adds none, which the later
  // checks for a count of exactly kRefCountBias depend on. The factors 4 and 5 differ from the
  // default state's 1 and 0, so switching between this state and the default changes the factors
  // as well, even with enable 0.
  SmartPtr<BlendState> Blend(uint32_t enable) {
    BlendDesc d;
    d.enable = enable;
    d.color_src = 4;
    d.color_dst = 5;
    return SmartPtr<BlendState>::Adopt(rs_->CreateBlendStateFromPreset(d));
  }
  SmartPtr<RasterizerState> CullBack() {
    RasterizerDesc d;
    // Differs from the default cull mode 0, so GL_CULL_FACE tells whether this state or the
    // default one is in force.
    d.cull_mode = 2;
    return SmartPtr<RasterizerState>::Adopt(rs_->CreateRasterizerState(d));
  }
  SmartPtr<DepthStencilState> DepthOn() {
    DepthStencilDesc d;
    d.depth_test = 1;
    d.depth_write = 1;
    return SmartPtr<DepthStencilState>::Adopt(rs_->CreateDepthStencilState(d));
  }
  // A framebuffer with one 16x16 colour renderbuffer.
  GLuint MakeFramebuffer() {
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glGenRenderbuffers(1, &renderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kScSize, kScSize);
    // The new framebuffer stays bound on return. The caller relies on that: its next clear must
    // land in this framebuffer and not in the one that was bound before.
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    return fb;
  }

  // Members are destroyed in reverse order, so the context declared here outlives the render
  // system pointer below it.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  // Holds the name from the latest MakeFramebuffer call. The test that made the framebuffer
  // deletes both objects, and a second call before that would overwrite the name.
  GLuint renderbuffer_ = 0;
};

// --- the stack ------------------------------------------------------------------------

TEST_F(GlStateCacheTest, SixteenLevelsThenRefused) {
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(rs_->PushState(kPushViewport)) << i;
  EXPECT_EQ(Cache().GetStackDepth(), 16);
  // The 17th push is refused and changes nothing, not even for the
  // framebuffer binding it would read.
  g_sc_calls.clear();
  EXPECT_FALSE(rs_->PushState(kPushFramebuffer));
  EXPECT_FALSE(rs_->PushState(kPushAll));
  EXPECT_EQ(Cache().GetStackDepth(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(rs_->PopState()) << i;
  // With sixteen pushes undone the stack is empty, and one more pop reports false and leaves the
  // depth at 0.
  EXPECT_FALSE(rs_->PopState());
  EXPECT_EQ(Cache().GetStackDepth(), 0);
  // Covers the two refused pushes and the sixteen pops: the viewport was not changed after it was
  // saved, so restoring it sixteen times sends nothing to GL.
  EXPECT_EQ(ScCalls(), 0);
  // A push that names no known part saves nothing.
  EXPECT_FALSE(rs_->PushState(0x80));
  EXPECT_FALSE(rs_->PushState(0));
  EXPECT_EQ(Cache().GetStackDepth(), 0);
}

TEST_F(GlStateCacheTest, FramebufferBindingIsRestored) {
  // The binding to return to is queried and not assumed to be 0, since it depends on what the
  // render system has bound.
  const GLint original = ScInt(GL_FRAMEBUFFER_BINDING);
  // Blue marks the original target and red the new framebuffer, so a pixel read later shows which
  // of the two is really bound, in addition to the queried name.
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(rs_->PushState(kPushFramebuffer));
  const GLuint fb = MakeFramebuffer();
  ASSERT_EQ(ScInt(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fb));
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  g_sc_calls.clear();
  ASSERT_TRUE(rs_->PopState());
  EXPECT_EQ(g_sc_calls["BindFramebuffer"], 1);
  EXPECT_EQ(ScInt(GL_FRAMEBUFFER_BINDING), original);
  // The original target is the one read again: still blue.
  EXPECT_EQ(egl_test::ReadPixel(4, 4), (std::vector<int>{0, 0, 255, 255}));

  // 0xFFFFFFFF does not save the binding: popping leaves the new one bound.
  ASSERT_TRUE(rs_->PushState(kPushAll));
  // Bound with a direct GL call that the cache is not told about and that the counter does not
  // see. The zero count below therefore concerns the pop alone.
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  g_sc_calls.clear();
  ASSERT_TRUE(rs_->PopState());
  EXPECT_EQ(g_sc_calls["BindFramebuffer"], 0);
  EXPECT_EQ(ScInt(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(fb));
  EXPECT_EQ(egl_test::ReadPixel(4, 4), (std::vector<int>{255, 0, 0, 255}));

  // Deleting a framebuffer that is still bound makes GL fall back to binding 0, so the original
  // one is bound before the delete.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(original));
  glDeleteFramebuffers(1, &fb);
  glDeleteRenderbuffers(1, &renderbuffer_);
}

TEST_F(GlStateCacheTest, EachFlagRestoresItsPartOnly) {
  auto blend = Blend(1);
  auto cull = CullBack();
  auto depth = DepthOn();
  const ScissorRect rect{1, 1, 4, 4};
  auto scissor = SmartPtr<ScissorState>::Adopt(rs_->CreateScissorState(rect));
  auto input = MakeSmart<VertexInputState>();
  Viewport small;
  small.width = 4;
  small.height = 4;

  // Changes every part after a push of `flags`; after the pop exactly the
  // named parts are back.
  struct Case {
    // The flags go to PushState. A true below means the part must be back after the pop, and a
    // false means the value set between push and pop must still be there.
    uint32_t flags;
    bool viewport, blend, rasterizer, depth, scissor, line;
  };
  // The scissor column also stands for the vertex input, which is saved under the same flag, and
  // the line column for the line width, which is saved under kPushStateWord.
  const Case cases[] = {
      {kPushViewport, true, false, false, false, false, false},
      {kPushBlend, false, true, false, false, false, false},
      {kPushRasterizer, false, false, true, false, false, false},
      {kPushDepthStencil, false, false, false, true, false, false},
      {kPushScissor, false, false, false, false, true, false},
      {kPushStateWord, false, false, false, false, false, true},
      {kPushBlend | kPushDepthStencil, false, true, false, true, false, false},
      {kPushAll, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    OGLStateCache& cache = Cache();
    Viewport full;
    full.width = kScSize;
    full.height = kScSize;
    // A case leaves its unnamed parts changed, so every round first goes back to the same starting
    // state. Without this, the second case would begin with the blend, cull and depth states of
    // the first.
    rs_->SetViewport(full);
    rs_->ResetState();
    rs_->SetScissorState(nullptr);
    cache.SetLineWidth(1.0f);
    // The starting objects are taken from the cache and compared by address after the pop, so a
    // restored state must be the same object and not merely an equal one.
    BlendState* b0 = cache.GetBlendState();
    RasterizerState* r0 = cache.GetRasterizerState();
    DepthStencilState* d0 = cache.GetDepthStencilState();
    VertexInputState* v0 = cache.GetVertexInputState();

    ASSERT_TRUE(rs_->PushState(c.flags));
    rs_->SetViewport(small);
    cache.SetBlendState(blend.Get());
    cache.SetRasterizerState(cull.Get());
    cache.SetDepthStencilState(depth.Get());
    rs_->SetScissorState(scissor.Get());
    cache.SetVertexInputState(input.Get());
    cache.SetLineWidth(3.0f);
    ASSERT_TRUE(rs_->PopState());

    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // Comparing the result with the flag checks both directions. For kPushBlend the width stays 4,
    // so 4 == 16 gives false and matches the expected false. For kPushViewport it is 16 again and
    // both sides are true. The next line asks the same of GL, so the cache and the context must
    // agree.
    EXPECT_EQ(cache.GetViewport().width == kScSize, c.viewport);
    EXPECT_EQ(vp[2] == kScSize, c.viewport);
    EXPECT_EQ(cache.GetBlendState() == b0, c.blend);
    // The starting state has blending disabled and the one set after the push enables it, so a
    // disabled GL_BLEND means the old state was really applied. Culling and depth testing below
    // work the same way.
    EXPECT_EQ(!glIsEnabled(GL_BLEND), c.blend);
    EXPECT_EQ(cache.GetRasterizerState() == r0, c.rasterizer);
    EXPECT_EQ(!glIsEnabled(GL_CULL_FACE), c.rasterizer);
    EXPECT_EQ(cache.GetDepthStencilState() == d0, c.depth);
    EXPECT_EQ(!glIsEnabled(GL_DEPTH_TEST), c.depth);
    EXPECT_EQ(cache.GetScissorState() == nullptr && cache.GetFallbackScissorState() == nullptr, c.scissor);
    EXPECT_EQ(!glIsEnabled(GL_SCISSOR_TEST), c.scissor);
    EXPECT_EQ(cache.GetVertexInputState() == v0, c.scissor);
    EXPECT_EQ(cache.GetLineWidth() == 1.0f, c.line);
    GLfloat width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width == 1.0f, c.line);
  }
  // Nothing is left referenced by the stack.
  rs_->ResetState();
  rs_->SetScissorState(nullptr);
  // kRefCountBias is the count of an object with a single owner, here the local smart pointer. A
  // binding or stack entry that still held the object would show up as a higher number.
  EXPECT_EQ(blend->GetRefCount(), kRefCountBias);
  EXPECT_EQ(scissor->GetRefCount(), kRefCountBias);
  EXPECT_EQ(input->GetRefCount(), kRefCountBias);
}

TEST_F(GlStateCacheTest, PopRestoresStatesAsDifferences) {
  auto blend = Blend(1);
  Cache().SetBlendState(blend.Get());
  ASSERT_TRUE(rs_->PushState(kPushBlend | kPushRasterizer));
  // Only the blend enable differs between the two blend states.
  auto other = Blend(0);
  // The two states are different objects, so the address comparison does not filter this call. It
  // switches blending off in GL, which gives the pop something to undo.
  Cache().SetBlendState(other.Get());
  g_sc_calls.clear();
  ASSERT_TRUE(rs_->PopState());
  EXPECT_EQ(g_sc_calls["Enable"], 1);
  // One call in total: the factors of both blend states are 4 and 5 and need no BlendFuncSeparate,
  // and the rasterizer state saved in the same push did not change.
  EXPECT_EQ(ScCalls(), 1);
  EXPECT_EQ(Cache().GetBlendState(), blend.Get());
}

// --- filtering of redundant settings ----------------------------------------------------

TEST_F(GlStateCacheTest, RedundantSettingsCostNoGLCall) {
  OGLStateCache& cache = Cache();
  // Same rectangle, new depth range: no call, and the range is not taken.
  Viewport v = cache.GetViewport();
  v.min_depth = 0.25f;
  v.max_depth = 0.5f;
  cache.SetViewport(v);
  EXPECT_EQ(g_sc_calls["Viewport"], 0);
  EXPECT_EQ(cache.GetViewport().min_depth, 0.0f);
  // Moving x makes this a new rectangle. Only now is the viewport stored, and the depth range that
  // was ignored before comes with it.
  v.x = 2;
  cache.SetViewport(v);
  EXPECT_EQ(g_sc_calls["Viewport"], 1);
  EXPECT_EQ(cache.GetViewport().min_depth, 0.25f);

  // Line widths within 0.01 are the same width.
  cache.SetLineWidth(1.0f);
  // The first width is sent although 1.0 is also GL's initial value, so the cache does not assume
  // what the context holds before it has set a width itself.
  EXPECT_EQ(g_sc_calls["LineWidth"], 1);
  cache.SetLineWidth(1.005f);
  EXPECT_EQ(g_sc_calls["LineWidth"], 1);
  cache.Reset();
  cache.SetLineWidth(1.0f);
  // Reset followed by the same 1.0 costs one further call: the width known before the reset must
  // not be used to filter the setting after it.
  EXPECT_EQ(g_sc_calls["LineWidth"], 2);

  // Setting the current object, or null while the default is current.
  auto blend = Blend(1);
  cache.SetBlendState(blend.Get());
  g_sc_calls.clear();
  cache.SetBlendState(blend.Get());
  cache.SetBlendState(nullptr);
  EXPECT_EQ(cache.GetBlendState(), cache.GetDefaultBlendState());
  cache.SetBlendState(nullptr);
  cache.SetRasterizerState(nullptr);
  cache.SetDepthStencilState(nullptr);
  // Only the switch back to the default reached GL (enable and factors).
  EXPECT_EQ(g_sc_calls["Disable"], 1);
  // The factors are sent because 4 and 5 go back to 1 and 0. Together with the one Disable this
  // makes two calls. The repeated null and the nulls for rasterizer and depth stencil find the
  // defaults already current and add none.
  EXPECT_EQ(g_sc_calls["BlendFuncSeparate"], 1);
  EXPECT_EQ(ScCalls(), 2);
}

TEST_F(GlStateCacheTest, ResetPutsForeignChangesBack) {
  OGLStateCache& cache = Cache();
  auto depth = DepthOn();
  cache.SetDepthStencilState(depth.Get());
  auto override_input = MakeSmart<VertexInputState>();
  cache.SetDefaultVertexInput(override_input.Get());
  // Foreign code touched the context behind the cache's back.
  glEnable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
  // As far as the cache knows, the blend and rasterizer states are still the defaults, so a
  // restore by differences would skip them. Reset has to write the defaults out regardless of what
  // it believes is current.
  cache.Reset();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[0], GL_TRUE);
  EXPECT_EQ(cache.GetDepthStencilState(), cache.GetDefaultDepthStencilState());
  EXPECT_EQ(cache.GetDefaultVertexInput(), nullptr);
  EXPECT_EQ(cache.GetVertexInputState(), cache.GetDefaultVertexInputState());
  // Going back to the default gave up the cache's reference, which leaves the local pointer as the
  // only owner.
  EXPECT_EQ(depth->GetRefCount(), kRefCountBias);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], kScSize);
}

// --- vertex input, defaults, samplers ---------------------------------------------------

TEST_F(GlStateCacheTest, VertexInputFallsBackToTheOverrideThenTheDefault) {
  OGLStateCache& cache = Cache();
  ASSERT_NE(cache.GetDefaultVertexInputState(), nullptr);
  EXPECT_EQ(cache.GetVertexInputState(), cache.GetDefaultVertexInputState());
  auto mine = MakeSmart<VertexInputState>();
  auto override_input = MakeSmart<VertexInputState>();
  cache.SetVertexInputState(mine.Get());
  EXPECT_EQ(cache.GetVertexInputState(), mine.Get());
  cache.SetDefaultVertexInput(override_input.Get());
  // Null selects the override while one is set and the built-in default otherwise, so the override
  // has to be in place before this call.
  cache.SetVertexInputState(nullptr);
  EXPECT_EQ(cache.GetVertexInputState(), override_input.Get());

  // 0x10 saves the override with the vertex input.
  ASSERT_TRUE(cache.PushState(kPushScissor));
  // Both the override and the current input are changed after the push, so the pop has to bring
  // back two separate values for the checks below to hold.
  cache.SetDefaultVertexInput(nullptr);
  cache.SetVertexInputState(mine.Get());
  ASSERT_TRUE(cache.PopState());
  EXPECT_EQ(cache.GetDefaultVertexInput(), override_input.Get());
  EXPECT_EQ(cache.GetVertexInputState(), override_input.Get());

  cache.SetDefaultVertexInput(nullptr);
  cache.SetVertexInputState(nullptr);
  EXPECT_EQ(cache.GetVertexInputState(), cache.GetDefaultVertexInputState());
  // Vertex input states are only recorded in the cache by these calls. Setting, saving and
  // restoring them sends nothing to GL.
  EXPECT_EQ(ScCalls(), 0);
}

TEST_F(GlStateCacheTest, DefaultsAndSamplerLists) {
  OGLStateCache& cache = Cache();
  const DepthStencilDesc& ds = cache.GetDefaultDepthStencilState()->GetDesc();
  EXPECT_EQ(ds.depth_test, 0u);
  EXPECT_EQ(ds.depth_write, 0u);
  EXPECT_EQ(ds.front.compare, 7u);
  EXPECT_EQ(ds.back.write_mask, 0xFFFF);
  const BlendDesc& b = cache.GetDefaultBlendState()->GetDesc();
  EXPECT_EQ(b.enable, 0u);
  EXPECT_EQ(b.color_src, 1u);
  EXPECT_EQ(b.color_dst, 0u);
  const RasterizerDesc& r = cache.GetDefaultRasterizerState()->GetDesc();
  EXPECT_EQ(r.cull_mode, 0u);
  EXPECT_NE(r.front_face, 0);
  SamplerState* sampler = cache.GetDefaultSamplerState();
  ASSERT_NE(sampler, nullptr);
  const SamplerDesc& sd = sampler->GetDesc();
  EXPECT_EQ(sd.filter, 7u);
  EXPECT_EQ(sd.max_anisotropy, 1u);
  EXPECT_EQ(sd.compare, 7u);

  SamplerState* list[20];
  for (auto& s : list) s = sampler;
  // Twenty entries are offered and sixteen are kept. Entry 15 is the last valid one, and a reader
  // must use the returned count and not the length it passed in.
  cache.SetSamplerList(list, 20, true);
  uint32_t count = 0;
  SamplerState* const* got = cache.GetSamplers(true, &count);
  EXPECT_EQ(count, 16u);
  EXPECT_EQ(got[15], sampler);
  // A null list is accepted and its length recorded. The lists for true and false are separate:
  // this one now reports 3 while the other still reports 16.
  cache.SetSamplerList(nullptr, 3, false);
  cache.GetSamplers(false, &count);
  EXPECT_EQ(count, 3u);
  cache.GetSamplers(true, &count);
  EXPECT_EQ(count, 16u);
}

// The cache drops every reference it holds, including those on its stack.
TEST(GlStateCacheStandaloneTest, DestructionReleasesEverything) {
  // (No GL context: vertex input states make no GL call.)
  auto input = MakeSmart<VertexInputState>();
  auto override_input = MakeSmart<VertexInputState>();
  {
    OGLStateCache cache;
    cache.Initialize();
    cache.SetVertexInputState(input.Get());
    cache.SetDefaultVertexInput(override_input.Get());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(cache.PushState(kPushAll));
    // One reference comes from the current binding and four from the stack levels, five on top of
    // the test's own. Leaving the scope with the stack still full must give back all of them.
    EXPECT_EQ(input->GetRefCount(), kRefCountBias + 5);
    EXPECT_EQ(override_input->GetRefCount(), kRefCountBias + 5);
  }
  EXPECT_EQ(input->GetRefCount(), kRefCountBias);
  EXPECT_EQ(override_input->GetRefCount(), kRefCountBias);
}

}  // namespace
}  // namespace vitrel
