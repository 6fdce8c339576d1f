// The lit-stage conventions as data: pipeline feature masks per kind of
// technique, the pipeline parameter blocks of the fake- and default-light
// stages (std140, sizes, members in order), and the stage records of the
// model techniques built on them.
#include "techniques/lit_stage_framework.h"

#include <string.h>

#include <string>

#include "gtest/gtest.h"
#include "techniques/models/tech_model.h"
#include "techniques/technique_builder.h"

namespace vitrel {
namespace {

TEST(LitStageFrameworkTest, FeatureMaskPerKindOfTechnique) {
  struct Row {
    uint32_t light, pass;
    bool fade, three_channel;
    uint32_t mask;
  };
  // Related rows differ by single bits: LightVS adds 0x1 to the LightPS mask (0x311CA to 0x311CB),
  // fade adds 0x8000 (0x20 to 0x8020) and three_channel adds 0x40000 (0x131AE to 0x531AE). Fade is
  // not added blindly: the fake-light shadow pass and the PreZ pass without a light model stay 0
  // with fade set.
  const Row rows[] = {
      {kTechniqueLightFake, kTechniquePassLightPS, false, false, 0x20},
      {kTechniqueLightFake, kTechniquePassLightVS, false, false, 0x21},
      {kTechniqueLightFake, kTechniquePassLightPS, true, false, 0x8020},
      {kTechniqueLightFake, kTechniquePassLightVS, true, false, 0x8021},
      {kTechniqueLightFake, kTechniquePassPreZ, true, false, 0x8000},
      {kTechniqueLightFake, kTechniquePassPreZ, false, false, 0},
      {kTechniqueLightFake, kTechniquePassShadow, true, false, 0},
      {kTechniqueLightDefault, kTechniquePassLightPS, false, false, 0x311CA},
      {kTechniqueLightDefault, kTechniquePassLightVS, false, false, 0x311CB},
      {kTechniqueLightDefault, kTechniquePassLightPS, true, false, 0x391CA},
      {kTechniqueLightDefault, kTechniquePassLightVS, true, false, 0x391CB},
      {kTechniqueLightDefault, kTechniquePassLightUnlit, false, false, 0x11100},
      {kTechniqueLightDefault, kTechniquePassShadow, false, false, 0},
      {kTechniqueLightPbrPro, kTechniquePassLightPS, false, false, 0x131AE},
      {kTechniqueLightPbrPro, kTechniquePassLightPS, false, true, 0x531AE},
      {kTechniqueLightPbrPro, kTechniquePassLightUnlit, false, false, 0x10100},
      {kTechniqueLightNone, kTechniquePassNone, false, false, 0},
      {kTechniqueLightNone, kTechniquePassPreZ, true, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "light " << r.light << " pass " << r.pass << " fade " << r.fade);
    EXPECT_EQ(LitPipelineFeatureMask(r.light, r.pass, r.fade, r.three_channel), r.mask);
  }
}

// Looks at the block's direct members only, by exact, case-sensitive name; members inside a
// referenced block are not searched.
bool LitTestHasMember(const GeneratedParamBlockDesc& block, const char* name) {
  for (uint32_t i = 0; i < block.count; ++i) {
    const GeneratedParamMember& m = block.members[i];
    // A reference to another block is known by its block_name, a plain member by its own name, so
    // one lookup serves both kinds. The chosen string must not be null, as strcmp reads it.
    const char* key = m.type == kGeneratedBlockReference ? m.block_name : m.name;
    if (strcmp(key, name) == 0) return true;
  }
  return false;
}

// Every pipeline block follows std140 with the sizes the light-pass objects
// fill, and declares exactly the inputs its feature bits promise.
TEST(LitStageFrameworkTest, PipelineBlocksAreStd140AndMatchTheMaskBits) {
  struct Row {
    uint32_t light, pass;
    bool pixel, fade;
    uint32_t size;
  };
  // The size is not rounded up to a multiple of 16, as 84 and 460 show. For default light, going
  // from LightPS to LightVS moves 336 bytes from the pixel to the vertex block: 460 - 124 = 336
  // and 420 - 84 = 336, and the same with fade (484 - 148, 480 - 144).
  const Row rows[] = {
      {kTechniqueLightFake, kTechniquePassLightPS, false, false, 464},
      {kTechniqueLightFake, kTechniquePassLightPS, false, true, 512},
      {kTechniqueLightFake, kTechniquePassLightVS, true, false, 464},
      {kTechniqueLightFake, kTechniquePassLightVS, true, true, 480},
      {kTechniqueLightDefault, kTechniquePassLightPS, false, false, 84},
      {kTechniqueLightDefault, kTechniquePassLightPS, false, true, 144},
      {kTechniqueLightDefault, kTechniquePassLightVS, false, false, 420},
      {kTechniqueLightDefault, kTechniquePassLightVS, false, true, 480},
      {kTechniqueLightDefault, kTechniquePassLightPS, true, false, 460},
      {kTechniqueLightDefault, kTechniquePassLightPS, true, true, 484},
      {kTechniqueLightDefault, kTechniquePassLightVS, true, false, 124},
      {kTechniqueLightDefault, kTechniquePassLightVS, true, true, 148},
      {kTechniqueLightDefault, kTechniquePassLightUnlit, true, false, 92},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "light " << r.light << " pass " << r.pass << " pixel " << r.pixel << " fade "
                                    << r.fade);
    const GeneratedParamBlockDesc* block = LitPipelineParams(r.light, r.pass, r.pixel, r.fade);
    // Fatal, because the block is dereferenced right below.
    ASSERT_NE(block, nullptr);
    uint32_t bad = 0;
    EXPECT_TRUE(CheckStd140Block(*block, &bad)) << "member " << bad;
    EXPECT_EQ(block->size, r.size);

    // The mask takes no stage argument: one mask covers both stages of a pass, so the checks below
    // must allow for members that live in just one of them.
    const uint32_t mask = LitPipelineFeatureMask(r.light, r.pass, r.fade);
    // Either member is enough, since a stage need not declare both. Comparing two booleans tests
    // both directions: a fade member without the bit fails just as the bit without a member does.
    EXPECT_EQ(LitTestHasMember(*block, "anchor_pos") || LitTestHasMember(*block, "fade_away_color"),
              (mask & kLitFeatureFadeAway) != 0);
    // For default light the name asked for is "-", which is no valid member name, so the lookup
    // gives false and the extra-lights bit must be clear.
    EXPECT_EQ(LitTestHasMember(*block, r.light == kTechniqueLightFake ? "lightDir3" : "-"),
              (mask & kLitFeatureExtraLights) != 0);
    // Per-vertex light puts the direct and point lights in the vertex stage.
    const bool light_here = r.light == kTechniqueLightDefault && r.pass != kTechniquePassLightUnlit &&
                            r.pixel == (r.pass == kTechniquePassLightPS);
    // light_here picks the stage that computes the light. With LightVS and pixel false the
    // comparison is false == false, so the vertex block must hold both members; with pixel true it
    // is false and both must be absent. Fake-light and unlit rows expect neither.
    EXPECT_EQ(LitTestHasMember(*block, "PipelineDirectLight"), light_here);
    EXPECT_EQ(LitTestHasMember(*block, "ominiLightData"), light_here);
    if (r.light == kTechniqueLightDefault) {
      // These two follow the stage and not the pass: spherical harmonics belong to the vertex
      // block and the environment to the pixel block, wherever the direct light is computed.
      EXPECT_EQ(LitTestHasMember(*block, "PipelineSHParams"), !r.pixel);
      EXPECT_EQ(LitTestHasMember(*block, "PipelineEnvParam"), r.pixel);
      // One mask bit stands for a different member in each stage, so the name is chosen by stage
      // before the comparison.
      EXPECT_EQ(LitTestHasMember(*block, r.pixel ? "plane_reflection_config" : "plane_reflection_base_z"),
                (mask & kLitFeaturePlaneReflection) != 0);
    }
  }
  // No such stages in this framework.
  EXPECT_EQ(LitPipelineParams(kTechniqueLightPbrPro, kTechniquePassLightPS, true, false), nullptr);
  EXPECT_EQ(LitPipelineParams(kTechniqueLightFake, kTechniquePassShadow, false, false), nullptr);
  // Fade alone makes the difference here: the same unlit pixel stage without it has the 92-byte
  // block listed above.
  EXPECT_EQ(LitPipelineParams(kTechniqueLightDefault, kTechniquePassLightUnlit, true, true), nullptr);
}

// The pixel textures in the order the light-pass objects bind them: fog
// (0x80), shadow (0x1000 with 0x2), ambient occlusion, reflection atlas.
TEST(LitStageFrameworkTest, PixelTexturesInBindingOrder) {
  const GeneratedTextureTableDesc lit = LitPipelineTextures(kTechniqueLightDefault, kTechniquePassLightPS, true);
  // Fatal, because the loop below indexes four slots.
  ASSERT_EQ(lit.count, 4u);
  const char* names[] = {"pre_fog", "pre_shadow", "ssao_map", "plane_reflection_atlas"};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(lit.slots[i].sampler_name, names[i]);
    // The binding equals the slot's index, so reordering the table also changes the texture units.
    EXPECT_EQ(lit.slots[i].binding, static_cast<int16_t>(i));
  }
  // Lighting per vertex does not shorten the list: the pixel stage still has four textures.
  EXPECT_EQ(LitPipelineTextures(kTechniqueLightDefault, kTechniquePassLightVS, true).count, 4u);
  // The unlit mask 0x11100 lacks 0x80, so there is no fog texture. It has 0x1000 but not 0x2, and
  // shadow needs both, so pre_shadow is left out too.
  const GeneratedTextureTableDesc unlit = LitPipelineTextures(kTechniqueLightDefault, kTechniquePassLightUnlit, true);
  ASSERT_EQ(unlit.count, 2u);
  EXPECT_STREQ(unlit.slots[0].sampler_name, "ssao_map");
  EXPECT_STREQ(unlit.slots[1].sampler_name, "plane_reflection_atlas");
  EXPECT_EQ(LitPipelineTextures(kTechniqueLightFake, kTechniquePassLightPS, true).count, 0u);
  // The vertex stage of the same pass gets an empty table although the mask is shared.
  EXPECT_EQ(LitPipelineTextures(kTechniqueLightDefault, kTechniquePassLightPS, false).count, 0u);
}

