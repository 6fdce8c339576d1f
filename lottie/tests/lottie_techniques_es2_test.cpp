// The Lottie techniques on a true OpenGL ES 2.0 context (Mesa asked for 2.0 before any EGL call):
// all four build linked programs, the image technique shares the solid one's stages with a
// program of its own, kinds outside 1..4 give none, and the solid and the
// linear gradient stages draw what they say. One context for the program.
#include <GLES2/gl2.h>
#include <stdlib.h>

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

const int kLottieEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

class LottieTechniquesEs2Test : public LottieTechniqueSuite<2, vitrel::kRenderSystemGLES2> {
 protected:
  void SetUp() override {
    ASSERT_EQ(kLottieEs2Override, 0);
    LottieTechniqueSuite::SetUp();
  }
};

TEST_F(LottieTechniquesEs2Test, AllFourLinkAndShareTheirStages) { ExpectTechniquesLink(s_context->rm); }

TEST_F(LottieTechniquesEs2Test, SolidAndGradientStagesDrawTheirColours) { ExpectTechniquesDraw(s_context->rm); }

}  // namespace
}  // namespace lottie
}  // namespace orvo
