// The skeletal animation, toon and unlit techniques on a headless OpenGL
// ES 3 context: their interface tables against the built techniques and
// GL's reflection of the linked programs; skinning of a synthetic two-bone
// strip by the plain and the uniform-block palettes; the toon ramps, base
// alpha cut and bloom; the generated texture coordinates; the unlit pass's
// colour, cut, height fade and plane reflection.
#include <GLES3/gl3.h>
#include <math.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_states.h"
#include "render/system/shader.h"
#include "techniques/models/tests/skeleton_anim_cases.h"
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/effect_draw_fixture.h"
#include "techniques/tests/std140_reflection.h"

namespace vitrel {
namespace {

using gl_test::EffectDraw;
using gl_test::ExpectFxPixel;
using gl_test::FxIsClear;
using gl_test::kFxIdentity;
using gl_test::kFxRgba8;
using gl_test::kFxRgba8Pair;
using gl_test::kFxSize;
using gl_test::SkaTranslation;

// --- interface tables ------------------------------------------------------------------

struct SkaAttribute {
  const char* name;
  int location, usage, components;
};
struct SkaMember {
  const char* name;  // block references: the block name
  uint32_t type;
  int count, offset;
};
struct SkaBlock {
  uint32_t size;
  std::vector<SkaMember> members;
};
struct SkaStage {
  const char* name;
  int32_t value;
  std::vector<SkaAttribute> attributes;
  SkaBlock own, pipeline;
  std::vector<const char*> textures, pipeline_textures;
  bool level2;
};
struct SkaTechnique {
  const uint64_t* id;
  const char* name;
  uint32_t mask;
  int blend;
  const SkaStage* vertex;
  const SkaStage* pixel;
};

constexpr uint32_t kRef = kGeneratedBlockReference;
constexpr uint32_t kF = kShaderParamFloat;
constexpr uint32_t kV2 = kShaderParamVec2;
constexpr uint32_t kV4 = kShaderParamVec4;
constexpr uint32_t kI = kShaderParamInt;
constexpr uint32_t kM4 = kShaderParamMat4;

// clang-format off
const SkaStage kSkaVert = {"RENDERER_SKELEANIM_VERT", 28,
    {{"position", 0, 0, 3}, {"normal", 1, 1, 3}, {"texcoord", 2, 3, 2}, {"boneweight", 3, 3, 4},
     {"boneindex", 4, 3, 4}},
    {2192, {{"g_mvpMatrix", kM4, 1, 0}, {"g_normMulti", kF, 1, 64}, {"g_boneMatrix", kM4, 33, 80}}}, {0, {}},
    {}, {}, true};
const SkaStage kSkaFrag = {"RENDERER_SKELEANIM_FRAG", 28, {}, {16, {{"g_color", kV4, 1, 0}}}, {0, {}},
    {"g_texSampler"}, {}, true};
const SkaStage kSkaBorderFrag = {"RENDERER_SKELEANIMBORDER_FRAG", 28, {}, {16, {{"g_color", kV4, 1, 0}}}, {0, {}},
    {"g_texSampler"}, {}, true};
const SkaStage kSkaToonVert = {"RENDERER_SKELETON_UBO_TOON_VERT", 84,
    {{"a_position", 0, 0, 3}, {"a_normal", 1, 1, 3}, {"a_tangent", 2, 2, 4}, {"a_texcoord_0", 3, 3, 2},
     {"a_texcoord_1", 4, 3, 2}, {"boneweight", 5, 3, 4}, {"boneindex", 6, 3, 4}},
    {240, {{"BoneMatrixBlock", kRef, 1, 0}, {"u_ViewProjectionMatrix", kM4, 1, 0}, {"u_ModelMatrix", kM4, 1, 64},
           {"g_normMulti", kF, 1, 128}, {"uv_param", kV4, 6, 144}}},
    {0, {}}, {}, {}, false};
const SkaStage kSkaToonFrag = {"RENDERER_SKELETON_TOON_FRAG", 84, {},
    {340, {{"u_Camera", kV4, 1, 0}, {"u_ViewMatrix", kM4, 1, 16}, {"u_ModelMatrix", kM4, 1, 80},
           {"u_WorldSpaceLightPos0", kV4, 1, 144}, {"u_LightColor0", kV4, 1, 160}, {"u_BaseColor_Step", kF, 1, 176},
           {"u_BaseShade_Feather", kF, 1, 180}, {"u_ShadeColor_Step", kF, 1, 184},
           {"u_1st2nd_Shades_Feather", kF, 1, 188}, {"u_BaseColor", kV4, 1, 192}, {"u_1st_ShadeColor", kV4, 1, 208},
           {"u_2nd_ShadeColor", kV4, 1, 224}, {"u_baseColorFactor", kV4, 1, 240}, {"g_uvMatrix", kM4, 1, 256},
           {"u_EmissiveFactor", kV4, 1, 320}, {"u_EmissiveUVSet", kI, 1, 336}}},
    {0, {}}, {"u_BaseColorSampler", "u_NormalSampler", "u_EmissiveSampler"}, {}, false};
const SkaStage kSkaUnlitVert = {"RENDERER_SKELETON_UBO_UNLIT_VERT_L_PASSLIGHTUNLIT", 104,
    {{"vertex_attrib", 0, -1, 3}, {"m_normal", 1, 1, 3}, {"m_a_texcoord_0", 2, 3, 2}, {"m_a_texcoord_1", 3, 3, 2},
     {"m_boneweight", 4, 3, 4}, {"m_boneindex", 5, 3, 4}},
    {128, {{"m_g_boneMatrixBlock", kRef, 1, 0}, {"m_reflectionFactor", kV4, 1, 0}, {"m_g_normMulti", kF, 1, 16},
           {"m_uv_param", kV4, 6, 32}}},
    {84, {{"PipelineVPMatrix", kRef, 1, 0}, {"PipelineViewport", kRef, 1, 0}, {"world_transform", kM4, 1, 0},
          {"plane_reflection_config", kV4, 1, 64}, {"plane_reflection_base_z", kF, 1, 80}}},
    {}, {}, false};
const SkaStage kSkaUnlitFrag = {"RENDERER_SKELETON_UNLIT_FRAG_L_PASSLIGHTUNLIT", 104, {},
    {132, {{"m_g_uvMatrix", kM4, 1, 0}, {"m_g_discardAlpha", kF, 1, 64}, {"m_u_BaseColorFactor", kV4, 1, 80},
           {"m_u_BaseColorUVSet", kI, 1, 96}, {"m_u_CustomLightFactor", kV4, 1, 112},
           {"m_u_CustomLightUVSet", kI, 1, 128}}},
    {92, {{"PipelineVPMatrix", kRef, 1, 0}, {"PipelineViewport", kRef, 1, 0}, {"PipelineEnvParam", kRef, 1, 0},
          {"world_transform", kM4, 1, 0}, {"plane_reflection_config", kV4, 1, 64},
          {"reflection_general_param", kV2, 1, 80}, {"useEmissiveForBloom", kF, 1, 88}}},
    {"m_u_BaseColorSampler", "m_u_CustomLightSampler"}, {"ssao_map", "plane_reflection_atlas"}, false};

const SkaTechnique kSkaTechniques[] = {
    {&renderer_tech::TECH_SKELETON_ANIM, "TECH_SKELETON_ANIM", 0, 2, &kSkaVert, &kSkaFrag},
    {&renderer_tech::TECH_SKELETON_ANIM_BORDER, "TECH_SKELETON_ANIM_BORDER", 0, 2, &kSkaVert, &kSkaBorderFrag},
    {&renderer_tech::TECH_SKELETON_UBO_TOON, "TECH_SKELETON_UBO_TOON", 0, -1, &kSkaToonVert, &kSkaToonFrag},
    {&renderer_tech::TECH_SKELETON_UBO_UNLIT_PASSLIGHTUNLIT, "TECH_SKELETON_UBO_UNLIT_PASSLIGHTUNLIT", 0x11100, -1,
     &kSkaUnlitVert, &kSkaUnlitFrag},
};
// clang-format on

void ExpectBlock(const GeneratedParamBlockDesc& block, const SkaBlock& expected) {
  EXPECT_EQ(block.size, expected.size);
  uint32_t bad = 0;
  EXPECT_TRUE(CheckStd140Block(block, &bad)) << "member " << bad;
  ASSERT_EQ(block.count, expected.members.size());
  for (uint32_t i = 0; i < block.count; ++i) {
    const GeneratedParamMember& m = block.members[i];
    const SkaMember& e = expected.members[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(m.type, e.type);
    EXPECT_EQ(m.count, e.count);
    EXPECT_EQ(m.offset, e.offset);
    if (e.type == kRef) {
      EXPECT_STREQ(m.block_name, e.name);
      ASSERT_NE(m.block_id, nullptr);
      EXPECT_STREQ(GetPipelineUniformBlockName(FindPipelineUniformBlock(*m.block_id)), e.name);
    } else {
      EXPECT_STREQ(m.name, e.name);
    }
  }
}

void ExpectTextures(const GeneratedTextureTableDesc& table, const std::vector<const char*>& names) {
  ASSERT_EQ(table.count, names.size());
  for (uint32_t i = 0; i < table.count; ++i) {
    EXPECT_STREQ(table.slots[i].sampler_name, names[i]);
    EXPECT_EQ(table.slots[i].binding, static_cast<int16_t>(i));
  }
}

class SkeletonAnimGlTest : public gl_test::EffectDrawSuite<3> {
 protected:
  void TearDown() override {
    if (!blocks_.empty()) glDeleteBuffers(static_cast<GLsizei>(blocks_.size()), blocks_.data());
    blocks_.clear();
    block_names_.clear();
    gl_test::EffectDrawSuite<3>::TearDown();
  }

  // Binds `data` as uniform block `name` of the program in use (one buffer
  // and binding point per name); a block the program does not use is left.
  void Block(const char* name, const std::vector<float>& data) {
    const GLuint index = glGetUniformBlockIndex(d().program(), name);
    if (index == GL_INVALID_INDEX) return;
    size_t slot = 0;
    while (slot < block_names_.size() && block_names_[slot] != name) ++slot;
    if (slot == block_names_.size()) {
      GLuint buffer = 0;
      glGenBuffers(1, &buffer);
      blocks_.push_back(buffer);
      block_names_.push_back(name);
    }
    const GLuint binding = static_cast<GLuint>(slot + 1);
    glBindBuffer(GL_UNIFORM_BUFFER, blocks_[slot]);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, blocks_[slot]);
    glUniformBlockBinding(d().program(), index, binding);
  }
  // The 250-matrix palette `block`: the identity except for `bones`.
  void Palette(const char* block, const std::vector<std::pair<int, std::vector<float>>>& bones) {
    std::vector<float> palette;
    for (int i = 0; i < 250; ++i) palette.insert(palette.end(), kFxIdentity, kFxIdentity + 16);
    for (const auto& b : bones) std::copy(b.second.begin(), b.second.end(), palette.begin() + b.first * 16);
    Block(block, palette);
  }
  // A constant attribute the linker may have dropped.
  void Const(const char* name, float x, float y, float z, float w) {
    const GLint location = glGetAttribLocation(d().program(), name);
    if (location < 0) return;
    glDisableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttrib4f(static_cast<GLuint>(location), x, y, z, w);
  }
  // The six generated-coordinate vectors: both sets the mesh coordinates,
  // unscaled; set `k` replaced by (os, u, v) when given.
  void UvParams(const char* name, int k = -1, std::vector<float> set = {}) {
    std::vector<float> p = {0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0};
    if (k >= 0) std::copy(set.begin(), set.end(), p.begin() + 12 * k);
    d().Vec4Array(name, p);
  }

  // TECH_SKELETON_UBO_TOON lit by a white light along +z (h = 1 on the
  // front-facing strip), base colour white with both shades black, white
  // base texture, no emission.
  void ToonSetUp() {
    ASSERT_NE(d().Use(renderer_tech::TECH_SKELETON_UBO_TOON), 0u);
    d().Mat4("u_ViewProjectionMatrix", kFxIdentity);
    d().Mat4("u_ModelMatrix", kFxIdentity);
    d().Float("g_normMulti", 0);
    UvParams("uv_param");
    Palette("BoneMatrixBlock", {});
    Const("a_tangent", 1, 0, 0, 1);
    Const("a_texcoord_0", 0.5f, 0.5f, 0, 1);
    Const("a_texcoord_1", 0.5f, 0.5f, 0, 1);
    d().Vec4("u_WorldSpaceLightPos0", 0, 0, 1, 0);
    d().Vec4("u_LightColor0", 1, 1, 1, 1);
    d().Float("u_BaseColor_Step", 0.5);
    d().Float("u_BaseShade_Feather", 0.1);
    d().Float("u_ShadeColor_Step", 0.5);
    d().Float("u_1st2nd_Shades_Feather", 0.1);
    d().Vec4("u_BaseColor", 1, 1, 1, 1);
    d().Vec4("u_1st_ShadeColor", 0, 0, 0, 1);
    d().Vec4("u_2nd_ShadeColor", 0, 0, 0, 1);
    d().Vec4("u_baseColorFactor", 1, 1, 1, 1);
    d().Mat4("g_uvMatrix", kFxIdentity);
    d().Vec4("u_EmissiveFactor", 0, 0, 0, 0);
    d().Int("u_EmissiveUVSet", 0);
    d().Texture("u_BaseColorSampler", 0, 1, 1, {255, 255, 255, 255});
    d().Texture("u_EmissiveSampler", 2, 1, 1, {0, 0, 0, 255});
  }
  // The unlit pass with identity camera and world, white base, no custom
  // light, no fade, neither reflection mode, no occlusion, bloom on.
  void UnlitSetUp() {
    ASSERT_NE(d().Use(renderer_tech::TECH_SKELETON_UBO_UNLIT_PASSLIGHTUNLIT), 0u);
    Camera(0.0f);
    Block("PipelineViewport", std::vector<float>(8, 0.0f));
    Block("PipelineEnvParam", std::vector<float>(20, 0.0f));
    Palette("m_g_boneMatrixBlock", {});
    d().Mat4("world_transform", kFxIdentity);
    d().Vec4("plane_reflection_config", 0.5, 0, 0, 0);
    d().Float("plane_reflection_base_z", 0);
    d().Vec4("m_reflectionFactor", 0, 0, 0, 0);
    d().Float("m_g_normMulti", 0);
    UvParams("m_uv_param");
    Const("m_a_texcoord_0", 0.5f, 0.5f, 0, 1);
    Const("m_a_texcoord_1", 0.5f, 0.5f, 0, 1);
    d().Mat4("m_g_uvMatrix", kFxIdentity);
    d().Float("m_g_discardAlpha", 0);
    d().Vec4("m_u_BaseColorFactor", 1, 1, 1, 1);
    d().Int("m_u_BaseColorUVSet", 0);
    d().Vec4("m_u_CustomLightFactor", 0, 0, 0, 0);
    d().Int("m_u_CustomLightUVSet", 0);
    d().Vec2("reflection_general_param", 1, 1);
    d().Float("useEmissiveForBloom", 1);
    d().Texture("m_u_BaseColorSampler", 0, 1, 1, {255, 255, 255, 255});
    d().Texture("m_u_CustomLightSampler", 1, 1, 1, {0, 0, 0, 0});
    d().Texture("ssao_map", 2, 1, 1, {255, 255, 255, 255});
    d().Texture("plane_reflection_atlas", 3, 1, 1, {0, 0, 0, 255});
  }
  // PipelineVPMatrix at the identity, the view moved by `view_z`.
  void Camera(float view_z) {
    std::vector<float> vp;
    for (int m = 0; m < 4; ++m) vp.insert(vp.end(), kFxIdentity, kFxIdentity + 16);
    vp[2 * 16 + 14] = view_z;   // camera_inverse_matrix
    vp[3 * 16 + 14] = -view_z;  // camera_matrix
    Block("PipelineVPMatrix", vp);
  }

  // The strip x in [x0, x1] of the toon (`unlit` false) or the unlit
  // stage, every vertex with the same normal, indices and weights.
  void Strip(bool unlit, float x0, float x1, const std::vector<float>& index, const std::vector<float>& weight,
             const float normal[3], gl_test::FxTarget target = kFxRgba8Pair) {
    std::vector<float> p, n, bi, bw;
    const float corners[4][2] = {{x0, -1}, {x1, -1}, {x0, 1}, {x1, 1}};
    for (const auto& c : corners) {
      p.insert(p.end(), {c[0], c[1], 0.0f});
      n.insert(n.end(), normal, normal + 3);
      bi.insert(bi.end(), index.begin(), index.end());
      bw.insert(bw.end(), weight.begin(), weight.end());
    }
    d().Draw({{unlit ? "vertex_attrib" : "a_position", 3, p},
              {unlit ? "m_normal" : "a_normal", 3, n},
              {unlit ? "m_boneindex" : "boneindex", 4, bi},
              {unlit ? "m_boneweight" : "boneweight", 4, bw}},
             target);
  }
  void Quad(bool unlit, gl_test::FxTarget target = kFxRgba8Pair) {
    Strip(unlit, -1, 1, {0, 0, 0, 0}, {1, 0, 0, 0}, kFront, target);
  }

  static constexpr float kFront[3] = {0, 0, 1};
  std::vector<GLuint> blocks_;
  std::vector<std::string> block_names_;
};

// Each technique as its table gives it: the built pass and program, the
// stage records, and GL's reflection of the program - every active
// uniform outside blocks is a listed member of its type and count, every
// active sampler a listed texture, every active block a listed reference
// of the size its buffer has.
TEST_F(SkeletonAnimGlTest, TechniquesMatchTheirInterfaceTables) {
  RenderManager* rm = d().rm();
  for (const SkaTechnique& row : kSkaTechniques) {
    SCOPED_TRACE(row.name);
    gl_test::RfBuiltTechnique built;
    ASSERT_NO_FATAL_FAILURE(gl_test::RfExpectBuiltTechnique(rm, *row.id, row.name, &built));
    const RendererTechniqueDesc* desc = built.desc;
    TechniquePass* pass = built.pass;
    ShaderProgram* program = built.program;
    EXPECT_EQ(program->GetPipelineFeatureMask(), row.mask);
    EXPECT_EQ(desc->pipeline_feature_mask, row.mask);

    // Pass states: preset 3 for every own texture of the pixel stage, the
    // blend preset where the table has one, nothing else.
    ASSERT_EQ(pass->GetSamplerCount(), row.pixel->textures.size());
    for (uint32_t i = 0; i < pass->GetSamplerCount(); ++i) {
      EXPECT_EQ(pass->GetSamplerState(i), rm->GetSamplerStateByIndex(3)) << "sampler " << i;
    }
    EXPECT_EQ(pass->GetVertexSamplerCount(), 0u);
    EXPECT_EQ(pass->GetBlendState(), row.blend < 0 ? nullptr : rm->GetBlendStateByIndex(2));
    EXPECT_EQ(pass->GetRasterizerState(), nullptr);
    EXPECT_EQ(pass->GetDepthStencilState(), nullptr);

    // Stage records.
    VertexShader* vs = rm->FindVertexShader(row.vertex->name);
    PixelShader* ps = rm->FindPixelShader(row.pixel->name);
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(program->GetVertexShader(), vs);
    EXPECT_EQ(program->GetPixelShader(), ps);
    EXPECT_EQ(vs->GetAttribute(), row.vertex->value);
    EXPECT_EQ(ps->GetAttribute(), row.pixel->value);
    const std::pair<const GeneratedStageDesc*, const SkaStage*> stages[] = {{desc->vertex_stage, row.vertex},
                                                                            {desc->pixel_stage, row.pixel}};
    for (const auto& s : stages) {
      SCOPED_TRACE(s.second->name);
      EXPECT_STREQ(s.first->name, s.second->name);
      EXPECT_EQ(s.first->tag, s.second->value);
      ExpectBlock(s.first->params, s.second->own);
      ExpectBlock(s.first->pipeline_params, s.second->pipeline);
      ExpectTextures(s.first->textures, s.second->textures);
      ExpectTextures(s.first->pipeline_textures, s.second->pipeline_textures);
      if (s.second->level2) {
        ASSERT_NE(s.first->text_level2, nullptr);
        EXPECT_EQ(strncmp(s.first->text_level2, "\n#define RENDER_SYSTEM_es2\n", 27), 0);
        EXPECT_EQ(strstr(s.first->text_level2, "#version"), nullptr);
      } else {
        EXPECT_EQ(s.first->text_level2, nullptr);
      }
      ASSERT_NE(s.first->text_level3, nullptr);
      EXPECT_EQ(strncmp(s.first->text_level3, "#version 300 es\n", 16), 0);
    }

    // Attributes: records, the layout's usage mask, the program's locations.
    const GLuint name = static_cast<OGLShaderProgram*>(program)->GetProgramName();
    ASSERT_EQ(desc->vertex_stage->attribute_count, row.vertex->attributes.size());
    ASSERT_NE(vs->GetVertexLayout(), nullptr);
    uint32_t mask = 0;
    for (size_t i = 0; i < row.vertex->attributes.size(); ++i) {
      const SkaAttribute& a = row.vertex->attributes[i];
      SCOPED_TRACE(a.name);
      const VertexAttributeDesc& record = desc->vertex_stage->attributes[i];
      EXPECT_STREQ(record.name, a.name);
      EXPECT_EQ(record.location, a.location);
      EXPECT_EQ(record.usage, a.usage);
      EXPECT_EQ(record.components & 0xF, a.components);
      EXPECT_EQ(record.component_type, 2);  // 32-bit floats
      mask |= gl_test::RfUsageBit(a.usage) | static_cast<uint32_t>(a.components);
      const GLint location = glGetAttribLocation(name, a.name);
      // The toon's tangent only reaches varyings its pixel stage ignores.
      if (location >= 0 || strcmp(a.name, "a_tangent") != 0) {
        EXPECT_EQ(location, a.location);
      }
    }
    EXPECT_EQ(vs->GetVertexLayout()->GetAttributeMask(), mask);

    // GL's reflection against the records of both stages.
    std::map<std::string, const GeneratedParamMember*> members, blocks;
    std::set<std::string> textures;
    for (const GeneratedStageDesc* stage : {desc->vertex_stage, desc->pixel_stage}) {
      for (const GeneratedParamBlockDesc* block : {&stage->params, &stage->pipeline_params}) {
        for (uint32_t m = 0; m < block->count; ++m) {
          const GeneratedParamMember& member = block->members[m];
          if (member.type == kRef) {
            blocks[member.block_name] = &member;
          } else {
            members[member.name] = &member;
          }
        }
      }
      for (const GeneratedTextureTableDesc* table : {&stage->textures, &stage->pipeline_textures}) {
        for (uint32_t t = 0; t < table->count; ++t) textures.insert(table->slots[t].sampler_name);
      }
    }
    GLint active = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &active);
    for (GLuint u = 0; u < static_cast<GLuint>(active); ++u) {
      char uniform[128] = {0};
      GLint count = 0;
      GLenum type = 0;
      glGetActiveUniform(name, u, sizeof uniform, nullptr, &count, &type, uniform);
      GLint block = -1;
      glGetActiveUniformsiv(name, 1, &u, GL_UNIFORM_BLOCK_INDEX, &block);
      if (block >= 0) continue;
      std::string key = uniform;
      if (key.size() > 3 && key.compare(key.size() - 3, 3, "[0]") == 0) key.resize(key.size() - 3);
      SCOPED_TRACE(key);
      if (type == GL_SAMPLER_2D) {
        EXPECT_EQ(textures.count(key), 1u);
        continue;
      }
      auto found = members.find(key);
      ASSERT_NE(found, members.end()) << "an active uniform the stages do not list";
      EXPECT_EQ(type, gl_test::RfGlType(found->second->type));
      EXPECT_EQ(count, found->second->count);
    }
    GLint active_blocks = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORM_BLOCKS, &active_blocks);
    for (GLuint b = 0; b < static_cast<GLuint>(active_blocks); ++b) {
      char block[128] = {0};
      glGetActiveUniformBlockName(name, b, sizeof block, nullptr, block);
      SCOPED_TRACE(block);
      auto found = blocks.find(block);
      ASSERT_NE(found, blocks.end()) << "an active block the stages do not list";
      GLint size = 0;
      glGetActiveUniformBlockiv(name, b, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
      ParameterBlock* registered = rm->FindUniformBlock(*found->second->block_id);
      ASSERT_NE(registered, nullptr);
      // GL pads a std140 block to a multiple of 16 bytes.
      EXPECT_EQ(static_cast<uint32_t>(size), (registered->GetDesc().size + 15u) & ~15u);
    }
  }
  // The two palettes are their own 16000-byte buffers.
  EXPECT_NE(rm->FindUniformBlock(renderer_tech::BoneMatrixBlock),
            rm->FindUniformBlock(renderer_tech::m_g_boneMatrixBlock));
  for (uint64_t id : {renderer_tech::BoneMatrixBlock, renderer_tech::m_g_boneMatrixBlock}) {
    ASSERT_NE(rm->FindUniformBlock(id), nullptr);
    EXPECT_EQ(rm->FindUniformBlock(id)->GetDesc().size, 16000u);
  }
}

// The vertex stage is one object for the tinted and the outline technique.
TEST_F(SkeletonAnimGlTest, OutlineSharesTheVertexStage) {
  Technique* a = d().rm()->FindTechnique(renderer_tech::TECH_SKELETON_ANIM);
  Technique* b = d().rm()->FindTechnique(renderer_tech::TECH_SKELETON_ANIM_BORDER);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a->GetPass(0)->GetProgram(), nullptr);
  ASSERT_NE(b->GetPass(0)->GetProgram(), nullptr);
  EXPECT_NE(a->GetPass(0)->GetProgram(), b->GetPass(0)->GetProgram());
  EXPECT_EQ(a->GetPass(0)->GetProgram()->GetVertexShader(), b->GetPass(0)->GetProgram()->GetVertexShader());
}

