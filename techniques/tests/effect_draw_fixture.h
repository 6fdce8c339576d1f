// Pixel tests of the image, overlay, sky and screen-effect techniques: one
// headless context per test suite (level 3: OpenGL ES 3; level 2: a true
// ES 2.0 context, which the *_es2_test programs ask Mesa for) with the
// renderer library installed, and an 8 x 8 target to draw into.
//
// A case puts a technique's own program in use, sets its uniforms and
// constant attributes by name, draws a triangle strip (or list) with
// blending, depth and culling off, and reads the target back:
//   kRgba8      one RGBA8 colour target;
//   kRgba8Pair  two RGBA8 targets for the stages with a bright-colour
//               output (level 2: through GL_EXT_draw_buffers);
//   kRgba8Depth one RGBA8 target with a depth buffer, depth test "less"
//               and depth writes on (cleared to depth 1);
//   kFloat      one RGBA32F target (level 3), to see values beyond 0..1 and
//               undefined (NaN) results.
// Textures made during a case are deleted when it ends.
//
// The scenario functions of the technique tests take an EffectDraw, so
// that the level-2 programs can run the scenarios whose level-2 texts
// differ in more than their declarations.
#pragma once

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/base/ref_counted.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/technique_gl_test_support.h"

namespace vitrel {
namespace gl_test {

inline constexpr int kFxSize = 8;
inline const float kFxIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct FxPixel {
  int r, g, b, a;
};
using FxFloatPixel = std::array<float, 4>;

using FxStream = DrawStream;

enum FxTarget { kFxRgba8, kFxRgba8Pair, kFxRgba8Depth, kFxFloat };

// A value in [0, 1] as the byte an RGBA8 target stores.
inline int FxByte(double v) { return static_cast<int>(lround(std::min(1.0, std::max(0.0, v)) * 255.0)); }
// The centre of pixel `i` in clip space.
inline double FxCentre(int i) { return (i + 0.5) / kFxSize * 2.0 - 1.0; }
// The texture coordinate of pixel `i`'s centre across the target.
inline double FxTexel(int i) { return (i + 0.5) / kFxSize; }

// Expects `px` within `tolerance` bytes of (r, g, b, a).
inline void ExpectFxPixel(const FxPixel& px, double r, double g, double b, double a, int tolerance = 1) {
  EXPECT_NEAR(px.r, FxByte(r), tolerance);
  EXPECT_NEAR(px.g, FxByte(g), tolerance);
  EXPECT_NEAR(px.b, FxByte(b), tolerance);
  EXPECT_NEAR(px.a, FxByte(a), tolerance);
}
inline bool FxIsClear(const FxPixel& px, double clear = 0.25) {
  const int c = FxByte(clear);
  return px.r == c && px.g == c && px.b == c && px.a == c;
}

class EffectDraw {
 public:
  EffectDraw() = default;
  ~EffectDraw() { Close(); }
  EffectDraw(const EffectDraw&) = delete;
  EffectDraw& operator=(const EffectDraw&) = delete;

  // Opens the context of `level` (2 or 3), the render system and the
  // targets. False when any of them cannot be made.
  bool Open(int level) {
    devkit::HeadlessEglOptions options;
    options.width = kFxSize;
    options.height = kFxSize;
    if (!egl_.Init(options)) return false;
    if (level == 2 ? egl_.es_major_version() != 2 : egl_.es_major_version() < 3) return false;
    level_ = level;
    rs_ = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(level == 2 ? kRenderSystemGLES2 : kRenderSystemGLES3));
    if (level == 3) rs_->SetContextVersion(kRenderSystemGLES3, egl_.es_minor_version());
    if (!rs_->Initialize(nullptr, 0)) return false;
    TechniqueLibrary* library = CreateRendererTechniqueLibrary();
    const bool added = rs_->GetRenderManager()->AddTechniqueLibrary(library);
    library->Release();
    if (!added) return false;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    extensions_ = extensions != nullptr ? extensions : "";
    if (level == 2 && HasExtension("GL_EXT_draw_buffers")) {
      draw_buffers_ext_ = reinterpret_cast<void (*)(GLsizei, const GLenum*)>(eglGetProcAddress("glDrawBuffersEXT"));
    }

