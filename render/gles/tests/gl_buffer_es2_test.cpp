// Buffers on a true OpenGL ES 2.0 context, which can neither map nor read
// back a buffer: contents are checked by drawing from them.
#include <GLES2/gl2.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "render/gles/gl_buffer.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/gles/tests/gles2_test_context.h"

namespace vitrel {
namespace {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kBufEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

constexpr int kBufEs2Size = 16;

// One vertex: position (two floats) and an RGBA colour (four bytes).
struct BufEs2Vertex {
  float x, y;
  uint8_t rgba[4];
};
static_assert(sizeof(BufEs2Vertex) == 12, "tight vertex");

const char kBufEs2Vs[] =
    "attribute vec2 a_pos;\n"
    "attribute vec4 a_color;\n"
    "varying vec4 v_color;\n"
    "void main() { gl_Position = vec4(a_pos, 0.0, 1.0); gl_PointSize = 4.0; v_color = a_color; }\n";
const char kBufEs2Fs[] =
    "precision mediump float;\n"
    "varying vec4 v_color;\n"
    "void main() { gl_FragColor = v_color; }\n";

GLuint BufEs2Compile(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_EQ(ok, GL_TRUE);
  return shader;
}

class GlBufferEs2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kBufEs2Override, 0);
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenGles2RenderSystem(&egl_, kBufEs2Size, &rs_));
    Viewport vp;
    vp.width = kBufEs2Size;
    vp.height = kBufEs2Size;
    rs_->SetViewport(vp);
    program_ = glCreateProgram();
    glAttachShader(program_, BufEs2Compile(GL_VERTEX_SHADER, kBufEs2Vs));
    glAttachShader(program_, BufEs2Compile(GL_FRAGMENT_SHADER, kBufEs2Fs));
    glBindAttribLocation(program_, 0, "a_pos");
    glBindAttribLocation(program_, 1, "a_color");
    glLinkProgram(program_);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    ASSERT_EQ(ok, GL_TRUE);
  }
  void TearDown() override {
    glDeleteProgram(program_);
    rs_->Destroy();
    rs_.Reset();
  }

  // Draws the four vertices of `buffer` as 4-pixel points and returns the
  // RGBA at each vertex's position.
  std::vector<std::vector<int>> DrawPoints(OGLVertexBuffer* buffer, const BufEs2Vertex* where) {
    rs_->Clear(kClearColor, Vector4f{0.0f, 0.0f, 0.0f, 0.0f}, 0, 1.0f);
    glUseProgram(program_);
    rs_->Buffers().Bind(GL_ARRAY_BUFFER, buffer->GetGLName());
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(BufEs2Vertex), reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BufEs2Vertex), reinterpret_cast<void*>(8));
    glDrawArrays(GL_POINTS, 0, 4);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glUseProgram(0);
    std::vector<std::vector<int>> out;
    for (int i = 0; i < 4; ++i) {
      const int px = static_cast<int>((where[i].x + 1.0f) * 0.5f * kBufEs2Size);
      const int py = static_cast<int>((where[i].y + 1.0f) * 0.5f * kBufEs2Size);
      out.push_back(egl_test::ReadPixel(px, py));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return out;
  }

  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  GLuint program_ = 0;
};

const std::vector<int> kBufEs2Red = {255, 0, 0, 255};
const std::vector<int> kBufEs2Green = {0, 255, 0, 255};
const std::vector<int> kBufEs2Blue = {0, 0, 255, 255};

