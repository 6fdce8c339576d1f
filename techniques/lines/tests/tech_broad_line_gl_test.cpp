// The 3D broad-line techniques drawn on a headless OpenGL ES 3 context: each
// technique is built by the renderer library, then its linked program draws
// a strip under an orthographic matrix (one model unit per pixel) and the
// pixels read back are compared with the line formulas computed here.
#include <GLES3/gl3.h>
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "techniques/lines/tech_broad_line.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/technique_gl_test_support.h"

namespace vitrel {
namespace {

constexpr int kBlSize = 32;

// Column-major orthographic matrix mapping [0, 32] x [0, 32] model units to
// the viewport, z unchanged.
const float kBlOrtho[16] = {2.0f / kBlSize, 0, 0, 0, 0, 2.0f / kBlSize, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};

class BroadLineGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenRendererTechniqueTarget(&egl_, kBlSize, &rs_, &color_, &fbo_));
    rm_ = rs_->GetRenderManager();
    glGenBuffers(kStreams, buffers_);
    glGenTextures(1, &texture_);
  }
  void TearDown() override {
    for (GLuint i = 0; i < kStreams; ++i) glDisableVertexAttribArray(i);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(kStreams, buffers_);
    glDeleteTextures(1, &texture_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &color_);
    rs_->Destroy();
    rs_.Reset();
  }

  // The linked program of technique `id`, made current; 0 when none.
  GLuint Use(uint64_t id) {
    program_ = gl_test::TechniqueProgramName(rm_, id);
    if (program_ == 0) return 0;
    glUseProgram(program_);
    for (GLuint i = 0; i < kStreams; ++i) {
      glDisableVertexAttribArray(i);
      glVertexAttrib4f(i, 1, 1, 1, 1);
    }
    SetMatrix("g_mvpMatrix", kBlOrtho);
    SetInt("g_texSampler", 0);
    return program_;
  }

  void SetMatrix(const char* name, const float* m) { glUniformMatrix4fv(Loc(name), 1, GL_FALSE, m); }
  void SetVec4(const char* name, float x, float y, float z, float w) { glUniform4f(Loc(name), x, y, z, w); }
  void SetFloat(const char* name, float v) { glUniform1f(Loc(name), v); }
  void SetInt(const char* name, int v) { glUniform1i(Loc(name), v); }
  GLint Loc(const char* name) { return glGetUniformLocation(program_, name); }

  // Per-vertex data of `components` floats a vertex at `location`.
  void Stream(GLuint location, int components, const std::vector<float>& data) {
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[location]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(location);
  }
  // The same value for every vertex at `location`.
  void Constant(GLuint location, float x, float y, float z, float w) {
    glDisableVertexAttribArray(location);
    glVertexAttrib4f(location, x, y, z, w);
  }

  // A horizontal strip from x = 0 to x = 32 along the centre line y = 16:
  // positions at location 0 and the offsets (0, +-n, nz) at `offset_loc`,
  // vertex order +0, -0, +32, -32 (a triangle strip).
  void Strip(GLuint offset_loc, float n, float nz = 0) {
    Stream(0, 3, {0, 16, 0, 0, 16, 0, 32, 16, 0, 32, 16, 0});
    Stream(offset_loc, 3, {0, n, nz, 0, -n, nz, 0, n, nz, 0, -n, nz});
  }

  void Draw() {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, kBlSize, kBlSize);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    pixels_.assign(kBlSize * kBlSize * 4, 0);
    glReadPixels(0, 0, kBlSize, kBlSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  }
  int Px(int x, int y, int channel) const { return pixels_[(y * kBlSize + x) * 4 + channel]; }
  // Rows of column `x` with any channel set.
  int CoveredRows(int x) const {
    int rows = 0;
    for (int y = 0; y < kBlSize; ++y) {
      rows += (Px(x, y, 0) | Px(x, y, 1) | Px(x, y, 2) | Px(x, y, 3)) != 0 ? 1 : 0;
    }
    return rows;
  }

  // Binds a texture of `w` x `h` RGBA8 texels (nearest, repeat) to unit 0.
  void Texture(int w, int h, const std::vector<uint8_t>& rgba) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    TextureParams();
  }
  // A 1 x 1 float texture holding exactly `rgba`.
  void FloatTexel(float r, float g, float b, float a) {
    const float texel[4] = {r, g, b, a};
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
    TextureParams();
  }
  void TextureParams() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  }
  // A 256 x 256 texture whose texel (s, t) is (t, s, 0, 255): red reads the
  // second coordinate, green the first.
  void CoordinateTexture() {
    std::vector<uint8_t> rgba(256 * 256 * 4);
    for (int t = 0; t < 256; ++t) {
      for (int s = 0; s < 256; ++s) {
        uint8_t* p = &rgba[(t * 256 + s) * 4];
        p[0] = static_cast<uint8_t>(t);
        p[1] = static_cast<uint8_t>(s);
        p[2] = 0;
        p[3] = 255;
      }
    }
    Texture(256, 256, rgba);
  }

  static constexpr GLuint kStreams = 5;
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
  GLuint fbo_ = 0, color_ = 0, texture_ = 0, program_ = 0;
  GLuint buffers_[kStreams] = {};
  std::vector<uint8_t> pixels_;
};

