// The text collector's frame logic over a counting glyph renderer.
#include "map_modules/components/card_content/map_text_batch_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "map_modules/components/card_content/map_text_marker.h"
#include "map_modules/components/card_content/tests/card_log_capture.h"
#include "render/base/engine_types.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

// Counts the calls that a text collector makes on its glyph renderer, so that its decisions can be
// checked without drawing glyphs. The collector owns the fake, and each test keeps a plain pointer
// to read the counters. Adding, drawing and ending on the collector arrive as buildPositioned,
// drawNow and produceRenderers, while a text marker's draw arrives as build or, inside a clip
// mask, as drawSpanNow. The tests cover repeated begins within a frame, an end without a begin,
// and the choice between collecting text and drawing it at once.
class CountingGlyphRender : public zrc::CardGlyphTextRender {
 public:
  void setEngine(int32_t engineId, glyph::RenderRS* renderer) override {
    engine = engineId;
    // The base version still runs here, unlike in the overrides below, which replace the base work
    // with a counter.
    zrc::CardGlyphTextRender::setEngine(engineId, renderer);
  }
  void reset() override { ++resets; }
  void buildPositioned(const std::vector<glyph::TextLayoutGlyph>&, const std::vector<float>&, const zrc::CardTextStyle*,
                       const vitrel::Matrix4x4f&, float) override {
    ++adds;
  }
  void drawNow(vitrel::LayoutParameter*, const std::vector<glyph::TextLayoutGlyph>&, const std::vector<float>&,
               const zrc::CardTextStyle*, float) override {
    ++draws;
  }
  void produceRenderers(vitrel::LayoutParameter*) override { ++ends; }
  void build(const glyph::TextLayoutSpan&, const std::vector<float>&, const zrc::CardTextStyle*,
             const vitrel::Matrix4x4f&, const int32_t*, const int32_t*, float, float) override {
    ++collected;
  }
  void drawSpanNow(vitrel::LayoutParameter*, const glyph::TextLayoutSpan&, const zrc::CardTextStyle*,
                   const vitrel::Matrix4x4f&, const int32_t*, const int32_t*, float,
                   const vitrel::DepthStencilDesc& stencil, const vitrel::CommandToken& token) override {
    ++masked;
    // Only the latest call's stencil and token are kept, so a test that checks them should make a
    // single masked draw or look at the last one.
    maskedStencil = stencil;
    maskedToken = token;
  }
  int32_t engine = 0;
  int resets = 0, adds = 0, draws = 0, ends = 0, collected = 0, masked = 0;
  vitrel::DepthStencilDesc maskedStencil;
  vitrel::CommandToken maskedToken;
};

TEST(MapTextBatchCollectorTest, ASecondBeginInTheFrameKeepsTheCollectionOnlyWithKeepFrame) {
  vitrel::Framework framework;
  vitrel::LayoutParameter layout(&framework);
  auto owned = std::make_unique<CountingGlyphRender>();
  // The pointer is taken before the move, after which owned is empty. It stays valid while the
  // collector lives.
  CountingGlyphRender* render = owned.get();
  MapTextBatchCollector collector(&framework, std::move(owned));
  const std::vector<glyph::TextLayoutGlyph> glyphs;
  const std::vector<float> corners;
  const vitrel::Matrix4x4f identity{};

  struct Step {
    int64_t frame;
    bool keepFrame;
    int resets;  // after the begin
    int adds;    // after one add
  };
  // The counts add up over the steps. Frame 1 begins with 1 reset and 1 add; the keeping begin
  // leaves both at 1; the one without keepFrame raises both to 2. Frame 2 starts anew with 3 and
  // 3, and its keeping begin changes nothing.
  const Step steps[] = {
      {1, true, 1, 1},                    // the first begin of a frame collects, keepFrame or not
      {1, true, 1, 1},                    // kept: no reset, the add is ignored
      {1, false, 2, 2},                   // not kept: restarts
      {2, false, 3, 3}, {2, true, 3, 3},  // a keeping begin after the frame's first keeps it
  };
  for (const Step& s : steps) {
    // The frame number must be set before the begin, because the collector tells a frame's first
    // begin from a repeated one by it.
    framework.GetFrameRecord().logic_frame_count = s.frame;
    collector.beginCollector(&layout, s.keepFrame);
    EXPECT_EQ(s.resets, render->resets) << s.frame << " " << s.keepFrame;
    collector.addLayout(glyphs, corners, nullptr, identity, 1.0f);
    EXPECT_EQ(s.adds, render->adds) << s.frame << " " << s.keepFrame;
  }
  // Draws go through while frozen; the end queues.
  collector.drawText(&layout, glyphs, corners, nullptr, 1.0f);
  EXPECT_EQ(1, render->draws);
  collector.endCollector(&layout);
  EXPECT_EQ(1, render->ends);
  // The field starts at 0, so a 1 shows that the collector passed the engine id on.
  EXPECT_EQ(1, render->engine);
}

