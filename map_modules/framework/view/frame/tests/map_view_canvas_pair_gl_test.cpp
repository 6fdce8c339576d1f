// The map view's two canvases on a headless OpenGL ES 3 context: how each
// is set up, the default canvas's frame bracket, both drawn straight into
// the frame over what it already holds, and their teardown. And cards: a
// card drawer bound to the card canvas lands in the card view's frames, the
// toolkit's fixture POI card read back through the card canvas (Mesa,
// 256 x 128) holds to its reference, and drawers outlive the canvases.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/canvas_view.h"
#include "canvas/tests/canvas_gl_frame.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_modules/components/adapter_card_canvas.h"
#include "map_modules/components/canvas_card_drawing_context.h"
#include "map_modules/components/card/card.h"
#include "map_modules/components/drawing_context_adapter.h"
#include "map_modules/framework/view/card/map_view_card_drawer.h"
#include "map_modules/framework/view/frame/map_view_canvas_pair.h"
#include "render/system/render_states.h"

namespace veld {
namespace {

using canvas_test::Rgb;

constexpr int32_t kPairSide = 64;
const canvas_2d::Vector4f kPairRed = {1.0f, 0.0f, 0.0f, 1.0f};
const canvas_2d::Vector4f kPairBlue = {0.0f, 0.0f, 1.0f, 1.0f};

void PairFillRect(canvas_2d::ICanvasContext* context, const canvas_2d::Vector4f& colour, float x, float y, float w,
                  float h) {
  context->setFillColor(colour);
  context->beginPath();
  context->rect(x, y, w, h);
  context->fill();
}

class MapViewCanvasPairGlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gl_.Open(kPairSide, kPairSide)); }
  void TearDown() override {
    // The render side goes while its context is current.
    pair_.shutdown();
    gl_.Close();
  }
  std::vector<uint8_t> Draw() {
    return gl_.Frame([&](vitrel::LayoutParameter* layout) {
      vitrel::RenderObjectCommiter commiter(layout);
      committed_ = pair_.drawFrames(&commiter, 0, 0, kPairSide, kPairSide, 1.0f);
    });
  }

  canvas_test::GlFrame gl_;
  MapViewCanvasPair pair_{7};
  int32_t committed_ = -1;
};

TEST_F(MapViewCanvasPairGlTest, BothViewsDrawStraightIntoTheFrameWithoutClearing) {
  struct Setup {
    canvas_2d::CanvasView* view;
    const char* name;
    int32_t clearFlags;
  };
  const Setup setups[] = {
      {pair_.getDefaultView(), "", vitrel::kClearColor | vitrel::kClearDepth | vitrel::kClearStencil},
      {pair_.getCardView(), "mapcard", vitrel::kClearDepth | vitrel::kClearStencil},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.name);
    ASSERT_NE(s.view, nullptr);
    EXPECT_EQ(s.view->getName(), s.name);
    EXPECT_EQ(s.view->getSize(), MapViewCanvasPair::kCapacity);
    EXPECT_EQ(s.view->getEngineId(), 7);
    EXPECT_EQ(s.view->getUnitValue(), 0.0f);
    EXPECT_EQ(s.view->getDevice()->OffscreenRatio(), 0.0f);
    EXPECT_FALSE(s.view->getFramework().ClearBeforeDraw());
    EXPECT_EQ(s.view->getFramework().GetClearFlag(), s.clearFlags);
  }

  // Nothing drawn: nothing committed, the frame keeps its clear colour.
  std::vector<uint8_t> image = Draw();
  EXPECT_EQ(committed_, 0);
  EXPECT_EQ(gl_.queued(), 0u);

  // The default canvas draws inside its bracket; the card canvas draws
  // whenever its user records.
  pair_.beginDefault();
  PairFillRect(pair_.getDefaultContext(), kPairRed, 4, 4, 20, 20);
  pair_.endDefault();
  PairFillRect(pair_.getCardContext(), kPairBlue, 36, 36, 20, 20);
  image = Draw();
  EXPECT_EQ(committed_, 2);
  const struct {
    const char* what;
    int x, y;
    Rgb want;
  } probes[] = {
      {"default canvas", 14, 14, {255, 0, 0}},
      {"card canvas", 46, 46, {0, 0, 255}},
      {"between them", 30, 30, canvas_test::GlFrame::ClearColor()},
      {"corner", 60, 2, canvas_test::GlFrame::ClearColor()},
  };
  bool ok = true;
  for (const auto& p : probes) {
    const bool near = gl_.Near(image, p.x, p.y, p.want);
    ok = ok && near;
    EXPECT_TRUE(near) << p.what << " is " << gl_.Describe(image, p.x, p.y);
  }
  if (!ok) gl_.Save(image, "map_view_canvas_pair.png");

  // What was drawn went with its frame.
  Draw();
  EXPECT_EQ(committed_, 0);
}