TEST_F(SkeletonAnimGlTest, PlainPaletteSkinsTheStrip) { gl_test::ExpectSkeleAnimSkinsTheStrip(d()); }
TEST_F(SkeletonAnimGlTest, AlphaCut) { gl_test::ExpectSkeleAnimAlphaCut(d()); }
TEST_F(SkeletonAnimGlTest, OutlineColours) { gl_test::ExpectSkeleAnimBorderColours(d()); }

// The uniform-block palettes on the strip over x in [0.5, 1] (columns 6
// and 7): bone 1 and bone 249 move by -0.5, indices clamp into 0..249.
// Weights summing to 0.5 scale the skinned point and its w: the toon
// projects the point as it is (the divide cancels the scale), the unlit
// stage drops w as the default-light stages do and halves the position.
TEST_F(SkeletonAnimGlTest, BlockPalettesSkinTheStrip) {
  const float right[3] = {1, 0, 0};
  const float left[3] = {-1, 0, 0};
  struct Case {
    const char* what;
    std::vector<float> index, weight;
    float norm_multi;
    const float* normal;
    const char* toon;
    const char* unlit;
  } cases[] = {
      {"identity bone", {0, 0, 0, 0}, {1, 0, 0, 0}, 0.0f, right, "......##", "......##"},
      {"second bone", {0, 1, 0, 0}, {0, 1, 0, 0}, 0.0f, right, "....##..", "....##.."},
      {"two bones, half each", {0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}, 0.0f, right, ".....##.", ".....##."},
      {"weights summing to 0.5", {0, 2, 0, 0}, {0.25f, 0.25f, 0, 0}, 0.0f, right, "......##", ".....#.."},
      {"pushed along the normal", {0, 0, 0, 0}, {1, 0, 0, 0}, 0.25f, left, ".....##.", ".....##."},
      {"pushed, then skinned", {1, 0, 0, 0}, {1, 0, 0, 0}, -0.5f, right, "..##....", "..##...."},
      {"index past the palette", {300, 0, 0, 0}, {1, 0, 0, 0}, 0.0f, right, "....##..", "....##.."},
      {"negative index", {-3, 0, 0, 0}, {1, 0, 0, 0}, 0.0f, right, "......##", "......##"},
  };
  for (bool unlit : {false, true}) {
    SCOPED_TRACE(unlit ? "unlit" : "toon");
    if (unlit) {
      ASSERT_NO_FATAL_FAILURE(UnlitSetUp());
    } else {
      ASSERT_NO_FATAL_FAILURE(ToonSetUp());
    }
    const char* palette = unlit ? "m_g_boneMatrixBlock" : "BoneMatrixBlock";
    Palette(palette, {{1, SkaTranslation(-0.5f, 0, 0)}, {249, SkaTranslation(-0.5f, 0, 0)}});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      d().Float(unlit ? "m_g_normMulti" : "g_normMulti", c.norm_multi);
      Strip(unlit, 0.5f, 1.0f, c.index, c.weight, c.normal);
      EXPECT_EQ(gl_test::SkaCoveredColumns(d()), unlit ? c.unlit : c.toon);
    }
    d().EndCase();
  }
}

