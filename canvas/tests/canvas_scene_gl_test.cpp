// The canvas scene on a headless OpenGL ES 3 context.
#include "canvas/tests/canvas_scene_cases.h"
#include "render/gles/tests/gles3_test_context.h"

namespace canvas_2d {
namespace scene_test {

void OpenCanvasSceneSystem(devkit::HeadlessEgl* egl, vitrel::SmartPtr<vitrel::OGLRenderSystem>* rs) {
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(egl, kSceneSize, rs));
}

}  // namespace scene_test
}  // namespace canvas_2d
