// The renderer and skeleton PBR libraries on a headless OpenGL ES 3
// context: the 14 shared uniform blocks against GL's own std140 reflection,
// and every technique with data compiled and linked at level 3 with the
// blocks its stages read laid out as the layouts say.
#include <GLES3/gl3.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_buffer.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gl_compile_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {
namespace {

// Checks the shared uniform block layouts in two ways, with a fixture that gives each test its own
// render system and both technique libraries. The first test turns a hand-written table of
// declarations into fragment shaders, links them, and compares what GL reflects with the layouts
// the render manager returns, member by member. The second walks the route tables and compares
// only block sizes in the linked technique programs, so offsets and types rest on the first test.
// In both, a layout's size is rounded up to 16 bytes before it is compared with GL's.
constexpr int kRglSize = 8;

class RendererLibraryGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kRglSize, &rs_));
    rm_ = rs_->GetRenderManager();
    for (TechniqueLibrary* library : {CreateRendererTechniqueLibrary(), CreateSkeletonPbrTechniqueLibrary()}) {
      ASSERT_TRUE(rm_->AddTechniqueLibrary(library));
      // Gives up the reference this loop holds; the lookups made later through rm_ rely on the
      // manager keeping its own.
      library->Release();
    }
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so egl_ still exists while the render
    // system shuts down.
    rs_->Destroy();
    rs_.Reset();
  }

  // Declared before rs_ because members are destroyed in reverse order: egl_ has to outlive the
  // render system.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  // Borrowed from rs_ and not released here; it is of no use after TearDown.
  RenderManager* rm_ = nullptr;
};

// A block member as the texts declare it.
struct RglMember {
  // Pasted into the shader as it stands. A type new to the table needs a case in RglParamType and,
  // unless it adds to a vec4 directly, a conversion in RglBlockFragment.
  const char* glsl_type;
  const char* name;
  int32_t count;  // 1: not an array
};
struct RglBlock {
  PipelineUniformBlock block;
  // In declaration order, since std140 offsets follow from it and the test pairs entry m with
  // member m of the registered layout.
  std::vector<RglMember> members;
};

// Rows may stand in any order, as each names its block, but their number must equal
// kUniformBlockCount.
const RglBlock kRglBlocks[] = {
    {kUniformBlockPipelineVPMatrix,
     {{"mat4", "projection_matrix", 1},
      {"mat4", "inv_projection_matrix", 1},
      {"mat4", "camera_inverse_matrix", 1},
      {"mat4", "camera_matrix", 1}}},
    {kUniformBlockPipelineViewport,
     {{"vec2", "viewport_size", 1},
      {"vec2", "screen_pixel_size", 1},
      {"float", "time", 1},
      {"float", "opaque_prepass_threshold", 1}}},
    {kUniformBlockPipelineDepthMapParam,
     {{"float", "z_offset", 1},
      {"float", "z_slope_scale", 1},
      {"float", "shadow_dual_paraboloid_render_zfar", 1},
      {"float", "shadow_dual_paraboloid_render_side", 1}}},
    {kUniformBlockPipelineEnvParam,
     {{"vec4", "ambient_light_color", 1},
      {"vec4", "bg_color", 1},
      {"vec4", "ambient_energy", 1},
      {"vec4", "bg_energy", 1},
      {"float", "reflection_multiplier", 1},
      {"float", "use_radiance_map", 1}}},
    {kUniformBlockPipelineDirectLight,
     {{"vec4", "light_pos_inv_radius", 1},
      {"vec4", "light_direction_attenuation", 1},
      {"vec4", "light_color_energy", 1},
      {"vec4", "light_params", 1}}},
    {kUniformBlockPipelineIBL,
     {{"mat4", "radiance_inverse_xform", 1},
      {"float", "radiance_ambient_contribution", 1},
      {"int", "radiance_mip_count", 1}}},
    {kUniformBlockPipelineSHParams, {{"float", "iblSH", 9}, {"mat4", "camera_rotate_matrix", 1}}},
    {kUniformBlockPipelineThreeChannelSHParams, {{"vec3", "iblSH", 9}}},
    {kUniformBlockPipelineColorAdjustment,
     {{"float", "tone_mapping_exposure", 1}, {"float", "tone_mapping_white", 1}, {"int", "tone_mapping_mode", 1}}},
    {kUniformBlockToonBoneMatrix, {{"mat4", "g_boneMatrix", 250}}},
    {kUniformBlockPbrBoneMatrix, {{"mat4", "m_g_boneMatrix", 250}}},
    {kUniformBlockUnlitBoneMatrix, {{"mat4", "m_g_boneMatrix", 250}}},
    {kUniformBlockColorPalette, {{"vec4", "g_colorPalette", 16}}},
    {kUniformBlockTileOrigin, {{"vec4", "uTileOrigins", 1000}}},
};

