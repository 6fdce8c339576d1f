// The checks of the Lottie techniques that the ES 3 and the ES 2 test
// programs share: one headless context and render system per program, the
// four techniques built through the registered library, and pixel probes of
// the solid (plain and tinted) and the linear gradient stages.
#pragma once

#include <GLES2/gl2.h>

#include <memory>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "lottie/lottie_gradient_ramp.h"
#include "lottie/lottie_techniques.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"

namespace orvo {
namespace lottie {

// Drives the Lottie techniques through a real render system on a small offscreen target and judges
// them by link state and pixels read back. The suite opens a context and starts the render system
// before its first test, then the test bodies pass the render manager to the two Expect functions.
// Those look techniques up by kind and reduce each to its GL program. The drawing helpers call GL
// directly on the current context and share its state: texture unit 0, the viewport and the clear
// colour carry over from one call to the next.
inline constexpr int kLottieTechniqueTestSize = 16;

// Owns the render system and the library; rm is a plain pointer obtained from rs, so use it only
// between Start and Stop.
struct LottieTechniqueContext {
  // Needs a current GL context, so egl.Init comes first. When Initialize fails, rm stays null and
  // the fixture's SetUp fails each test.
  void Start(vitrel::RenderSystemVersion level) {
    rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(level));
    if (!rs->Initialize(nullptr, 0)) return;
    rm = rs->GetRenderManager();
    library = vitrel::MakeSmart<LottieEffectCreator>();
    if (rm != nullptr) rm->AddTechniqueLibrary(library.Get());
  }
  // Also runs when Start never did, hence the null check on rs. The GL context is still alive
  // here, because egl goes only with the struct itself.
  void Stop() {
    if (rs != nullptr) rs->Destroy();
    rs.Reset();
    library.Reset();
  }

  // Declared first so that it is destroyed last, after the render system and the library that
  // depend on its context.
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  vitrel::SmartPtr<LottieEffectCreator> library;
  vitrel::RenderManager* rm = nullptr;
  bool opened = false;
};

// One context and render system for a whole test program, opened at the given
// OpenGL ES major version; a test fails when the context did not open.
template <int kEsMajor, vitrel::RenderSystemVersion kLevel>
class LottieTechniqueSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_context = std::make_unique<LottieTechniqueContext>();
    devkit::HeadlessEglOptions options;
    options.width = kLottieTechniqueTestSize;
    options.height = kLottieTechniqueTestSize;
    // The version is read only after Init succeeded. It must match exactly, since a driver may
    // hand out a newer compatible context: an ES 3 context in the ES 2 suite leaves opened false
    // and Start is skipped.
    s_context->opened = s_context->egl.Init(options) && s_context->egl.es_major_version() == kEsMajor;
    if (s_context->opened) s_context->Start(kLevel);
  }
  static void TearDownTestSuite() {
    s_context->Stop();
    s_context.reset();
  }
  // A fatal failure here makes gtest skip the test body, so bodies can use s_context->rm without
  // checking it.
  void SetUp() override {
    ASSERT_TRUE(s_context->opened);
    ASSERT_NE(s_context->rm, nullptr);
  }
  static std::unique_ptr<LottieTechniqueContext> s_context;
};

// Each pair of template arguments gets its own static context; a fixture derived from the suite
// shares that of its base.
template <int kEsMajor, vitrel::RenderSystemVersion kLevel>
std::unique_ptr<LottieTechniqueContext> LottieTechniqueSuite<kEsMajor, kLevel>::s_context;

// Gives null for a missing technique or one without exactly one pass. The cast is unchecked and
// relies on the render system being the OpenGL one that Start creates.
inline vitrel::OGLShaderProgram* LottieProgramOf(vitrel::Technique* technique) {
  if (technique == nullptr || technique->GetPassCount() != 1) return nullptr;
  return static_cast<vitrel::OGLShaderProgram*>(technique->GetPass(0)->GetProgram());
}

