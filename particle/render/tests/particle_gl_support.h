// One headless OpenGL ES context per particle test program: a render
// system and a framework on it, opened once by a test environment, and
// helpers that draw a full-target quad with a program of the particle set
// and read pixels back.
#pragma once

#include <GLES2/gl2.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "particle/render/particle_techniques.h"
#include "render/framework/framework.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"

namespace particle {
namespace test {

inline constexpr int kGlSurface = 256;

struct ParticleGl {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  vitrel::Framework framework;
  bool opened = false;
  int esMajor = 0;
};

inline ParticleGl*& ParticleGlSlot() {
  static ParticleGl* gl = nullptr;
  return gl;
}

// Opens the context on first use and keeps it to the end of the program.
class ParticleGlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gl_ = std::make_unique<ParticleGl>();
    devkit::HeadlessEglOptions options;
    options.width = kGlSurface;
    options.height = kGlSurface;
    if (!gl_->egl.Init(options)) return;
    gl_->esMajor = gl_->egl.es_major_version();
    const vitrel::RenderSystemVersion version =
        gl_->esMajor >= 3 ? vitrel::kRenderSystemGLES3 : vitrel::kRenderSystemGLES2;
    gl_->rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(version));
    gl_->rs->SetContextVersion(version, gl_->esMajor >= 3 ? gl_->egl.es_minor_version() : 0);
    if (!gl_->rs->Initialize(nullptr, 0) || !gl_->framework.Init()) return;
    gl_->framework.SetRenderSystem(gl_->rs.Get());
    gl_->opened = true;
    ParticleGlSlot() = gl_.get();
  }
  void TearDown() override {
    ParticleGlSlot() = nullptr;
    if (gl_ == nullptr) return;
    gl_->framework.Uninit();
    if (gl_->rs != nullptr) gl_->rs->Destroy();
    gl_->rs.Reset();
    gl_.reset();
  }

 private:
  std::unique_ptr<ParticleGl> gl_;
};

// The program's context; the calling test fails when it did not open.
inline ParticleGl* Gl() {
  ParticleGl* gl = ParticleGlSlot();
  EXPECT_TRUE(gl != nullptr && gl->opened) << "no headless GL context";
  return gl != nullptr && gl->opened ? gl : nullptr;
}

// The program of a technique of the set, built through the registered
// library (null when it did not link).
inline vitrel::OGLShaderProgram* ProgramOf(vitrel::RenderManager* rm, uint64_t id) {
  vitrel::Technique* t = rm->FindTechnique(id);
  if (t == nullptr || t->GetPassCount() != 1) return nullptr;
  auto* program = static_cast<vitrel::OGLShaderProgram*>(t->GetPass(0)->GetProgram());
  return program != nullptr && program->IsValid() ? program : nullptr;
}

// One attribute of the probe quad: the same value at all four corners.
struct ProbeAttribute {
  const char* name;
  std::vector<float> value;  // 1 to 4 components
};

// Draws a full-target quad (corner positions in `positionName`, xy from
// -1 to 1, then `z` and w 1) with constant attributes; every uniform and
// sampler is set by the caller after glUseProgram, in `setup`.
template <typename Setup>
void DrawProbe(GLuint program, const char* positionName, const std::vector<ProbeAttribute>& attributes, Setup setup) {
  const float positions[16] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
  glViewport(0, 0, kGlSurface, kGlSurface);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program);
  setup();
  std::vector<GLuint> enabled;
  const GLint position = glGetAttribLocation(program, positionName);
  ASSERT_GE(position, 0) << positionName;
  glEnableVertexAttribArray(static_cast<GLuint>(position));
  glVertexAttribPointer(static_cast<GLuint>(position), 4, GL_FLOAT, GL_FALSE, 16, positions);
  enabled.push_back(static_cast<GLuint>(position));
  for (const ProbeAttribute& a : attributes) {
    const GLint location = glGetAttribLocation(program, a.name);
    if (location < 0) continue;  // optimised away
    float v[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < a.value.size() && i < 4; ++i) v[i] = a.value[i];
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttrib4fv(static_cast<GLuint>(location), v);
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  for (GLuint e : enabled) glDisableVertexAttribArray(e);
  glUseProgram(0);
}

inline std::vector<int> ReadPixel(int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2], p[3]};
}

inline void ExpectPixelNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance,
                            const std::string& what) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

// A nearest-sampled RGBA texture of `w` x `h` texels (rows from the bottom).
inline GLuint MakeTexture(int w, int h, const std::vector<unsigned char>& rgba, GLenum unit) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glActiveTexture(GL_TEXTURE0);
  return texture;
}

inline void SetMat4(GLuint program, const char* name, const float* m) {
  glUniformMatrix4fv(glGetUniformLocation(program, name), 1, GL_FALSE, m);
}
inline void SetVec4(GLuint program, const char* name, float x, float y, float z, float w) {
  glUniform4f(glGetUniformLocation(program, name), x, y, z, w);
}
inline void SetSampler(GLuint program, const char* name, int unit) {
  glUniform1i(glGetUniformLocation(program, name), unit);
}

inline constexpr float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace test
}  // namespace particle
