// The textured modulate, tone, double-texture and sector-mask scenarios on a
// true OpenGL ES 2.0 context: every one of these stages has a GLSL ES 1.00
// text, the external image is read through GL_OES_EGL_image_external and
// the sector mask uses its own degree constants.
#include <stdlib.h>

#include "gtest/gtest.h"
#include "techniques/surfaces/tests/textured_shared_cases.h"
#include "techniques/tests/effect_draw_fixture.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kTxEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

class TexturedEs2Test : public gl_test::EffectDrawSuite<2> {
 protected:
  void SetUp() override {
    ASSERT_EQ(kTxEs2Override, 0);
    gl_test::EffectDrawSuite<2>::SetUp();
  }
};

TEST_F(TexturedEs2Test, ModulateThresholdsAndOffScreenOpacity) { gl_test::ExpectModulateThresholds(d()); }
TEST_F(TexturedEs2Test, GltfUvMatrixColumns) { gl_test::ExpectGltfUvMatrix(d()); }
TEST_F(TexturedEs2Test, PrePassesPackTheDepth) { gl_test::ExpectModulatePrePassPacking(d()); }
TEST_F(TexturedEs2Test, ToneTintKeepsTheTexelAlpha) { gl_test::ExpectToneTint(d()); }
TEST_F(TexturedEs2Test, ExternalImageIsSampledThroughItsEglImage) { gl_test::ExpectExternalImageModulates(d()); }
TEST_F(TexturedEs2Test, DoubleTextureSwitchesFlipAtPointNine) { gl_test::ExpectDoubleTextureSwitches(d()); }
TEST_F(TexturedEs2Test, SectorMaskKeepsItsOpeningAndSoftEdge) { gl_test::ExpectSectorMask(d()); }
TEST_F(TexturedEs2Test, SectorMaskHighlightMapIsClamped) { gl_test::ExpectSectorMaskHighlightMap(d()); }

}  // namespace
}  // namespace vitrel
