// A card drawn through the card canvas over the drawing context adapter into
// a canvas view's 2D context, replayed on a headless OpenGL ES 3 context
// (Mesa, 256 x 256) and read back through the context's getImageData: the
// card's coloured view fills its frame and its label inks inside the
// label's frame only; the toolkit's fixture POI card holds to its reference.
// And read-backs that cannot be done are cancelled once.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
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
#include "map_modules/components/card/card.h"
#include "map_modules/components/card/card_views.h"
#include "render/gles/tests/gles3_test_context.h"

namespace veld {
namespace {

constexpr int32_t kAdapterEngineId = 7311;
constexpr int32_t kSurface = 256;
constexpr int kPoiChannelTolerance = 8;
constexpr double kPoiMaxDifferingShare = 0.01;

std::string PoiLayout() {
  std::ifstream in(std::string(CARD_FIXTURE_DIR) + "/poi.card.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string layout = text.str();
  // The fixture's one placeholder, as the card's data would fill it.
  const std::string key = "${name}";
  const size_t at = layout.find(key);
  if (at != std::string::npos) layout.replace(at, key.size(), "Harbour Cafe");
  return layout;
}

struct Readback : card::ReadbackRequester {
  void onReadback(int32_t requestId, const card::ReadbackResult& result) override {
    ids.push_back(requestId);
    last = result;
  }
  const uint8_t* at(int32_t x, int32_t y) const {
    return last.pixels->Data() + (static_cast<size_t>(y) * static_cast<size_t>(last.width) + x) * 4;
  }
  std::vector<int32_t> ids;
  card::ReadbackResult last;
};

// The drawing chain of a card host over a canvas view's device.
struct CardOnCanvas {
  vitrel::SmartPtr<canvas_2d::CanvasDevice> device = vitrel::MakeSmart<canvas_2d::CanvasDevice>("card-canvas");
  CanvasCardDrawingContext drawing{device->GetContext(0)};
  DrawingContextAdapter adapter{&drawing};
  std::unique_ptr<AdapterCardCanvas> canvas = std::make_unique<AdapterCardCanvas>(&adapter);
  CardOnCanvas() { device->SetOffscreenRatio(0.0f); }
  // Replays what was recorded on the render system.
  void Replay(vitrel::RenderSystem* rs) {
    device->GetContext(0)->renderFlush();
    canvas_2d::CanvasFrame frame;
    frame.viewport.width = kSurface;
    frame.viewport.height = kSurface;
    device->TakeSubmitted(&frame.commands);
    device->Replay(rs, frame);
  }
};

class AdapterCardCanvasGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The engine keeps the loader it was made with; the process-wide
    // creator is cleared again, as the other card tests that make engines
    // of their own do (the host loader's one-time registration is left to
    // the tests that rely on it).
    glyph::GlyphEngine::registerGlobalFontCreator(platform::FreeTypeFontLoader::Create,
                                                  platform::FreeTypeFontLoader::Destroy);
    engine_ = std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), kAdapterEngineId);
    glyph::GlyphEngine::registerGlobalFontCreator(nullptr, nullptr);
  }
  static void TearDownTestSuite() { engine_.reset(); }
  void SetUp() override {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl_, kSurface, &rs_)) GTEST_SKIP() << "no OpenGL ES 3 context";
  }
  void TearDown() override {
    chain_.reset();
    if (rs_) rs_->Destroy();
    rs_.Reset();
  }
  static std::unique_ptr<glyph::GlyphEngine> engine_;
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  std::unique_ptr<CardOnCanvas> chain_ = std::make_unique<CardOnCanvas>();
};

std::unique_ptr<glyph::GlyphEngine> AdapterCardCanvasGlTest::engine_;

