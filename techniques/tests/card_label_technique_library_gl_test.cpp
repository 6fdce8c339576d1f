// The card and label techniques on a headless OpenGL ES 3 context, with the
// renderer library installed before them as a view's framework does: every
// technique links with the attributes, uniforms and samplers its callers
// set, and the pixel stages read back against the CPU ports of
// techniques/tests/card_label_formulas.h (within 1/255 of RGBA8).
#include <GLES3/gl3.h>
#include <math.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_manager.h"
#include "techniques/card_label_technique_library.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/card_label_formulas.h"
#include "techniques/tests/card_label_interfaces.h"
#include "techniques/tests/technique_gl_test_support.h"

namespace vitrel {
namespace {

using card_label_test::ClTechnique;
using card_label_test::ClTechniques;
using card_label_test::Rgba;

constexpr int kClSize = 32;
constexpr float kClClear = 0.25f;
const float kClIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

using ClStream = gl_test::DrawStream;

int ClByte(double v) { return static_cast<int>(lround(card_label_test::Clamp01(v) * 255.0)); }

// The texture coordinate of pixel centre `i` on a quad whose coordinate runs
// from `a` to `b` across the target.
double ClCentre(int i, double a = 0.0, double b = 1.0) { return a + (b - a) * (i + 0.5) / kClSize; }

class CardLabelGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kClSize, &rs_));
    rm_ = rs_->GetRenderManager();
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateRendererTechniqueLibrary()));
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateCardLabelTechniqueLibrary()));
    glGenTextures(1, &target_);
    glBindTexture(GL_TEXTURE_2D, target_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kClSize, kClSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glGenBuffers(1, &buffer_);
  }
  void TearDown() override {
    glDeleteBuffers(1, &buffer_);
    gl_test::CloseRendererTechniqueTarget(&rs_, target_, fbo_, textures_);
  }

  GLuint Use(uint64_t id) {
    program_ = gl_test::TechniqueProgramName(rm_, id);
    if (program_ != 0) glUseProgram(program_);
    return program_;
  }
  GLint Location(const char* name) {
    const GLint location = glGetUniformLocation(program_, name);
    EXPECT_GE(location, 0) << name;
    return location;
  }
  void Mat4(const char* name, const float* m) { glUniformMatrix4fv(Location(name), 1, GL_FALSE, m); }
  void Vec4(const char* name, float x, float y, float z, float w) { glUniform4f(Location(name), x, y, z, w); }
  void Vec4(const char* name, const Rgba& c) {
    Vec4(name, static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a));
  }
  void Vec2(const char* name, float x, float y) { glUniform2f(Location(name), x, y); }
  void Float(const char* name, float v) { glUniform1f(Location(name), v); }
  void Int(const char* name, int v) { glUniform1i(Location(name), v); }
  // A value for an attribute the draw does not stream.
  void Attrib(const char* name, float x, float y = 0, float z = 0, float w = 1) {
    const GLint location = glGetAttribLocation(program_, name);
    ASSERT_GE(location, 0) << name;
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttrib4f(static_cast<GLuint>(location), x, y, z, w);
  }
  void Attrib(const char* name, const Rgba& c) {
    Attrib(name, static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a));
  }

  // A `w` x `h` texture on `unit` for `sampler`, clamped; bytes (RGBA8,
  // linear or nearest) or floats (RGBA32F, nearest: the exact values).
  void BindTexture(const char* sampler, int unit, bool linear) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    Int(sampler, unit);
  }
  void ByteTexture(const char* sampler, int unit, int w, int h, const std::vector<uint8_t>& rgba, bool linear) {
    BindTexture(sampler, unit, linear);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  void FloatTexture(const char* sampler, int unit, int w, int h, const std::vector<float>& rgba) {
    BindTexture(sampler, unit, false);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, rgba.data());
  }
  // One texel of the given value, as floats.
  void ConstantTexture(const char* sampler, int unit, float r, float g, float b, float a) {
    FloatTexture(sampler, unit, 1, 1, {r, g, b, a});
  }

  // Clears the target to kClClear and draws the streams as a strip.
  void Draw(const std::vector<ClStream>& streams) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, kClSize, kClSize);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(kClClear, kClClear, kClClear, kClClear);
    glClear(GL_COLOR_BUFFER_BIT);
    gl_test::DrawStreams(program_, buffer_, streams, GL_TRIANGLE_STRIP);
    pixels_.assign(static_cast<size_t>(kClSize) * kClSize * 4, 0);
    glReadPixels(0, 0, kClSize, kClSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  }
  // The full-target quad: `position` with 2 or 3 components, `texcoord`
  // running from (u0, v0) at the lower left to (u1, v1) at the upper right.
  static std::vector<ClStream> Quad(int position_components, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    ClStream position{"position", position_components, {}};
    ClStream texcoord{"texcoord", 2, {}};
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& c : corners) {
      position.values.insert(position.values.end(), {c[0], c[1]});
      if (position_components == 3) position.values.push_back(0.0f);
      texcoord.values.insert(texcoord.values.end(), {c[0] < 0 ? u0 : u1, c[1] < 0 ? v0 : v1});
    }
    return {position, texcoord};
  }
  // Adds a per-vertex stream to a quad (corner order as Quad's).
  static void AddStream(std::vector<ClStream>* quad, const char* name, int components,
                        const std::vector<float>& per_corner) {
    quad->push_back(ClStream{name, components, per_corner});
  }

  const uint8_t* Pixel(int x, int y) const { return &pixels_[(static_cast<size_t>(y) * kClSize + x) * 4]; }
  // Expects pixel (x, y) to hold `want` (drawn) or the clear value.
  void ExpectPixel(int x, int y, bool drawn, const Rgba& want, int tolerance = 1) const {
    const uint8_t* p = Pixel(x, y);
    const Rgba clear = {kClClear, kClClear, kClClear, kClClear};
    const Rgba& w = drawn ? want : clear;
    const int expected[4] = {ClByte(w.r), ClByte(w.g), ClByte(w.b), ClByte(w.a)};
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(p[c], expected[c], tolerance)
          << "pixel " << x << "," << y << " channel " << c << (drawn ? " (drawn)" : " (discarded)");
    }
  }
  void ExpectEveryPixel(bool drawn, const Rgba& want) const {
    for (int y = 0; y < kClSize; ++y) {
      for (int x = 0; x < kClSize; ++x) ExpectPixel(x, y, drawn, want);
    }
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
  GLuint program_ = 0;
  GLuint target_ = 0;
  GLuint fbo_ = 0;
  GLuint buffer_ = 0;
  std::vector<GLuint> textures_;
  std::vector<uint8_t> pixels_;
};

