// The globe, atmosphere halo and star field techniques on a headless OpenGL
// ES 3 context: their interface tables against the built techniques and
// GL's own reflection, their pixels against the stage formulas (RGBA8 and,
// for values beyond 0..1 and the centres, RGBA32F), their pass states
// drawn over a depth buffer, and the whole-earth frame of
// globe_frame_support.h.
#include <GLES3/gl3.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_states.h"
#include "render/system/shader.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/surfaces/tech_globe.h"
#include "techniques/surfaces/tests/globe_shared_cases.h"
#include "techniques/tests/effect_draw_fixture.h"
#include "techniques/tests/globe_frame_support.h"
#include "techniques/tests/std140_reflection.h"

namespace vitrel {
namespace {

using gl_test::EffectDraw;
using gl_test::EffectDrawSuite;
using gl_test::ExpectFxPixel;
using gl_test::FxStream;
using gl_test::kFxFloat;
using gl_test::kFxSize;

class GlobeGlTest : public EffectDrawSuite<3> {};

// --- interface tables ---------------------------------------------------------------------

struct GeAttribute {
  const char* name;
  int location, components;
  uint64_t format_and_location;
  int usage;
};
struct GeMember {
  const char* name;
  uint32_t type;
  int32_t offset;
};
struct GeStageRow {
  const char* name;
  int32_t value;
  uint32_t size;
  std::vector<GeMember> members;
  std::vector<const char*> textures;
};
enum GeStates { kGeGlobeStates, kGeSkyStates };
struct GeRow {
  const uint64_t* id;
  const char* name;
  std::vector<GeAttribute> attributes;
  GeStageRow vertex, pixel;
  std::vector<int> samplers;  // presets by slot
  GeStates states;
};

// clang-format off
const GeRow kGeRows[] = {
    {&renderer_tech::TECH_EARTH_TERRAIN, "TECH_EARTH_TERRAIN",
     {{"position", 0, 4, 0x100204, 0}, {"texcoord", 1, 2, 0x100300202, 3}},
     {"RENDERER_EARTH_VERT", 52, 272,
      {{"g_mvpMatrix", kShaderParamMat4, 0}, {"g_texcoordTransform0", kShaderParamMat4, 64},
       {"g_modelMatrix", kShaderParamMat4, 128}, {"g_center", kShaderParamVec4, 192},
       {"g_localMatrix", kShaderParamMat4, 208}}, {}},
     {"RENDERER_EARTH_FRAG", 52, 48,
      {{"g_material", kShaderParamVec4, 0}, {"g_cameraPos", kShaderParamVec4, 16},
       {"g_lightDir", kShaderParamVec4, 32}}, {"dayTexSampler", "nightLightSampler"}},
     {3, 3}, kGeGlobeStates},
    {&renderer_tech::TECH_EARTH_ATMOSPHERE, "TECH_EARTH_ATMOSPHERE",
     {{"position", 0, 3, 0x200203, 0}, {"texcoord", 1, 2, 0x100300202, 3}},
     {"RENDERER_EARTH_ATMOSPHERE_VERT", 28, 80,
      {{"g_mvpMatrix", kShaderParamMat4, 0}, {"g_Radius", kShaderParamVec4, 64}}, {}},
     {"RENDERER_EARTH_ATMOSPHERE_FRAG", 28, 32,
      {{"g_color", kShaderParamVec4, 0}, {"g_lightDir", kShaderParamVec4, 16}}, {"diffuseSampler"}},
     {3}, kGeSkyStates},
    {&renderer_tech::TECH_EARTH_STARS, "TECH_EARTH_STARS",
     {{"position", 0, 4, 0x100204, 0}, {"texCoord", 1, 2, 0x100300202, 3}},
     {"RENDERER_EARTH_STARS_VERT", 32, 64, {{"g_mvpMatrix", kShaderParamMat4, 0}}, {}},
     {"RENDERER_EARTH_STARS_FRAG", 32, 16, {{"backGroudColor", kShaderParamVec4, 0}}, {}},
     {}, kGeSkyStates},
};
// clang-format on

GLenum GeGlType(uint32_t type) { return type == kShaderParamMat4 ? GL_FLOAT_MAT4 : GL_FLOAT_VEC4; }

void ExpectStage(const GeneratedStageDesc& stage, const GeStageRow& row) {
  SCOPED_TRACE(row.name);
  EXPECT_STREQ(stage.name, row.name);
  EXPECT_EQ(stage.tag, row.value);
  // Own block: members, std140 offsets (ours and GL's), size.
  EXPECT_EQ(stage.params.size, row.size);
  ASSERT_EQ(stage.params.count, row.members.size());
  for (size_t i = 0; i < row.members.size(); ++i) {
    const GeneratedParamMember& m = stage.params.members[i];
    EXPECT_STREQ(m.name, row.members[i].name);
    EXPECT_EQ(m.type, row.members[i].type) << m.name;
    EXPECT_EQ(m.offset, row.members[i].offset) << m.name;
    EXPECT_EQ(m.count, 1) << m.name;
  }
  uint32_t bad = 0;
  EXPECT_TRUE(CheckStd140Block(stage.params, &bad)) << "member " << bad;
  std::vector<GLint> offsets;
  GLint size = 0;
  ASSERT_NO_FATAL_FAILURE(gl_test::RfStd140(stage.params, &offsets, &size));
  for (size_t i = 0; i < row.members.size(); ++i) EXPECT_EQ(offsets[i], row.members[i].offset) << row.members[i].name;
  EXPECT_EQ(static_cast<uint32_t>(size), row.size);
  // Own textures: sampled, bound 0, 1, ... in order.
  ASSERT_EQ(stage.textures.count, row.textures.size());
  for (size_t i = 0; i < row.textures.size(); ++i) {
    EXPECT_STREQ(stage.textures.slots[i].sampler_name, row.textures[i]);
    EXPECT_EQ(stage.textures.slots[i].binding, static_cast<int16_t>(i));
  }
  // No pipeline tables or blocks; both texts, level 2 with its define line.
  EXPECT_EQ(stage.pipeline_params.count, 0u);
  EXPECT_EQ(stage.pipeline_params.size, 0u);
  EXPECT_EQ(stage.pipeline_textures.count, 0u);
  ASSERT_NE(stage.text_level2, nullptr);
  ASSERT_NE(stage.text_level3, nullptr);
  EXPECT_EQ(strncmp(stage.text_level2, "\n#define RENDER_SYSTEM_es2\n", 27), 0);
  EXPECT_EQ(strncmp(stage.text_level3, "#version 300 es\n", 16), 0);
}

// Each technique as its table gives it: stages, attributes, own blocks
// against GL's std140 offsets, no pipeline inputs, samplers and states, and
// the linked program's active uniforms and blocks.
TEST_F(GlobeGlTest, TechniquesMatchTheirInterfaceTables) {
  RenderManager* rm = d().rm();
  for (const GeRow& row : kGeRows) {
    SCOPED_TRACE(row.name);
    gl_test::RfBuiltTechnique built;
    ASSERT_NO_FATAL_FAILURE(gl_test::RfExpectBuiltTechnique(rm, *row.id, row.name, &built));
    const RendererTechniqueDesc* desc = built.desc;
    TechniquePass* pass = built.pass;
    ShaderProgram* program = built.program;
    ASSERT_NO_FATAL_FAILURE(ExpectStage(*desc->vertex_stage, row.vertex));
    ASSERT_NO_FATAL_FAILURE(ExpectStage(*desc->pixel_stage, row.pixel));
    EXPECT_EQ(desc->vertex_stage->attribute_count, row.attributes.size());
    EXPECT_EQ(desc->pixel_stage->attribute_count, 0u);

    EXPECT_EQ(program->GetPipelineFeatureMask(), 0u);
    EXPECT_EQ(program->GetVertexShader(), rm->FindVertexShader(row.vertex.name));
    EXPECT_EQ(program->GetPixelShader(), rm->FindPixelShader(row.pixel.name));
    EXPECT_EQ(program->GetVertexShader()->GetAttribute(), row.vertex.value);
    EXPECT_EQ(program->GetPixelShader()->GetAttribute(), row.pixel.value);

    // Attributes: the records, the layout's mask, the program's locations.
    const GLuint name = static_cast<OGLShaderProgram*>(program)->GetProgramName();
    uint32_t mask = 0;
    for (size_t i = 0; i < row.attributes.size(); ++i) {
      const GeAttribute& a = row.attributes[i];
      SCOPED_TRACE(a.name);
      const VertexAttributeDesc expected = RendererAttribute(a.name, a.usage, a.format_and_location);
      const VertexAttributeDesc& record = desc->vertex_stage->attributes[i];
      EXPECT_STREQ(record.name, a.name);
      EXPECT_EQ(record.usage, a.usage);
      EXPECT_EQ(record.location, a.location);
      EXPECT_EQ(expected.location, a.location);
      EXPECT_EQ(record.components, expected.components);
      EXPECT_EQ(record.components & 0xF, a.components);
      EXPECT_EQ(record.component_type, kVertexComponentFloat);
      EXPECT_EQ(record.input_size, expected.input_size);
      EXPECT_EQ(glGetAttribLocation(name, a.name), a.location);
      mask |= static_cast<uint32_t>(a.components) | (a.usage == 0 ? 0x10u : 0x1000u);
    }
    ASSERT_NE(program->GetVertexShader()->GetVertexLayout(), nullptr);
    EXPECT_EQ(program->GetVertexShader()->GetVertexLayout()->GetAttributeMask(), mask);

    // Samplers, no blend, the states of the table.
    ASSERT_EQ(pass->GetSamplerCount(), row.samplers.size());
    for (size_t i = 0; i < row.samplers.size(); ++i) {
      EXPECT_EQ(pass->GetSamplerState(static_cast<uint32_t>(i)),
                rm->GetSamplerStateByIndex(static_cast<uint32_t>(row.samplers[i])));
    }
    EXPECT_EQ(pass->GetVertexSamplerCount(), 0u);
    EXPECT_EQ(pass->GetBlendState(), nullptr);
    ASSERT_NE(pass->GetDepthStencilState(), nullptr);
    ASSERT_NE(pass->GetRasterizerState(), nullptr);
    if (row.states == kGeGlobeStates) {
      EXPECT_EQ(pass->GetDepthStencilState(), rm->GetDepthStencilStateByIndex(7));
      EXPECT_EQ(pass->GetRasterizerState(), rm->GetRasterizerStateByIndex(4));
    } else {
      // Preset 7 without its depth test and preset 0 with clockwise front
      // faces: custom states, one of each for the halo and the stars.
      const DepthStencilDesc& ds = pass->GetDepthStencilState()->GetDesc();
      DepthStencilDesc preset = rm->GetDepthStencilStateByIndex(7)->GetDesc();
      EXPECT_EQ(ds.depth_test, 0u);
      EXPECT_EQ(ds.depth_write, 1u);
      EXPECT_EQ(ds.depth_compare, 2u);
      preset.depth_test = 0;
      EXPECT_EQ(rm->GetDepthStencilState(preset), pass->GetDepthStencilState());
      const RasterizerDesc& r = pass->GetRasterizerState()->GetDesc();
      EXPECT_EQ(r.fill_mode, 2u);
      EXPECT_EQ(r.cull_mode, 0u);
      EXPECT_EQ(r.flags, 1u);
      EXPECT_EQ(r.front_face, 0u);
      EXPECT_EQ(r.depth_bias_factor, 0);
      EXPECT_EQ(r.depth_bias_units, 0);
      EXPECT_EQ(rm->GetRasterizerState(kEarthSkyRasterizer), pass->GetRasterizerState());
      for (uint32_t i = 0; i < 5; ++i) EXPECT_NE(rm->GetRasterizerStateByIndex(i), pass->GetRasterizerState());
    }

    // GL's reflection: no uniform blocks; every active uniform a listed
    // member of its type, every active sampler a listed texture.
    GLint blocks = -1;
    glGetProgramiv(name, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    EXPECT_EQ(blocks, 0);
    std::map<std::string, uint32_t> members;
    for (const GeStageRow* stage : {&row.vertex, &row.pixel}) {
      for (const GeMember& m : stage->members) members[m.name] = m.type;
    }
    GLint active = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &active);
    for (GLuint u = 0; u < static_cast<GLuint>(active); ++u) {
      char uniform[128] = {0};
      GLint count = 0;
      GLenum type = 0;
      glGetActiveUniform(name, u, sizeof uniform, nullptr, &count, &type, uniform);
      SCOPED_TRACE(uniform);
      EXPECT_EQ(count, 1);
      if (type == GL_SAMPLER_2D) {
        bool listed = false;
        for (const char* t : row.pixel.textures) listed = listed || strcmp(t, uniform) == 0;
        EXPECT_TRUE(listed);
        continue;
      }
      const auto found = members.find(uniform);
      ASSERT_NE(found, members.end()) << "an active uniform the stages do not list";
      EXPECT_EQ(type, GeGlType(found->second));
    }
  }
  // The halo and the stars share their two custom states.
  TechniquePass* halo = rm->FindTechnique(renderer_tech::TECH_EARTH_ATMOSPHERE)->GetPass(0);
  TechniquePass* stars = rm->FindTechnique(renderer_tech::TECH_EARTH_STARS)->GetPass(0);
  EXPECT_EQ(halo->GetDepthStencilState(), stars->GetDepthStencilState());
  EXPECT_EQ(halo->GetRasterizerState(), stars->GetRasterizerState());
}

// --- pixels ---------------------------------------------------------------------------------

TEST_F(GlobeGlTest, GlobeDayAndNight) { gl_test::ExpectGlobeDayAndNight(d()); }
TEST_F(GlobeGlTest, GlobeTexcoordTransform) { gl_test::ExpectGlobeTexcoordTransform(d()); }
TEST_F(GlobeGlTest, HaloOcclusion) { gl_test::ExpectHaloOcclusion(d()); }
TEST_F(GlobeGlTest, HaloCentre) { gl_test::ExpectHaloCentre(d()); }
TEST_F(GlobeGlTest, StarGlow) { gl_test::ExpectStarGlow(d()); }

// Puts the globe in use with a constant normal n = (0, 0, 1), a day and a
// city-light texel of one colour each, and draws it for the sun at cosine
// `cos_ln` to the normal and strength `s` into the float target.
void DrawGlobeFloat(EffectDraw& d, const uint8_t day[4], const uint8_t night[4], double cos_ln, double s) {
  ASSERT_NE(d.Use(renderer_tech::TECH_EARTH_TERRAIN), 0u);
  d.Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d.Mat4("g_texcoordTransform0", gl_test::kFxIdentity);
  const std::vector<float> local = gl_test::GeConstantNormalMatrix(0, 0, 1);
  d.Mat4("g_localMatrix", local.data());
  d.Vec4("g_material", 0, 0, 0, 1);
  d.Texture("dayTexSampler", 0, 1, 1, {day[0], day[1], day[2], day[3]});
  d.Texture("nightLightSampler", 1, 1, 1, {night[0], night[1], night[2], night[3]});
  ASSERT_NO_FATAL_FAILURE(d.Attrib("texcoord", 0.5, 0.5));
  d.Vec4("g_lightDir", sqrt(std::max(0.0, 1 - cos_ln * cos_ln)), 0, cos_ln, s);
  d.Draw({EffectDraw::Quad("position")}, kFxFloat);
}

// City lights alone (a black day texture, white lights): nothing up to
// s = 0.6, then (s - 0.6) / 0.41 x s; on the terminator their weight is
// 0.1^1.82 x 10 = 0.151.
TEST_F(GlobeGlTest, NightLightsNeedStrengthAboveThreshold) {
  const uint8_t black[4] = {0, 0, 0, 255};
  const uint8_t white[4] = {255, 255, 255, 255};
  const struct {
    double s, cos_ln, expected;
  } cases[] = {
      {0.0, -1.0, 0.0},
      {0.5, -1.0, 0.0},
      {0.6, -1.0, 0.0},
      {0.61, -1.0, 0.61 * 0.01 / 0.41},
      {0.8, -1.0, 0.8 * 0.2 / 0.41},
      {1.0, -1.0, 0.4 / 0.41},
      {1.0, 0.0, pow(0.1, 1.82) * 10 * 0.4 / 0.41},
      {1.0, 0.1, 0.0},
      {1.0, 0.5, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "s " << c.s << " cos " << c.cos_ln);
    ASSERT_NO_FATAL_FAILURE(DrawGlobeFloat(d(), black, white, c.cos_ln, c.s));
    const gl_test::FxFloatPixel p = d().ReadFloat(4, 4);
    EXPECT_NEAR(p[0], c.expected, 2e-4);
    EXPECT_NEAR(p[1], c.expected, 2e-4);
    EXPECT_NEAR(p[3], 1.0, 1e-6);
    if (c.s <= 0.6) {
      EXPECT_EQ(p[0], 0.0f);
    }
  }
  // The terminator weight itself: at s = 1 the strength is 0.4 / 0.41.
  ASSERT_NO_FATAL_FAILURE(DrawGlobeFloat(d(), black, white, 0.0, 1.0));
  EXPECT_NEAR(d().ReadFloat(4, 4)[0] / (0.4 / 0.41), 0.151, 5e-4);
}

// Strength 0 leaves the day texel whatever the sun and the city lights.
TEST_F(GlobeGlTest, StrengthZeroShowsThePlainDay) {
  const uint8_t day[4] = {51, 153, 204, 255};
  const uint8_t white[4] = {255, 255, 255, 255};
  for (double cos_ln : {1.0, 0.5, 0.0, -0.05, -0.5, -1.0}) {
    SCOPED_TRACE(testing::Message() << "cos " << cos_ln);
    ASSERT_NO_FATAL_FAILURE(DrawGlobeFloat(d(), day, white, cos_ln, 0.0));
    const gl_test::FxFloatPixel p = d().ReadFloat(2, 5);
    EXPECT_FLOAT_EQ(p[0], 0.2f);
    EXPECT_FLOAT_EQ(p[1], 0.6f);
    EXPECT_FLOAT_EQ(p[2], 0.8f);
  }
}

// The halo is not clamped in the stage: the side away from the sun is
// negative, alpha goes above 1; the centre of the quad is finite.
TEST_F(GlobeGlTest, HaloValuesBeyondTheTargetRangeAndAFiniteCentre) {
  ASSERT_NE(d().Use(renderer_tech::TECH_EARTH_ATMOSPHERE), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Vec4("g_Radius", 1, 1, 1, 1);
  d().FloatTexture("diffuseSampler", 0, 1, 1, {0.5f, 0.25f, 1.0f, 0.9f});
  d().Vec4("g_lightDir", 1, 0, 0, 0);
  d().Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("texcoord")}, kFxFloat);
  d().ExpectFiniteFloats();
  // Pixel (0, 4): u 1/16, flipped offset towards +x, lit; pixel (7, 4) the
  // other way.
  for (int x : {0, 7}) {
    SCOPED_TRACE(x);
    const double o = gl_test::GeHaloOcclusion(gl_test::FxTexel(x), gl_test::FxTexel(4), 1, 0);
    const gl_test::FxFloatPixel p = d().ReadFloat(x, 4);
    EXPECT_NEAR(p[0], 0.5 * o * 1.4, 1e-5);
    EXPECT_NEAR(p[2], 1.0 * o * 1.4, 1e-5);
    EXPECT_NEAR(p[3], 0.9 * 1.2, 1e-5);
  }
  EXPECT_GT(d().ReadFloat(0, 4)[2], 1.0f);
  EXPECT_LT(d().ReadFloat(7, 4)[2], -1.0f);