// A fragment stage that declares the block std140 and reads every member.
std::string RglBlockFragment(const RglBlock& b) {
  // The version directive has to come first in the text, and a float precision is needed because
  // ES fragment stages have no default one.
  std::string text = "#version 300 es\nprecision highp float;\nprecision highp int;\nlayout(std140) uniform ";
  text += GetPipelineUniformBlockName(b.block);
  text += " {\n";
  // Grows in step with the declarations, one term per member, and ends up in the output colour, so
  // each declared member is also read.
  std::string sum = "  vec4 s = vec4(0.0);\n";
  for (const RglMember& m : b.members) {
    text += std::string("  ") + m.glsl_type + " " + m.name;
    if (m.count > 1) text += "[" + std::to_string(m.count) + "]";
    text += ";\n";
    // An array is read at its last element: g_boneMatrix with count 250 becomes
    // _b.g_boneMatrix[249].
    std::string use = std::string("_b.") + m.name + (m.count > 1 ? "[" + std::to_string(m.count - 1) + "]" : "");
    const std::string type = m.glsl_type;
    // Each term has to be a vec4 to be added to s. GLSL ES does not convert int to float
    // implicitly, hence the inner float(); a vec4 passes unchanged, and a matrix gives its last
    // column, as in _b.g_boneMatrix[249][3].
    if (type == "float") use = "vec4(" + use + ")";
    if (type == "int") use = "vec4(float(" + use + "))";
    if (type == "vec2") use = "vec4(" + use + ", 0.0, 0.0)";
    if (type == "vec3") use = "vec4(" + use + ", 0.0)";
    if (type == "mat4") use = use + "[3]";
    sum += "  s += " + use + ";\n";
  }
  text += "} _b;\nlayout(location = 0) out vec4 o;\nvoid main() {\n" + sum + "  o = s;\n}\n";
  return text;
}

// Maps GL's reflected type to the constant a layout member stores. An unlisted type gives -1
// instead of borrowing another type's constant.
int32_t RglParamType(GLint gl_type) {
  switch (gl_type) {
    case GL_FLOAT:
      return kShaderParamFloat;
    case GL_FLOAT_VEC2:
      return kShaderParamVec2;
    case GL_FLOAT_VEC3:
      return kShaderParamVec3;
    case GL_FLOAT_VEC4:
      return kShaderParamVec4;
    case GL_INT:
      return kShaderParamInt;
    case GL_FLOAT_MAT4:
      return kShaderParamMat4;
    default:
      return -1;
  }
}

// Each block's layout, as the library registers it, against GL's std140
// reflection of the same declaration: offsets, counts, types, array
// strides, and a block size that GL rounds up to a whole 16 bytes. A
// uniform buffer of the layout holds at least what GL reads.
TEST_F(RendererLibraryGlTest, SharedBlocksMatchGlStd140Reflection) {
  ASSERT_EQ(sizeof(kRglBlocks) / sizeof(kRglBlocks[0]), static_cast<size_t>(kUniformBlockCount));
  // One vertex stage serves every program in the loop, so it is deleted only after the last of
  // them.
  const GLuint vs =
      gl_test::CompileShaderOrFail(GL_VERTEX_SHADER, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n");
  for (const RglBlock& b : kRglBlocks) {
    const char* name = GetPipelineUniformBlockName(b.block);
    SCOPED_TRACE(name);
    ParameterBlock* block = rm_->FindUniformBlock(GetPipelineUniformBlockId(b.block));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetName(), name);
    const UniformBlockDesc& desc = block->GetDesc();
    // Fatal, because the member loop below indexes both lists with the same m.
    ASSERT_EQ(desc.members.size(), b.members.size());

    const std::string text = RglBlockFragment(b);
    const GLuint fs = gl_test::CompileShaderOrFail(GL_FRAGMENT_SHADER, text.c_str());
    const GLuint program = gl_test::LinkProgramOrFail(vs, fs);
    ASSERT_NE(program, 0u);
    const GLuint index = glGetUniformBlockIndex(program, name);
    ASSERT_NE(index, GL_INVALID_INDEX);
    GLint gl_size = 0;
    glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &gl_size);
    // PipelineIBL's members end at byte 64 + 4 + 4 = 72; (72 + 15) & ~15 gives 80. A size that is
    // already a multiple of 16 stays as it is.
    EXPECT_EQ(static_cast<uint32_t>(gl_size), (desc.size + 15u) & ~15u);
    for (size_t m = 0; m < b.members.size(); ++m) {
      SCOPED_TRACE(b.members[m].name);
      // GL names members after the block, not the instance _b, and an array by its first element:
      // PipelineSHParams.iblSH[0].
      const std::string qualified = std::string(name) + "." + b.members[m].name + (b.members[m].count > 1 ? "[0]" : "");
      const char* names[1] = {qualified.c_str()};
      GLuint uniform = GL_INVALID_INDEX;
      glGetUniformIndices(program, 1, names, &uniform);
      ASSERT_NE(uniform, GL_INVALID_INDEX);
      // The offset starts at -1 because 0 is a valid offset, that of a block's first member.
      GLint offset = -1, type = 0, size = 0, stride = 0;
      glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
      glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_TYPE, &type);
      // For a uniform this is the number of array elements, 1 for a non-array, not a size in
      // bytes.
      glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_SIZE, &size);
      glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_ARRAY_STRIDE, &stride);
      EXPECT_EQ(desc.members[m].offset, offset);
      EXPECT_EQ(desc.members[m].count, size);
      EXPECT_EQ(desc.members[m].type, RglParamType(type));
      if (b.members[m].count > 1) {
        // std140 rounds the stride of an array up to 16 bytes, even for floats; a mat4 is four
        // such columns, 64 bytes.
        EXPECT_EQ(stride, desc.members[m].type == kShaderParamMat4 ? 64 : 16);
      }
    }

    UniformBuffer* buffer = rs_->CreateUniformBuffer();
    ASSERT_NE(buffer, nullptr);
    std::vector<uint8_t> data(desc.size, 0);
    ASSERT_EQ(buffer->Create(desc, data.data(), 10), 0);
    // A buffer smaller than the block GL declares would leave the shader reading past its end, so
    // the rounded GL size is the lower bound.
    EXPECT_GE(static_cast<OGLUniformBuffer*>(buffer)->GetAccountedSize(), gl_size);
    buffer->Release();
    glDeleteProgram(program);
    glDeleteShader(fs);
  }
  glDeleteShader(vs);

  // The single-channel SH block: 208 bytes, nine 16-byte slots, the matrix at
  // 144; a second request finds the same buffer.
  ParameterBlock* sh = rm_->FindUniformBlock(renderer_tech::PipelineSHParams);
  ASSERT_NE(sh, nullptr);
  EXPECT_EQ(sh->GetDesc().size, 208u);
  // Nine floats at a 16-byte stride fill 144 bytes, where tight packing would take 36; the 64-byte
  // matrix then ends at 208.
  EXPECT_EQ(sh->GetDesc().members[1].offset, 144);
  EXPECT_EQ(rm_->FindUniformBlock(renderer_tech::PipelineSHParams), sh);
}

