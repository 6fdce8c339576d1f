// The particle technique set on the program's headless ES 3 context: every
// technique links, stages are shared where the set shares them, and the
// stages compute their formulas (pixel read-backs of full-target quads).
#include "particle/render/particle_techniques.h"

#include <memory>

#include "particle/render/tests/particle_gl_support.h"

namespace particle {
namespace test {
namespace {

const ::testing::Environment* const kGlEnvironment =
    ::testing::AddGlobalTestEnvironment(std::make_unique<ParticleGlEnvironment>().release());

class ParticleTechniquesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gl_ = Gl();
    ASSERT_NE(gl_, nullptr);
    rm_ = gl_->rs->GetRenderManager();
    ASSERT_NE(rm_, nullptr);
    rm_->AddTechniqueLibrary(vitrel::MakeSmart<ParticleTechniqueLibrary>().Get());
  }
  GLuint Program(uint64_t id) {
    vitrel::OGLShaderProgram* p = ProgramOf(rm_, id);
    EXPECT_NE(p, nullptr);
    return p != nullptr ? p->GetProgramName() : 0;
  }

  ParticleGl* gl_ = nullptr;
  vitrel::RenderManager* rm_ = nullptr;
};

TEST_F(ParticleTechniquesTest, EveryTechniqueLinksAndSharesTheStagesOfItsRow) {
  ASSERT_EQ(gl_->esMajor, 3);
  uint32_t count = 0;
  const vitrel::GeneratedTechniqueEntry* table = GetParticleTechniqueTable(&count);
  ASSERT_EQ(count, kParticleTechniqueCount);
  for (uint32_t i = 0; i < count; ++i) {
    vitrel::OGLShaderProgram* p = ProgramOf(rm_, *table[i].id);
    ASSERT_NE(p, nullptr) << table[i].desc->name;
    EXPECT_EQ(rm_->FindTechnique(*table[i].id)->GetPass(0)->GetName(), std::string("Pass") + table[i].desc->name);
  }
  // The untextured distortion technique reuses the distortion vertex stage.
  EXPECT_EQ(ProgramOf(rm_, PARTICLE_TECH_DISTORTION_NO_TEX)->GetVertexShader(),
            ProgramOf(rm_, PARTICLE_TECH_DISTORTION)->GetVertexShader());
  EXPECT_EQ(rm_->FindVertexShader("VITREL_PARTICLE_DIST_VERT")->GetAttribute(), kTagParticleDistortion);
  // Plain and instanced forms share their pixel stage; LN and L take the
  // vertex stages of LTN and LT, MODEL_TECH that of T.
  const uint64_t pairs[][2] = {{MODEL_TECH_LTN, MODEL_TECH_LTN_SOFT},       {MODEL_TECH_LN, MODEL_TECH_LN_SOFT},
                               {MODEL_TECH_LT, MODEL_TECH_LT_SOFT},         {MODEL_TECH_L, MODEL_TECH_L_SOFT},
                               {MODEL_TECH_T, MODEL_TECH_T_SOFT},           {MODEL_TECH, MODEL_TECH_SOFT},
                               {MODEL_TECH_DIST_T, MODEL_TECH_DIST_T_SOFT}, {MODEL_TECH_DIST, MODEL_TECH_DIST_SOFT}};
  for (const auto& pair : pairs) {
    EXPECT_EQ(ProgramOf(rm_, pair[0])->GetPixelShader(), ProgramOf(rm_, pair[1])->GetPixelShader());
    EXPECT_NE(ProgramOf(rm_, pair[0])->GetVertexShader(), ProgramOf(rm_, pair[1])->GetVertexShader());
  }
  EXPECT_EQ(ProgramOf(rm_, MODEL_TECH_LN)->GetVertexShader(), ProgramOf(rm_, MODEL_TECH_LTN)->GetVertexShader());
  EXPECT_EQ(ProgramOf(rm_, MODEL_TECH_L)->GetVertexShader(), ProgramOf(rm_, MODEL_TECH_LT)->GetVertexShader());
  EXPECT_EQ(ProgramOf(rm_, MODEL_TECH)->GetVertexShader(), ProgramOf(rm_, MODEL_TECH_T)->GetVertexShader());
  // Sampler slots: one per texture; the flat model distortion keeps only
  // the back buffer's (slot 1).
  EXPECT_EQ(rm_->FindTechnique(PARTICLE_TECH_NOMAL)->GetPass(0)->GetSamplerCount(), 1u);
  EXPECT_EQ(rm_->FindTechnique(PARTICLE_TECH_NOMAL_NO_TEX)->GetPass(0)->GetSamplerCount(), 0u);
  EXPECT_EQ(rm_->FindTechnique(PARTICLE_TECH_DISTORTION)->GetPass(0)->GetSamplerCount(), 2u);
  EXPECT_EQ(rm_->FindTechnique(MODEL_TECH_L)->GetPass(0)->GetSamplerCount(), 0u);
  for (uint64_t id : {MODEL_TECH_DIST, MODEL_TECH_DIST_SOFT}) {
    vitrel::TechniquePass* pass = rm_->FindTechnique(id)->GetPass(0);
    ASSERT_EQ(pass->GetSamplerCount(), 2u);
    EXPECT_EQ(pass->GetSamplerState(0), nullptr);
    EXPECT_NE(pass->GetSamplerState(1), nullptr);
  }
  EXPECT_NE(rm_->FindTechnique(MODEL_TECH_DIST_T)->GetPass(0)->GetSamplerState(0), nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A sprite vertex at the centre with V = 0.25 samples a 1 x 2 texture
// whose lower texel is red and upper green: the UV pair decides which.
TEST_F(ParticleTechniquesTest, SpriteStagesMapVAndDivideTheCameraSpacePoint) {
  const GLuint program = Program(PARTICLE_TECH_NOMAL);
  ASSERT_NE(program, 0u);
  const GLuint texture = MakeTexture(1, 2, {255, 0, 0, 255, 0, 255, 0, 255}, GL_TEXTURE0);
  struct Case {
    const char* what;
    float uv[2];
    float camera[16];
    std::vector<int> centre;
  };
  const Case cases[] = {
      {"V kept", {0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {255, 0, 0, 255}},
      {"V flipped: 0.25 reads 0.75", {1, -1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 255, 0, 255}},
      // w = -1 after the camera: undivided, every vertex would lie behind
      // the eye and nothing would be drawn.
      {"projective camera divided", {0, 1}, {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1}, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    DrawProbe(program, "atPosition", {{"atColor", {1, 1, 1, 1}}, {"atTexCoord", {0.5f, 0.25f}}}, [&] {
      SetMat4(program, "uMatCamera", c.camera);
      SetMat4(program, "uMatProjection", kIdentity4);
      SetVec4(program, "mUVInversed", c.uv[0], c.uv[1], 0, 0);
      SetSampler(program, "uTexture0", 0);
    });
    ExpectPixelNear(ReadPixel(kGlSurface / 2, kGlSurface / 2), c.centre, 1, c.what);
  }
  // The untextured technique reads position and colour only: a vertex of
  // 24 bytes with anything after its colour shows the colour.
  const GLuint plain = Program(PARTICLE_TECH_NOMAL_NO_TEX);
  ASSERT_NE(plain, 0u);
  struct Vertex {
    float p[3];
    unsigned char c[4];
    float junk[2];
  };
  const Vertex quad[4] = {{{-1, -1, 0}, {0, 0, 255, 255}, {9e9f, -9e9f}},
                          {{1, -1, 0}, {0, 0, 255, 255}, {9e9f, -9e9f}},
                          {{-1, 1, 0}, {0, 0, 255, 255}, {9e9f, -9e9f}},
                          {{1, 1, 0}, {0, 0, 255, 255}, {9e9f, -9e9f}}};
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(plain);
  SetMat4(plain, "uMatCamera", kIdentity4);
  SetMat4(plain, "uMatProjection", kIdentity4);
  const GLint position = glGetAttribLocation(plain, "atPosition");
  const GLint colour = glGetAttribLocation(plain, "atColor");
  ASSERT_GE(position, 0);
  ASSERT_GE(colour, 0);
  glEnableVertexAttribArray(static_cast<GLuint>(position));
  glEnableVertexAttribArray(static_cast<GLuint>(colour));
  glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), quad[0].p);
  glVertexAttribPointer(static_cast<GLuint>(colour), 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), quad[0].c);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(static_cast<GLuint>(position));
  glDisableVertexAttribArray(static_cast<GLuint>(colour));
  ExpectPixelNear(ReadPixel(10, 200), {0, 0, 255, 255}, 1, "untextured");
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Model stages: light, normal map and texture window. The mesh normal is
// +Z; the light colour is white and the ambient 0.25.
TEST_F(ParticleTechniquesTest, ModelStagesLightByTheNormalAndMapTheTextureWindow) {
  const GLuint lt = Program(MODEL_TECH_LT);
  const GLuint ltn = Program(MODEL_TECH_LTN);
  const GLuint t = Program(MODEL_TECH_T);
  ASSERT_NE(lt, 0u);
  ASSERT_NE(ltn, 0u);
  ASSERT_NE(t, 0u);
  const GLuint white = MakeTexture(1, 1, {255, 255, 255, 255}, GL_TEXTURE0);
  const std::vector<ProbeAttribute> mesh = {{"a_Normal", {0, 0, 1}},
                                            {"a_Binormal", {0, 1, 0}},
                                            {"a_Tangent", {1, 0, 0}},
                                            {"a_TexCoord", {0.25f, 0.5f}},
                                            {"a_Color", {1, 1, 1, 1}}};
  auto common = [&](GLuint program, float lx, float ly, float lz) {
    SetMat4(program, "ModelMatrix", kIdentity4);
    SetMat4(program, "ProjectionMatrix", kIdentity4);
    SetVec4(program, "UVOffset", 0, 0, 1, 1);
    SetVec4(program, "ModelColor", 1, 1, 1, 1);
    SetVec4(program, "LightDirection", lx, ly, lz, 0);
    SetVec4(program, "LightColor", 1, 1, 1, 1);
    SetVec4(program, "LightAmbient", 0.25f, 0.25f, 0.25f, 0);
    SetVec4(program, "mUVInversed", 0, 1, 0, 0);
    SetSampler(program, "ColorTexture", 0);
  };
  // Per vertex, light towards the normal and away from it.
  DrawProbe(lt, "a_Position", mesh, [&] { common(lt, 0, 0, 1); });
  ExpectPixelNear(ReadPixel(128, 128), {255, 255, 255, 255}, 2, "LT towards the light");
  DrawProbe(lt, "a_Position", mesh, [&] { common(lt, 0, 0, -1); });
  ExpectPixelNear(ReadPixel(128, 128), {64, 64, 64, 255}, 2, "LT away: ambient only");
  // A normal texel (0.5, 0.5, 1) keeps the vertex normal: half the light
  // at 60 degrees plus the ambient.
  const GLuint flat = MakeTexture(1, 1, {128, 128, 255, 255}, GL_TEXTURE1);
  DrawProbe(ltn, "a_Position", mesh, [&] {
    common(ltn, 0.8660254f, 0, 0.5f);
    SetSampler(ltn, "NormalTexture", 1);
  });
  ExpectPixelNear(ReadPixel(128, 128), {191, 191, 191, 255}, 3, "LTN flat normal map");
  // UVOffset (0.5, 0, 0.5, 1): U 0.25 becomes 0.625, the right texel.
  const GLuint halves = MakeTexture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255}, GL_TEXTURE0);
  for (const auto& c : {std::make_pair(0.0f, std::vector<int>{255, 0, 0, 255}),
                        std::make_pair(0.5f, std::vector<int>{0, 255, 0, 255})}) {
    DrawProbe(t, "a_Position", mesh, [&] {
      common(t, 0, 0, 1);
      SetVec4(t, "UVOffset", c.first, 0, 0.5f, 1);
    });
    ExpectPixelNear(ReadPixel(128, 128), c.second, 1, "texture window");
  }
  glDeleteTextures(1, &white);
  glDeleteTextures(1, &flat);
  glDeleteTextures(1, &halves);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Distortion over a back buffer whose left half is red and right half
// blue: a neutral texel, or strength 0, shows the picture right behind.
TEST_F(ParticleTechniquesTest, ANeutralDistortionTexelOrStrengthZeroShiftsNothing) {
  const GLuint program = Program(PARTICLE_TECH_DISTORTION);
  ASSERT_NE(program, 0u);
  const GLuint back = MakeTexture(2, 1, {255, 0, 0, 255, 0, 0, 255, 255}, GL_TEXTURE1);
  struct Case {
    const char* what;
    std::vector<unsigned char> texel;
    float strength;
    std::vector<int> left;
  };
  const Case cases[] = {
      {"neutral texel", {128, 128, 0, 255}, 1.0f, {255, 0, 0, 255}},
      {"strength 0", {255, 255, 0, 255}, 0.0f, {255, 0, 0, 255}},
      // Full red shift along the tangent: the left quarter samples half a
      // screen to the right.
      {"shifted", {255, 128, 0, 255}, 1.0f, {0, 0, 255, 255}},
  };
  for (const Case& c : cases) {
    const GLuint map = MakeTexture(1, 1, c.texel, GL_TEXTURE0);
    DrawProbe(
        program, "atPosition",
        {{"atColor", {1, 1, 1, 1}}, {"atTexCoord", {0.5f, 0.5f}}, {"atBinormal", {0, 1, 0}}, {"atTangent", {1, 0, 0}}},
        [&] {
          SetMat4(program, "uMatCamera", kIdentity4);
          SetMat4(program, "uMatProjection", kIdentity4);
          SetVec4(program, "mUVInversed", 0, 1, 0, 0);
          SetVec4(program, "g_scale", c.strength, 0, 0, 0);
          SetVec4(program, "mUVInversedBack", 0, 1, 0, 0);
          SetSampler(program, "uTexture0", 0);
          SetSampler(program, "uBackTexture0", 1);
        });
    ExpectPixelNear(ReadPixel(kGlSurface / 4, kGlSurface / 2), c.left, 1, c.what);
    glDeleteTextures(1, &map);
  }
  glDeleteTextures(1, &back);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace test
}  // namespace particle
