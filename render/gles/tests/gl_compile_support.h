// Shader compilation and linking for tests that build small GL programs of
// their own next to the engine's.
#pragma once

#include <GLES2/gl2.h>

#include "gtest/gtest.h"

namespace vitrel {
namespace gl_test {

// Compiles `text` as a shader of `type`. A compile error fails the test
// with the driver's log; the shader is returned either way.
inline GLuint CompileShaderOrFail(GLenum type, const char* text) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    ADD_FAILURE() << log;
  }
  return shader;
}

// Links `vs` and `fs` into a new program. A link error fails the test with
// the driver's log and returns 0.
inline GLuint LinkProgramOrFail(GLuint vs, GLuint fs) {
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    ADD_FAILURE() << log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace gl_test
}  // namespace vitrel