// Every technique with data compiles and links at level 3; each shared
// block its stages read is declared with the size of its layout.
TEST_F(RendererLibraryGlTest, EveryTechniqueWithDataLinksAtLevel3) {
  size_t linked = 0;
  for (TechniqueLibraryKind kind : {kTechniqueLibraryRenderer, kTechniqueLibrarySkeletonPbr}) {
    uint32_t count = 0;
    const RendererTechniqueRoute* routes = GetTechniqueRoutes(kind, &count);
    for (uint32_t i = 0; i < count; ++i) {
      // The count covers entries without an id too; they are passed over before id or desc is
      // dereferenced.
      if (routes[i].id == nullptr) continue;
      const RendererTechniqueDesc& desc = *routes[i].desc;
      SCOPED_TRACE(desc.name);
      Technique* technique = rm_->FindTechnique(*routes[i].id);
      ASSERT_NE(technique, nullptr);
      OGLShaderProgram* program = static_cast<OGLShaderProgram*>(technique->GetPass(0)->GetProgram());
      // No technique is excused here: a route with an id but no program ends the test.
      ASSERT_NE(program, nullptr);
      ++linked;
      const GLuint name = program->GetProgramName();
      // Both stages are checked against the one linked program, so a block that both read is
      // checked twice.
      for (const GeneratedStageDesc* stage : {desc.vertex_stage, desc.pixel_stage}) {
        for (uint32_t m = 0; m < stage->pipeline_params.count; ++m) {
          const GeneratedParamMember& member = stage->pipeline_params.members[m];
          // Other members are not block references; block_name and block_id are used only past
          // this point.
          if (member.type != kGeneratedBlockReference) continue;
          SCOPED_TRACE(member.block_name);
          const GLuint index = glGetUniformBlockIndex(name, member.block_name);
          ASSERT_NE(index, GL_INVALID_INDEX);
          GLint gl_size = 0;
          glGetActiveUniformBlockiv(name, index, GL_UNIFORM_BLOCK_DATA_SIZE, &gl_size);
          // Built afresh from the block's id instead of being taken from the render manager, so
          // this check does not depend on what is registered there.
          UniformBlockDesc layout;
          ASSERT_TRUE(MakePipelineUniformBlockLayout(FindPipelineUniformBlock(*member.block_id), &layout));
          EXPECT_EQ(static_cast<uint32_t>(gl_size), (layout.size + 15u) & ~15u);
        }
      }
    }
  }
  // Keeps the test from passing when the route tables yield nothing to check.
  EXPECT_GE(linked, 1u);
}

}  // namespace
}  // namespace vitrel