// The toon ramps on the front-facing quad, h = 0.5 l + 0.5 for the light
// (0, 0, l): lit from u_BaseColor_Step up, fully shaded from the step less
// the feather down, linear between; the shade mixes the first and the
// second shade colour by the same ramp at u_ShadeColor_Step. Colours are
// written with exponent 0.45. A zero feather is a hard edge, lit at the
// step. Read as floats: 0.45 and 1 / 2.2 differ by less than a byte.
TEST_F(SkeletonAnimGlTest, ToonShadeRamps) {
  const double base[3] = {1.0, 0.8, 0.6}, first[3] = {0.5, 0.4, 0.3}, second[3] = {0.2, 0.1, 0.05};
  struct Case {
    double h, step, feather, shade_step, shade_feather;
    double m, k;  // expected ramps: 0 lit .. 1 shaded, 0 first .. 1 second
  } cases[] = {
      {0.6, 0.5, 0.1, 0.3, 0.1, 0.0, 0.0},  {0.45, 0.5, 0.1, 0.3, 0.1, 0.5, 0.0},  {0.4, 0.5, 0.1, 0.3, 0.1, 1.0, 0.0},
      {0.25, 0.5, 0.1, 0.3, 0.1, 1.0, 0.5}, {0.15, 0.5, 0.1, 0.3, 0.1, 1.0, 1.0},  {0.5, 0.5, 0.0, 0.3, 0.1, 0.0, 0.0},
      {0.45, 0.5, 0.0, 0.3, 0.0, 1.0, 0.0}, {0.25, 0.5, 0.0, 0.25, 0.0, 1.0, 0.0},
  };
  ASSERT_NO_FATAL_FAILURE(ToonSetUp());
  d().Vec4("u_BaseColor", base[0], base[1], base[2], 1);
  d().Vec4("u_1st_ShadeColor", first[0], first[1], first[2], 1);
  d().Vec4("u_2nd_ShadeColor", second[0], second[1], second[2], 1);
  d().Vec4("u_LightColor0", 1, 1, 0.5, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    SCOPED_TRACE(c.feather);
    d().Vec4("u_WorldSpaceLightPos0", 0, 0, 2 * c.h - 1, 0);
    d().Float("u_BaseColor_Step", c.step);
    d().Float("u_BaseShade_Feather", c.feather);
    d().Float("u_ShadeColor_Step", c.shade_step);
    d().Float("u_1st2nd_Shades_Feather", c.shade_feather);
    Quad(false, gl_test::kFxFloat);
    const gl_test::FxFloatPixel px = d().ReadFloat(kFxSize / 2, kFxSize / 2);
    const double light[3] = {1, 1, 0.5};
    for (int i = 0; i < 3; ++i) {
      const double shade = first[i] + (second[i] - first[i]) * c.k;
      EXPECT_NEAR(px[i], pow((base[i] + (shade - base[i]) * c.m) * light[i], 0.45), 2e-4) << "channel " << i;
    }
    EXPECT_EQ(px[3], 1.0f);
  }
}