// The model techniques: stage names derive from their base names, own
// blocks follow std140, lit stages take the framework's pipeline block of
// their light model and pass, and default-light stages have no level-2 text.
TEST(LitStageFrameworkTest, ModelTechniqueStagesFollowTheConventions) {
  struct Row {
    const RendererTechniqueDesc* desc;
    uint32_t light, pass;
    bool fade;
  };
  const Row rows[] = {
      {&kImmersiveMultiStyleTechnique, kTechniqueLightNone, 0, false},
      {&k3DObjPassLightPSTechnique, kTechniqueLightFake, kTechniquePassLightPS, true},
      {&kAlphaBlendModulateTechnique, kTechniqueLightNone, 0, false},
      {&kBaseModelRenderTechnique, kTechniqueLightNone, 0, false},
      {&kBaseModelRenderPassPreZTechnique, kTechniqueLightNone, kTechniquePassPreZ, false},
      {&kBaseModelInstancePassLightVSTechnique, kTechniqueLightFake, kTechniquePassLightVS, true},
      {&kBaseModelInstanceLightPassLightVSTechnique, kTechniqueLightDefault, kTechniquePassLightVS, true},
      {&kVerColorFLightPassLightPSTechnique, kTechniqueLightFake, kTechniquePassLightPS, true},
      {&kVerColorLightPassLightPSTechnique, kTechniqueLightDefault, kTechniquePassLightPS, true},
      {&kVertexAlphaTechnique, kTechniqueLightNone, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.desc->name);
    EXPECT_EQ(r.desc->pipeline_feature_mask, LitPipelineFeatureMask(r.light, r.pass, r.fade));
    for (const GeneratedStageDesc* stage : {r.desc->vertex_stage, r.desc->pixel_stage}) {
      SCOPED_TRACE(stage->name);
      // Both sides are std::string, so the characters are compared and not the addresses of the
      // literals.
      EXPECT_EQ(std::string(stage->name), std::string("RENDERER_") + stage->base_name);
      uint32_t bad = 0;
      EXPECT_TRUE(CheckStd140Block(stage->params, &bad)) << "member " << bad;
      // Fatal, because strncmp reads the text next.
      ASSERT_NE(stage->text_level3, nullptr);
      // The prefix is 16 characters with its newline. GLSL ES 3.00 accepts the version directive
      // only on the very first line, so nothing may be put ahead of it.
      EXPECT_EQ(strncmp(stage->text_level3, "#version 300 es\n", 16), 0);
      EXPECT_EQ(stage->text_level2 != nullptr, r.light != kTechniqueLightDefault);
      // Stages without a light model must carry an empty pipeline block, and the comparison with
      // the framework's block below is skipped for them.
      if (r.light == kTechniqueLightNone) {
        EXPECT_EQ(stage->pipeline_params.count, 0u);
        continue;
      }
      // The stage is told apart by address, which relies on the vertex and pixel stages being
      // separate records.
      const bool pixel = stage == r.desc->pixel_stage;
      const GeneratedParamBlockDesc* expected = LitPipelineParams(r.light, r.pass, pixel, r.fade);
      ASSERT_NE(expected, nullptr);
      // Compares pointers: the stage must refer to the framework's own member array, and a copy
      // with equal contents fails.
      EXPECT_EQ(stage->pipeline_params.members, expected->members);
      EXPECT_EQ(stage->pipeline_params.count, expected->count);
      EXPECT_EQ(stage->pipeline_params.size, expected->size);
      EXPECT_EQ(stage->pipeline_textures.count, LitPipelineTextures(r.light, r.pass, pixel).count);
    }
  }
  // The shared polygon stage is one record.
  EXPECT_EQ(kImmersiveMultiStyleTechnique.vertex_stage, &kModelPolygonVertStage);
}

}  // namespace
}  // namespace vitrel