TEST_F(MapViewCanvasPairGlTest, TheDefaultBracketBalancesItsStateAndShutdownEndsBothViews) {
  canvas_2d::ICanvasContext* context = pair_.getDefaultContext();
  ASSERT_NE(context, nullptr);
  // An end without a begin does nothing; a begin left open is closed by
  // the next begin, so the state stack does not grow with the frames.
  pair_.endDefault();
  EXPECT_EQ(pair_.getEndCount(), 0);
  for (int i = 0; i < 40; ++i) pair_.beginDefault();
  context->globalAlpha(0.5f);
  pair_.endDefault();
  EXPECT_EQ(pair_.getBeginCount(), 40);
  EXPECT_EQ(pair_.getEndCount(), 1);
  // The bracket restored the state: a fill after it is opaque.
  PairFillRect(context, kPairRed, 0, 0, kPairSide, kPairSide);
  std::vector<uint8_t> image = Draw();
  EXPECT_EQ(committed_, 1);
  EXPECT_TRUE(gl_.Near(image, 32, 32, Rgb{255, 0, 0})) << gl_.Describe(image, 32, 32);

  // A frame recorded and never drawn is dropped with its views.
  PairFillRect(pair_.getCardContext(), kPairBlue, 0, 0, 8, 8);
  pair_.shutdown();
  EXPECT_TRUE(pair_.isShutDown());
  EXPECT_EQ(pair_.getDefaultView(), nullptr);
  EXPECT_EQ(pair_.getCardView(), nullptr);
  EXPECT_EQ(pair_.getDefaultContext(), nullptr);
  EXPECT_EQ(pair_.getCardContext(), nullptr);
  pair_.beginDefault();
  pair_.endDefault();
  EXPECT_EQ(pair_.getBeginCount(), 40);
  Draw();
  EXPECT_EQ(committed_, 0);
  EXPECT_EQ(gl_.queued(), 0u);
}

// A card drawer the view would hand out draws into the card view: what it
// drew is committed with the card view's next frame, where the card lies,
// and only once.
TEST_F(MapViewCanvasPairGlTest, ACardDrawerDrawsIntoTheCardViewsNextFrame) {
  MapViewCardDrawer drawer;
  drawer.setDrawingTarget(pair_.getCardDrawingTarget());
  ASSERT_NE(drawer.card().getCanvas(), nullptr);
  ASSERT_TRUE(drawer.drawCard(3, "<div style='width:24px;height:24px;background-color:#FF00FF00'/>", nullptr));
  std::vector<uint8_t> image = Draw();
  EXPECT_EQ(committed_, 1);
  const struct {
    const char* what;
    int x, y;
    Rgb want;
  } probes[] = {
      {"card", 12, 12, {0, 255, 0}},
      {"right of the card", 40, 12, canvas_test::GlFrame::ClearColor()},
      {"below the card", 12, 40, canvas_test::GlFrame::ClearColor()},
  };
  bool ok = true;
  for (const auto& p : probes) {
    const bool near = gl_.Near(image, p.x, p.y, p.want);
    ok = ok && near;
    EXPECT_TRUE(near) << p.what << " is " << gl_.Describe(image, p.x, p.y);
  }
  if (!ok) gl_.Save(image, "map_view_canvas_pair_card.png");
  Draw();
  EXPECT_EQ(committed_, 0);
}

// A view's card target takes a card lock of the process-wide registry and
// gives it back when it goes: views made and destroyed leave none behind.
TEST(MapViewCardDrawingTargetTest, TheCardLockGoesWithItsTarget) {
  const size_t before = DrawingContextAdapter::MutexCount();
  for (int i = 0; i < 3; ++i) {
    auto pair = std::make_unique<MapViewCanvasPair>(7);
    {
      vitrel::SmartPtr<MapCardDrawingTarget> target = pair->getCardDrawingTarget();
      ASSERT_TRUE(target);
      EXPECT_EQ(target->cardLock(),
                DrawingContextAdapter::MutexFor(static_cast<const ICardDrawingContext*>(target.Get())));
      EXPECT_EQ(before + 1, DrawingContextAdapter::MutexCount());
    }
    pair->shutdown();
    pair.reset();
    EXPECT_EQ(before, DrawingContextAdapter::MutexCount()) << "after view " << i;
  }
}

// Drawers outlive the view's canvases: once they are shut down (and gone)
// a drawer's cards reach nothing, its uploads are refused, and it goes
// without touching them.
TEST(MapViewCardDrawingTargetTest, DrawersOutliveTheCanvasesTheyDrawInto) {
  auto pair = std::make_unique<MapViewCanvasPair>(7);
  vitrel::SmartPtr<MapCardDrawingTarget> target = pair->getCardDrawingTarget();
  ASSERT_TRUE(target);
  EXPECT_TRUE(target->isAttached());
  auto drawer = std::make_unique<MapViewCardDrawer>();
  drawer->setDrawingTarget(target);
  EXPECT_EQ(drawer->drawingTarget(), target.Get());
  const uint8_t pixel[4] = {255, 0, 0, 255};
  EXPECT_TRUE(target->uploadImage(901, 1, 1, 0, pixel, sizeof pixel, 0, false));
  target->deleteImage(901);

  pair->shutdown();
  pair.reset();
  EXPECT_FALSE(target->isAttached());
  EXPECT_FALSE(target->uploadImage(902, 1, 1, 0, pixel, sizeof pixel, 0, false));
  CardDrawCall call;
  call.floats = {0.0f, 0.0f, 4.0f, 4.0f};
  EXPECT_EQ(target->invoke(kCanvasOpCreateRenderTarget, call), nullptr);
  EXPECT_TRUE(drawer->drawCard(4, "<div style='width:8px;height:8px;background-color:#FF0000FF'/>", nullptr));
  // A drawer bound to another canvas first lets go of this one.
  drawer->setDrawingTarget(nullptr);
  EXPECT_EQ(drawer->card().getCanvas(), nullptr);
  drawer.reset();
}

