#include "render/gles/gl_pixel_reader.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/pixel_pattern.h"

namespace {

using vitrel::GlPixelReader;
using vitrel::GlPixelReadMode;
using vitrel::GlPixelReadPath;

constexpr int kWidth = 13;
constexpr int kHeight = 7;
constexpr uint8_t kUnwritten = 0xA5;

class GlPixelReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    devkit::HeadlessEglOptions options;
    options.width = kWidth;
    options.height = kHeight;
    ASSERT_TRUE(egl_.Init(options));
    ASSERT_GE(egl_.es_major_version(), 3);
    pixel_test::PaintPattern(kWidth, kHeight, 0);
  }
  void TearDown() override { reader_.Release(); }

  struct ModeCase {
    const char* name;
    GlPixelReader* reader;
    GlPixelReadPath path;
  };
  std::vector<ModeCase> Modes() {
    return {{"pack buffer", &reader_, GlPixelReadPath::kPackBuffer}, {"direct", &direct_, GlPixelReadPath::kDirect}};
  }

  devkit::HeadlessEgl egl_;
  GlPixelReader reader_{GlPixelReadMode::kPackBuffer};
  GlPixelReader direct_;
};

// Whole surface and inner rectangles, in both modes: bottom row first, RGBA
// in memory order, alpha as stored, nothing written past the rectangle.
TEST_F(GlPixelReaderTest, ReadsThePatternExactlyInBothModes) {
  const struct {
    int x, y, w, h;
  } rects[] = {{0, 0, kWidth, kHeight}, {3, 2, 5, 4}, {kWidth - 1, kHeight - 1, 1, 1}, {1, 0, 11, 1}};
  for (const ModeCase& mode : Modes()) {
    for (const auto& r : rects) {
      SCOPED_TRACE(testing::Message() << mode.name << " " << r.x << "," << r.y << " " << r.w << "x" << r.h);
      const size_t bytes = static_cast<size_t>(r.w) * r.h * 4;
      std::vector<uint8_t> out(bytes + 16, kUnwritten);
      ASSERT_TRUE(mode.reader->Read(out.data(), r.x, r.y, r.w, r.h));
      EXPECT_EQ(mode.path, mode.reader->last_path());
      EXPECT_EQ(0, pixel_test::PatternMismatches(out.data(), r.x, r.y, r.w, r.h, 0));
      for (size_t i = bytes; i < out.size(); ++i) ASSERT_EQ(kUnwritten, out[i]) << i;
    }
  }
  EXPECT_EQ(0u, direct_.pack_buffer_capacity());
}

// The pack buffer is kept while reads fit it, grows for a larger one, and
// never hands back the pixels of an earlier read.
TEST_F(GlPixelReaderTest, KeepsThePackBufferAndReadsFreshPixels) {
  std::vector<uint8_t> out(kWidth * kHeight * 4);
  ASSERT_TRUE(reader_.Read(out.data(), 0, 0, 4, 4));
  EXPECT_EQ(4u * 4 * 4, reader_.pack_buffer_capacity());
  ASSERT_TRUE(reader_.Read(out.data(), 1, 1, 2, 3));
  EXPECT_EQ(4u * 4 * 4, reader_.pack_buffer_capacity());
  ASSERT_TRUE(reader_.Read(out.data(), 0, 0, kWidth, kHeight));
  EXPECT_EQ(static_cast<size_t>(kWidth) * kHeight * 4, reader_.pack_buffer_capacity());

  pixel_test::PaintPattern(kWidth, kHeight, 100);
  ASSERT_TRUE(reader_.Read(out.data(), 2, 1, 6, 5));
  EXPECT_EQ(0, pixel_test::PatternMismatches(out.data(), 2, 1, 6, 5, 100));

  reader_.Release();
  EXPECT_EQ(0u, reader_.pack_buffer_capacity());
  ASSERT_TRUE(reader_.Read(out.data(), 0, 0, kWidth, kHeight));
  EXPECT_EQ(0, pixel_test::PatternMismatches(out.data(), 0, 0, kWidth, kHeight, 100));
  EXPECT_EQ(GlPixelReadPath::kPackBuffer, reader_.last_path());
}

