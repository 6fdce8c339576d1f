// The lit lane templates against a CPU port, read back at 1/255 on an 8x8
// target: the forward-lit colour (direct light, omni lights with the
// count clamp, spherical-harmonics ambient, screen-space shadow, fog,
// occlusion, planar reflection modes) and the pre-pass depth packing. The
// surface is the lit road over the full-screen quad with identity camera,
// projection and model (view space = clip space), its normal up (0, 0, 1);
// the centre pixel sits at (0.125, 0.125, z).
#include <GLES3/gl3.h>
#include <math.h>

#include <vector>

#include "gtest/gtest.h"
#include "techniques/lane_road/lane_road_technique_library.h"
#include "techniques/tests/technique_draw_fixture.h"

namespace vitrel {
namespace {

using gl_test::DrawPixel;
using gl_test::ExpectPixelNear;
using namespace lane_road_tech;  // NOLINT: the library's ids

// The one matrix behind the camera block, the model transform, the SH camera rotation and the
// environment matrix. CpuLit relies on it: it uses clip coordinates as view-space positions and
// applies no transform of its own.
const float* kLitIdentity = gl_test::kDrawFixtureIdentity;

// The frame and material of one case; the CPU value follows the template.
struct LitFrame {
  // With the defaults the expected red is 0.8 * 0.2 ambient plus 0.5 * 0.8 direct light, 0.56;
  // green comes to 0.36 and blue to 0.20.
  float albedo[3] = {0.8f, 0.6f, 0.4f};
  float ambient[3] = {0.2f, 0.2f, 0.2f};
  // Mix weight between the two ambients: 0 takes the flat `ambient`, 1 takes the SH value alone.
  float radiance_contribution = 0.0f;
  // One coefficient set for all three channels, so the SH ambient is grey until the albedo tints
  // it.
  float sh[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  float light_color[3] = {0.5f, 0.4f, 0.3f};
  float light_w = 0.0f;  // light_params.w
  // The first component is the light left in full shadow; the fourth turns the shadow on above
  // 0.5. CpuLit reads only these two, so a case must keep the first three equal.
  float shadow_color[4] = {0.1f, 0.1f, 0.1f, 0.0f};
  float shadow_texel = 0.0f;
  float ssao = 1.0f;
  // The colour to add, then the share of the lit colour that is kept; (0, 0, 0, 1) means no fog.
  float fog[4] = {0, 0, 0, 1};
  // One omni record (view space) and the light count.
  float omni_position[3] = {0.125f, 0.125f, 1.0f};
  // The default light sits exactly 1 above the centre pixel, so its falloff is 1 - 1 * 0.5 = 0.5.
  float omni_inv_radius = 0.5f;
  float omni_color[3] = {0.4f, 0.4f, 0.4f};
  float omni_on = -1.0f;  // column 3 w
  int omni_count = 0;
  // The first component picks the mode: below 0.4 generate, above 0.6 use, in between neither. The
  // second scales the mix in use mode; the last two set the height fade in generate mode.
  float plane_config[4] = {0.5f, 1.0f, 0.99f, 0.0f};
  // The exponent on the reflection texel's alpha in use mode, then the alpha factor in generate
  // mode.
  float reflection_param[2] = {1.0f, 0.5f};
  float reflection_texel[4] = {1, 0, 0, 0.5f};
  float normal[3] = {0, 0, 1};
};

// The colour after fog; alpha leaves 1 only in the planar generate mode.
struct LitExpect {
  double r, g, b, a;
};

// The template's colour at the centre pixel.
LitExpect CpuLit(const LitFrame& f) {
  // The normal is taken as given, without normalising, so a case must supply a unit vector.
  const double n[3] = {f.normal[0], f.normal[1], f.normal[2]};
  const double* s = nullptr;
  double sh[9];
  for (int i = 0; i < 9; ++i) sh[i] = f.sh[i];
  s = sh;
  // The linear terms take y, z, x in that order. For the up normal with s[0] 0.3, s[2] 0.1 and
  // s[6] 0.05 the sum is 0.3 + 0.1 + 0.05 * 2 = 0.5.
  double amb_sh = s[0] + s[1] * n[1] + s[2] * n[2] + s[3] * n[0] + s[4] * n[1] * n[0] + s[5] * n[1] * n[2] +
                  s[6] * (3 * n[2] * n[2] - 1) + s[7] * n[2] * n[0] + s[8] * (n[0] * n[0] - n[1] * n[1]);
  // Clamped before the mix below, so a negative sum cannot pull the result under ambient * (1 -
  // contribution).
  amb_sh = amb_sh < 0 ? 0 : amb_sh;
  double out[3];
  // The texel moves the factor from the shadow colour up to 1: colour 0.1 and texel 0.6 give 0.1 +
  // 0.9 * 0.6 = 0.64. A switch value of exactly 0.5 still counts as off.
  const double shadow = f.shadow_color[3] > 0.5f ? f.shadow_color[0] + (1 - f.shadow_color[0]) * f.shadow_texel : 1;
  // Exactly -0.5 leaves the direct light on, while the same value turns an omni record off below.
  const double direct_on = f.light_w >= -0.5f ? 1 : 0;
  const double ndotl = std::max(0.0, n[2]);  // light travels down (0, 0, -1)
  double omni = 0;
  // At most four lights count, as many as there are index slots. The loop adds the same light each
  // time because Lit points all four slots at record 0.
  const int count = std::min(f.omni_count, 4);
  for (int k = 0; k < count; ++k) {
    if (f.omni_on <= -0.5f) continue;
    const double l[3] = {f.omni_position[0] - 0.125, f.omni_position[1] - 0.125, f.omni_position[2]};
    // Also the divisor of the cosine below, so a case must not place the light on the centre
    // pixel's own position.
    const double d = sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    // Linear because Lit uploads an exponent of 1; another exponent there would need a matching
    // power here. Beyond the radius the light adds nothing.
    const double att = std::max(1 - d * f.omni_inv_radius, 0.0);
    omni += att * std::max(0.0, (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) / d);
  }
  double alpha = 1.0;
  for (int c = 0; c < 3; ++c) {
    const double ambient = f.ambient[c] + (amb_sh - f.ambient[c]) * f.radiance_contribution;
    // Shadow and the on/off switch touch the direct term only; ambient and omni light stay whole
    // in shadow.
    out[c] = f.albedo[c] * ambient + shadow * f.light_color[c] * ndotl * direct_on * f.albedo[c] +
             f.omni_color[c] * omni * f.albedo[c];
  }
  if (f.plane_config[0] < 0.4f) {
    // With the default config h is 0 / 1.0 + 0.01, so alpha becomes 0.99 * 0.5 = 0.495. The lit
    // colour is left as it is.
    const double h = (0.0 - f.plane_config[3]) / (f.plane_config[2] + 0.01) + 0.01;
    alpha *= std::min(1.0, std::max(0.0, 1 - h)) * f.reflection_param[1];
  } else if (f.plane_config[0] > 0.6f && f.reflection_texel[3] < 1) {
    // Default values give k = 0.5, so the red 0.56 moves halfway to the texel's 1 and ends at
    // 0.78.
    const double k = pow(f.reflection_texel[3], f.reflection_param[0]) * f.plane_config[1];
    for (int c = 0; c < 3; ++c) out[c] = out[c] + (f.reflection_texel[c] - out[c]) * k;
  }
  // Occlusion comes after the reflection mix and before fog, so it darkens the reflection too but
  // not the fog colour.
  for (double& c : out) c *= f.ssao;
  return {f.fog[0] + out[0] * f.fog[3], f.fog[1] + out[1] * f.fog[3], f.fog[2] + out[2] * f.fog[3], alpha};
}

// Runs the real shaders on one frame at a time. Lit selects the program and uploads a LitFrame,
// the base fixture draws the quad and reads the centre pixel, and the test compares it with CpuLit
// on the same frame. Lit and CpuLit must therefore change together.
class LaneRoadLitTest : public gl_test::TechniqueDrawTest {
 protected:
  // The base SetUp goes first because the install needs its render manager.
  void SetUp() override {
    gl_test::TechniqueDrawTest::SetUp();
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateLaneRoadTechniqueLibrary()));
  }
  // Deleting buffers needs a current GL context, so it happens before the base class takes its
  // fixture down.
  void TearDown() override {
    if (!blocks_.empty()) glDeleteBuffers(static_cast<GLsizei>(blocks_.size()), blocks_.data());
    gl_test::TechniqueDrawTest::TearDown();
  }
  // Fills pipeline block `name` of the program in use with `data` (std140).
  void Block(const char* name, std::vector<float> data) {
    const GLuint index = glGetUniformBlockIndex(program_, name);
    if (index == GL_INVALID_INDEX) return;  // declared but not read by this stage pair
    GLint size = 0;
    glGetActiveUniformBlockiv(program_, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    // Pads with zeros up to the size the linked block reports, since a bound buffer must cover the
    // whole block. If the driver reports 32 bytes, the six floats of PipelineViewport grow to
    // eight. Longer data is never cut.
    data.resize(std::max(data.size(), static_cast<size_t>(size) / 4), 0.0f);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // Each call makes a new buffer, even for the same block in the next case; they pile up here
    // until TearDown.
    blocks_.push_back(buffer);
    const GLuint binding = index + 1;  // one binding point per block of the program
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data.size() * 4), data.data(), GL_STATIC_DRAW);
    // Program and buffer meet only through the binding number, so both this call and the next are
    // needed.
    glUniformBlockBinding(program_, index, binding);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
  }
  // A single texel makes the sampling coordinate irrelevant. The value is stored as bytes, so the
  // shader sees it rounded to 1/255 while CpuLit uses the float.
  void Solid(const char* sampler, int unit, const float* rgba) {
    std::vector<uint8_t> px;
    for (int c = 0; c < 4; ++c) px.push_back(static_cast<uint8_t>(gl_test::DrawByte(rgba[c])));
    Texture(sampler, unit, 1, 1, px, false);
  }
  void Camera() {
    // Four matrices of 16 floats fill the block's 256 bytes.
    std::vector<float> vp;
    for (int m = 0; m < 4; ++m) vp.insert(vp.end(), kLitIdentity, kLitIdentity + 16);
    Block("PipelineVPMatrix", vp);
    // Target width and height, then their reciprocals, 1 / 8 = 0.125; they must follow the target
    // size.
    Block("PipelineViewport", {8, 8, 0.125f, 0.125f, 0, 0});
    Mat4("world_transform", kLitIdentity);
  }
  // The road material of key 0 with colour `albedo` (none: the pre-pass
  // reads no colour), weight 1.
  void RoadMaterial(const float* albedo, const float* normal) {
    if (albedo != nullptr) {
      // Only entry 0 has a colour, so a shader that picks another key reads black and fails the
      // case.
      std::vector<float> palette(69 * 4, 0.0f);
      palette[0] = albedo[0], palette[1] = albedo[1], palette[2] = albedo[2], palette[3] = 1.0f;
      Vec4Array("m_g_roadSubKeycolors", palette);
    }
    std::vector<float> flags(69, 1.0f);
    glUniform1fv(Location("m_g_vectorModelFlags"), 69, flags.data());
    Float("m_g_offset", 0);
    Vec4("m_shiftParam", 0, 0, 0, 0);
    // The third component is the palette key; 0 together with an offset of 0 selects entry 0.
    Attrib("m_texcoord", 0.5f, 0.5f, 0, 0);
    Attrib("m_normal", normal[0], normal[1], normal[2], 0);
  }
  void Lit(const LitFrame& f) {
    // Must come first: the helpers below look names up in the program selected here.
    ASSERT_NE(Use(TECH_LR_ROAD_SIMPLE_LIGHT_PASSLIGHTPS), 0u);
    Camera();
    // 52 floats are 208 bytes: nine coefficients of four floats each, then a 16-float matrix from
    // float 36.
    std::vector<float> sh(52, 0.0f);
    // std140 gives each element of a float array 16 bytes, hence one value in every fourth float.
    for (int i = 0; i < 9; ++i) sh[i * 4] = f.sh[i];
    for (int i = 0; i < 16; ++i) sh[36 + i] = kLitIdentity[i];  // camera_rotate_matrix at byte 144
    Block("PipelineSHParams", sh);
    Block("PipelineEnvParam", {f.ambient[0], f.ambient[1], f.ambient[2], 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0});
    // The direction sits in floats 4 to 6, the colour in 8 to 10 and the on/off value in the last
    // float.
    Block("PipelineDirectLight",
          {0, 0, 0, 0, 0, 0, -1, 0, f.light_color[0], f.light_color[1], f.light_color[2], 1, 0, 0, 0, f.light_w});
    RoadMaterial(f.albedo, f.normal);
    Float("m_g_gradientAlpha", 1);
    Vec4("m_g_cameraPos", 0, 0, 0, 0);
    Float("m_g_dotLineSpaceRatio", 0);
    const float white[4] = {1, 1, 1, 1};
    // White leaves the palette colour unscaled; CpuLit has no texture factor.
    Solid("m_g_texSampler", 0, white);
    Vec4("plane_reflection_config", f.plane_config[0], f.plane_config[1], f.plane_config[2], f.plane_config[3]);
    // The same height goes into both uniforms because CpuLit knows only the one in plane_config.
    Float("plane_reflection_base_z", f.plane_config[3]);
    Float("radiance_ambient_contribution", f.radiance_contribution);
    Vec4("shadow_color", f.shadow_color[0], f.shadow_color[1], f.shadow_color[2], f.shadow_color[3]);
    std::vector<float> omni(64, 0.0f);
    // Four column-major records share position and colour, but only record 0 can be on. With all
    // indices 0, a shader that ignored the index list would meet dark records and fail the count-9
    // case.
    for (int r = 0; r < 4; ++r) {
      float* m = &omni[r * 16];
      m[0] = f.omni_position[0], m[1] = f.omni_position[1], m[2] = f.omni_position[2], m[3] = f.omni_inv_radius;
      m[7] = 1.0f;  // exponent
      m[8] = f.omni_color[0], m[9] = f.omni_color[1], m[10] = f.omni_color[2];
      m[15] = r == 0 ? f.omni_on : -1.0f;
    }
    glUniformMatrix4fv(Location("ominiLightData"), 4, GL_FALSE, omni.data());
    IntArray("omni_light_indices", {0, 0, 0, 0});
    Int("omni_light_count", f.omni_count);
    glUniform2f(Location("reflection_general_param"), f.reflection_param[0], f.reflection_param[1]);
    // Looked up directly because the linker may drop an unused uniform; it is then skipped.
    const GLint bloom = glGetUniformLocation(program_, "useEmissiveForBloom");
    if (bloom >= 0) glUniform1f(bloom, 1.0f);
    const float shadow[4] = {f.shadow_texel, 0, 0, 1};
    const float ssao[4] = {f.ssao, 0, 0, 1};
    // Units 1 to 4 keep these textures clear of the material texture on unit 0.
    Solid("pre_fog", 1, f.fog);
    Solid("pre_shadow", 2, shadow);
    Solid("ssao_map", 3, ssao);
    Solid("plane_reflection_atlas", 4, f.reflection_texel);
  }

