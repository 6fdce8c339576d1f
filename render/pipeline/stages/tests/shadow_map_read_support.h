// Test support: reads a depth texture back on OpenGL ES 3, which has no
// depth read-back, by drawing it into a float colour target.
#pragma once

#include <GLES3/gl3.h>

#include <vector>

namespace vitrel {

// Draws a depth texture into a temporary RGBA32F texture and copies the red channel of the
// read-back into a float vector. Read gets its program from Link, which compiles both stages
// through Compile; 0 stands for failure on that path, and Read then returns before any drawing. It
// needs a current context. Afterwards framebuffer 0 and program 0 are bound, and the viewport, the
// disabled tests and the depth texture's own filter and compare settings stay changed, so a
// renderer that caches GL state must reset its caches.
class ShadowMapDepthReader {
 public:
  static bool Read(GLuint depth_texture, int w, int h, std::vector<float>* out) {
    // The corners come from gl_VertexID, so no vertex buffer is needed: id 2 gives (0, 1), which
    // lands at clip position (-1, 1).
    static const char kVert[] =
        "#version 300 es\n"
        "void main() {\n"
        "  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));\n"
        "  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
        "}\n";
    // texelFetch copies one texel per pixel without filtering: the fragment centre (5.5, 2.5)
    // truncates to texel (5, 2).
    static const char kFrag[] =
        "#version 300 es\n"
        "precision highp float;\n"
        "uniform highp sampler2D depth_map;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(texelFetch(depth_map, ivec2(gl_FragCoord.xy), 0).r, 0.0, 0.0, 1.0); }\n";
    GLuint program = Link(kVert, kFrag);
    if (program == 0) return false;
    GLuint target = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, w, h);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    // Float colour targets are an extension in OpenGL ES 3.0, so the framebuffer can be incomplete
    // here.
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
      glViewport(0, 0, w, h);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_BLEND);
      glDisable(GL_CULL_FACE);
      glDisable(GL_SCISSOR_TEST);
      glDisable(GL_STENCIL_TEST);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glUseProgram(program);
      glActiveTexture(GL_TEXTURE0);
      // A sampler object left on unit 0 would override the texture parameters set below.
      glBindSampler(0, 0);
      glBindTexture(GL_TEXTURE_2D, depth_texture);
      // With comparison on, reading a depth texture through a plain sampler2D is undefined.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glUniform1i(glGetUniformLocation(program, "depth_map"), 0);
      GLuint vao = 0;
      glGenVertexArrays(1, &vao);
      glBindVertexArray(vao);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      glBindVertexArray(0);
      glDeleteVertexArrays(1, &vao);
      std::vector<float> rgba(static_cast<size_t>(w) * h * 4);
      // RGBA with GL_FLOAT is the pair ES guarantees for a float target, hence four floats per
      // texel and the stride of 4 below.
      glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, rgba.data());
      out->resize(static_cast<size_t>(w) * h);
      for (size_t i = 0; i < out->size(); ++i) (*out)[i] = rgba[i * 4];
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
    glUseProgram(0);
    glDeleteProgram(program);
    return complete && glGetError() == GL_NO_ERROR;
  }

 private:
  static GLuint Compile(GLenum kind, const char* text) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
      glDeleteShader(shader);
      return 0;
    }
    return shader;
  }
  static GLuint Link(const char* vert, const char* frag) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vert);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, frag);
    if (vs == 0 || fs == 0) return 0;
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked here and go away with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == 0) {
      glDeleteProgram(program);
      return 0;
    }
    return program;
  }
};

// One float per texel of the w x h depth texture `name`, row 0 at the
// bottom; false when the texture could not be drawn or read.
inline bool ReadDepthTexture(GLuint name, int w, int h, std::vector<float>* out) {
  return ShadowMapDepthReader::Read(name, w, h, out);
}

}  // namespace vitrel
