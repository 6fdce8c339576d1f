// A fixture for pixel tests of renderer techniques: an 8x8 RGBA8 target on
// a headless OpenGL ES 3 context with the renderer library installed; a
// technique's own program is put in use, its uniforms and attributes set by
// name, a triangle strip drawn with blending, depth and culling off, and
// pixels read back as bytes.
#pragma once

#include <GLES3/gl3.h>
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_manager.h"
#include "techniques/tests/technique_gl_test_support.h"

namespace vitrel {
namespace gl_test {

inline constexpr int kDrawFixtureSize = 8;
inline const float kDrawFixtureIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct DrawPixel {
  int r, g, b, a;
};

// A float in [0, 1] as the byte the target stores.
inline int DrawByte(double v) { return static_cast<int>(lround(std::min(1.0, std::max(0.0, v)) * 255.0)); }

// The centre of pixel `i` of the target in clip space.
inline double DrawPixelCentre(int i) { return (i + 0.5) / kDrawFixtureSize * 2.0 - 1.0; }

class TechniqueDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenRendererTechniqueTarget(&egl_, kDrawFixtureSize, &rs_, &target_, &fbo_));
    rm_ = rs_->GetRenderManager();
    glGenBuffers(1, &buffer_);
  }
  void TearDown() override {
    glDeleteBuffers(1, &buffer_);
    CloseRendererTechniqueTarget(&rs_, target_, fbo_, textures_);
  }

  // The linked program of technique `id`, in use; 0 when there is none.
  GLuint Use(uint64_t id) {
    program_ = TechniqueProgramName(rm_, id);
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
  void Vec4Array(const char* name, const std::vector<float>& v) {
    glUniform4fv(Location(name), static_cast<GLsizei>(v.size() / 4), v.data());
  }
  void IntArray(const char* name, const std::vector<int>& v) {
    glUniform1iv(Location(name), static_cast<GLsizei>(v.size()), v.data());
  }
  void Float(const char* name, float v) { glUniform1f(Location(name), v); }
  void Int(const char* name, int v) { glUniform1i(Location(name), v); }
  // A constant value for an attribute the strip does not stream.
  void Attrib(const char* name, float x, float y, float z, float w) {
    const GLint location = glGetAttribLocation(program_, name);
    ASSERT_GE(location, 0) << name;
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttrib4f(static_cast<GLuint>(location), x, y, z, w);
  }
  // A `w` x `h` texture of RGBA bytes on unit `unit`, clamped at the edges,
  // linear or nearest; its sampler uniform set.
  void Texture(const char* sampler, int unit, int w, int h, const std::vector<uint8_t>& rgba, bool linear) {
    GLuint t = 0;
    glGenTextures(1, &t);
    textures_.push_back(t);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    Int(sampler, unit);
  }
  // Camera, projection and model all identity (clip space = model space).
  void IdentityCamera() {
    for (const char* m : {"projection_matrix", "camera_inverse_matrix", "world_transform"}) {
      Mat4(m, kDrawFixtureIdentity);
    }
  }

  // Clears the target to `clear` and draws the strip.
  void Draw(const std::vector<DrawStream>& streams, float clear = 0.25f) {
    ClearPlainTarget(fbo_, kDrawFixtureSize, clear);
    DrawStreams(program_, buffer_, streams, GL_TRIANGLE_STRIP);
  }
  // The full-screen quad at height z in model space, as `name` with 3 or 4
  // components (the fourth is `w`).
  void DrawQuad(const char* name, float z = 0.0f, int components = 3, float w = 0.0f, float clear = 0.25f) {
    std::vector<float> v;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& c : corners) {
      v.push_back(c[0]);
      v.push_back(c[1]);
      v.push_back(z);
      if (components == 4) v.push_back(w);
    }
    Draw({{name, components, v}}, clear);
  }
  DrawPixel Read(int x, int y) {
    uint8_t px[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return DrawPixel{px[0], px[1], px[2], px[3]};
  }
  DrawPixel Centre() { return Read(kDrawFixtureSize / 2, kDrawFixtureSize / 2); }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
  GLuint program_ = 0;
  GLuint target_ = 0;
  GLuint fbo_ = 0;
  GLuint buffer_ = 0;
  std::vector<GLuint> textures_;
};

// Expects `px` within `tolerance` of the bytes of (r, g, b, a).
inline void ExpectPixelNear(const DrawPixel& px, double r, double g, double b, double a, int tolerance = 1) {
  EXPECT_NEAR(px.r, DrawByte(r), tolerance);
  EXPECT_NEAR(px.g, DrawByte(g), tolerance);
  EXPECT_NEAR(px.b, DrawByte(b), tolerance);
  EXPECT_NEAR(px.a, DrawByte(a), tolerance);
}

}  // namespace gl_test
}  // namespace vitrel
