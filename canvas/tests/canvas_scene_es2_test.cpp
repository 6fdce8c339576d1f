// The canvas scene on a true OpenGL ES 2.0 context, held to the same
// reference as on OpenGL ES 3.
#include "canvas/tests/canvas_scene_cases.h"
#include "render/gles/tests/gles2_test_context.h"

namespace canvas_2d {
namespace scene_test {

void OpenCanvasSceneSystem(devkit::HeadlessEgl* egl, vitrel::SmartPtr<vitrel::OGLRenderSystem>* rs) {
  ASSERT_NO_FATAL_FAILURE(vitrel::gl_test::OpenGles2RenderSystem(egl, kSceneSize, rs));
}

}  // namespace scene_test
}  // namespace canvas_2d