// The base texel times u_baseColorFactor, linearised, is cut below 1/256
// (a texel alpha of 1/255 stays, times 0.99 it goes) and gives the output
// alpha; the bloom output is the emissive factor times the linearised
// emissive texel of the chosen set (below 1 the first) through g_uvMatrix,
// times the base alpha.
TEST_F(SkeletonAnimGlTest, ToonBaseCutAndBloom) {
  ASSERT_NO_FATAL_FAILURE(ToonSetUp());
  Const("a_texcoord_0", 0.25f, 0.5f, 0, 1);
  Const("a_texcoord_1", 0.75f, 0.5f, 0, 1);
  d().Texture("u_EmissiveSampler", 2, 2, 1, {255, 128, 0, 255, 64, 255, 255, 255});
  d().Vec4("u_EmissiveFactor", 1, 0.5, 1, 0);
  struct Case {
    uint8_t alpha;
    double factor_alpha;
    int set;
    float uv_shift;
    int texel;  // -1: discarded
  } cases[] = {
      {255, 1.0, 0, 0.0f, 0}, {255, 1.0, 1, 0.0f, 1}, {255, 1.0, -1, 0.0f, 0}, {255, 1.0, 0, 0.5f, 1},
      {128, 1.0, 1, 0.0f, 1}, {1, 1.0, 0, 0.0f, 0},   {1, 0.99, 0, 0.0f, -1},  {0, 1.0, 0, 0.0f, -1},
  };
  const double emissive[2][3] = {{1.0, 128 / 255.0, 0.0}, {64 / 255.0, 1.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alpha));
    SCOPED_TRACE(c.set);
    d().Texture("u_BaseColorSampler", 0, 1, 1, {255, 255, 255, c.alpha});
    d().Vec4("u_baseColorFactor", 1, 1, 1, c.factor_alpha);
    d().Int("u_EmissiveUVSet", c.set);
    std::vector<float> uv(kFxIdentity, kFxIdentity + 16);
    uv[12] = c.uv_shift;
    d().Mat4("g_uvMatrix", uv.data());
    Quad(false);
    if (c.texel < 0) {
      EXPECT_TRUE(FxIsClear(d().Centre(0)));
      EXPECT_TRUE(FxIsClear(d().Centre(1)));
      continue;
    }
    const double a = c.alpha / 255.0 * c.factor_alpha;
    ExpectFxPixel(d().Centre(0), 1, 1, 1, a);
    const double* e = emissive[c.texel];
    ExpectFxPixel(d().Centre(1), pow(e[0], 2.2) * a, 0.5 * pow(e[1], 2.2) * a, pow(e[2], 2.2) * a, 1, 2);
  }
}

