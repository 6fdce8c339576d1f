// The textured modulate techniques on a headless OpenGL ES 3 context: the
// interface tables of the modulate and double-texture techniques against
// the built techniques and GL's reflection of their programs, the one
// modulate vertex stage the four modulate techniques share, and the pixel
// scenarios of techniques/surfaces/tests/textured_shared_cases.h.
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_states.h"
#include "render/system/shader.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/surfaces/tests/textured_shared_cases.h"
#include "techniques/tests/effect_draw_fixture.h"
#include "techniques/tests/std140_reflection.h"

namespace vitrel {
namespace {

using gl_test::EffectDraw;

// One expected uniform of a stage's own parameter block. ExpectStageData matches it by position
// against the stage's generated record, and the reflection loop looks it up again by name for its
// type.
struct TxMember {
  const char* name;
  uint32_t type;
  // Byte offset inside the block. A vec4 at 0 fills 16 bytes, so the g_discardAlpha that follows
  // g_color sits at 16.
  int32_t offset;
};
// The expected record of one vertex or pixel stage, used both for the generated description and
// for the shader object built from it.
struct TxStage {
  const char* name;
  // Compared twice: with the tag of the generated stage and with GetAttribute() of the built
  // shader.
  int32_t value;
  // Bytes up to the end of the last member, with no padding after it: a vec4 and a float give 20,
  // not 32. It is 0 for a stage without members.
  uint32_t size;
  std::vector<TxMember> members;
  // The order matters, because a sampler's index here is also the binding it must have.
  std::vector<const char*> textures;
};
// One expected vertex input. Its usage and component count also feed the mask that the built
// vertex layout has to report.
struct TxAttribute {
  const char* name;
  int location;
  int usage;
  int components;
};
// Everything one technique is checked against. A new technique needs just a new row in kTxRows,
// since the interface test loops over that table.
struct TxRow {
  // Holds the address of the library's id, so the table does not read the id's value while it is
  // being initialised; the tests dereference it when they run.
  const uint64_t* id;
  const char* name;
  TxStage vertex, pixel;
  std::vector<TxAttribute> attributes;
  std::vector<int> samplers;  // pixel-stage sampler presets by slot
  // Index for GetBlendStateByIndex. With -1 the pass must have a null blend state.
  int blend;                  // -1: none
};

constexpr uint32_t kMat4 = kShaderParamMat4;
constexpr uint32_t kVec4 = kShaderParamVec4;
constexpr uint32_t kVec2 = kShaderParamVec2;
constexpr uint32_t kFloat = kShaderParamFloat;

// Shared by every row but TECH_TONE, whose two attributes have the same names and locations but a
// usage of -1.
const std::vector<TxAttribute> kTxMeshAttributes = {{"position", 0, 0, 3}, {"texcoord", 1, 3, 2}};
// The matrix takes 64 bytes, so the two vec2 members land at 64 and 72 and the block ends at 80.
const TxStage kTxModulateVert = {"RENDERER_MODULATE_VERT",
                                 28,
                                 80,
                                 {{"g_mvpMatrix", kMat4, 0}, {"texspeed", kVec2, 64}, {"texscale", kVec2, 72}},
                                 {}};
// Takes its members from kTxModulateVert, so a change to that block changes what is expected of
// the pre-pass stage too; name and tag differ.
const TxStage kTxModulatePreZVert = {"RENDERER_MODULATE_VERT_PASSPREZ", 44, 80, kTxModulateVert.members, {}};
const std::vector<TxMember> kTxModulateFragMembers = {{"g_color", kVec4, 0}, {"g_discardAlpha", kFloat, 16}};

// clang-format off
const TxRow kTxRows[] = {
    {&renderer_tech::TECH_TEX_COMMON, "TECH_TEX_COMMON", kTxModulateVert,
     {"RENDERER_MODULATE_FRAG", 28, 20, kTxModulateFragMembers, {"g_texSampler"}}, kTxMeshAttributes, {2}, 2},
    {&renderer_tech::TECH_TEX_COMMON_PASSPREZ, "TECH_TEX_COMMON_PASSPREZ", kTxModulatePreZVert,
     {"RENDERER_MODULATE_FRAG_PASSPREZ", 36, 0, {}, {}}, kTxMeshAttributes, {}, 2},
    {&renderer_tech::TECH_TEX_GLTF, "TECH_TEX_GLTF", kTxModulateVert,
     {"RENDERER_MODULATE_GLTF_FRAG", 28, 84,
      {{"g_uvMatrix", kMat4, 0}, {"g_color", kVec4, 64}, {"g_discardAlpha", kFloat, 80}}, {"g_texSampler"}},
     kTxMeshAttributes, {2}, 2},
    {&renderer_tech::TECH_TEX_GLTF_PASSPREZ, "TECH_TEX_GLTF_PASSPREZ", kTxModulatePreZVert,
     {"RENDERER_MODULATE_GLTF_FRAG_PASSPREZ", 36, 0, {}, {}}, kTxMeshAttributes, {}, 2},
    {&renderer_tech::TECH_TEX_OES_COMMON, "TECH_TEX_OES_COMMON", kTxModulateVert,
     {"RENDERER_MODULATE_OES_FRAG", 28, 20, kTxModulateFragMembers, {"g_texSampler"}}, kTxMeshAttributes, {3}, 2},
    {&renderer_tech::TECH_FBO_TEX, "TECH_FBO_TEX", kTxModulateVert,
     {"RENDERER_FBO_TEX_FRAG", 28, 20, kTxModulateFragMembers, {"g_texSampler"}}, kTxMeshAttributes, {2}, 2},
    {&renderer_tech::TECH_TONE, "TECH_TONE", {"RENDERER_TONE_VERT", 28, 0, {}, {}},
     {"RENDERER_TONE_FRAG", 28, 32, {{"g_colorTint", kVec4, 0}, {"g_scale", kVec4, 16}}, {"g_texSampler"}},
     {{"position", 0, -1, 3}, {"texcoord", 1, -1, 2}}, {3}, -1},
    {&renderer_tech::TECH_DOUBLE_TEX_COMMON, "TECH_DOUBLE_TEX_COMMON",
     {"RENDERER_DOUBLE_TEX_COMMON_VERT", 36, 72, {{"g_mvpMatrix", kMat4, 0}, {"g_bkTextureScale", kVec2, 64}}, {}},
     {"RENDERER_DOUBLE_TEX_COMMON_FRAG", 36, 12,
      {{"g_gradientAlpha", kFloat, 0}, {"g_useExtraCoord", kFloat, 4}, {"g_useExtraMixFactor", kFloat, 8}},
      {"g_texSampler", "g_texSampler2"}},
     kTxMeshAttributes, {3, 3}, 2},
    {&renderer_tech::TECH_DOUBLE_TXT_MASK, "TECH_DOUBLE_TXT_MASK",
     {"RENDERER_POLYGON_VERT", 28, 64, {{"g_mvpMatrix", kMat4, 0}}, {}},
     {"RENDERER_DOUBLE_TEX_MASK_FRAG", 28, 52,
      {{"g_rotate", kVec4, 0}, {"g_mask_param", kVec4, 16}, {"g_color", kVec4, 32}, {"g_alpha", kFloat, 48}},
      {"g_texSampler1", "g_texSampler2"}},
     kTxMeshAttributes, {3, 3}, 2},
};
// clang-format on

// The texture coordinate of the pre-passes feeds nothing the pixel stage
// reads (GL reports no location).
bool TxUnread(const TxRow& row, const TxAttribute& a) {
  // The names are compared as std::string because == on two const char pointers would compare
  // addresses. Such an attribute is still expected in the stage's records and in the layout mask;
  // its GL location alone becomes -1.
  return std::string(row.vertex.name) == "RENDERER_MODULATE_VERT_PASSPREZ" && std::string(a.name) == "texcoord";
}

// Checks a generated stage description without touching GL. A failed ASSERT here returns from this
// function only, so the caller goes on to its remaining checks of the same row.
void ExpectStageData(const GeneratedStageDesc& stage, const TxStage& expected) {
  SCOPED_TRACE(expected.name);
  EXPECT_STREQ(stage.name, expected.name);
  EXPECT_EQ(stage.tag, expected.value);
  EXPECT_EQ(stage.params.size, expected.size);
  // Fatal, because the loop below indexes the generated members by the expected count and would
  // run past a shorter array.
  ASSERT_EQ(stage.params.count, expected.members.size());
  for (size_t m = 0; m < expected.members.size(); ++m) {
    EXPECT_STREQ(stage.params.members[m].name, expected.members[m].name);
    EXPECT_EQ(stage.params.members[m].type, expected.members[m].type) << expected.members[m].name;
    EXPECT_EQ(stage.params.members[m].offset, expected.members[m].offset) << expected.members[m].name;
    // A count of 1 means that no member is an array.
    EXPECT_EQ(stage.params.members[m].count, 1) << expected.members[m].name;
  }
  ASSERT_EQ(stage.textures.count, expected.textures.size());
  for (size_t t = 0; t < expected.textures.size(); ++t) {
    EXPECT_STREQ(stage.textures.slots[t].sampler_name, expected.textures[t]);
    EXPECT_EQ(stage.textures.slots[t].binding, static_cast<int16_t>(t));
  }
  // No pipeline inputs: nothing of set 1 for the light passes to fill.
  EXPECT_EQ(stage.pipeline_params.size, 0u);
  EXPECT_EQ(stage.pipeline_params.count, 0u);
  EXPECT_EQ(stage.pipeline_textures.count, 0u);
  // Both shader texts must be present, although this suite itself draws on an ES 3 context.
  EXPECT_NE(stage.text_level2, nullptr);
  EXPECT_NE(stage.text_level3, nullptr);
}

class TexturedGlTest : public gl_test::EffectDrawSuite<3> {};

// Every technique as its table gives it, built and linked: stages, values,
// own blocks (offsets and sizes), empty pipeline blocks, attributes,
// samplers, blend, feature masks, and GL's reflection of each program.
TEST_F(TexturedGlTest, TechniquesMatchTheirInterfaceTables) {
  RenderManager* rm = d().rm();
  for (const TxRow& row : kTxRows) {
    SCOPED_TRACE(row.name);
    gl_test::RfBuiltTechnique built;
    // The helper fills built through the pointer. A fatal failure inside it would merely return
    // from the helper, so this wrapper is what stops the test before the pointers below are used.
    ASSERT_NO_FATAL_FAILURE(gl_test::RfExpectBuiltTechnique(rm, *row.id, row.name, &built));
    const RendererTechniqueDesc* desc = built.desc;
    TechniquePass* pass = built.pass;
    ShaderProgram* program = built.program;
    EXPECT_EQ(desc->pipeline_feature_mask, 0u);
    ExpectStageData(*desc->vertex_stage, row.vertex);
    ExpectStageData(*desc->pixel_stage, row.pixel);

    ASSERT_EQ(built.technique->GetPassCount(), 1u);
    EXPECT_EQ(program->GetPipelineFeatureMask(), 0u);
    // Looked up by name once the technique is built, then compared by address: the program has to
    // link the very objects the manager holds under these names.
    VertexShader* vs = rm->FindVertexShader(row.vertex.name);
    PixelShader* ps = rm->FindPixelShader(row.pixel.name);
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(program->GetVertexShader(), vs);
    EXPECT_EQ(program->GetPixelShader(), ps);
    EXPECT_EQ(vs->GetAttribute(), row.vertex.value);
    EXPECT_EQ(ps->GetAttribute(), row.pixel.value);

    // Attributes: the records, the layout's usage mask, the program's locations.
    const GLuint name = static_cast<OGLShaderProgram*>(program)->GetProgramName();
    ASSERT_EQ(desc->vertex_stage->attribute_count, row.attributes.size());
    // Rebuilds the layout's mask from the row: usage bits and component counts are ORed together,
    // not added. For position with 3 components and texcoord with 2, the counts contribute 3 | 2 =
    // 3.
    uint32_t mask = 0;
    for (size_t i = 0; i < row.attributes.size(); ++i) {
      const TxAttribute& a = row.attributes[i];
      SCOPED_TRACE(a.name);
      const VertexAttributeDesc& record = desc->vertex_stage->attributes[i];
      EXPECT_STREQ(record.name, a.name);
      EXPECT_EQ(record.location, a.location);
      EXPECT_EQ(record.usage, a.usage);
      // Only the low four bits are compared with the component count; whatever the upper bits hold
      // is ignored.
      EXPECT_EQ(record.components & 0xF, a.components);
      EXPECT_EQ(record.component_type, 2u);  // float
      mask |= gl_test::RfUsageBit(a.usage) | static_cast<uint32_t>(a.components);
      EXPECT_EQ(glGetAttribLocation(name, a.name), TxUnread(row, a) ? -1 : a.location);
    }
    ASSERT_NE(vs->GetVertexLayout(), nullptr);
    EXPECT_EQ(vs->GetVertexLayout()->GetAttributeMask(), mask);

    // Pass states: samplers by slot, blend, nothing else.
    ASSERT_EQ(pass->GetSamplerCount(), row.samplers.size());
    for (size_t i = 0; i < row.samplers.size(); ++i) {
      // Compares addresses, so the pass must refer to the manager's own state object for that
      // preset; an equal copy would fail.
      EXPECT_EQ(pass->GetSamplerState(static_cast<uint32_t>(i)),
                rm->GetSamplerStateByIndex(static_cast<uint32_t>(row.samplers[i])))
          << "sampler " << i;
    }
    EXPECT_EQ(pass->GetVertexSamplerCount(), 0u);
    EXPECT_EQ(pass->GetBlendState(),
              row.blend < 0 ? nullptr : rm->GetBlendStateByIndex(static_cast<uint32_t>(row.blend)));
    EXPECT_EQ(pass->GetRasterizerState(), nullptr);
    EXPECT_EQ(pass->GetDepthStencilState(), nullptr);

    // GL's reflection: no uniform blocks; every active uniform a listed
    // member of its type, every active sampler a listed texture.
    GLint blocks = -1;
    // A GL query that fails leaves its output untouched, so starting blocks at -1 keeps a failed
    // call from passing as zero blocks.
    glGetProgramiv(name, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    EXPECT_EQ(blocks, 0);
    std::map<std::string, uint32_t> members;
    std::set<std::string> textures;
    // GL reports uniforms for the linked program and not by stage, so the lists of both stages are
    // merged before the lookup. Should both list the same name, the pixel stage's type would win.
    for (const TxStage* stage : {&row.vertex, &row.pixel}) {
      for (const TxMember& m : stage->members) members[m.name] = m.type;
      for (const char* t : stage->textures) textures.insert(t);
    }
    GLint active = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &active);
    // The check runs one way: an active uniform must be listed, but a listed one may be absent, as
    // GL can drop uniforms that do not affect the result. The pre-pass rows, whose texcoord is
    // inactive, still list texspeed and texscale.
    for (GLuint u = 0; u < static_cast<GLuint>(active); ++u) {
      char uniform[128] = {0};
      GLint count = 0;
      GLenum type = 0;
      glGetActiveUniform(name, u, sizeof uniform, nullptr, &count, &type, uniform);
      SCOPED_TRACE(uniform);
      EXPECT_EQ(count, 1);
      if (type == GL_SAMPLER_2D || type == GL_SAMPLER_EXTERNAL_OES) {
        EXPECT_EQ(textures.count(uniform), 1u);
        // Comparing two booleans checks both directions: the external-image technique must use the
        // external sampler type, and no other row may.
        EXPECT_EQ(type == GL_SAMPLER_EXTERNAL_OES, *row.id == renderer_tech::TECH_TEX_OES_COMMON);
        // Samplers are not in the members map, so falling through would fail the lookup below.
        continue;
      }
      const auto found = members.find(uniform);
      // Fatal, because the next line dereferences the iterator.
      ASSERT_NE(found, members.end()) << "an active uniform the stages do not list";
      EXPECT_EQ(type, gl_test::RfGlType(found->second));
    }
  }
}

// RENDERER_MODULATE_VERT compiled for TECH_FBO_TEX is the stage object the
// other three modulate techniques link; the pre-passes have their own.
TEST(TexturedStageSharingTest, ModulateVertexStageBuiltFirstByTheOffScreenImageIsReused) {
  // Opens a context of its own instead of using the suite's, since the test depends on which
  // technique is built first in this manager.
  EffectDraw d;
  ASSERT_TRUE(d.Open(3));
  RenderManager* rm = d.rm();
  // The precondition: nothing has built the stage yet. The lookup also shows that FindVertexShader
  // does not create a missing stage, whereas FindTechnique below leaves it built.
  ASSERT_EQ(rm->FindVertexShader("RENDERER_MODULATE_VERT"), nullptr);
  Technique* fbo = rm->FindTechnique(renderer_tech::TECH_FBO_TEX);
  ASSERT_NE(fbo, nullptr);
  VertexShader* shared = rm->FindVertexShader("RENDERER_MODULATE_VERT");
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(fbo->GetPass(0)->GetProgram(), nullptr);
  EXPECT_EQ(fbo->GetPass(0)->GetProgram()->GetVertexShader(), shared);
  // Seeded with the first program, so the inserts below prove the four programs distinct from one
  // another and not merely from this one.
  std::set<ShaderProgram*> programs = {fbo->GetPass(0)->GetProgram()};
  for (const uint64_t* id :
       {&renderer_tech::TECH_TEX_COMMON, &renderer_tech::TECH_TEX_GLTF, &renderer_tech::TECH_TEX_OES_COMMON}) {
    Technique* technique = rm->FindTechnique(*id);
    ASSERT_NE(technique, nullptr);
    ShaderProgram* program = technique->GetPass(0)->GetProgram();
    ASSERT_NE(program, nullptr);
    SCOPED_TRACE(program->GetName());
    EXPECT_EQ(program->GetVertexShader(), shared);
    // insert() reports false in second when the program is already in the set, which would mean
    // two techniques share a program and not just a vertex stage.
    EXPECT_TRUE(programs.insert(program).second) << "a program of its own";
  }
  // Both pre-passes are held to the same named stage, so they share one with each other while
  // staying apart from the colour techniques.
  for (const uint64_t* id : {&renderer_tech::TECH_TEX_COMMON_PASSPREZ, &renderer_tech::TECH_TEX_GLTF_PASSPREZ}) {
    Technique* technique = rm->FindTechnique(*id);
    ASSERT_NE(technique, nullptr);
    ASSERT_NE(technique->GetPass(0)->GetProgram(), nullptr);
    EXPECT_EQ(technique->GetPass(0)->GetProgram()->GetVertexShader(),
              rm->FindVertexShader("RENDERER_MODULATE_VERT_PASSPREZ"));
    EXPECT_NE(technique->GetPass(0)->GetProgram()->GetVertexShader(), shared);
  }
}

// These scenarios call the same functions as the ES 2.0 suite, so a changed expectation in the
// shared header has to hold on both contexts.
TEST_F(TexturedGlTest, ModulateThresholdsAndOffScreenOpacity) { gl_test::ExpectModulateThresholds(d()); }
TEST_F(TexturedGlTest, GltfUvMatrixColumns) { gl_test::ExpectGltfUvMatrix(d()); }
TEST_F(TexturedGlTest, PrePassesPackTheDepth) { gl_test::ExpectModulatePrePassPacking(d()); }
TEST_F(TexturedGlTest, ToneTintKeepsTheTexelAlpha) { gl_test::ExpectToneTint(d()); }
TEST_F(TexturedGlTest, ExternalImageIsSampledThroughItsEglImage) { gl_test::ExpectExternalImageModulates(d()); }

}  // namespace
}  // namespace vitrel
