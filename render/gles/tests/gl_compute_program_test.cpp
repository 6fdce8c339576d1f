// Compute programs on a real (Mesa) OpenGL ES 3.1+ context: link results and
// reports, the binding tables learned at link time, memory accounting, and
// dispatches whose storage-buffer output is read back.
#include "render/gles/gl_compute_program.h"

#include <GLES3/gl32.h>
#include <string.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_buffer.h"
#include "render/gles/gl_shader.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/gpu_buffer.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

// Writes index + uAdd into four ints of the storage buffer at binding 1.
// The two uniform blocks and the two samplers only need to stay active.
const char kCpSource[] =
    "#version 310 es\n"
    "layout(local_size_x = 4) in;\n"
    "layout(std430, binding = 1) buffer OutBuf { int values[]; } outBuf;\n"
    "uniform int uAdd;\n"
    "uniform BlockA { int a; } blockA;\n"
    "uniform BlockB { int b; } blockB;\n"
    "uniform highp sampler2D uTex;\n"
    "uniform highp sampler2D uTex2;\n"
    "void main() {\n"
    "  uint i = gl_GlobalInvocationID.x;\n"
    "  int extra = 0;\n"
    "  if (texelFetch(uTex, ivec2(0), 0).r > 2.0) extra += blockA.a;\n"
    "  if (texelFetch(uTex2, ivec2(0), 0).r > 2.0) extra += blockB.b;\n"
    "  outBuf.values[i] = int(i) + uAdd + extra;\n"
    "}\n";

// Compiles, but the called function is never defined: the link fails.
const char kCpUnlinkable[] =
    "#version 310 es\n"
    "layout(local_size_x = 1) in;\n"
    "layout(std430, binding = 0) buffer B { int v; } b;\n"
    "int undefinedHelper();\n"
    "void main() { b.v = undefinedHelper(); }\n";

const char kCpBroken[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() { nope }\n";

// Members of the stage's own table, in order.
enum { kCpMemOut, kCpMemMissingBlock, kCpMemBlockA, kCpMemAdd, kCpMemBlockB, kCpMemNotThere };

class GlComputeProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, 8, &rs_));
    if (egl_.es_major_version() == 3 && egl_.es_minor_version() < 1) GTEST_SKIP() << "no ES 3.1 context";
    rs_->GetErrorRecord().Clear();
  }
  void TearDown() override {
    if (!rs_) return;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    rs_->Destroy();
    rs_.Reset();
  }

  int32_t ComputeBytes() { return rs_->GetParameter().m_shaderBytes[4].load(); }

  SmartPtr<ComputeShader> Stage(const char* source, const char* name = "CS") {
    return SmartPtr<ComputeShader>::Adopt(
        rs_->CreateComputeShader(source, static_cast<uint32_t>(strlen(source)), SCT_HLSL, name));
  }

  // The full stage with its table: a storage block needing 16 bytes, a
  // uniform block the program lacks, two blocks it has, a plain int and a
  // plain uniform it lacks; three texture slots, the middle one absent.
  SmartPtr<ComputeShader> DescribedStage() {
    SmartPtr<ComputeShader> cs = Stage(kCpSource);
    if (!cs) return cs;
    ShaderParamBlock own("CS_PARA", kShaderSetOwn);
    own.Resize(6);
    const struct {
      int32_t type;
      const char* name;
      int32_t offset;
      int32_t binding;
    } members[6] = {{kShaderParamBuffer, "OutBuf", 16, 1}, {kShaderParamTexture, "NoSuchBlock", 0, 0},
                    {kShaderParamTexture, "BlockA", 0, 0}, {kShaderParamInt, "uAdd", 0, 0},
                    {kShaderParamTexture, "BlockB", 0, 0}, {kShaderParamVec4, "uNotThere", 0, 0}};
    for (int i = 0; i < 6; ++i) {
      own.members[i].type = members[i].type;
      own.members[i].name = members[i].name;
      own.members[i].array_count = 1;
      own.members[i].offset = members[i].offset;
      own.members[i].binding = members[i].binding;
    }
    EXPECT_TRUE(cs->AddParameterBlock(own));
    ShaderTextureTable textures("CS_TEX", kShaderSetOwn);
    textures.entries.push_back({"uTex", "", 0, 0});
    textures.entries.push_back({"uAbsent", "", 1, 0});
    textures.entries.push_back({"uTex2", "", 2, 1});
    EXPECT_TRUE(cs->AddTextureSlots(textures));
    return cs;
  }

  SmartPtr<ComputeProgram> Program(ComputeShader* cs) {
    return SmartPtr<ComputeProgram>::Adopt(rs_->CreateComputeProgram(cs));
  }

  SmartPtr<StorageBuffer> Storage(uint32_t size) {
    SmartPtr<StorageBuffer> sb = SmartPtr<StorageBuffer>::Adopt(rs_->CreateStorageBuffer());
    StorageBufferDesc desc;
    desc.size = size;
    desc.view_flags = 0;
    EXPECT_EQ(sb->Create(desc, nullptr), 0);
    const std::vector<int32_t> fill(size / 4, -1);
    EXPECT_EQ(sb->Write(0, fill.data(), size), 0);
    return sb;
  }

  // Makes `program` current, applies it and runs one group of four.
  void Dispatch(OGLComputeProgram* program, bool force) {
    glUseProgram(program->GetProgramName());
    program->Apply(force);
    rs_->GetExtFunctions().glDispatchCompute(1, 1, 1);
    rs_->GetExtFunctions().glMemoryBarrier(GL_ALL_BARRIER_BITS);
  }

  std::vector<int32_t> ReadInts(StorageBuffer* sb, size_t count) {
    std::vector<int32_t> out(count, 0x7EEEEEEE);
    const GLuint name = static_cast<OGLStorageBuffer*>(sb)->GetGLName();
    rs_->Buffers().Bind(GL_SHADER_STORAGE_BUFFER, name);
    void* p = glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(count * 4), GL_MAP_READ_BIT);
    EXPECT_NE(p, nullptr);
    if (p != nullptr) memcpy(out.data(), p, count * 4);
    glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    return out;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
};

