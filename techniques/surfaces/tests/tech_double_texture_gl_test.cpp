// The double-texture and sector-mask techniques drawn on a headless
// OpenGL ES 3 context (scenarios of techniques/surfaces/tests/textured_shared_cases.h;
// their interface tables are checked with the modulate techniques').
#include "gtest/gtest.h"
#include "techniques/surfaces/tests/textured_shared_cases.h"
#include "techniques/tests/effect_draw_fixture.h"

namespace vitrel {
namespace {

class DoubleTextureGlTest : public gl_test::EffectDrawSuite<3> {};

TEST_F(DoubleTextureGlTest, SwitchesFlipAtPointNine) { gl_test::ExpectDoubleTextureSwitches(d()); }
TEST_F(DoubleTextureGlTest, SectorMaskKeepsItsOpeningAndSoftEdge) { gl_test::ExpectSectorMask(d()); }
TEST_F(DoubleTextureGlTest, SectorMaskHighlightMapIsClamped) { gl_test::ExpectSectorMaskHighlightMap(d()); }

// At the disc centre the offset has no direction: the fragment is drawn as
// inside, with finite values, whatever the heading and opening.
TEST_F(DoubleTextureGlTest, SectorMaskCentreIsDefined) {
  ASSERT_NE(d().Use(renderer_tech::TECH_DOUBLE_TXT_MASK), 0u);
  gl_test::TxMaskSetUp(d());
  d().Texture("g_texSampler1", 0, 1, 1, {51, 102, 0, 255});
  d().Texture("g_texSampler2", 1, 1, 1, {0, 0, 0, 0});
  for (double heading : {0.0, 37.0, 180.0}) {
    SCOPED_TRACE(heading);
    d().Vec4("g_mask_param", heading, 2, 0, 0);
    d().Draw(gl_test::TxQuadAt(0.5, 0.5), gl_test::kFxFloat);
    d().ExpectFiniteFloats();
    const gl_test::FxFloatPixel p = d().ReadFloat(4, 4);
    EXPECT_NEAR(p[0], 0.2, 0.01);
    EXPECT_NEAR(p[3], 1.0, 1e-6);
  }
}

}  // namespace
}  // namespace vitrel
