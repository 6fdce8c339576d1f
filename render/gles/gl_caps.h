// OpenGL ES capabilities and the entry points reached at run time.
//
// The back end links only the OpenGL ES 2.0 entry points. Everything of
// OpenGL ES 3.0, 3.1, 3.2 or an extension goes through the OGLExtFunctions
// object that the render system embeds: it answers capability questions from
// the context version and the extension list, resolves each entry point by
// name through eglGetProcAddress the first time it is needed and turns a
// missing entry point into a logged no-op. Render thread only; no locks.
#pragma once

#include <GLES3/gl32.h>
#include <stdint.h>
#include <GLES2/gl2ext.h>

namespace vitrel {

class RenderSystem;

// Support state of a capability: 0 not yet determined, 1 supported, 2 not.
enum OGLSupportState : int32_t {
  kOGLSupportUnknown = 0,
  kOGLSupportYes = 1,
  kOGLSupportNo = 2,
};

class OGLExtFunctions {
 public:
  // `renderSystem` is the owning render system (the OpenGL ES one); its
  // context version, minor version and extension list are read here.
  explicit OGLExtFunctions(RenderSystem* renderSystem);
  OGLExtFunctions(const OGLExtFunctions&) = delete;
  OGLExtFunctions& operator=(const OGLExtFunctions&) = delete;

  // Back to "not determined" and no entry points (the render system stays).
  void Reset();

  // Capability checks; each caches its answer until Reset.
  bool IsSupportASTC();
  bool IsSupportDiscardFramebuffer();
  bool IsSupportPackedDepthStencil();
  // GL_EXT_draw_instanced with its three EXT entry points.
  bool IsSupportDrawInstanced();
  // GL_EXT_multisampled_render_to_texture and GL_EXT_framebuffer_multisample
  // with their two EXT entry points.
  bool IsSupportMultisampledRenderToTexture();

  // glDiscardFramebufferEXT on ES 2.0, glInvalidateFramebuffer on ES 3.x.
  void InvalidateFramebuffer(GLenum target, GLsizei count, const GLenum* attachments);
  // The GL_SAMPLES query on ES 3.x; GL_MAX_SAMPLES on ES 2.0.
  void glGetInternalformativ(GLenum target, GLenum internalformat, GLsizei bufSize, GLint* params);

