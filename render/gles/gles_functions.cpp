#include "render/gles/gles_functions.h"

#include <atomic>

namespace vitrel {

namespace {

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

const GLESFunctions& GLES() { return *g_gles_functions.load(std::memory_order_acquire); }

const GLESFunctions& DefaultGLESFunctions() { return kGlesDriverFunctions; }

void SetGLESFunctions(const GLESFunctions* table) {
  g_gles_functions.store(table != nullptr ? table : &kGlesDriverFunctions, std::memory_order_release);
}

}  // namespace vitrel
