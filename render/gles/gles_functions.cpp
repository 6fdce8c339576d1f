/*
 * Routes GL calls through an atomically swapped pointer to a function table, whose default entries
 * are the linked GL functions except for the base-vertex draw, which is looked up at run time.
 */
#include "render/gles/gles_functions.h"

#include <EGL/egl.h>

#include <atomic>

namespace vitrel {

namespace {

using DrawElementsBaseVertexFn = void (*)(GLenum, GLsizei, GLenum, const void*, GLint);

void DriverDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base_vertex) {
  // Initialized once, so a null result is kept too and the lookup is never retried.
  static const DrawElementsBaseVertexFn driver =
      reinterpret_cast<DrawElementsBaseVertexFn>(eglGetProcAddress("glDrawElementsBaseVertex"));
  if (driver != nullptr) driver(mode, count, type, indices, base_vertex);
}

// Filled by position: the order must match the fields of GLESFunctions. Swapping entries of equal
// signature, such as glCullFace and glDepthFunc, would still compile.
const GLESFunctions kGlesDriverFunctions = {
    glActiveTexture,
    glBindBuffer,
    glBindFramebuffer,
    glBindTexture,
    glBlendEquationSeparate,
    glBlendFuncSeparate,
    glClear,
    glClearColor,
    glClearDepthf,
    glClearStencil,
    glColorMask,
    glCullFace,
    glDeleteBuffers,
    glDeleteProgram,
    glDeleteTextures,
    glDepthFunc,
    glDepthMask,
    glDisable,
    glDisableVertexAttribArray,
    glDrawArrays,
    glDrawElements,
    DriverDrawElementsBaseVertex,
    glEnable,
    glEnableVertexAttribArray,
    glFrontFace,
    glGetError,
    glGetFloatv,
    glGetIntegerv,
    glGetString,
    glLineWidth,
    glPixelStorei,
    glPolygonOffset,
    glReadPixels,
    glScissor,
    glStencilFuncSeparate,
    glStencilMaskSeparate,
    glStencilOpSeparate,
    glUseProgram,
    glVertexAttrib4f,
    glVertexAttribPointer,
    glViewport,
};

std::atomic<const GLESFunctions*> g_gles_functions{&kGlesDriverFunctions};

}  // namespace

// The acquire load pairs with the release store in SetGLESFunctions, so a table's contents written
// before its installation are visible here. A reference already taken keeps naming the old table
// after a switch.
const GLESFunctions& GLES() { return *g_gles_functions.load(std::memory_order_acquire); }

const GLESFunctions& DefaultGLESFunctions() { return kGlesDriverFunctions; }

void SetGLESFunctions(const GLESFunctions* table) {
  g_gles_functions.store(table != nullptr ? table : &kGlesDriverFunctions, std::memory_order_release);
}

}  // namespace vitrel