    color_[0] = ColorTexture(GL_RGBA, GL_UNSIGNED_BYTE);
    color_[1] = ColorTexture(GL_RGBA, GL_UNSIGNED_BYTE);
    fbo_[kFxRgba8] = Framebuffer(color_[0], 0, 0);
    fbo_[kFxRgba8Pair] = Framebuffer(color_[0], color_[1], 0);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kFxSize, kFxSize);
    fbo_[kFxRgba8Depth] = Framebuffer(color_[0], 0, depth_);
    read_second_ = Framebuffer(color_[1], 0, 0);
    if (level == 3) {
      float_color_ = ColorTexture(GL_RGBA32F, GL_FLOAT);
      fbo_[kFxFloat] = Framebuffer(float_color_, 0, 0);
    }
    glGenBuffers(1, &buffer_);
    return glGetError() == GL_NO_ERROR;
  }

  void Close() {
    if (!rs_) return;
    EndCase();
    glDeleteBuffers(1, &buffer_);
    glDeleteFramebuffers(4, fbo_);
    glDeleteFramebuffers(1, &read_second_);
    glDeleteRenderbuffers(1, &depth_);
    glDeleteTextures(2, color_);
    if (float_color_ != 0) glDeleteTextures(1, &float_color_);
    rs_->Destroy();
    rs_.Reset();
  }

  int level() const { return level_; }
  RenderManager* rm() { return rs_->GetRenderManager(); }
  bool HasExtension(const char* name) const {
    const std::string padded = " " + extensions_ + " ";
    return padded.find(std::string(" ") + name + " ") != std::string::npos;
  }
  // Whether kFxRgba8Pair draws both outputs in this context.
  bool HasTwoOutputs() const { return level_ == 3 || draw_buffers_ext_ != nullptr; }

  // --- program ------------------------------------------------------------------------

  // The linked program of technique `id`, in use; 0 when there is none.
  GLuint Use(uint64_t id) {
    program_ = 0;
    Technique* technique = rm()->FindTechnique(id);
    if (technique == nullptr || technique->GetPass(0) == nullptr) return 0;
    ShaderProgram* program = technique->GetPass(0)->GetProgram();
    if (program == nullptr) return 0;
    program_ = static_cast<OGLShaderProgram*>(program)->GetProgramName();
    glUseProgram(program_);
    for (GLuint i = 0; i < 8; ++i) glDisableVertexAttribArray(i);
    return program_;
  }
  GLuint program() const { return program_; }
  GLint Location(const char* name) {
    const GLint location = glGetUniformLocation(program_, name);
    EXPECT_GE(location, 0) << name;
    return location;
  }
  void Mat4(const char* name, const float* m) { glUniformMatrix4fv(Location(name), 1, GL_FALSE, m); }
  void Vec4(const char* name, double x, double y, double z, double w) {
    glUniform4f(Location(name), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                static_cast<float>(w));
  }
  void Vec2(const char* name, double x, double y) {
    glUniform2f(Location(name), static_cast<float>(x), static_cast<float>(y));
  }
  void Float(const char* name, double v) { glUniform1f(Location(name), static_cast<float>(v)); }
  void Int(const char* name, int v) { glUniform1i(Location(name), v); }
  void Vec4Array(const char* name, const std::vector<float>& v) {
    glUniform4fv(Location(name), static_cast<GLsizei>(v.size() / 4), v.data());
  }
  // The same value for every vertex of an attribute the draw does not stream.
  void Attrib(const char* name, double x, double y = 0, double z = 0, double w = 1) {
    const GLint location = glGetAttribLocation(program_, name);
    ASSERT_GE(location, 0) << name;
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttrib4f(static_cast<GLuint>(location), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                     static_cast<float>(w));
  }

  // --- textures -----------------------------------------------------------------------