inline void ExpectTechniquesLink(vitrel::RenderManager* rm) {
  vitrel::OGLShaderProgram* programs[4] = {};
  for (int32_t kind = kLottieDrawNormal; kind <= kLottieDrawRadialGradient; ++kind) {
    // Kinds run from 1 to 4, so kind - 1 is the slot: 0 solid, 1 image, 2 linear, 3 radial.
    programs[kind - 1] = LottieProgramOf(GetLottieTechnique(rm, kind));
    ASSERT_NE(programs[kind - 1], nullptr) << kind;
    EXPECT_TRUE(programs[kind - 1]->IsValid()) << kind;
  }
  // The image technique: the solid one's stages, a program of its own.
  EXPECT_EQ(programs[0]->GetVertexShader(), programs[1]->GetVertexShader());
  EXPECT_EQ(programs[0]->GetPixelShader(), programs[1]->GetPixelShader());
  EXPECT_NE(programs[0], programs[1]);
  // The two gradients share a vertex stage that differs from the solid one's.
  EXPECT_EQ(programs[2]->GetVertexShader(), programs[3]->GetVertexShader());
  EXPECT_NE(programs[0]->GetVertexShader(), programs[2]->GetVertexShader());
  // 0 and 5 are the nearest kinds outside the valid range.
  EXPECT_EQ(GetLottieTechnique(rm, 0), nullptr);
  EXPECT_EQ(GetLottieTechnique(rm, 5), nullptr);
  EXPECT_EQ(GetLottieTechnique(nullptr, kLottieDrawNormal), nullptr);
  vitrel::Technique* normal = GetLottieTechnique(rm, kLottieDrawNormal);
  EXPECT_EQ(normal->GetPass(0)->GetName(), "PassLottie_Effect_Shader_Normal");
  EXPECT_NE(normal->GetPass(0)->GetBlendState(), nullptr);
  EXPECT_EQ(normal->GetPass(0)->GetSamplerCount(), 1u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Coordinates count from the bottom left, as GL does. The zeros are what a failed read returns.
inline std::vector<int> LottieReadPixel(int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2], p[3]};
}

// Leaves the new texture bound to unit 0, the unit LottieDrawQuad samples, so the texture made
// last is the one drawn. The caller deletes it.
inline GLuint LottieTexture(int width, const unsigned char* rgba) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The default minifying filter needs mipmaps; without this line the single-level texture would
  // be incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return texture;
}

// A full-target quad: position (clip space), then colour bytes and a
// texture coordinate of (0.5, 1) (the stroke mask's middle).
inline void LottieDrawQuad(GLuint program, bool withColor, const unsigned char color[4]) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static const float kPositions[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
  static const float kTexcoords[8] = {0.5f, 1, 0.5f, 1, 0.5f, 1, 0.5f, 1};
  unsigned char colors[16];
  // Repeats the four colour bytes for each of the four vertices.
  for (int i = 0; i < 16; ++i) colors[i] = color[i % 4];
  glUseProgram(program);
  glUniformMatrix4fv(glGetUniformLocation(program, "g_mvpMatrix"), 1, GL_FALSE, kIdentity);
  glUniform1i(glGetUniformLocation(program, "g_texSampler"), 0);
  const GLint position = glGetAttribLocation(program, "position");
  const GLint texcoord = glGetAttribLocation(program, "texcoord");
  const GLint colorAttr = withColor ? glGetAttribLocation(program, "color") : -1;
  ASSERT_GE(position, 0);
  ASSERT_GE(texcoord, 0);
  // With no buffer bound, the attribute pointers below are client memory addresses rather than
  // buffer offsets.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(static_cast<GLuint>(position));
  glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 12, kPositions);
  glEnableVertexAttribArray(static_cast<GLuint>(texcoord));
  glVertexAttribPointer(static_cast<GLuint>(texcoord), 2, GL_FLOAT, GL_FALSE, 8, kTexcoords);
  if (withColor) {
    ASSERT_GE(colorAttr, 0);
    glEnableVertexAttribArray(static_cast<GLuint>(colorAttr));
    // Normalised: byte 128 reaches the shader as 128 / 255, about 0.502.
    glVertexAttribPointer(static_cast<GLuint>(colorAttr), 4, GL_UNSIGNED_BYTE, GL_TRUE, 4, colors);
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // The colour array lives on this stack frame, so no attribute may stay enabled and point at it
  // after the return.
  glDisableVertexAttribArray(static_cast<GLuint>(position));
  glDisableVertexAttribArray(static_cast<GLuint>(texcoord));
  if (withColor) glDisableVertexAttribArray(static_cast<GLuint>(colorAttr));
  glUseProgram(0);
}