  for (double lz : {0.0, 1.0}) {
    SCOPED_TRACE(testing::Message() << "centre, sun z " << lz);
    ASSERT_NO_FATAL_FAILURE(d().Attrib("texcoord", 0.5, 0.5));
    d().Vec4("g_lightDir", lz > 0 ? 0 : 0.6, lz > 0 ? 0 : -0.8, lz, 0);
    d().Draw({EffectDraw::Quad("position")}, kFxFloat);
    d().ExpectFiniteFloats();
    const double o = lz > 0 ? 0 : 1;
    EXPECT_NEAR(d().ReadFloat(3, 3)[0], 0.5 * o * 1.4, 1e-5);
    EXPECT_NEAR(d().ReadFloat(3, 3)[3], 0.9 * 1.2, 1e-5);
  }
}

// The exact star centre is finite for every exponent.
TEST_F(GlobeGlTest, StarCentreIsFinite) {
  ASSERT_NE(d().Use(renderer_tech::TECH_EARTH_STARS), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().Vec4("backGroudColor", 0, 0, 0, 0);
  ASSERT_NO_FATAL_FAILURE(d().Attrib("texCoord", 0, 0));
  for (float exponent : {3.0f, 0.5f, 0.0f, -2.0f}) {
    SCOPED_TRACE(exponent);
    d().Draw(
        {FxStream{"position", 4, {-1, -1, 0, exponent, 1, -1, 0, exponent, -1, 1, 0, exponent, 1, 1, 0, exponent}}},
        kFxFloat);
    d().ExpectFiniteFloats();
    const float expected = exponent > 0 ? 1.0f : (exponent == 0 ? 0.05f : 0.0f);
    EXPECT_NEAR(d().ReadFloat(1, 6)[0], expected, 1e-6);
    EXPECT_EQ(d().ReadFloat(1, 6)[3], 1.0f);
  }
}

// --- pass states -----------------------------------------------------------------------------

// Draws a quad at height z with technique `id`'s own depth-stencil and
// rasterizer states over the depth target, clockwise or counter-clockwise,
// and returns the blue byte of the centre pixel. Before it, an occluder of
// blue 0 at z = -0.5 fills the depth buffer (0.25) over the whole target.
int DrawOverOccluder(EffectDraw& d, uint64_t id, float z, bool clockwise) {
  // The occluder: stars at their quad border are the background alone.
  EXPECT_NE(d.Use(renderer_tech::TECH_EARTH_STARS), 0u);
  d.Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d.Vec4("backGroudColor", 1, 0, 0, 1);
  d.Attrib("texCoord", 0.5, 0.5);
  d.Draw({EffectDraw::Quad("position", -0.5f)}, gl_test::kFxRgba8Depth);
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_NE(bound, 0);

  RenderManager* rm = d.rm();
  const GLuint program = gl_test::UseGlobeTechnique(rm, id);
  EXPECT_NE(program, 0u);
  std::vector<GLuint> textures;
  std::vector<gl_test::DrawStream> streams;
  const std::vector<float> quad = clockwise ? std::vector<float>{-1, -1, z, -1, 1, z, 1, -1, z, 1, 1, z}
                                            : std::vector<float>{-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z};
  std::vector<float> uv;
  for (size_t i = 0; i < quad.size(); i += 3) uv.insert(uv.end(), {(quad[i] + 1) / 2, (quad[i + 1] + 1) / 2});
  streams.push_back({"position", 3, quad});
  streams.push_back({id == renderer_tech::TECH_EARTH_STARS ? "texCoord" : "texcoord", 2, uv});
  gl_test::GlobeUniformMat4(program, "g_mvpMatrix", gl_test::GlobeIdentity());
  if (id == renderer_tech::TECH_EARTH_STARS) {
    gl_test::GlobeUniform4(program, "backGroudColor", 0, 0, 1, 1);
    streams[1].values = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  } else if (id == renderer_tech::TECH_EARTH_ATMOSPHERE) {
    gl_test::GlobeUniform4(program, "g_Radius", 1, 1, 1, 1);
    gl_test::GlobeUniform4(program, "g_lightDir", -0.6f, -0.8f, 0, 0);
    textures.push_back(gl_test::GlobeTexture(1, 1, {0, 0, 255, 200}, false));
    gl_test::GlobeSampler(program, "diffuseSampler", 0, textures.back());
  } else {
    gl_test::GlobeUniformMat4(program, "g_texcoordTransform0", gl_test::GlobeIdentity());
    gl_test::GlobeUniformMat4(program, "g_localMatrix", gl_test::GlobeIdentity());
    gl_test::GlobeUniform4(program, "g_material", 1, 1, 1, 1);
    gl_test::GlobeUniform4(program, "g_lightDir", 0, 0, 1, 0);
    textures.push_back(gl_test::GlobeTexture(1, 1, {0, 0, 255, 255}, false));
    textures.push_back(gl_test::GlobeTexture(1, 1, {0, 0, 0, 255}, false));
    gl_test::GlobeSampler(program, "dayTexSampler", 0, textures[0]);
    gl_test::GlobeSampler(program, "nightLightSampler", 1, textures[1]);
  }
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  gl_test::DrawStreams(program, buffer, streams, GL_TRIANGLE_STRIP);
  uint8_t px[4] = {0, 0, 0, 0};
  glReadPixels(kFxSize / 2, kFxSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glDeleteBuffers(1, &buffer);
  for (GLuint t : textures) glDeleteTextures(1, &t);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glUseProgram(0);
  glActiveTexture(GL_TEXTURE0);
  return px[2];
}

// The halo and the stars draw over nearer geometry and on both faces; the
// globe is hidden behind it, passes at equal depth (less-or-equal) and
// culls counter-clockwise faces.
TEST_F(GlobeGlTest, HaloAndStarsDrawWithoutDepthTestOrCulling) {
  const struct {
    const char* what;
    const uint64_t* id;
    float z;
    bool clockwise;
    bool drawn;
  } cases[] = {
      {"halo behind, clockwise", &renderer_tech::TECH_EARTH_ATMOSPHERE, 0.5f, true, true},
      {"halo behind, counter-clockwise", &renderer_tech::TECH_EARTH_ATMOSPHERE, 0.5f, false, true},
      {"stars behind, clockwise", &renderer_tech::TECH_EARTH_STARS, 0.5f, true, true},
      {"stars behind, counter-clockwise", &renderer_tech::TECH_EARTH_STARS, 0.5f, false, true},
      {"globe behind", &renderer_tech::TECH_EARTH_TERRAIN, 0.5f, true, false},
      {"globe at equal depth, clockwise", &renderer_tech::TECH_EARTH_TERRAIN, -0.5f, true, true},
      {"globe at equal depth, counter-clockwise", &renderer_tech::TECH_EARTH_TERRAIN, -0.5f, false, false},
      {"globe in front, clockwise", &renderer_tech::TECH_EARTH_TERRAIN, -0.9f, true, true},
      {"globe in front, counter-clockwise", &renderer_tech::TECH_EARTH_TERRAIN, -0.9f, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int blue = DrawOverOccluder(d(), *c.id, c.z, c.clockwise);
    EXPECT_EQ(blue > 100, c.drawn) << "blue " << blue;
  }
}

// --- the whole-earth frame -------------------------------------------------------------------

double GeLuminance(const std::vector<uint8_t>& image, int x, int y) {
  const uint8_t* p = &image[static_cast<size_t>((y * gl_test::kGlobeFrameSize + x) * 4)];
  return 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
}
const uint8_t* GePixel(const std::vector<uint8_t>& image, int x, int y) {
  return &image[static_cast<size_t>((y * gl_test::kGlobeFrameSize + x) * 4)];
}

// The frame: the front meridian's continent lit at the centre (the front
// faces survive the culling), a dark night side on the right, the halo
// bright on the sun's side of the rim and dark on the other, stars over
// the background beyond the halo, and the same pixels every time.
TEST_F(GlobeGlTest, GlobeFrameShowsTheLitGlobeInItsHalo) {
  const gl_test::GlobeFrameScene scene;
  std::vector<uint8_t> image;
  ASSERT_NO_FATAL_FAILURE(gl_test::DrawGlobeFrame(d().rm(), scene, &image));
  ASSERT_EQ(image.size(), static_cast<size_t>(gl_test::kGlobeFrameSize * gl_test::kGlobeFrameSize * 4));
  const int c = gl_test::kGlobeFrameSize / 2;

  // Centre: the sand texel (160, 140, 60) in full light.
  const uint8_t* centre = GePixel(image, c, c);
  EXPECT_NEAR(centre[0], 160, 3);
  EXPECT_NEAR(centre[1], 140, 3);
  EXPECT_NEAR(centre[2], 60, 3);
  EXPECT_EQ(centre[3], 255);

  // The outline on screen, and the sun's screen direction (up and left).
  const double outline = gl_test::GlobeOutlineRadius(scene) / scene.camera_distance / tan(scene.fovy / 2) * c;
  const double sx = scene.sun[0], sy = scene.sun[1];
  const double sl = sqrt(sx * sx + sy * sy);
  auto along = [&](double k, double distance) {
    return std::pair<int, int>(static_cast<int>(lround(c + k * sx / sl * distance)),
                               static_cast<int>(lround(c - k * sy / sl * distance)));
  };
  // Day side against night side, 0.7 of the outline from the centre.
  double lit = 0, dark = 0;
  for (int k = -3; k <= 3; ++k) {
    const auto day = along(1, 0.7 * outline);
    const auto night = along(-1, 0.7 * outline);
    lit += GeLuminance(image, day.first + k, day.second);
    dark += GeLuminance(image, night.first + k, night.second);
  }
  EXPECT_GT(lit, 3 * dark);
  // The halo just beyond the rim.
  const auto sunny = along(1, outline + 5);
  const auto shaded = along(-1, outline + 5);
  EXPECT_GT(GePixel(image, sunny.first, sunny.second)[2], 80);
  EXPECT_LE(GePixel(image, shaded.first, shaded.second)[2], static_cast<int>(lround(scene.background[2] * 255)) + 2);
  // Beyond the halo: mostly background, some stars.
  int background = 0, bright = 0, far_pixels = 0;
  const int bg[3] = {static_cast<int>(lround(scene.background[0] * 255)),
                     static_cast<int>(lround(scene.background[1] * 255)),
                     static_cast<int>(lround(scene.background[2] * 255))};
  for (int y = 0; y < gl_test::kGlobeFrameSize; ++y) {
    for (int x = 0; x < gl_test::kGlobeFrameSize; ++x) {
      if (hypot(x + 0.5 - c, y + 0.5 - c) < scene.halo_radius * outline * 1.1) continue;
      ++far_pixels;
      const uint8_t* p = GePixel(image, x, y);
      if (abs(p[0] - bg[0]) <= 1 && abs(p[1] - bg[1]) <= 1 && abs(p[2] - bg[2]) <= 1) ++background;
      if (GeLuminance(image, x, y) > 60) ++bright;
    }
  }
  EXPECT_GT(background, far_pixels * 8 / 10);
  EXPECT_GE(bright, 40);

  std::vector<uint8_t> again;
  ASSERT_NO_FATAL_FAILURE(gl_test::DrawGlobeFrame(d().rm(), scene, &again));
  EXPECT_TRUE(again == image);
}

}  // namespace
}  // namespace vitrel
