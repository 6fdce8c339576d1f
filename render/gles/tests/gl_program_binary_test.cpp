// Program binaries on a real (Mesa) OpenGL ES 3 context: a program linked on
// one render system is exported, imported by a second one (a later start)
// and loaded there without a link; damaged binaries and malformed blobs fall
// back to linking. Links are counted by wrapping glLinkProgram of this
// program.
#include <GLES3/gl32.h>
#include <dlfcn.h>
#include <string.h>

#include <memory>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_program_binary_cache.h"
#include "render/gles/gl_shader.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles3_test_context.h"

namespace {
int g_pbc_link_calls = 0;
}  // namespace

extern "C" {
void glLinkProgram(GLuint program) {
  ++g_pbc_link_calls;
  static auto real = reinterpret_cast<PFNGLLINKPROGRAMPROC>(dlsym(RTLD_NEXT, "glLinkProgram"));
  real(program);
}
}  // extern "C"

namespace vitrel {
namespace {

const char kPbcVertex[] =
    "#version 300 es\n"
    "in vec2 aPos;\n"
    "void main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
const char kPbcPixel[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform vec4 uColor;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = uColor; }\n";
// Another pixel stage: its program has another key.
const char kPbcPixelOther[] =
    "#version 300 es\n"
    "precision mediump float;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

constexpr int32_t kPbcSize = 8;

class GlProgramBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override { g_pbc_link_calls = 0; }
  void TearDown() override { Close(); }

  // Opens a fresh context and render system: one start of the engine.
  bool Start() {
    Close();
    egl_ = std::make_unique<devkit::HeadlessEgl>();
    return gl_test::OpenGles3RenderSystem(egl_.get(), kPbcSize, &rs_);
  }
  void Close() {
    // The stages go while their render system and context are there.
    vs_.Reset();
    ps_.Reset();
    if (rs_) {
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      rs_->Destroy();
      rs_.Reset();
    }
    egl_.reset();
  }

  SmartPtr<OGLShaderProgram> Program(const char* pixel) {
    vs_ = SmartPtr<VertexShader>::Adopt(
        rs_->CreateVertexShader(kPbcVertex, static_cast<uint32_t>(strlen(kPbcVertex)), SCT_HLSL, "VS"));
    ps_ = SmartPtr<PixelShader>::Adopt(
        rs_->CreatePixelShader(pixel, static_cast<uint32_t>(strlen(pixel)), SCT_HLSL, "PS"));
    if (!vs_ || !ps_) return SmartPtr<OGLShaderProgram>();
    return SmartPtr<OGLShaderProgram>::Adopt(
        static_cast<OGLShaderProgram*>(rs_->CreateShaderProgram(vs_.Get(), ps_.Get())));
  }

  // Draws a full-screen triangle in `program` with uColor = (1, 0, 0.5, 1)
  // and answers the centre pixel.
  std::vector<uint8_t> DrawCentre(OGLShaderProgram* program) {
    const GLuint name = program->GetProgramName();
    glUseProgram(name);
    glUniform4f(glGetUniformLocation(name, "uColor"), 1.0f, 0.0f, 0.5f, 1.0f);
    const GLint pos = glGetAttribLocation(name, "aPos");
    const float tri[6] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kPbcSize, kPbcSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnableVertexAttribArray(static_cast<GLuint>(pos));
    glVertexAttribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 0, tri);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableVertexAttribArray(static_cast<GLuint>(pos));
    std::vector<uint8_t> rgba(4, 0);
    glReadPixels(kPbcSize / 2, kPbcSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glUseProgram(0);
    return rgba;
  }

  // One start that links the program and exports its binary.
  bool ExportFromFirstStart(std::vector<uint8_t>* blob) {
    if (!Start()) return false;
    if (!rs_->ProgramBinaries().IsSupported()) return false;
    g_pbc_link_calls = 0;
    SmartPtr<OGLShaderProgram> program = Program(kPbcPixel);
    if (!program || !program->IsValid() || program->IsFromBinary()) return false;
    program.Reset();
    return rs_->ExportPipelineCache(blob);
  }

