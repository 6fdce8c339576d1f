// The model techniques drawn on a headless OpenGL ES 3 context with their
// own programs, against the formulas computed here: depth packing of the
// pre-pass, fade-away of the fake-light framework, the instance cut-off,
// the texture stages' discard and tint rules and the video style mixer.
#include <GLES3/gl3.h>
#include <math.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gl_compile_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_manager.h"
#include "techniques/lit_stage_framework.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/technique_gl_test_support.h"

namespace vitrel {
namespace {

constexpr int kModelGlSize = 4;
const float kModelGlIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct ModelGlPixel {
  int r, g, b, a;
};

class ModelTechniqueGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenRendererTechniqueTarget(&egl_, kModelGlSize, &rs_, &target_, &fbo_));
    rm_ = rs_->GetRenderManager();
    const float quad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    glGenBuffers(1, &quad_);
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  }
  void TearDown() override {
    glDeleteBuffers(1, &quad_);
    gl_test::CloseRendererTechniqueTarget(&rs_, target_, fbo_, textures_);
  }

  // The linked program of technique `id`, in use; 0 when there is none.
  GLuint Use(uint64_t id) {
    program_ = gl_test::TechniqueProgramName(rm_, id);
    if (program_ == 0) return 0;
    glUseProgram(program_);
    return program_;
  }
  void Mat4(const char* name, const float* m) {
    glUniformMatrix4fv(glGetUniformLocation(program_, name), 1, GL_FALSE, m);
  }
  void Vec4(const char* name, float x, float y, float z, float w) {
    glUniform4f(glGetUniformLocation(program_, name), x, y, z, w);
  }
  void Vec2(const char* name, float x, float y) { glUniform2f(glGetUniformLocation(program_, name), x, y); }
  void Float(const char* name, float v) { glUniform1f(glGetUniformLocation(program_, name), v); }
  void Int(const char* name, int v) { glUniform1i(glGetUniformLocation(program_, name), v); }
  void Attrib(const char* name, float x, float y, float z, float w) {
    const GLint location = glGetAttribLocation(program_, name);
    ASSERT_GE(location, 0) << name;
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttrib4f(static_cast<GLuint>(location), x, y, z, w);
  }
  // A 1x1 texture of `rgba` on texture unit `unit`, its sampler uniform set.
  void Texture(const char* sampler, int unit, const uint8_t rgba[4]) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Int(sampler, unit);
  }
  // Clears the target to `clear` and draws the quad (z 0 unless given) with
  // the program in use; the pixel at the centre.
  ModelGlPixel Draw(const char* position_attrib, float z = 0.0f, float clear = 0.25f) {
    gl_test::ClearPlainTarget(fbo_, kModelGlSize, clear);
    std::vector<float> quad = {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z};
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quad.size() * sizeof(float)), quad.data(), GL_STATIC_DRAW);
    const GLint location = glGetAttribLocation(program_, position_attrib);
    EXPECT_GE(location, 0);
    if (location >= 0) {
      glEnableVertexAttribArray(static_cast<GLuint>(location));
      glVertexAttribPointer(static_cast<GLuint>(location), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      glDisableVertexAttribArray(static_cast<GLuint>(location));
    }
    uint8_t px[4] = {};
    glReadPixels(kModelGlSize / 2, kModelGlSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return ModelGlPixel{px[0], px[1], px[2], px[3]};
  }
  // The fake-light framework inputs: identity camera, no light directions,
  // an ambient column of 1, so the light leaves the albedo as it is.
  void NeutralFakeLight() {
    for (const char* m :
         {"projection_matrix", "inv_projection_matrix", "camera_inverse_matrix", "camera_matrix", "world_transform"}) {
      Mat4(m, kModelGlIdentity);
    }
    const float ambient_only[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    Mat4("lightMatrix", ambient_only);
    Vec4("anchor_pos", 0, 0, 0, 0);
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
  GLuint program_ = 0;
  GLuint target_ = 0;
  GLuint fbo_ = 0;
  GLuint quad_ = 0;
  std::vector<GLuint> textures_;
};

int ModelGlByte(double v) { return static_cast<int>(lround(std::min(1.0, std::max(0.0, v)) * 255.0)); }

void ExpectModelGlPixel(const ModelGlPixel& p, double r, double g, double b, double a, int tolerance = 2) {
  EXPECT_NEAR(p.r, ModelGlByte(r), tolerance);
  EXPECT_NEAR(p.g, ModelGlByte(g), tolerance);
  EXPECT_NEAR(p.b, ModelGlByte(b), tolerance);
  EXPECT_NEAR(p.a, ModelGlByte(a), tolerance);
}

// The pre-pass writes z / w packed into four bytes; r/255^2 + g/255 + b +
// a/255^3 gives the depth back up to the 8-bit rounding, and depth 0 packs
// to zero.
TEST_F(ModelTechniqueGlTest, DepthPackingRoundTrips) {
  ASSERT_NE(Use(renderer_tech::TECH_BASE_MODEL_RENDER_PASSPREZ), 0u);
  Mat4("g_mvpMatrix", kModelGlIdentity);
  for (double depth : {0.0, 0.1, 0.3333, 0.5, 0.75, 0.9876}) {
    SCOPED_TRACE(depth);
    const ModelGlPixel p = Draw("position", static_cast<float>(depth));
    // The same packing on the CPU: blue and green carry the high bytes.
    double comp[4] = {depth * 16581375.0, depth * 65025.0, depth * 255.0, depth};
    for (double& c : comp) c -= floor(c);
    const double b = comp[3] - comp[2] / 255.0;
    const double g = comp[2] - comp[1] / 255.0;
    EXPECT_NEAR(p.b, ModelGlByte(b), 1);
    EXPECT_NEAR(p.g, ModelGlByte(g), 1);
    const double decoded = p.r / (255.0 * 255.0) + p.g / 255.0 + p.b + p.a / (255.0 * 255.0 * 255.0);
    EXPECT_NEAR(decoded / 255.0, depth, 2.0 / (255.0 * 255.0));
    if (depth == 0.0) {
      EXPECT_EQ(p.r + p.g + p.b + p.a, 0);
    }
  }
}

// Fade-away in the fake-light framework: the value is a ramp over the
// radial or look-direction distance from the anchor (all four corners of
// the quad are sqrt(6) from (0, 0, 2) and 2 along (0, 0, -1)); with the
// fade colour enabled it blends toward that colour by smoothstep, else it
// scales alpha.
TEST_F(ModelTechniqueGlTest, FadeAwayBlendsToTheFadeColour) {
  ASSERT_NE(Use(renderer_tech::TECH_VER_COLOR_FLIGHT_PASSLIGHTPS), 0u);
  NeutralFakeLight();
  Float("m_g_strength", 1.0f);
  Vec2("m_g_lutParam", 0.0f, 0.0f);
  Attrib("m_normal", 0, 0, 1, 0);
  const double albedo[3] = {0.8, 0.4, 0.2};
  const double a0 = 0.6;
  Attrib("m_color", 0.8f, 0.4f, 0.2f, 0.6f);
  Vec4("fade_away_color", 0.0f, 0.0f, 1.0f, 1.0f);

  struct Case {
    const char* what;
    float anchor_w, look_w;
    float info[4];
    int enable;
    double value;  // expected fade-away value before clamping
  };
  const double radial = sqrt(6.0);
  const Case cases[] = {
      {"anchor off", 0.5f, 0.0f, {1, 3, 1, 0}, 1, 1.0},
      {"equal bounds give z", 1.0f, 0.0f, {5, 5, 0.3f, 0}, 1, 0.3},
      {"radial ramp, alpha", 1.0f, 0.0f, {1, 3, 1, 0}, 0, 1.0 - (radial - 1.0) / 2.0},
      {"look ramp, alpha", 1.0f, 1.0f, {1, 3, 1, 0}, 0, 0.5},
      {"radial ramp, colour", 1.0f, 0.0f, {1, 3, 1, 0}, 1, 1.0 - (radial - 1.0) / 2.0},
      {"beyond the ramp", 1.0f, 0.0f, {0, 1, 1, 0}, 1, 1.0 - radial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec4("anchor_pos", 0.0f, 0.0f, 2.0f, c.anchor_w);
    Vec4("look_dir", 0.0f, 0.0f, -1.0f, c.look_w);
    Vec4("fade_away_info", c.info[0], c.info[1], c.info[2], c.info[3]);
    Int("fade_away_color_enable", c.enable);
    const ModelGlPixel p = Draw("vertex_attrib");
    const double v = std::min(1.0, std::max(0.0, c.value));
    if (c.enable == 1) {
      const double s = v * v * (3.0 - 2.0 * v);
      ExpectModelGlPixel(p, s * albedo[0], s * albedo[1], (1 - s) + s * albedo[2], (1 - s) + s * a0);
    } else {
      ExpectModelGlPixel(p, albedo[0], albedo[1], albedo[2], a0 * v);
    }
  }
}

// An instance whose alpha is below 0.01 leaves the view volume; at 0.01 it
// is drawn with that alpha times the material's.
TEST_F(ModelTechniqueGlTest, InstanceCutOffAndAlphaTest) {
  ASSERT_NE(Use(renderer_tech::TECH_BASE_MODEL_INSTANCE_PASSLIGHTVS), 0u);
  NeutralFakeLight();
  const uint8_t white[4] = {255, 255, 255, 255};
  Texture("m_g_texSampler", 0, white);
  Mat4("m_transformMatrix", kModelGlIdentity);
  Mat4("m_g_uvMatrix", kModelGlIdentity);
  Float("m_treeScale", 1.0f);
  Vec4("m_g_color", 1, 1, 1, 1);
  Float("m_g_vcStrength", 1.0f);
  Float("m_g_alphaCutOff", 0.0f);
  Vec2("m_g_lutParam", 0.0f, 0.0f);
  Attrib("m_matrixRow1", 1, 0, 0, 0);
  Attrib("m_matrixRow2", 0, 1, 0, 0);
  Attrib("m_matrixRow3", 0, 0, 1, 0);
  Attrib("m_matrixRow4", 0, 0, 0, 1);
  Attrib("m_normal", 0, 0, 1, 0);
  Attrib("m_texcoord", 0.5f, 0.5f, 0, 0);
  Attrib("m_color", 1, 1, 1, 1);

  Attrib("m_insAlpha", 0.009f, 0, 0, 1);
  ExpectModelGlPixel(Draw("vertex_attrib"), 0.25, 0.25, 0.25, 0.25, 0);
  Attrib("m_insAlpha", 0.01f, 0, 0, 1);
  ExpectModelGlPixel(Draw("vertex_attrib"), 1, 1, 1, 0.01, 1);
  Attrib("m_insAlpha", 0.5f, 0, 0, 1);
  Vec4("m_g_color", 1, 1, 1, 0.5f);
  ExpectModelGlPixel(Draw("vertex_attrib"), 1, 1, 1, 0.25, 1);
  // The alpha test: below m_g_alphaCutOff the fragment goes.
  Float("m_g_alphaCutOff", 0.3f);
  ExpectModelGlPixel(Draw("vertex_attrib"), 0.25, 0.25, 0.25, 0.25, 0);

  // With a fade-away value of 0.5 (constant ramp) and alpha 0.5 against a
  // cut-off of 0.4: the test multiplies the value in only when the fade
  // colour is off (0.25 < 0.4: dropped); with it on the fragment stays and
  // blends toward the fade colour (smoothstep(0.5) = 0.5).
  Vec4("m_g_color", 1, 1, 1, 1);
  Float("m_g_alphaCutOff", 0.4f);
  Vec4("anchor_pos", 0, 0, 2, 1);
  Vec4("fade_away_info", 1, 1, 0.5f, 0);
  Vec4("fade_away_color", 0, 0, 0, 0);
  Int("fade_away_color_enable", 0);
  ExpectModelGlPixel(Draw("vertex_attrib"), 0.25, 0.25, 0.25, 0.25, 0);
  Int("fade_away_color_enable", 1);
  ExpectModelGlPixel(Draw("vertex_attrib"), 0.5, 0.5, 0.5, 0.25);
}

// The texture stages: the base model drops texels at or below
// g_discardAlpha; the modulate stage keeps the texture alpha up to a colour
// alpha of 0.01 and multiplies above; the vertex-alpha stage samples the
// second texture only when textureNum exceeds 1.
TEST_F(ModelTechniqueGlTest, TextureStagesDiscardTintAndMix) {
  const uint8_t texel[4] = {200, 100, 50, 128};
  const uint8_t blue[4] = {0, 0, 255, 255};
  const double t[4] = {200 / 255.0, 100 / 255.0, 50 / 255.0, 128 / 255.0};

  ASSERT_NE(Use(renderer_tech::TECH_BASE_MODEL_RENDER), 0u);
  Mat4("g_mvpMatrix", kModelGlIdentity);
  Mat4("g_uvMatrix", kModelGlIdentity);
  Texture("g_texSampler", 0, texel);
  Attrib("texcoord", 0.5f, 0.5f, 0, 0);
  Vec4("g_color", 1, 0.5f, 1, 1);
  Float("g_discardAlpha", 128 / 255.0f);
  ExpectModelGlPixel(Draw("position"), 0.25, 0.25, 0.25, 0.25, 0);
  Float("g_discardAlpha", 127 / 255.0f);
  ExpectModelGlPixel(Draw("position"), t[0], t[1] * 0.5, t[2], t[3]);

  ASSERT_NE(Use(renderer_tech::TECH_ALPHA_BLEND_MODULATE), 0u);
  Mat4("g_mvpMatrix", kModelGlIdentity);
  Texture("g_texSampler", 0, texel);
  Attrib("texcoord", 0.5f, 0.5f, 0, 0);
  for (double ca : {0.01, 0.02, 0.5}) {
    SCOPED_TRACE(ca);
    Vec4("g_color", 0, 1, 0, static_cast<float>(ca));
    ExpectModelGlPixel(Draw("position"), (1 - ca) * t[0], (1 - ca) * t[1] + ca, (1 - ca) * t[2],
                       ca > 0.01 ? t[3] * ca : t[3]);
  }

  ASSERT_NE(Use(renderer_tech::TECH_VERTEX_ALPHA), 0u);
  Mat4("g_mvpMatrix", kModelGlIdentity);
  Texture("g_texSamplerA", 0, texel);
  Texture("g_texSamplerB", 1, blue);
  Attrib("texcoord", 0.5f, 0.5f, 0.5f, 0);
  Float("alpha", 0.5f);
  Float("textureNum", 1.0f);
  ExpectModelGlPixel(Draw("position"), t[0], t[1], t[2], t[3] * 0.5);
  Float("textureNum", 2.0f);
  ExpectModelGlPixel(Draw("position"), t[0] * 0.5, t[1] * 0.5, t[2] * 0.5 + 0.5, (t[3] * 0.5 + 0.5) * 0.5);
}

// The video style mixer: mask (0, 0, 0, 0) shows the source frame, z and w
// of 10000 the destination frame; look-up tables off leave the YUV colour.
TEST_F(ModelTechniqueGlTest, ImmersiveStyleChoosesTheFrame) {
  ASSERT_NE(Use(renderer_tech::IMMERSIVE_MULTI_STYLE), 0u);
  Mat4("g_mvpMatrix", kModelGlIdentity);
  Attrib("texcoord", 0.5f, 0.5f, 0, 0);
  const uint8_t src_y[4] = {128, 0, 0, 255};
  const uint8_t dst_y[4] = {51, 0, 0, 255};
  const uint8_t neutral_uv[4] = {128, 128, 0, 255};
  const uint8_t red_uv[4] = {128, 200, 0, 255};
  Texture("g_texSamplerSrcY", 0, src_y);
  Texture("g_texSamplerSrcUV", 1, neutral_uv);
  Texture("g_texSamplerDestY", 2, dst_y);
  Texture("g_texSamplerDestUV", 3, red_uv);
  Vec2("g_lutStatus", 0.5f, 0.5f);
  Vec4("g_color", 1, 1, 1, 1);
  Float("g_discardAlpha", -1.0f);
  Float("g_mixCoeff", 1.0f);
  Vec2("g_viewport", kModelGlSize, kModelGlSize);

  const double ys = 128 / 255.0, uvn = 128 / 255.0 - 0.5;
  Vec4("g_maskUV", 0, 0, 0, 0);
  ExpectModelGlPixel(Draw("position"), ys + 1.57481 * uvn, ys - 0.18732 * uvn - 0.46813 * uvn, ys + 1.8556 * uvn, 1.0);
  const double yd = 51 / 255.0, v = 200 / 255.0 - 0.5;
  Vec4("g_maskUV", 0, 0, 10000, 10000);
  ExpectModelGlPixel(Draw("position"), yd + 1.57481 * v, yd - 0.18732 * uvn - 0.46813 * v, yd + 1.8556 * uvn, 1.0);
}

// The default-light framework per pixel (vertex-colour model): ambient,
// the directional light with its switch and the shadow, point lights with
// their attenuation and switch, fog. The pipeline blocks come from uniform
// buffers as the light-pass objects bind them. Point-light counts and
// indices out of their arrays' range are clamped into them.
TEST_F(ModelTechniqueGlTest, DefaultLightPerPixelTerms) {
  const GLuint program = Use(renderer_tech::TECH_VER_COLOR_LIGHT_PASSLIGHTPS);
  ASSERT_NE(program, 0u);
  // Blocks: camera (identity), viewport, SH (zero), environment, direct light.
  std::vector<float> vp(64, 0.0f);
  for (int m = 0; m < 4; ++m)
    for (int i = 0; i < 4; ++i) vp[static_cast<size_t>(m * 16 + i * 5)] = 1.0f;
  std::vector<float> viewport(8, 0.0f), sh(52, 0.0f), env(20, 0.0f), direct(16, 0.0f);
  GLuint buffers[5] = {};
  glGenBuffers(5, buffers);
  const char* names[5] = {"PipelineVPMatrix", "PipelineViewport", "PipelineSHParams", "PipelineEnvParam",
                          "PipelineDirectLight"};
  std::vector<float>* data[5] = {&vp, &viewport, &sh, &env, &direct};
  auto upload = [&]() {
    for (GLuint i = 0; i < 5; ++i) {
      const GLuint index = glGetUniformBlockIndex(program, names[i]);
      ASSERT_NE(index, GL_INVALID_INDEX) << names[i];
      glUniformBlockBinding(program, index, i);
      glBindBuffer(GL_UNIFORM_BUFFER, buffers[i]);
      glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data[i]->size() * sizeof(float)), data[i]->data(),
                   GL_DYNAMIC_DRAW);
      glBindBufferBase(GL_UNIFORM_BUFFER, i, buffers[i]);
    }
  };
  Mat4("world_transform", kModelGlIdentity);
  Vec4("plane_reflection_config", 0.5f, 0, 0, 0);  // neither reflection mode
  Float("m_g_strength", 1.0f);
  Float("m_g_alpha", 0.75f);
  Vec2("m_g_lutParam", 0.0f, 0.0f);
  Attrib("m_normal", 0, 0, 1, 0);
  Attrib("m_color", 0.8f, 0.6f, 0.4f, 1.0f);
  const double albedo[3] = {0.8, 0.6, 0.4};
  const uint8_t no_fog[4] = {0, 0, 0, 255};
  const uint8_t shadowed[4] = {0, 0, 0, 255};
  const uint8_t open_sky[4] = {255, 255, 255, 255};
  Texture("pre_fog", 0, no_fog);
  Texture("pre_shadow", 1, shadowed);
  Texture("ssao_map", 2, open_sky);
  Texture("plane_reflection_atlas", 3, open_sky);

  // Ambient 0.25 (grey, energy 1); direct light (0.5, 0.5, 0.5) facing the
  // normal; shadow colour 0.5 where pre_shadow reads 0.
  env[0] = env[1] = env[2] = 0.25f;
  env[8] = env[9] = env[10] = 1.0f;
  direct[4 + 2] = -1.0f;
  direct[8] = direct[9] = direct[10] = 0.5f;
  Float("radiance_ambient_contribution", 0.0f);
  Vec4("shadow_color", 0.5f, 0.5f, 0.5f, 1.0f);
  Int("omni_light_count", 0);

  struct Case {
    const char* what;
    float light_w, shadow_w;
    double direct;  // directional share per channel
  };
  const Case cases[] = {
      {"direct light in shadow", 0.0f, 1.0f, 0.5 * 0.5},
      {"shadow colour off", 0.0f, 0.5f, 0.5},
      {"direct light switched off", -0.6f, 1.0f, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    direct[12 + 3] = c.light_w;
    upload();
    Vec4("shadow_color", 0.5f, 0.5f, 0.5f, c.shadow_w);
    const ModelGlPixel p = Draw("vertex_attrib");
    ExpectModelGlPixel(p, albedo[0] * (0.25 + c.direct), albedo[1] * (0.25 + c.direct), albedo[2] * (0.25 + c.direct),
                       0.75);
  }

  // Point lights only: light 0 at (0, 0, 1), inverse radius 0.5, exponent
  // 1, red 0.4; light 3 the same in green; lights 1 and 2 switched off.
  // Indices 99 and -5 are clamped to 3 and 0, a count of 9 to the four
  // slots. The pixel read lies at view position (0.25, 0.25, 0).
  const double rel_len = sqrt(0.25 * 0.25 * 2 + 1.0);
  const double reach = 0.4 * (1.0 - rel_len * 0.5) * (1.0 / rel_len);
  direct[12 + 3] = -0.6f;
  upload();
  float lights[64] = {};
  const float on[16] = {0, 0, 1, 0.5f, 0, 0, 0, 1, 0.4f, 0, 0, 1, 0, 0, 0, 0};
  const float off[16] = {0, 0, 1, 0.5f, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, -0.5f};
  const float green[16] = {0, 0, 1, 0.5f, 0, 0, 0, 1, 0, 0.4f, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) {
    lights[i] = on[i];
    lights[16 + i] = off[i];
    lights[32 + i] = off[i];
    lights[48 + i] = green[i];
  }
  glUniformMatrix4fv(glGetUniformLocation(program, "ominiLightData"), 4, GL_FALSE, lights);
  struct PointCase {
    const char* what;
    int count;
    int indices[4];
    double red, green;  // light reaching the surface
  };
  const PointCase points[] = {
      {"none", 0, {0, 0, 0, 0}, 0.0, 0.0},
      {"one", 1, {0, 0, 0, 0}, reach, 0.0},
      {"switched off", 2, {1, 2, 0, 0}, 0.0, 0.0},
      {"out of range", 9, {99, -5, 1, 2}, reach, reach},
  };
  for (const PointCase& c : points) {
    SCOPED_TRACE(c.what);
    glUniform1iv(glGetUniformLocation(program, "omni_light_indices"), 4, c.indices);
    Int("omni_light_count", c.count);
    const ModelGlPixel p = Draw("vertex_attrib");
    ExpectModelGlPixel(p, albedo[0] * (0.25 + c.red), albedo[1] * (0.25 + c.green), albedo[2] * 0.25, 0.75);
  }

  // Fog: colour x fog alpha plus the fog colour.
  Int("omni_light_count", 0);
  const uint8_t fog[4] = {51, 102, 153, 128};
  Texture("pre_fog", 0, fog);
  const double fa = 128 / 255.0;
  ExpectModelGlPixel(Draw("vertex_attrib"), albedo[0] * 0.25 * fa + 0.2, albedo[1] * 0.25 * fa + 0.4,
                     albedo[2] * 0.25 * fa + 0.6, 0.75);

  // Plane reflection. Generate mode (x < 0.4): alpha x clamp(1 - height) x
  // reflection_general_param.y, height = (-world z - base z) / (config.z +
  // 0.01) + 0.01. Use mode (x > 0.6): the atlas sample at the plane
  // position, alpha a < 1, mixes in by pow(a, param.x) x config.y.
  Texture("pre_fog", 0, no_fog);
  Float("plane_reflection_base_z", -0.5f);
  Vec2("reflection_general_param", 1.0f, 0.8f);
  Vec4("plane_reflection_config", 0.3f, 0, 1, 0);
  const double height = 0.5 / 1.01 + 0.01;
  ExpectModelGlPixel(Draw("vertex_attrib"), albedo[0] * 0.25, albedo[1] * 0.25, albedo[2] * 0.25,
                     0.75 * (1.0 - height) * 0.8);
  const uint8_t reflected[4] = {0, 255, 0, 128};
  Texture("plane_reflection_atlas", 3, reflected);
  Vec4("plane_reflection_config", 0.8f, 0.5f, 0, 0);
  const double k = (128 / 255.0) * 0.5;
  ExpectModelGlPixel(Draw("vertex_attrib"), albedo[0] * 0.25 * (1 - k), albedo[1] * 0.25 * (1 - k) + k,
                     albedo[2] * 0.25 * (1 - k), 0.75);
  // Neither mode at 0.5: the atlas is not read.
  Vec4("plane_reflection_config", 0.5f, 0.5f, 0, 0);
  ExpectModelGlPixel(Draw("vertex_attrib"), albedo[0] * 0.25, albedo[1] * 0.25, albedo[2] * 0.25, 0.75);
  glDeleteBuffers(5, buffers);
}

// Each family of the model techniques answers exactly the pass variants it
// defines; every other pass of the family finds nothing here, which is what
// the pipeline's pass-variant fallback resolves from.
TEST_F(ModelTechniqueGlTest, FamiliesAnswerTheirPassVariantsOnly) {
  struct Family {
    const char* name;
    uint64_t base;
    bool base_is_technique;
    std::vector<uint32_t> passes;  // variants with a technique
  };
  const Family families[] = {
      {"IMMERSIVE_MULTI_STYLE", renderer_tech::IMMERSIVE_MULTI_STYLE, true, {}},
      {"TECH_ALPHA_BLEND_MODULATE", renderer_tech::TECH_ALPHA_BLEND_MODULATE, true, {}},
      {"TECH_VERTEX_ALPHA", renderer_tech::TECH_VERTEX_ALPHA, true, {}},
      {"TECH_BASE_MODEL_RENDER", renderer_tech::TECH_BASE_MODEL_RENDER, true, {kTechniquePassPreZ}},
      {"TECH_3DOBJ", renderer_tech::TECH_3DOBJ, false, {kTechniquePassLightPS}},
      {"TECH_VER_COLOR_FLIGHT", renderer_tech::TECH_VER_COLOR_FLIGHT, false, {kTechniquePassLightPS}},
      {"TECH_VER_COLOR_LIGHT", renderer_tech::TECH_VER_COLOR_LIGHT, false, {kTechniquePassLightPS}},
      {"TECH_BASE_MODEL_INSTANCE", renderer_tech::TECH_BASE_MODEL_INSTANCE, false, {kTechniquePassLightVS}},
      {"TECH_BASE_MODEL_INSTANCE_LIGHT", renderer_tech::TECH_BASE_MODEL_INSTANCE_LIGHT, false, {kTechniquePassLightVS}},
  };
  const uint32_t all_passes[] = {kTechniquePassPreZ,
                                 kTechniquePassShadow,
                                 kTechniquePassLightVS,
                                 kTechniquePassLightPS,
                                 0x10,
                                 kTechniquePassLightUnlit,
                                 0x40};
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(rm_->FindTechnique(f.base) != nullptr, f.base_is_technique);
    for (uint32_t pass : all_passes) {
      SCOPED_TRACE(testing::Message() << "pass " << pass);
      bool defined = false;
      for (uint32_t p : f.passes) defined = defined || p == pass;
      Technique* technique = rm_->FindTechnique(SetTechniquePassField(f.base, static_cast<uint64_t>(pass) << 32));
      EXPECT_EQ(technique != nullptr, defined);
    }
  }
}

// The framework's variants that the model techniques do not use compile
// and link too, with a least material block: fake light per pixel and per
// vertex, with and without fade-away and alpha test; default light per
// pixel, per vertex and unlit. Each shared block they declare has the size
// of its layout.
TEST_F(ModelTechniqueGlTest, FrameworkVariantsLink) {
  const std::string vertex_material = "void m_vertex_main() { normal = vec3(0.0, 1.0, 0.0); }\n";
  const std::string pixel_material =
      "void m_fragment_main() { albedo = vec3(0.5); alpha = 0.5; emission = vec3(0.1); alpha_scissor = 0.1; }\n";
  struct Variant {
    bool fake;
    const char* defines;
  };
  const Variant variants[] = {
      {true, "#define LIT_PASS_LIGHTPS\n"},
      {true, "#define LIT_PASS_LIGHTVS\n#define LIT_ALPHA_SCISSOR\n"},
      {true, "#define LIT_PASS_LIGHTPS\n#define LIT_FADE_AWAY\n#define LIT_ALPHA_SCISSOR\n"},
      {true, "#define LIT_UNLIT\n#define LIT_FADE_AWAY\n"},
      {false, "#define LIT_PASS_LIGHTPS\n"},
      {false, "#define LIT_PASS_LIGHTPS\n#define LIT_FADE_AWAY\n#define LIT_ALPHA_SCISSOR\n"},
      {false, "#define LIT_PASS_LIGHTVS\n"},
      {false, "#define LIT_PASS_LIGHTVS\n#define LIT_FADE_AWAY\n#define LIT_ALPHA_SCISSOR\n"},
      {false, "#define LIT_PASS_UNLIT\n"},
      {false, "#define LIT_PASS_UNLIT\n#define LIT_ALPHA_SCISSOR\n"},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.defines);
    const std::string vs = std::string(VITREL_LIT_ES3_VERT_PRELUDE) + v.defines +
                           (v.fake ? VITREL_LIT_F_VERT_DECLS : VITREL_LIT_L_VERT_DECLS) + vertex_material +
                           (v.fake ? VITREL_LIT_F_VERT_MAIN : VITREL_LIT_L_VERT_MAIN);
    const std::string fs = std::string(VITREL_LIT_ES3_FRAG_PRELUDE) + v.defines +
                           (v.fake ? VITREL_LIT_F_FRAG_DECLS : VITREL_LIT_L_FRAG_DECLS) + pixel_material +
                           (v.fake ? VITREL_LIT_F_FRAG_MAIN : VITREL_LIT_L_FRAG_MAIN);
    const GLuint vertex = gl_test::CompileShaderOrFail(GL_VERTEX_SHADER, vs.c_str());
    const GLuint pixel = gl_test::CompileShaderOrFail(GL_FRAGMENT_SHADER, fs.c_str());
    const GLuint program = gl_test::LinkProgramOrFail(vertex, pixel);
    EXPECT_NE(program, 0u);
    if (program != 0 && !v.fake) {
      for (PipelineUniformBlock block :
           {kUniformBlockPipelineVPMatrix, kUniformBlockPipelineViewport, kUniformBlockPipelineSHParams,
            kUniformBlockPipelineEnvParam, kUniformBlockPipelineDirectLight}) {
        const GLuint index = glGetUniformBlockIndex(program, GetPipelineUniformBlockName(block));
        if (index == GL_INVALID_INDEX) continue;
        GLint size = 0;
        glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        UniformBlockDesc layout;
        ASSERT_TRUE(MakePipelineUniformBlockLayout(block, &layout));
        EXPECT_EQ(static_cast<uint32_t>(size), (layout.size + 15u) & ~15u) << GetPipelineUniformBlockName(block);
      }
    }
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(pixel);
  }
}

}  // namespace
}  // namespace vitrel