  // Entry-point wrappers: the GL function's own parameters and result; a
  // missing entry point logs "<name> NULL" and returns a neutral result.
  void glRenderbufferStorageMultisampleEXT(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,
                                           GLsizei height);
  void glFramebufferTexture2DMultisampleEXT(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                            GLint level, GLsizei samples);
  void glDrawArraysInstancedEXT(GLenum mode, GLint start, GLsizei count, GLsizei primcount);
  void glDrawElementsInstancedEXT(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei primcount);
  void glVertexAttribDivisorEXT(GLuint index, GLuint divisor);
  void glRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,
                                        GLsizei height);
  void glBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
                         GLint dstY1, GLbitfield mask, GLenum filter);
  void glDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instancecount);
  void glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instancecount);
  void glVertexAttribDivisor(GLuint index, GLuint divisor);
  void glUniformBlockBinding(GLuint program, GLuint uniformBlockIndex, GLuint uniformBlockBinding);
  GLuint glGetUniformBlockIndex(GLuint program, const GLchar* uniformBlockName);
  void glBindBufferBase(GLenum target, GLuint index, GLuint buffer);
  void* glMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access);
  GLboolean glUnmapBuffer(GLenum target);
  void glDrawBuffers(GLsizei n, const GLenum* bufs);
  void glReadBuffer(GLenum src);
  void glMemoryBarrier(GLbitfield barriers);
  void glBindImageTexture(GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer, GLenum access,
                          GLenum format);
  void glTexStorage2D(GLenum target, GLsizei levels, GLenum internalformat, GLsizei width, GLsizei height);
  void glDispatchCompute(GLuint num_groups_x, GLuint num_groups_y, GLuint num_groups_z);
  void glClearBufferiv(GLenum buffer, GLint drawbuffer, const GLint* value);
  void glClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat* value);
  void glClearBufferfi(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil);
  void glGetSynciv(GLsync sync, GLenum pname, GLsizei bufSize, GLsizei* length, GLint* values);
  void glDeleteSync(GLsync sync);
  GLsync glFenceSync(GLenum condition, GLbitfield flags);
  void glWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);
  void glGenSamplers(GLsizei count, GLuint* samplers);
  void glDeleteSamplers(GLsizei count, const GLuint* samplers);
  void glBindSampler(GLuint unit, GLuint sampler);
  void glSamplerParameteri(GLuint sampler, GLenum pname, GLint param);
  void glSamplerParameterf(GLuint sampler, GLenum pname, GLfloat param);
  void glTexBuffer(GLenum target, GLenum internalformat, GLuint buffer);

  RenderSystem* GetRenderSystem() const { return m_renderSystem; }

 private:
  // Context version, minor version and extension test of the render system.
  int32_t ContextVersion() const;
  int32_t ContextMinorVersion() const;
  bool HasExtension(const char* name) const;

  RenderSystem* m_renderSystem;
  int32_t m_astcSupport = kOGLSupportUnknown;
  int32_t m_discardSupport = kOGLSupportUnknown;
  PFNGLDISCARDFRAMEBUFFEREXTPROC m_invalidateFramebuffer = nullptr;
  int32_t m_packedDepthStencilSupport = kOGLSupportUnknown;
  int32_t m_drawInstancedSupport = kOGLSupportUnknown;
  int32_t m_msrttSupport = kOGLSupportUnknown;

  // Entry points, null until resolved.
  struct EntryPoints {
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC glRenderbufferStorageMultisampleEXT = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC glFramebufferTexture2DMultisampleEXT = nullptr;
    PFNGLDRAWARRAYSINSTANCEDEXTPROC glDrawArraysInstancedEXT = nullptr;
    PFNGLDRAWELEMENTSINSTANCEDEXTPROC glDrawElementsInstancedEXT = nullptr;
    PFNGLVERTEXATTRIBDIVISOREXTPROC glVertexAttribDivisorEXT = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC glRenderbufferStorageMultisample = nullptr;
    PFNGLBLITFRAMEBUFFERPROC glBlitFramebuffer = nullptr;
    PFNGLDRAWARRAYSINSTANCEDPROC glDrawArraysInstanced = nullptr;
    PFNGLDRAWELEMENTSINSTANCEDPROC glDrawElementsInstanced = nullptr;
    PFNGLVERTEXATTRIBDIVISORPROC glVertexAttribDivisor = nullptr;
    PFNGLUNIFORMBLOCKBINDINGPROC glUniformBlockBinding = nullptr;
    PFNGLGETUNIFORMBLOCKINDEXPROC glGetUniformBlockIndex = nullptr;
    PFNGLBINDBUFFERBASEPROC glBindBufferBase = nullptr;
    PFNGLMAPBUFFERRANGEPROC glMapBufferRange = nullptr;
    PFNGLUNMAPBUFFERPROC glUnmapBuffer = nullptr;
    PFNGLDRAWBUFFERSPROC glDrawBuffers = nullptr;
    PFNGLREADBUFFERPROC glReadBuffer = nullptr;
    PFNGLMEMORYBARRIERPROC glMemoryBarrier = nullptr;
    PFNGLBINDIMAGETEXTUREPROC glBindImageTexture = nullptr;
    PFNGLTEXSTORAGE2DPROC glTexStorage2D = nullptr;
    PFNGLDISPATCHCOMPUTEPROC glDispatchCompute = nullptr;
    PFNGLCLEARBUFFERIVPROC glClearBufferiv = nullptr;
    PFNGLCLEARBUFFERFVPROC glClearBufferfv = nullptr;
    PFNGLCLEARBUFFERFIPROC glClearBufferfi = nullptr;
    PFNGLGETSYNCIVPROC glGetSynciv = nullptr;
    PFNGLDELETESYNCPROC glDeleteSync = nullptr;
    PFNGLFENCESYNCPROC glFenceSync = nullptr;
    PFNGLWAITSYNCPROC glWaitSync = nullptr;
    PFNGLGENSAMPLERSPROC glGenSamplers = nullptr;
    PFNGLDELETESAMPLERSPROC glDeleteSamplers = nullptr;
    PFNGLBINDSAMPLERPROC glBindSampler = nullptr;
    PFNGLSAMPLERPARAMETERIPROC glSamplerParameteri = nullptr;
    PFNGLSAMPLERPARAMETERFPROC glSamplerParameterf = nullptr;
    PFNGLTEXBUFFERPROC glTexBuffer = nullptr;
    PFNGLGETINTERNALFORMATIVPROC glGetInternalformativ = nullptr;
  };
  EntryPoints m_fn;
};

}  // namespace vitrel
