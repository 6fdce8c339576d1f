// The overlay engine pieces an engine object carries: the pixel reader on a
// real (headless Mesa) surface, and the custom layer style list.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"
#include "devkit/egl/egl_headless.h"
#include "engine/custom_layer_style_holder.h"

namespace {

TEST(GLScreenShotReaderTest, ReadsTheRectangleOfTheCurrentSurfaceAsRgba) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = 16;
  options.height = 8;
  ASSERT_TRUE(egl.Init(options));

  // Left half red, right half blue.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 8, 8);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(8, 0, 8, 8);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  GLScreenShotReader reader;
  std::vector<uint8_t> pixels(4 * 4 * 2, 0x11);
  ASSERT_TRUE(reader.read(pixels.data(), 6, 3, 4, 2));
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 4; ++column) {
      const uint8_t* p = &pixels[(row * 4 + column) * 4];
      const bool red = 6 + column < 8;
      EXPECT_EQ(red ? 255 : 0, p[0]) << row << "," << column;
      EXPECT_EQ(0, p[1]);
      EXPECT_EQ(red ? 0 : 255, p[2]);
      EXPECT_EQ(255, p[3]);
    }
  }

  // Rectangles that name no pixels leave the buffer alone.
  std::vector<uint8_t> untouched(16, 0x22);
  const struct {
    int32_t x, y, width, height;
  } bad[] = {{-1, 0, 1, 1}, {0, -1, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, -4, 1}};
  for (const auto& r : bad) {
    EXPECT_FALSE(reader.read(untouched.data(), r.x, r.y, r.width, r.height));
    EXPECT_EQ(std::vector<uint8_t>(16, 0x22), untouched);
  }
  EXPECT_FALSE(reader.read(nullptr, 0, 0, 1, 1));
}

// The renderer may leave its own pack state behind: a pack buffer bound (the
// pointer would be taken for an offset into it) or a row length wider than
// the rectangle (rows would land past the end of the buffer). The shot must
// read tight rows into the buffer all the same and leave that state as it was.
TEST(GLScreenShotReaderTest, ReadsTightRowsWhateverPackStateTheRendererLeft) {
  devkit::HeadlessEgl egl;
  devkit::HeadlessEglOptions options;
  options.width = 8;
  options.height = 4;
  ASSERT_TRUE(egl.Init(options));
  ASSERT_GE(egl.es_major_version(), 3);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  GLuint rendererBuffer = 0;
  glGenBuffers(1, &rendererBuffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, rendererBuffer);
  glBufferData(GL_PIXEL_PACK_BUFFER, 4096, nullptr, GL_STREAM_READ);
  glPixelStorei(GL_PACK_ROW_LENGTH, 64);

  GLScreenShotReader reader;
  std::vector<uint8_t> pixels(3 * 2 * 4, 0x11);
  ASSERT_TRUE(reader.read(pixels.data(), 1, 1, 3, 2));
  for (size_t i = 0; i < pixels.size(); i += 4) {
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4))
        << i / 4;
  }
  GLint value = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &value);
  EXPECT_EQ(static_cast<GLint>(rendererBuffer), value);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &value);
  EXPECT_EQ(64, value);
  reader.release();
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glDeleteBuffers(1, &rendererBuffer);
}

TEST(CustomLayerStyleHolderTest, EachConfigurationReplacesTheWholeList) {
  CustomLayerStyleHolder holder;
  const std::string first = "  road:red \n\n\tpoi:hidden\r\nwater:blue";
  holder.setCustomThirdLayerStyle(first.data(), static_cast<int32_t>(first.size()));
  EXPECT_EQ((std::vector<std::string>{"road:red", "poi:hidden", "water:blue"}), holder.entries());

  // Only `length` bytes count.
  const std::string second = "park:green\nignored";
  holder.setCustomThirdLayerStyle(second.data(), 10);
  EXPECT_EQ((std::vector<std::string>{"park:green"}), holder.entries());

  holder.setCustomThirdLayerStyle(second.data(), 0);
  EXPECT_TRUE(holder.entries().empty());
  holder.setCustomThirdLayerStyle(first.data(), static_cast<int32_t>(first.size()));
  holder.setCustomThirdLayerStyle(nullptr, 5);
  EXPECT_TRUE(holder.entries().empty());
}

}  // namespace
