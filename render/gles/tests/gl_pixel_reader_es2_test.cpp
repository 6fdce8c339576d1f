/*
 * Forces Mesa down to OpenGL ES 2.0, paints a known pattern and reads it back through
 * GlPixelReader in both modes. Either mode has to end on the direct path with exact pixels. The
 * version override must be set before the context is created, so this test needs a process in
 * which no context came first.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/tests/pixel_pattern.h"
#include "render/gles/gl_pixel_reader.h"

namespace {

// On a true ES 2.0 context (no pack buffers) the reader reads straight into
// the caller's memory in either mode: the same bytes, orientation and alpha
// as on ES 3, and the caller's pack alignment is kept.
TEST(GlPixelReaderEs2Test, ReadsThePatternExactlyWithoutAPackBuffer) {
  ASSERT_EQ(setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1), 0);
  constexpr int kWidth = 11;
  constexpr int kHeight = 6;
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = kWidth;
  options.height = kHeight;
  ASSERT_TRUE(egl.Init(options));
  ASSERT_EQ(2, egl.es_major_version());
  pixel_test::PaintPattern(kWidth, kHeight, 7);
  // Differs from GL's default of 4, so a reader that failed to restore the caller's value would
  // show at the end.
  glPixelStorei(GL_PACK_ALIGNMENT, 8);

  const struct { int x, y, w, h; } rects[] = {{0, 0, kWidth, kHeight}, {3, 1, 5, 3}, {kWidth - 1, 0, 1, kHeight}};
  for (vitrel::GlPixelReadMode mode : {vitrel::GlPixelReadMode::kPackBuffer, vitrel::GlPixelReadMode::kDirect}) {
    vitrel::GlPixelReader reader(mode);
    for (const auto& r : rects) {
      SCOPED_TRACE(testing::Message() << (mode == vitrel::GlPixelReadMode::kDirect ? "direct " : "pack buffer ") << r.x
                                      << "," << r.y << " " << r.w << "x" << r.h);
      const size_t bytes = static_cast<size_t>(r.w) * r.h * 4;
      // Eight marker bytes follow the pixels and must survive; a 5 x 3 read fills 60 of 68 bytes.
      std::vector<uint8_t> out(bytes + 8, 0xA5);
      ASSERT_TRUE(reader.Read(out.data(), r.x, r.y, r.w, r.h));
      EXPECT_EQ(vitrel::GlPixelReadPath::kDirect, reader.last_path());
      EXPECT_EQ(0, pixel_test::PatternMismatches(out.data(), r.x, r.y, r.w, r.h, 7));
      for (size_t i = bytes; i < out.size(); ++i) ASSERT_EQ(0xA5, out[i]) << i;
    }
    // Zero even in pack buffer mode: no buffer was allocated.
    EXPECT_EQ(0u, reader.pack_buffer_capacity());
    reader.Release();
  }
  GLint alignment = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  EXPECT_EQ(8, alignment);
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

}  // namespace
