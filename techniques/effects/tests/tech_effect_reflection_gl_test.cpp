// The image, overlay, sky, screen-effect, navigation and heat-map techniques
// against their interface tables, on a headless OpenGL ES 3 context: stage
// names and values, own block sizes, vertex attributes (locations in the
// linked program, usages in the layout), textures and pass states from the
// built technique, and GL's own reflection of each program: every active
// uniform is a listed member of its type and count, every active sampler a
// listed texture, and the listed offsets are GL's std140 offsets.
#include <GLES3/gl3.h>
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
#include "techniques/renderer_technique_library.h"
#include "techniques/tests/effect_draw_fixture.h"
#include "techniques/tests/std140_reflection.h"

namespace vitrel {
namespace {

using gl_test::EffectDrawSuite;

// The argument 3 asks the shared draw suite for an ES 3 context. Both tests depend on it:
// glGetActiveUniformsiv and the uniform block queries used below do not exist in ES 2.0.
class EffectReflectionGlTest : public EffectDrawSuite<3> {};

// One expected vertex attribute. The location is compared twice, with the stage's own record and
// with what GL reports for the linked program; usage and components are compared with the record
// and also feed the expected layout mask.
struct RfAttribute {
  const char* name;
  int location;
  int usage;
  int components;
};
// Kept apart from -1, which means that the pass has no depth-stencil state at all. With -2 the
// pass must have a state, but one that is not a numbered preset, so the test compares its
// description instead of an index.
constexpr int kRfOwnDepthStencil = -2;
// What one technique must look like once built. The rows are filled by position, so a new field
// has to go into every row of kRfRows at the same place, and two neighbouring fields of one type
// can be swapped without a compile error.
struct RfRow {
  const uint64_t* id;
  const char* name;
  const char* vertex;
  const char* pixel;
  // Compared with GetAttribute() of the vertex and the pixel shader.
  int32_t vertex_value, pixel_value;
  // Bytes of each stage's own parameters up to the end of the last member, without the padding GL
  // adds to a block. The fence effect's vertex stage lists 68, for which GL reports a block of 80.
  uint32_t vertex_size, pixel_size;
  // In the order of the stage's own attribute records, since the test compares the two lists index
  // by index.
  std::vector<RfAttribute> attributes;
  std::vector<int> samplers;         // pixel-stage sampler presets by slot
  std::vector<int> vertex_samplers;  // vertex-stage sampler presets
  // Preset indices in the render manager. A negative blend or rasterizer means that the pass must
  // return a null state; depth_stencil does the same for -1 and gives -2 its own meaning.
  int blend, rasterizer, depth_stencil;
};

// Attribute lists that several rows have in common. Each entry is name, location, usage and
// component count, so texcoord here sits at location 1 with usage 3 and two components.
const std::vector<RfAttribute> kRfPolygon = {{"position", 0, 0, 3}, {"texcoord", 1, 3, 2}};
// A usage of -1 is an expected value like the others: it must equal the usage in the stage's
// record, and it passes through RfUsageBit when the mask is built.
const std::vector<RfAttribute> kRfPosition = {{"position", 0, -1, 3}};
const std::vector<RfAttribute> kRfPositionUv = {{"position", 0, -1, 3}, {"texcoord", 1, -1, 2}};
// The spelling is part of the interface. glGetAttribLocation matches the exact name and returns -1
// for a different one, so this string has to change together with the shader text and the stage
// record.
const std::vector<RfAttribute> kRfSkyRay = {{"mPositon", 0, 0, 3}};

// clang-format off
const RfRow kRfRows[] = {
    // Text, labels, sprites and NV21 frames.
    {&renderer_tech::TECH_SDF_CHAR, "TECH_SDF_CHAR", "RENDERER_SDF_CHAR_VERT", "RENDERER_SDF_CHAR_FRAG", 72, 72, 64, 0,
     {{"position", 0, 0, 3}, {"color", 1, 3, 4}, {"texcoord", 2, 3, 2}, {"bcolor", 3, 3, 4}, {"sdfparam", 4, 3, 3}},
     {3}, {}, -1, -1, -1},
    {&renderer_tech::TECH_NEWLABELBATCH, "TECH_NEWLABELBATCH", "RENDERER_COLORTEXTURE_VERT",
     "RENDERER_COLORTEXTURE_FRAG", 44, 44, 64, 0, {{"position", 0, 0, 3}, {"color", 1, 4, 4}, {"texcoord", 2, 3, 2}},
     {3}, {}, -1, -1, -1},
    {&renderer_tech::TECH_SPRITE, "TECH_SPRITE", "RENDERER_SPRITE_VERT", "RENDERER_SPRITE_FRAG", 40, 40, 64, 32,
     {{"position", 0, -1, 3}, {"uv", 1, -1, 2}}, {3}, {}, -1, -1, -1},
    {&renderer_tech::TECH_NV21CONVERTOR, "TECH_NV21CONVERTOR", "RENDERER_POLYGON_VERT", "RENDERER_NV21CONVERT_FRAG", 28,
     28, 64, 0, kRfPolygon, {3, 3}, {}, -1, 4, kRfOwnDepthStencil},
    // Overlays and effects.
    {&renderer_tech::TECH_FBOEAGLEEYE, "TECH_FBOEAGLEEYE", "RENDERER_POLYGON_VERT", "RENDERER_FBOEAGLEEYE_FRAG", 28, 28,
     64, 12, kRfPolygon, {7, 3}, {}, 2, -1, -1},
    {&renderer_tech::TECH_FAKE_SHADOW, "TECH_FAKE_SHADOW", "RENDERER_SPRITE_VERT", "RENDERER_FAKE_SHADOW_FRAG", 40, 40,
     64, 32, {{"position", 0, -1, 3}, {"uv", 1, -1, 2}}, {}, {}, -1, -1, -1},
    {&renderer_tech::TECH_FENCE_EFFECT, "TECH_FENCE_EFFECT", "RENDERER_FENCE_EFFECT_VERT", "RENDERER_FENCE_EFFECT_FRAG",
     40, 28, 68, 64, kRfPositionUv, {}, {}, -1, -1, -1},
    {&renderer_tech::TECH_GRADIENT_SECTOR, "TECH_GRADIENT_SECTOR", "RENDERER_GRADIENT_SECTOR_VERT",
     "RENDERER_GRADIENT_SECTOR_FRAG", 32, 32, 64, 16,
     {{"position", 0, 0, 3}, {"texcoord", 1, 3, 2}, {"gradientAlpha", 2, 3, 1}}, {7}, {}, -1, -1, -1},
    // Card video.
    {&renderer_tech::TECH_CARD_VIDEO, "TECH_CARD_VIDEO", "RENDERER_CARD_VIDEO_VERT", "RENDERER_CARD_VIDEO_FRAG", 28, 28,
     64, 56, kRfPolygon, {3}, {}, -1, -1, -1},
    {&renderer_tech::TECH_CARD_VIDEO_EMISSIVE, "TECH_CARD_VIDEO_EMISSIVE", "RENDERER_CARD_VIDEO_VERT",
     "RENDERER_CARD_VIDEO_EMISSIVE_FRAG", 28, 28, 64, 48, kRfPolygon, {3}, {}, -1, -1, -1},
    // Arcs, arrow bands and blur.
    {&renderer_tech::TECH_ARC_COLOR_GRADIENT, "TECH_ARC_COLOR_GRADIENT", "RENDERER_ARC_GRADIENT_COLOR_VERT",
     "RENDERER_ARC_GRADIENT_COLOR_FRAG", 28, 28, 64, 68, kRfPosition, {}, {}, 2, -1, -1},
    {&renderer_tech::TECH_ARROW_BORD_LINE, "TECH_ARROW_BORD_LINE", "RENDERER_ARROWBORDLINE_VERT",
     "RENDERER_ARROWBORDLINE_FRAG", 32, 32, 84, 20,
     {{"position", 0, 0, 3}, {"offset", 1, 3, 3}, {"texcoord", 2, 3, 2}, {"gradient_dis", 3, 3, 1}}, {3}, {}, 2, -1,
     -1},
    {&renderer_tech::TECH_ARROW_BORD_LINE_BLOOM, "TECH_ARROW_BORD_LINE_BLOOM", "RENDERER_ARROWBORDLINE_VERT",
     "RENDERER_ARROWBORDLINE_BLOOM_FRAG", 32, 32, 84, 20,
     {{"position", 0, 0, 3}, {"offset", 1, 3, 3}, {"texcoord", 2, 3, 2}, {"gradient_dis", 3, 3, 1}}, {3}, {}, 2, -1,
     -1},
    {&renderer_tech::TECH_ARROWLINE_3D_DISTANCE, "TECH_ARROWLINE_3D_DISTANCE", "RENDERER_ARROWLINE3DDISTANCE_VERT",
     "RENDERER_ARROWLINE3DDISTANCE_FRAG", 28, 28, 80, 16,
     {{"position", 0, 0, 3}, {"normal", 1, 1, 3}, {"ptdistance", 2, 3, 1}}, {}, {}, -1, -1, -1},
    {&renderer_tech::TECH_BLUR, "TECH_BLUR", "RENDERER_SCREEN_TEXTURE_VERT", "RENDERER_BLUR_FRAG", 28, 28, 0, 24,
     kRfPolygon, {3}, {}, -1, -1, -1},
    // Screen and depth effects.
    {&renderer_tech::TECH_LINEAR_DEPTH, "TECH_LINEAR_DEPTH", "RENDERER_LINEAR_DEPTH_VERT", "RENDERER_LINEAR_DEPTH_FRAG",
     36, 36, 64, 0, kRfPosition, {}, {}, -1, -1, -1},
    {&renderer_tech::TECH_SCREEN_TEXTURE, "TECH_SCREEN_TEXTURE", "RENDERER_SCREEN_TEXTURE_VERT",
     "RENDERER_SCREEN_TEXTURE_FRAG", 28, 28, 0, 0, kRfPolygon, {3}, {}, -1, -1, -1},
    {&renderer_tech::TECH_SCREEN_SHAKE_EFFECT, "TECH_SCREEN_SHAKE_EFFECT", "RENDERER_SHOCK_WAVE_VERT",
     "RENDERER_SCREEN_SHAKE_FRAG", 28, 28, 0, 16, kRfPosition, {3}, {}, -1, -1, -1},
    {&renderer_tech::TECH_SHOCK_WAVE_EFFECT, "TECH_SHOCK_WAVE_EFFECT", "RENDERER_SHOCK_WAVE_VERT",
     "RENDERER_SHOCK_WAVE_FRAG", 28, 28, 0, 152, kRfPosition, {3, 3, 3}, {}, -1, -1, -1},
    {&renderer_tech::TECH_SOFT_SPRITE, "TECH_SOFT_SPRITE", "RENDERER_SOFT_SPRITE_VERT", "RENDERER_SOFT_SPRITE_FRAG", 36,
     36, 64, 96, kRfPosition, {3}, {}, -1, -1, -1},
    // Skies and water.
    {&renderer_tech::TECH_SKY, "TECH_SKY", "RENDERER_SKY_VERT", "RENDERER_SKY_FRAG", 32, 32, 128, 16, kRfSkyRay, {}, {},
     -1, -1, -1},
    {&renderer_tech::TECH_SKY_BOX, "TECH_SKY_BOX", "RENDERER_SKY_BOX_VERT", "RENDERER_SKY_BOX_FRAG", 32, 32, 64, 48,
     kRfPosition, {3, 3}, {}, -1, -1, -1},
    {&renderer_tech::TECH_STATICSKY, "TECH_STATICSKY", "RENDERER_STATICSKY_VERT", "RENDERER_STATICSKY_FRAG", 32, 32, 128,
     0, kRfSkyRay, {3}, {}, -1, -1, -1},
    {&renderer_tech::TECH_OCEAN, "TECH_OCEAN", "RENDERER_OCEAN_VERT", "RENDERER_OCEAN_FRAG", 32, 32, 64, 112,
     kRfPosition, {3, 3, 3}, {}, -1, -1, -1},
    {&renderer_tech::TECH_PANORAMA_BLEND, "TECH_PANORAMA_BLEND", "RENDERER_PANORAMA_BLEND_VERT",
     "RENDERER_PANORAMA_BLEND_FRAG", 44, 44, 64, 16,
     {{"position", 0, -1, 3}, {"texcoord0", 1, -1, 2}, {"texcoord1", 2, -1, 2}}, {3, 3}, {}, 2, -1, -1},
    // Navigation and ground effects.
    {&renderer_tech::TECH_NAVI_EXPLORE, "TECH_NAVI_EXPLORE", "RENDERER_NAVI_EXPLORE_VERT", "RENDERER_NAVI_EXPLORE_FRAG",
     32, 32, 64, 64, kRfPosition, {3}, {}, 2, -1, -1},
    {&renderer_tech::TECH_NAVI_SHIELD, "TECH_NAVI_SHIELD", "RENDERER_NAVI_SHIELD_VERT", "RENDERER_NAVI_SHIELD_FRAG", 32,
     32, 128, 76, kRfPosition, {3, 3, 3}, {}, 2, -1, -1},
    {&renderer_tech::TECH_PEDESTAL, "TECH_PEDESTAL", "RENDERER_PEDESTAL_VERT", "RENDERER_PEDESTAL_FRAG", 32, 32, 64, 80,
     kRfPosition, {}, {}, -1, -1, -1},
    {&renderer_tech::TECH_PLATE_GROUND, "TECH_PLATE_GROUND", "RENDERER_PLATE_GROUND_VERT", "RENDERER_PLATE_GROUND_FRAG",
     56, 56, 64, 64, kRfPositionUv, {}, {}, -1, -1, -1},
    {&renderer_tech::TECH_SATELLITE, "TECH_SATELLITE", "RENDERER_SATELLITE_VERT", "RENDERER_SATELLITE_FRAG", 40, 40, 64,
     48, kRfPositionUv, {3}, {}, -1, -1, -1},
    {&renderer_tech::TECH_PROHIBITION_POLYGON_HEIGHT_LIMITED, "TECH_PROHIBITION_POLYGON_HEIGHT_LIMITED",
     "RENDERER_POLYGON_HEIGHT_LIMITED_VERT", "RENDERER_POLYGON_HEIGHT_LIMITED_FRAG", 32, 32, 128, 16,
     {{"position", 0, 0, 3}}, {3}, {}, 2, -1, -1},
    // Heat maps and terrain.
    {&renderer_tech::TECH_GRAYPICTURE, "TECH_GRAYPICTURE", "RENDERER_GRAYPICTURE_VERT", "RENDERER_GRAYPICTURE_FRAG", 32,
     32, 32, 8, {{"mPositon", 0, 0, 4}}, {}, {}, 2, -1, -1},
    {&renderer_tech::TECH_HEATMAP, "TECH_HEATMAP", "RENDERER_HEATMAP_VERT", "RENDERER_HEATMAP_FRAG", 28, 28, 112, 136,
     {{"mPositon", 0, 0, 1}}, {3}, {3}, 2, -1, -1},
    {&renderer_tech::TECH_DEM_LIGHT_DDXY, "TECH_DEM_LIGHT_DDXY", "RENDERER_DEM_DDXY_VERT", "RENDERER_DEM_DDXY_FRAG", 40,
     40, 64, 144, {{"position", 0, 0, 3}, {"uv", 1, 3, 2}}, {3}, {}, 2, 4, 7},
};
// clang-format on

// Attributes a stage declares but does not read (GL reports no location).
const std::set<std::string> kRfUnreadAttributes = {"TECH_PLATE_GROUND/texcoord"};

using gl_test::RfStd140;
using gl_test::RfUsageBit;
using gl_test::RfTypeOf;

// Each technique as its table gives it, built and linked.
TEST_F(EffectReflectionGlTest, TechniquesMatchTheirInterfaceTables) {
  RenderManager* rm = d().rm();
  for (const RfRow& row : kRfRows) {
    SCOPED_TRACE(row.name);
    gl_test::RfBuiltTechnique built;
    // A fatal failure inside a helper only returns from that helper. The wrapper ends the test
    // here instead, before the pointers in `built` are used.
    ASSERT_NO_FATAL_FAILURE(gl_test::RfExpectBuiltTechnique(rm, *row.id, row.name, &built));
    const RendererTechniqueDesc* desc = built.desc;
    TechniquePass* pass = built.pass;
    ShaderProgram* program = built.program;
    EXPECT_EQ(program->GetPipelineFeatureMask(), 0u);

    // Stages: names, values, own block sizes, texture tables, no pipeline
    // inputs.
    VertexShader* vs = rm->FindVertexShader(row.vertex);
    PixelShader* ps = rm->FindPixelShader(row.pixel);
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);
    // The shaders found by name must be the very objects the program was linked from; an equal
    // copy under the same name would fail.
    EXPECT_EQ(program->GetVertexShader(), vs);
    EXPECT_EQ(program->GetPixelShader(), ps);
    EXPECT_EQ(vs->GetAttribute(), row.vertex_value);
    EXPECT_EQ(ps->GetAttribute(), row.pixel_value);
    EXPECT_STREQ(desc->vertex_stage->name, row.vertex);
    EXPECT_STREQ(desc->pixel_stage->name, row.pixel);
    EXPECT_EQ(desc->vertex_stage->params.size, row.vertex_size);
    EXPECT_EQ(desc->pixel_stage->params.size, row.pixel_size);
    // Only the pixel stage's textures are counted here. Textures read in the vertex stage are
    // covered by the vertex sampler count further down, which is nonzero for TECH_HEATMAP alone.
    EXPECT_EQ(desc->pixel_stage->textures.count, row.samplers.size());
    for (const GeneratedStageDesc* stage : {desc->vertex_stage, desc->pixel_stage}) {
      EXPECT_EQ(stage->pipeline_params.count, 0u) << stage->name;
      EXPECT_EQ(stage->pipeline_textures.count, 0u) << stage->name;
      // Fatal because the string functions below would read through the null pointer.
      ASSERT_NE(stage->text_level2, nullptr) << stage->name;
      // Level-2 texts: the RENDER_SYSTEM_es2 line and no #version after it
      // (the model techniques' polygon stage has texts of its own form).
      if (strcmp(stage->name, "RENDERER_POLYGON_VERT") != 0) {
        // 27 is the full length of the literal, both newlines included, so the text must start
        // with exactly this line; a longer macro name with the same beginning would not match.
        EXPECT_EQ(strncmp(stage->text_level2, "\n#define RENDER_SYSTEM_es2\n", 27), 0) << stage->name;
        // GLSL allows only white space and comments before a #version directive. One that followed
        // the define line would stop the stage from compiling.
        EXPECT_EQ(strstr(stage->text_level2, "#version"), nullptr) << stage->name;
      }
    }

    // Attributes: the layout's usages, the program's locations.
    ASSERT_NE(vs->GetVertexLayout(), nullptr);
    // Rebuilt from the row and compared with the layout's mask after the loop. Component counts
    // are ORed, not added: the 3, 4, 2, 4 and 3 of TECH_SDF_CHAR contribute 7.
    uint32_t mask = 0;
    // Fatal because the loop indexes the stage's records by the row's count.
    ASSERT_EQ(desc->vertex_stage->attribute_count, row.attributes.size());
    // The cast is valid because the suite runs on the OpenGL backend. The GL name it yields is
    // used for all reflection queries of this row.
    const GLuint name = static_cast<OGLShaderProgram*>(program)->GetProgramName();
    for (size_t i = 0; i < row.attributes.size(); ++i) {
      const RfAttribute& a = row.attributes[i];
      SCOPED_TRACE(a.name);
      const VertexAttributeDesc& record = desc->vertex_stage->attributes[i];
      EXPECT_STREQ(record.name, a.name);
      EXPECT_EQ(record.location, a.location);
      EXPECT_EQ(record.usage, a.usage);
      // Only the low four bits hold the count that the row lists; the higher bits of the record
      // are left out of the comparison.
      EXPECT_EQ(record.components & 0xF, a.components);
      mask |= RfUsageBit(a.usage) | static_cast<uint32_t>(a.components);
      const GLint location = glGetAttribLocation(name, a.name);
      // GL returns -1 for an attribute that the linked program does not use, although the stage
      // record and the layout still carry it. The key includes the technique, so texcoord of
      // TECH_FENCE_EFFECT, which uses the same attribute list as TECH_PLATE_GROUND, must still
      // have its location.
      if (kRfUnreadAttributes.count(std::string(row.name) + "/" + a.name) != 0) {
        EXPECT_EQ(location, -1);
      } else {
        EXPECT_EQ(location, a.location);
      }
    }
    EXPECT_EQ(vs->GetVertexLayout()->GetAttributeMask(), mask);

    // Pass states.
    ASSERT_EQ(pass->GetSamplerCount(), row.samplers.size());
    // Slot order matters: for TECH_FBOEAGLEEYE slot 0 must hold preset 7 and slot 1 preset 3.
    // States are compared as pointers, so the pass has to refer to the manager's preset object
    // itself.
    for (size_t i = 0; i < row.samplers.size(); ++i) {
      EXPECT_EQ(pass->GetSamplerState(static_cast<uint32_t>(i)),
                rm->GetSamplerStateByIndex(static_cast<uint32_t>(row.samplers[i])))
          << "sampler " << i;
    }
    ASSERT_EQ(pass->GetVertexSamplerCount(), row.vertex_samplers.size());
    for (size_t i = 0; i < row.vertex_samplers.size(); ++i) {
      EXPECT_EQ(pass->GetVertexSamplerState(static_cast<uint32_t>(i)),
                rm->GetSamplerStateByIndex(static_cast<uint32_t>(row.vertex_samplers[i])));
    }
    EXPECT_EQ(pass->GetBlendState(),
              row.blend < 0 ? nullptr : rm->GetBlendStateByIndex(static_cast<uint32_t>(row.blend)));
    EXPECT_EQ(pass->GetRasterizerState(),
              row.rasterizer < 0 ? nullptr : rm->GetRasterizerStateByIndex(static_cast<uint32_t>(row.rasterizer)));
    if (row.depth_stencil == kRfOwnDepthStencil) {
      // Preset 7 with the depth test off, made once and found again.
      ASSERT_NE(pass->GetDepthStencilState(), nullptr);
      // A copy, so clearing the depth test below leaves the manager's preset 7 as it is.
      DepthStencilDesc own = rm->GetDepthStencilStateByIndex(7)->GetDesc();
      own.depth_test = 0;
      // Asking the manager for an equal description must give back the object the pass already
      // holds, which shows that states are looked up by content and not made anew for each
      // request.
      EXPECT_EQ(rm->GetDepthStencilState(own), pass->GetDepthStencilState());
      EXPECT_NE(rm->GetDepthStencilStateByIndex(7), pass->GetDepthStencilState());
      // Write flag and compare function are also checked as plain values. The comparison with
      // `own` takes them from preset 7, so on its own it would still pass if the preset and the
      // pass changed together.
      EXPECT_EQ(pass->GetDepthStencilState()->GetDesc().depth_write, 1u);
      EXPECT_EQ(pass->GetDepthStencilState()->GetDesc().depth_compare, 2u);
    } else {
      EXPECT_EQ(
          pass->GetDepthStencilState(),
          row.depth_stencil < 0 ? nullptr : rm->GetDepthStencilStateByIndex(static_cast<uint32_t>(row.depth_stencil)));
    }

    // GL's reflection: active uniforms outside blocks are listed members of
    // their type and count, active samplers are listed textures.
    std::map<std::string, const GeneratedParamMember*> members;
    // Names from both stages go into one collection, because GL reports uniforms for the linked
    // program and does not say here which stage they came from.
    std::set<std::string> textures;
    for (const GeneratedStageDesc* stage : {desc->vertex_stage, desc->pixel_stage}) {
      for (uint32_t m = 0; m < stage->params.count; ++m) {
        // A block reference stands for a whole named block, not for a uniform of its own. Its
        // members are recognised by their block index below and skipped there.
        if (stage->params.members[m].type != kGeneratedBlockReference) {
          members[stage->params.members[m].name] = &stage->params.members[m];
        }
      }
      for (uint32_t t = 0; t < stage->textures.count; ++t) {
        // Bindings count up from 0 separately in each stage, in table order.
        EXPECT_EQ(stage->textures.slots[t].binding, static_cast<int16_t>(t));
        textures.insert(stage->textures.slots[t].sampler_name);
      }
    }
    // GL lists only the uniforms that survived linking, so the check runs one way: each active
    // uniform must be listed, while a listed member that the linker removed goes unnoticed.
    GLint active = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &active);
    for (GLuint u = 0; u < static_cast<GLuint>(active); ++u) {
      // GL cuts a name that does not fit and still terminates it. A uniform of 128 characters or
      // more would therefore arrive shortened and fail the look-up by name.
      char uniform[128] = {0};
      GLint count = 0;
      GLenum type = 0;
      glGetActiveUniform(name, u, sizeof uniform, nullptr, &count, &type, uniform);
      GLint block = -1;
      glGetActiveUniformsiv(name, 1, &u, GL_UNIFORM_BLOCK_INDEX, &block);
      // The index is -1 for uniforms outside blocks, the only ones compared with the stages' own
      // members.
      if (block >= 0) continue;
      std::string key = uniform;
      // GL reports an array under the name of its first element, while the tables list the bare
      // name: `a[0]` becomes `a`. The length test keeps the position passed to compare within the
      // string.
      if (key.size() > 3 && key.compare(key.size() - 3, 3, "[0]") == 0) key.resize(key.size() - 3);
      SCOPED_TRACE(key);
      // Samplers have no place among the parameter members, so they must leave the loop here. A
      // sampler type other than these two would go on to the member look-up.
      if (type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE) {
        EXPECT_EQ(textures.count(key), 1u);
        continue;
      }
      auto found = members.find(key);
      // Fatal because the iterator is dereferenced next; the type look-up after it is asserted for
      // the same reason.
      ASSERT_NE(found, members.end()) << "an active uniform the stages do not list";
      ASSERT_NE(RfTypeOf(found->second->type), nullptr);
      EXPECT_EQ(type, RfTypeOf(found->second->type)->gl_type);
      // The array length, which GL gives as 1 for a uniform that is not an array.
      EXPECT_EQ(count, found->second->count);
    }

