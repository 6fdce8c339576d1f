// ETC2 data on a real OpenGL ES 3 context: the encoder's output uploads as
// compressed levels and samples back near its source, and the driver's
// decoding of every block (all colour modes, EAC alpha) equals the engine's
// software decoder.
#include <GLES3/gl3.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "gtest/gtest.h"
#include "qtk/codec/etc_helper.h"
#include "render/gles/tests/gl_compile_support.h"

namespace vitrel {
namespace {

// Owned blocks go back through free(), matching how the tests treat what EtcHelper returns;
// unique_ptr's default delete would be the wrong release for them.
struct FreeDeleter {
  void operator()(uint8_t* p) const { free(p); }
};
using Owned = std::unique_ptr<uint8_t, FreeDeleter>;

Vector2i Size(uint32_t w, uint32_t h) {
  Vector2i s;
  s.x = static_cast<int32_t>(w);
  s.y = static_cast<int32_t>(h);
  return s;
}

// Builds one triangle that covers the whole viewport out of gl_VertexID alone. IDs 0, 1 and 2 give
// (-1, -1), (3, -1) and (-1, 3); the parts beyond 1 are clipped, so every pixel gets exactly one
// fragment and no vertex buffer is needed.
constexpr char kVertexShader[] = R"(#version 300 es
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  gl_Position = vec4(p, 0.0, 1.0);
})";

// Every fragment takes the texel under it from one level.
constexpr char kFragmentShader[] = R"(#version 300 es
precision highp float;
precision highp int;
uniform highp sampler2D u_texture;
uniform int u_level;
out vec4 o_colour;
void main() {
  o_colour = texelFetch(u_texture, ivec2(gl_FragCoord.xy), u_level);
})";

class Etc2TextureTest : public ::testing::Test {
 protected:
  // The context has to be current before any GL call, hence Init first. The 8 x 8 surface does not
  // limit the tests, because ReadLevel draws into a framebuffer of its own that has the size of
  // the level.
  void SetUp() override {
    devkit::HeadlessEglOptions options;
    options.width = 8;
    options.height = 8;
    ASSERT_TRUE(egl_.Init(options));
    ASSERT_GE(egl_.es_major_version(), 3);
    const GLuint vs = gl_test::CompileShaderOrFail(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = gl_test::CompileShaderOrFail(GL_FRAGMENT_SHADER, kFragmentShader);
    program_ = gl_test::LinkProgramOrFail(vs, fs);
    // The linked program no longer needs these handles; GL postpones the deletion of a shader that
    // is still attached to a program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    ASSERT_NE(program_, 0u);
    glGenVertexArrays(1, &vao_);
  }
  void TearDown() override {
    // GL ignores the name 0 in both deletes, so a SetUp that stopped at the program check is
    // cleaned up here too.
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(program_);
  }

  // A texture of `levels` compressed levels from consecutive block data.
  static GLuint Upload(GLenum internal_format, int32_t format, const uint8_t* data, uint32_t w, uint32_t h,
                       int levels) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Completeness is judged from the base level to this one. With levels = 9 it is 8, the 1 x 1
    // end of a 256 chain; with levels = 1 it is 0, so a lone level is complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (int level = 0; level < levels; ++level) {
      // ETC2 stores whole 4 x 4 blocks, so a 2 x 2 or 1 x 1 level still takes a full block. The
      // size must match what GL computes from w and h, or the upload fails with GL_INVALID_VALUE;
      // the same number then moves data to the next level.
      const uint64_t bytes = EtcHelper::LevelBytes(format, w, h);
      glCompressedTexImage2D(GL_TEXTURE_2D, level, internal_format, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                             static_cast<GLsizei>(bytes), data);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "level " << level;
      data += bytes;
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
    return name;
  }

  // The RGBA texels of one w x h level, drawn into a target of that size.
  std::vector<uint8_t> ReadLevel(GLuint texture, int level, uint32_t w, uint32_t h) {
    // GL cannot read texels straight out of a compressed texture, so the level is drawn into an
    // uncompressed RGBA8 renderbuffer and read from there.
    GLuint fbo = 0;
    GLuint colour = 0;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // With the viewport equal to the level, pixel (x, y) has its centre at (x + 0.5, y + 0.5),
    // which the shader's ivec2 truncates to texel (x, y). glReadPixels starts at row 0 as well, so
    // the result is in upload order without a flip.
    glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program_, "u_texture"), 0);
    glUniform1i(glGetUniformLocation(program_, "u_level"), level);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<uint8_t> texels(size_t{w} * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &fbo);
    return texels;
  }

  devkit::HeadlessEgl egl_;
  GLuint program_ = 0;
  GLuint vao_ = 0;
};

