/*
 * Answers capability questions about the current OpenGL ES context and forwards GL calls through
 * pointers obtained by name at run time. The checks combine the context version and the extension
 * list from the render system and keep the answer in a three-state field. The wrappers share one
 * table of pointers, m_fn, and most of them fill their own entry on first use. The three EXT
 * instancing wrappers do not: IsSupportDrawInstanced has to run before them, and again after each
 * Reset, or they only log and return.
 */
#include "render/gles/gl_caps.h"

#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#include <EGL/egl.h>

#include "render/base/log.h"
#include "render/system/render_system.h"

namespace vitrel {
namespace {

// Looks the entry point up by name and stores the result (null included).
template <typename Fn>
Fn GlCapsResolve(Fn& slot, const char* name) {
  // The target type is deduced from the slot, so the slot's declared signature must match the
  // named GL function; the cast itself checks nothing.
  slot = reinterpret_cast<Fn>(eglGetProcAddress(name));
  return slot;
}

// The cached entry point, looked up when it is still null.
template <typename Fn>
Fn GlCapsResolveOnFirstCall(Fn& slot, const char* name) {
  // Null means both "not looked up yet" and "not found", so a missing entry point is looked up
  // again on each call, and a wrapper built on this logs each time.
  if (slot == nullptr) GlCapsResolve(slot, name);
  return slot;
}

}  // namespace

// A wrapper whose entry point is resolved on its first call: logs
// "<name> NULL" and returns `result` when the entry point is missing.
#define VITREL_GL_CAPS_CALL(name, result, ...)                 \
  if (GlCapsResolveOnFirstCall(m_fn.name, #name) == nullptr) { \
    VITREL_LOGI(kLogTagOgl, "%s NULL", #name);                 \
    return result;                                             \
  }                                                            \
  return m_fn.name(__VA_ARGS__)

// A wrapper whose entry point only a capability check resolves.
#define VITREL_GL_CAPS_CALL_RESOLVED(name, ...) \
  if (m_fn.name == nullptr) {                   \
    VITREL_LOGI(kLogTagOgl, "%s NULL", #name);  \
    return;                                     \
  }                                             \
  m_fn.name(__VA_ARGS__)

// Only stores the pointer. No GL or EGL call is made here, so the object can be built before a
// context is current.
OGLExtFunctions::OGLExtFunctions(RenderSystem* renderSystem) : m_renderSystem(renderSystem) {}

// Drops both the cached answers and the pointers, so the next calls ask the context that is
// current then. Clearing them together matters: a cached yes for instancing with null pointers
// would make IsSupportDrawInstanced return early and never fill the slots its wrappers need.
void OGLExtFunctions::Reset() {
  m_astcSupport = kOGLSupportUnknown;
  m_discardSupport = kOGLSupportUnknown;
  m_invalidateFramebuffer = nullptr;
  m_packedDepthStencilSupport = kOGLSupportUnknown;
  m_drawInstancedSupport = kOGLSupportUnknown;
  m_msrttSupport = kOGLSupportUnknown;
  m_fn = EntryPoints();
}

// Read from the render system on each call and not stored here, so a check sees the version in
// force when it is first determined.
int32_t OGLExtFunctions::ContextVersion() const { return m_renderSystem->GetVersion(); }

int32_t OGLExtFunctions::ContextMinorVersion() const { return m_renderSystem->GetMinorVersion(); }

bool OGLExtFunctions::HasExtension(const char* name) const { return m_renderSystem->HasExtension(name); }

bool OGLExtFunctions::IsSupportASTC() {
  if (m_astcSupport != kOGLSupportUnknown) return m_astcSupport == kOGLSupportYes;
  int32_t version = ContextVersion();
  bool supported;
  // The minor version counts only for GLES3: 3.2 passes here, while 3.1 has to find one of the
  // extensions below. Either the HDR or the LDR profile is enough for a yes.
  if (version == kRenderSystemVersion1 || (version == kRenderSystemGLES3 && ContextMinorVersion() >= 2)) {
    supported = true;
  } else {
    supported =
        HasExtension("GL_KHR_texture_compression_astc_hdr") || HasExtension("GL_KHR_texture_compression_astc_ldr");
  }
  m_astcSupport = supported ? kOGLSupportYes : kOGLSupportNo;
  return supported;
}

// Answers from the version and the extension list alone and resolves no pointer;
// InvalidateFramebuffer looks up its own entry point and does not consult this answer.
bool OGLExtFunctions::IsSupportDiscardFramebuffer() {
  if (m_discardSupport != kOGLSupportUnknown) return m_discardSupport == kOGLSupportYes;
  int32_t version = ContextVersion();
  bool supported;
  if (version == kRenderSystemGLES2) {
    supported = HasExtension("GL_EXT_discard_framebuffer");
  } else if (version == kRenderSystemGLES3) {
    supported = true;
  } else {
    // The state stays unknown for any other version, so a later call evaluates the version again
    // instead of returning a stored no.
    return false;  // not cached
  }
  m_discardSupport = supported ? kOGLSupportYes : kOGLSupportNo;
  return supported;
}

bool OGLExtFunctions::IsSupportPackedDepthStencil() {
  if (m_packedDepthStencilSupport != kOGLSupportUnknown) return m_packedDepthStencilSupport == kOGLSupportYes;
  int32_t version = ContextVersion();
  bool supported;
  // These versions are answered without looking at the extension list; for the others either the
  // OES or the EXT name is sufficient.
  if (version == kRenderSystemGLES3 || version == kRenderSystemVersion1) {
    supported = true;
  } else {
    supported = HasExtension("GL_OES_packed_depth_stencil") || HasExtension("GL_EXT_packed_depth_stencil");
  }
  m_packedDepthStencilSupport = supported ? kOGLSupportYes : kOGLSupportNo;
  return supported;
}

// A yes means that the extension is listed and that all three entry points were found. This is
// also the only place that fills those three slots.
bool OGLExtFunctions::IsSupportDrawInstanced() {
  if (m_drawInstancedSupport != kOGLSupportUnknown) return m_drawInstancedSupport == kOGLSupportYes;
  // The extension string is tested before any lookup because eglGetProcAddress may return a
  // non-null pointer for a function the context does not support.
  bool present = HasExtension("GL_EXT_draw_instanced");
  // Stored before the lookups, so a yes here is provisional. With the extension listed but
  // glVertexAttribDivisorEXT missing, the state goes from unknown to yes and then to no at the end
  // of the function.
  m_drawInstancedSupport = present ? kOGLSupportYes : kOGLSupportNo;
  if (!present) {
    VITREL_LOGI(kLogTagOgl, "no support GL_EXT_draw_instanced");
    return false;
  }
  GlCapsResolve(m_fn.glDrawArraysInstancedEXT, "glDrawArraysInstancedEXT");
  GlCapsResolve(m_fn.glDrawElementsInstancedEXT, "glDrawElementsInstancedEXT");
  GlCapsResolve(m_fn.glVertexAttribDivisorEXT, "glVertexAttribDivisorEXT");
  if (m_fn.glDrawArraysInstancedEXT != nullptr && m_fn.glDrawElementsInstancedEXT != nullptr &&
      m_fn.glVertexAttribDivisorEXT != nullptr) {
    return true;
  }
  // Storing the no also keeps the messages below to one round until Reset, since the next call
  // returns at the top. Pointers that were found stay in m_fn, so callers must go by this answer
  // and not by whether a single wrapper works.
  m_drawInstancedSupport = kOGLSupportNo;
  if (m_fn.glDrawArraysInstancedEXT == nullptr) VITREL_LOGI(kLogTagOgl, "m_glDrawArraysInstancedEXT NULL");
  if (m_fn.glDrawElementsInstancedEXT == nullptr) VITREL_LOGI(kLogTagOgl, "glDrawElementsInstancedEXT NULL");
  if (m_fn.glVertexAttribDivisorEXT == nullptr) VITREL_LOGI(kLogTagOgl, "glVertexAttribDivisorEXT NULL");
  return false;
}

bool OGLExtFunctions::IsSupportMultisampledRenderToTexture() {
  if (m_msrttSupport != kOGLSupportUnknown) return m_msrttSupport == kOGLSupportYes;
  // Both names must be listed; one of them alone gives a no, and the log line below then names
  // only the first.
  bool present =
      HasExtension("GL_EXT_multisampled_render_to_texture") && HasExtension("GL_EXT_framebuffer_multisample");
  m_msrttSupport = present ? kOGLSupportYes : kOGLSupportNo;
  if (!present) {
    VITREL_LOGI(kLogTagOgl, "no support GL_EXT_multisampled_render_to_texture");
    return false;
  }
  // Looked up here so that the answer covers the entry points too. The two wrappers can also
  // resolve these slots themselves, so unlike the instancing ones they do not depend on this check
  // having run.
  GlCapsResolve(m_fn.glRenderbufferStorageMultisampleEXT, "glRenderbufferStorageMultisampleEXT");
  GlCapsResolve(m_fn.glFramebufferTexture2DMultisampleEXT, "glFramebufferTexture2DMultisampleEXT");
  if (m_fn.glRenderbufferStorageMultisampleEXT != nullptr && m_fn.glFramebufferTexture2DMultisampleEXT != nullptr) {
    return true;
  }
  m_msrttSupport = kOGLSupportNo;
  if (m_fn.glRenderbufferStorageMultisampleEXT == nullptr) {
    VITREL_LOGI(kLogTagOgl, "glRenderbufferStorageMultisampleEXT NULL");
  }
  if (m_fn.glFramebufferTexture2DMultisampleEXT == nullptr) {
    VITREL_LOGI(kLogTagOgl, "glFramebufferTexture2DMultisampleEXT NULL");
  }
  return false;
}

// One slot serves both functions because they take the same three parameters; the context version
// picks the name.
void OGLExtFunctions::InvalidateFramebuffer(GLenum target, GLsizei count, const GLenum* attachments) {
  if (m_invalidateFramebuffer == nullptr) {
    int32_t version = ContextVersion();
    if (version == kRenderSystemGLES2) {
      GlCapsResolve(m_invalidateFramebuffer, "glDiscardFramebufferEXT");
    } else if (version == kRenderSystemGLES3) {
      GlCapsResolve(m_invalidateFramebuffer, "glInvalidateFramebuffer");
    }
  }
  // With another version or a failed lookup the call is dropped without a log line. The
  // attachments then simply keep their contents, and the lookup is tried again next time.
  if (m_invalidateFramebuffer != nullptr) m_invalidateFramebuffer(target, count, attachments);
}

// The query name is fixed to GL_SAMPLES. If the version is neither of the two, or the entry point
// is missing on GLES3, params is not written and nothing is logged, so the caller should give it a
// starting value.
void OGLExtFunctions::glGetInternalformativ(GLenum target, GLenum internalformat, GLsizei bufSize, GLint* params) {
  int32_t version = ContextVersion();
  if (version == kRenderSystemGLES3) {
    if (GlCapsResolveOnFirstCall(m_fn.glGetInternalformativ, "glGetInternalformativ") != nullptr) {
      m_fn.glGetInternalformativ(target, internalformat, GL_SAMPLES, bufSize, params);
    }
  } else if (version == kRenderSystemGLES2) {
    ::glGetIntegerv(GL_MAX_SAMPLES, params);
  }
}

void OGLExtFunctions::glRenderbufferStorageMultisampleEXT(GLenum target, GLsizei samples, GLenum internalformat,
                                                          GLsizei width, GLsizei height) {
  // The empty second argument makes the macro's failure path a plain "return;". The macro also
  // turns the first argument into the lookup string, so the field in EntryPoints must be spelled
  // exactly like the GL function.
  VITREL_GL_CAPS_CALL(glRenderbufferStorageMultisampleEXT, , target, samples, internalformat, width, height);
}

void OGLExtFunctions::glFramebufferTexture2DMultisampleEXT(GLenum target, GLenum attachment, GLenum textarget,
                                                           GLuint texture, GLint level, GLsizei samples) {
  VITREL_GL_CAPS_CALL(glFramebufferTexture2DMultisampleEXT, , target, attachment, textarget, texture, level, samples);
}

void OGLExtFunctions::glDrawArraysInstancedEXT(GLenum mode, GLint start, GLsizei count, GLsizei primcount) {
  // Does no lookup of its own: until IsSupportDrawInstanced has filled the slot, the draw is
  // logged and skipped.
  VITREL_GL_CAPS_CALL_RESOLVED(glDrawArraysInstancedEXT, mode, start, count, primcount);
}

void OGLExtFunctions::glDrawElementsInstancedEXT(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                                 GLsizei primcount) {
  VITREL_GL_CAPS_CALL_RESOLVED(glDrawElementsInstancedEXT, mode, count, type, indices, primcount);
}

void OGLExtFunctions::glVertexAttribDivisorEXT(GLuint index, GLuint divisor) {
  // Depends on the same check as the two EXT draws above. The name without the suffix is a
  // separate slot with its own lookup.
  VITREL_GL_CAPS_CALL_RESOLVED(glVertexAttribDivisorEXT, index, divisor);
}

void OGLExtFunctions::glRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalformat,
                                                       GLsizei width, GLsizei height) {
  VITREL_GL_CAPS_CALL(glRenderbufferStorageMultisample, , target, samples, internalformat, width, height);
}

void OGLExtFunctions::glBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0,
                                        GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter) {
  VITREL_GL_CAPS_CALL(glBlitFramebuffer, , srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}

void OGLExtFunctions::glDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instancecount) {
  // The unsuffixed instancing wrappers resolve themselves and are not covered by
  // IsSupportDrawInstanced, which tests only the EXT names.
  VITREL_GL_CAPS_CALL(glDrawArraysInstanced, , mode, first, count, instancecount);
}

void OGLExtFunctions::glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                              GLsizei instancecount) {
  VITREL_GL_CAPS_CALL(glDrawElementsInstanced, , mode, count, type, indices, instancecount);
}

void OGLExtFunctions::glVertexAttribDivisor(GLuint index, GLuint divisor) {
  VITREL_GL_CAPS_CALL(glVertexAttribDivisor, , index, divisor);
}

void OGLExtFunctions::glUniformBlockBinding(GLuint program, GLuint uniformBlockIndex, GLuint uniformBlockBinding) {
  VITREL_GL_CAPS_CALL(glUniformBlockBinding, , program, uniformBlockIndex, uniformBlockBinding);
}

GLuint OGLExtFunctions::glGetUniformBlockIndex(GLuint program, const GLchar* uniformBlockName) {
  VITREL_GL_CAPS_CALL(glGetUniformBlockIndex, 0u, program, uniformBlockName);
}

void OGLExtFunctions::glBindBufferBase(GLenum target, GLuint index, GLuint buffer) {
  VITREL_GL_CAPS_CALL(glBindBufferBase, , target, index, buffer);
}

void* OGLExtFunctions::glMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
  // Null is also what GL returns when mapping fails, so one null test by the caller covers both
  // cases.
  VITREL_GL_CAPS_CALL(glMapBufferRange, nullptr, target, offset, length, access);
}