  std::vector<GLuint> blocks_;
};

TEST_F(LaneRoadLitTest, ForwardLitRoadMatchesTheCpuTemplate) {
  struct Row {
    const char* name;
    LitFrame frame;
  };
  std::vector<Row> rows;
  // Each case starts from a fresh default frame, so its lambda states only what differs.
  auto add = [&rows](const char* name, auto change) {
    LitFrame f;
    change(f);
    rows.push_back({name, f});
  };
  add("direct light", [](LitFrame&) {});
  add("light off below -0.5", [](LitFrame& f) { f.light_w = -0.6f; });
  add("light on at -0.5", [](LitFrame& f) { f.light_w = -0.5f; });
  add("shadow colour w 0.5 ignores the shadow texture", [](LitFrame& f) { f.shadow_color[3] = 0.5f; });
  add("shadow colour in use", [](LitFrame& f) { f.shadow_color[3] = 1.0f; });
  // Red becomes 0.16 + 0.64 * 0.4 = 0.416.
  add("half shadow", [](LitFrame& f) {
    f.shadow_color[3] = 1.0f;
    f.shadow_texel = 0.6f;
  });
  add("omni record off at -0.5", [](LitFrame& f) {
    f.light_w = -1;
    f.omni_on = -0.5f;
    f.omni_count = 1;
  });
  // With the direct light off, red is 0.16 ambient plus 0.4 * 0.5 * 0.8 omni, 0.32.
  add("omni record on", [](LitFrame& f) {
    f.light_w = -1;
    f.omni_on = 0.0f;
    f.omni_count = 1;
  });
  // Four lights give red 0.16 + 0.15 * 2 * 0.8 = 0.40. Nine would give 0.70; the lower colour
  // keeps that under 1, so a lost clamp shows up instead of saturating.
  add("omni count 9 takes four records", [](LitFrame& f) {
    f.light_w = -1;
    f.omni_on = 0.0f;
    f.omni_count = 9;
    f.omni_color[0] = f.omni_color[1] = f.omni_color[2] = 0.15f;
  });
  add("SH ambient, up normal", [](LitFrame& f) {
    f.light_w = -1;
    f.radiance_contribution = 1;
    f.sh[0] = 0.3f, f.sh[2] = 0.1f, f.sh[6] = 0.05f;
  });
  // With the normal along x, s[6] counts once negatively: 0.3 + 0.2 - 0.05 + 0.1 = 0.55.
  add("SH ambient, sideways normal", [](LitFrame& f) {
    f.light_w = -1;
    f.radiance_contribution = 1;
    f.normal[0] = 1, f.normal[2] = 0;
    f.sh[0] = 0.3f, f.sh[3] = 0.2f, f.sh[6] = 0.05f, f.sh[8] = 0.1f;
  });
  // Red goes 0.56 * 0.5 = 0.28, then 0.2 + 0.28 * 0.5 = 0.34.
  add("fog and occlusion", [](LitFrame& f) {
    f.ssao = 0.5f;
    f.fog[0] = 0.2f, f.fog[1] = 0.1f, f.fog[3] = 0.5f;
  });
  add("planar config 0.45: neither", [](LitFrame& f) { f.plane_config[0] = 0.45f; });
  add("planar config 0.55: neither", [](LitFrame& f) { f.plane_config[0] = 0.55f; });
  add("planar generate", [](LitFrame& f) { f.plane_config[0] = 0.3f; });
  add("planar use", [](LitFrame& f) { f.plane_config[0] = 0.7f; });
  // An alpha of 1 is a special case: the mix formula would replace the colour with the texel, but
  // the branch is skipped.
  add("planar use, full coverage keeps the lit colour", [](LitFrame& f) {
    f.plane_config[0] = 0.7f;
    f.reflection_texel[3] = 1.0f;
  });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Lit(row.frame);
    DrawQuad("vertex_attrib");
    const LitExpect e = CpuLit(row.frame);
    ExpectPixelNear(Centre(), e.r, e.g, e.b, e.a);
  }
}

