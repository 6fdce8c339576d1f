// A second OpenGL ES 3 context for the GL tests, made sharing objects with
// a headless context (as a map's device context shares with the others of
// its app), with a pbuffer surface of its own, and an ES 3 render system
// on it that has joined the render share group of the first context's.
#pragma once

#ifndef EGL_NO_X11
#define EGL_NO_X11
#endif
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "devkit/egl/egl_headless.h"
#include "render/base/ref_counted.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_share_group.h"

namespace vitrel {
namespace gl_test {

class SharedTestContext {
 public:
  SharedTestContext() = default;
  ~SharedTestContext() { Close(); }
  SharedTestContext(const SharedTestContext&) = delete;
  SharedTestContext& operator=(const SharedTestContext&) = delete;

  // Makes the context (sharing with `egl`'s) and its `width` x `height`
  // pbuffer; nothing is made current. False when `egl` draws into no pbuffer
  // or EGL refuses.
  bool Open(const devkit::HeadlessEgl& egl, int width, int height) {
    if (egl.framebuffer_kind() != devkit::EglFramebufferKind::kPbuffer) return false;
    display_ = egl.display();
    const EGLint context_attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    context_ = eglCreateContext(display_, egl.config(), egl.context(), context_attribs);
    if (context_ == EGL_NO_CONTEXT) return false;
    const EGLint surface_attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, egl.config(), surface_attribs);
    return surface_ != EGL_NO_SURFACE;
  }
  bool MakeCurrent() const { return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE; }
  // Makes the context current and initialises an ES 3 render system on it in
  // `rs`, which joins the share group of the render system drawing through
  // `shared_with` (a context of the group).
  bool OpenRenderSystem(const void* shared_with, SmartPtr<OGLRenderSystem>* rs) const {
    if (!MakeCurrent()) return false;
    *rs = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES3));
    (*rs)->SetContextVersion(kRenderSystemGLES3, 0);
    RenderShareGroup::Join(rs->Get(), context_, shared_with);
    return (*rs)->Initialize(nullptr, 0);
  }
  void Close() {
    if (display_ == nullptr) return;
    if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    surface_ = EGL_NO_SURFACE;
    context_ = EGL_NO_CONTEXT;
    display_ = nullptr;
  }
  void* context() const { return context_; }

 private:
  EGLDisplay display_ = nullptr;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
};

}  // namespace gl_test
}  // namespace vitrel
