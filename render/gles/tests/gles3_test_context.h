// The OpenGL ES 3 setup the GL tests and benchmarks start from: a headless
// context with an ES 3 render system on it, and a square colour target to
// draw into.
#pragma once

#include <stdint.h>

#include "devkit/egl/egl_headless.h"
#include "render/base/ref_counted.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_target.h"

namespace vitrel {
namespace gl_test {

// Opens a `width` x `height` headless context of OpenGL ES 3 or later and
// initialises an ES 3 render system on it in `rs`. False when there is no
// such context or the render system does not initialise.
inline bool OpenGles3RenderSystem(devkit::HeadlessEgl* egl, int32_t width, int32_t height,
                                  SmartPtr<OGLRenderSystem>* rs) {
  devkit::HeadlessEglOptions options;
  options.width = width;
  options.height = height;
  if (!egl->Init(options) || egl->es_major_version() < 3) return false;
  *rs = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES3));
  (*rs)->SetContextVersion(kRenderSystemGLES3, egl->es_minor_version());
  return (*rs)->Initialize(nullptr, 0);
}

// The same for a `size` x `size` context.
inline bool OpenGles3RenderSystem(devkit::HeadlessEgl* egl, int32_t size, SmartPtr<OGLRenderSystem>* rs) {
  return OpenGles3RenderSystem(egl, size, size, rs);
}

// A `size` x `size` target with one colour attachment; null when it cannot
// be made.
inline SmartPtr<RenderTarget> CreateSquareTarget(RenderSystem* rs, int32_t size) {
  SmartPtr<RenderTarget> target = SmartPtr<RenderTarget>::Adopt(rs->CreateRenderTarget());
  if (!target) return target;
  RenderTargetAttach attach;
  attach.width = size;
  attach.height = size;
  if (target->Create(&attach, 1, 10) != 0) target.Reset();
  return target;
}

}  // namespace gl_test
}  // namespace vitrel