// Generated texture coordinates of both sets in the toon (set 0: base
// colour, set 1: emissive) and the unlit stage (base colour by its set),
// read through an 8-texel ramp: below a switch of 0.5 the mesh coordinates,
// from 0.5 the planar projection of the pushed, unskinned position, then
// offset and scale; a scale of (0, 0) gives (0, 0).
TEST_F(SkeletonAnimGlTest, GeneratedTextureCoordinates) {
  std::vector<uint8_t> ramp;
  for (int i = 0; i < 8; ++i) ramp.insert(ramp.end(), {static_cast<uint8_t>(30 * i + 10), 0, 0, 255});
  const float right[3] = {1, 0, 0};
  struct Case {
    const char* what;
    std::vector<float> set;  // offset/scale, U + switch, V
    float push;
    bool bone;  // a bone moving by -0.5 undoes the push on screen
    int texel_at_1, texel_at_6;
  } cases[] = {
      {"switch 0.49: mesh coordinates", {0, 0, 1, 1, 1, 0, 0, 0.49f, 0, 1, 0, 0}, 0, false, 2, 2},
      {"switch 0.5: planar", {1, 1, 0.5f, 0.5f, 1, 0, 0, 0.5f, 0, 1, 0, 0}, 0, false, 1, 6},
      {"scale (0, 0)", {1, 1, 0, 0, 1, 0, 0, 0.5f, 0, 1, 0, 0}, 0, false, 0, 0},
      {"mesh coordinates offset", {0.25f, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0}, 0, false, 4, 4},
      {"planar from the pushed position", {1, 1, 0.5f, 0.5f, 1, 0, 0, 1, 0, 1, 0, 0}, 0.5f, true, 3, 7},
  };
  for (bool unlit : {false, true}) {
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(unlit ? "unlit" : "toon");
      SCOPED_TRACE(k);
      if (unlit) {
        ASSERT_NO_FATAL_FAILURE(UnlitSetUp());
        d().Texture("m_u_BaseColorSampler", 0, 8, 1, ramp);
        d().Int("m_u_BaseColorUVSet", k);
        Palette("m_g_boneMatrixBlock", {{1, SkaTranslation(-0.5f, 0, 0)}});
      } else {
        ASSERT_NO_FATAL_FAILURE(ToonSetUp());
        d().Texture(k == 0 ? "u_BaseColorSampler" : "u_EmissiveSampler", k == 0 ? 0 : 2, 8, 1, ramp);
        d().Vec4("u_EmissiveFactor", 1, 1, 1, 0);
        d().Int("u_EmissiveUVSet", k);
        d().Vec4("u_WorldSpaceLightPos0", 1, 0, 0, 0);  // fully lit
        Palette("BoneMatrixBlock", {{1, SkaTranslation(-0.5f, 0, 0)}});
      }
      Const(unlit ? "m_a_texcoord_0" : "a_texcoord_0", 0.3f, 0.5f, 0, 1);
      Const(unlit ? "m_a_texcoord_1" : "a_texcoord_1", 0.3f, 0.5f, 0, 1);
      for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UvParams(unlit ? "m_uv_param" : "uv_param", k, c.set);
        d().Float(unlit ? "m_g_normMulti" : "g_normMulti", c.push);
        Strip(unlit, -1, 1, {c.bone ? 1.0f : 0.0f, 0, 0, 0}, {1, 0, 0, 0}, right);
        for (const auto& at : {std::make_pair(1, c.texel_at_1), std::make_pair(6, c.texel_at_6)}) {
          const double t = (30 * at.second + 10) / 255.0;
          // The toon's base colour goes in with 2.2 and out with 0.45; its
          // bloom output keeps the 2.2.
          const double expected = unlit ? t : k == 0 ? pow(pow(t, 2.2), 0.45) : pow(t, 2.2);
          const gl_test::FxPixel px = d().Read(at.first, kFxSize / 2, !unlit && k == 1 ? 1 : 0);
          EXPECT_NEAR(px.r, gl_test::FxByte(expected), 2) << "column " << at.first;
        }
      }
      d().EndCase();
    }
  }
}

