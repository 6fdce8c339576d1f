// The overlay engine pieces an engine object carries: the pixel reader on a
// real (headless Mesa) surface, and the vector layer styles of the host's
// third-layer style document.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/tile/vector_layer_style.h"
#include "devkit/egl/egl_headless.h"
#include "engine/object/orvo_engine_tile_keys.h"
#include "engine/veld_orvo_engine.h"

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

TEST(EngineVectorLayerStylesTest, EachDocumentReplacesTheStore) {
  VeldOrvoEngine engine(true);
  orvo_common::VectorLayerStyleStore* store = engine.getCustomLayerStyleHolder();
  ASSERT_NE(store, nullptr);
  const std::string document = "{\"roads\":{\"line\":{\"name\":\"r\",\"lineWidth\":3}},\"water\":{}}";
  engine.setCustomThirdLayerStyle(document.data(), static_cast<int32_t>(document.size()));
  EXPECT_EQ(store->size(), 2u);
  EXPECT_EQ(orvo_common::FindVectorLayerStyle(*store, "roads").line.lineWidth.value, 3);

  // Only `length` bytes count: the cut text is invalid JSON and empties it.
  engine.setCustomThirdLayerStyle(document.data(), 10);
  EXPECT_EQ(store->size(), 0u);
  engine.setCustomThirdLayerStyle(document.data(), static_cast<int32_t>(document.size()));
  engine.setCustomThirdLayerStyle(nullptr, 5);
  EXPECT_EQ(store->size(), 0u);
  engine.setCustomThirdLayerStyle(document.data(), static_cast<int32_t>(document.size()));
  engine.setCustomThirdLayerStyle(document.data(), -1);
  EXPECT_EQ(store->size(), 0u);
}

TEST(EngineTileKeysTest, QuadtreeKeysDecodeIntoPackedTileKeys) {
  // Two keys: "0" and "13"; each entry a skipped byte, a length, the digits.
  const uint8_t buffer[] = {2, 1, '0', 0, 2, '1', '3', 0, 0};
  const std::vector<uint64_t> keys = DecodeTileList(buffer, sizeof(buffer));
  ASSERT_EQ(keys.size(), 2u);
  uint32_t level = 0, x = 0, y = 0;
  UnpackTileKey(keys[0], &level, &x, &y);
  EXPECT_EQ((std::vector<uint32_t>{level, x, y}), (std::vector<uint32_t>{1, 0, 0}));
  UnpackTileKey(keys[1], &level, &x, &y);
  EXPECT_EQ((std::vector<uint32_t>{level, x, y}), (std::vector<uint32_t>{2, 3, 1}));
  // All 24 column bits set at level 3: -1, brought into 0..7.
  UnpackTileKey(PackTileKey(3, 0xffffff, 5), &level, &x, &y);
  EXPECT_EQ(x, 7u);
  EXPECT_EQ(y, 5u);
  // A key that is not all digits is dropped; one running past the buffer ends the list.
  const uint8_t odd[] = {3, 1, 'a', 0, 1, '2', 0, 9, '1'};
  const std::vector<uint64_t> kept = DecodeTileList(odd, sizeof(odd));
  ASSERT_EQ(kept.size(), 1u);
  UnpackTileKey(kept[0], &level, &x, &y);
  EXPECT_EQ((std::vector<uint32_t>{level, x, y}), (std::vector<uint32_t>{1, 0, 1}));
}

TEST(EngineTileKeysTest, NamedOverlayNamesCountOnFromTwoAcrossPrefixes) {
  const std::string first = NextNamedOverlayName(kArrowOverlayNamePrefix);
  const std::string second = NextNamedOverlayName(kPolylineOverlayNamePrefix);
  ASSERT_EQ(first.rfind(kArrowOverlayNamePrefix, 0), 0u);
  ASSERT_EQ(second.rfind(kPolylineOverlayNamePrefix, 0), 0u);
  const long a = std::stol(first.substr(sizeof(kArrowOverlayNamePrefix) - 1));
  const long b = std::stol(second.substr(sizeof(kPolylineOverlayNamePrefix) - 1));
  EXPECT_GE(a, 2);
  EXPECT_EQ(b, a + 1);
}