TEST_F(Etc2TextureTest, EncodedTileUploadsWithItsChainAndReadsBackNearTheSource) {
  constexpr uint32_t kSide = 256;
  std::vector<uint8_t> px(kSide * kSide * 4);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      uint8_t* p = &px[(y * kSide + x) * 4];
      // Each channel varies in its own way, so swapped channels or a flipped axis would show up as
      // large errors in the comparison below.
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(255 - y);
      p[2] = static_cast<uint8_t>((x * y) >> 8);
      p[3] = static_cast<uint8_t>(255 - ((x + y) >> 1));
    }
  }
  PixelFormat format = kPixelFormatRGBA8;
  uint32_t length = 0;
  Owned data(
      EtcHelper::Encode2ETC2(px.data(), static_cast<uint32_t>(px.size()), format, true, Size(kSide, kSide), length));
  ASSERT_NE(data, nullptr);
  // 16 bytes per block: 65536 + 16384 + 4096 + 1024 + 256 + 64 for sides 256 down to 8, then 16
  // each for 4, 2 and 1, which makes 87408.
  ASSERT_EQ(length, 87408u);
  const GLuint texture =
      Upload(GL_COMPRESSED_RGBA8_ETC2_EAC, kPixelFormatETC2RGBA8, data.get(), kSide, kSide, /*levels=*/9);

  const std::vector<uint8_t> base = ReadLevel(texture, 0, kSide, kSide);
  int worst = 0;
  // Largest difference of any single channel, alpha included, on the 0 to 255 scale. The encoding
  // is lossy, so equality cannot be asked for here.
  for (size_t i = 0; i < px.size(); ++i) worst = std::max(worst, abs(base[i] - px[i]));
  EXPECT_LE(worst, 8);

  // Every level reads back as the software decoder decodes it.
  uint32_t w = kSide;
  uint64_t offset = 0;
  for (int level = 0; level < 9; ++level) {
    // offset walks the chain just as Upload does, and the decoder is told how many bytes remain
    // from there, not the size of the level.
    Owned decoded(EtcHelper::DecodeETC2(data.get() + offset, static_cast<uint32_t>(length - offset), Size(w, w),
                                        kPixelFormatETC2RGBA8));
    ASSERT_NE(decoded, nullptr);
    const std::vector<uint8_t> texels = ReadLevel(texture, level, w, w);
    EXPECT_EQ(texels, std::vector<uint8_t>(decoded.get(), decoded.get() + texels.size())) << "level " << level;
    offset += EtcHelper::LevelBytes(kPixelFormatETC2RGBA8, w, w);
    w = w > 1 ? w / 2 : 1;
  }
  glDeleteTextures(1, &texture);
}

// Random block bits hit every colour mode (individual, differential, T, H,
// planar) and every EAC table and multiplier.
TEST_F(Etc2TextureTest, DriverAndSoftwareDecodeRandomBlocksAlike) {
  struct Case {
    GLenum internal_format;
    int32_t format;
  };
  const Case cases[] = {{GL_COMPRESSED_RGB8_ETC2, kPixelFormatETC2RGB8},
                        {GL_COMPRESSED_RGBA8_ETC2_EAC, kPixelFormatETC2RGBA8}};
  constexpr uint32_t kW = 64;
  constexpr uint32_t kH = 36;  // nine block rows; the last row partly outside
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<uint8_t> data(EtcHelper::LevelBytes(c.format, kW, kH));
    // Xorshift state: it must not start at zero, since shifts and xors would keep it there.
    // Restarting from a fixed value for each format makes a failure repeatable.
    uint32_t x = 0x2545F491u;
    for (uint8_t& b : data) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<uint8_t>(x);
    }
    // Heights 36 and 34 both round up to nine block rows, so the same data fits both. At 34 the
    // last row of blocks has only two of its four texel rows inside the image, and the two
    // decoders must crop it alike.
    for (uint32_t h : {kH, kH - 2}) {
      SCOPED_TRACE(h);
      const GLuint texture = Upload(c.internal_format, c.format, data.data(), kW, h, 1);
      Owned decoded(EtcHelper::DecodeETC2(data.data(), static_cast<uint32_t>(data.size()), Size(kW, h), c.format));
      ASSERT_NE(decoded, nullptr);
      const std::vector<uint8_t> texels = ReadLevel(texture, 0, kW, h);
      // The comparison covers four bytes per texel for both formats. An RGB texture samples with
      // alpha 1.0, so the software decoder has to supply 255 there.
      EXPECT_EQ(texels, std::vector<uint8_t>(decoded.get(), decoded.get() + texels.size()));
      glDeleteTextures(1, &texture);
    }
  }
}

}  // namespace
}  // namespace vitrel