// --- interfaces ---------------------------------------------------------------------------

GLenum ClGlAttributeType(int components) {
  switch (components) {
    case 1:
      return GL_FLOAT;
    case 2:
      return GL_FLOAT_VEC2;
    case 3:
      return GL_FLOAT_VEC3;
    default:
      return GL_FLOAT_VEC4;
  }
}

GLenum ClGlUniformType(int type) {
  switch (type) {
    case kShaderParamFloat:
      return GL_FLOAT;
    case kShaderParamVec2:
      return GL_FLOAT_VEC2;
    case kShaderParamVec4:
      return GL_FLOAT_VEC4;
    case kShaderParamInt:
      return GL_INT;
    case kShaderParamMat4:
      return GL_FLOAT_MAT4;
    default:
      return 0;
  }
}

// Every technique links at level 3; its active attributes sit at the
// locations of the layout with the layout's component counts, and its
// active uniforms are exactly the own-block members (of their types) and
// the samplers of its texture slots: nothing a caller cannot set.
TEST_F(CardLabelGlTest, EveryTechniqueLinksWithTheInterfaceItsCallersSet) {
  for (const ClTechnique& want : ClTechniques()) {
    SCOPED_TRACE(want.name);
    const GLuint program = gl_test::TechniqueProgramName(rm_, *want.id);
    ASSERT_NE(program, 0u);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    EXPECT_EQ(status, GL_TRUE);

    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    EXPECT_EQ(count, static_cast<GLint>(want.vertex.attributes.size()));
    std::map<std::string, GLenum> attributes;
    for (GLint i = 0; i < count; ++i) {
      char name[64] = {};
      GLint size = 0;
      GLenum type = 0;
      glGetActiveAttrib(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
      attributes[name] = type;
    }
    for (const card_label_test::ClAttribute& a : want.vertex.attributes) {
      SCOPED_TRACE(a.name);
      EXPECT_EQ(glGetAttribLocation(program, a.name), a.location);
      EXPECT_EQ(attributes[a.name], ClGlAttributeType(a.components));
    }

    std::map<std::string, GLenum> expected;
    for (const card_label_test::ClStage* stage : {&want.vertex, &want.pixel}) {
      for (const card_label_test::ClMember& m : stage->members) expected[m.name] = ClGlUniformType(m.type);
      for (const char* sampler : stage->samplers) expected[sampler] = GL_SAMPLER_2D;
    }
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    std::map<std::string, GLenum> uniforms;
    for (GLint i = 0; i < count; ++i) {
      char name[64] = {};
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
      EXPECT_EQ(size, 1) << name;
      uniforms[name] = type;
    }
    EXPECT_EQ(uniforms, expected);
  }
}

// --- TECH_CARD_SHAPE ---------------------------------------------------------------------------

class CardShapeGlTest : public CardLabelGlTest {
 protected:
  const Rgba from_ = {0.9, 0.2, 0.1, 1.0};
  const Rgba to_ = {0.1, 0.3, 0.8, 0.6};

  void UseShape(float mode, const float rect[4], const float param[2], const float aa[2]) {
    ASSERT_NE(Use(card_label_tech::TECH_CARD_SHAPE), 0u);
    Mat4("g_mvpMatrix", kClIdentity);
    Vec4("u_rect", rect[0], rect[1], rect[2], rect[3]);
    Vec4("u_colorFrom", from_);
    Vec4("u_colorTo", to_);
    Float("u_colorMode", mode);
    Vec2("param", param[0], param[1]);
    Vec2("aa", aa[0], aa[1]);
  }
};

// Fill (texture coordinates above 5) in every colour mode over the quad's
// own rectangle: the modes are thresholds, 0.98 is flat, 0.99 the first
// gradient. The per-vertex factor is linear over the quad, so each pixel
// holds mix(to, from, f) of its centre. A rectangle without height divides
// by a floor, not by zero.
TEST_F(CardShapeGlTest, ColourModesAreThresholdsAndFillNeverDiscards) {
  const float full[4] = {-1, -1, 2, 2};
  const float flat_rect[4] = {-1, -1, 2, 0};
  const struct {
    float mode;
    const float* rect;
    int axis;  // 0 flat, 1 up, 2 down, 3 right, 4 left
  } cases[] = {{0.0f, full, 0},  {0.98f, full, 0}, {0.99f, full, 1},     {1.5f, full, 1},
               {1.98f, full, 1}, {1.99f, full, 2}, {2.99f, full, 3},     {3.98f, full, 3},
               {3.99f, full, 4}, {7.0f, full, 4},  {0.99f, flat_rect, 1}};
  const float param[2] = {1, 0};
  const float aa[2] = {1, 2};  // any stroke pixel would be discarded
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_NO_FATAL_FAILURE(UseShape(c.mode, c.rect, param, aa));
    Draw(Quad(3, 5.01f, 5.01f, 100.0f, 100.0f));
    for (int y = 0; y < kClSize; ++y) {
      for (int x = 0; x < kClSize; ++x) {
        const double px = ClCentre(x, -1, 1), py = ClCentre(y, -1, 1);
        const double f = c.axis == 0   ? 1.0
                         : c.axis == 1 ? (py + 1) / 2
                         : c.axis == 2 ? (1 - py) / 2
                         : c.axis == 3 ? (px + 1) / 2
                                       : (1 - px) / 2;
        ExpectPixel(x, y, true, card_label_test::Mix(to_, from_, f));
      }
    }
  }
}

