// The OpenGL ES 2.0 entry points that the OpenGL ES back end calls directly,
// and the ES 3.2 draw with a base vertex, reached through one process-wide
// table of function pointers. The table starts out pointing at the driver's
// functions; a test may install a table of its own (for example wrappers
// that count calls and forward to the driver) and restore the default
// afterwards. Other entry points beyond ES 2.0 go through OGLExtFunctions
// (render/gles/gl_caps.h).
#pragma once

#include <GLES2/gl2.h>

namespace vitrel {

struct GLESFunctions {
  void (*ActiveTexture)(GLenum texture);
  void (*BindBuffer)(GLenum target, GLuint buffer);
  void (*BindFramebuffer)(GLenum target, GLuint framebuffer);
  void (*BindTexture)(GLenum target, GLuint texture);
  void (*BlendEquationSeparate)(GLenum mode_rgb, GLenum mode_alpha);
  void (*BlendFuncSeparate)(GLenum src_rgb, GLenum dst_rgb, GLenum src_alpha, GLenum dst_alpha);
  void (*Clear)(GLbitfield mask);
  void (*ClearColor)(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
  void (*ClearDepthf)(GLfloat depth);
  void (*ClearStencil)(GLint stencil);
  void (*ColorMask)(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
  void (*CullFace)(GLenum mode);
  void (*DeleteBuffers)(GLsizei n, const GLuint* buffers);
  void (*DeleteProgram)(GLuint program);
  void (*DeleteTextures)(GLsizei n, const GLuint* textures);
  void (*DepthFunc)(GLenum func);
  void (*DepthMask)(GLboolean flag);
  void (*Disable)(GLenum cap);
  void (*DisableVertexAttribArray)(GLuint index);
  void (*DrawArrays)(GLenum mode, GLint first, GLsizei count);
  void (*DrawElements)(GLenum mode, GLsizei count, GLenum type, const void* indices);
  // ES 3.2 only (callers check the context version); the driver's entry is
  // looked up on the first call and a driver without one draws nothing.
  void (*DrawElementsBaseVertex)(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base_vertex);
  void (*Enable)(GLenum cap);
  void (*EnableVertexAttribArray)(GLuint index);
  void (*FrontFace)(GLenum mode);
  GLenum (*GetError)(void);
  void (*GetFloatv)(GLenum pname, GLfloat* data);
  void (*GetIntegerv)(GLenum pname, GLint* data);
  const GLubyte* (*GetString)(GLenum name);
  void (*LineWidth)(GLfloat width);
  void (*PixelStorei)(GLenum pname, GLint param);
  void (*PolygonOffset)(GLfloat factor, GLfloat units);
  void (*ReadPixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels);
  void (*Scissor)(GLint x, GLint y, GLsizei width, GLsizei height);
  void (*StencilFuncSeparate)(GLenum face, GLenum func, GLint ref, GLuint mask);
  void (*StencilMaskSeparate)(GLenum face, GLuint mask);
  void (*StencilOpSeparate)(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass);
  void (*UseProgram)(GLuint program);
  void (*VertexAttrib4f)(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
  void (*VertexAttribPointer)(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                              const void* pointer);
  void (*Viewport)(GLint x, GLint y, GLsizei width, GLsizei height);
};

// The table in use (the driver's functions unless a test installed another).
const GLESFunctions& GLES();
// The driver's functions.
const GLESFunctions& DefaultGLESFunctions();
// Installs `table` (kept by pointer: it must outlive its use); null restores
// the driver's functions. Install before the render thread starts using GL.
void SetGLESFunctions(const GLESFunctions* table);

}  // namespace vitrel