// The expansion of every vertex stage: a strip is 2 x w x |offset| model
// units wide; w = 0 or a zero offset collapses it. The traffic-band stage
// ignores the offset's z (a z of 2 x w would leave the clip volume) and
// widens by (1 + scaleEnd x g_widthParam.w); the double-offset stage adds
// both of its offsets times the one width.
TEST_F(BroadLineGlTest, StripWidthIsTwiceWidthTimesOffsetLength) {
  struct Case {
    const uint64_t* id;
    const char* name;
    float w, n;
    float end_scale;  // g_widthParam.w; scaleEnd is 1 (traffic band only)
    int rows;
  };
  const Case cases[] = {
      {&renderer_tech::TECH_BROADLINE_3D, "3D", 4, 1, 0, 8},
      {&renderer_tech::TECH_BROADLINE_3D, "3D normal 2", 4, 2, 0, 16},
      {&renderer_tech::TECH_BROADLINE_3D, "3D width 0", 0, 1, 0, 0},
      {&renderer_tech::TECH_BROADLINE_3D, "3D zero normal", 4, 0, 0, 0},
      {&renderer_tech::TECH_BROADLINE_3D_ANTIALIAS, "antialias", 2.5f, 2, 0, 10},
      {&renderer_tech::TECH_BROADLINE_3D_COLOR, "color", 3, 1, 0, 6},
      {&renderer_tech::TECH_BROADLINE_3D_ARRAY, "array", 3, 2, 0, 12},
      {&renderer_tech::TECH_BROADLINE_3D_ARRAY_COLOR, "array color", 5, 1, 0, 10},
      {&renderer_tech::TECH_BROADLINE_3D_BATCH, "batch", 2, 3, 0, 12},
      {&renderer_tech::TECH_BROADLINE_3D_COLOR_GRADIENT, "color gradient", 4, 1, 0, 8},
      {&renderer_tech::TECH_BROADLINE_3D_TEXTURE_GRADIENT, "texture gradient", 4, 1.5f, 0, 12},
      {&renderer_tech::TECH_BROADLINE_3D_TMC, "traffic band", 4, 1, 0, 8},
      {&renderer_tech::TECH_BROADLINE_3D_TMC, "traffic band end scale", 2, 1, 1, 8},
      {&renderer_tech::TECH_DOUBLE_OFFSET_BROADLINE, "double offset", 3, 2, 0, 12},
  };
  Texture(1, 1, {255, 255, 255, 255});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Use(*c.id), 0u);
    const bool tmc = *c.id == renderer_tech::TECH_BROADLINE_3D_TMC;
    const bool doubled = *c.id == renderer_tech::TECH_DOUBLE_OFFSET_BROADLINE;
    SetVec4("g_widthParam", c.w, 1, 0.5f, c.end_scale);
    SetFloat("g_widthScale", c.w);
    SetVec4("g_color", 1, 1, 1, 1);
    SetVec4("g_orvo_common_color", 1, 1, 1, 1);
    SetFloat("g_hdrExponent", 1);
    SetVec4("frag", 1, 0, 0, 0);
    SetVec4("g_gradient", 100, 200, 1, 0);
    Constant(2, 0.5f, 1, 1, 1);  // texcoord (0.5, 1): inside the stroke
    if (doubled) {
      // Half the offset in each of the two offsets.
      Stream(0, 3, {0, 16, 0, 0, 16, 0, 32, 16, 0, 32, 16, 0});
      const float h = c.n / 2;
      Stream(1, 3, {0, h, 0, 0, -h, 0, 0, h, 0, 0, -h, 0});
      Stream(2, 3, {0, h, 0, 0, -h, 0, 0, h, 0, 0, -h, 0});
      Constant(4, 0.5f, 0.5f, 0, 0);
    } else {
      Strip(1, c.n, tmc ? 2 * c.w : 0);
    }
    Draw();
    for (int x : {1, 16, 30}) EXPECT_EQ(CoveredRows(x), c.rows) << "column " << x;
  }
}

// Along-line texture coordinate of RENDERER_BORDLINE3D_VERT: texcoord.y x
// g_widthParam.y + g_widthParam.z, across-line texcoord.x unchanged; the
// pixel stage multiplies the texel by colour and exponent.
TEST_F(BroadLineGlTest, TexCoordScaleAndScrollAlongTheLine) {
  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D), 0u);
  CoordinateTexture();
  // Full-height strip; texcoord (0, 0) .. (1, 1) from the top-left edge.
  Strip(1, 1);
  Stream(2, 2, {0, 0, 1, 0, 0, 1, 1, 1});
  SetVec4("g_orvo_common_color", 1, 1, 1, 1);
  SetFloat("g_hdrExponent", 1);
  struct Case {
    float scale, scroll;
  };
  for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{1, 0.25f}, Case{2, 0.375f}}) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " scroll " << c.scroll);
    SetVec4("g_widthParam", 16, c.scale, c.scroll, 0);
    Draw();
    for (int x = 0; x < kBlSize; x += 3) {
      for (int y : {2, 17, 29}) {
        const double along = ((x + 0.5) / kBlSize) * c.scale + c.scroll;
        const double across = 1.0 - (y + 0.5) / kBlSize;  // u = 0 at the top edge
        const double t = (along - floor(along)) * 256.0;
        if (t < 1.0 || t > 255.0) continue;  // at the repeat seam
        EXPECT_NEAR(Px(x, y, 0), floor(t), 1.0) << x << "," << y;
        EXPECT_NEAR(Px(x, y, 1), floor(across * 256.0), 1.0) << x << "," << y;
      }
    }
  }
  // Colour and exponent scale the texel, alpha included.
  Texture(1, 1, {200, 100, 40, 255});
  SetVec4("g_widthParam", 16, 1, 0, 0);
  SetVec4("g_orvo_common_color", 0.5f, 1, 1, 0.5f);
  SetFloat("g_hdrExponent", 0.8f);
  Draw();
  EXPECT_NEAR(Px(16, 16, 0), 200 * 0.5 * 0.8, 1.5);
  EXPECT_NEAR(Px(16, 16, 1), 100 * 0.8, 1.5);
  EXPECT_NEAR(Px(16, 16, 2), 40 * 0.8, 1.5);
  EXPECT_NEAR(Px(16, 16, 3), 255 * 0.5 * 0.8, 1.5);
}

