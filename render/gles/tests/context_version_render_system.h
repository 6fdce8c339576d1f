// The setup of the GL tests that run on whichever OpenGL ES version the
// machine's context has: a square headless context and a render system of
// that version on it.
#pragma once

#include <stdint.h>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/base/ref_counted.h"
#include "render/gles/gles_render_system.h"

namespace vitrel {
namespace gl_test {

// Opens a `size` x `size` headless context of any version and initialises a
// render system of the context's version on it in `rs`: ES 3 with the
// context's minor version from 3.0 on, else ES 2. Fails the test (fatally)
// when there is no context or the render system does not initialise.
inline void OpenContextVersionRenderSystem(devkit::HeadlessEgl* egl, int32_t size, SmartPtr<OGLRenderSystem>* rs) {
  devkit::HeadlessEglOptions options;
  options.width = size;
  options.height = size;
  ASSERT_TRUE(egl->Init(options));
  const bool es3 = egl->es_major_version() >= 3;
  const RenderSystemVersion version = es3 ? kRenderSystemGLES3 : kRenderSystemGLES2;
  *rs = SmartPtr<OGLRenderSystem>::Adopt(new OGLRenderSystem(version));
  (*rs)->SetContextVersion(version, es3 ? egl->es_minor_version() : 0);
  ASSERT_TRUE((*rs)->Initialize(nullptr, 0));
}

}  // namespace gl_test
}  // namespace vitrel
