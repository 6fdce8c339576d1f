// The OpenGL ES 2.0 setup of the ES 2 tests: a square headless context that
// is a true ES 2.0 one, and an ES 2 render system on it. Each such test
// program asks Mesa for ES 2.0 (MESA_GLES_VERSION_OVERRIDE) before any EGL
// call.
#pragma once

#include <stdint.h>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/base/ref_counted.h"
#include "render/gles/gles_render_system.h"

namespace vitrel {
namespace gl_test {

// Opens a `size` x `size` headless context of OpenGL ES 2.0 exactly. Fails
// the test (fatally) when there is none.
inline void OpenGles2Context(devkit::HeadlessEgl* egl, int32_t size) {
  devkit::HeadlessEglOptions options;
  options.width = size;
  options.height = size;
  ASSERT_TRUE(egl->Init(options));
  ASSERT_EQ(egl->es_major_version(), 2);
}

// The same context with an initialised ES 2 render system on it in `rs`.
inline void OpenGles2RenderSystem(devkit::HeadlessEgl* egl, int32_t size, SmartPtr<OGLRenderSystem>* rs) {
  ASSERT_NO_FATAL_FAILURE(OpenGles2Context(egl, size));
  *rs = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(kRenderSystemGLES2));
  ASSERT_TRUE((*rs)->Initialize(nullptr, 0));
}

}  // namespace gl_test
}  // namespace vitrel