// Stroke anti-aliasing: s = min(1, (1 - |2u - 1|) x strokeMult) x min(1, v),
// discarded below strokeThr, else (1, 1, 1, s) x g_color. u runs 0 .. 1
// across the strip (top to bottom), v -0.25 .. 2 along it, so the strip
// holds both edges, the start ramp and negative v.
TEST_F(BroadLineGlTest, AntialiasStrokeAlphaAndThreshold) {
  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D_ANTIALIAS), 0u);
  Strip(1, 16);
  Stream(2, 2, {0, -0.25f, 1, -0.25f, 0, 2, 1, 2});
  SetVec4("g_widthParam", 1, 1, 0, 0);
  SetVec4("g_color", 1, 1, 1, 1);
  struct Case {
    float mult, thr;
  };
  for (const Case& c : {Case{1, 0}, Case{10, 0}, Case{1, 0.3f}, Case{10, 0.5f}, Case{4, 0.9f}}) {
    SCOPED_TRACE(testing::Message() << "strokeMult " << c.mult << " strokeThr " << c.thr);
    SetVec4("frag", c.mult, c.thr, 0, 0);
    Draw();
    int drawn = 0;
    for (int y = 0; y < kBlSize; ++y) {
      for (int x = 0; x < kBlSize; ++x) {
        const double u = 1.0 - (y + 0.5) / kBlSize;
        const double v = -0.25 + 2.25 * (x + 0.5) / kBlSize;
        const double s = std::min(1.0, (1.0 - fabs(2 * u - 1)) * c.mult) * std::min(1.0, v);
        if (fabs(s - c.thr) < 0.02) continue;  // at the threshold
        if (s < c.thr) {
          EXPECT_EQ(Px(x, y, 0), 0) << "kept " << x << "," << y << " s " << s;
        } else {
          ++drawn;
          EXPECT_EQ(Px(x, y, 0), 255) << "discarded " << x << "," << y << " s " << s;
          EXPECT_NEAR(Px(x, y, 3), s * 255, 2.0) << x << "," << y;
        }
      }
    }
    EXPECT_GT(drawn, 0);
  }
  // v = 0 on the whole strip gives s = 0 exactly: drawn (alpha 0) with a
  // threshold of 0, discarded with any positive threshold.
  Constant(2, 0.5f, 0, 0, 0);
  SetVec4("frag", 1, 0, 0, 0);
  Draw();
  EXPECT_EQ(Px(16, 16, 0), 255);
  EXPECT_EQ(Px(16, 16, 3), 0);
  SetVec4("frag", 1, 0.01f, 0, 0);
  Draw();
  EXPECT_EQ(Px(16, 16, 0), 0);
}

// Alpha gradient of both gradient techniques: inside [x, y] of the gradient
// distance the alpha is multiplied by ((d - x) / (y - x) - 1) z + 1; outside
// it is unchanged. The distance runs 0 .. 32 along the strip.
TEST_F(BroadLineGlTest, AlphaGradientRampsOverTheRange) {
  struct Tech {
    const uint64_t* id;
    const char* name;
  };
  struct Case {
    float from, to, strength;
  };
  Texture(1, 1, {255, 255, 255, 255});
  for (const Tech& t : {Tech{&renderer_tech::TECH_BROADLINE_3D_COLOR_GRADIENT, "colour"},
                        Tech{&renderer_tech::TECH_BROADLINE_3D_TEXTURE_GRADIENT, "texture"}}) {
    ASSERT_NE(Use(*t.id), 0u);
    Strip(1, 8);
    Constant(2, 1, 1, 1, 1);  // colour or texture coordinate
    Stream(3, 1, {0, 0, 32, 32});
    SetVec4("g_widthParam", 1, 1, 0, 0);
    SetVec4("g_color", 1, 1, 1, 0.8f);
    SetFloat("g_hdrExponent", 1);
    for (const Case& c : {Case{10, 20, 1}, Case{10, 20, 0.5f}, Case{4, 30, 1}, Case{10, 20, 0}}) {
      SCOPED_TRACE(testing::Message() << t.name << " gradient " << c.from << ".." << c.to << " z " << c.strength);
      SetVec4("g_gradient", c.from, c.to, c.strength, 123);
      Draw();
      for (int x = 0; x < kBlSize; ++x) {
        const double d = x + 0.5;
        const double f = (d >= c.from && d <= c.to) ? ((d - c.from) / (c.to - c.from) - 1) * c.strength + 1 : 1;
        EXPECT_NEAR(Px(x, 16, 3), 0.8 * f * 255, 1.5) << "d " << d;
        EXPECT_EQ(Px(x, 16, 0), 255);
      }
    }
  }
}

// Textured array line: a texel of alpha 0.01 or less is discarded, 0.011 is
// kept; the colour is texel x vertex colour x g_color x exponent.
TEST_F(BroadLineGlTest, ArrayDiscardsNearlyTransparentTexels) {
  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D_ARRAY), 0u);
  Strip(1, 8);
  Constant(2, 0.5f, 0.5f, 0, 0);
  Constant(3, 0.5f, 1, 1, 1);  // verColor
  SetVec4("g_widthParam", 1, 1, 0, 0);
  SetVec4("g_color", 1, 0.5f, 1, 1);
  SetFloat("g_hdrExponent", 2);
  struct Case {
    float alpha;
    bool drawn;
  };
  for (const Case& c : {Case{0.0f, false}, Case{0.01f, false}, Case{0.011f, true}, Case{0.25f, true}}) {
    SCOPED_TRACE(c.alpha);
    FloatTexel(0.4f, 0.6f, 0.2f, c.alpha);
    Draw();
    if (!c.drawn) {
      EXPECT_EQ(CoveredRows(16), 0);
      continue;
    }
    EXPECT_EQ(CoveredRows(16), 16);
    EXPECT_NEAR(Px(16, 16, 0), 0.4 * 0.5 * 2 * 255, 1.5);
    EXPECT_NEAR(Px(16, 16, 1), 0.6 * 0.5 * 2 * 255, 1.5);
    EXPECT_NEAR(Px(16, 16, 2), 0.2 * 2 * 255, 1.5);
    EXPECT_NEAR(Px(16, 16, 3), c.alpha * 2 * 255, 1.5);
  }
}

