// The particle technique set on a forced OpenGL ES 2.0 context: every
// single-instance technique links from its GLSL ES 1.00 texts and the
// sprite stage maps V as its ES 3 text does.
#include <memory>

#include "particle/render/particle_techniques.h"
#include "particle/render/tests/particle_effect_fixture.h"
#include "particle/render/tests/particle_gl_support.h"

namespace particle {
namespace test {
namespace {

const ::testing::Environment* const kGlEnvironment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<ParticleGlEnvironment>().release());

TEST(ParticleTechniquesEs2Test, SingleInstanceTechniquesLinkAndTheSpriteStageMapsV) {
  ParticleGl* gl = Gl();
  ASSERT_NE(gl, nullptr);
  ASSERT_EQ(gl->esMajor, 2);
  vitrel::RenderManager* rm = gl->rs->GetRenderManager();
  rm->AddTechniqueLibrary(vitrel::MakeSmart<ParticleTechniqueLibrary>().Get());
  for (uint64_t id : {PARTICLE_TECH_NOMAL, PARTICLE_TECH_NOMAL_NO_TEX, PARTICLE_TECH_DISTORTION,
                      PARTICLE_TECH_DISTORTION_NO_TEX, MODEL_TECH_LTN, MODEL_TECH_LN, MODEL_TECH_LT, MODEL_TECH_L,
                      MODEL_TECH_T, MODEL_TECH, MODEL_TECH_DIST_T, MODEL_TECH_DIST}) {
    EXPECT_NE(ProgramOf(rm, id), nullptr) << id;
  }
  const GLuint program = ProgramOf(rm, PARTICLE_TECH_NOMAL)->GetProgramName();
  const GLuint texture = MakeTexture(1, 2, {255, 0, 0, 255, 0, 255, 0, 255}, GL_TEXTURE0);
  DrawProbe(program, "atPosition", {{"atColor", {1, 1, 1, 1}}, {"atTexCoord", {0.5f, 0.25f}}}, [&] {
    SetMat4(program, "uMatCamera", kIdentity4);
    SetMat4(program, "uMatProjection", kIdentity4);
    SetVec4(program, "mUVInversed", 1, -1, 0, 0);
    SetSampler(program, "uTexture0", 0);
  });
  ExpectPixelNear(ReadPixel(kGlSurface / 2, kGlSurface / 2), {0, 255, 0, 255}, 1, "V flipped");
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The sprite effect frames of the ES 3 program, drawn from the GLSL ES 1.00
// texts, hold to the same references.
TEST(ParticleFramesEs2Test, SpriteEffectFramesHoldToTheirReferences) {
  ParticleGl* gl = Gl();
  ASSERT_NE(gl, nullptr);
  ASSERT_EQ(gl->esMajor, 2);
  ExpectSpriteFramesMatch(gl, "_es2");
}

}  // namespace
}  // namespace test
}  // namespace particle
