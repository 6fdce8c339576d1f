// Texture, vertex-buffer and index-buffer wrappers on a real OpenGL ES
// context: created through the framework's resource queue on the render
// thread, drawn with a small program of the test, updated and destroyed
// with the GPU memory accounting checked at each step.
#include <GLES3/gl32.h>
#include <string.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "qtk/codec/data_block.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/gles/gl_buffer.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/context_version_render_system.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/resources/index_buffer_resource.h"
#include "render/resources/texture_resource.h"
#include "render/resources/vertex_buffer_resource.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

// The 256-texel texture on this 64-pixel surface puts four texels on a pixel along each axis, so
// pixel 8, centred at 8.5, samples texel 34 and pixel 56 samples texel 226.
constexpr int kWrapSurface = 64;
constexpr int kWrapTextureSize = 256;

const char kWrapVertexShader[] =
    "attribute vec2 a_pos;\n"
    "attribute vec2 a_uv;\n"
    "varying vec2 v_uv;\n"
    "void main() { v_uv = a_uv; gl_Position = vec4(a_pos, 0.0, 1.0); }\n";
const char kWrapPixelShader[] =
    "precision mediump float;\n"
    "uniform sampler2D u_tex;\n"
    "varying vec2 v_uv;\n"
    "void main() { gl_FragColor = texture2D(u_tex, v_uv); }\n";

// A compile error is recorded without stopping here and the shader name is still returned;
// BuildProgram's link check then ends the set-up.
GLuint WrapCompile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_EQ(ok, GL_TRUE);
  return shader;
}

// The cast only serves Attach's parameter type. Callers keep their source arrays in scope until
// after the RunQueue that follows.
DataBlock WrapBlock(const void* bytes, uint32_t size) {
  DataBlock block;
  block.Attach(const_cast<void*>(bytes), size);
  return block;
}

// 256x256 RGBA: red bottom left, green bottom right, blue top left, white
// top right (row 0 is the bottom row).
std::vector<uint8_t> WrapQuadrantImage() {
  std::vector<uint8_t> pixels(kWrapTextureSize * kWrapTextureSize * 4);
  for (int y = 0; y < kWrapTextureSize; ++y) {
    for (int x = 0; x < kWrapTextureSize; ++x) {
      bool right = x >= kWrapTextureSize / 2;
      bool top = y >= kWrapTextureSize / 2;
      uint8_t* p = &pixels[(y * kWrapTextureSize + x) * 4];
      // Red is set where both flags agree, which gives red at bottom left and, with the other two
      // channels, white at top right. For x = 200, y = 10 only `right` holds, so the texel is 0,
      // 255, 0.
      p[0] = right == top ? 255 : 0;
      p[1] = right ? 255 : 0;
      p[2] = top ? 255 : 0;
      p[3] = 255;
    }
  }
  return pixels;
}

// Full-screen quad: position xy and texture coordinate uv per vertex.
const float kWrapQuad[16] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, 1, 0, 1};
// Two triangles sharing the diagonal from vertex 0 to vertex 2; as 16-bit values they take 12
// bytes, the figure the index-buffer accounting expects.
const uint16_t kWrapIndices[6] = {0, 1, 2, 0, 2, 3};