TEST_F(LaneRoadLitTest, PrePassPacksDepthAndMask) {
  const float mask = 64.0f / 255.0f;
  // Three depths to pack, then zero and a negative one, which must both pack to zero.
  for (float z : {0.3f, 0.7123f, 0.05f, 0.0f, -0.2f}) {
    SCOPED_TRACE(z);
    ASSERT_NE(Use(TECH_LR_ROAD_SIMPLE_LIGHT_PASSPREZ), 0u);
    Camera();
    Block("PipelineDepthMapParam", {0, 0, 0, 0});
    const float up[3] = {0, 0, 1};
    RoadMaterial(nullptr, up);
    Float("mask_type", mask);
    DrawQuad("vertex_attrib", z);
    const DrawPixel px = Centre();
    EXPECT_EQ(px.a, 64);
    if (z <= 0.0f) {
      EXPECT_EQ(px.r, 0);
      EXPECT_EQ(px.g, 0);
      EXPECT_EQ(px.b, 0);
    } else {
      // Blue is the coarsest digit, then green, then red, in base 255. Bytes b 76, g 127, r 128
      // decode to about 0.3.
      const double d = px.b / 255.0 + px.g / 65025.0 + px.r / 16581375.0;
      // Two green steps, about 0.00003; blue alone would be off by up to 1/255, so this proves
      // green is packed too.
      EXPECT_NEAR(d, z, 2.0 / 65025.0);
    }
  }
}