// Whatever pack state the caller left (its own pack buffer bound, a row
// length, skips, an alignment, a pending error) neither bends the read nor
// is changed by it, in either mode; the caller's buffer is not written.
TEST_F(GlPixelReaderTest, CallersPackStateNeitherBendsTheReadNorChanges) {
  GLuint foreign = 0;
  glGenBuffers(1, &foreign);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, foreign);
  std::vector<uint8_t> marker(256, 0x5A);
  glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(marker.size()), marker.data(), GL_STATIC_READ);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  glPixelStorei(GL_PACK_ROW_LENGTH, 20);
  glPixelStorei(GL_PACK_SKIP_ROWS, 2);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 3);

  for (const ModeCase& mode : Modes()) {
    SCOPED_TRACE(mode.name);
    glEnable(GL_TEXTURE_2D);  // not an ES enum: leaves GL_INVALID_ENUM pending
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4, kUnwritten);
    ASSERT_TRUE(mode.reader->Read(out.data(), 0, 0, kWidth, kHeight));
    EXPECT_EQ(0, pixel_test::PatternMismatches(out.data(), 0, 0, kWidth, kHeight, 0));

    GLint value = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &value);
    EXPECT_EQ(static_cast<GLint>(foreign), value);
    glGetIntegerv(GL_PACK_ALIGNMENT, &value);
    EXPECT_EQ(8, value);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &value);
    EXPECT_EQ(20, value);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &value);
    EXPECT_EQ(2, value);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &value);
    EXPECT_EQ(3, value);
    const void* mapped =
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(marker.size()), GL_MAP_READ_BIT);
    ASSERT_NE(nullptr, mapped);
    EXPECT_EQ(0, memcmp(mapped, marker.data(), marker.size()));
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glDeleteBuffers(1, &foreign);
}

// A second context: the reader follows the current one, reads its pixels
// and leaves the first context's buffer to that context.
TEST_F(GlPixelReaderTest, FollowsTheCurrentContext) {
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 4);
  ASSERT_TRUE(reader_.Read(out.data(), 0, 0, kWidth, kHeight));
  {
    devkit::HeadlessEgl other;
    devkit::HeadlessEglOptions options;
    options.width = 5;
    options.height = 3;
    ASSERT_TRUE(other.Init(options));
    pixel_test::PaintPattern(5, 3, 50);
    ASSERT_TRUE(reader_.Read(out.data(), 0, 0, 5, 3));
    EXPECT_EQ(0, pixel_test::PatternMismatches(out.data(), 0, 0, 5, 3, 50));
    EXPECT_EQ(5u * 3 * 4, reader_.pack_buffer_capacity());
    reader_.Release();
  }
  ASSERT_TRUE(egl_.MakeCurrent());
  ASSERT_TRUE(reader_.Read(out.data(), 0, 0, kWidth, kHeight));
  EXPECT_EQ(0, pixel_test::PatternMismatches(out.data(), 0, 0, kWidth, kHeight, 0));
}

TEST_F(GlPixelReaderTest, RefusesRectanglesWithoutPixelsAndReadsWithoutAContext) {
  std::vector<uint8_t> out(64, kUnwritten);
  const struct {
    int x, y, w, h;
  } bad[] = {{-1, 0, 1, 1}, {0, -1, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, -4, 1}, {0, 0, 65536, 65536}};
  for (const ModeCase& mode : Modes()) {
    for (const auto& r : bad) {
      EXPECT_FALSE(mode.reader->Read(out.data(), r.x, r.y, r.w, r.h))
          << mode.name << " " << r.x << "," << r.y << " " << r.w << "x" << r.h;
      EXPECT_EQ(GlPixelReadPath::kNone, mode.reader->last_path());
    }
  }
  EXPECT_FALSE(reader_.Read(nullptr, 0, 0, 1, 1));
  EXPECT_EQ(std::vector<uint8_t>(64, kUnwritten), out);

  ASSERT_TRUE(egl_.ReleaseCurrent());
  EXPECT_FALSE(reader_.Read(out.data(), 0, 0, 2, 2));
  EXPECT_EQ(std::vector<uint8_t>(64, kUnwritten), out);
  ASSERT_TRUE(egl_.MakeCurrent());
}

// Buffers below and above a huge page: every byte asked for is usable and
// the buffer goes back with free(); sizes that cannot be had give nullptr.
TEST(AllocatePixelBufferTest, GivesFreeableBuffersOfTheWholeSize) {
  EXPECT_EQ(nullptr, vitrel::AllocatePixelBuffer(0));
  const size_t sizes[] = {4, vitrel::kGlPixelBufferHugePage - 4, vitrel::kGlPixelBufferHugePage, 1080u * 1920u * 4u};
  for (size_t size : sizes) {
    uint8_t* buffer = vitrel::AllocatePixelBuffer(size);
    ASSERT_NE(nullptr, buffer) << size;
    memset(buffer, 0x3C, size);
    EXPECT_EQ(0x3C, buffer[size - 1]);
    free(buffer);
  }
  EXPECT_EQ(nullptr, vitrel::AllocatePixelBuffer(vitrel::kGlPixelReaderMaxBytes + 1));
  EXPECT_EQ(nullptr, vitrel::AllocatePixelBuffer(SIZE_MAX));
}

}  // namespace
