// GL render-state objects, vertex layouts, sampler and scissor states on a
// real (Mesa) OpenGL ES context. GL calls are counted through the GLES()
// table; the GL state they leave is read back with glGet*.
#include "render/gles/gl_render_states.h"

#include <GLES3/gl32.h>

#include <map>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_sampler_state.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/context_version_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gl_call_counter.h"

namespace vitrel {
namespace {

// --- GL call counting through the GLES() table ----------------------------------

std::map<std::string, int>& g_rs_calls = gl_test::GlCallCounts();
// Sums the same counters that g_rs_calls holds, so clearing the map resets it. The gl* calls a
// test makes itself bypass the table and do not count.
int Calls() { return gl_test::GlCallTotal(); }
const GLESFunctions& g_rs_counting_table = gl_test::GlCountingTable();

GLint GetInt(GLenum pname) {
  // GL leaves the variable alone when it rejects a query, so -1 shows up in the comparison instead
  // of a stray value.
  GLint v = -1;
  glGetIntegerv(pname, &v);
  return v;
}
GLfloat GetFloat(GLenum pname) {
  GLfloat v = -1.0f;
  glGetFloatv(pname, &v);
  return v;
}

constexpr int kRsSize = 16;

// Each test builds state objects through the render system, applies one fully to give GL a known
// state, clears the counters and then applies a second one against the first. The counters tell
// which calls the difference took, and glGet* tells whether GL ended up where it should. The
// counting table is installed for the test body only.
class GlRenderStatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenContextVersionRenderSystem(&egl_, kRsSize, &rs_));
    // Opening the render system may already have made GL calls; the counts start from zero after
    // it.
    g_rs_calls.clear();
    SetGLESFunctions(&g_rs_counting_table);
  }
  void TearDown() override {
    // The counting table goes out first, so the calls made by Destroy do not run through it.
    SetGLESFunctions(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  template <class T>
  static SmartPtr<T> Adopt(T* p) {
    // Takes over the reference the Create call returned without adding one, so the state is
    // released when the handle goes.
    return SmartPtr<T>::Adopt(p);
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
};

// --- ApplyFrom: nothing for equal states, only the differing calls otherwise -------

TEST_F(GlRenderStatesTest, ApplyFromAnEqualStateMakesNoGLCall) {
  BlendDesc b;
  b.enable = 1;
  b.color_src = 4;
  b.color_dst = 5;
  b.write_alpha = 0;
  DepthStencilDesc d;
  d.depth_test = 1;
  d.front.enable = 1;
  d.front.reference = 3;
  RasterizerDesc r;
  r.cull_mode = 2;
  r.depth_bias_units = 2000;
  // Two objects from one description: finding them equal has to rest on their values, not on their
  // being the same object.
  auto b1 = Adopt(rs_->CreateBlendStateFromPreset(b));
  auto b2 = Adopt(rs_->CreateBlendStateFromPreset(b));
  auto d1 = Adopt(rs_->CreateDepthStencilState(d));
  auto d2 = Adopt(rs_->CreateDepthStencilState(d));
  auto r1 = Adopt(rs_->CreateRasterizerState(r));
  auto r2 = Adopt(rs_->CreateRasterizerState(r));
  b1->Apply();
  d1->Apply();
  r1->Apply();
  // Proves that the calls do pass through the counting table; without it the zero below would hold
  // even if nothing were counted.
  EXPECT_GT(Calls(), 0);
  g_rs_calls.clear();
  b2->ApplyFrom(b1.Get());
  d2->ApplyFrom(d1.Get());
  r2->ApplyFrom(r1.Get());
  EXPECT_EQ(Calls(), 0);
}

struct BlendDiffCase {
  const char* what;
  // Edits a default description, so each case differs from the base state in just the fields it
  // names.
  void (*change)(BlendDesc&);
  // Expected calls by table entry, without the gl prefix; an empty map means that no call may be
  // made.
  std::map<std::string, int> calls;
};

TEST_F(GlRenderStatesTest, BlendApplyFromIssuesOnlyTheDifferingCalls) {
  const BlendDiffCase cases[] = {
      {"enable", [](BlendDesc& d) { d.enable = 1; }, {{"Enable", 1}}},
      {"alpha write", [](BlendDesc& d) { d.write_alpha = 0; }, {{"ColorMask", 1}}},
      {"write bit 0 only counts", [](BlendDesc& d) { d.write_red = 3; }, {}},
      {"alpha operation", [](BlendDesc& d) { d.alpha_op = 4; }, {{"BlendEquationSeparate", 1}}},
      {"colour destination", [](BlendDesc& d) { d.color_dst = 5; }, {{"BlendFuncSeparate", 1}}},
      {"everything",
       [](BlendDesc& d) {
         // One field from each of the four groups. Every group has a single GL call that carries
         // all its values, so each is expected once.
         d.enable = 1;
         d.write_green = 0;
         d.color_op = 1;
         d.alpha_src = 4;
       },
       {{"Enable", 1}, {"ColorMask", 1}, {"BlendEquationSeparate", 1}, {"BlendFuncSeparate", 1}}},
  };
  auto base = Adopt(rs_->CreateBlendStateFromPreset(BlendDesc()));
  for (const BlendDiffCase& c : cases) {
    SCOPED_TRACE(c.what);
    BlendDesc d;
    c.change(d);
    auto next = Adopt(rs_->CreateBlendStateFromPreset(d));
    // Brings GL back to the base state, since the case before has left its own there and ApplyFrom
    // sends only what differs from the state it is given.
    base->Apply();
    g_rs_calls.clear();
    next->ApplyFrom(base.Get());
    std::map<std::string, int> got;
    for (const auto& e : g_rs_calls) {
      if (e.second != 0) got[e.first] = e.second;
    }
    EXPECT_EQ(got, c.calls);
  }
  // The last case reached GL.
  EXPECT_EQ(GetInt(GL_BLEND_EQUATION_RGB), GL_FUNC_SUBTRACT);
  EXPECT_EQ(GetInt(GL_BLEND_SRC_ALPHA), GL_SRC_ALPHA);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  // The mask is in the order red, green, blue, alpha, so index 1 is the green channel that was
  // switched off.
  EXPECT_EQ(mask[1], GL_FALSE);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(GlRenderStatesTest, DepthStencilApplyFromIssuesOnlyTheDifferingCalls) {
  auto base = Adopt(rs_->CreateDepthStencilState(DepthStencilDesc()));
  base->Apply();

  // Only the back face's stencil: the test goes on, nothing else is sent.
  DepthStencilDesc back_only;
  // GL has one stencil switch for both faces, so enabling either face has to turn it on.
  back_only.back.enable = 1;
  auto back = Adopt(rs_->CreateDepthStencilState(back_only));
  g_rs_calls.clear();
  back->ApplyFrom(base.Get());
  // Looking up a name that was not called adds a zero entry, which leaves the total from Calls()
  // unchanged.
  EXPECT_EQ(g_rs_calls["Enable"], 1);
  EXPECT_EQ(Calls(), 1);
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));

  // Front reference and read mask, back write mask: one call for each.
  DepthStencilDesc refs = back_only;
  // Reference and read mask of a face travel in the same glStencilFuncSeparate call. The four
  // changed fields therefore take three calls: stencil function, stencil mask and depth function.
  refs.front.reference = 7;
  refs.front.read_mask = 0x3F;
  refs.back.write_mask = 0x0F;
  refs.depth_compare = 2;
  auto next = Adopt(rs_->CreateDepthStencilState(refs));
  g_rs_calls.clear();
  next->ApplyFrom(back.Get());
  EXPECT_EQ(g_rs_calls["StencilFuncSeparate"], 1);
  EXPECT_EQ(g_rs_calls["StencilMaskSeparate"], 1);
  EXPECT_EQ(g_rs_calls["DepthFunc"], 1);
  EXPECT_EQ(Calls(), 3);
  // This query answers for the front face; the back face has names of its own, as in the next
  // line.
  EXPECT_EQ(GetInt(GL_STENCIL_VALUE_MASK), 0x3F);
  EXPECT_EQ(GetInt(GL_STENCIL_BACK_WRITEMASK), 0x0F);
  EXPECT_EQ(GetInt(GL_DEPTH_FUNC), GL_LEQUAL);

  // Apply sets everything, both faces.
  g_rs_calls.clear();
  next->Apply();
  // One call for the front and one for the back, although only some of the values differ from the
  // defaults.
  EXPECT_EQ(g_rs_calls["StencilFuncSeparate"], 2);
  EXPECT_EQ(g_rs_calls["StencilOpSeparate"], 2);
  EXPECT_EQ(g_rs_calls["StencilMaskSeparate"], 2);
  EXPECT_EQ(g_rs_calls["DepthMask"], 1);
}

TEST_F(GlRenderStatesTest, RasterizerCullingAndDepthBias) {
  // Cull mode 0 disables culling but keeps GL_BACK as the face.
  RasterizerDesc none;
  auto no_cull = Adopt(static_cast<OGLRasterizerState*>(rs_->CreateRasterizerState(none)));
  EXPECT_FALSE(no_cull->cull_enabled_);
  // The face matters even with culling off: a later state that culls back faces then finds it
  // equal and needs no glCullFace.
  EXPECT_EQ(no_cull->cull_face_, static_cast<GLenum>(GL_BACK));
  no_cull->Apply();
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));

  // Back-face culling from no culling: only the enable.
  RasterizerDesc back = none;
  back.cull_mode = 5;
  auto cull_back = Adopt(rs_->CreateRasterizerState(back));
  g_rs_calls.clear();
  cull_back->ApplyFrom(no_cull.Get());
  EXPECT_EQ(g_rs_calls["Enable"], 1);
  EXPECT_EQ(Calls(), 1);
  EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_BACK);

  // Bias fields 2000 and 1000 give units 2.0 and factor 1.0.
  RasterizerDesc biased = back;
  biased.cull_mode = 1;
  // Both bias fields are in thousandths: 2000 / 1000 = 2.0 units and 1000 / 1000 = 1.0 factor.
  biased.depth_bias_units = 2000;
  biased.depth_bias_factor = 1000;
  biased.front_face = 0;
  auto bias = Adopt(static_cast<OGLRasterizerState*>(rs_->CreateRasterizerState(biased)));
  EXPECT_FLOAT_EQ(bias->units_, 2.0f);
  EXPECT_FLOAT_EQ(bias->factor_, 1.0f);
  g_rs_calls.clear();
  bias->ApplyFrom(cull_back.Get());
  EXPECT_EQ(g_rs_calls["CullFace"], 1);
  EXPECT_EQ(g_rs_calls["FrontFace"], 1);
  // This single enable is the polygon offset; culling was already on in the previous state.
  EXPECT_EQ(g_rs_calls["Enable"], 1);
  EXPECT_EQ(g_rs_calls["PolygonOffset"], 1);
  EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  EXPECT_FLOAT_EQ(GetFloat(GL_POLYGON_OFFSET_UNITS), 2.0f);
  EXPECT_FLOAT_EQ(GetFloat(GL_POLYGON_OFFSET_FACTOR), 1.0f);
  EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_FRONT);
  EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);

  // Zero bias after a bias switches the offset off again.
  g_rs_calls.clear();
  cull_back->ApplyFrom(bias.Get());
  // Face and winding change back in the same step, so only the disable is checked here and not the
  // total.
  EXPECT_EQ(g_rs_calls["Disable"], 1);
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
}