// Every forward-lit and per-vertex-lit variant lights its material's
// palette colour the same way: ambient only, direct light with the
// screen-space shadow, and (reflection group) the environment emission.
class LaneRoadLitMaterialsTest : public LaneRoadLitTest {
 protected:
  // Catches a cube left behind when a fatal failure ends the test before its own delete.
  void TearDown() override {
    if (cube_ != 0) glDeleteTextures(1, &cube_);
    LaneRoadLitTest::TearDown();
  }
  // Gives -1 for a uniform the program lacks. The setters below then do nothing, which lets one
  // LitMaterial serve variants with different uniforms.
  GLint At(const char* name) { return glGetUniformLocation(program_, name); }
  void F(const char* name, float v) {
    if (At(name) >= 0) glUniform1f(At(name), v);
  }
  void V2(const char* name, float x, float y) {
    if (At(name) >= 0) glUniform2f(At(name), x, y);
  }
  void V4(const char* name, float x, float y, float z, float w) {
    if (At(name) >= 0) glUniform4f(At(name), x, y, z, w);
  }
  // Repeats `value` n times; four components go up as a vec4 array, anything else as a float
  // array, so pass one or four.
  void Fill(const char* name, int n, const std::vector<float>& value) {
    if (At(name) < 0) return;
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.insert(v.end(), value.begin(), value.end());
    if (value.size() == 4) glUniform4fv(At(name), n, v.data());
    else glUniform1fv(At(name), n, v.data());
  }
  void Const(const char* name, float x, float y, float z) {
    const GLint location = glGetAttribLocation(program_, name);
    if (location < 0) return;
    // The constant set next is used only while the attribute's array is disabled.
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttrib4f(static_cast<GLuint>(location), x, y, z, 0);
  }
  // The frame of `f` and a material of colour f.albedo on technique `id`.
  void LitMaterial(uint64_t id, const LitFrame& f, float emissive, const float* cube_texel) {
    ASSERT_NE(Use(id), 0u);
    Camera();
    std::vector<float> sh(52, 0.0f);
    for (int i = 0; i < 16; ++i) sh[36 + i] = kLitIdentity[i];
    Block("PipelineSHParams", sh);
    Block("PipelineEnvParam", {f.ambient[0], f.ambient[1], f.ambient[2], 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0});
    Block("PipelineDirectLight",
          {0, 0, 0, 0, 0, 0, -1, 0, f.light_color[0], f.light_color[1], f.light_color[2], 1, 0, 0, 0, f.light_w});
    // Every palette entry gets the same colour, so the test does not depend on which key a variant
    // picks.
    const std::vector<float> colour = {f.albedo[0], f.albedo[1], f.albedo[2], 1.0f};
    for (const char* palette : {"m_g_roadSubKeycolors", "m_g_vectorModelcolors"}) Fill(palette, 69, colour);
    for (const char* flags : {"m_g_vectorModelFlags"}) Fill(flags, 14, {1.0f});
    // Programs with the road palette have a longer flag array, so the 14 flags just set are
    // extended to 69.
    if (At("m_g_roadSubKeycolors") >= 0) Fill("m_g_vectorModelFlags", 69, {1.0f});
    F("m_g_offset", 0);
    V4("m_shiftParam", 0, 0, 0, 0);
    F("m_g_gradientRatio", 1);
    F("m_g_shrink_x", 0);
    F("m_g_shrink_y", 0);
    F("m_fadeAwayColorEnable", 0);
    V2("m_texOffset", 0, 0);
    F("m_tunnelRaiseHeight", 1);
    F("m_g_gradientAlpha", 1);
    V2("m_g_gradientDis", 10, 20);
    V4("m_g_gradientColor", 0, 0, 0, 0);
    V4("m_g_streamPragm", 0, 0, 0, 0);
    // Straight above the centre pixel, so the view direction there runs along the normal.
    V4("m_g_cameraPos", 0.125f, 0.125f, 100, 0);
    F("m_g_dotLineSpaceRatio", 0);
    F("m_isUseMultiply", 0);
    V4("m_fadeAwayColor", 0, 0, 0, 0);
    F("m_g_useEmissiveChannel", emissive);
    if (At("m_g_iblMatrix") >= 0) glUniformMatrix4fv(At("m_g_iblMatrix"), 1, GL_FALSE, kLitIdentity);
    F("m_g_iblRoughness", 0);
    F("m_g_iblWeight", 0.5f);
    Const("m_texcoord", 0.5f, 0.5f, 0);
    Const("m_normal", 0, 0, 1);
    for (const char* a : {"m_alpha", "m_overpassAlpha", "m_oldAlpha", "m_oldOverpassAlpha"}) Const(a, 1, 0, 0);
    const float white[4] = {1, 1, 1, 1};
    Solid("m_g_texSampler", 0, white);
    if (At("m_g_texSampler2") >= 0) {
      // The environment cube, one colour on every face.
      glGenTextures(1, &cube_);
      // Unit 5, because units 0 to 4 belong to the 2D textures. The old cube name is overwritten,
      // so the caller deletes it before the next call.
      glActiveTexture(GL_TEXTURE5);
      glBindTexture(GL_TEXTURE_CUBE_MAP, cube_);
      uint8_t px[4];
      for (int c = 0; c < 4; ++c) px[c] = static_cast<uint8_t>(gl_test::DrawByte(cube_texel[c]));
      for (int face = 0; face < 6; ++face) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
      }
      // The default minifying filter needs mipmaps; without this the one-level cube would be
      // incomplete.
      glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glUniform1i(At("m_g_texSampler2"), 5);
    }
    Mat4("world_transform", kLitIdentity);
    // Neither planar mode. Reflection, SH ambient, omni lights and occlusion are fixed to neutral
    // here whatever the frame says, so frames passed in must keep those defaults for CpuLit to
    // agree.
    V4("plane_reflection_config", 0.5f, 0, 0, 0);
    F("plane_reflection_base_z", 0);
    F("radiance_ambient_contribution", 0);
    V4("shadow_color", f.shadow_color[0], f.shadow_color[1], f.shadow_color[2], f.shadow_color[3]);
    if (At("omni_light_count") >= 0) glUniform1i(At("omni_light_count"), 0);
    V2("reflection_general_param", 1, 1);
    F("useEmissiveForBloom", 1);
    const float shadow[4] = {f.shadow_texel, 0, 0, 1};
    Solid("pre_fog", 1, f.fog);
    Solid("pre_shadow", 2, shadow);
    Solid("ssao_map", 3, white);
    Solid("plane_reflection_atlas", 4, f.reflection_texel);
  }
  // Zero when no cube is alive; set only for programs with the cube sampler.
  GLuint cube_ = 0;
};