// Per-vertex colours: the array-colour line gives verColor x g_color x
// exponent, the colour-mask stage g_color as it is, the batch line a texel
// only where useTex is above 0.5 (0.5 itself is untextured), the double
// offset line texel x vertex colour x exponent.
TEST_F(BroadLineGlTest, VertexColourAndBatchTexturing) {
  Texture(1, 1, {255, 0, 0, 255});
  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D_ARRAY_COLOR), 0u);
  Strip(1, 8);
  SetVec4("g_widthParam", 1, 1, 0, 0);
  Constant(2, 0.5f, 1, 0.25f, 1);
  SetVec4("g_color", 1, 0.5f, 1, 0.5f);
  SetFloat("g_hdrExponent", 0.5f);
  Draw();
  EXPECT_NEAR(Px(16, 16, 0), 0.25 * 255, 1.5);
  EXPECT_NEAR(Px(16, 16, 1), 0.25 * 255, 1.5);
  EXPECT_NEAR(Px(16, 16, 2), 0.125 * 255, 1.5);
  EXPECT_NEAR(Px(16, 16, 3), 0.25 * 255, 1.5);

  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D_COLOR), 0u);
  Strip(1, 8);
  SetVec4("g_widthParam", 1, 1, 0, 0);
  SetVec4("g_color", 0.2f, 0.4f, 0.6f, 0.8f);
  Draw();
  EXPECT_NEAR(Px(16, 16, 0), 0.2 * 255, 1.5);
  EXPECT_NEAR(Px(16, 16, 3), 0.8 * 255, 1.5);

  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D_BATCH), 0u);
  Strip(1, 8);
  SetFloat("g_widthScale", 1);
  Constant(3, 0.5f, 1, 1, 1);  // vColor
  struct Case {
    float use_tex;
    bool textured;
  };
  for (const Case& c : {Case{0, false}, Case{0.5f, false}, Case{0.51f, true}, Case{1, true}}) {
    SCOPED_TRACE(c.use_tex);
    Constant(4, c.use_tex, 0, 0, 0);
    Draw();
    EXPECT_NEAR(Px(16, 16, 0), 128, 1.5);
    EXPECT_EQ(Px(16, 16, 1), c.textured ? 0 : 255);
  }

  ASSERT_NE(Use(renderer_tech::TECH_DOUBLE_OFFSET_BROADLINE), 0u);
  Texture(1, 1, {255, 128, 0, 255});
  Strip(1, 8);
  Constant(2, 0, 0, 0, 0);
  Constant(3, 0.5f, 1, 1, 0.5f);
  SetVec4("g_widthParam", 1, 1, 0, 0);
  SetFloat("g_hdrExponent", 0.5f);
  Draw();
  EXPECT_NEAR(Px(16, 16, 0), 255 * 0.25, 1.5);
  EXPECT_NEAR(Px(16, 16, 1), 128 * 0.5, 1.5);
  EXPECT_NEAR(Px(16, 16, 3), 255 * 0.25, 1.5);
}

// Traffic band: the across-line coordinate above 0.75 maps to
// 0.875 + 0.125 ((u - 0.75) / 0.125 - s) k / (s k + r), the rest to
// 0.75 - 0.125 (1 - r) / (k s + r), with s = clamp(y, 0, 2),
// r = clamp(z, 0, 1) and k = normal.z; the along-line coordinate is passed
// unchanged and the texel is multiplied by g_color.
TEST_F(BroadLineGlTest, TrafficBandRemapsTheBandPart) {
  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D_TMC), 0u);
  CoordinateTexture();
  SetVec4("g_color", 1, 1, 1, 1);
  Constant(3, 0, 0, 0, 0);  // scaleEnd
  struct Case {
    float u, scale, narrow, k;
  };
  const Case cases[] = {
      {0.9f, 1, 0.5f, 1},  {0.8f, 0.5f, 0.25f, 2}, {0.75f, 1, 0.5f, 1}, {0.3f, 1, 0.5f, 1},
      {0.9f, 3, -1, 0.5f}, {0.95f, 2, 0, 0.5f},    {0.2f, 0.5f, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "u " << c.u << " y " << c.scale << " z " << c.narrow << " k " << c.k);
    Stream(0, 3, {0, 16, 0, 0, 16, 0, 32, 16, 0, 32, 16, 0});
    Stream(1, 3, {0, 8, c.k, 0, -8, c.k, 0, 8, c.k, 0, -8, c.k});
    Stream(2, 2, {c.u, 0.1f, c.u, 0.1f, c.u, 0.9f, c.u, 0.9f});
    SetVec4("g_widthParam", 1, c.scale, c.narrow, 0);
    Draw();
    const double s = std::min(2.0, std::max(0.0, static_cast<double>(c.scale)));
    const double r = std::min(1.0, std::max(0.0, static_cast<double>(c.narrow)));
    const double k = c.k;
    const double u = c.u > 0.75f ? 0.875 + 0.125 * ((c.u - 0.75) / 0.125 - s) * k / (s * k + r)
                                 : 0.75 - 0.125 * (1 - r) / (k * s + r);
    const double expected_green = floor((u - floor(u)) * 256.0);
    EXPECT_NEAR(Px(16, 16, 1), expected_green, 1.0) << "u' " << u;
    const double along = 0.1 + 0.8 * (16.5 / kBlSize);
    EXPECT_NEAR(Px(16, 16, 0), floor(along * 256.0), 1.0);
  }
}

