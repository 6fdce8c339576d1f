// The map view's two canvases on a headless OpenGL ES 3 context: how each
// is set up, the default canvas's frame bracket, both drawn straight into
// the frame over what it already holds, and their teardown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/canvas_view.h"
#include "canvas/tests/canvas_gl_frame.h"
#include "map_base/core/node/render_object_commiter.h"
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

}  // namespace
}  // namespace veld