// The unlit colour: base texel times its factor with the occlusion on it,
// plus the custom light (factor times texel, untransformed); the cut tests
// base alpha plus custom-light alpha against m_g_discardAlpha (a
// transparent base under an opaque custom light stays); the bloom output
// is the custom light times alpha and the bloom switch.
TEST_F(SkeletonAnimGlTest, UnlitColourCutAndBloom) {
  ASSERT_NO_FATAL_FAILURE(UnlitSetUp());
  d().Texture("m_u_BaseColorSampler", 0, 1, 1, {200, 100, 50, 255});
  d().Texture("m_u_CustomLightSampler", 1, 1, 1, {40, 80, 120, 255});
  d().Texture("ssao_map", 2, 1, 1, {128, 0, 0, 255});
  const double base[3] = {200 / 255.0, 100 / 255.0, 50 / 255.0}, light[3] = {40 / 255.0, 80 / 255.0, 120 / 255.0};
  const double ao = 128 / 255.0;
  struct Case {
    const char* what;
    double base_alpha, light_rgb, light_alpha, discard, bloom;
    bool drawn;
  } cases[] = {
      {"base only", 1, 0, 0, 0, 1, true},
      {"base and custom light", 1, 1, 0, 0, 1, true},
      {"transparent base under an opaque light", 0, 1, 1, 0, 1, true},
      {"nothing opaque", 0, 1, 0, 0, 1, false},
      {"alpha equal to the cut", 0.5, 0, 0, 0.5, 1, false},
      {"alpha above the cut", 0.5, 1, 0, 0.49, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d().Vec4("m_u_BaseColorFactor", 1, 1, 1, c.base_alpha);
    d().Vec4("m_u_CustomLightFactor", c.light_rgb, c.light_rgb, c.light_rgb, c.light_alpha);
    d().Float("m_g_discardAlpha", c.discard);
    d().Float("useEmissiveForBloom", c.bloom);
    Quad(true);
    if (!c.drawn) {
      EXPECT_TRUE(FxIsClear(d().Centre(0)));
      continue;
    }
    const double a = c.base_alpha + c.light_alpha;
    double rgb[3], bloom[3];
    for (int i = 0; i < 3; ++i) {
      rgb[i] = base[i] * ao + light[i] * c.light_rgb;
      bloom[i] = light[i] * c.light_rgb * a * c.bloom;
    }
    ExpectFxPixel(d().Centre(0), rgb[0], rgb[1], rgb[2], a, 2);
    ExpectFxPixel(d().Centre(1), bloom[0], bloom[1], bloom[2], 1, 2);
  }
  // The custom light's coordinates do not go through m_g_uvMatrix, the
  // base colour's do; each takes its own set (below 1 the first). Four
  // texels a texture: set 0 at texel 0, set 1 at texel 2, the shift moves
  // the base colour one texel on.
  d().Texture("m_u_BaseColorSampler", 0, 4, 1, {200, 0, 0, 255, 150, 0, 0, 255, 100, 0, 0, 255, 50, 0, 0, 255});
  d().Texture("m_u_CustomLightSampler", 1, 4, 1, {0, 40, 0, 255, 0, 80, 0, 255, 0, 120, 0, 255, 0, 160, 0, 255});
  d().Vec4("m_u_BaseColorFactor", 1, 1, 1, 1);
  d().Vec4("m_u_CustomLightFactor", 1, 1, 1, 0);
  d().Texture("ssao_map", 2, 1, 1, {255, 0, 0, 255});
  Const("m_a_texcoord_0", 0.125f, 0.5f, 0, 1);
  Const("m_a_texcoord_1", 0.625f, 0.5f, 0, 1);
  std::vector<float> shift(kFxIdentity, kFxIdentity + 16);
  shift[12] = 0.25f;
  d().Mat4("m_g_uvMatrix", shift.data());
  struct UvCase {
    int base_set, light_set;
    int red, green;
  } uv_cases[] = {{0, 0, 150, 40}, {0, 1, 150, 120}, {1, 0, 50, 40}, {-1, 2, 150, 120}};
  for (const UvCase& c : uv_cases) {
    SCOPED_TRACE(c.base_set);
    SCOPED_TRACE(c.light_set);
    d().Int("m_u_BaseColorUVSet", c.base_set);
    d().Int("m_u_CustomLightUVSet", c.light_set);
    Quad(true);
    EXPECT_NEAR(d().Centre(0).r, c.red, 1);
    EXPECT_NEAR(d().Centre(0).g, c.green, 1);
  }
}

// Unlit alpha: the height fade from height 10 over 5 (+0.01) keeps alpha at
// 10 and has none at 4.99; generating a reflection scales alpha by the
// height above the plane and reflection_general_param.y; using one
// multiplies the albedo by its mix with the reflection texel.
TEST_F(SkeletonAnimGlTest, UnlitFadeAndPlaneReflection) {
  ASSERT_NO_FATAL_FAILURE(UnlitSetUp());
  struct FadeCase {
    float world_z;
    int alpha;
  } fades[] = {{10.0f, 255}, {12.0f, 255}, {4.99f, 0}, {7.495f, 128}};
  d().Vec4("m_reflectionFactor", 10, 5, 0, 0);
  for (const FadeCase& c : fades) {
    SCOPED_TRACE(c.world_z);
    Camera(-c.world_z);
    std::vector<float> world = SkaTranslation(0, 0, c.world_z);
    d().Mat4("world_transform", world.data());
    Quad(true);
    EXPECT_NEAR(d().Centre(0).a, c.alpha, 1);
  }
  Camera(0.0f);
  d().Mat4("world_transform", kFxIdentity);
  d().Vec4("m_reflectionFactor", 0, 0, 0, 0);

  // Generating: height above the plane -(-0.49) / (0.99 + 0.01) + 0.01 =
  // 0.5 of the way, times the alpha factor.
  d().Vec4("plane_reflection_config", 0, 0, 0.99, 0);
  d().Float("plane_reflection_base_z", -0.49);
  for (double factor : {1.0, 0.5}) {
    SCOPED_TRACE(factor);
    d().Vec2("reflection_general_param", 1, factor);
    Quad(true);
    EXPECT_NEAR(d().Centre(0).a, gl_test::FxByte(0.5 * factor), 1);
  }

  // Using: albedo x mix(albedo, R, R.a^x * config.y) where R.a < 1; an
  // opaque reflection texel leaves the albedo.
  d().Texture("m_u_BaseColorSampler", 0, 1, 1, {200, 100, 50, 255});
  d().Vec4("plane_reflection_config", 1, 0.5, 0, 0);
  d().Float("plane_reflection_base_z", 0);
  d().Vec2("reflection_general_param", 1, 1);
  const double albedo[3] = {200 / 255.0, 100 / 255.0, 50 / 255.0};
  for (uint8_t reflection_alpha : {uint8_t{128}, uint8_t{255}}) {
    SCOPED_TRACE(static_cast<int>(reflection_alpha));
    d().Texture("plane_reflection_atlas", 3, 1, 1, {0, 255, 0, reflection_alpha});
    Quad(true);
    const double t = reflection_alpha < 255 ? reflection_alpha / 255.0 * 0.5 : -1;
    const double r[3] = {0, 1, 0};
    double rgb[3];
    for (int i = 0; i < 3; ++i) rgb[i] = t < 0 ? albedo[i] : albedo[i] * (albedo[i] + (r[i] - albedo[i]) * t);
    ExpectFxPixel(d().Centre(0), rgb[0], rgb[1], rgb[2], 1, 2);
  }
}

}  // namespace
}  // namespace vitrel