// The flat line: (xy + zw x w, 0, 1) with the centre in xy and the offset
// in zw, so the strip is 2 x w x |zw| wide; its texture coordinate is
// scaled and shifted along the line like the 3D line's.
TEST_F(BroadLineGlTest, FlatLineExpandsInItsPlane) {
  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE), 0u);
  CoordinateTexture();
  SetVec4("g_orvo_common_color", 1, 1, 1, 1);
  SetFloat("g_hdrExponent", 1);
  // Offsets along (0.6, 0.8) x n: the strip's height is 2 x w x 0.8 n.
  struct Case {
    float w, n;
    int rows;
  };
  for (const Case& c : {Case{5, 1, 8}, Case{2.5f, 2, 8}, Case{0, 1, 0}, Case{4, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "w " << c.w << " n " << c.n);
    const float ox = 0.6f * c.n, oy = 0.8f * c.n;
    Stream(0, 4, {-8, 16, ox, oy, -8, 16, -ox, -oy, 40, 16, ox, oy, 40, 16, -ox, -oy});
    Stream(1, 2, {0, 0, 1, 0, 0, 1, 1, 1});
    SetVec4("g_widthParam", c.w, 1, 0, 0);
    Draw();
    EXPECT_EQ(CoveredRows(16), c.rows);
  }
  // Along-line coordinate: texcoord.y x 2 + 0.25 at the centre column.
  Stream(0, 4, {0, 16, 0, 16, 0, 16, 0, -16, 32, 16, 0, 16, 32, 16, 0, -16});
  SetVec4("g_widthParam", 1, 2, 0.25f, 0);
  Draw();
  const double along = (16.5 / kBlSize) * 2 + 0.25;
  EXPECT_NEAR(Px(16, 16, 0), floor((along - floor(along)) * 256.0), 1.0);
}

// --- distance-driven lines ---------------------------------------------------------------

// A table of `n` distinct colours: entry i is (i / 64, 1 - i / 64, 0.25, 1).
std::vector<float> BlStatusTable(int n) {
  std::vector<float> t;
  for (int i = 0; i < n; ++i) {
    t.insert(t.end(), {i / 64.0f, 1 - i / 64.0f, 0.25f, 1});
  }
  return t;
}

// Status colours: i = integer part of (gStatus + 0.1) reads entry i of the
// 42-entry table; larger values blend two entries packed as
// first x 65536 + last x 256 + percent; entries outside the table are
// clamped to it. The six-entry table of the growing line gives white
// outside it.
TEST_F(BroadLineGlTest, StatusTablesColourTheVertices) {
  const std::vector<float> table = BlStatusTable(42);
  auto entry = [&](int i, int c) { return table[i * 4 + c]; };
  struct Case {
    float status;
    int first, last;
    double f;
  };
  const Case cases[] = {
      {5.95f, 6, 6, 0},
      {5.85f, 5, 5, 0},
      {0, 0, 0, 0},
      {-0.5f, 0, 0, 0},
      {41.95f, 0, 0, 0},
      {40.0f, 40, 40, 0},
      {2 * 65536.0f + 7 * 256 + 128, 2, 7, 128 / 255.0},
      {50 * 65536.0f + 3 * 256 + 64, 41, 3, 64 / 255.0},  // first beyond the table: clamped
      {3 * 65536.0f + 60 * 256 + 255, 3, 41, 1.0},        // last beyond the table: clamped
  };
  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_STATUS), 0u);
  Texture(1, 1, {255, 255, 255, 255});
  Strip(1, 8);
  SetVec4("g_widthParam", 1, 1000, 0, 0);  // every point before the reference: not passed
  SetVec4("g_color", 1, 1, 1, 1);
  SetVec4("g_passedcolor", 0, 0, 0, 1);
  SetFloat("g_hdrExponent", 1);
  glUniform4fv(Loc("g_Statuscolor"), 42, table.data());
  Constant(4, 0, 0, 0, 0);  // ptdistance
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gStatus " << c.status);
    Constant(3, c.status, 0, 0, 0);
    Draw();
    for (int ch = 0; ch < 3; ++ch) {
      const double want = entry(c.first, ch) * (1 - c.f) + entry(c.last, ch) * c.f;
      EXPECT_NEAR(Px(16, 16, ch), want * 255, 1.5) << "channel " << ch;
    }
  }

  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D_DISTANCE_GROW_ADD_TEX), 0u);
  Texture(1, 1, {0, 0, 0, 0});  // the texel adds nothing over the status colour
  Strip(1, 8);
  SetVec4("g_widthParam", 1, 1, 0, 1);
  glUniform4fv(Loc("g_statuscolor"), 6, table.data());
  SetVec4("g_dist_param", 1000, 1, 1, 0);
  SetFloat("g_enableStatus", 1);
  Constant(3, 0, 0, 0, 0);  // ptdistance
  struct SmallCase {
    float status;
    int index;  // -1: white
  };
  for (const SmallCase& c : {SmallCase{5, 5}, SmallCase{4.95f, 5}, SmallCase{6, -1}, SmallCase{-1, 0},
                             SmallCase{-2, -1}, SmallCase{1000, -1}}) {
    SCOPED_TRACE(testing::Message() << "ptstatus " << c.status);
    Constant(4, c.status, 0, 0, 0);
    Draw();
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(Px(16, 16, ch), (c.index < 0 ? 1.0 : entry(c.index, ch)) * 255, 1.5) << "channel " << ch;
    }
  }
}