// Strokes: alpha from the distance to the stroke's middle (u) and its
// length (v), discarded below aa.y; opacity and brightness applied after.
TEST_F(CardShapeGlTest, StrokeAlphaAndDiscardFollowTheTextureCoordinates) {
  const float rect[4] = {-1, -1, 2, 2};
  const struct {
    float param[2];
    float aa[2];
    float v1;
  } cases[] = {{{1, 0}, {3, 0.3f}, 1.5f}, {{0.5f, 0.1f}, {1.5f, 0.05f}, 1.0f}, {{1, 0}, {8, 0.999f}, 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aa[0]);
    ASSERT_NO_FATAL_FAILURE(UseShape(0.0f, rect, c.param, c.aa));
    Draw(Quad(3, 0, 0, 1, c.v1));
    const double param[2] = {c.param[0], c.param[1]};
    const double aa[2] = {c.aa[0], c.aa[1]};
    int discarded = 0;
    for (int y = 0; y < kClSize; ++y) {
      for (int x = 0; x < kClSize; ++x) {
        Rgba want = {};
        const bool drawn = card_label_test::CardShapePixel(from_, ClCentre(x), ClCentre(y, 0, c.v1), param, aa, &want);
        discarded += drawn ? 0 : 1;
        ExpectPixel(x, y, drawn, want);
      }
    }
    EXPECT_GT(discarded, 0);
  }
}

