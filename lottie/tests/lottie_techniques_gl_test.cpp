// The Lottie techniques on an OpenGL ES 3 context (Mesa): all four build
// linked programs, the image technique shares the solid one's stages with a
// program of its own, kinds outside 1..4 give none, and the solid and the
// linear gradient stages draw what they say. One context for the program.
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "lottie/lottie_techniques.h"
#include "lottie/tests/lottie_technique_checks.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/system/render_manager.h"

namespace orvo {
namespace lottie {
namespace {

using LottieTechniquesGlTest = LottieTechniqueSuite<3, vitrel::kRenderSystemGLES3>;

TEST_F(LottieTechniquesGlTest, AllFourLinkAndShareTheirStages) { ExpectTechniquesLink(s_context->rm); }

TEST_F(LottieTechniquesGlTest, SolidAndGradientStagesDrawTheirColours) { ExpectTechniquesDraw(s_context->rm); }

}  // namespace
}  // namespace lottie
}  // namespace orvo
