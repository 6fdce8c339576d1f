// The lane and road library on Mesa at level 3: its 49 ids (groups and
// their pass variants), every technique it builds with a linked program
// (the two debug techniques without one, by design), what it does not
// build, its states, and the six pipeline blocks it creates.
#include <GLES3/gl3.h>

#include <set>
#include <string>
#include <utility>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/generated_technique.h"
#include "render/shading/pipeline_uniform_blocks.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_manager.h"
#include "techniques/lane_road/lane_road_lit_passes.h"
#include "techniques/lane_road/lane_road_technique_library.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

using namespace lane_road_tech;  // NOLINT: the library's ids

// Gives each test a level-3 context with the library installed. The tests then look techniques and
// blocks up by id through the render manager and compare them with the library's own table, so the
// table is the reference for names, descriptions and states.
class LaneRoadLibraryGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test if no context opens, since the next line dereferences the render system.
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, 8, &rs_));
    rm_ = rs_->GetRenderManager();
    ASSERT_TRUE(InstallTechniqueLibrary(rm_, CreateLaneRoadTechniqueLibrary()));
  }
  // The render system is shut down before its reference is dropped, and the EGL member outlives
  // both.
  void TearDown() override {
    rs_->Destroy();
    rs_.Reset();
  }
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
};

// Checks the id table alone, so it needs no fixture and no GL context. Group rows, plain
// techniques and pass variants each have their own rule for the lighting and selector bits.
TEST(LaneRoadLibraryIdsTest, GroupsCarryTheMarkAndVariantsTheirPassSelector) {
  uint32_t count = 0;
  const LaneRoadTechniqueEntry* table = GetLaneRoadTechniqueTable(&count);
  ASSERT_EQ(count, kLaneRoadTechniqueIdCount);
  std::set<uint64_t> ids;
  // The id of the latest group row. Variants are checked against it, so the table must list each
  // group ahead of its variants, with no other group in between.
  uint64_t group = 0;
  uint32_t groups = 0;
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(table[i].name);
    const uint64_t id = *table[i].id;
    // insert reports false for an id already seen, which makes a duplicate fail on its own row.
    EXPECT_TRUE(ids.insert(id).second);
    const std::string name = table[i].name;
    if (table[i].group) {
      ++groups;
      group = id;
      EXPECT_EQ(table[i].desc, nullptr);
      EXPECT_EQ(id & TechniqueKey::kLightingKindMask, kLaneRoadGroupMark);
      EXPECT_EQ(TechniqueKey::PassSelector(id), 0u);
      continue;
    }
    ASSERT_NE(table[i].desc, nullptr);
    EXPECT_EQ(name, table[i].desc->name);
    // Zero stands for a plain technique, which works only while none of the four pass constants is
    // zero.
    uint64_t kind = 0;
    for (const auto& v : {std::make_pair("_PASSPREZ", PASSPREZ), std::make_pair("_PASSSHADOW", PASSSHADOW),
                          std::make_pair("_PASSLIGHTVS", PASSLIGHTVS), std::make_pair("_PASSLIGHTPS", PASSLIGHTPS)}) {
      const std::string suffix = v.first;
      // The length test comes first so the subtraction cannot wrap around; it also demands a name
      // in front of the suffix.
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        kind = v.second;
      }
    }
    if (kind == 0) {
      // A plain id leaves both bit fields empty, so it can be mistaken neither for a group nor for
      // a variant.
      EXPECT_EQ(id & (TechniqueKey::kLightingKindMask | TechniqueKey::kPassSelectorMask), 0u);
      continue;
    }
    // A variant is its group's id with only the pass selector filled in, which lets a caller
    // compute the id from the group.
    EXPECT_EQ(id, TechniqueKey::SetPassSelector(group, kind << TechniqueKey::kPassSelectorShift));
  }
  // 49 ids less 42 techniques leaves 7 groups.
  EXPECT_EQ(groups, kLaneRoadTechniqueIdCount - kLaneRoadTechniqueCount);
}

