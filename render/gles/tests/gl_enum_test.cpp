// OGLMapping: every engine value against its GL value, and the mapped
// formats handed to a real OpenGL ES 3.2 driver (which refuses a wrong
// combination of internal format, format and type).
#include "render/gles/gl_enum.h"

#include <GLES3/gl32.h>
#include <gtest/gtest.h>
#include <GLES2/gl2ext.h>

#include <string>
#include <vector>

#include "qtk/codec/pixel_format.h"
#include "render/gles/egl_helper.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

using vitrel::GraphicsFormat;
using vitrel::OGLMapping;

// One row of the format table. The mapping test checks all three GL values, and the upload test
// uses just the code and asks the mapping again. In a block-compressed row, format and type are
// checked against the mapping alone, since glCompressedTexImage2D takes neither.
struct GlEnumTextureCase {
  GraphicsFormat code;
  GLenum internalFormat;
  GLenum format;
  GLenum type;
};

// Every listed row on an ES 3 context.
const GlEnumTextureCase kGlEnumEs3Rows[] = {
    {0x100204, GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {0x100304, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {0x100611, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {0x100612, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {0x200203, GL_RGB32F, GL_RGB, GL_FLOAT},
    {0x200303, GL_RGB16F, GL_RGB, GL_HALF_FLOAT},
    {0x200611, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {0x200813, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    {0x300202, GL_RG32F, GL_RG, GL_FLOAT},
    {0x300812, GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {0x400201, GL_R32F, GL_RED, GL_FLOAT},
    {0x400811, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {0x800812, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {0xA00811, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
    {0xA00812, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
    {0xA00813, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    {0xA00814, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
    {0xA00815, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT},
    {0xA00816, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8},
    {0xA00817, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV},
    {0xA00819, GL_COMPRESSED_R11_EAC, GL_RED, GL_UNSIGNED_BYTE},
    {0xA0081A, GL_COMPRESSED_SIGNED_R11_EAC, GL_RED, GL_BYTE},
    {0xA0081B, GL_COMPRESSED_RG11_EAC, GL_RG, GL_UNSIGNED_BYTE},
    {0xA0081C, GL_COMPRESSED_SIGNED_RG11_EAC, GL_RG, GL_BYTE},
    {0xA0081D, GL_COMPRESSED_RGB8_ETC2, GL_RGB, GL_UNSIGNED_BYTE},
    {0xA0081E, GL_COMPRESSED_SRGB8_ETC2, GL_RGB, GL_UNSIGNED_BYTE},
    {0xA0081F, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_RGBA, GL_UNSIGNED_BYTE},
    {0xA00820, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_RGB, GL_UNSIGNED_BYTE},
    {0xA00821, GL_COMPRESSED_RGBA8_ETC2_EAC, GL_RGBA, GL_UNSIGNED_BYTE},
    {0xA00822, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_RGB, GL_UNSIGNED_BYTE},
    {0xA00823, 0x93B0, GL_RGBA, GL_UNSIGNED_BYTE},  // ASTC 4x4
    {0xA00824, 0x93B1, GL_RGBA, GL_UNSIGNED_BYTE},  // ASTC 5x4
    {0xA0082A, 0x93B7, GL_RGBA, GL_UNSIGNED_BYTE},  // ASTC 8x8
    {0xA00830, 0x93BD, GL_RGBA, GL_UNSIGNED_BYTE},  // ASTC 12x12
    {0xA00831, 0x93D0, GL_RGBA, GL_UNSIGNED_BYTE},  // sRGB ASTC 4x4
    {0xA00838, 0x93D7, GL_RGBA, GL_UNSIGNED_BYTE},  // sRGB ASTC 8x8
    {0xA0083E, 0x93DD, GL_RGBA, GL_UNSIGNED_BYTE},  // sRGB ASTC 12x12
    {0xA0083F, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {0xA00841, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {0xA00842, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
};

// Holds one GL context for the whole suite, so GL state set by one test is still there in the
// next. Tests delete the objects they create, and SetUp clears the error flags between them.
class GlEnumTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. The helper is stored in the static before the assertions, so
  // teardown can still release it when one of them fails.
  static void SetUpTestSuite() {
    egl_test::DisplayKeeper::Hold();
    helper_ = new vitrel::EglHelper();
    vitrel::RenderSystemVersion obtained;
    int32_t minor = 0;
    ASSERT_TRUE(helper_->CreateEGLContext(nullptr, vitrel::kRenderSystemGLES3, obtained, minor));
    // The minor version must be 2 because the ASTC block formats uploaded below are core only from
    // OpenGL ES 3.2. On a lower context the driver checks could fail for reasons unrelated to the
    // mapping.
    ASSERT_EQ(2, minor);
  }
  static void TearDownTestSuite() {
    // The context goes before the helper that made it, and the pointer is cleared so that nothing
    // can reach the deleted object through it.
    helper_->doDestroyEGLContext();
    delete helper_;
    helper_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(nullptr, helper_);
    // glGetError returns and clears one recorded error per call, hence the loop. An error left
    // behind by an earlier test on the shared context would otherwise be blamed on this one.
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  static vitrel::EglHelper* helper_;
};

vitrel::EglHelper* GlEnumTest::helper_ = nullptr;

TEST_F(GlEnumTest, TextureFormatRows) {
  for (const GlEnumTextureCase& c : kGlEnumEs3Rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c.code);
    // Zero is not an expected value in any row, so an output the mapping failed to write shows up
    // as a mismatch.
    GLenum internalFormat = 0, format = 0, type = 0;
    OGLMapping::MapTextureFormat(c.code, vitrel::kRenderSystemGLES3, internalFormat, format, type);
    EXPECT_EQ(c.internalFormat, internalFormat);
    EXPECT_EQ(c.format, format);
    EXPECT_EQ(c.type, type);
  }
  // Every ASTC code in order of the KHR enumerations.
  for (GraphicsFormat code = 0xA00823; code <= 0xA0083E; ++code) {
    GLenum internalFormat = 0, format = 0, type = 0;
    OGLMapping::MapTextureFormat(code, vitrel::kRenderSystemGLES3, internalFormat, format, type);
    // The GL values form two separate runs, so each half needs its own base. Code 0xA0082A is 7
    // past the first plain code and gives 0x93B0 + 7 = 0x93B7; code 0xA00838 is 7 past the first
    // sRGB code and gives 0x93D0 + 7 = 0x93D7. The plain run ends at 0xA00830.
    GLenum expected = code < 0xA00831 ? 0x93B0 + (code - 0xA00823) : 0x93D0 + (code - 0xA00831);
    EXPECT_EQ(expected, internalFormat) << std::hex << code;
  }
}

// Fixes which rows depend on the version and what comes out for a code without a row. The one- and
// two-channel codes appear under several versions, so a change to the version test in the mapping
// shows up here.
TEST_F(GlEnumTest, TextureFormatVersionsAndDefaults) {
  struct Case {
    GraphicsFormat code;
    vitrel::RenderSystemVersion version;
    GLenum internalFormat, format, type;
  };
  const Case cases[] = {
      // One- and two-channel 8-bit images are luminance textures on ES 2.0 (and version 0).
      {0x400811, vitrel::kRenderSystemGLES2, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE},
      {0x400811, vitrel::kRenderSystemVersion0, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE},
      {0x400811, vitrel::kRenderSystemVersion1, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
      {0xA00841, vitrel::kRenderSystemGLES2, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE},
      {0x300812, vitrel::kRenderSystemGLES2, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
      {0x300812, vitrel::kRenderSystemVersion0, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
      {0x300812, vitrel::kRenderSystemVersion1, GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
      // Other rows ignore the version.
      {0x100204, vitrel::kRenderSystemGLES2, GL_RGBA32F, GL_RGBA, GL_FLOAT},
      // Unlisted codes keep the start values.
      {0x100804, vitrel::kRenderSystemGLES3, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
      {0x100814, vitrel::kRenderSystemGLES3, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
      {0x100904, vitrel::kRenderSystemGLES3, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
      {0xA00818, vitrel::kRenderSystemGLES3, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
      {0xA00840, vitrel::kRenderSystemGLES3, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
      {0xA00843, vitrel::kRenderSystemGLES3, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
      {0, vitrel::kRenderSystemGLES3, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
      {0xFFFFFFFF, vitrel::kRenderSystemGLES3, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
  };
  for (const Case& c : cases) {
    // std::hex stays in force on a stream, so std::dec is needed before the version is printed.
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c.code << std::dec << " version " << c.version);
    // The outputs start at 1, which no case expects. An unlisted code therefore passes only if the
    // mapping itself writes the three defaults, not if it leaves the caller's variables alone.
    GLenum internalFormat = 1, format = 1, type = 1;
    OGLMapping::MapTextureFormat(c.code, c.version, internalFormat, format, type);
    EXPECT_EQ(c.internalFormat, internalFormat);
    EXPECT_EQ(c.format, format);
    EXPECT_EQ(c.type, type);
  }
}

// The driver takes every mapped upload: plain rows with glTexImage2D, block
// formats with one block of glCompressedTexImage2D.
TEST_F(GlEnumTest, DriverAcceptsEveryMappedUpload) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Tells the driver that rows follow each other without padding. The setting belongs to the
  // context and stays in force for later tests.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // 256 bytes cover the largest upload here: 4 by 4 texels of GL_RGBA32F at 16 bytes each. A
  // single ETC2, EAC or ASTC block takes at most 16 bytes.
  std::vector<unsigned char> zeros(4 * 4 * 16, 0);
  std::vector<GraphicsFormat> codes;
  for (const GlEnumTextureCase& c : kGlEnumEs3Rows) codes.push_back(c.code);
  // The ASTC codes already in the table are added a second time. That only repeats an upload,
  // because each one respecifies level 0 of the same texture.
  for (GraphicsFormat code = 0xA00823; code <= 0xA0083E; ++code) codes.push_back(code);
  for (GraphicsFormat code : codes) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << code);
    GLenum internalFormat = 0, format = 0, type = 0;
    OGLMapping::MapTextureFormat(code, vitrel::kRenderSystemGLES3, internalFormat, format, type);
    if (vitrel::IsBlockCompressed(code)) {
      uint32_t bw = 1, bh = 1, bd = 1;
      vitrel::GetBlockSize(code, &bw, &bh, &bd);
      // The driver refuses a byte count that differs from what it computes from format and size.
      // With the image exactly one block large, a 12x12 ASTC upload is 12 by 12 texels and must
      // come to 16 bytes.
      GLsizei bytes = static_cast<GLsizei>(vitrel::CalcImageSize2D(code, bw, bh, 0));
      glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, static_cast<GLsizei>(bw), static_cast<GLsizei>(bh), 0,
                             bytes, zeros.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), 4, 4, 0, format, type, zeros.data());
    }
    // Reading the error inside the loop ties a refusal to the code in the trace, and also clears
    // it, so the next code starts without an error pending.
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
  }
  glDeleteTextures(1, &texture);
}

// glTexStorage2D takes sized internal formats only, so an unsized GL_RGBA from the mapping would
// be refused here even though glTexImage2D accepts it.
TEST_F(GlEnumTest, ImageFormatsAreImmutableStorageFormats) {
  struct Case {
    GraphicsFormat code;
    GLenum expected;
  };
  // The integer and signed-normalized codes have rows of their own here, unlike in
  // MapTextureFormat, where 0x100804 and 0x100904 fall to the default. The last cases show the
  // GL_RGBA8 fallback, which also catches the single-channel 0x400811 and the ASTC code 0xA00823.
  const Case cases[] = {
      {0x100204, GL_RGBA32F},     {0x100304, GL_RGBA16F}, {0x100604, GL_RGBA16UI},
      {0x100704, GL_RGBA16I},     {0x100804, GL_RGBA8UI}, {0x100904, GL_RGBA8I},
      {0x100914, GL_RGBA8_SNORM}, {0x200203, GL_RGB32F},  {0x300202, GL_RG32F},
      {0x400201, GL_R32F},        {0x400401, GL_R32UI},   {0x100814, GL_RGBA8},
      {0x400811, GL_RGBA8},       {0xA00823, GL_RGBA8},   {0, GL_RGBA8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c.code);
    GLenum mapped = OGLMapping::MapImageFormat(c.code);
    EXPECT_EQ(c.expected, mapped);
    // Storage made by glTexStorage2D is immutable, and a second call on the same texture raises
    // GL_INVALID_OPERATION, so each case needs a new texture.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, mapped, 4, 4);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    glDeleteTextures(1, &texture);
  }
}

// Checks the mapped value, its independence from the version, the line logged per call, and that
// the driver can allocate it with four samples.
TEST_F(GlEnumTest, MsaaFormatsAreMultisampledRenderbuffers) {
  struct Case {
    GraphicsFormat code;
    GLenum expected;
  };
  const Case cases[] = {
      {0x100304, GL_RGBA16F},
      {0xA00813, GL_DEPTH_COMPONENT16},
      {0xA00814, GL_DEPTH_COMPONENT24},
      {0xA00815, GL_DEPTH_COMPONENT32F},
      {0xA00816, GL_DEPTH24_STENCIL8},
      {0xA00817, GL_DEPTH32F_STENCIL8},
      {0x100804, GL_RGBA8},
      {0x100814, GL_RGBA8},
      {0x100904, GL_RGBA8},
      {0x100914, GL_RGBA8},
      {0x200611, GL_RGB565},
      {0x400811, GL_R8},
      {0x100204, GL_RGB8},  // 32-bit float RGBA falls to the default
      {0x200813, GL_RGB8},
      {0, GL_RGB8},
  };
  // One renderbuffer serves all cases, since glRenderbufferStorageMultisample replaces the
  // previous storage instead of freezing it.
  GLuint renderbuffer = 0;
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c.code);
    // Made anew for each case, so the line counts below cover just the two mapping calls of this
    // case.
    egl_test::LogCollector log;
    GLenum mapped = 0;
    OGLMapping::MapMSAAFormat(mapped, c.code, vitrel::kRenderSystemGLES2);
    EXPECT_EQ(c.expected, mapped);
    GLenum again = 0;
    OGLMapping::MapMSAAFormat(again, c.code, vitrel::kRenderSystemGLES3);
    EXPECT_EQ(mapped, again);
    char expectedLog[96];
    // The codes are logged in decimal. For 0x100304 mapped to GL_RGBA16F (0x881A) the line reads
    // "format: 1049348 internalformat: 34842 version:2".
    snprintf(expectedLog, sizeof expectedLog, "format: %d internalformat: %d version:%d", static_cast<int>(c.code),
             static_cast<int>(mapped), 2);
    EXPECT_EQ(1, log.CountExact(expectedLog));
    // Each call logs one line. The second call passes another version, so its line differs and the
    // exact match above stays at one.
    EXPECT_EQ(2, static_cast<int>(log.Lines().size()));
    // A format that cannot be rendered to raises GL_INVALID_ENUM here. GL_RGBA16F passes because
    // ES 3.2 makes it colour-renderable.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, mapped, 4, 4);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
  }
  glDeleteRenderbuffers(1, &renderbuffer);
}

TEST_F(GlEnumTest, StateEnumerations) {
  const GLenum kNone = vitrel::kGLInvalidTarget;
  // The position in the array is the resource kind, so order matters and the gaps must stay. Kind
  // 7 is GL_TEXTURE_2D, for example, while 8 has no target.
  const GLenum targets[] = {kNone,
                            GL_VERTEX_SHADER,
                            kNone,
                            GL_FRAGMENT_SHADER,
                            kNone,
                            kNone,
                            kNone,
                            GL_TEXTURE_2D,
                            kNone,
                            GL_TEXTURE_CUBE_MAP,
                            kNone,
                            GL_ARRAY_BUFFER,
                            GL_ELEMENT_ARRAY_BUFFER,
                            kNone,
                            kNone,
                            GL_TEXTURE_EXTERNAL_OES,
                            kNone,
                            GL_TEXTURE_BUFFER,
                            kNone,
                            kNone};
  for (uint32_t kind = 0; kind < sizeof targets / sizeof targets[0]; ++kind) {
    EXPECT_EQ(targets[kind], OGLMapping::MapResourceTarget(kind)) << "kind " << kind;
  }
  EXPECT_EQ(kNone, OGLMapping::MapResourceTarget(0xFFFFFFFFu));

  // The mappings below share one signature, so each becomes a row of data run through the same
  // loop.
  struct Row {
    const char* name;
    GLenum (*map)(uint32_t);
    std::vector<GLenum> listed;  // values 0, 1, 2, ...
    // The fallback differs per mapping and need not be the result for 0: image access gives
    // GL_READ_WRITE for 0 but GL_READ_ONLY past the list.
    GLenum beyond;               // every larger value
  };
  const Row rows[] = {
      {"compare",
       OGLMapping::MapCompareFunc,
       {GL_NEVER, GL_LESS, GL_LEQUAL, GL_GREATER, GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_ALWAYS},
       GL_ALWAYS},
      {"stencil",
       OGLMapping::MapStencilOp,
       {GL_ZERO, GL_KEEP, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP},
       GL_KEEP},
      {"blend factor",
       OGLMapping::MapBlendFactor,
       {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
        GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE},
       GL_ONE},
      {"blend op",
       OGLMapping::MapBlendOp,
       {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX},
       GL_FUNC_ADD},
      {"buffer usage", OGLMapping::MapBufferUsage, {GL_STATIC_DRAW, GL_STATIC_DRAW, GL_DYNAMIC_DRAW}, GL_STATIC_DRAW},
      {"image access", OGLMapping::MapImageAccess, {GL_READ_WRITE, GL_READ_ONLY, GL_WRITE_ONLY}, GL_READ_ONLY},
      {"cube face",
       OGLMapping::MapCubeFace,
       {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
        GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z},
       GL_TEXTURE_CUBE_MAP_POSITIVE_X},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (uint32_t v = 0; v < row.listed.size(); ++v) EXPECT_EQ(row.listed[v], row.map(v)) << "value " << v;
    const uint32_t size = static_cast<uint32_t>(row.listed.size());
    // The first two values past the list catch an off-by-one bound. The last two are the largest
    // signed value and one that turns into -1 if a mapping compares as signed.
    for (uint32_t v : {size, size + 1, 100u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
      EXPECT_EQ(row.beyond, row.map(v)) << "value " << v;
    }
  }

  const GLbitfield kReadWrite = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
  // In these rows the low two bits decide: 1 reads, 2 writes, 0 and 3 do both. Higher bits are
  // ignored, so 0x11 acts as 1, 0xF2 as 2 and 0x10 as 0.
  const std::pair<uint32_t, GLbitfield> access[] = {
      {0, kReadWrite},         {1, GL_MAP_READ_BIT},     {2, GL_MAP_WRITE_BIT}, {3, kReadWrite},
      {0x11, GL_MAP_READ_BIT}, {0xF2, GL_MAP_WRITE_BIT}, {0x10, kReadWrite},    {0xFFFFFFFF, kReadWrite},
  };
  for (const auto& a : access) EXPECT_EQ(a.second, OGLMapping::MapBufferAccess(a.first)) << "access " << a.first;
}

TEST_F(GlEnumTest, PrimitiveTypes) {
  // A value that is no GL primitive mode, used to see whether the mapping wrote its output at all.
  const GLenum kUntouched = 0xBEEF;
  struct Case {
    uint32_t type;
    uint32_t count;
    GLenum mode;
    uint32_t elements;
  };
  // An unknown type leaves the mode as the caller set it but still returns three vertices per
  // primitive, as 7 giving 21 shows. Callers therefore cannot detect a bad type from the returned
  // count.
  const Case cases[] = {
      {0, 10, GL_TRIANGLES, 30}, {1, 10, GL_TRIANGLE_STRIP, 12},  {2, 10, GL_LINES, 20},
      {3, 10, GL_LINE_LOOP, 10}, {4, 10, GL_LINE_STRIP, 11},      {5, 10, GL_POINTS, 10},
      {6, 10, kUntouched, 30},   {0xFFFFFFFF, 7, kUntouched, 21}, {0, 0, GL_TRIANGLES, 0},
  };
  for (const Case& c : cases) {
    // Reset for each case, so a mode written for the previous type cannot pass for this one.
    GLenum mode = kUntouched;
    EXPECT_EQ(c.elements, OGLMapping::MapPrimitiveType(c.type, c.count, mode)) << "type " << c.type;
    EXPECT_EQ(c.mode, mode) << "type " << c.type;
  }
}

}  // namespace