TEST_F(AdapterCardCanvasGlTest, ACardRendersToABitmapThroughThe2dContext) {
  card::Card card;
  card.setGlyphEngineId(kAdapterEngineId);
  card.setCanvas(chain_->canvas.get());
  ASSERT_TRUE(
      card.setLayout("<div style='width:100px;height:40px;flex-direction:row;align-items:flex-start'>"
                     "<div id='square' style='width:20px;height:20px;background-color:#FF0000FF'/>"
                     "<label id='l' style='font-size:16px;color:#FFFF0000;margin-left:10px'>Go</label></div>"));
  card.layout();
  const auto* label = static_cast<const card::Label*>(card.getRoot()->findViewById("l"));
  ASSERT_NE(label, nullptr);
  Readback readback;
  ASSERT_TRUE(card.renderToBitmap(41, &readback));
  EXPECT_TRUE(readback.ids.empty()) << "read back only when the render thread replays";
  EXPECT_EQ(chain_->canvas->pendingReadbacks(), 1u);
  chain_->Replay(rs_.Get());
  ASSERT_EQ(readback.ids, std::vector<int32_t>{41});
  ASSERT_EQ(readback.last.status, card::kReadbackDelivered);
  ASSERT_EQ(readback.last.width, 100);
  ASSERT_EQ(readback.last.height, 40);
  EXPECT_EQ(chain_->canvas->pendingReadbacks(), 0u);

  int wrong = 0;
  for (int32_t y = 1; y < 19; ++y) {
    for (int32_t x = 1; x < 19; ++x) {
      const uint8_t* p = readback.at(x, y);
      wrong += !(p[0] <= 8 && p[1] <= 8 && p[2] >= 247 && p[3] >= 247);
    }
  }
  EXPECT_EQ(wrong, 0) << "the square is blue";
  card::FrameRect text;
  label->getFrame(text);
  int ink = 0, stray = 0, off_colour = 0;
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 21; x < 100; ++x) {
      const uint8_t* p = readback.at(x, y);
      if (p[3] <= 8) continue;
      const bool in_text = x >= text.left - 1 && x <= text.right && y >= text.top - 1 && y <= text.bottom;
      stray += in_text ? 0 : 1;
      if (p[3] >= 128) {
        ++ink;
        off_colour += p[0] >= 120 && p[1] <= 40 && p[2] <= 40 ? 0 : 1;
      }
    }
  }
  EXPECT_GT(ink, 20) << "the label inks";
  EXPECT_EQ(stray, 0) << "ink outside the label";
  EXPECT_EQ(off_colour, 0) << "the ink is red";
}

// The toolkit's fixture POI card (its photo not loaded) against its
// reference: at most 1 % of the pixels off by more than 8, a diff image
// beside the test program on failure.
TEST_F(AdapterCardCanvasGlTest, TheFixturePoiCardHoldsToItsReference) {
  card::Card card;
  card.setGlyphEngineId(kAdapterEngineId);
  card.setCanvas(chain_->canvas.get());
  const std::string layout = PoiLayout();
  ASSERT_FALSE(layout.empty());
  ASSERT_TRUE(card.setLayout(layout));
  card.layout();
  Readback readback;
  ASSERT_TRUE(card.renderToBitmap(7, &readback));
  chain_->Replay(rs_.Get());
  ASSERT_EQ(readback.ids, std::vector<int32_t>{7});
  ASSERT_EQ(readback.last.status, card::kReadbackDelivered);
  const auto w = static_cast<uint32_t>(readback.last.width), h = static_cast<uint32_t>(readback.last.height);
  ASSERT_GT(w, 0u);
  ASSERT_GT(h, 0u);
  const std::vector<uint8_t> image(readback.last.pixels->Data(), readback.last.pixels->Data() + size_t{w} * h * 4);
  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, w, h, std::string(CARD_FRAME_DATA_DIR) + "/card_poi_canvas.png", kPoiChannelTolerance,
      kPoiMaxDifferingShare, std::string(CARD_FRAME_OUTPUT_DIR) + "/card_poi_canvas_diff.png", &matches);
  EXPECT_TRUE(c.reference_read);
  EXPECT_TRUE(c.same_size) << w << " x " << h;
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
}

TEST_F(AdapterCardCanvasGlTest, ReadbacksThatCannotBeDoneAreCancelledOnce) {
  int done = 0, cancelled = 0;
  const auto on_done = [&](std::vector<uint8_t>&&, int32_t, int32_t) { ++done; };
  const auto on_cancel = [&] { ++cancelled; };
  // Empty or too wide: cancelled at once.
  chain_->canvas->readPixels({0, 0, 0, 10}, on_done, on_cancel);
  chain_->canvas->readPixels({0, 0, 70000, 10}, on_done, on_cancel);
  EXPECT_EQ(cancelled, 2);
  // Asked for, but the canvas goes before the render thread replays it:
  // cancelled when the canvas goes, and the replay after finds nothing.
  chain_->canvas->readPixels({0, 0, 4, 4}, on_done, on_cancel);
  EXPECT_EQ(chain_->canvas->pendingReadbacks(), 1u);
  chain_->canvas.reset();
  EXPECT_EQ(cancelled, 3);
  chain_->Replay(rs_.Get());
  EXPECT_EQ(done, 0);
  EXPECT_EQ(cancelled, 3);
}

}  // namespace
}  // namespace veld