// Passed colouring: (ptdistance - g_widthParam.y) / 1000 > 0 differs from
// the invert flag on the passed side, which takes g_passedcolor; a point
// exactly at the reference is not passed unless inverted.
TEST_F(BroadLineGlTest, PassedSideTakesThePassedColour) {
  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D_DISTANCE), 0u);
  Texture(1, 1, {255, 255, 255, 255});
  Strip(1, 8);
  Stream(3, 1, {0, 0, 32, 32});  // ptdistance = x
  SetVec4("g_color", 1, 1, 1, 1);
  SetVec4("g_passedcolor", 1, 0, 0, 1);
  SetFloat("g_hdrExponent", 1);
  for (float invert : {0.0f, 1.0f}) {
    SCOPED_TRACE(invert);
    SetVec4("g_widthParam", 1, 16, invert, 0);
    Draw();
    for (int x = 0; x < kBlSize; ++x) {
      const bool passed = ((x + 0.5) > 16) != (invert > 0.5f);
      EXPECT_EQ(Px(x, 16, 1), passed ? 0 : 255) << x;
      EXPECT_EQ(Px(x, 16, 0), 255) << x;
    }
    Constant(3, 16, 0, 0, 0);  // exactly at the reference
    Draw();
    EXPECT_EQ(Px(16, 16, 1), invert > 0.5f ? 0 : 255);
    Stream(3, 1, {0, 0, 32, 32});
  }
  // Texture mode: 1 (within 0.001) takes the along-line coordinate from the
  // distance, 2 shifts texcoord.y, others keep texcoord.
  CoordinateTexture();
  SetVec4("g_widthParam", 1, 1000, 0, 0);
  Constant(2, 0.5f, 0.125f, 0, 0);
  Constant(3, 8, 0, 0, 0);
  struct Mode {
    float mode, param;
    double y;
  };
  for (const Mode& m :
       {Mode{1, 32, 0.25}, Mode{1.0005f, 32, 0.25}, Mode{2, 0.25f, 0.375}, Mode{0, 32, 0.125}, Mode{3, 32, 0.125}}) {
    SCOPED_TRACE(testing::Message() << "mode " << m.mode);
    glUniform2f(Loc("g_textureParam"), m.mode, m.param);
    Draw();
    EXPECT_NEAR(Px(16, 16, 0), m.y * 256, 1.0);
  }
}

// Growing line: visible where ptdistance x 0.999 <= threshold, coloured by
// the gradient over the total distance; the dash stage scales the alpha by
// 1 - g_enable_grow_scale beyond the threshold instead.
TEST_F(BroadLineGlTest, GrowShowsTheLineUpToTheThreshold) {
  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D_DISTANCE_GROW), 0u);
  Texture(1, 1, {255, 255, 255, 255});
  Strip(1, 8);
  Stream(3, 1, {0, 0, 32, 32});
  SetVec4("g_widthParam", 1, 1, 0, 0);
  SetVec4("g_orvo_common_color", 1, 1, 1, 1);
  SetVec4("g_grad_color_1", 1, 0, 0, 1);
  SetVec4("g_grad_color_2", 0, 0, 1, 1);
  SetVec4("g_param", 1, 10, 16, 0.5f);
  Draw();
  for (int x = 0; x < kBlSize; ++x) {
    const double d = x + 0.5;
    const double t = std::min(1.0, d / 16);
    EXPECT_NEAR(Px(x, 16, 0), (1 - t) * 255, 1.5) << x;
    EXPECT_NEAR(Px(x, 16, 2), t * 255, 1.5) << x;
    EXPECT_NEAR(Px(x, 16, 3), d * 0.999 <= 10 ? 0.5 * 255 : 0, 1.5) << x;
  }

  ASSERT_NE(Use(renderer_tech::TECH_STABLE_DASHLINE), 0u);
  Texture(1, 1, {255, 255, 255, 255});
  Strip(1, 8);
  Stream(3, 1, {0, 0, 32, 32});
  SetVec4("g_widthParam", 1, 1, 0, 0);
  SetVec4("g_color", 1, 1, 1, 1);
  SetVec4("g_border_color", 0, 0, 0, 1);
  for (float grow : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(grow);
    SetVec4("g_param", grow, 10, 0.8f, 0);
    Draw();
    for (int x = 0; x < kBlSize; ++x) {
      const double s = (x + 0.5) * 0.999 <= 10 ? 1 : 0;
      EXPECT_NEAR(Px(x, 16, 3), ((1 - grow) + grow * s) * 0.8 * 255, 1.5) << x;
    }
  }
}

// Stable dashes: in distance mode the along-line coordinate is
// ptdistance / period + phase whatever the vertices' texcoord; gaps are
// discarded, or painted in the border colour when uncovered. The dash
// texture is one dash texel and one gap texel along the line.
TEST_F(BroadLineGlTest, StableDashFollowsTheDistance) {
  ASSERT_NE(Use(renderer_tech::TECH_STABLE_DASHLINE), 0u);
  Texture(1, 2, {255, 255, 255, 255, 0, 0, 0, 0});
  Strip(1, 8);
  Stream(3, 1, {0, 0, 32, 32});
  Stream(2, 2, {0, 0.3f, 1, 0.3f, 0, 0.7f, 1, 0.7f});  // texcoord: ignored in distance mode
  SetVec4("g_color", 1, 1, 1, 1);
  SetVec4("g_border_color", 1, 0, 0, 1);
  struct Case {
    float period, phase, mode, uncover;
  };
  for (const Case& c : {Case{8, 0, 1, 0}, Case{8, 0.25f, 1, 0}, Case{4, 0, 1, 1}, Case{1, 0, 0.5f, 0}}) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << " phase " << c.phase << " mode " << c.mode
                                    << " uncover " << c.uncover);
    SetVec4("g_widthParam", 1, c.period, c.phase, c.mode);
    SetVec4("g_param", 0, 1000, 1, c.uncover);
    Draw();
    for (int x = 0; x < kBlSize; ++x) {
      const double along =
          c.mode > 0.5f ? (x + 0.5) / c.period + c.phase : (0.3 + 0.4 * (x + 0.5) / kBlSize) * c.period + c.phase;
      const double f = along - floor(along);
      if (fabs(f - 0.5) < 0.03 || f < 0.03 || f > 0.97) continue;  // at a texel edge
      const bool dash = f < 0.5;
      if (dash) {
        EXPECT_EQ(Px(x, 16, 1), 255) << x;
      } else if (c.uncover > 0.5f) {
        EXPECT_EQ(Px(x, 16, 0), 255) << x;
        EXPECT_EQ(Px(x, 16, 1), 0) << x;
      } else {
        EXPECT_EQ(CoveredRows(x), 0) << x;
      }
    }
  }
}