GLboolean OGLExtFunctions::glUnmapBuffer(GLenum target) {
  // GL_FALSE is also GL's own sign that the buffer's contents were lost while mapped, so a missing
  // entry point reads as a failed unmap.
  VITREL_GL_CAPS_CALL(glUnmapBuffer, static_cast<GLboolean>(GL_FALSE), target);
}

void OGLExtFunctions::glDrawBuffers(GLsizei n, const GLenum* bufs) { VITREL_GL_CAPS_CALL(glDrawBuffers, , n, bufs); }

void OGLExtFunctions::glReadBuffer(GLenum src) { VITREL_GL_CAPS_CALL(glReadBuffer, , src); }

void OGLExtFunctions::glMemoryBarrier(GLbitfield barriers) { VITREL_GL_CAPS_CALL(glMemoryBarrier, , barriers); }

void OGLExtFunctions::glBindImageTexture(GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer,
                                         GLenum access, GLenum format) {
  VITREL_GL_CAPS_CALL(glBindImageTexture, , unit, texture, level, layered, layer, access, format);
}

void OGLExtFunctions::glTexStorage2D(GLenum target, GLsizei levels, GLenum internalformat, GLsizei width,
                                     GLsizei height) {
  VITREL_GL_CAPS_CALL(glTexStorage2D, , target, levels, internalformat, width, height);
}