TEST_F(LaneRoadLitMaterialsTest, EveryLitVariantLightsItsPaletteColour) {
  const uint64_t* ids[] = {
      &TECH_LR_ROAD_SIMPLE_LIGHT_PASSLIGHTPS,
      &TECH_LR_SIMPLE_SINGLE_LIGHT_PASSLIGHTPS,
      &TECH_LR_SINGLE_LIGHT_PASSLIGHTPS,
      &TECH_LR_SIMPLE_STOPLINE_FIXED_NORMAL_PASSLIGHTPS,
      &TECH_LR_STOPLINE_LIGHT_FIXED_NORMAL_PASSLIGHTPS,
      &TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_PASSLIGHTPS,
      &TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSLIGHTPS,
      &TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSLIGHTVS,
  };
  LitFrame ambient_only;
  ambient_only.light_w = -1;
  // The shadow factor is 0.1 + 0.9 * 0.5 = 0.55, so red is 0.16 + 0.22 = 0.38.
  LitFrame shadowed;
  shadowed.shadow_color[3] = 1.0f;
  shadowed.shadow_texel = 0.5f;
  const float no_cube[4] = {0, 0, 0, 1};
  for (const uint64_t* id : ids) {
    for (const LitFrame* frame : {&ambient_only, &shadowed}) {
      SCOPED_TRACE(testing::Message() << std::hex << *id << (frame == &shadowed ? " shadowed" : " ambient"));
      // Stops here if the program is absent, before anything is drawn with it.
      ASSERT_NO_FATAL_FAILURE(LitMaterial(*id, *frame, 0, no_cube));
      DrawQuad("vertex_attrib");
      const LitExpect e = CpuLit(*frame);
      ExpectPixelNear(Centre(), e.r, e.g, e.b, e.a);
      if (cube_ != 0) glDeleteTextures(1, &cube_), cube_ = 0;
    }
  }
  // The reflection group's environment emission: the cube colour
  // gamma-encoded, times the weight 0.5, added to the lit colour.
  const float cube[4] = {0.25f, 0.5f, 1.0f, 1.0f};
  for (const uint64_t* id : {&TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSLIGHTPS,
                             &TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSLIGHTVS}) {
    SCOPED_TRACE(testing::Message() << std::hex << *id << " emission");
    ASSERT_NO_FATAL_FAILURE(LitMaterial(*id, ambient_only, 1, cube));
    DrawQuad("vertex_attrib");
    const LitExpect e = CpuLit(ambient_only);
    // The cube stores bytes, so the expected value starts from the rounded texel. Blue is exactly
    // 1 and ends at 0.08 + 0.5 = 0.58.
    const double texel[3] = {gl_test::DrawByte(cube[0]) / 255.0, gl_test::DrawByte(cube[1]) / 255.0, 1.0};
    ExpectPixelNear(Centre(), e.r + pow(texel[0], 0.454545) * 0.5, e.g + pow(texel[1], 0.454545) * 0.5,
                    e.b + pow(texel[2], 0.454545) * 0.5, e.a, 2);
    glDeleteTextures(1, &cube_), cube_ = 0;
  }
}

}  // namespace
}  // namespace vitrel