// Flow light: with g_direction 0 only the part beyond the threshold is
// drawn, with 1 only the part up to it, with 0.5 all; the texture's alpha
// runs the colour from tail to head.
TEST_F(BroadLineGlTest, FlowLightDrawsOneSideOfTheThreshold) {
  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D_FLOW_LIGHT), 0u);
  Texture(1, 1, {255, 255, 255, 64});
  Strip(1, 8);
  Stream(3, 1, {0, 0, 32, 32});
  SetVec4("g_widthParam", 1, 0, 0, 0);
  SetVec4("g_tailColor", 0, 0, 1, 1);
  SetVec4("g_headColor", 1, 0, 0, 1);
  SetFloat("g_enableTex", 0);
  SetFloat("g_distanceThreshold", 12);
  for (float direction : {0.0f, 1.0f, 0.5f}) {
    SCOPED_TRACE(direction);
    SetFloat("g_direction", direction);
    Draw();
    for (int x = 0; x < kBlSize; ++x) {
      const bool upto = x + 0.5 <= 12;
      const bool drawn = direction == 0.5f || (direction == 0 ? !upto : upto);
      if (!drawn) {
        EXPECT_EQ(CoveredRows(x), 0) << x;
        continue;
      }
      EXPECT_NEAR(Px(x, 16, 0), 64, 1.5) << x;
      EXPECT_NEAR(Px(x, 16, 2), 255 - 64, 1.5) << x;
    }
  }
}

// The flow light's second output carries the bright parts for bloom: the
// colour with alpha 1 where the bloom flag (g_widthParam.z) is set and the
// luminance exceeds 0.8, else zero.
TEST_F(BroadLineGlTest, FlowLightBrightOutput) {
  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_3D_FLOW_LIGHT), 0u);
  GLuint bright = 0;
  glGenTextures(1, &bright);
  glBindTexture(GL_TEXTURE_2D, bright);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kBlSize, kBlSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, bright, 0);
  const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
  glDrawBuffers(2, both);
  Texture(1, 1, {255, 255, 255, 255});  // t.a = 1: the head colour
  Strip(1, 8);
  Stream(3, 1, {0, 0, 32, 32});
  SetVec4("g_tailColor", 0, 0, 0, 1);
  SetFloat("g_enableTex", 0);
  SetFloat("g_distanceThreshold", 100);
  SetFloat("g_direction", 1);
  struct Case {
    float r, g, b;
    float bloom;
    bool bright;
  };
  for (const Case& c : {Case{1, 1, 1, 1, true}, Case{1, 1, 1, 0, false}, Case{1, 0, 0, 1, false},
                        Case{0.5f, 0.9f, 0.9f, 1, true}, Case{0.7f, 0.7f, 0.7f, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b << " bloom " << c.bloom);
    SetVec4("g_headColor", c.r, c.g, c.b, 1);
    SetVec4("g_widthParam", 1, 0, c.bloom, 0);
    Draw();
    EXPECT_NEAR(Px(16, 16, 1), c.g * 255, 1.5);
    glReadBuffer(GL_COLOR_ATTACHMENT1);
    const std::vector<int> px = egl_test::ReadPixel(16, 16);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    EXPECT_NEAR(px[0], c.bright ? c.r * 255 : 0, 1.5);
    EXPECT_NEAR(px[1], c.bright ? c.g * 255 : 0, 1.5);
    EXPECT_EQ(px[3], c.bright ? 255 : 0);
  }
  const GLenum first[1] = {GL_COLOR_ATTACHMENT0};
  glDrawBuffers(1, first);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
  glDeleteTextures(1, &bright);
}

// What each technique's pass carries: a sampler of preset 3 for each own
// texture of the textured lines, blend preset 2 for the anti-aliased one, no
// depth-stencil or rasterizer state; the shared stages are one object.
TEST_F(BroadLineGlTest, PassStatesAndSharedStages) {
  struct Case {
    const uint64_t* id;
    bool sampler;
    bool blend;
    int32_t stage_value;
  };
  const Case cases[] = {
      {&renderer_tech::TECH_BROADLINE_3D, true, false, 28},
      {&renderer_tech::TECH_BROADLINE_3D_ANTIALIAS, false, true, 28},
      {&renderer_tech::TECH_BROADLINE_3D_COLOR, false, false, 20},
      {&renderer_tech::TECH_BROADLINE_3D_ARRAY, true, false, 44},
      {&renderer_tech::TECH_BROADLINE_3D_ARRAY_COLOR, false, false, 36},
      {&renderer_tech::TECH_BROADLINE_3D_BATCH, true, false, 48},
      {&renderer_tech::TECH_BROADLINE_3D_COLOR_GRADIENT, false, false, 40},
      {&renderer_tech::TECH_BROADLINE_3D_TEXTURE_GRADIENT, true, false, 32},
      {&renderer_tech::TECH_BROADLINE_3D_TMC, true, false, 28},
      {&renderer_tech::TECH_DOUBLE_OFFSET_BROADLINE, true, false, 44},
      {&renderer_tech::TECH_BROADLINE, true, false, 28},
      {&renderer_tech::TECH_BROADLINE_3D_DISTANCE, true, false, 36},
      {&renderer_tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR, true, true, 52},
      {&renderer_tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_STATUS, true, false, 52},
      {&renderer_tech::TECH_BROADLINE_3D_DISTANCE_GROW, true, false, 32},
      {&renderer_tech::TECH_BROADLINE_3D_DISTANCE_GROW_ADD_TEX, true, false, 48},
      {&renderer_tech::TECH_BROADLINE_3D_FLOW_LIGHT, true, true, 36},
      {&renderer_tech::TECH_STABLE_DASHLINE, true, false, 32},
  };
  for (const Case& c : cases) {
    Technique* technique = rm_->FindTechnique(*c.id);
    ASSERT_NE(technique, nullptr);
    TechniquePass* pass = technique->GetPass(0);
    ASSERT_NE(pass, nullptr);
    ShaderProgram* program = pass->GetProgram();
    ASSERT_NE(program, nullptr);
    SCOPED_TRACE(program->GetVertexShader()->GetName());
    EXPECT_EQ(pass->GetSamplerCount(), c.sampler ? 1u : 0u);
    if (c.sampler) {
      EXPECT_EQ(pass->GetSamplerState(0), rm_->GetSamplerStateByIndex(3));
    }
    EXPECT_EQ(pass->GetBlendState(), c.blend ? rm_->GetBlendStateByIndex(2) : nullptr);
    EXPECT_EQ(pass->GetDepthStencilState(), nullptr);
    EXPECT_EQ(pass->GetRasterizerState(), nullptr);
    EXPECT_EQ(program->GetVertexShader()->GetAttribute(), c.stage_value);
    EXPECT_EQ(program->GetPixelShader()->GetAttribute(), c.stage_value);
  }
  ShaderProgram* plain = rm_->FindTechnique(renderer_tech::TECH_BROADLINE_3D)->GetPass(0)->GetProgram();
  ShaderProgram* antialias = rm_->FindTechnique(renderer_tech::TECH_BROADLINE_3D_ANTIALIAS)->GetPass(0)->GetProgram();
  EXPECT_NE(plain, antialias);
  EXPECT_EQ(plain->GetVertexShader(), antialias->GetVertexShader());
  EXPECT_EQ(plain->GetVertexShader(), rm_->FindVertexShader("RENDERER_BORDLINE3D_VERT"));
  ShaderProgram* flat = rm_->FindTechnique(renderer_tech::TECH_BROADLINE)->GetPass(0)->GetProgram();
  EXPECT_EQ(plain->GetPixelShader(), flat->GetPixelShader());
  ShaderProgram* status =
      rm_->FindTechnique(renderer_tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_STATUS)->GetPass(0)->GetProgram();
  ShaderProgram* array =
      rm_->FindTechnique(renderer_tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR)->GetPass(0)->GetProgram();
  EXPECT_EQ(status->GetPixelShader(), array->GetPixelShader());
}

