// The self-contained skinned glTF technique on a true OpenGL ES 2.0
// context: the level-2 texts link (9 textures, the 33-matrix palette as
// plain uniforms) and compute what the level-3 texts do, except that the
// specular environment is read without the roughness level of detail when
// the device has no GL_EXT_shader_texture_lod.
#include <stdlib.h>

#include "gtest/gtest.h"
#include "techniques/models/tests/gltf_pbr_cases.h"
#include "techniques/tests/effect_draw_fixture.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kGpEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

class GltfPbrEs2Test : public gl_test::EffectDrawSuite<2> {
 protected:
  void SetUp() override {
    ASSERT_EQ(kGpEs2Override, 0);
    gl_test::EffectDrawSuite<2>::SetUp();
  }
};

TEST_F(GltfPbrEs2Test, UnlitReturnsFactorTimesTexel) { gl_test::ExpectPbrUnlit(d()); }
TEST_F(GltfPbrEs2Test, EmissionAndCustomLightWithoutLight) { gl_test::ExpectPbrEmissionAndCustomLight(d()); }
TEST_F(GltfPbrEs2Test, AlphaModes) { gl_test::ExpectPbrAlphaModes(d()); }
TEST_F(GltfPbrEs2Test, DebugViews) { gl_test::ExpectPbrDebugViews(d()); }
TEST_F(GltfPbrEs2Test, PointLightRange) { gl_test::ExpectPbrPointLightRange(d()); }
TEST_F(GltfPbrEs2Test, SpotCone) { gl_test::ExpectPbrSpotCone(d()); }
TEST_F(GltfPbrEs2Test, ImageBasedLightLevelOfDetailByExtension) { gl_test::ExpectPbrImageBasedLight(d()); }
TEST_F(GltfPbrEs2Test, SkinsTheStrip) { gl_test::ExpectPbrSkinning(d()); }
TEST_F(GltfPbrEs2Test, WorldTangentFrame) { gl_test::ExpectPbrTangentFrame(d()); }
TEST_F(GltfPbrEs2Test, MirrorLitHeadOn) { gl_test::ExpectPbrMirrorLitHeadOn(d()); }

}  // namespace
}  // namespace vitrel