void OGLExtFunctions::glDispatchCompute(GLuint num_groups_x, GLuint num_groups_y, GLuint num_groups_z) {
  VITREL_GL_CAPS_CALL(glDispatchCompute, , num_groups_x, num_groups_y, num_groups_z);
}

void OGLExtFunctions::glClearBufferiv(GLenum buffer, GLint drawbuffer, const GLint* value) {
  VITREL_GL_CAPS_CALL(glClearBufferiv, , buffer, drawbuffer, value);
}

void OGLExtFunctions::glClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat* value) {
  VITREL_GL_CAPS_CALL(glClearBufferfv, , buffer, drawbuffer, value);
}

void OGLExtFunctions::glClearBufferfi(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
  VITREL_GL_CAPS_CALL(glClearBufferfi, , buffer, drawbuffer, depth, stencil);
}

void OGLExtFunctions::glGetSynciv(GLsync sync, GLenum pname, GLsizei bufSize, GLsizei* length, GLint* values) {
  // When the entry point is missing, neither length nor values is written.
  VITREL_GL_CAPS_CALL(glGetSynciv, , sync, pname, bufSize, length, values);
}

void OGLExtFunctions::glDeleteSync(GLsync sync) { VITREL_GL_CAPS_CALL(glDeleteSync, , sync); }