constexpr int32_t kCardGlyphEngineId = 7313;
constexpr int32_t kCardSurfaceWidth = 256;
constexpr int32_t kCardSurfaceHeight = 128;
constexpr int kCardChannelTolerance = 8;
constexpr double kCardMaxDifferingShare = 0.01;

struct CardReadback : card::ReadbackRequester {
  void onReadback(int32_t requestId, const card::ReadbackResult& result) override {
    ids.push_back(requestId);
    last = result;
  }
  std::vector<int32_t> ids;
  card::ReadbackResult last;
};

class MapViewCardCanvasGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The engine keeps the loader it was made with; the process-wide
    // creator is cleared again for the other tests.
    glyph::GlyphEngine::registerGlobalFontCreator(platform::FreeTypeFontLoader::Create,
                                                  platform::FreeTypeFontLoader::Destroy);
    engine_ = std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), kCardGlyphEngineId);
    glyph::GlyphEngine::registerGlobalFontCreator(nullptr, nullptr);
  }
  static void TearDownTestSuite() { engine_.reset(); }
  void SetUp() override { ASSERT_TRUE(gl_.Open(kCardSurfaceWidth, kCardSurfaceHeight)); }
  void TearDown() override {
    pair_.shutdown();
    gl_.Close();
  }

  static std::unique_ptr<glyph::GlyphEngine> engine_;
  canvas_test::GlFrame gl_;
  MapViewCanvasPair pair_{7};
};

std::unique_ptr<glyph::GlyphEngine> MapViewCardCanvasGlTest::engine_;

std::string PoiCardLayout() {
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

// The toolkit's fixture POI card (its photo not loaded) drawn offscreen
// through the view's card canvas and read back when the card view's frame
// is replayed: at most 1 % of its pixels off the reference by more than 8,
// a diff image beside the test program on failure. The frame itself keeps
// what it held: the card went to its own target.
TEST_F(MapViewCardCanvasGlTest, TheFixturePoiCardRendersToABitmapThroughTheCardCanvas) {
  DrawingContextAdapter adapter(pair_.getCardDrawingTarget().Get());
  AdapterCardCanvas canvas(&adapter);
  card::Card card;
  card.setGlyphEngineId(kCardGlyphEngineId);
  card.setCanvas(&canvas);
  const std::string layout = PoiCardLayout();
  ASSERT_FALSE(layout.empty());
  ASSERT_TRUE(card.setLayout(layout));
  card.layout();
  CardReadback readback;
  ASSERT_TRUE(card.renderToBitmap(11, &readback));
  EXPECT_TRUE(readback.ids.empty()) << "read back only when the frame is replayed";
  int32_t committed = 0;
  const std::vector<uint8_t> frame = gl_.Frame([&](vitrel::LayoutParameter* layoutParameter) {
    vitrel::RenderObjectCommiter commiter(layoutParameter);
    committed = pair_.drawFrames(&commiter, 0, 0, kCardSurfaceWidth, kCardSurfaceHeight, 1.0f);
  });
  EXPECT_EQ(committed, 1);
  EXPECT_TRUE(gl_.Near(frame, 20, 20, canvas_test::GlFrame::ClearColor())) << gl_.Describe(frame, 20, 20);
  ASSERT_EQ(readback.ids, std::vector<int32_t>{11});
  ASSERT_EQ(readback.last.status, card::kReadbackDelivered);
  const auto w = static_cast<uint32_t>(readback.last.width), h = static_cast<uint32_t>(readback.last.height);
  ASSERT_GT(w, 0u);
  ASSERT_GT(h, 0u);
  const std::vector<uint8_t> image(readback.last.pixels->Data(), readback.last.pixels->Data() + size_t{w} * h * 4);
  bool matches = false;
  const devkit::testing::ImageComparison c = devkit::testing::CompareWithReference(
      image, w, h, std::string(CARD_FRAME_DATA_DIR) + "/card_poi_canvas.png", kCardChannelTolerance,
      kCardMaxDifferingShare, std::string(TRIP_TEST_OUTPUT_DIR) + "/card_poi_canvas_view_diff.png", &matches);
  EXPECT_TRUE(c.reference_read);
  EXPECT_TRUE(c.same_size) << w << " x " << h;
  EXPECT_TRUE(matches) << c.differing << " of " << c.total << " pixels differ; diff image: " << c.diff_path;
  EXPECT_EQ(canvas.pendingReadbacks(), 0u);
}

}  // namespace
}  // namespace veld