TEST_F(GlComputeProgramTest, InputAndLinkFailuresAreReported) {
  egl_test::LogCollector log;
  OGLComputeProgram empty(rs_.Get());
  EXPECT_EQ(empty.Create(nullptr), kShaderProgramInvalidInput);
  EXPECT_EQ(rs_->GetLastErrorCode(), kShaderProgramInvalidInput);
  EXPECT_EQ(rs_->GetErrorRecord().GetMessage(), "OGL Computer Program input unvalid");
  // A stage that never compiled is no valid input either.
  OGLComputeShader uncompiled(rs_.Get());
  EXPECT_EQ(empty.Create(&uncompiled), kShaderProgramInvalidInput);
  EXPECT_FALSE(empty.IsValid());

  // The factories give null for both kinds of failure; the error record
  // keeps the stage's compile code and the program's link code.
  EXPECT_FALSE(Stage(kCpBroken, "BadCS"));
  EXPECT_EQ(rs_->GetLastErrorCode(), kComputeShaderCompileFailed);
  EXPECT_FALSE(Program(nullptr));
  EXPECT_EQ(rs_->GetLastErrorCode(), kShaderProgramInvalidInput);

  SmartPtr<ComputeShader> unlinkable = Stage(kCpUnlinkable, "LinkCS");
  ASSERT_TRUE(unlinkable);
  const int32_t source_bytes = ComputeBytes();
  OGLComputeProgram failing(rs_.Get());
  EXPECT_EQ(failing.Create(unlinkable.Get()), kShaderProgramLinkFailed);
  EXPECT_FALSE(failing.IsValid());
  EXPECT_EQ(rs_->GetLastErrorCode(), kShaderProgramLinkFailed);
  const std::string message = rs_->GetErrorRecord().GetMessage();
  EXPECT_EQ(message.rfind("OGL Computer ShaderProgram error = ", 0), 0u) << message;
  EXPECT_GE(message.size(), strlen(", cs:LinkCS"));
  EXPECT_EQ(message.substr(message.size() - strlen(", cs:LinkCS")), ", cs:LinkCS");
  EXPECT_EQ(log.Count("OGL Computer ShaderProgram error = "), 1);
  // A failed link holds nothing and counts nothing.
  EXPECT_EQ(static_cast<OGLComputeShader*>(unlinkable.Get())->GetLinkedProgramCount(), 0u);
  EXPECT_EQ(unlinkable->GetRefCount(), kRefCountBias);
  EXPECT_EQ(ComputeBytes(), source_bytes);
  EXPECT_FALSE(Program(unlinkable.Get()));
}