// Holds one context, render system and framework per test. GL calls work only between the opening
// of the render system in SetUp and its Destroy in TearDown, so wrappers are created, drawn and
// destroyed inside the test body.
class ResourceWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion inside a helper returns only from that helper; the wrapper macro also
    // stops SetUp, so rs_ is not used after a failed opening.
    ASSERT_NO_FATAL_FAILURE(gl_test::OpenContextVersionRenderSystem(&egl_, kWrapSurface, &rs_));
    Viewport full;
    full.width = kWrapSurface;
    full.height = kWrapSurface;
    rs_->SetViewport(full);
    ASSERT_TRUE(framework_.Init());
    framework_.SetRenderSystem(rs_.Get());
    BuildProgram();
  }
  void TearDown() override {
    // The program goes first, while the render system is still up; program_ stays 0 if SetUp
    // stopped before BuildProgram.
    if (program_ != 0) glDeleteProgram(program_);
    framework_.Uninit();
    rs_->Destroy();
    rs_.Reset();
  }

  void BuildProgram() {
    program_ = glCreateProgram();
    GLuint vs = WrapCompile(GL_VERTEX_SHADER, kWrapVertexShader);
    GLuint fs = WrapCompile(GL_FRAGMENT_SHADER, kWrapPixelShader);
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    // Attribute bindings take effect only at the next link, so both come before glLinkProgram.
    // Draw relies on 0 being the position and 1 the texture coordinate.
    glBindAttribLocation(program_, 0, "a_pos");
    glBindAttribLocation(program_, 1, "a_uv");
    glLinkProgram(program_);
    // The shaders are still attached, so GL only marks them for deletion and frees them together
    // with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    ASSERT_EQ(ok, GL_TRUE);
  }

  // Commits the wrappers, publishes them as the logic thread does at the end
  // of a frame and creates them as the render thread does at its begin.
  bool RunQueue(std::initializer_list<GraphicsResource*> wrappers) {
    ResourceQueue* queue = framework_.GetResourceQueue();
    // A non-fatal check, since the fatal macros need a function returning void. The result of the
    // drain is left to the caller, because one test expects it to be false.
    for (GraphicsResource* wrapper : wrappers) EXPECT_TRUE(queue->Commit(wrapper, false));
    queue->Flush();
    return queue_test::DrainResourceQueue(queue);
  }

  // Draws the quad of the wrappers' buffers with the wrapper's texture.
  void Draw(TextureResource* texture, VertexBufferResource* vertices, IndexBufferResource* indices) {
    rs_->Clear(kClearColor, Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    SmartPtr<Texture> gpu_texture = texture->GetTexture();
    ASSERT_TRUE(gpu_texture);
    gpu_texture->Bind(0, nullptr);
    glUseProgram(program_);
    // glUniform1i writes to the program in use, so it must follow glUseProgram; the 0 matches the
    // unit passed to the texture's Bind.
    glUniform1i(glGetUniformLocation(program_, "u_tex"), 0);
    rs_->Buffers().Bind(GL_ARRAY_BUFFER, static_cast<OGLVertexBuffer*>(vertices->GetBuffer())->GetGLName());
    rs_->Buffers().Bind(GL_ELEMENT_ARRAY_BUFFER, static_cast<OGLIndexBuffer*>(indices->GetBuffer())->GetGLName());
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // The attribute pointers record the buffer bound to GL_ARRAY_BUFFER at this moment, so the
    // bind has to come first. The pointers are then byte offsets: a vertex is four floats, 16
    // bytes, with xy at 0 and uv at 8.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    // With an element buffer bound, the null pointer means offset 0 in that buffer.
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glUseProgram(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  int32_t Current(GPUStatisticsKind kind) {
    return rs_->GetParameter().m_groups[kind].current.load(std::memory_order_acquire);
  }
  int32_t Used() { return rs_->GetParameter().m_usedBytes.load(std::memory_order_acquire); }
  int32_t FrameworkCpuBytes() { return framework_.GetFrameRecord().cpu_memory.count.load(std::memory_order_acquire); }

  // Members are destroyed in reverse order, so the context declared first outlives the render
  // system and the framework.
  devkit::HeadlessEgl egl_;
  SmartPtr<OGLRenderSystem> rs_;
  Framework framework_;
  GLuint program_ = 0;
};

// The stages build on one another: the yellow patch uploaded in the middle is still needed to
// recognise the flipped image near the end.
TEST_F(ResourceWrapperTest, QueueCreatesDrawsUpdatesAndDestroys) {
  // The total is compared as a difference from this start value, while the per-kind counters are
  // compared as absolute values and so must start at zero.
  const int32_t used_before = Used();
  const int32_t cpu_before = FrameworkCpuBytes();

  std::vector<uint8_t> pixels = WrapQuadrantImage();
  ImageData image;
  image.width = kWrapTextureSize;
  image.height = kWrapTextureSize;
  image.format = kPixelFormatRGBA8;
  image.data.Attach(pixels.data(), static_cast<uint32_t>(pixels.size()));
  auto texture = MakeSmart<TextureResource>(0);
  texture->SetTraceId(2001);
  ASSERT_TRUE(texture->Initialize(nullptr, image, false, 3, GPU_RES_TEXTURE));
  auto vertices = MakeSmart<VertexBufferResource>(0);
  ASSERT_TRUE(vertices->SetData(nullptr, WrapBlock(kWrapQuad, sizeof kWrapQuad), 0x200001, 3));
  auto indices = MakeSmart<IndexBufferResource>(0);
  ASSERT_TRUE(indices->SetData(nullptr, WrapBlock(kWrapIndices, sizeof kWrapIndices), 0x200001, 2, 3));

  ASSERT_TRUE(RunQueue({texture.Get(), vertices.Get(), indices.Get()}));
  for (GraphicsResource* wrapper :
       {static_cast<GraphicsResource*>(texture.Get()), static_cast<GraphicsResource*>(vertices.Get()),
        static_cast<GraphicsResource*>(indices.Get())}) {
    EXPECT_TRUE(wrapper->IsReady());
    EXPECT_EQ(wrapper->GetState(), kResourceCreated);
    EXPECT_EQ(wrapper->GetCpuBytes(), 0);
  }
  // GPU bytes as the render system accounted them, CPU copies given back to
  // the framework.
  const int32_t texture_bytes = kWrapTextureSize * kWrapTextureSize * 4;
  // One level only: 256 * 256 * 4 = 262144 bytes. A full mipmap chain would add about a third.
  EXPECT_EQ(texture->GetGpuBytes(), texture_bytes);
  EXPECT_EQ(vertices->GetGpuBytes(), static_cast<int32_t>(sizeof kWrapQuad));
  EXPECT_EQ(indices->GetGpuBytes(), static_cast<int32_t>(sizeof kWrapIndices));
  EXPECT_EQ(Current(kStatTexture), texture_bytes);
  EXPECT_EQ(Current(kStatVertexBuffer), 64);
  EXPECT_EQ(Current(kStatIndexBuffer), 12);
  EXPECT_EQ(Used() - used_before, texture_bytes + 64 + 12);
  // The framework's count ends 262220 bytes below its start: the wrappers' sizes come off it on
  // creation, with no matching rise since cpu_before was read.
  EXPECT_EQ(FrameworkCpuBytes() - cpu_before, -(texture_bytes + 64 + 12));

  // Sample with nearest filtering (the default filter wants mipmaps).
  SamplerDesc nearest;
  nearest.filter = 8;
  nearest.wrap_s = 3;
  nearest.wrap_t = 3;
  ASSERT_TRUE(texture->SetSampler(nearest));
  // A wrapper that already exists is committed again to have its pending sampler applied.
  ASSERT_TRUE(RunQueue({texture.Get()}));
  // Checked before the comparison below, which two null pointers would also pass. Equal
  // descriptors are expected to yield the very same state object.
  ASSERT_NE(texture->GetTexture()->GetSamplerState(), nullptr);
  EXPECT_EQ(texture->GetTexture()->GetSamplerState(), rs_->GetRenderManager()->GetSamplerState(nearest));

  Draw(texture.Get(), vertices.Get(), indices.Get());
  EXPECT_EQ(egl_test::ReadPixel(8, 8), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(egl_test::ReadPixel(56, 8), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(egl_test::ReadPixel(8, 56), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(egl_test::ReadPixel(56, 56), (std::vector<int>{255, 255, 255, 255}));

  // A 64x64 yellow patch into the bottom-left corner of the texture.
  std::vector<uint8_t> yellow(64 * 64 * 4);
  for (size_t i = 0; i < yellow.size(); i += 4) {
    yellow[i] = 255;
    yellow[i + 1] = 255;
    yellow[i + 2] = 0;
    yellow[i + 3] = 255;
  }
  // The patch covers texels 0 to 63, which are pixels 0 to 15: pixel 8 turns yellow, while pixel
  // 20, at texel 82, stays red.
  ASSERT_TRUE(texture->UpdateSubImage(WrapBlock(yellow.data(), static_cast<uint32_t>(yellow.size())), 0, 0, 64, 64, 0));
  // One row short: refused at apply time, nothing uploaded.
  ASSERT_TRUE(texture->UpdateSubImage(WrapBlock(yellow.data(), 64 * 63 * 4), 192, 192, 64, 64, 0));
  // One refused update makes the whole run report false, yet the valid patch queued before it is
  // still applied. The refused one has 16128 of 16384 bytes and would have coloured pixels 48 to
  // 63, hence the probe at 60.
  ASSERT_FALSE(RunQueue({texture.Get()}));
  Draw(texture.Get(), vertices.Get(), indices.Get());
  EXPECT_EQ(egl_test::ReadPixel(8, 8), (std::vector<int>{255, 255, 0, 255}));
  EXPECT_EQ(egl_test::ReadPixel(20, 20), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(egl_test::ReadPixel(60, 60), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(Current(kStatTexture), texture_bytes);  // an update allocates nothing

  // Flip the quad's texture coordinates upside down through a vertex update:
  // v of the four vertices lies at byte offsets 12, 28, 44, 60.
  const float flipped_v[4] = {1, 1, 0, 0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(vertices->AddUpdate(WrapBlock(&flipped_v[i], 4), static_cast<uint32_t>(12 + 16 * i)));
  }
  // Unlike the short texture patch, this is refused when it is added: 61 + 4 = 65 exceeds the 64
  // bytes, whereas offset 60 above just fits.
  EXPECT_FALSE(vertices->AddUpdate(WrapBlock(&flipped_v[0], 4), 61));  // past the end
  ASSERT_TRUE(RunQueue({vertices.Get()}));
  Draw(texture.Get(), vertices.Get(), indices.Get());
  // Pixel row 56 now samples v = 1 - 56.5 / 64, about 0.117, which is texel row 30 inside the
  // yellow patch; row 8 lands on row 222, in the blue quadrant.
  EXPECT_EQ(egl_test::ReadPixel(8, 56), (std::vector<int>{255, 255, 0, 255}));
  EXPECT_EQ(egl_test::ReadPixel(8, 8), (std::vector<int>{0, 0, 255, 255}));
  EXPECT_EQ(Current(kStatVertexBuffer), 64);

  // Destroy reports what each wrapper held; once the pools have reset the
  // GL objects the accounting is back where it started.
  MemoryUsageParameter parameter;
  parameter.framework = &framework_;
  for (GraphicsResource* wrapper :
       {static_cast<GraphicsResource*>(texture.Get()), static_cast<GraphicsResource*>(vertices.Get()),
        static_cast<GraphicsResource*>(indices.Get())}) {
    EXPECT_TRUE(wrapper->Destroy(&parameter));
    EXPECT_FALSE(wrapper->IsReady());
  }
  // The three wrappers add to the same parameter, so it holds their sum. The CPU part is zero
  // because their copies were already released on creation.
  EXPECT_EQ(parameter.gpu_delta, -(texture_bytes + 64 + 12));
  EXPECT_EQ(parameter.cpu_delta, 0);
  rs_->ReclaimResources(1000);
  EXPECT_EQ(Current(kStatTexture), 0);
  EXPECT_EQ(Current(kStatVertexBuffer), 0);
  EXPECT_EQ(Current(kStatIndexBuffer), 0);
  EXPECT_EQ(Used(), used_before);
}

// Runs the same range checks on both buffer kinds; the trace value in a failure message tells
// which pass it came from.
TEST_F(ResourceWrapperTest, BufferUpdatesWithinTheirRange) {
  std::vector<uint8_t> zeros(128, 0);
  for (bool index : {false, true}) {
    SCOPED_TRACE(index);
    SmartPtr<GraphicsResource> wrapper;
    SmartPtr<VertexBufferResource> vertex_wrapper;
    SmartPtr<IndexBufferResource> index_wrapper;
    if (index) {
      index_wrapper = MakeSmart<IndexBufferResource>(0);
      index_wrapper->SetData(nullptr, WrapBlock(zeros.data(), 128), 0x200002, 2, 3);
      wrapper = index_wrapper;
    } else {
      vertex_wrapper = MakeSmart<VertexBufferResource>(0);
      vertex_wrapper->SetData(nullptr, WrapBlock(zeros.data(), 128), 0x200002, 3);
      wrapper = vertex_wrapper;
    }
    // Only the typed pointer of the current pass is set, so the lambda must choose by `index`; the
    // base pointer serves the calls common to both.
    auto add = [&](const DataBlock& block, uint32_t offset) {
      return index ? index_wrapper->AddUpdate(block, offset) : vertex_wrapper->AddUpdate(block, offset);
    };
    ASSERT_TRUE(RunQueue({wrapper.Get()}));

    std::vector<uint8_t> bytes(29);
    // Values start at 1 so that each written byte differs from the zero fill.
    for (int i = 0; i < 29; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    // 100 + 29 = 129 is one byte past the 128-byte buffer; the next call, with 28 bytes, ends
    // exactly at its end and is accepted.
    EXPECT_FALSE(add(WrapBlock(bytes.data(), 29), 100));
    EXPECT_TRUE(add(WrapBlock(bytes.data(), 28), 100));
    // Read as a signed number this offset is -16, so a signed comparison of the end against 128
    // would wrongly let it through.
    EXPECT_FALSE(add(WrapBlock(bytes.data(), 4), 0xFFFFFFF0u));
    ASSERT_TRUE(RunQueue({wrapper.Get()}));

    // Read the buffer back.
    uint32_t name = index ? static_cast<OGLIndexBuffer*>(index_wrapper->GetBuffer())->GetGLName()
                          : static_cast<OGLVertexBuffer*>(vertex_wrapper->GetBuffer())->GetGLName();
    GLenum target = index ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
    rs_->Buffers().Bind(target, name);
    const uint8_t* mapped = static_cast<const uint8_t*>(glMapBufferRange(target, 0, 128, GL_MAP_READ_BIT));
    ASSERT_NE(mapped, nullptr);
    // The mapped pointer is valid only until glUnmapBuffer, so the bytes are copied out first.
    std::vector<uint8_t> contents(mapped, mapped + 128);
    glUnmapBuffer(target);
    std::vector<uint8_t> expected(128, 0);
    // Comparing all 128 bytes also shows that the refused updates left no trace: bytes 0 to 99
    // must still be zero.
    for (int i = 0; i < 28; ++i) expected[100 + i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(contents, expected);

    MemoryUsageParameter parameter;
    parameter.framework = &framework_;
    wrapper->Destroy(&parameter);
    EXPECT_EQ(parameter.gpu_delta, -128);
  }
  rs_->ReclaimResources(1000);
  EXPECT_EQ(Current(kStatVertexBuffer), 0);
  EXPECT_EQ(Current(kStatIndexBuffer), 0);
}

}  // namespace
}  // namespace vitrel
