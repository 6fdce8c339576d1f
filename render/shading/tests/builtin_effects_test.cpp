// The effect techniques and the light-culling pass of the built-in library
// on Mesa: every technique builds, links and agrees with its descriptor (GL
// reflection of its uniforms and the std140 layout of its parameter block),
// a few effects are drawn and read back against values computed here, and
// the culling pass is dispatched over small light sets.
#include <GLES3/gl31.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_manager.h"
#include "render/system/shader.h"

namespace vitrel {
namespace {

constexpr int kFxSize = 16;

// --- GL helpers ------------------------------------------------------------------------------

GLuint FxCompile(GLenum kind, const char* text, std::string* log) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char info[4096] = {0};
    glGetShaderInfoLog(shader, sizeof info, nullptr, info);
    if (log != nullptr) *log = info;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint FxLink(std::initializer_list<GLuint> shaders, std::string* log) {
  const GLuint program = glCreateProgram();
  for (GLuint s : shaders) glAttachShader(program, s);
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char info[4096] = {0};
    glGetProgramInfoLog(program, sizeof info, nullptr, info);
    if (log != nullptr) *log = info;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

struct FxTypeInfo {
  uint32_t code;
  GLenum gl_type;
  const char* glsl;
  uint32_t size;
};
const FxTypeInfo kFxTypes[] = {
    {kShaderParamFloat, GL_FLOAT, "float", 4},     {kShaderParamVec2, GL_FLOAT_VEC2, "vec2", 8},
    {kShaderParamVec3, GL_FLOAT_VEC3, "vec3", 12}, {kShaderParamVec4, GL_FLOAT_VEC4, "vec4", 16},
    {kShaderParamInt, GL_INT, "int", 4},           {kShaderParamMat4, GL_FLOAT_MAT4, "mat4", 64},
};
const FxTypeInfo* FxType(uint32_t code) {
  for (const FxTypeInfo& t : kFxTypes) {
    if (t.code == code) return &t;
  }
  return nullptr;
}

bool FxIsSampler(GLenum type) {
  return type == GL_SAMPLER_2D || type == GL_SAMPLER_2D_SHADOW || type == GL_SAMPLER_CUBE;
}

// The std140 offsets and block size GL gives a block of `members` (block
// references left out), in member order.
bool FxStd140Layout(const GeneratedParamBlockDesc& block, std::vector<GLint>* offsets, GLint* size, std::string* log) {
  std::string text = "#version 300 es\nprecision highp float;\nlayout(std140) uniform FxProbe {\n";
  std::vector<std::string> names;
  for (uint32_t i = 0; i < block.count; ++i) {
    const GeneratedParamMember& m = block.members[i];
    if (m.type == kGeneratedBlockReference) continue;
    const FxTypeInfo* t = FxType(m.type);
    if (t == nullptr) return false;
    text += std::string("  ") + t->glsl + " " + m.name + ";\n";
    names.push_back(m.name);
  }
  text += "};\nlayout(location = 0) out vec4 o;\nvoid main() { o = vec4(0.0); }\n";
  const GLuint vs = FxCompile(GL_VERTEX_SHADER, "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n", log);
  const GLuint fs = FxCompile(GL_FRAGMENT_SHADER, text.c_str(), log);
  if (vs == 0 || fs == 0) return false;
  const GLuint program = FxLink({vs, fs}, log);
  glDeleteShader(vs);
  glDeleteShader(fs);
  if (program == 0) return false;
  const GLuint index = glGetUniformBlockIndex(program, "FxProbe");
  glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, size);
  offsets->clear();
  for (const std::string& name : names) {
    const char* n[1] = {name.c_str()};
    GLuint uniform = GL_INVALID_INDEX;
    glGetUniformIndices(program, 1, n, &uniform);
    GLint offset = -1;
    if (uniform != GL_INVALID_INDEX) glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
    offsets->push_back(offset);
  }
  glDeleteProgram(program);
  return true;
}

// --- fixture -------------------------------------------------------------------------------------

struct FxTexture {
  const char* sampler;
  int width;
  int height;
  std::vector<uint8_t> rgba;
  bool depth = false;  // a depth-comparison texture of the red bytes
};
struct FxUniform {
  const char* name;
  std::vector<float> values;  // 1, 2, 4 or 16 floats
};

class BuiltinEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kFxSize, &rs_));
    rm_ = rs_->GetRenderManager();
    BuiltinTechniqueLibrary* library = new BuiltinTechniqueLibrary();
    ASSERT_TRUE(rm_->AddTechniqueLibrary(library));
    library->Release();
  }
  void TearDown() override {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    if (ubo_ != 0) glDeleteBuffers(1, &ubo_);
    rs_->Destroy();
    rs_.Reset();
  }

  GLuint ProgramOf(uint32_t index) {
    Technique* t = rm_->FindTechnique(BuiltinTableId(index));
    if (t == nullptr || t->GetPassCount() != 1 || t->GetPass(0)->GetProgram() == nullptr) return 0;
    return static_cast<OGLShaderProgram*>(t->GetPass(0)->GetProgram())->GetProgramName();
  }

  using Texture = FxTexture;
  using Uniform = FxUniform;

  // Draws technique `index` (screen-quad vertex stage) over a w x h viewport
  // at the origin with RGBA8 textures (clamped, sampled with filter_).
  void Draw(uint32_t index, const std::vector<Texture>& textures, const std::vector<Uniform>& uniforms, int w = kFxSize,
            int h = kFxSize) {
    const GLuint program = ProgramOf(index);
    ASSERT_NE(program, 0u) << BuiltinTableName(index);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    for (size_t i = 0; i < textures.size(); ++i) {
      const Texture& t = textures[i];
      GLuint name = 0;
      glGenTextures(1, &name);
      textures_.push_back(name);
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
      glBindSampler(static_cast<GLuint>(i), 0);
      glBindTexture(GL_TEXTURE_2D, name);
      if (t.depth) {
        std::vector<uint16_t> depth;
        for (size_t k = 0; k < t.rgba.size(); k += 4) depth.push_back(static_cast<uint16_t>(t.rgba[k] * 257));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, t.width, t.height, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, depth.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
      } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
      }
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glUniform1i(glGetUniformLocation(program, t.sampler), static_cast<GLint>(i));
    }
    for (const Uniform& u : uniforms) {
      const GLint location = glGetUniformLocation(program, u.name);
      switch (u.values.size()) {
        case 1:
          glUniform1fv(location, 1, u.values.data());
          break;
        case 2:
          glUniform2fv(location, 1, u.values.data());
          break;
        case 4:
          glUniform4fv(location, 1, u.values.data());
          break;
        case 16:
          glUniformMatrix4fv(location, 1, GL_FALSE, u.values.data());
          break;
        default:
          FAIL() << u.name;
      }
    }
    // Techniques on the vertex-buffer stage get the same strip from
    // position and texcoord streams.
    const bool streams = BuiltinTechniqueDesc(index)->vertex_stage == &kBuiltinScreenQuadVboVertex;
    const float xyz[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    if (streams) {
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      glEnableVertexAttribArray(0);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, xyz);
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, uv);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (streams) {
      glDisableVertexAttribArray(0);
      glDisableVertexAttribArray(1);
    }
    glUseProgram(0);
    glFinish();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // Binds `values` as the buffer of pipeline block `block` of technique
  // `index` (binding point 3).
  void BindBlock(uint32_t index, const char* block, const std::vector<float>& values) {
    const GLuint program = ProgramOf(index);
    const GLuint block_index = glGetUniformBlockIndex(program, block);
    ASSERT_NE(block_index, GL_INVALID_INDEX);
    glUniformBlockBinding(program, block_index, 3);
    if (ubo_ == 0) glGenBuffers(1, &ubo_);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo_);
    glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(values.size() * 4), values.data(), GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 3, ubo_);
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  RenderManager* rm_ = nullptr;
  GLuint ubo_ = 0;
  std::vector<GLuint> textures_;
  GLint filter_ = GL_NEAREST;  // of the textures Draw makes
};

