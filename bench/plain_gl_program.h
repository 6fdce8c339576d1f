// The plain GLES programs the benchmarks' references draw with: the same
// work as the engine's path, made with bare GL calls.
#pragma once

#include <GLES3/gl3.h>

namespace benchgl {

// A shader compiled from `text`; 0 when it does not compile.
inline GLuint PlainShader(GLenum kind, const char* text) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// A program linked from a vertex and a pixel shader text; 0 when either
// does not compile or the link fails.
inline GLuint PlainProgram(const char* vertex, const char* pixel) {
  const GLuint vs = PlainShader(GL_VERTEX_SHADER, vertex);
  const GLuint fs = PlainShader(GL_FRAGMENT_SHADER, pixel);
  GLuint program = 0;
  GLint ok = GL_FALSE;
  if (vs != 0 && fs != 0) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
  }
  glDeleteShader(vs);
  glDeleteShader(fs);
  if (ok != GL_TRUE) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace benchgl
