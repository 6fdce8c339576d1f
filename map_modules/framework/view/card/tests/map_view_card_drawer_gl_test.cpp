// The view's card drawer over the card canvas of a canvas view's 2D
// context, replayed on a headless OpenGL ES 3 context (Mesa, 512 x 512):
// a fixture card with a background, a nine-patch bubble, an image and a
// label from the drawer's image provider and glyph engine, drawn
// into the target the caller named, holds to its reference (at most 1 % of
// the pixels off by more than 8; a diff image beside the test program on
// failure).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "canvas/device/canvas_2d_context.h"
#include "canvas/device/canvas_device.h"
#include "canvas/device/canvas_framework.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "map_modules/components/adapter_card_canvas.h"
#include "map_modules/components/canvas_card_drawing_context.h"
#include "map_modules/components/drawing_context_adapter.h"
#include "map_modules/framework/view/card/map_view_card_drawer.h"
#include "map_modules/framework/view/card/tests/card_drawer_test_support.h"
#include "render/gles/tests/gles3_test_context.h"

namespace veld {
namespace {

constexpr int32_t kDrawerEngineId = 7312;
constexpr int32_t kSurface = 512;
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;

// RGBA pixels of w x h in one colour.
MapCardImageInfo Solid(int32_t w, int32_t h, const uint8_t rgba[4]) {
  MapCardImageInfo info;
  info.width = w;
  info.height = h;
  for (int32_t i = 0; i < w * h; ++i) info.buffer.insert(info.buffer.end(), rgba, rgba + 4);
  return info;
}

// A 14 x 14 nine-patch: its one-pixel frame marks the middle 4 x 4 of the
// inner 12 x 12 as the stretch; the inner pixels are an orange ring around
// a pale middle.
MapCardImageInfo Bubble() {
  constexpr int32_t kSide = 14;
  MapCardImageInfo info;
  info.width = kSide;
  info.height = kSide;
  info.ninePatch = true;
  info.buffer.assign(static_cast<size_t>(kSide * kSide * 4), 0);
  auto at = [&](int32_t x, int32_t y) { return &info.buffer[static_cast<size_t>((y * kSide + x) * 4)]; };
  const uint8_t marker[4] = {0, 0, 0, 255};
  const uint8_t ring[4] = {255, 140, 0, 255};
  const uint8_t middle[4] = {255, 240, 200, 255};
  for (int32_t y = 1; y < kSide - 1; ++y) {
    for (int32_t x = 1; x < kSide - 1; ++x) {
      const bool inner = x >= 4 && x < 10 && y >= 4 && y < 10;
      std::copy(inner ? middle : ring, (inner ? middle : ring) + 4, at(x, y));
    }
  }
  for (int32_t i = 5; i < 9; ++i) {
    std::copy(marker, marker + 4, at(i, 0));
    std::copy(marker, marker + 4, at(0, i));
  }
  return info;
}

const char kFixtureCard[] =
    "<div id='card' style='width:240px;height:200px;padding:8px;flex-direction:column;"
    "background-color:#FFFFFFFF'>"
    "<div id='bubble' style='width:160px;height:60px;background-image:url(bubble.9.png#ninepatch)'/>"
    "<div style='flex-direction:row;margin-top:8px'>"
    "<img id='photo' src='photo.png' style='width:48px;height:48px'/>"
    "<label id='name' style='font-size:20px;color:#FF202020;margin-left:8px'>Harbour Cafe</label></div>"
    "<div id='band' style='width:200px;height:12px;margin-top:8px;background-color:#FF30A050'/></div>";

TEST(MapViewCardDrawerGlTest, TheFixtureCardDrawnIntoItsTargetHoldsToItsReference) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, kSurface, &rs)) GTEST_SKIP() << "no OpenGL ES 3 context";
  glyph::GlyphEngine::registerGlobalFontCreator(platform::FreeTypeFontLoader::Create,
                                                platform::FreeTypeFontLoader::Destroy);
  auto engine = std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), kDrawerEngineId);
  glyph::GlyphEngine::registerGlobalFontCreator(nullptr, nullptr);
  {
    auto device = vitrel::MakeSmart<canvas_2d::CanvasDevice>("card-drawer");
    device->SetOffscreenRatio(0.0f);
    CanvasCardDrawingContext drawing(device->GetContext(0));
    DrawingContextAdapter adapter(&drawing);
    AdapterCardCanvas canvas(&adapter);

    card_drawer_test::FixedImageProvider provider;
    const uint8_t photo[4] = {200, 40, 60, 255};
    provider.images["photo.png"] = Solid(24, 24, photo);
    // The provider is asked for the source as written.
    provider.images["bubble.9.png#ninepatch"] = Bubble();
    MapViewCardDrawer drawer;
    drawer.setCanvas(&canvas);
    drawer.setImageProvider(&provider);
    drawer.setScale(2.0f);
    drawer.card().setGlyphEngineId(kDrawerEngineId);
    const int32_t target = canvas.createTarget(kSurface, kSurface, 1.0f);
    ASSERT_GT(target, 0);
    drawer.setTarget(target);
    ASSERT_TRUE(drawer.drawCard(5, kFixtureCard, nullptr));
    EXPECT_EQ(5, drawer.lastDrawnId());

    std::vector<uint8_t> image;
    int32_t w = 0;
    int32_t h = 0;
    const card::CanvasRect whole{0.0f, 0.0f, static_cast<float>(kSurface), static_cast<float>(kSurface)};
    canvas.copyTarget(target, whole, whole);
    canvas.readPixels(
        whole,
        [&](std::vector<uint8_t>&& pixels, int32_t width, int32_t height) {
          image = std::move(pixels);
          w = width;
          h = height;
        },
        [] { ADD_FAILURE() << "the read-back was cancelled"; });
    device->GetContext(0)->renderFlush();
    canvas_2d::CanvasFrame frame;
    frame.viewport.width = kSurface;
    frame.viewport.height = kSurface;
    device->TakeSubmitted(&frame.commands);
    device->Replay(rs.Get(), frame);
    ASSERT_EQ(kSurface, w);
    ASSERT_EQ(kSurface, h);
    ASSERT_GE(image.size(), static_cast<size_t>(w) * h * 4);
    image.resize(static_cast<size_t>(w) * h * 4);
    bool matches = false;
    const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
        image, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
        std::string(TRIP_TEST_DATA_DIR) + "/card_drawer_fixture_512.png", kChannelTolerance, kMaxDifferingShare,
        std::string(TRIP_TEST_OUTPUT_DIR) + "/card_drawer_fixture_512_diff.png", &matches);
    EXPECT_TRUE(c.reference_read);
    EXPECT_TRUE(c.same_size);
    EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
  }
  engine.reset();
  rs->Destroy();
}

}  // namespace
}  // namespace veld