// A w x h texture of one colour.
FxTexture FxFlat(const char* sampler, std::vector<uint8_t> rgba, int w = kFxSize, int h = kFxSize) {
  FxTexture t{sampler, w, h, {}};
  for (int i = 0; i < w * h; ++i) t.rgba.insert(t.rgba.end(), rgba.begin(), rgba.end());
  return t;
}

::testing::AssertionResult FxNear(const std::vector<int>& got, const std::vector<float>& want, int tolerance) {
  for (size_t i = 0; i < want.size(); ++i) {
    const int expected = static_cast<int>(lroundf(std::min(std::max(want[i], 0.0f), 1.0f) * 255.0f));
    if (abs(got[i] - expected) > tolerance) {
      return ::testing::AssertionFailure() << "channel " << i << ": got " << got[i] << ", want " << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

// --- the whole table -------------------------------------------------------------------------

// Every technique has data, links, and each uniform it reads is a member of
// its descriptor with the descriptor's type; the descriptor's offsets and
// size are the std140 layout GL gives those members.
TEST_F(BuiltinEffectsTest, EveryTechniqueLinksAndAgreesWithItsDescriptor) {
  const SamplerDesc* samplers[] = {&kBuiltinSamplerA, &kBuiltinSamplerB, &kBuiltinSamplerC};
  for (uint32_t i = 0; i < kBuiltinTechniqueCount; ++i) {
    SCOPED_TRACE(BuiltinTableName(i));
    const GeneratedTechniqueDesc* desc = BuiltinTechniqueDesc(i);
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->name, BuiltinTableName(i));
    const GeneratedStageDesc& stage = *desc->pixel_stage;
    // Effect techniques: the shared vertex stage (V for the two that read
    // vertex buffers), their sampler description and stage tag.
    const bool utility = i == 0 || i == 1 || i == 42;
    if (!utility) {
      EXPECT_EQ(desc->vertex_stage, (i == 7 || i == 12) ? &kBuiltinScreenQuadVboVertex : &kBuiltinScreenQuadVertex);
      const SamplerDesc* want = (i == 6 || i == 7)     ? nullptr
                                : (i >= 25 && i <= 34) ? &kBuiltinSamplerC
                                : i == 12              ? &kBuiltinSamplerB
                                                       : &kBuiltinSamplerA;
      EXPECT_EQ(desc->sampler, want);
      EXPECT_EQ(stage.tag, (i == 35 || i == 36) ? kBuiltinFsr1Tag : kBuiltinStageTag);
      EXPECT_EQ(desc->sampler_preset, -1);
      EXPECT_EQ(desc->rasterizer_preset, -1);
      EXPECT_EQ(desc->depth_stencil, nullptr);
      EXPECT_EQ(desc->blend, nullptr);
      EXPECT_EQ(desc->blend_preset, -1);
    }
    EXPECT_EQ(std::string(stage.name), std::string("VITREL_") + stage.base_name);
    EXPECT_EQ(stage.pipeline_params.size, 0u);
    EXPECT_EQ(stage.pipeline_textures.count, 0u);
    // Only the texture copy has a level-2 text.
    EXPECT_EQ(stage.text_level2 != nullptr, i == 0);
    ASSERT_NE(stage.text_level3, nullptr);
    EXPECT_EQ(strncmp(stage.text_level3, "#version 300 es\n", 16), 0);

    const GLuint program = ProgramOf(i);
    ASSERT_NE(program, 0u);
    Technique* technique = rm_->FindTechnique(BuiltinTableId(i));
    TechniquePass* pass = technique->GetPass(0);
    EXPECT_EQ(pass->GetName(), std::string("Pass") + desc->name);
    ASSERT_EQ(pass->GetSamplerCount(), stage.textures.count);
    if (stage.textures.count > 0) {
      ASSERT_NE(desc->sampler, nullptr);
      EXPECT_NE(std::find(std::begin(samplers), std::end(samplers), desc->sampler), std::end(samplers));
      EXPECT_EQ(pass->GetSamplerState(0)->GetDesc().filter, desc->sampler->filter);
      EXPECT_EQ(pass->GetSamplerState(0)->GetDesc().wrap_s, desc->sampler->wrap_s);
    }

    // Descriptor members of both stages by name; texture slots in binding
    // order.
    std::map<std::string, const GeneratedParamMember*> members;
    std::set<std::string> blocks;
    const GeneratedStageDesc* stages[2] = {desc->vertex_stage, desc->pixel_stage};
    for (const GeneratedStageDesc* st : stages) {
      for (uint32_t m = 0; m < st->params.count; ++m) {
        const GeneratedParamMember& member = st->params.members[m];
        if (member.type == kGeneratedBlockReference) {
          EXPECT_EQ(m, 0u) << "block reference comes first";
          EXPECT_EQ(member.offset, 0);
          blocks.insert(member.block_name);
        } else {
          members[member.name] = &member;
        }
      }
    }
    std::set<std::string> slots;
    for (uint32_t s = 0; s < stage.textures.count; ++s) {
      EXPECT_EQ(stage.textures.slots[s].binding, static_cast<int16_t>(s));
      slots.insert(stage.textures.slots[s].sampler_name);
    }

    GLint active = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    std::set<std::string> active_samplers;
    for (GLint u = 0; u < active; ++u) {
      char name[256] = {0};
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(program, static_cast<GLuint>(u), sizeof name, nullptr, &size, &type, name);
      GLint block_index = -1;
      const GLuint index = static_cast<GLuint>(u);
      glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block_index);
      if (block_index >= 0) continue;
      SCOPED_TRACE(name);
      if (FxIsSampler(type)) {
        EXPECT_EQ(slots.count(name), 1u);
        active_samplers.insert(name);
        continue;
      }
      auto found = members.find(name);
      ASSERT_NE(found, members.end()) << "a uniform the descriptor does not list";
      EXPECT_EQ(size, found->second->count);
      ASSERT_NE(FxType(found->second->type), nullptr);
      EXPECT_EQ(type, FxType(found->second->type)->gl_type);
    }
    // Only the depth-comparison map of the DPCF stages is listed but unread.
    for (const std::string& slot : slots) {
      const bool unread = slot == "g_depthTexture_s" && strstr(stage.name, "DPCF") != nullptr;
      EXPECT_EQ(active_samplers.count(slot), unread ? 0u : 1u) << slot;
    }
    // Pipeline blocks the stage reads, with their own layouts.
    for (const std::string& block : blocks) {
      const GLuint index = glGetUniformBlockIndex(program, block.c_str());
      ASSERT_NE(index, GL_INVALID_INDEX) << block;
      UniformBlockDesc pipeline;
      ASSERT_TRUE(BuiltinPipelineBlockDesc(
          block == "PipelineFogParam" ? kBuiltinFogBlockIndex : kBuiltinShadowBlockIndex, &pipeline));
      GLint size = 0;
      glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
      EXPECT_EQ(static_cast<uint32_t>(size), (pipeline.size + 15u) & ~15u);
    }

    // The descriptor's offsets are the std140 layout of its members, and its
    // size ends at the last member.
    for (const GeneratedStageDesc* st : stages) {
      SCOPED_TRACE(st->name);
      if (st->params.count == 0) continue;
      std::vector<GLint> offsets;
      GLint block_size = 0;
      std::string log;
      ASSERT_TRUE(FxStd140Layout(st->params, &offsets, &block_size, &log)) << log;
      size_t k = 0;
      uint32_t end = 0;
      for (uint32_t m = 0; m < st->params.count; ++m) {
        const GeneratedParamMember& member = st->params.members[m];
        if (member.type == kGeneratedBlockReference) continue;
        EXPECT_EQ(member.offset, offsets[k++]) << member.name;
        end = std::max(end, static_cast<uint32_t>(member.offset) + FxType(member.type)->size);
      }
      EXPECT_EQ(st->params.size, end);
      EXPECT_EQ(static_cast<uint32_t>(block_size), (st->params.size + 15u) & ~15u);
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// --- drawn effects ------------------------------------------------------------------------------

// Edge-preserving blurs of a flat input give the input back (all range
// weights 1); the final blur inverts.
TEST_F(BuiltinEffectsTest, BlursOfAFlatInputKeepIt) {
  const std::vector<uint8_t> grey = {77, 0, 0, 255};
  const float r = 77.0f / 255.0f;
  const struct {
    uint32_t index;
    const char* sampler;
    std::vector<uint8_t> texel;
    std::vector<Uniform> uniforms;
    std::vector<float> want;
  } cases[] = {
      {16, "g_texSampler", grey, {{"screenWidthHeight", {16, 16, 1.0f / 16, 1.0f / 16}}}, {r, r, r, 1}},
      {17, "g_texSampler", grey, {{"sampleStep", {1.0f / 16}}}, {r, r, r, 1}},
      {18, "g_texSampler", grey, {{"sampleStep", {1.0f / 16}}}, {r, r, r, 1}},
      // Normal (0, 0, 1): gba = (0.5, 0.5, 1).
      {22, "g_texSampler1", {77, 128, 128, 255}, {{"sampleStep", {1.0f / 16}}}, {r, 128 / 255.0f, 128 / 255.0f, 1}},
      {23, "g_texSampler1", {77, 128, 128, 255}, {{"sampleStep", {1.0f / 16}}}, {r, 128 / 255.0f, 128 / 255.0f, 1}},
      {24,
       "g_texSampler1",
       {77, 128, 128, 255},
       {{"sampleStep", {1.0f / 16, 1.0f / 16, 0, 0}}},
       {1 - r, 1 - r, 1 - r, 1 - r}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(BuiltinTableName(c.index));
    Draw(c.index, {FxFlat(c.sampler, c.texel)}, c.uniforms);
    EXPECT_TRUE(FxNear(egl_test::ReadPixel(3, 5), c.want, 1));
    EXPECT_TRUE(FxNear(egl_test::ReadPixel(kFxSize - 1, 0), c.want, 1));
  }
}

// The 3 x 3 average blur of a 2 x 2 pattern (edges clamped), against the
// same weights computed here.
TEST_F(BuiltinEffectsTest, AverageBlurOfATwoByTwoPattern) {
  const uint8_t values[4] = {51, 204, 153, 102};  // (0,0) (1,0) (0,1) (1,1)
  Texture pattern{"g_texSampler", 2, 2, {}};
  for (uint8_t v : values) pattern.rgba.insert(pattern.rgba.end(), {v, 0, 0, 255});
  Draw(16, {pattern}, {{"screenWidthHeight", {2, 2, 0.5f, 0.5f}}}, 2, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      const float c = values[y * 2 + x] / 255.0f;
      float sum = 0, weights = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int sx = std::min(std::max(x + dx, 0), 1), sy = std::min(std::max(y + dy, 0), 1);
          const float q = values[sy * 2 + sx] / 255.0f;
          const float w = expf(-(q - c) * (q - c) * 50.0f);
          sum += w * q;
          weights += w;
        }
      }
      const float r = sum / weights;
      EXPECT_TRUE(FxNear(egl_test::ReadPixel(x, y), {r, r, r, 1}, 1)) << x << "," << y;
    }
  }
}

// The bloom prefilter of one texel: 13-tap or 4-tap downsample of a flat
// input, then the soft threshold; with both source flags off the plain
// downsample without threshold.
TEST_F(BuiltinEffectsTest, BloomPrefilterOfOneTexel) {
  const float rgb[3] = {230 / 255.0f, 128 / 255.0f, 64 / 255.0f};
  // Threshold 0.5, knee 0.2: (threshold, threshold - knee, 2 knee, 0.25 / knee).
  const std::vector<float> threshold = {0.5f, 0.3f, 0.4f, 1.25f};
  const float b = rgb[0];
  float q = std::min(std::max(b - threshold[1], 0.0f), threshold[2]);
  q = threshold[3] * q * q;
  const float k = std::max(q, b - threshold[0]) / b;
  const struct {
    uint32_t index;
    float scene_flag;
    std::vector<float> want;
  } cases[] = {
      {10, 1, {rgb[0] * k, rgb[1] * k, rgb[2] * k, k}},
      {11, 1, {rgb[0] * k, rgb[1] * k, rgb[2] * k, k}},
      {10, 0, {rgb[0], rgb[1], rgb[2], 1}},
      {11, 0, {rgb[0], rgb[1], rgb[2], 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(BuiltinTableName(c.index)) + (c.scene_flag > 0 ? " prefilter" : " plain"));
    Draw(c.index,
         {FxFlat("g_texSceneBloom", {230, 128, 64, 255}, 1, 1), FxFlat("g_texCustomBloom", {0, 0, 0, 0}, 1, 1)},
         {{"g_hasSceneColor", {c.scene_flag}},
          {"g_hasCustomBloom", {0}},
          {"g_threshold", threshold},
          {"g_BloomSettings", {1.0f / 16, 1.0f / 16, 1, 1}},
          {"g_hdr2hdr", {1}}});
    EXPECT_TRUE(FxNear(egl_test::ReadPixel(4, 4), c.want, 1));
  }
}

// Flat inputs through the composite and the end-of-chain filters: the
// composite with every flag off clamps and keeps alpha, FXAA exits early
// with the input, EASU returns the centre sample squared, RCAS the square
// root.
TEST_F(BuiltinEffectsTest, FlatInputsThroughCompositeAndEndOfChainFilters) {
  const std::vector<uint8_t> texel = {51, 102, 204, 128};
  const float c[4] = {51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 128 / 255.0f};
  const float inv = 1.0f / kFxSize;
  const std::vector<float> off = {0, 0, 0, 0};
  const struct {
    uint32_t index;
    const char* sampler;
    std::vector<Uniform> uniforms;
    std::vector<float> want;
  } cases[] = {
      {3,
       "g_texSceneColor",
       {{"g_uberParam", off}, {"g_uberBakerParam", off}, {"g_ditheringEnable", {0}}},
       {c[0], c[1], c[2], c[3]}},
      {4, "g_texSceneColor", {{"g_uberParam", off}}, {c[0], c[1], c[2], c[3]}},
      {5, "g_texSceneColor", {{"g_uberParam", off}, {"g_uberBakerParam", off}}, {c[0], c[1], c[2], c[3]}},
      {8,
       "g_texSampler1",
       {{"fxaaQualityRcpFrame", {inv, inv}},
        {"fxaaQualitySubpix", {0.75f}},
        {"fxaaQualityEdgeThreshold", {0.166f}},
        {"fxaaQualityEdgeThresholdMin", {0.0833f}}},
       {c[0], c[1], c[2], c[3]}},
      {35,
       "InputSampler",
       {{"con0", {1, 1, 0, 0}}, {"con1", {inv, inv, inv, -inv}}},
       {c[0] * c[0], c[1] * c[1], c[2] * c[2], 1}},
      {36, "InputSampler", {}, {sqrtf(c[0]), sqrtf(c[1]), sqrtf(c[2]), 1}},
  };
  // RCAS over black and white, where a lobe candidate divides by 0.
  for (uint8_t v : {0, 255}) {
    SCOPED_TRACE(v);
    Draw(36, {FxFlat("InputSampler", {v, v, v, 255})}, {});
    EXPECT_TRUE(FxNear(egl_test::ReadPixel(7, 9), {v / 255.0f, v / 255.0f, v / 255.0f, 1}, 1));
  }
  for (const auto& k : cases) {
    SCOPED_TRACE(BuiltinTableName(k.index));
    Draw(k.index, {FxFlat(k.sampler, texel)}, k.uniforms);
    EXPECT_TRUE(FxNear(egl_test::ReadPixel(7, 9), k.want, 1));
    EXPECT_TRUE(FxNear(egl_test::ReadPixel(0, kFxSize - 1), k.want, 1));
  }
}

// FXAA across a hard vertical edge blends the pixels next to it and leaves
// pixels away from it alone.
TEST_F(BuiltinEffectsTest, FxaaSoftensAHardEdgeOnly) {
  Texture edge{"g_texSampler1", kFxSize, kFxSize, {}};
  for (int y = 0; y < kFxSize; ++y) {
    for (int x = 0; x < kFxSize; ++x) {
      const uint8_t v = x < kFxSize / 2 ? 0 : 255;
      edge.rgba.insert(edge.rgba.end(), {v, v, v, 255});
    }
  }
  const float inv = 1.0f / kFxSize;
  filter_ = GL_LINEAR;  // the edge search reads between texels
  Draw(8, {edge},
       {{"fxaaQualityRcpFrame", {inv, inv}},
        {"fxaaQualitySubpix", {0.75f}},
        {"fxaaQualityEdgeThreshold", {0.166f}},
        {"fxaaQualityEdgeThresholdMin", {0.0833f}}});
  EXPECT_EQ(egl_test::ReadPixel(2, 8), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(egl_test::ReadPixel(kFxSize - 3, 8), (std::vector<int>{255, 255, 255, 255}));
  const int left = egl_test::ReadPixel(kFxSize / 2 - 1, 8)[1];
  const int right = egl_test::ReadPixel(kFxSize / 2, 8)[1];
  EXPECT_GT(left, 0);
  EXPECT_LT(right, 255);
}

// Both bakers with neutral settings write the strip colour of each texel:
// the low-dynamic-range baker (brightness factor 1, and a hue shift of a
// whole turn changes nothing) and the custom baker from sRGB input.
TEST_F(BuiltinEffectsTest, NeutralBakersWriteTheStripColour) {
  // A strip of 4 slices of 4 x 4 texels over 16 x 4 pixels.
  const std::vector<float> lut = {4.0f, 0.5f / 16, 0.5f / 4, 4.0f / 3.0f};
  const std::vector<float> one = {1, 1, 1, 1};
  const struct {
    uint32_t index;
    const char* hue_sat_con;
    std::vector<float> hue_sat_con_value;
    std::vector<float> params;
  } cases[] = {
      {6, "g_HueSatCon", {0, 1, 1, 0}, {0, 0, 1, 0}},
      {6, "g_HueSatCon", {1, 1, 1, 0}, {0, 0, 1, 0}},
      {7, "g_HueSatConVal", {0, 1, 1, 1}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(BuiltinTableName(c.index)) + " hue " + std::to_string(c.hue_sat_con_value[0]));
    Draw(c.index, {},
         {{"g_Lut2DParams", lut},
          {"g_Params", c.params},
          {"g_ColorBalance", one},
          {"g_ColorFilter", one},
          {c.hue_sat_con, c.hue_sat_con_value},
          {"g_ChannelMixerRed", {1, 0, 0, 0}},
          {"g_ChannelMixerGreen", {0, 1, 0, 0}},
          {"g_ChannelMixerBlue", {0, 0, 1, 0}},
          {"g_Lift", {0, 0, 0, 0}},
          {"g_InvGamma", one},
          {"g_Gain", one}},
         16, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 16; ++x) {
        const float tx = (x + 0.5f) / 16 - lut[1], ty = (y + 0.5f) / 4 - lut[2];
        const float r = tx * lut[0] - floorf(tx * lut[0]);
        const float b = tx - r / lut[0];
        EXPECT_TRUE(FxNear(egl_test::ReadPixel(x, y), {r * lut[3], ty * lut[3], b * lut[3], 1}, 3)) << x << "," << y;
      }
    }
  }
}

// Recombine with empty blurred layers over an in-focus mask gives the sharp
// scene back, and always writes alpha 0.
TEST_F(BuiltinEffectsTest, DepthOfFieldRecombinePassesFocusThrough) {
  Draw(39,
       {FxFlat("g_texSampler1", {200, 100, 50, 255}), FxFlat("g_texSampler2", {128, 128, 128, 255}),
        FxFlat("g_texSampler3", {0, 0, 0, 0}), FxFlat("g_texSampler4", {0, 0, 0, 0})},
       {{"dofFocalParam", {10, 2, 5, 5}}, {"dofFocalScaleParam", {1, 0, 0, 0}}});
  EXPECT_TRUE(FxNear(egl_test::ReadPixel(5, 5), {200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 0}, 1));
}

// Fog read from the pipeline block: switched off it is (0, 0, 0, 1); with
// the depth fog beyond its end the premultiplied colour and the remaining
// transmittance; a pixel the pre-pass left cleared (depth 1) has no surface
// and stays unfogged.
TEST_F(BuiltinEffectsTest, FogReadsThePipelineBlock) {
  UniformBlockDesc desc;
  ASSERT_TRUE(BuiltinPipelineBlockDesc(kBuiltinFogBlockIndex, &desc));
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const struct {
    float enabled;
    float depth_enabled;
    uint8_t depth;  // the pre-pass depth's high byte
    std::vector<float> want;
  } cases[] = {
      {0, 1, 254, {0, 0, 0, 1}},
      {1, 0, 254, {0, 0, 0, 1}},  // depth and height both off: amount 0
      {1, 1, 254, {0.8f * 0.5f, 0.4f * 0.5f, 0.2f * 0.5f, 0.5f}},
      {1, 1, 255, {0, 0, 0, 1}},  // cleared depth: nothing to fog
  };
  for (const auto& c : cases) {
    std::vector<float> block((desc.size + 15) / 16 * 4, 0.0f);
    block[0] = 0.8f, block[1] = 0.4f, block[2] = 0.2f, block[3] = c.enabled;  // fog_color_enabled
    block[32 / 4] = c.depth_enabled;
    block[36 / 4] = 0.0f;   // begin
    block[40 / 4] = 0.25f;  // end
    block[44 / 4] = 0.5f;   // density
    block[48 / 4] = 1.0f;   // curve
    BindBlock(34, "PipelineFogParam", block);
    // Depth 254/255 everywhere: view position (x, y, 0.996) with the
    // identity inverse projection, far beyond the fog's end.
    Draw(34, {FxFlat("g_preZTexture", {0, 0, c.depth, 255})},
         {{"light_direction_attenuation", {0, 0, 1, 0}},
          {"inv_projection_matrix", std::vector<float>(identity, identity + 16)},
          {"camera_matrix", std::vector<float>(identity, identity + 16)}});
    EXPECT_TRUE(FxNear(egl_test::ReadPixel(6, 6), c.want, 1))
        << c.enabled << " " << c.depth_enabled << " " << static_cast<int>(c.depth);
  }
}

// Screen-space shadow over a scene at depth 0.5 (view z = 0.5 with the
// identity inverse projection), cascade 1 mapping the screen onto the
// shadow map: beyond the last split or outside the valid area every variant
// is lit; without blockers the searching filters are lit; PCF against a map
// whose left half is nearer shadows the left half.
TEST_F(BuiltinEffectsTest, ScreenSpaceShadowCases) {
  const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // View (x, y) in -1..1 to map (x, y) in 0..1, z kept.
  const float to_map[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
  auto block_of = [&](float last_split, std::vector<float> clamp) {
    std::vector<float> b(352 / 4, 0.0f);
    memcpy(&b[0], clamp.data(), 16);
    const float split[4] = {100, 200, 300, last_split};
    memcpy(&b[32 / 4], split, 16);
    b[48 / 4] = 1.0f / kFxSize, b[52 / 4] = 1.0f / kFxSize;   // pixel size
    b[64 / 4 + 1] = 2, b[64 / 4 + 2] = 1, b[64 / 4 + 3] = 4;  // pcssParam y, z, w
    const int32_t one[2] = {1, 0};
    memcpy(&b[80 / 4], one, 8);
    for (int m = 0; m < 4; ++m) memcpy(&b[(96 + 64 * m) / 4], to_map, 64);
    return b;
  };
  const std::vector<float> valid = {0, 0, 1, 1};
  const std::vector<uint8_t> scene = {0, 0, 128, 255};
  const struct {
    const char* what;
    std::vector<float> block;
    std::vector<uint32_t> techniques;
  } cases[] = {
      {"beyond the last split", block_of(0.25f, valid), {25, 26, 27, 28, 29, 30, 31, 32, 33}},
      {"outside the valid area", block_of(10, {5, 5, 1, 1}), {25, 26, 27, 28, 29, 30, 31, 32, 33}},
      {"no blocker", block_of(10, valid), {28, 29, 30, 31, 32, 33}},
  };
  for (const auto& c : cases) {
    for (uint32_t index : c.techniques) {
      SCOPED_TRACE(std::string(c.what) + " " + BuiltinTableName(index));
      BindBlock(index, "PipelineDirectLightShadow", c.block);
      std::vector<FxTexture> textures;
      if (index >= 28) textures.push_back(FxFlat("g_depthTexture", {255, 255, 255, 255}));
      FxTexture compare = FxFlat("g_depthTexture_s", {255, 0, 0, 255});
      compare.depth = true;
      textures.push_back(compare);
      textures.push_back(FxFlat("g_preZTexture", scene));
      Draw(index, textures, {{"inv_projection_matrix", identity}, {"u_distanceParam", {100, 200, 0, 0}}});
      EXPECT_TRUE(FxNear(egl_test::ReadPixel(4, 8), {1, 1, 1, 1}, 1));
    }
  }

  // PCF: the left half of the map at depth 0.25 occludes the scene at 0.5.
  FxTexture half = FxFlat("g_depthTexture_s", {255, 0, 0, 255});
  half.depth = true;
  for (int y = 0; y < kFxSize; ++y) {
    for (int x = 0; x < kFxSize / 2; ++x) half.rgba[(y * kFxSize + x) * 4] = 64;
  }
  for (uint32_t index : {25u, 26u, 27u}) {
    SCOPED_TRACE(BuiltinTableName(index));
    BindBlock(index, "PipelineDirectLightShadow", block_of(10, valid));
    Draw(index, {half, FxFlat("g_preZTexture", scene)},
         {{"inv_projection_matrix", identity}, {"u_distanceParam", {100, 200, 0, 0}}});
    EXPECT_TRUE(FxNear(egl_test::ReadPixel(2, 8), {0, 0, 0, 1}, 1));
    EXPECT_TRUE(FxNear(egl_test::ReadPixel(kFxSize - 3, 8), {1, 1, 1, 1}, 1));
    // Fading out from distance 0.25 to 0.25 + 0.001: fully lit at 0.5.
    Draw(index, {half, FxFlat("g_preZTexture", scene)},
         {{"inv_projection_matrix", identity}, {"u_distanceParam", {0.25f, 0.25f, 0, 0}}});
    EXPECT_TRUE(FxNear(egl_test::ReadPixel(2, 8), {1, 1, 1, 1}, 1));
  }
}

// Occlusion: the disk algorithm leaves pixels without depth white; the
// hemisphere algorithm over a flat plane facing the camera finds nothing and
// keeps the encoded normal in gba.
TEST_F(BuiltinEffectsTest, AmbientOcclusionCases) {
  const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (uint32_t index : {13u, 14u, 15u}) {
    SCOPED_TRACE(BuiltinTableName(index));
    Draw(index, {FxFlat("g_texSampler1", {128, 128, 255, 255}), FxFlat("g_texSampler2", {0, 0, 128, 0})},
         {{"screenWidthHeight", {16, 16, 1.0f / 16, 1.0f / 16}},
          {"invProjectionMatrix", identity},
          {"ssaoRadiusStrengthPower", {4, 1, 1, 1}},
          {"ssaoParams", {0, 1, 1, 1}}});
    EXPECT_TRUE(FxNear(egl_test::ReadPixel(8, 8), {1, 1, 1, 1}, 0));
  }
  for (uint32_t index : {19u, 20u, 21u}) {
    SCOPED_TRACE(BuiltinTableName(index));
    Draw(index, {FxFlat("g_texSampler1", {128, 128, 255, 255}), FxFlat("g_texSampler2", {0, 0, 128, 255})},
         {{"paramsSSAO", {1, 0.1f, 1, 1}},
          {"projectionMatrix", identity},
          {"bufferParam", {0, 0, 0, 0.5f}},
          {"sourceSize", {16, 16, 1, 0}}});
    EXPECT_TRUE(FxNear(egl_test::ReadPixel(8, 8), {0, 128 / 255.0f, 128 / 255.0f, 1}, 1));
  }
}

// The colour blurs with alpha: gauss over a transparent neighbourhood is
// transparent black; high fading picks its weight row by the largest alpha
// (0.35 with splits 0.5, 0.4, 0.3, 0.2: row 6 4 4 1 1 / 16) and returns the
// centre above the first split.
TEST_F(BuiltinEffectsTest, ColourBlursWithAlpha) {
  Draw(41, {FxFlat("g_texSampler1", {200, 100, 50, 0})}, {{"sampleStep", {1.0f / 16, 1.0f / 16, 0, 0}}});
  EXPECT_EQ(egl_test::ReadPixel(8, 8), (std::vector<int>{0, 0, 0, 0}));

  for (uint8_t alpha : {89, 153}) {  // 0.35, 0.6
    SCOPED_TRACE(alpha);
    FxTexture impulse = FxFlat("g_texSampler1", {0, 0, 0, alpha}, kFxSize, 1);
    impulse.rgba[8 * 4] = 255;
    Draw(40, {impulse}, {{"sampleStep", {1.0f / kFxSize, 0, 0, 0}}, {"split", {0.5f, 0.4f, 0.3f, 0.2f}}});
    const float rows[2][4] = {{6 / 16.0f, 4 / 16.0f, 1 / 16.0f, 0}, {1, 0, 0, 0}};
    const float* want = rows[alpha == 89 ? 0 : 1];
    for (int d = 0; d < 4; ++d) {
      EXPECT_TRUE(FxNear(egl_test::ReadPixel(8 + d, 0), {want[d], 0, 0, alpha / 255.0f}, 1)) << d;
      EXPECT_TRUE(FxNear(egl_test::ReadPixel(8 - d, 0), {want[d], 0, 0, alpha / 255.0f}, 1)) << -d;
    }
  }
}

// Dithering: a noise texel of 0.5 adds nothing, one of 1.0 adds 1/255.
TEST_F(BuiltinEffectsTest, CompositeDithering) {
  const std::vector<float> off = {0, 0, 0, 0};
  for (uint8_t noise : {128, 255}) {
    SCOPED_TRACE(noise);
    Draw(3,
         {FxFlat("g_texSceneColor", {51, 51, 51, 255}), FxFlat("g_texBloom", {0, 0, 0, 0}),
          FxFlat("g_texSamplerLut", {0, 0, 0, 0}), FxFlat("g_texSamplerLutBaker", {0, 0, 0, 0}),
          FxFlat("g_texBlueNoise", {noise, 0, 0, 255})},
         {{"g_uberParam", off},
          {"g_uberBakerParam", off},
          {"g_ditheringEnable", {1}},
          {"g_ditheringCoords", {1, 1, 0, 0}}});
    const int want = noise == 255 ? 52 : 51;
    EXPECT_EQ(egl_test::ReadPixel(5, 5), (std::vector<int>{want, want, want, 255}));
  }
}

// --- light culling ------------------------------------------------------------------------------

struct FxLight {
  float x, y, z, radius;
};

// The culling program of a text (0 when the context has no compute).
GLuint FxCullingProgram(const char* text, std::string* log) {
  const GLuint cs = FxCompile(GL_COMPUTE_SHADER, text, log);
  if (cs == 0) return 0;
  const GLuint program = FxLink({cs}, log);
  glDeleteShader(cs);
  return program;
}

// Two clusters side by side (x), one row, one depth slice from z = 10 down
// to z = 1 (boundaries run from far to near) under a 90-degree frustum with its centre at (0.5, 0.5): cluster 0
// covers x <= 0, cluster 1 x >= 0. Returns both clusters' lists.
std::vector<int> FxRunCulling(GLuint program, const std::vector<FxLight>& lights, uint32_t max_lights) {
  std::vector<uint8_t> records(std::max<size_t>(lights.size(), 1) * 80, 0);
  for (size_t i = 0; i < lights.size(); ++i) {
    const float pos[4] = {lights[i].x, lights[i].y, lights[i].z, 1.0f / lights[i].radius};
    memcpy(&records[i * 80], pos, sizeof pos);
  }
  std::vector<int32_t> indices(2 * max_lights, 7777);
  uint8_t cluster[88] = {0};
  const uint32_t sizes[3] = {2, 1, 1};
  memcpy(cluster, sizes, sizeof sizes);
  const float divide[10] = {10, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  memcpy(cluster + 12, divide, sizeof divide);
  const uint32_t counts[2] = {max_lights, static_cast<uint32_t>(lights.size())};
  memcpy(cluster + 52, counts, sizeof counts);
  const float frustum[4] = {1.0f, 1.0f, 1.0f, 100.0f};  // tan half fovy, tan half fovy x aspect, near, far
  memcpy(cluster + 60, frustum, sizeof frustum);
  const float centre[2] = {0.5f, 0.5f};
  memcpy(cluster + 80, centre, sizeof centre);

  GLuint buffers[3] = {0, 0, 0};
  glGenBuffers(3, buffers);
  const void* data[3] = {records.data(), indices.data(), cluster};
  const GLsizeiptr sizes_bytes[3] = {static_cast<GLsizeiptr>(records.size()),
                                     static_cast<GLsizeiptr>(indices.size() * 4), 88};
  for (GLuint b = 0; b < 3; ++b) {
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[b]);
    glBufferData(GL_SHADER_STORAGE_BUFFER, sizes_bytes[b], data[b], GL_DYNAMIC_COPY);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, b, buffers[b]);
  }
  glUseProgram(program);
  glDispatchCompute(2, 1, 1);
  glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffers[1]);
  const void* mapped = glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, sizes_bytes[1], GL_MAP_READ_BIT);
  if (mapped != nullptr) memcpy(indices.data(), mapped, static_cast<size_t>(sizes_bytes[1]));
  glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
  glUseProgram(0);
  glDeleteBuffers(3, buffers);
  return indices;
}

// The numbers of one cluster's list, sorted, and how many -1 entries follow.
std::vector<int> FxClusterList(const std::vector<int>& all, uint32_t cluster, uint32_t max_lights, int* empty) {
  std::vector<int> list;
  *empty = 0;
  for (uint32_t k = 0; k < max_lights; ++k) {
    const int v = all[cluster * max_lights + k];
    if (v == -1) {
      ++*empty;
    } else {
      EXPECT_EQ(*empty, 0) << "a number after an empty entry";
      list.push_back(v);
    }
  }
  std::sort(list.begin(), list.end());
  return list;
}

TEST_F(BuiltinEffectsTest, CullingPassDescriptorAndBufferLayouts) {
  ASSERT_NE(kBuiltinLightCullingPass, nullptr);
  const GeneratedComputeDesc& pass = *kBuiltinLightCullingPass;
  EXPECT_STREQ(pass.name, "COMP_FP_CULLING_LIGHT");
  EXPECT_STREQ(pass.stage->name, "VITREL_FP_CULLING_LIGHT_COMP");
  EXPECT_EQ(pass.work_group_size[0], 128u);
  EXPECT_EQ(pass.work_group_size[1], 1u);
  EXPECT_EQ(pass.work_group_size[2], 1u);
  if (egl_.es_minor_version() < 1) GTEST_SKIP() << "no compute on this context";

  const char* texts[2] = {pass.stage->text_level3, pass.stage->text_level2};
  for (const char* text : texts) {
    ASSERT_NE(text, nullptr);
    std::string log;
    const GLuint program = FxCullingProgram(text, &log);
    ASSERT_NE(program, 0u) << log;
    GLint group[3] = {0, 0, 0};
    glGetProgramiv(program, GL_COMPUTE_WORK_GROUP_SIZE, group);
    EXPECT_EQ(group[0], 128);
    EXPECT_EQ(group[1], 1);
    EXPECT_EQ(group[2], 1);
    // Each storage member names its block and binding.
    for (uint32_t m = 0; m < pass.stage->params.count; ++m) {
      const GeneratedParamMember& member = pass.stage->params.members[m];
      SCOPED_TRACE(member.block_name);
      EXPECT_EQ(member.type, static_cast<uint32_t>(kShaderParamBuffer));
      const GLuint block = glGetProgramResourceIndex(program, GL_SHADER_STORAGE_BLOCK, member.block_name);
      ASSERT_NE(block, GL_INVALID_INDEX);
      const GLenum props[2] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE};
      GLint values[2] = {-1, -1};
      glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, block, 2, props, 2, nullptr, values);
      EXPECT_EQ(values[0], member.binding);
      EXPECT_LE(member.offset, values[1]) << "least size within what GL reads";
    }
    // std430: 80-byte light records, the cluster record as the buffer owner
    // writes it.
    const struct {
      const char* name;
      GLint offset;
    } variables[] = {
        {"GlobalLightsInfo.fp_global_lights[0].fp_light_pos_inv_radius", 0},
        {"GlobalLightsInfo.fp_global_lights[0].fp_light_mask", 64},
        {"GlobalLightsInfo.fp_global_lights[0].fp_ligth_state", 72},
        {"ClusterInfo.fp_z_divide_array[0]", 12},
        {"ClusterInfo.fp_cluster_max_light_num", 52},
        {"ClusterInfo.fp_cluster_global_light_num", 56},
        {"ClusterInfo.fp_cluster_tan_half_fovy", 60},
        {"ClusterInfo.fp_cluster_z_far", 72},
        {"ClusterInfo.fp_cluster_projection_center", 80},
    };
    for (const auto& v : variables) {
      const GLuint index = glGetProgramResourceIndex(program, GL_BUFFER_VARIABLE, v.name);
      ASSERT_NE(index, GL_INVALID_INDEX) << v.name;
      const GLenum props[2] = {GL_OFFSET, GL_TOP_LEVEL_ARRAY_STRIDE};
      GLint values[2] = {-1, -1};
      glGetProgramResourceiv(program, GL_BUFFER_VARIABLE, index, 2, props, 2, nullptr, values);
      EXPECT_EQ(values[0], v.offset) << v.name;
      if (strstr(v.name, "fp_global_lights") != nullptr) {
        EXPECT_EQ(values[1], 80) << v.name;
      }
    }
    glDeleteProgram(program);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// 130 lights, the first 128 out of range except two: the second batch
// (threads 0 and 1, k = 1) is culled too; a sphere touching the shared side
// plane counts in both clusters; lights inside the depth slice are found.
TEST_F(BuiltinEffectsTest, CullingPassAssignsLightsToClusters) {
  if (egl_.es_minor_version() < 1) GTEST_SKIP() << "no compute on this context";
  for (const char* text :
       {kBuiltinLightCullingPass->stage->text_level3, kBuiltinLightCullingPass->stage->text_level2}) {
    std::string log;
    const GLuint program = FxCullingProgram(text, &log);
    ASSERT_NE(program, 0u) << log;
    std::vector<FxLight> lights(130, FxLight{0, 0, 50, 1});  // beyond the slice's far boundary
    lights[0] = {0.5f, 0, 5, 0.5f};                          // touches x = 0: both clusters
    lights[1] = {0.625f, 0, 5, 0.5f};                        // clear of x = 0: cluster 1 only
    lights[2] = {-2, 0, 0.5f, 0.25f};                        // in front of the near boundary
    lights[128] = {-2, 0, 5, 0.125f};                        // cluster 0, second batch
    lights[129] = {-1, 1, 9, 0.125f};                        // cluster 0, second batch
    const uint32_t max_lights = 8;
    const std::vector<int> all = FxRunCulling(program, lights, max_lights);
    int empty = 0;
    EXPECT_EQ(FxClusterList(all, 0, max_lights, &empty), (std::vector<int>{0, 128, 129}));
    EXPECT_EQ(empty, 5);
    EXPECT_EQ(FxClusterList(all, 1, max_lights, &empty), (std::vector<int>{0, 1}));
    EXPECT_EQ(empty, 6);

    // No lights: every entry -1.
    const std::vector<int> none = FxRunCulling(program, {}, 4);
    EXPECT_EQ(none, std::vector<int>(8, -1));
    glDeleteProgram(program);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// More lights than a cluster holds: exactly max numbers, distinct, no -1
// left; the other cluster stays empty.
TEST_F(BuiltinEffectsTest, CullingPassDropsLightsBeyondCapacity) {
  if (egl_.es_minor_version() < 1) GTEST_SKIP() << "no compute on this context";
  std::string log;
  const GLuint program = FxCullingProgram(kBuiltinLightCullingPass->stage->text_level3, &log);
  ASSERT_NE(program, 0u) << log;
  std::vector<FxLight> lights;
  for (int i = 0; i < 20; ++i) lights.push_back({-2.0f - 0.05f * i, 0, 5, 0.125f});
  const std::vector<int> all = FxRunCulling(program, lights, 4);
  int empty = 0;
  const std::vector<int> list = FxClusterList(all, 0, 4, &empty);
  EXPECT_EQ(empty, 0);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(std::set<int>(list.begin(), list.end()).size(), 4u);
  for (int v : list) {
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 20);
  }
  FxClusterList(all, 1, 4, &empty);
  EXPECT_EQ(empty, 4);
  glDeleteProgram(program);
}

}  // namespace
}  // namespace vitrel