TEST_F(LaneRoadLibraryGlTest, EveryTechniqueBuildsAtLevelThreeWithItsStates) {
  uint32_t count = 0;
  const LaneRoadTechniqueEntry* table = GetLaneRoadTechniqueTable(&count);
  // These two skip the link check, but only after their pass and states have been checked like the
  // rest.
  const std::set<std::string> without_program = {"TECH_LR_DEBUG", "TECH_LR_DEBUG_LINE_NOTEX"};
  uint32_t built = 0;
  uint32_t linked = 0;
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(table[i].name);
    Technique* technique = rm_->FindTechnique(*table[i].id);
    if (table[i].group) {
      // A group id is only a base for its variants' ids; looking it up must yield nothing.
      EXPECT_EQ(technique, nullptr);
      continue;
    }
    ASSERT_NE(technique, nullptr);
    ++built;
    TechniquePass* pass = technique->GetPass(0);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->GetName(), std::string("Pass") + table[i].name);
    const RendererTechniqueDesc& desc = *table[i].desc;
    // Compares pointers: the pass must share the manager's preset object, not hold an equal copy.
    EXPECT_EQ(pass->GetBlendState(), rm_->GetBlendStateByIndex(kLrBlendAlpha));
    // Three cases in order of priority: a description of its own, a manager preset, or no
    // depth-stencil state. The first wins even if a preset is also set.
    if (desc.depth_stencil != nullptr) {
      ASSERT_NE(pass->GetDepthStencilState(), nullptr);
      const DepthStencilDesc& ds = pass->GetDepthStencilState()->GetDesc();
      EXPECT_EQ(ds.front.enable, 1);
      EXPECT_EQ(ds.front.reference, kLrRoadStencilReference);
      EXPECT_EQ(ds.front.read_mask, 0x00FF);
      EXPECT_EQ(ds.front.compare, 3u);
      EXPECT_EQ(ds.front.pass_op, 2u);
      // The road state tests the stencil but must leave the depth buffer untouched.
      EXPECT_EQ(ds.depth_write, 0u);
    } else if (desc.depth_stencil_preset >= 0) {
      // Any preset index from 0 up is expected to resolve to this one state.
      EXPECT_EQ(pass->GetDepthStencilState(), rm_->GetDepthStencilStateByIndex(kLrDepthTestNoWrite));
    } else {
      EXPECT_EQ(pass->GetDepthStencilState(), nullptr);
    }
    // A negative preset means no rasterizer state. Only its presence is compared, not which preset
    // it is.
    EXPECT_EQ(pass->GetRasterizerState() != nullptr, desc.rasterizer_preset >= 0);
    if (without_program.count(table[i].name) != 0) {
      EXPECT_EQ(pass->GetProgram(), nullptr);
      continue;
    }
    ASSERT_NE(pass->GetProgram(), nullptr);
    GLint ok = 0;
    // Asks GL itself, because a program object can exist without having linked.
    glGetProgramiv(static_cast<OGLShaderProgram*>(pass->GetProgram())->GetProgramName(), GL_LINK_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    ++linked;
  }
  // Counts every row that is not a group, 42 in all; two of them have no program, so 40 must be
  // linked.
  EXPECT_EQ(built, kLaneRoadTechniqueCount);
  EXPECT_EQ(linked, kLaneRoadTechniqueCount - 2);
}

TEST_F(LaneRoadLibraryGlTest, GroupIdsAndMissingVariantsBuildNothing) {
  // SetPassSelector expects the selector already shifted into its bit position.
  const uint64_t prez = PASSPREZ << TechniqueKey::kPassSelectorShift;
  const uint64_t light_vs = PASSLIGHTVS << TechniqueKey::kPassSelectorShift;
  const uint64_t none[] = {
      TECH_LR_SINGLE_LIGHT,
      TECH_LR_ROAD_SIMPLE_LIGHT,
      // The stream group without reflection has no per-vertex-lit variant,
      TechniqueKey::SetPassSelector(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT, light_vs),
      // the lane groups no shadow variant.
      TechniqueKey::SetPassSelector(TECH_LR_SINGLE_LIGHT, PASSSHADOW << TechniqueKey::kPassSelectorShift),
      // A variant selector on a plain id is no id of the library.
      TechniqueKey::SetPassSelector(TECH_LR_ROAD_SIMPLE, prez),
  };
  // Taken before the failed lookups, so the comparison after them shows that none of them
  // registered an empty technique.
  const uint32_t before = rm_->GetTechniqueCount();
  for (uint64_t id : none) EXPECT_EQ(rm_->FindTechnique(id), nullptr) << std::hex << id;
  EXPECT_EQ(rm_->GetTechniqueCount(), before);
  // Its reflection counterpart has one.
  EXPECT_EQ(TechniqueKey::SetPassSelector(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION, light_vs),
            TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSLIGHTVS);
  // The same selector that found nothing on the plain stream group finds a technique here, so the
  // null results above are not caused by the selector itself.
  EXPECT_NE(rm_->FindTechnique(TECH_LR_ROAD_GRADIENT_COLOR_STREAM_LIGHT_WITH_REFLECTION_PASSLIGHTVS), nullptr);
}