// --- TECH_SDF_CHAR -----------------------------------------------------------------------------

class SdfCharGlTest : public CardLabelGlTest {
 protected:
  const Rgba color_ = {0.8, 0.4, 0.2, 0.5};
  const Rgba bcolor_ = {0.1, 0.6, 0.9, 0.75};

  // The quad with the glyph's per-vertex values given as constants.
  void DrawGlyph(float w, float size, float halo) {
    Mat4("g_mvpMatrix", kClIdentity);
    Attrib("color", color_);
    Attrib("bcolor", bcolor_);
    Attrib("sdfparam", w, size, halo, 0);
    Draw(Quad(3));
  }
};

// One distance everywhere (a float texel, so the value is exact): the
// discard threshold, the halo threshold, the halo edge at 48 px and at
// another size, and the premultiplied output.
TEST_F(SdfCharGlTest, ThresholdsHaloEdgeAndPremultipliedOutput) {
  const struct {
    const char* what;
    float d, w, size, halo;
    double alpha;  // expected output alpha; < 0: check against the port only
  } cases[] = {
      {"just below the discard threshold", 0.0499f, 0.5f, 48, 0, -1},
      {"at the discard threshold", 0.05f, 0.5f, 48, 0, -1},
      {"zero distance", 0.0f, 0.5f, 48, 0, -1},
      // d at the edge a halo of 0.0011 would have: with 0.001 nothing.
      {"halo width 0.001 draws no halo", 0.49993125f, 0.0f, 48, 0.001f, 0.0},
      {"halo width 0.0011 draws one", 0.49993125f, 0.0f, 48, 0.0011f, 0.5 * 0.75},
      // At 48 px a halo h puts its edge at 0.5 - h / 16 (halo alpha 0.5).
      {"halo 1 at 48 px", 0.4375f, 0.0f, 48, 1.0f, 0.5 * 0.75},
      {"halo 2 at 48 px", 0.375f, 0.0f, 48, 2.0f, 0.5 * 0.75},
      {"halo 4 at 48 px", 0.25f, 0.0f, 48, 4.0f, 0.5 * 0.75},
      // At 24 px the same halo reaches twice as far: 0.5 - h / 8.
      {"halo 1 at 24 px", 0.375f, 0.0f, 24, 1.0f, 0.5 * 0.75},
      {"halo and fill overlap", 0.52f, 0.5f, 32, 1.5f, -1},
      // Inside the glyph: the fill alone, premultiplied.
      {"deep inside", 0.9f, 0.5f, 48, 0, 0.5},
      {"on the outline", 0.5f, 0.5f, 48, 0, 0.5 * 0.5},
  };
  ASSERT_NE(Use(card_label_tech::TECH_SDF_CHAR), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConstantTexture("g_texSampler", 0, c.d, 0, 0, 1);
    DrawGlyph(c.w, c.size, c.halo);
    Rgba want = {};
    const bool drawn = card_label_test::SdfCharPixel(c.d, color_, bcolor_, c.w, c.size, c.halo, &want);
    EXPECT_EQ(drawn, c.d >= 0.05f);
    if (c.alpha >= 0) {
      EXPECT_NEAR(want.a, c.alpha, 1e-3);
    }
    ExpectEveryPixel(drawn, want);
  }
  // Premultiplied: a solid glyph pixel is colour x alpha.
  ConstantTexture("g_texSampler", 0, 0.9f, 0, 0, 1);
  DrawGlyph(0.5f, 48, 0);
  ExpectPixel(3, 3, true, {0.4, 0.2, 0.1, 0.5});
  // A font size of 0 with a halo divides by a floor, not by zero: a finite
  // result, as the port computes it.
  ConstantTexture("g_texSampler", 0, 0.6f, 0, 0, 1);
  DrawGlyph(0.5f, 0, 1.0f);
  Rgba want = {};
  ASSERT_TRUE(card_label_test::SdfCharPixel(0.6, color_, bcolor_, 0.5, 0, 1.0, &want));
  ExpectEveryPixel(true, want);
}

