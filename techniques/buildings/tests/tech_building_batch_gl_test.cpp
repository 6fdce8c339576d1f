// The fake-light building batch technique drawn on a headless OpenGL ES 3
// context, against the formulas computed here: the part number picks the
// palette colour, the wall normal is turned into the view by the normal
// matrix (3D view) or the camera (flat view) and shaded by the fake light,
// the emissive switch adds the colour itself, and the wall top lands at the
// height the height bands and the 2D flattening give it.
#include <GLES3/gl3.h>

#include <algorithm>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/tests/technique_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::ExpectPixelNear;
using gl_test::DrawPixel;

// Palette entry i of the test: distinct in red and blue.
double BbRed(int i) { return 0.1 + 0.2 * i; }
constexpr double kBbGreen = 0.5;
double BbBlue(int i) { return 0.8 - 0.1 * i; }
// The fake light of the test: light 1 towards the viewer with colour 0.5,
// lights 2 and 3 dark, ambient 0.2.
constexpr double kBbLightColour = 0.5;
constexpr double kBbAmbient = 0.2;
// Turns x into z and z into -x (column-major).
const float kBbRotate[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
// The height test's projection: clip x = model x, clip y = model z / 50 - 1
// (model heights 0..100 span the target from bottom to top).
constexpr float kBbHeightSpan = 100.0f;
const float kBbHeightProjection[16] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 2.0f / kBbHeightSpan, 0, 0, 0, -1, 0, 1};

class BuildingBatchGlTest : public gl_test::TechniqueDrawTest {
 protected:
  void UseUnlitBatch() {
    ASSERT_NE(Use(renderer_tech::TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS), 0u);
    IdentityCamera();
    std::vector<float> colors, blooms;
    for (int i = 0; i < kColorBatchBuildingPaletteSize; ++i) {
      colors.insert(colors.end(),
                    {static_cast<float>(BbRed(i)), static_cast<float>(kBbGreen), static_cast<float>(BbBlue(i)), 1});
      blooms.insert(blooms.end(), {1, 1, 1, 1});
    }
    Vec4Array("m_uSubKeycolors", colors);
    const float light[16] = {kBbLightColour, kBbLightColour, kBbLightColour, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             kBbAmbient,     kBbAmbient,     kBbAmbient,     1};
    Mat4("lightMatrix", light);
    Vec4("lightDir1", 0, 0, 1, 0);
    Vec4("lightDir2", 0, 0, 0, 0);
    Vec4("lightDir3", 0, 0, 0, 0);
    Mat4("m_g_normalRTS", kBbRotate);
    Vec4("m_reduce_heights", 20, 60, 100, 150);
    Vec4("m_reduce_scales", 1, 1, 1, 1);
    Float("m_g_2d_height", 200);
    Float("m_g_build_scale", 1);
    Float("m_g_alphaRatio", 1);
    Float("m_g_useEmissiveChannel", 0);
    Vec4("m_far_fade_anchor", 0, 0, 0, 0);
    Vec4("m_far_fade_vec", 0, 0, 0, 0);
    Vec4("m_far_fade_param", 0, 0, 1, 1);
    Vec4("m_far_fade_color_param", 0, 0, 1, 1);
    // A clear wall-colour strip and no facade picture or normal map: the
    // walls show their palette colour.
    Texture("m_g_texSampler", 0, 1, 1, {0, 0, 0, 0}, false);
    Float("m_g_useWallColorTex", 0);
    Float("m_g_useNormalMap", 0);
    Attrib("m_texcoord", 0, 30, 0, 0);
  }
};