TEST_F(LaneRoadLibraryGlTest, LitStagesReadTheSixPipelineBlocksItCreates) {
  // A lit program declares the pipeline blocks of its pass.
  Technique* technique = rm_->FindTechnique(TECH_LR_SINGLE_LIGHT_PASSLIGHTPS);
  ASSERT_NE(technique, nullptr);
  ASSERT_NE(technique->GetPass(0)->GetProgram(), nullptr);
  const GLuint program = static_cast<OGLShaderProgram*>(technique->GetPass(0)->GetProgram())->GetProgramName();
  // A block that no stage uses may be missing from a linked program, so only the four this pass
  // must read are checked here; all six are looked up by id below.
  for (const char* block : {"PipelineVPMatrix", "PipelineSHParams", "PipelineEnvParam", "PipelineDirectLight"}) {
    EXPECT_NE(glGetUniformBlockIndex(program, block), GL_INVALID_INDEX) << block;
  }

  // Sizes in bytes. Four matrices make 256, and nine 16-byte coefficients plus a matrix make 144 +
  // 64 = 208. The 24 and 72 are 6 and 18 floats, with no padding to a multiple of 16.
  const struct {
    PipelineUniformBlock block;
    uint32_t size;
  } blocks[] = {
      {kUniformBlockPipelineVPMatrix, 256},     {kUniformBlockPipelineDirectLight, 64},
      {kUniformBlockPipelineSHParams, 208},     {kUniformBlockPipelineViewport, 24},
      {kUniformBlockPipelineDepthMapParam, 16}, {kUniformBlockPipelineEnvParam, 72},
  };
  for (const auto& b : blocks) {
    SCOPED_TRACE(GetPipelineUniformBlockName(b.block));
    const uint64_t id = GetPipelineUniformBlockId(b.block);
    // The block comes from the library on request; the pointer is kept to compare with a second
    // lookup.
    ParameterBlock* first = rm_->FindUniformBlock(id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDesc().size, b.size);
    // One buffer for two requests.
    EXPECT_EQ(rm_->FindUniformBlock(id), first);
  }
  const UniformBlockDesc& sh =
      rm_->FindUniformBlock(GetPipelineUniformBlockId(kUniformBlockPipelineSHParams))->GetDesc();
  // Fatal, because the lines below index both members.
  ASSERT_EQ(sh.members.size(), 2u);
  EXPECT_EQ(sh.members[0].offset, 0u);
  // Nine elements at 16 bytes each end at 144, where the next member has to start.
  EXPECT_EQ(sh.members[0].count, 9u);
  EXPECT_EQ(sh.members[1].offset, 144u);  // camera_rotate_matrix after nine floats at a 16-byte stride

  // Blocks of other libraries are not this library's to make.
  EXPECT_EQ(rm_->FindUniformBlock(GetPipelineUniformBlockId(kUniformBlockPipelineIBL)), nullptr);
  EXPECT_EQ(rm_->FindUniformBlock(GetPipelineUniformBlockId(kUniformBlockPipelineColorAdjustment)), nullptr);
  // A technique id must not be accepted as a block id, even though the library knows it.
  EXPECT_EQ(rm_->FindUniformBlock(TECH_LR_ROAD_SIMPLE), nullptr);
}

}  // namespace
}  // namespace vitrel