    // The listed offsets are std140's, the sizes end at the last member.
    for (const GeneratedStageDesc* stage : {desc->vertex_stage, desc->pixel_stage}) {
      SCOPED_TRACE(stage->name);
      // There is no block layout to ask GL about without members; the stage's size has already
      // been compared with the row.
      if (stage->params.count == 0) continue;
      std::vector<GLint> offsets;
      GLint size = 0;
      ASSERT_NO_FATAL_FAILURE(RfStd140(stage->params, &offsets, &size));
      // Counts only the members that have an offset. With a member, a block reference and another
      // member, the last one has m = 2 but takes offsets[1].
      size_t k = 0;
      uint32_t end = 0;
      for (uint32_t m = 0; m < stage->params.count; ++m) {
        const GeneratedParamMember& member = stage->params.members[m];
        if (member.type == kGeneratedBlockReference) continue;
        EXPECT_EQ(member.offset, offsets[k++]) << member.name;
        // std140 gives each element of a scalar or vector array 16 bytes, so four floats take 64
        // bytes and not 16. Matrix elements take more than that, so this formula does not cover
        // arrays of matrices.
        const uint32_t bytes =
            member.count > 1 ? 16u * static_cast<uint32_t>(member.count) : RfTypeOf(member.type)->size;
        // Taking the maximum gives the furthest byte in use even if the members are not listed by
        // ascending offset.
        end = std::max(end, static_cast<uint32_t>(member.offset) + bytes);
      }
      EXPECT_EQ(stage->params.size, end);
      // GL rounds the block size up to a multiple of 16, and the table does not. The shock wave's
      // 152 bytes become (152 + 15) & ~15 = 160, while a size of 64 stays 64.
      EXPECT_EQ(static_cast<uint32_t>(size), (end + 15u) & ~15u);
    }
  }

