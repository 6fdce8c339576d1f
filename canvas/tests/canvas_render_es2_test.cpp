// The canvas renderer's GL cases on a true OpenGL ES 2.0 context (Mesa
// asked for 2.0 before any EGL call): the ES 1.00 stages, luminance
// textures and the targets' packed depth and stencil.
#include <stdlib.h>

#include "canvas/tests/canvas_render_gl_cases.h"
#include "render/gles/tests/gles2_test_context.h"

namespace canvas_2d {
namespace render_gl_test {

const int kCanvasEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

void OpenCanvasRenderSystem(devkit::HeadlessEgl* egl, vitrel::SmartPtr<vitrel::OGLRenderSystem>* rs) {
  ASSERT_NO_FATAL_FAILURE(vitrel::gl_test::OpenGles2RenderSystem(egl, kSurface, rs));
}

}  // namespace render_gl_test
}  // namespace canvas_2d