// The unlit fake-light flat line of the pipeline's per-vertex pass: the flat
// expansion in model space, texel x colour x exponent, and fade-away alpha
// along the look direction (here 0 at x = 0 to 1 at x = 32).
TEST_F(BroadLineGlTest, PipelineFlatLineExpandsColoursAndFades) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_NE(Use(renderer_tech::TECH_BROADLINE_PIPELINE_PASSLIGHTVS), 0u);
  SetMatrix("projection_matrix", kBlOrtho);
  SetMatrix("camera_inverse_matrix", identity);
  SetMatrix("world_transform", identity);
  SetInt("m_g_texSampler", 0);
  SetVec4("anchor_pos", 0, 16, 0, 0);  // no fade-away
  SetInt("fade_away_color_enable", 0);
  Texture(1, 1, {200, 100, 40, 255});
  SetVec4("m_g_orvo_common_color", 0.5f, 1, 1, 0.5f);
  SetFloat("m_g_hdrExponent", 0.8f);
  Stream(1, 2, {0, 0, 1, 0, 0, 1, 1, 1});
  struct Case {
    float w, n;
    int rows;
  };
  for (const Case& c : {Case{4, 1, 8}, Case{2.5f, 2, 10}, Case{0, 1, 0}, Case{3, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "w " << c.w << " n " << c.n);
    Stream(0, 4, {0, 16, 0, c.n, 0, 16, 0, -c.n, 32, 16, 0, c.n, 32, 16, 0, -c.n});
    SetVec4("m_g_widthParam", c.w, 1, 0, 0);
    Draw();
    EXPECT_EQ(CoveredRows(16), c.rows);
  }
  SetVec4("m_g_widthParam", 4, 1, 0, 0);
  Stream(0, 4, {0, 16, 0, 1, 0, 16, 0, -1, 32, 16, 0, 1, 32, 16, 0, -1});
  Draw();
  EXPECT_NEAR(Px(16, 16, 0), 200 * 0.5 * 0.8, 1.5);
  EXPECT_NEAR(Px(16, 16, 2), 40 * 0.8, 1.5);
  EXPECT_NEAR(Px(16, 16, 3), 255 * 0.5 * 0.8, 1.5);

  SetVec4("anchor_pos", 0, 16, 0, 1);
  SetVec4("look_dir", 1, 0, 0, 1);
  SetVec4("fade_away_info", 0, 32, 0, 1);
  Draw();
  for (int x = 0; x < kBlSize; x += 3) {
    EXPECT_NEAR(Px(x, 16, 3), 255 * 0.5 * 0.8 * (x + 0.5) / kBlSize, 2.0) << x;
  }
}

// The lit flat lines exist only in the pass variant of their family: the
// per-pixel default-light line at level 3, the unlit fake-light line in the
// per-vertex pass; the base ids and the other passes build nothing (the
// pipeline falls back to the variant a family has).
TEST_F(BroadLineGlTest, LitFlatLinesExistInTheirPassOnly) {
  struct Case {
    const uint64_t* base;
    uint32_t pass;
    uint32_t mask;
  };
  const Case cases[] = {
      {&renderer_tech::TECH_BROADLINE_LIGHT, kTechniquePassLightPS, 0x391CAu},
      {&renderer_tech::TECH_BROADLINE_PIPELINE, kTechniquePassLightVS, 0x8021u},
  };
  for (const Case& c : cases) {
    for (uint32_t pass : {0u, 0x01u, 0x02u, 0x04u, 0x08u, 0x10u, 0x20u, 0x40u}) {
      SCOPED_TRACE(testing::Message() << "family " << TechniqueLightOf(*c.base) << " pass " << pass);
      Technique* technique = rm_->FindTechnique(SetTechniquePassField(*c.base, static_cast<uint64_t>(pass) << 32));
      if (pass != c.pass) {
        EXPECT_EQ(technique, nullptr);
        continue;
      }
      ASSERT_NE(technique, nullptr);
      ShaderProgram* program = technique->GetPass(0)->GetProgram();
      ASSERT_NE(program, nullptr);
      EXPECT_EQ(program->GetPipelineFeatureMask(), c.mask);
      EXPECT_EQ(technique->GetPass(0)->GetSamplerCount(), 1u);
    }
  }
}

}  // namespace
}  // namespace vitrel