TEST_F(GlComputeProgramTest, LinkLearnsBindingsOnceAndAccountsTheValueBlock) {
  SmartPtr<ComputeShader> cs = DescribedStage();
  ASSERT_TRUE(cs);
  const int32_t source_bytes = ComputeBytes();
  const int32_t value_bytes = cs->GetParameter(kShaderSetOwn)->GetDataSize();
  ASSERT_GT(value_bytes, 0);
  {
    SmartPtr<ComputeProgram> base = Program(cs.Get());
    ASSERT_TRUE(base);
    OGLComputeProgram* program = static_cast<OGLComputeProgram*>(base.Get());
    EXPECT_TRUE(program->IsValid());
    EXPECT_EQ(program->GetComputeShader(), cs.Get());
    EXPECT_EQ(static_cast<OGLComputeShader*>(cs.Get())->GetLinkedProgramCount(), 1u);
    EXPECT_EQ(ComputeBytes(), source_bytes + value_bytes);

    const OGLComputeProgram::BindingTables* t = program->GetBindingTables();
    ASSERT_NE(t, nullptr);
    const GLuint name = program->GetProgramName();
    ASSERT_EQ(t->uniform_locations.size(), 6u);
    // Storage blocks keep their declared binding; a missing uniform block
    // takes no binding, the present ones count 0, 1 in member order.
    EXPECT_EQ(t->uniform_locations[kCpMemOut], 1);
    EXPECT_EQ(t->uniform_locations[kCpMemMissingBlock], -1);
    EXPECT_EQ(t->uniform_locations[kCpMemBlockA], 0);
    EXPECT_EQ(t->uniform_locations[kCpMemBlockB], 1);
    EXPECT_EQ(t->uniform_locations[kCpMemAdd], glGetUniformLocation(name, "uAdd"));
    EXPECT_GE(t->uniform_locations[kCpMemAdd], 0);
    EXPECT_EQ(t->uniform_locations[kCpMemNotThere], -1);
    const char* blocks[2] = {"BlockA", "BlockB"};
    for (GLint expected = 0; expected < 2; ++expected) {
      GLint binding = -1;
      glGetActiveUniformBlockiv(name, glGetUniformBlockIndex(name, blocks[expected]), GL_UNIFORM_BLOCK_BINDING,
                                &binding);
      EXPECT_EQ(binding, expected) << blocks[expected];
    }
    // The absent texture slot takes no unit.
    ASSERT_EQ(t->texture_units.size(), 3u);
    EXPECT_EQ(t->texture_units[0].unit, 0);
    EXPECT_FALSE(t->texture_units[0].image);
    EXPECT_EQ(t->texture_locations[1], -1);
    EXPECT_EQ(t->texture_units[1].unit, -1);
    EXPECT_EQ(t->texture_units[2].unit, 1);
    EXPECT_TRUE(t->texture_units[2].image);

    // The first Apply sets the sampler units.
    glUseProgram(name);
    EXPECT_FALSE(program->IsAppliedOnce());
    program->Apply(false);
    EXPECT_TRUE(program->IsAppliedOnce());
    GLint unit = -1;
    glGetUniformiv(name, t->texture_locations[2], &unit);
    EXPECT_EQ(unit, 1);
    glUseProgram(0);
  }
  // Destruction returns the value block and the stage's reference.
  EXPECT_EQ(ComputeBytes(), source_bytes);
  EXPECT_EQ(static_cast<OGLComputeShader*>(cs.Get())->GetLinkedProgramCount(), 0u);
  EXPECT_EQ(cs->GetRefCount(), kRefCountBias);
}

TEST_F(GlComputeProgramTest, StageWithoutParametersLinksWithoutTables) {
  const char kPlain[] =
      "#version 310 es\n"
      "layout(local_size_x = 4) in;\n"
      "layout(std430, binding = 0) buffer B { int v[]; } b;\n"
      "void main() { b.v[gl_GlobalInvocationID.x] = 7; }\n";
  SmartPtr<ComputeShader> cs = Stage(kPlain);
  ASSERT_TRUE(cs);
  const int32_t source_bytes = ComputeBytes();
  SmartPtr<ComputeProgram> base = Program(cs.Get());
  ASSERT_TRUE(base);
  OGLComputeProgram* program = static_cast<OGLComputeProgram*>(base.Get());
  EXPECT_EQ(program->GetBindingTables(), nullptr);
  EXPECT_EQ(ComputeBytes(), source_bytes);
  EXPECT_TRUE(program->ApplyTexture(nullptr, 0, nullptr));

  // Without tables the caller binds the storage itself; the dispatch runs.
  SmartPtr<StorageBuffer> sb = Storage(16);
  rs_->GetExtFunctions().glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0,
                                          static_cast<OGLStorageBuffer*>(sb.Get())->GetGLName());
  Dispatch(program, false);
  EXPECT_TRUE(program->IsAppliedOnce());
  EXPECT_EQ(ReadInts(sb.Get(), 4), (std::vector<int32_t>{7, 7, 7, 7}));
  glUseProgram(0);
}