  std::unique_ptr<devkit::HeadlessEgl> egl_;
  SmartPtr<OGLRenderSystem> rs_;
  SmartPtr<VertexShader> vs_;
  SmartPtr<PixelShader> ps_;
};

TEST_F(GlProgramBinaryTest, ALaterStartLoadsTheProgramWithoutLinking) {
  std::vector<uint8_t> blob;
  ASSERT_TRUE(Start());
  if (!rs_->ProgramBinaries().IsSupported()) GTEST_SKIP() << "the driver exports no program binaries";
  ASSERT_TRUE(ExportFromFirstStart(&blob));
  EXPECT_EQ(1, g_pbc_link_calls);
  ASSERT_GT(blob.size(), kProgramBinaryBlobHeaderBytes + kProgramBinaryEntryHeaderBytes);

  ASSERT_TRUE(Start());
  ASSERT_TRUE(rs_->ImportPipelineCache(blob.data(), blob.size()));
  g_pbc_link_calls = 0;
  SmartPtr<OGLShaderProgram> program = Program(kPbcPixel);
  ASSERT_TRUE(program && program->IsValid());
  EXPECT_TRUE(program->IsFromBinary());
  EXPECT_EQ(0, g_pbc_link_calls);
  EXPECT_EQ(1u, rs_->ProgramBinaries().loaded_count());
  // The loaded program resolved its input and draws like a linked one.
  EXPECT_EQ((std::vector<uint8_t>{255, 0, 128, 255}), DrawCentre(program.Get()));

  // A program the blob does not hold is linked, and both go out next time.
  SmartPtr<OGLShaderProgram> other = Program(kPbcPixelOther);
  ASSERT_TRUE(other && other->IsValid());
  EXPECT_FALSE(other->IsFromBinary());
  EXPECT_EQ(1, g_pbc_link_calls);
  std::vector<uint8_t> again;
  ASSERT_TRUE(rs_->ExportPipelineCache(&again));
  std::vector<OGLProgramBinaryCache::BlobEntry> entries;
  ASSERT_TRUE(
      OGLProgramBinaryCache::ParseBlob(again.data(), again.size(), rs_->ProgramBinaries().driver_key(), &entries));
  EXPECT_EQ(2u, entries.size());
}

TEST_F(GlProgramBinaryTest, ADamagedBinaryIsRefusedAndTheProgramLinked) {
  std::vector<uint8_t> blob;
  ASSERT_TRUE(Start());
  if (!rs_->ProgramBinaries().IsSupported()) GTEST_SKIP() << "the driver exports no program binaries";
  ASSERT_TRUE(ExportFromFirstStart(&blob));
  std::vector<OGLProgramBinaryCache::BlobEntry> entries;
  ASSERT_TRUE(
      OGLProgramBinaryCache::ParseBlob(blob.data(), blob.size(), rs_->ProgramBinaries().driver_key(), &entries));
  ASSERT_EQ(1u, entries.size());
  // Damage the middle of the binary and, in a second copy, its format.
  const size_t binaryAt = static_cast<size_t>(entries[0].data - blob.data());
  std::vector<uint8_t> damaged = blob;
  damaged[binaryAt + entries[0].length / 2] ^= 0x5a;
  damaged[binaryAt + 10] ^= 0x33;
  std::vector<uint8_t> otherFormat = blob;
  otherFormat[binaryAt - 8] ^= 0x01;

  for (const std::vector<uint8_t>* bad : {&damaged, &otherFormat}) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(rs_->ImportPipelineCache(bad->data(), bad->size()));
    g_pbc_link_calls = 0;
    SmartPtr<OGLShaderProgram> program = Program(kPbcPixel);
    ASSERT_TRUE(program && program->IsValid());
    EXPECT_FALSE(program->IsFromBinary());
    EXPECT_EQ(1, g_pbc_link_calls);
    EXPECT_EQ(1u, rs_->ProgramBinaries().refused_count());
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 128, 255}), DrawCentre(program.Get()));
    // The refused binary went; the linked program's own replaces it.
    std::vector<uint8_t> fresh;
    ASSERT_TRUE(rs_->ExportPipelineCache(&fresh));
  }
}

TEST_F(GlProgramBinaryTest, MalformedBlobsAreRefusedWhole) {
  std::vector<uint8_t> blob;
  ASSERT_TRUE(Start());
  if (!rs_->ProgramBinaries().IsSupported()) GTEST_SKIP() << "the driver exports no program binaries";
  ASSERT_TRUE(ExportFromFirstStart(&blob));
  const uint64_t driver = rs_->ProgramBinaries().driver_key();

  auto withU32 = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = blob;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  std::vector<uint8_t> extra = blob;
  extra.push_back(0);
  const size_t lengthAt = kProgramBinaryBlobHeaderBytes + 20;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(blob.begin(), blob.begin() + kProgramBinaryBlobHeaderBytes)},
      {"one byte short", std::vector<uint8_t>(blob.begin(), blob.end() - 1)},
      {"one extra byte", extra},
      {"other magic", withU32(0, 0x12345678u)},
      {"other layout", withU32(4, kProgramBinaryBlobVersion + 1)},
      {"other driver", withU32(8, static_cast<uint32_t>(driver) ^ 1u)},
      {"no entries", withU32(16, 0)},
      {"count past the data", withU32(16, 2)},
      {"huge count", withU32(16, 0xFFFFFFFFu)},
      {"zero length", withU32(lengthAt, 0)},
      {"length past the end", withU32(lengthAt, static_cast<uint32_t>(blob.size()))},
      {"huge length", withU32(lengthAt, 0xFFFFFFF0u)},
  };
  std::vector<OGLProgramBinaryCache::BlobEntry> entries;
  for (const auto& c : cases) {
    EXPECT_FALSE(OGLProgramBinaryCache::ParseBlob(c.bytes.data(), c.bytes.size(), driver, &entries)) << c.what;
    EXPECT_TRUE(entries.empty()) << c.what;
  }

  // On a later start none of them is taken and the program is linked.
  ASSERT_TRUE(Start());
  for (const auto& c : cases) EXPECT_FALSE(rs_->ImportPipelineCache(c.bytes.data(), c.bytes.size())) << c.what;
  EXPECT_EQ(0u, rs_->ProgramBinaries().size());
  g_pbc_link_calls = 0;
  SmartPtr<OGLShaderProgram> program = Program(kPbcPixel);
  ASSERT_TRUE(program && program->IsValid());
  EXPECT_FALSE(program->IsFromBinary());
  EXPECT_EQ(1, g_pbc_link_calls);
}

}  // namespace
}  // namespace vitrel