TEST(EngineTileKeysTest, OnlyTheFifthColourPaintsRows80To87OfColumns8To11) {
  const int32_t width = 16, rows = 100, metadata = 8;
  std::vector<uint8_t> texture(52 + metadata + 4 * width * rows, 0);
  texture[28] = static_cast<uint8_t>(width);
  texture[48] = static_cast<uint8_t>(metadata);
  const OrvoColor4f none{};
  const OrvoColor4f c5{1.0f, 0.5f, 0.0f, 1.0f};
  ASSERT_TRUE(PaintTrafficBands(texture.data(), static_cast<int32_t>(texture.size()), none, none, none, none, c5));
  for (int32_t row = 0; row < rows; ++row) {
    for (int32_t column = 0; column < width; ++column) {
      const uint8_t* p = texture.data() + 52 + metadata + 4 * (row * width + column);
      const bool painted = row >= 80 && row <= 87 && column >= 8 && column <= 11;
      EXPECT_EQ(p[0], painted ? 255 : 0) << row << "," << column;
      EXPECT_EQ(p[1], painted ? 127 : 0) << row << "," << column;
    }
  }
  // A texture too short for its rows: the writes past its end are skipped.
  std::vector<uint8_t> shortTexture(52 + metadata + 4 * width * 82, 0);
  shortTexture[28] = static_cast<uint8_t>(width);
  shortTexture[48] = static_cast<uint8_t>(metadata);
  EXPECT_TRUE(
      PaintTrafficBands(shortTexture.data(), static_cast<int32_t>(shortTexture.size()), none, none, none, none, c5));
  EXPECT_FALSE(PaintTrafficBands(shortTexture.data(), 51, none, none, none, none, c5));
}

TEST(EngineTileKeysTest, ArrowParametersTravelFieldForFieldToTheArrowWrapper) {
  EngineArrowParams params;
  params.width = 12.5f;
  params.topColor = 0xff112233u;
  params.sideColor = 0x80445566u;
  params.textureIds[0] = 5;
  params.textureIds[1] = 6;
  params.textureIds[2] = 7;
  params.points = {1, 2, 3, 4};
  params.visible = false;
  const orvo_app::ArrowOptions options = ArrowOptionsOf(ArrowRecordOf(params));
  EXPECT_EQ(options.width, 12.5f);
  EXPECT_EQ(static_cast<uint32_t>(options.firstColor), 0xff112233u);
  EXPECT_EQ(static_cast<uint32_t>(options.secondColor), 0x80445566u);
  EXPECT_EQ(options.thirdArrowValue, 0);
  EXPECT_EQ(options.styleValues[0], 5);
  EXPECT_EQ(options.styleValues[1], 6);
  EXPECT_EQ(options.arrowValue, 7);
  EXPECT_EQ(options.points, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(options.visible, 0);
}

TEST(EngineTileKeysTest, PolylineParametersReachThePolylineWrapperOptions) {
  EnginePolylineParams params;
  params.width = 9.0f;
  params.points = {10, 20, 30, 40};
  params.colorListA = {0xff0000ffu};
  params.colorListB = {0xff00ff00u};
  const orvo_app::PolylineOptions options = PolylineOptionsOf(params);
  EXPECT_EQ(options.firstWidth, 9.0f);
  EXPECT_EQ(options.secondWidth, 30.0f);
  ASSERT_EQ(options.points.size(), 2u);
  EXPECT_EQ(options.points[1].x, 30.0);
  EXPECT_EQ(options.points[1].y, 40.0);
  EXPECT_EQ(options.colors.size(), options.sideColors.size());
  EXPECT_EQ(options.visible, 1);
  EXPECT_EQ(options.styleValues[0], -1);
}

}  // namespace