// Part written with Write, another part through Map / Unmap: the bytes that
// neither touched keep their value, because Unmap uploads the current
// contents rather than a zeroed block.
TEST_F(GlBufferEs2Test, MapUnmapKeepsTheUnwrittenBytes) {
  const BufEs2Vertex initial[4] = {{-0.5f, -0.5f, {255, 0, 0, 255}},
                                   {0.5f, -0.5f, {255, 0, 0, 255}},
                                   {-0.5f, 0.5f, {255, 0, 0, 255}},
                                   {0.5f, 0.5f, {255, 0, 0, 255}}};
  SmartPtr<OGLVertexBuffer> vb(static_cast<OGLVertexBuffer*>(rs_->CreateVertexBuffer()), AdoptRef());
  VertexBufferDesc desc;
  desc.size = sizeof(initial);
  std::vector<uint8_t> bytes(sizeof(initial));
  memcpy(bytes.data(), initial, sizeof(initial));
  uint8_t* data = bytes.data();
  ASSERT_EQ(vb->Create(desc, &data), 0);
  EXPECT_EQ(DrawPoints(vb.Get(), initial),
            (std::vector<std::vector<int>>{kBufEs2Red, kBufEs2Red, kBufEs2Red, kBufEs2Red}));

  // Vertex 0 turns green through Write.
  const uint8_t green[4] = {0, 255, 0, 255};
  ASSERT_EQ(vb->Write(offsetof(BufEs2Vertex, rgba), green, 4), 0);
  // Vertex 1 turns blue through Map; the mapping shows the current contents.
  uint8_t* mapped = static_cast<uint8_t*>(vb->Map(kBufferMapWrite));
  ASSERT_NE(mapped, nullptr);
  BufEs2Vertex seen[4];
  memcpy(seen, mapped, sizeof(seen));
  EXPECT_EQ(seen[0].rgba[1], 255);
  EXPECT_EQ(seen[3].x, 0.5f);
  const uint8_t blue[4] = {0, 0, 255, 255};
  memcpy(mapped + sizeof(BufEs2Vertex) + offsetof(BufEs2Vertex, rgba), blue, 4);
  EXPECT_TRUE(vb->Unmap());

  EXPECT_EQ(DrawPoints(vb.Get(), initial),
            (std::vector<std::vector<int>>{kBufEs2Green, kBufEs2Blue, kBufEs2Red, kBufEs2Red}));
  // The copy is the buffer's, not a second account.
  EXPECT_EQ(rs_->GetParameter().m_groups[kStatVertexBuffer].current.load(), 48);
  vb.Reset();
  rs_->ReclaimResources(100);
  EXPECT_EQ(rs_->GetParameter().m_groups[kStatVertexBuffer].current.load(), 0);
}

// A buffer created without data maps as zeros; what the mapping writes is
// drawn.
TEST_F(GlBufferEs2Test, MapOfANewBufferUploadsWhatWasWritten) {
  const BufEs2Vertex verts[4] = {{-0.5f, -0.5f, {0, 255, 0, 255}},
                                 {0.5f, -0.5f, {0, 0, 255, 255}},
                                 {-0.5f, 0.5f, {255, 0, 0, 255}},
                                 {0.5f, 0.5f, {0, 255, 0, 255}}};
  SmartPtr<OGLVertexBuffer> vb(static_cast<OGLVertexBuffer*>(rs_->CreateVertexBuffer()), AdoptRef());
  VertexBufferDesc desc;
  desc.size = sizeof(verts);
  ASSERT_EQ(vb->Create(desc, nullptr), 0);
  uint8_t* mapped = static_cast<uint8_t*>(vb->Map(kBufferMapDiscard));
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(mapped, mapped + sizeof(verts)), std::vector<uint8_t>(sizeof(verts), 0));
  memcpy(mapped, verts, sizeof(verts));
  EXPECT_TRUE(vb->Unmap());
  EXPECT_EQ(DrawPoints(vb.Get(), verts),
            (std::vector<std::vector<int>>{kBufEs2Green, kBufEs2Blue, kBufEs2Red, kBufEs2Green}));
}

TEST_F(GlBufferEs2Test, Es3KindsAreRefused) {
  SmartPtr<UniformBuffer> ub = SmartPtr<UniformBuffer>::Adopt(rs_->CreateUniformBuffer());
  SmartPtr<StorageBuffer> sb = SmartPtr<StorageBuffer>::Adopt(rs_->CreateStorageBuffer());
  SmartPtr<TextureBuffer> tb = SmartPtr<TextureBuffer>::Adopt(rs_->CreateTextureBuffer());
  UniformBlockDesc block(1, 16);
  EXPECT_EQ(ub->Create(block, nullptr, 1), kBufferUnsupported);
  StorageBufferDesc sd;
  sd.size = 16;
  EXPECT_EQ(sb->Create(sd, nullptr), kBufferUnsupported);
  TextureBufferDesc td;
  td.size = 16;
  EXPECT_EQ(tb->Create(td, nullptr), kBufferUnsupported);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vitrel