// A simple description has one operation and one pair of factors. Operation 2, source 4 and
// destination 5 must show up alike in the colour and the alpha half.
TEST_F(GlRenderStatesTest, BlendStateFromASimpleDescriptionFillsBothHalves) {
  SimpleBlendDesc s;
  s.enable = 1;
  s.op = 2;
  s.src = 4;
  s.dst = 5;
  auto state = Adopt(static_cast<OGLBlendState*>(rs_->CreateBlendState(s)));
  EXPECT_TRUE(state->enable_);
  EXPECT_EQ(state->color_equation_, static_cast<GLenum>(GL_FUNC_REVERSE_SUBTRACT));
  EXPECT_EQ(state->alpha_equation_, static_cast<GLenum>(GL_FUNC_REVERSE_SUBTRACT));
  EXPECT_EQ(state->color_src_, static_cast<GLenum>(GL_SRC_ALPHA));
  EXPECT_EQ(state->alpha_dst_, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
  // The description sets no write mask, and the state writes all four channels.
  for (GLboolean w : state->write_) EXPECT_EQ(w, GL_TRUE);
}

// --- vertex layouts -----------------------------------------------------------------

TEST_F(GlRenderStatesTest, VertexLayoutConvertsElements) {
  // The fields after the format are the stream and the byte offset: aColor comes from stream 1 at
  // byte 12. The last two rows are edge cases, a component type of 0 and a null name.
  const VertexInputElement in[] = {
      {"aPos", 0, 0, VertexInputElement::MakeFormat(3, kVertexComponentFloat, false), 0, 0},
      {"aColor", 1, 0, VertexInputElement::MakeFormat(4, kVertexComponentUByte, true), 1, 12},
      {"aHalf", 3, 0, VertexInputElement::MakeFormat(2, kVertexComponentHalfFloat, false), 0, 16},
      {"aOdd", 2, 0, VertexInputElement::MakeFormat(1, 0, false), 2, 20},
      {nullptr, 4, 0, VertexInputElement::MakeFormat(2, kVertexComponentShort, true), 0, 24},
  };
  auto layout = Adopt(static_cast<OGLVertexLayout*>(rs_->CreateVertexLayout(in, 5)));
  ASSERT_EQ(layout->GetElementCount(), 5u);
  EXPECT_TRUE(layout->GetName().empty());
  struct Want {
    const char* name;
    uint32_t components;
    GLenum type;
    uint32_t offset;
    uint16_t stream;
    bool normalized;
  };
  const Want want[] = {
      {"aPos", 3, GL_FLOAT, 0, 0, false}, {"aColor", 4, GL_UNSIGNED_BYTE, 12, 1, true},
      {"aHalf", 2, 0x8D61, 16, 0, false}, {"aOdd", 1, 0, 20, 2, false},
      {"", 2, GL_SHORT, 24, 0, true},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const OGLVertexLayout::Element& e = layout->GetElement(i);
    EXPECT_EQ(e.name, want[i].name);
    EXPECT_EQ(e.components, want[i].components);
    EXPECT_EQ(e.gl_type, want[i].type);
    EXPECT_EQ(e.offset, want[i].offset);
    EXPECT_EQ(e.stream, want[i].stream);
    EXPECT_EQ(e.normalized, want[i].normalized);
  }
  // Semantic bits 0x10, 0x100000, 0x1000, none, 0x1000000, or'ed with the
  // component counts 3, 4, 2, 1, 2.
  EXPECT_EQ(layout->GetAttributeMask(), 0x10u | 0x100000u | 0x1000u | 0x1000000u | 3u | 4u | 2u | 1u);

  // The element names were copied.
  auto empty = Adopt(rs_->CreateVertexLayout(nullptr, 4));
  // A null array gives an empty layout whatever count comes with it, here 4.
  EXPECT_EQ(static_cast<OGLVertexLayout*>(empty.Get())->GetElementCount(), 0u);
  EXPECT_EQ(empty->GetAttributeMask(), 0u);
}

// --- scissor states ------------------------------------------------------------------

TEST_F(GlRenderStatesTest, ScissorAppliesOnlyTheFirstRectangle) {
  const ScissorRect rects[3] = {{2, 2, 4, 4}, {8, 8, 4, 4}, {0, 0, 16, 16}};
  auto three = Adopt(rs_->CreateScissorState(rects, 3));
  // Cleared before the scissor goes on, so the whole framebuffer starts at zero and any red pixel
  // comes from the clipped clear.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  three->Apply();
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(egl_test::ReadPixel(3, 3), (std::vector<int>{255, 0, 0, 255}));
  // (9, 9) lies in the second rectangle and (0, 0) in the third. Both stay black, as only the
  // first, covering 2 to 5 on both axes, reaches GL.
  EXPECT_EQ(egl_test::ReadPixel(9, 9), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(egl_test::ReadPixel(0, 0), (std::vector<int>{0, 0, 0, 0}));

  // Same first rectangle, other count: only the (already on) test switch.
  auto one = Adopt(rs_->CreateScissorState(rects[0]));
  g_rs_calls.clear();
  one->ApplyDiff(three.Get());
  EXPECT_EQ(g_rs_calls["Enable"], 1);
  EXPECT_EQ(Calls(), 1);
  // Same count, other rectangle: only glScissor.
  auto other = Adopt(rs_->CreateScissorState(rects[1]));
  g_rs_calls.clear();
  other->ApplyDiff(one.Get());
  EXPECT_EQ(g_rs_calls["Scissor"], 1);
  EXPECT_EQ(Calls(), 1);
  // Empty list: the test goes off.
  auto none = Adopt(rs_->CreateScissorState(nullptr, 5));
  // A null array makes the list empty even with a count of 5, and an empty list means no clipping.
  EXPECT_TRUE(none->GetRects().empty());
  g_rs_calls.clear();
  none->ApplyDiff(other.Get());
  EXPECT_EQ(g_rs_calls["Disable"], 1);
  EXPECT_EQ(Calls(), 1);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// --- sampler states --------------------------------------------------------------------

TEST_F(GlRenderStatesTest, SamplerDerivesGLValues) {
  struct Case {
    uint32_t filter;
    GLenum mag;
    GLenum min;
  };
  // Codes 0, 3 and 7 minify with mipmaps, 8 and 11 without. Code 12 gives the same pair as 7,
  // while 13 and 999 end at nearest filtering without mipmaps.
  const Case filters[] = {{0, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
                          {3, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
                          {7, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
                          {8, GL_NEAREST, GL_NEAREST},
                          {11, GL_LINEAR, GL_LINEAR},
                          {12, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
                          {13, GL_NEAREST, GL_NEAREST},
                          {999, GL_NEAREST, GL_NEAREST}};
  for (const Case& c : filters) {
    SCOPED_TRACE(c.filter);
    SamplerDesc d;
    d.filter = c.filter;
    // Built without a render system, which is enough to derive the GL values from the description.
    OGLSamplerState s(nullptr, d);
    EXPECT_EQ(s.GetMagFilter(), c.mag);
    EXPECT_EQ(s.GetMinFilter(), c.min);
  }
  EXPECT_EQ(OGLSamplerState::MapWrap(3), static_cast<GLenum>(GL_CLAMP_TO_EDGE));
  EXPECT_EQ(OGLSamplerState::MapWrap(2), static_cast<GLenum>(0x8370));
  EXPECT_EQ(OGLSamplerState::MapWrap(0), static_cast<GLenum>(GL_REPEAT));
  // Wrap code 4 gives the same repeat as code 0.
  EXPECT_EQ(OGLSamplerState::MapWrap(4), static_cast<GLenum>(GL_REPEAT));
  // The codes do not follow GL's own order, so adding the code to 512 would be wrong: code 2 is
  // 515, not 514. Code 8 gives the same 519 as code 7.
  const GLenum compares[9] = {512, 513, 515, 516, 518, 514, 517, 519, 519};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(OGLSamplerState::MapCompare(i), compares[i]) << i;
}

TEST_F(GlRenderStatesTest, SamplerObjectCarriesItsParameters) {
  if (rs_->GetVersion() != kRenderSystemGLES3) GTEST_SKIP() << "no sampler objects";
  SamplerDesc d;
  // Filter 9 mixes the two: linear magnification, nearest minification and no mipmaps.
  d.filter = 9;
  d.wrap_s = 3;
  d.wrap_t = 2;
  d.compare = 1;
  auto s = Adopt(static_cast<OGLSamplerState*>(rs_->CreateSamplerState(d)));
  const GLuint name = s->GetSamplerName();
  ASSERT_NE(name, 0u);
  ASSERT_TRUE(glIsSampler(name));
  GLint v = 0;
  glGetSamplerParameteriv(name, GL_TEXTURE_MAG_FILTER, &v);
  EXPECT_EQ(v, GL_LINEAR);
  glGetSamplerParameteriv(name, GL_TEXTURE_MIN_FILTER, &v);
  EXPECT_EQ(v, GL_NEAREST);
  glGetSamplerParameteriv(name, GL_TEXTURE_WRAP_S, &v);
  EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
  glGetSamplerParameteriv(name, GL_TEXTURE_WRAP_T, &v);
  EXPECT_EQ(v, GL_MIRRORED_REPEAT);
  glGetSamplerParameteriv(name, GL_TEXTURE_COMPARE_MODE, &v);
  EXPECT_EQ(v, GL_COMPARE_REF_TO_TEXTURE);
  glGetSamplerParameteriv(name, GL_TEXTURE_COMPARE_FUNC, &v);
  EXPECT_EQ(v, GL_LESS);

  // Never and always turn no comparison on.
  for (uint32_t code : {0u, 7u}) {
    SamplerDesc plain;
    plain.compare = code;
    auto p = Adopt(static_cast<OGLSamplerState*>(rs_->CreateSamplerState(plain)));
    EXPECT_FALSE(p->IsCompareEnabled());
    glGetSamplerParameteriv(p->GetSamplerName(), GL_TEXTURE_COMPARE_MODE, &v);
    EXPECT_EQ(v, GL_NONE) << code;
  }

  // Releasing the state deletes the GL sampler.
  s.Reset();
  EXPECT_FALSE(glIsSampler(name));

  // With sampler objects disabled the state has none.
  rs_->Textures().SetSamplerObjectsEnabled(false);
  // The same description as before; only the switch decides that no GL name is made.
  auto no_object = Adopt(static_cast<OGLSamplerState*>(rs_->CreateSamplerState(d)));
  EXPECT_EQ(no_object->GetSamplerName(), 0u);
}

TEST_F(GlRenderStatesTest, SamplerAnisotropyIsClampedToTheDevice) {
  const int32_t max = rs_->GetParameter().m_maxAnisotropy;
  ASSERT_GE(max, 1);
  struct Case {
    uint32_t requested;
    float applied;
  };
  // The applied value stays between 1 and the device's maximum. With a maximum of 16, a request of
  // 0 applies 1 and a request of 23 applies 16, while the descriptor still says 23.
  const Case cases[] = {{0, 1.0f},
                        {1, 1.0f},
                        {static_cast<uint32_t>(max), static_cast<float>(max)},
                        {static_cast<uint32_t>(max) + 7, static_cast<float>(max)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    SamplerDesc d;
    d.max_anisotropy = c.requested;
    auto s = Adopt(static_cast<OGLSamplerState*>(rs_->CreateSamplerState(d)));
    EXPECT_FLOAT_EQ(s->GetAnisotropy(), c.applied);
    // The descriptor stays as requested (the render manager finds the state by it).
    EXPECT_EQ(s->GetDesc().max_anisotropy, c.requested);
    // The query needs both a sampler object and the extension; without them it would raise a GL
    // error that TearDown reports.
    if (s->GetSamplerName() != 0 && rs_->HasExtension("GL_EXT_texture_filter_anisotropic")) {
      GLfloat v = 0.0f;
      glGetSamplerParameterfv(s->GetSamplerName(), 0x84FE, &v);
      EXPECT_FLOAT_EQ(v, c.applied);
    }
  }
}

TEST_F(GlRenderStatesTest, SamplerWritesIntoTheBoundTexture) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  // The sampler writes to whatever texture is bound to the target, so this binding has to stay for
  // the rest of the test.
  glBindTexture(GL_TEXTURE_2D, tex);
  auto read = [](GLenum pname) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, pname, &v);
    return v;
  };
  SamplerDesc a;
  a.filter = 8;
  a.wrap_s = 3;
  a.wrap_t = 3;
  OGLSamplerState first(nullptr, a);
  first.ApplyToTexture(GL_TEXTURE_2D);
  EXPECT_EQ(read(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(read(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(read(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(read(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);

  // Only what differs from the previous sampler is written: a parameter the
  // two share keeps whatever the texture holds.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  SamplerDesc b = a;
  b.filter = 11;
  b.wrap_s = 2;
  OGLSamplerState second(nullptr, b);
  // The first argument is the sampler the texture was last given; the diff is taken against its
  // description and not against the texture.
  second.ApplyDiffToTexture(&first, GL_TEXTURE_2D);
  EXPECT_EQ(read(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  EXPECT_EQ(read(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(read(GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
  EXPECT_EQ(read(GL_TEXTURE_WRAP_T), GL_REPEAT);

  if (rs_->GetVersion() == kRenderSystemGLES3) {
    // From a comparing sampler to a plain one the comparison goes off.
    SamplerDesc cmp = b;
    // Compare code 4 maps to 518, which is GL_GEQUAL.
    cmp.compare = 4;
    OGLSamplerState comparing(nullptr, cmp);
    comparing.ApplyDiffToTexture(&second, GL_TEXTURE_2D);
    EXPECT_EQ(read(GL_TEXTURE_COMPARE_MODE), GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_EQ(read(GL_TEXTURE_COMPARE_FUNC), GL_GEQUAL);
    // The same pair the other way round: the plain sampler has to switch the mode off itself, or
    // the texture would go on comparing.
    second.ApplyDiffToTexture(&comparing, GL_TEXTURE_2D);
    EXPECT_EQ(read(GL_TEXTURE_COMPARE_MODE), GL_NONE);
  }
  glDeleteTextures(1, &tex);
}

}  // namespace
}  // namespace vitrel