// The fixture atlas: an analytic disc of radius 9 texels whose distance is
// 0.5 on the circle and changes by 1/16 a texel, sampled texel for pixel.
// Every pixel of the glyph drawn at three sizes and halos matches the port,
// discards included.
TEST_F(SdfCharGlTest, AnalyticDiscMatchesThePortEverywhere) {
  std::vector<float> atlas;
  std::vector<double> distance;
  for (int y = 0; y < kClSize; ++y) {
    for (int x = 0; x < kClSize; ++x) {
      const double r = hypot(x + 0.5 - 16.0, y + 0.5 - 16.0);
      const float d = static_cast<float>(card_label_test::Clamp01(0.5 + (9.0 - r) / 16.0));
      distance.push_back(d);
      atlas.insert(atlas.end(), {d, 0, 0, 1});
    }
  }
  ASSERT_NE(Use(card_label_tech::TECH_SDF_CHAR), 0u);
  FloatTexture("g_texSampler", 0, kClSize, kClSize, atlas);
  const struct { float w, size, halo; } cases[] = {{0.5f, 48, 0}, {0.5f, 48, 2.0f}, {0.3f, 20, 1.0f}, {0.5f, 96, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    DrawGlyph(c.w, c.size, c.halo);
    int drawn_count = 0, discarded_count = 0;
    for (int y = 0; y < kClSize; ++y) {
      for (int x = 0; x < kClSize; ++x) {
        Rgba want = {};
        const bool drawn = card_label_test::SdfCharPixel(distance[static_cast<size_t>(y) * kClSize + x], color_,
                                                         bcolor_, c.w, c.size, c.halo, &want);
        (drawn ? drawn_count : discarded_count)++;
        ExpectPixel(x, y, drawn, want);
      }
    }
    EXPECT_GT(drawn_count, 0);
    EXPECT_GT(discarded_count, 0);
  }
}

// --- TECH_SDF_CHAR_WITH_ICON -------------------------------------------------------------------

// Each type of the mixed batch: the gradient rectangle and the icon in clip
// space (the matrix, a half-size scale here, is not applied), glyphs of the
// six pages through the matrix, types rounded half up, and types outside
// -1..6 discarded.
TEST_F(CardLabelGlTest, MixedBatchDrawsEachTypeItsOwnWay) {
  ASSERT_NE(Use(card_label_tech::TECH_SDF_CHAR_WITH_ICON), 0u);
  const float half[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Mat4("g_mvpMatrix", half);
  // The icon, then six pages of distinct distances (page 6 holds 0).
  ConstantTexture("g_iconSampler", 0, 0.6f, 0.8f, 1.0f, 1.0f);
  const float pages[6] = {0.55f, 0.45f, 0.6f, 0.3f, 0.52f, 0.0f};
  const char* samplers[6] = {"g_texSampler1", "g_texSampler2", "g_texSampler3",
                             "g_texSampler4", "g_texSampler5", "g_texSampler6"};
  for (int i = 0; i < 6; ++i) ConstantTexture(samplers[i], i + 1, pages[i], 0, 0, 1);
  const Rgba color = {0.9, 0.5, 0.1, 0.8};
  const Rgba bcolor = {0.2, 0.4, 1.0, 0.5};
  Attrib("color", color);
  Attrib("bcolor", bcolor);
  const double glyph_sdf[4] = {32, 40, 1.5, 0.5};
  const double glyph_weight[2] = {0.5, 0.4};

  const struct {
    float type;
    int kind;  // -1 rectangle, 0 icon, 1-6 page, 9 discarded
  } cases[] = {{-1, -1}, {-1.4f, -1}, {0, 0}, {0.49f, 0}, {0.5f, 1}, {1, 1}, {2, 2},  {3, 3},
               {4, 4},   {5, 5},      {6, 6}, {6.49f, 6}, {6.5f, 9}, {7, 9}, {-2, 9}, {-1.6f, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Attrib("type", c.type);
    Attrib("weightparam", c.kind == -1 ? 0.99f : static_cast<float>(glyph_weight[0]),
           static_cast<float>(glyph_weight[1]));
    if (c.kind == -1) {
      Attrib("sdfparam", -1, -1, 2, 2);  // the rectangle: bottom to top
    } else if (c.kind == 0) {
      Attrib("sdfparam", 1, 0.5f, 0.25f, 0.5f);  // the icon's multiplier
    } else {
      Attrib("sdfparam", 32, 40, 1.5f, 0.5f);
    }
    Draw(Quad(3));
    for (int y = 0; y < kClSize; ++y) {
      for (int x = 0; x < kClSize; ++x) {
        // Glyphs cover the middle half only.
        const bool inside = x >= kClSize / 4 && x < 3 * kClSize / 4 && y >= kClSize / 4 && y < 3 * kClSize / 4;
        Rgba want = {};
        bool drawn = true;
        if (c.kind == -1) {
          want = card_label_test::Mix(bcolor, color, (ClCentre(y, -1, 1) + 1) / 2);
        } else if (c.kind == 0) {
          want = {0.6, 0.4, 0.25, 0.5};
        } else if (c.kind <= 6) {
          drawn = inside;
          want = card_label_test::IconGlyphPixel(pages[c.kind - 1], color, bcolor, glyph_sdf, glyph_weight);
        } else {
          drawn = false;
        }
        ExpectPixel(x, y, drawn, want);
      }
    }
  }
}

// The icon's multiplied alpha: exactly 0.05 is drawn, below it discarded;
// a glyph at distance 0 is drawn.
TEST_F(CardLabelGlTest, MixedBatchIconAlphaThreshold) {
  ASSERT_NE(Use(card_label_tech::TECH_SDF_CHAR_WITH_ICON), 0u);
  Mat4("g_mvpMatrix", kClIdentity);
  Attrib("color", 1, 1, 1, 1);
  Attrib("bcolor", 0, 0, 0, 0);
  Attrib("weightparam", 0.5f, 0.0f);
  ConstantTexture("g_iconSampler", 0, 1, 1, 1, 1);
  Attrib("type", 0);
  for (float alpha : {0.05f, 0.0499f}) {
    SCOPED_TRACE(alpha);
    Attrib("sdfparam", 1, 1, 1, alpha);
    Draw(Quad(3));
    ExpectEveryPixel(alpha >= 0.05f, {1, 1, 1, alpha});
  }
  ConstantTexture("g_texSampler1", 1, 0, 0, 0, 1);
  Attrib("type", 1);
  Attrib("sdfparam", 48, 48, 0, 1);
  Draw(Quad(3));
  ExpectEveryPixel(true, {0, 0, 0, 0});
}

// --- TECH_NEWLABELBATCH ------------------------------------------------------------------------

// The mask alpha: 2/255 discarded, 3/255 drawn, exactly 0.01 discarded;
// the output is the vertex colour premultiplied by mask x alpha.
TEST_F(CardLabelGlTest, LabelBatchMaskThresholdAndPremultipliedOutput) {
  ASSERT_NE(Use(card_label_tech::TECH_NEWLABELBATCH), 0u);
  Mat4("g_mvpMatrix", kClIdentity);
  const Rgba color = {0.6, 0.4, 0.2, 0.5};
  const struct {
    bool bytes;
    float alpha;
  } cases[] = {{true, 2 / 255.0f}, {true, 3 / 255.0f}, {true, 200 / 255.0f}, {true, 1.0f},
               {false, 0.01f},     {false, 0.0101f},   {false, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha * 255);
    if (c.bytes) {
      ByteTexture("g_texSampler", 0, 1, 1, {255, 255, 255, static_cast<uint8_t>(lround(c.alpha * 255))}, false);
    } else {
      ConstantTexture("g_texSampler", 0, 1, 1, 1, c.alpha);
    }
    std::vector<ClStream> quad = Quad(3);
    std::vector<float> colors;
    for (int i = 0; i < 4; ++i) colors.insert(colors.end(), {0.6f, 0.4f, 0.2f, 0.5f});
    AddStream(&quad, "color", 4, colors);
    Draw(quad);
    Rgba want = {};
    const bool drawn = card_label_test::LabelBatchPixel(c.alpha, color, &want);
    EXPECT_EQ(drawn, c.alpha > 0.0100001f);
    ExpectEveryPixel(drawn, want);
  }
}

// --- TECH_CARD_IMAGE and TECH_CARD_IMAGE_BATCH ---------------------------------------------

TEST_F(CardLabelGlTest, CardImageTintsOrModulatesAndDiscardsOnRequest) {
  ASSERT_NE(Use(card_label_tech::TECH_CARD_IMAGE), 0u);
  Mat4("g_mvpMatrix", kClIdentity);
  const Rgba texel = {0.8, 0.6, 0.4, 0.5};
  ConstantTexture("g_texSampler", 0, 0.8f, 0.6f, 0.4f, 0.5f);
  const struct {
    Rgba color;
    float mode, blend_alpha;
    int is_discard;
    float discard_alpha;
  } cases[] = {
      {{0.5, 0.5, 1.0, 1.0}, 0, 1, 0, 0},         // modulate
      {{2.0, 0.5, -1.0, 1.5}, 0, 1, 0, 0},        // modulate by the clamped colour
      {{0.0, 1.0, 0.0, 0.25}, 1, 0.6f, 0, 0},     // tint a quarter toward green
      {{0.0, 1.0, 0.0, 0.25}, 0.5f, 0.6f, 0, 0},  // mode 0.5 still modulates
      {{1, 1, 1, 1}, 0, 1, 1, 0.5f},              // alpha equal to the threshold: drawn
      {{1, 1, 1, 1}, 0, 1, 1, 0.51f},             // below: discarded
      {{1, 1, 1, 1}, 0, 1, 0, 0.51f},             // not asked: drawn
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Vec4("u_color", c.color);
    Float("g_blendMode", c.mode);
    Float("g_blendAlpha", c.blend_alpha);
    Int("u_isDiscard", c.is_discard);
    Float("u_discardAlpha", c.discard_alpha);
    Draw(Quad(3));
    Rgba want = {};
    const bool drawn =
        card_label_test::CardImagePixel(texel, c.color, c.mode, c.blend_alpha, c.is_discard, c.discard_alpha, &want);
    ExpectEveryPixel(drawn, want);
  }
}

TEST_F(CardLabelGlTest, CardImageBatchTakesItsValuesPerVertexInClipSpace) {
  ASSERT_NE(Use(card_label_tech::TECH_CARD_IMAGE_BATCH), 0u);
  const Rgba texel = {0.8, 0.6, 0.4, 0.5};
  ConstantTexture("g_texSampler", 0, 0.8f, 0.6f, 0.4f, 0.5f);
  const struct {
    Rgba color;
    float mode, blend_alpha;
  } cases[] = {
      {{0.5, 1.0, 0.5, 1.0}, 0, 1},     // modulate
      {{1.0, 0.0, 0.0, 0.5}, 1, 0.8f},  // tint halfway to red, alpha 0.4
      {{1, 1, 1, 0.1f}, 0, 1},          // alpha 0.05: drawn
      {{1, 1, 1, 0.098f}, 0, 1},        // below 0.05: discarded
      {{0, 0, 0, 0}, 1, 0.099f},        // tinted alpha below 0.05: discarded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color.a);
    std::vector<ClStream> quad = Quad(3);
    std::vector<float> colors, modes, alphas;
    for (int i = 0; i < 4; ++i) {
      colors.insert(colors.end(), {static_cast<float>(c.color.r), static_cast<float>(c.color.g),
                                   static_cast<float>(c.color.b), static_cast<float>(c.color.a)});
      modes.push_back(c.mode);
      alphas.push_back(c.blend_alpha);
    }
    AddStream(&quad, "color", 4, colors);
    AddStream(&quad, "blendMode", 1, modes);
    AddStream(&quad, "blenAlpha", 1, alphas);
    Draw(quad);
    Rgba want = {};
    const bool drawn = card_label_test::CardImageBatchPixel(texel, c.color, c.mode, c.blend_alpha, &want);
    ExpectEveryPixel(drawn, want);
  }
}

// --- TECH_CARD_GLASS_BLUR and TECH_CARD_GLASS_BLUR_SCREEN ------------------------------------

// The blur keeps a constant image in both directions and with an unset
// resolution; an impulse spreads as three linear taps 4/3 texels apart.
TEST_F(CardLabelGlTest, GlassBlurKeepsAConstantImageAndSpreadsAnImpulse) {
  ASSERT_NE(Use(card_label_tech::TECH_CARD_GLASS_BLUR), 0u);
  std::vector<uint8_t> constant;
  for (int i = 0; i < kClSize * kClSize; ++i) constant.insert(constant.end(), {51, 102, 153, 204});
  ByteTexture("g_texSampler", 0, kClSize, kClSize, constant, true);
  const float directions[][2] = {{1, 0}, {0, 1}};
  for (const auto& dir : directions) {
    for (float resolution : {static_cast<float>(kClSize), 0.0f}) {
      SCOPED_TRACE(dir[0]);
      SCOPED_TRACE(resolution);
      Vec2("u_resolution", resolution, resolution);
      Vec2("u_direction", dir[0], dir[1]);
      Draw(Quad(2));
      ExpectEveryPixel(true, {0.2, 0.4, 0.6, 0.8});
    }
  }
  // No direction, no resolution: the centre tap three times.
  Vec2("u_resolution", 0, 0);
  Vec2("u_direction", 0, 0);
  Draw(Quad(2));
  ExpectEveryPixel(true, {0.2, 0.4, 0.6, 0.8});

  // A white line at texel 12 across the direction.
  constexpr int kLine = 12;
  for (int axis = 0; axis < 2; ++axis) {
    SCOPED_TRACE(axis);
    std::vector<uint8_t> line;
    for (int y = 0; y < kClSize; ++y) {
      for (int x = 0; x < kClSize; ++x) {
        const uint8_t v = (axis == 0 ? x : y) == kLine ? 255 : 0;
        line.insert(line.end(), {v, v, v, 255});
      }
    }
    ByteTexture("g_texSampler", 0, kClSize, kClSize, line, true);
    Vec2("u_resolution", kClSize, kClSize);
    Vec2("u_direction", axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f);
    Draw(Quad(2));
    // Linear filtering at texel-space position t (texel centres at i + 0.5).
    auto sample = [](double t) {
      const double s = t - 0.5;
      const int i0 = static_cast<int>(floor(s));
      const double f = s - i0;
      auto at = [](int i) { return std::min(std::max(i, 0), kClSize - 1) == kLine ? 1.0 : 0.0; };
      return at(i0) * (1 - f) + at(i0 + 1) * f;
    };
    for (int i = 0; i < kClSize; ++i) {
      const double t = i + 0.5;
      const double v = card_label_test::kGlassBlurCentre * sample(t) +
                       card_label_test::kGlassBlurSide * sample(t + card_label_test::kGlassBlurOffset) +
                       card_label_test::kGlassBlurSide * sample(t - card_label_test::kGlassBlurOffset);
      const int x = axis == 0 ? i : 5, y = axis == 0 ? 5 : i;
      ExpectPixel(x, y, true, {v, v, v, 1.0});
    }
  }
}

// The screen copy reads the blurred target at (uv + offset) x ratio.
TEST_F(CardLabelGlTest, GlassBlurScreenCopyPlacesASubRectangle) {
  ASSERT_NE(Use(card_label_tech::TECH_CARD_GLASS_BLUR_SCREEN), 0u);
  Mat4("g_mvpMatrix", kClIdentity);
  // Texel (x, y) holds x / 31 in red and y / 31 in green.
  std::vector<float> texels;
  for (int y = 0; y < kClSize; ++y) {
    for (int x = 0; x < kClSize; ++x) texels.insert(texels.end(), {x / 31.0f, y / 31.0f, 0, 1});
  }
  FloatTexture("g_texSampler", 0, kClSize, kClSize, texels);
  Vec2("g_offset", 0.25f, 0.125f);
  Vec2("g_ratio", 0.5f, 0.75f);
  Draw(Quad(2));
  for (int y = 0; y < kClSize; ++y) {
    for (int x = 0; x < kClSize; ++x) {
      const int tx = static_cast<int>(floor((ClCentre(x) + 0.25) * 0.5 * kClSize));
      const int ty = static_cast<int>(floor((ClCentre(y) + 0.125) * 0.75 * kClSize));
      ExpectPixel(x, y, true, {tx / 31.0, ty / 31.0, 0, 1});
    }
  }
}

}  // namespace
}  // namespace vitrel