  // The terrain's palette is the shared 16-entry block.
  const GLuint terrain =
      static_cast<OGLShaderProgram*>(rm->FindTechnique(renderer_tech::TECH_DEM_LIGHT_DDXY)->GetPass(0)->GetProgram())
          ->GetProgramName();
  // GL_INVALID_INDEX comes back when the linked program has no active block of this name, and the
  // size query below would then have nothing valid to ask about.
  const GLuint index = glGetUniformBlockIndex(terrain, "ColorPaletteBlock");
  ASSERT_NE(index, GL_INVALID_INDEX);
  GLint size = 0;
  glGetActiveUniformBlockiv(terrain, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
  // 16 entries of 16 bytes each. The manager's block must have the same size, so that a buffer
  // made from its description covers everything the program can read.
  EXPECT_EQ(size, 256);
  ASSERT_NE(rm->FindUniformBlock(renderer_tech::ColorPaletteBlock), nullptr);
  EXPECT_EQ(rm->FindUniformBlock(renderer_tech::ColorPaletteBlock)->GetDesc().size, 256u);
}

// Stages shared by several techniques are one object.
TEST_F(EffectReflectionGlTest, SharedStagesAreOneObject) {
  RenderManager* rm = d().rm();
  const struct {
    const uint64_t* a;
    const uint64_t* b;
    bool vertex;
  } pairs[] = {
      {&renderer_tech::TECH_SPRITE, &renderer_tech::TECH_FAKE_SHADOW, true},
      {&renderer_tech::TECH_CARD_VIDEO, &renderer_tech::TECH_CARD_VIDEO_EMISSIVE, true},
      {&renderer_tech::TECH_ARROW_BORD_LINE, &renderer_tech::TECH_ARROW_BORD_LINE_BLOOM, true},
      {&renderer_tech::TECH_BLUR, &renderer_tech::TECH_SCREEN_TEXTURE, true},
      {&renderer_tech::TECH_SCREEN_SHAKE_EFFECT, &renderer_tech::TECH_SHOCK_WAVE_EFFECT, true},
      {&renderer_tech::TECH_NV21CONVERTOR, &renderer_tech::TECH_FBOEAGLEEYE, true},
      {&renderer_tech::TECH_NV21CONVERTOR, &renderer_tech::IMMERSIVE_MULTI_STYLE, true},
  };
  // Sharing carries over between pairs: TECH_NV21CONVERTOR is compared with two others, so all
  // three must use one vertex shader. Adding a technique to such a group takes one more pair with
  // any member of it.
  for (const auto& p : pairs) {
    Technique* a = rm->FindTechnique(*p.a);
    Technique* b = rm->FindTechnique(*p.b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ShaderProgram* pa = a->GetPass(0)->GetProgram();
    ShaderProgram* pb = b->GetPass(0)->GetProgram();
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    // The programs must differ, or the next comparison would prove nothing: one program trivially
    // has the same vertex shader as itself.
    EXPECT_NE(pa, pb);
    // Compared as pointers, so two shaders built separately from the same text would fail. The
    // message names the pass of the first technique, since the loop sets no trace for the pair.
    EXPECT_EQ(pa->GetVertexShader(), pb->GetVertexShader()) << a->GetPass(0)->GetName();
  }
}

}  // namespace
}  // namespace vitrel
