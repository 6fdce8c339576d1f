// The canvas renderer's GL cases on a headless OpenGL ES 3 context.
#include "canvas/tests/canvas_render_gl_cases.h"
#include "render/gles/tests/gles3_test_context.h"

namespace canvas_2d {
namespace render_gl_test {

void OpenCanvasRenderSystem(devkit::HeadlessEgl* egl, vitrel::SmartPtr<vitrel::OGLRenderSystem>* rs) {
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(egl, kSurface, rs));
}

}  // namespace render_gl_test
}  // namespace canvas_2d