TEST(MapTextBatchCollectorTest, EndingACollectorThatWasNeverBegunLogsAndQueuesNothing) {
  // The capture starts before the collector is built, so the single line expected below also rules
  // out any output from its construction.
  CardLogCapture log;
  vitrel::Framework framework;
  vitrel::LayoutParameter layout(&framework);
  auto owned = std::make_unique<CountingGlyphRender>();
  CountingGlyphRender* render = owned.get();
  MapTextBatchCollector collector(&framework, std::move(owned));
  collector.endCollector(&layout);
  EXPECT_EQ(0, render->ends);
  ASSERT_EQ(1u, log.lines.size());
  EXPECT_EQ("ZRC/card 8: glyphRender: (nil)", log.lines[0]);
  // The failed end must not set up the engine as a side effect.
  EXPECT_FALSE(collector.isEngineReady());
}

// Text inside a clip mask on screen draws at once, tested against the
// mask and ordered with the card's shapes (so that it comes before the
// mask's erase); other text, and any text of a frame-buffer card, which
// has no mask, is collected for the end of the pass.
TEST(MapTextBatchCollectorTest, TextInsideAClipMaskDrawsAtOnceAgainstTheMask) {
  vitrel::Framework framework;
  vitrel::LayoutParameter layout(&framework);
  auto owned = std::make_unique<CountingGlyphRender>();
  CountingGlyphRender* render = owned.get();
  MapTextBatchCollector collector(&framework, std::move(owned));
  collector.beginCollector(&layout, false);
  MapMarkerRenderCtx ctx;
  ctx.textCollector = &collector;
  const int label = 0;
  struct Case {
    bool clipped;
    int32_t mode;
    int collected;
    int masked;
  };
  // Only a clipped text outside frame-buffer mode is drawn at once. The clip flag alone is not
  // enough: the third case is clipped too, but is collected because of its render mode.
  for (const Case& c :
       {Case{false, kCardRenderModeExternalBatches, 1, 0}, Case{true, kCardRenderModeExternalBatches, 0, 1},
        Case{true, kCardRenderModeFbo, 1, 0}, Case{false, kCardRenderModeFbo, 1, 0}}) {
    // All cases share one renderer, so the counters go back to 0 and each case is judged by its
    // own draw.
    render->collected = render->masked = 0;
    MapTextMarker text;
    text.attachText(&label, 1);
    text.setClipped(c.clipped);
    MapMarkerDrawState state;
    state.renderMode = c.mode;
    text.draw(&layout, &state, &ctx);
    EXPECT_EQ(c.collected, render->collected) << c.clipped << " " << c.mode;
    EXPECT_EQ(c.masked, render->masked) << c.clipped << " " << c.mode;
  }
  // The expected stencil comes from the same function that the shapes use, here for a clipped
  // shape without a clip role: enabled, compare equal, reference 0x20. The recorded values are
  // those of the second case, the only one that draws against the mask.
  const vitrel::DepthStencilDesc mask = CardShapeStencil(false, true, kCardClipNone);
  EXPECT_EQ(mask.front.enable, render->maskedStencil.front.enable);
  EXPECT_EQ(mask.front.compare, render->maskedStencil.front.compare);
  EXPECT_EQ(mask.front.reference, render->maskedStencil.front.reference);
  // Key and order must both match the shapes' own, since text with a different order could be
  // sorted behind the shape that clears the mask and would then fail the stencil test.
  EXPECT_EQ(kCardShapeTokenKey, render->maskedToken.key);
  EXPECT_EQ(kCardShapeOrderKey, render->maskedToken.order);
}

}  // namespace
}  // namespace veld
