// The setup the technique GL tests share: an ES 3 render system with the
// renderer techniques installed, drawing into a square RGBA8 colour texture,
// and the linked program of a technique.
#pragma once

#include <GLES3/gl3.h>
#include <stdint.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/base/ref_counted.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace gl_test {

// Opens a `size` x `size` ES 3 render system in `rs`, adds the renderer
// technique library to its render manager, and binds a framebuffer `fbo`
// whose only colour attachment is a new RGBA8 texture `color` of that size.
// Fails the test (fatally) when any step does not succeed.
inline void OpenRendererTechniqueTarget(devkit::HeadlessEgl* egl, int32_t size, SmartPtr<OGLRenderSystem>* rs,
                                        GLuint* color, GLuint* fbo) {
  ASSERT_TRUE(OpenGles3RenderSystem(egl, size, rs));
  TechniqueLibrary* library = CreateRendererTechniqueLibrary();
  ASSERT_TRUE((*rs)->GetRenderManager()->AddTechniqueLibrary(library));
  library->Release();

  glGenTextures(1, color);
  glBindTexture(GL_TEXTURE_2D, *color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *color, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

// Releases what OpenRendererTechniqueTarget made, and the extra `textures`,
// then destroys the render system.
inline void CloseRendererTechniqueTarget(SmartPtr<OGLRenderSystem>* rs, GLuint color, GLuint fbo,
                                         const std::vector<GLuint>& textures) {
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &color);
  for (GLuint t : textures) glDeleteTextures(1, &t);
  (*rs)->Destroy();
  rs->Reset();
}

// Binds `fbo` as the `size` x `size` target of a plain draw (no blending,
// depth, culling, stencil or scissor; every channel written) and clears it
// to `clear` in all four channels.
inline void ClearPlainTarget(GLuint fbo, int32_t size, float clear) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, size, size);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(clear, clear, clear, clear);
  glClear(GL_COLOR_BUFFER_BIT);
}

// The GL name of the linked program of technique `id`'s first pass; 0 when
// there is no such technique, pass or program.
inline GLuint TechniqueProgramName(RenderManager* rm, uint64_t id) {
  Technique* technique = rm->FindTechnique(id);
  if (technique == nullptr || technique->GetPass(0) == nullptr) return 0;
  ShaderProgram* program = technique->GetPass(0)->GetProgram();
  if (program == nullptr) return 0;
  return static_cast<OGLShaderProgram*>(program)->GetProgramName();
}

// One per-vertex attribute of a draw: name, components, values.
struct DrawStream {
  const char* name;
  int components;
  std::vector<float> values;
};

// Uploads the streams one after another into `buffer`, binds each to its
// attribute of `program` (which is in use) and draws them as `mode`; every
// stream must hold as many vertices as the first.
inline void DrawStreams(GLuint program, GLuint buffer, const std::vector<DrawStream>& streams, GLenum mode) {
  ASSERT_FALSE(streams.empty());
  const size_t vertices = streams[0].values.size() / static_cast<size_t>(streams[0].components);
  std::vector<float> data;
  std::vector<GLint> locations;
  for (const DrawStream& s : streams) {
    ASSERT_EQ(s.values.size() / static_cast<size_t>(s.components), vertices) << s.name;
    locations.push_back(glGetAttribLocation(program, s.name));
    ASSERT_GE(locations.back(), 0) << s.name;
    data.insert(data.end(), s.values.begin(), s.values.end());
  }
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  size_t offset = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    const GLuint location = static_cast<GLuint>(locations[i]);
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, streams[i].components, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(offset * sizeof(float)));
    offset += streams[i].values.size();
  }
  glDrawArrays(mode, 0, static_cast<GLsizei>(vertices));
  for (GLint location : locations) glDisableVertexAttribArray(static_cast<GLuint>(location));
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace gl_test
}  // namespace vitrel