TEST_F(GlComputeProgramTest, DispatchWritesTheBoundStorageAndUploadsOnlyDirtyValues) {
  egl_test::LogCollector log;
  SmartPtr<ComputeShader> cs = DescribedStage();
  ASSERT_TRUE(cs);
  SmartPtr<ComputeProgram> base = Program(cs.Get());
  ASSERT_TRUE(base);
  OGLComputeProgram* program = static_cast<OGLComputeProgram*>(base.Get());
  ShaderParameter* table = cs->GetParameter(kShaderSetOwn);

  SmartPtr<StorageBuffer> out = Storage(16);
  table->SetBoundBuffer(0, out.Get());
  const int32_t five = 5;
  table->SetMember(kCpMemAdd, &five, sizeof five);
  Dispatch(program, false);
  EXPECT_EQ(ReadInts(out.Get(), 4), (std::vector<int32_t>{5, 6, 7, 8}));
  EXPECT_FALSE(table->IsDirty());

  // A value whose own flag is clear goes up only when forced, even with the
  // table marked dirty.
  const int32_t seven = 7;
  table->SetMember(kCpMemAdd, &seven, sizeof seven);
  table->ClearDirty();
  table->SetDirty(true);
  Dispatch(program, false);
  EXPECT_EQ(ReadInts(out.Get(), 4), (std::vector<int32_t>{5, 6, 7, 8}));
  table->SetDirty(true);
  Dispatch(program, true);
  EXPECT_EQ(ReadInts(out.Get(), 4), (std::vector<int32_t>{7, 8, 9, 10}));

  // A buffer below the declared minimum is logged and not bound: the
  // dispatch keeps writing the previous one.
  SmartPtr<StorageBuffer> small = Storage(8);
  table->SetBoundBuffer(0, small.Get());
  const int32_t nine = 9;
  table->SetMember(kCpMemAdd, &nine, sizeof nine);
  Dispatch(program, false);
  EXPECT_EQ(log.Count("SSBO not same [OutBuf,1] size [8,16]"), 1);
  EXPECT_EQ(ReadInts(out.Get(), 4), (std::vector<int32_t>{9, 10, 11, 12}));
  EXPECT_EQ(ReadInts(small.Get(), 2), (std::vector<int32_t>{-1, -1}));
  // Unbound uniform blocks are logged and skipped.
  EXPECT_GE(log.Count("UBO not valid [BlockA,"), 1);
  table->ReleaseBoundObjects();
  glUseProgram(0);
}

TEST_F(GlComputeProgramTest, ApplyTextureRefusesMissingTextures) {
  egl_test::LogCollector log;
  SmartPtr<ComputeShader> cs = DescribedStage();
  ASSERT_TRUE(cs);
  SmartPtr<ComputeProgram> base = Program(cs.Get());
  ASSERT_TRUE(base);
  OGLComputeProgram* program = static_cast<OGLComputeProgram*>(base.Get());
  SmartPtr<Texture> unmade = SmartPtr<Texture>::Adopt(rs_->CreateTexture());
  ASSERT_TRUE(unmade);
  struct Case {
    const char* what;
    Texture* textures[3];
    uint32_t count;
  } cases[] = {
      {"fewer textures than slots", {unmade.Get(), nullptr, unmade.Get()}, 2},
      {"null texture at a used slot", {nullptr, nullptr, nullptr}, 3},
      {"texture that is not valid", {unmade.Get(), nullptr, unmade.Get()}, 3},
  };
  for (Case& c : cases) EXPECT_FALSE(program->ApplyTexture(c.textures, c.count, nullptr)) << c.what;
  EXPECT_EQ(log.Count("Compute Pipeline Texute not valid. info:[0, 0, 0,"), 1);
}

}  // namespace
}  // namespace vitrel