inline void ExpectNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

inline void ExpectTechniquesDraw(vitrel::RenderManager* rm) {
  const int size = kLottieTechniqueTestSize;
  glViewport(0, 0, size, size);
  // Without blending, the pixels read back are the shader's own output, and each quad fully
  // replaces the one before.
  glDisable(GL_BLEND);
  const unsigned char white[4] = {255, 255, 255, 255};
  const GLuint whiteTexture = LottieTexture(1, white);
  vitrel::OGLShaderProgram* normal = LottieProgramOf(GetLottieTechnique(rm, kLottieDrawNormal));
  ASSERT_NE(normal, nullptr);
  const GLuint program = normal->GetProgramName();
  glUseProgram(program);
  // Uniform values stay with the program object, so these two also hold for the tinted draw below.
  glUniform1f(glGetUniformLocation(program, "g_strokeDegree"), 0.0f);
  glUniform1f(glGetUniformLocation(program, "g_strokeMult"), 1.0f);
  // Plain: the texel times the vertex colour.
  glUniform1f(glGetUniformLocation(program, "g_blendmode"), 0.0f);
  const unsigned char red[4] = {255, 0, 0, 255};
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  LottieDrawQuad(program, true, red);
  ExpectNear(LottieReadPixel(5, 7), {255, 0, 0, 255}, 1);
  // Tint: the vertex colour replaces the texel's by its alpha; the texel
  // alpha stays.
  glUseProgram(program);
  // Needs the glUseProgram above, because LottieDrawQuad ends with no program in use.
  glUniform1f(glGetUniformLocation(program, "g_blendmode"), 1.0f);
  const unsigned char halfBlue[4] = {0, 0, 255, 128};
  LottieDrawQuad(program, true, halfBlue);
  // Red and green: 255 * (1 - 128 / 255) = 127. Blue is 255 in both texel and tint, so it stays
  // 255.
  ExpectNear(LottieReadPixel(5, 7), {127, 127, 255, 255}, 2);

  // Linear gradient from black at the left edge to white at the right.
  GradientRampInput ramp;
  ramp.positions = {0.0f, 1.0f};
  // Color takes alpha first, so these are opaque black and opaque white.
  ramp.colors = {Color{255, 0, 0, 0}, Color{255, 255, 255, 255}};
  unsigned char texels[kGradientRampBytes];
  ASSERT_TRUE(BuildGradientRamp(ramp, texels));
  const GLuint rampTexture = LottieTexture(static_cast<int>(kGradientRampTexels), texels);
  vitrel::OGLShaderProgram* linear = LottieProgramOf(GetLottieTechnique(rm, kLottieDrawLinearGradient));
  ASSERT_NE(linear, nullptr);
  const GLuint gradient = linear->GetProgramName();
  glUseProgram(gradient);
  // The end points are in the quad's position space, where x runs from -1 to 1 across the target.
  const float frag[8] = {-1, 0, 1, 0, 1, 0, 0, 0};  // start, end; alpha 1
  glUniform4fv(glGetUniformLocation(gradient, "frag"), 2, frag);
  glUniform1f(glGetUniformLocation(gradient, "g_strokeMult"), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The colour is ignored here, as withColor is false.
  LottieDrawQuad(gradient, false, white);
  // Pixel centres lie at 0.5 / 16, 8.5 / 16 and 15.5 / 16 of the way along, so the ends are near
  // black and white but not exactly there, hence bounds instead of equality.
  const std::vector<int> left = LottieReadPixel(0, size / 2);
  const std::vector<int> middle = LottieReadPixel(size / 2, size / 2);
  const std::vector<int> right = LottieReadPixel(size - 1, size / 2);
  EXPECT_LT(left[1], 80);  // the ramp blends in linear light: dark ends read brighter
  EXPECT_GT(right[1], 215);
  EXPECT_GT(middle[1], left[1]);
  EXPECT_LT(middle[1], right[1]);
  EXPECT_EQ(right[3], 255);
  glDeleteTextures(1, &whiteTexture);
  glDeleteTextures(1, &rampTexture);
  // GL keeps an error until it is asked for, so this one check covers the calls above.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace lottie
}  // namespace orvo