  // A `w` x `h` texture of RGBA bytes on `unit`, its sampler uniform set;
  // nearest or linear, clamped or repeated, no mipmaps.
  void Texture(const char* sampler, int unit, int w, int h, const std::vector<uint8_t>& rgba, bool linear = false,
               bool repeat = false) {
    Texture2D(sampler, unit, w, h, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data(), linear, repeat);
  }
  // Two bytes a texel (luminance in r, g and b; alpha).
  void LuminanceAlphaTexture(const char* sampler, int unit, int w, int h, const std::vector<uint8_t>& la) {
    Texture2D(sampler, unit, w, h, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, la.data(), false, false);
  }
  // RGBA floats held exactly (level 3; nearest).
  void FloatTexture(const char* sampler, int unit, int w, int h, const std::vector<float>& rgba) {
    Texture2D(sampler, unit, w, h, GL_RGBA32F, GL_RGBA, GL_FLOAT, rgba.data(), false, false);
  }
  // A cube map whose faces (+x, -x, +y, -y, +z, -z) are one colour each.
  void CubeTexture(const char* sampler, int unit, const uint8_t faces[6][4]) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_CUBE_MAP, t);
    for (int f = 0; f < 6; ++f) {
      const uint8_t texels[16] = {faces[f][0], faces[f][1], faces[f][2], faces[f][3], faces[f][0], faces[f][1],
                                  faces[f][2], faces[f][3], faces[f][0], faces[f][1], faces[f][2], faces[f][3],
                                  faces[f][0], faces[f][1], faces[f][2], faces[f][3]};
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    Int(sampler, unit);
  }
  // A uniform buffer holding `bytes`, bound to the program's block `block`.
  void UniformBlock(const char* block, const std::vector<float>& data) {
    const GLuint index = glGetUniformBlockIndex(program_, block);
    ASSERT_NE(index, GL_INVALID_INDEX) << block;
    GLuint ubo = 0;
    glGenBuffers(1, &ubo);
    buffers_.push_back(ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glUniformBlockBinding(program_, index, 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, ubo);
  }

  // --- drawing ------------------------------------------------------------------------

  // Clears `target` to `clear` in every channel and draws the streams.
  void Draw(const std::vector<FxStream>& streams, FxTarget target = kFxRgba8, float clear = 0.25f,
            GLenum mode = GL_TRIANGLE_STRIP) {
    ASSERT_NE(program_, 0u);
    ASSERT_FALSE(streams.empty());
    ASSERT_NE(fbo_[target], 0u) << "target not available at level " << level_;
    if (target == kFxRgba8Pair) {
      ASSERT_TRUE(HasTwoOutputs());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_[target]);
    SetDrawBuffers(target == kFxRgba8Pair ? 2 : 1);
    glViewport(0, 0, kFxSize, kFxSize);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(clear, clear, clear, clear);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawMore(streams, target, mode);
  }
  // Draws the streams over what the target holds (no clear).
  void DrawMore(const std::vector<FxStream>& streams, FxTarget target, GLenum mode = GL_TRIANGLE_STRIP) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_[target]);
    if (target == kFxRgba8Depth) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    DrawStreams(program_, buffer_, streams, mode);
    ReadBack(target);
  }
  // The quad over the whole target at height z as `name` (3 components).
  static FxStream Quad(const char* name, float z = 0.0f) {
    return FxStream{name, 3, {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z}};
  }
  // Texture coordinates 0..1 over the quad of Quad().
  static FxStream QuadUv(const char* name) { return FxStream{name, 2, {0, 0, 1, 0, 0, 1, 1, 1}}; }
  void DrawQuad(const char* name, float z = 0.0f, FxTarget target = kFxRgba8) { Draw({Quad(name, z)}, target); }

  // Pixel (x, y) of the last draw: colour output 0 or 1 (kFxRgba8Pair).
  FxPixel Read(int x, int y, int output = 0) const {
    const uint8_t* p = &bytes_[output][static_cast<size_t>((y * kFxSize + x) * 4)];
    return FxPixel{p[0], p[1], p[2], p[3]};
  }
  FxPixel Centre(int output = 0) const { return Read(kFxSize / 2, kFxSize / 2, output); }
  // Pixel (x, y) of the last kFxFloat draw.
  FxFloatPixel ReadFloat(int x, int y) const {
    const float* p = &floats_[static_cast<size_t>((y * kFxSize + x) * 4)];
    return FxFloatPixel{p[0], p[1], p[2], p[3]};
  }
  // Expects no channel of the last kFxFloat draw to be NaN or infinite.
  void ExpectFiniteFloats() const {
    for (size_t i = 0; i < floats_.size(); ++i) {
      EXPECT_TRUE(std::isfinite(floats_[i])) << "pixel " << i / 4 << " channel " << i % 4;
    }
  }

  // Deletes what the case made and leaves no program in use.
  void EndCase() {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    for (GLuint b : buffers_) glDeleteBuffers(1, &b);
    textures_.clear();
    buffers_.clear();
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    program_ = 0;
  }

 private:
  GLuint ColorTexture(GLint internal, GLenum type) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, kFxSize, kFxSize, 0, GL_RGBA, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return t;
  }
  // A framebuffer of one or two colour textures and an optional depth
  // buffer; 0 when incomplete (a second colour needs draw buffers).
  GLuint Framebuffer(GLuint color0, GLuint color1, GLuint depth) {
    if (color1 != 0 && !HasTwoOutputs()) return 0;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color0, 0);
    if (color1 != 0) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + 1, GL_TEXTURE_2D, color1, 0);
    if (depth != 0) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      glDeleteFramebuffers(1, &fbo);
      return 0;
    }
    return fbo;
  }
  void SetDrawBuffers(int count) {
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT0 + 1};
    if (level_ == 3) {
      glDrawBuffers(count, buffers);
    } else if (draw_buffers_ext_ != nullptr) {
      draw_buffers_ext_(count, buffers);
    }
  }
  void Texture2D(const char* sampler, int unit, int w, int h, GLint internal, GLenum format, GLenum type,
                 const void* data, bool linear, bool repeat) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, data);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    Int(sampler, unit);
  }
  void ReadBack(FxTarget target) {
    if (target == kFxFloat) {
      floats_.assign(kFxSize * kFxSize * 4, 0.0f);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo_[kFxFloat]);
      glReadPixels(0, 0, kFxSize, kFxSize, GL_RGBA, GL_FLOAT, floats_.data());
      return;
    }
    for (int output = 0; output < 2; ++output) {
      bytes_[output].assign(kFxSize * kFxSize * 4, 0);
      if (output == 1 && target != kFxRgba8Pair) continue;
      glBindFramebuffer(GL_FRAMEBUFFER, output == 0 ? fbo_[target] : read_second_);
      glReadPixels(0, 0, kFxSize, kFxSize, GL_RGBA, GL_UNSIGNED_BYTE, bytes_[output].data());
    }
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  int level_ = 0;
  std::string extensions_;
  void (*draw_buffers_ext_)(GLsizei, const GLenum*) = nullptr;
  GLuint color_[2] = {0, 0};
  GLuint float_color_ = 0;
  GLuint depth_ = 0;
  GLuint fbo_[4] = {0, 0, 0, 0};
  GLuint read_second_ = 0;
  GLuint buffer_ = 0;
  GLuint program_ = 0;
  std::vector<GLuint> textures_;
  std::vector<GLuint> buffers_;
  std::vector<uint8_t> bytes_[2];
  std::vector<float> floats_;
};

// The suite fixture: one EffectDraw of `kLevel` for all cases of a suite.
template <int kLevel>
class EffectDrawSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    draw_ = std::make_unique<EffectDraw>();
    opened_ = draw_->Open(kLevel);
  }
  static void TearDownTestSuite() { draw_.reset(); }
  void SetUp() override { ASSERT_TRUE(opened_) << "no level-" << kLevel << " context"; }
  void TearDown() override {
    if (draw_ != nullptr) draw_->EndCase();
  }
  static EffectDraw& d() { return *draw_; }

 private:
  static inline std::unique_ptr<EffectDraw> draw_;
  static inline bool opened_ = false;
};

}  // namespace gl_test
}  // namespace vitrel
