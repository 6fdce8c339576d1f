// The image, sky, screen-effect and heat-map scenarios whose GLSL ES 1.00
// texts differ in more than their declarations, on a true OpenGL ES 2.0
// context: two colour outputs through GL_EXT_draw_buffers, the skies'
// own matrix inverse, the projective panorama look-up as a plain one, the
// heat map's vertex-stage texture read and the terrain's derivatives
// (GL_OES_standard_derivatives) and palette loop.
#include <stdlib.h>

#include "gtest/gtest.h"
#include "techniques/tests/effect_draw_fixture.h"
#include "techniques/tests/effect_shared_cases.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kFxEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

class EffectEs2Test : public gl_test::EffectDrawSuite<2> {
 protected:
  void SetUp() override {
    ASSERT_EQ(kFxEs2Override, 0);
    gl_test::EffectDrawSuite<2>::SetUp();
  }
};

TEST_F(EffectEs2Test, FenceColoursAndBloomOutput) { gl_test::ExpectFenceColoursAndBloom(d()); }
TEST_F(EffectEs2Test, ArrowBandBloomOutput) { gl_test::ExpectArrowBandBloom(d()); }
TEST_F(EffectEs2Test, CardVideoEmissiveBrightOutput) { gl_test::ExpectCardVideoEmissiveBrightOutput(d()); }
TEST_F(EffectEs2Test, AnalyticSkyAboveTheHorizon) { gl_test::ExpectAnalyticSky(d()); }
TEST_F(EffectEs2Test, PanoramaSkyLooksUpItsDirection) { gl_test::ExpectPanoramaSky(d()); }
TEST_F(EffectEs2Test, PanoramaBlendChoosesAndMixes) { gl_test::ExpectPanoramaBlend(d()); }
TEST_F(EffectEs2Test, HeatMapGridColoursAndElevation) { gl_test::ExpectHeatMapGrid(d()); }
TEST_F(EffectEs2Test, TerrainLandNormalFromDerivatives) { gl_test::ExpectTerrainLand(d()); }
TEST_F(EffectEs2Test, TerrainWaterBands) { gl_test::ExpectTerrainWaterBands(d()); }

}  // namespace
}  // namespace vitrel