GLsync OGLExtFunctions::glFenceSync(GLenum condition, GLbitfield flags) {
  // Null matches GL's own failure value, and GL ignores glDeleteSync on it, so the result can be
  // passed on to be deleted without a test.
  VITREL_GL_CAPS_CALL(glFenceSync, nullptr, condition, flags);
}

void OGLExtFunctions::glWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
  VITREL_GL_CAPS_CALL(glWaitSync, , sync, flags, timeout);
}

void OGLExtFunctions::glGenSamplers(GLsizei count, GLuint* samplers) {
  // On a missing entry point the samplers array is left as it was, so names in it are valid only
  // if the caller can rely on sampler objects being present.
  VITREL_GL_CAPS_CALL(glGenSamplers, , count, samplers);
}

void OGLExtFunctions::glDeleteSamplers(GLsizei count, const GLuint* samplers) {
  VITREL_GL_CAPS_CALL(glDeleteSamplers, , count, samplers);
}

void OGLExtFunctions::glBindSampler(GLuint unit, GLuint sampler) {
  VITREL_GL_CAPS_CALL(glBindSampler, , unit, sampler);
}

void OGLExtFunctions::glSamplerParameteri(GLuint sampler, GLenum pname, GLint param) {
  VITREL_GL_CAPS_CALL(glSamplerParameteri, , sampler, pname, param);
}

void OGLExtFunctions::glSamplerParameterf(GLuint sampler, GLenum pname, GLfloat param) {
  VITREL_GL_CAPS_CALL(glSamplerParameterf, , sampler, pname, param);
}

void OGLExtFunctions::glTexBuffer(GLenum target, GLenum internalformat, GLuint buffer) {
  VITREL_GL_CAPS_CALL(glTexBuffer, , target, internalformat, buffer);
}

#undef VITREL_GL_CAPS_CALL
#undef VITREL_GL_CAPS_CALL_RESOLVED

}  // namespace vitrel