// The part number (rounded half up) picks the colour; the normal is the
// stream's x, y with the normal-z switch as z, turned by the normal matrix
// in the 3D view and by the camera otherwise; the emissive switch adds the
// faded colour to the lit one.
TEST_F(BuildingBatchGlTest, PartColourIsShadedByTheFakeLightAlongTheViewNormal) {
  ASSERT_NO_FATAL_FAILURE(UseUnlitBatch());
  const struct {
    const char* what;
    int is_3d;
    float normal_x, normal_z;
    float part;
    int entry;
    bool emissive;
    double facing;  // the normal's share along light 1
  } cases[] = {
      {"flat roof faces the light", 0, 0, 1, 2.5f, 3, false, 1},
      {"flat wall across the light", 0, 1, 0, 1.0f, 1, false, 0},
      {"3D wall turned to the light", 1, 1, 0, 0.0f, 0, false, 1},
      {"3D roof turned away", 1, 0, 1, 3.6f, 4, false, 0},
      {"3D wall turned to the light, emissive", 1, 1, 0, 0.49f, 0, true, 1},
      {"part number past the palette reads the last entry", 0, 0, 1, 9.0f, 4, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Int("m_is3dView", c.is_3d);
    Float("m_g_normalZ", c.normal_z);
    Float("m_g_useEmissiveChannel", c.emissive ? 1.0f : 0.0f);
    // The stream's z is the wall length, which the normal-z switch replaces.
    Attrib("m_normal", c.normal_x, 0, 37.0f, 0);
    Attrib("m_colorIndex", c.part, 0, 0, 0);
    DrawQuad("vertex_attrib");
    const double diffuse = kBbLightColour * c.facing + kBbAmbient;
    const double gain = diffuse + (c.emissive ? 1.0 : 0.0);
    ExpectPixelNear(Centre(), std::min(1.0, BbRed(c.entry) * gain), std::min(1.0, kBbGreen * gain),
                    std::min(1.0, BbBlue(c.entry) * gain), 1.0);
  }
}

// A wall from the ground to height 80 seen from the side: its top is where
// the height bands and the 2D flattening put it (the lowest row above the
// top keeps the clear colour).
TEST_F(BuildingBatchGlTest, WallTopIsReducedAndFlattened) {
  ASSERT_NO_FATAL_FAILURE(UseUnlitBatch());
  Mat4("projection_matrix", kBbHeightProjection);
  Int("m_is3dView", 0);
  Float("m_g_normalZ", 1);
  Attrib("m_normal", 0, 0, 0, 0);
  Attrib("m_colorIndex", 0, 0, 0, 0);
  constexpr float kTop = 80.0f;
  const struct {
    const char* what;
    float scale;
    float height_2d;
    float build_scale;
    double final_top;
  } cases[] = {
      {"kept", 1, 200, 1, 80},
      {"every band halves", 0.5f, 200, 1, 40},
      {"half above the 2D height", 1, 30, 0.5f, 55},
      {"cut at the 2D height", 1, 30, 0, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Vec4("m_reduce_scales", c.scale, c.scale, c.scale, c.scale);
    Float("m_g_2d_height", c.height_2d);
    Float("m_g_build_scale", c.build_scale);
    const std::vector<float> wall = {-1, 0, 0, 1, 0, 0, -1, 0, kTop, 1, 0, kTop};
    Draw({{"vertex_attrib", 3, wall}});
    // Rows whose centre lies below the top are covered.
    const double top_rows = c.final_top / kBbHeightSpan * gl_test::kDrawFixtureSize;
    const int covered = static_cast<int>(top_rows + 0.5);
    ASSERT_GT(covered, 0);
    ASSERT_LT(covered, gl_test::kDrawFixtureSize);
    const double diffuse = kBbLightColour + kBbAmbient;
    ExpectPixelNear(Read(gl_test::kDrawFixtureSize / 2, covered - 1), BbRed(0) * diffuse, kBbGreen * diffuse,
                    BbBlue(0) * diffuse, 1.0);
    ExpectPixelNear(Read(gl_test::kDrawFixtureSize / 2, covered), 0.25, 0.25, 0.25, 0.25);
  }
}

// The default-light building batch's depth passes: the pre-pass packs the
// depth of the walls at the heights the colour passes give them (height
// bands and 2D flattening run here too), lowered by the depth map's offset,
// with the renderer's mask in alpha; the shadow pass exists at level 3 as
// well.
class BuildingBatchDepthGlTest : public gl_test::TechniqueDrawTest {
 protected:
  void TearDown() override {
    if (!bb_blocks_.empty()) glDeleteBuffers(static_cast<GLsizei>(bb_blocks_.size()), bb_blocks_.data());
    gl_test::TechniqueDrawTest::TearDown();
  }
  // Fills pipeline block `name` of the program in use with `data` (std140).
  void BbBlock(const char* name, std::vector<float> data) {
    const GLuint index = glGetUniformBlockIndex(program_, name);
    if (index == GL_INVALID_INDEX) return;
    GLint size = 0;
    glGetActiveUniformBlockiv(program_, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    data.resize(std::max(data.size(), static_cast<size_t>(size) / 4), 0.0f);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    bb_blocks_.push_back(buffer);
    const GLuint binding = index + 1;
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data.size() * 4), data.data(), GL_STATIC_DRAW);
    glUniformBlockBinding(program_, index, binding);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
  }
  // Identity view and projection, the walls' own values of a plain wall.
  void UseDepthPass(uint64_t id, float reduce_scale, float z_offset) {
    ASSERT_NE(Use(id), 0u);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<float> vp;
    for (int m = 0; m < 4; ++m) vp.insert(vp.end(), identity, identity + 16);
    BbBlock("PipelineVPMatrix", vp);
    BbBlock("PipelineViewport", {8, 8, 0.125f, 0.125f, 0, 0});
    BbBlock("PipelineDepthMapParam", {z_offset, 0, 0, 0});
    // The depth passes read no colour: the compiler drops what only the
    // colour outputs used, so absent names are passed over.
    BbMat4("world_transform", identity);
    BbMat4("m_g_normalRTS", identity);
    if (BbAt("m_is3dView") >= 0) glUniform1i(BbAt("m_is3dView"), 0);
    BbVec4("m_reduce_heights", 20, 60, 100, 150);
    BbVec4("m_reduce_scales", reduce_scale, reduce_scale, reduce_scale, reduce_scale);
    BbFloat("m_g_normalZ", 1);
    BbFloat("m_g_2d_height", 200);
    BbFloat("m_g_build_scale", 1);
    for (const char* attribute : {"m_normal", "m_colorIndex", "m_texcoord"}) {
      const GLint location = glGetAttribLocation(program_, attribute);
      if (location < 0) continue;
      glDisableVertexAttribArray(static_cast<GLuint>(location));
      glVertexAttrib4f(static_cast<GLuint>(location), 0, 0, 0, 0);
    }
  }
  GLint BbAt(const char* name) { return glGetUniformLocation(program_, name); }
  void BbMat4(const char* name, const float* m) {
    if (BbAt(name) >= 0) glUniformMatrix4fv(BbAt(name), 1, GL_FALSE, m);
  }
  void BbVec4(const char* name, float x, float y, float z, float w) {
    if (BbAt(name) >= 0) glUniform4f(BbAt(name), x, y, z, w);
  }
  void BbFloat(const char* name, float v) {
    if (BbAt(name) >= 0) glUniform1f(BbAt(name), v);
  }

  std::vector<GLuint> bb_blocks_;
};

TEST_F(BuildingBatchDepthGlTest, PrePassPacksTheWallsDepthAtTheirDrawnHeight) {
  constexpr float kMask = 192.0f / 255.0f;
  const struct {
    const char* what;
    float z;
    float reduce_scale;
    float z_offset;
    double depth;
  } cases[] = {
      {"kept height", 0.6f, 1.0f, 0.0f, 0.6},
      {"halved by the height bands", 0.6f, 0.5f, 0.0f, 0.3},
      {"lowered by the depth map's offset", 0.45f, 1.0f, 0.125f, 0.325},
      {"small depth", 0.05f, 1.0f, 0.0f, 0.05},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(
        UseDepthPass(renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSPREZ, c.reduce_scale, c.z_offset));
    BbFloat("mask_type", kMask);
    DrawQuad("vertex_attrib", c.z);
    const DrawPixel px = Centre();
    EXPECT_EQ(px.a, 192);
    const double d = px.b / 255.0 + px.g / 65025.0 + px.r / 16581375.0;
    EXPECT_NEAR(d, c.depth, 2.0 / 65025.0);
  }
}

TEST_F(BuildingBatchDepthGlTest, TheShadowPassIsTheFamilysShadowMember) {
  EXPECT_EQ(SetTechniquePassField(renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH,
                                  static_cast<uint64_t>(kTechniquePassShadow) << 32),
            renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSSHADOW);
  EXPECT_EQ(SetTechniquePassField(renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH,
                                  static_cast<uint64_t>(kTechniquePassPreZ) << 32),
            renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSPREZ);
  ASSERT_NO_FATAL_FAILURE(UseDepthPass(renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSSHADOW, 1.0f, 0.0f));
  DrawQuad("vertex_attrib", 0.5f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vitrel
