// The drawing state machine without a GL context: the state stack, stroke
// widths below a fringe, composite operations, image clipping and scissor
// intersection, as the calls it records show them.
#include "canvas/canvas_context_inner.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "render/base/engine_types.h"

namespace canvas_2d {
namespace inner_test {

// The state stack's refusals, logged while the test runs.
class SaveRefusals : public vitrel::EngineLogger {
 public:
  SaveRefusals() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~SaveRefusals() override { vitrel::SetLogger(previous_); }
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    char text[256];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (strncmp(text, "Save more than", 14) == 0) lines.emplace_back(text);
  }
  std::vector<std::string> lines;

 private:
  vitrel::EngineLogger* previous_;
};

// Premultiplied inner colour of the fill-gradient block.
constexpr int kBlockInnerColour = 12;

std::unique_ptr<CanvasContextInner> NewInner() {
  std::unique_ptr<CanvasContextInner> inner = CanvasContextInner::Create(nullptr, "");
  inner->BeginFrame(0, 0, 0, 100, 100, 1.0f);
  return inner;
}

TEST(CanvasContextInnerTest, SavesStopAtThirtyTwoStatesAndRestoresUndoThem) {
  std::unique_ptr<CanvasContextInner> inner = NewInner();
  EXPECT_FALSE(inner->Restore());
  EXPECT_EQ(inner->GetDepth(), 1);
  {
    SaveRefusals log;
    for (int i = 0; i < 31; ++i) EXPECT_TRUE(inner->Save()) << i;
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(inner->Save());
    EXPECT_EQ(inner->GetDepth(), kMaxCanvasStates);
    EXPECT_EQ(log.lines, std::vector<std::string>{"Save more than:" + std::to_string(kMaxCanvasStates)});
  }

  // A state's changes go with it: scissors intersect within a state and are
  // undone by restore; gradients are cloned, not shared.
  while (inner->GetDepth() > 1) inner->Restore();
  inner->Style().ScissorRect(10, 10, 50, 50);
  const float stops[4] = {0, 0, 10, 0};
  auto gradient = std::make_unique<CanvasGradient>(kGradientLinear, stops, 4);
  AddStop(*gradient, 0.0f, CanvasColor{1, 0, 0, 1});
  inner->Style().SetFillGradient(std::move(gradient));
  ASSERT_TRUE(inner->Save());
  EXPECT_NE(inner->State().fill.gradient, nullptr);
  inner->Style().ScissorRect(30, 0, 100, 20);
  const float* s = inner->State().fill.scissor;
  EXPECT_EQ(s[0], 30.0f);
  EXPECT_EQ(s[1], 10.0f);
  EXPECT_EQ(s[2], 30.0f);
  EXPECT_EQ(s[3], 10.0f);
  EXPECT_TRUE(inner->State().stroke.scissor_enabled);
  const CanvasGradient* inner_gradient = inner->State().fill.gradient;
  ASSERT_TRUE(inner->Restore());
  EXPECT_NE(inner->State().fill.gradient, inner_gradient);
  EXPECT_EQ(inner->State().fill.scissor[2], 50.0f);
}

TEST(CanvasContextInnerTest, ThinStrokesDrawAFringeWideAndFainter) {
  const struct {
    float width;
    float drawn;
    float alpha;
  } cases[] = {{0.5f, 1.0f, 0.25f}, {2.0f, 2.0f, 1.0f}, {500.0f, 200.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    std::unique_ptr<CanvasContextInner> inner = NewInner();
    inner->Style().SetStrokeWidth(c.width);
    inner->Style().SetStrokeColor(CanvasColor{0, 0, 1, 1});
    inner->BeginPath();
    inner->MoveTo(0, 0);
    inner->LineTo(50, 0);
    inner->Stroke();
    EXPECT_EQ(inner->LastStrokeWidth(), c.drawn);
    const CanvasRender& r = inner->Renderer();
    ASSERT_EQ(r.GetCallCount(), 1);
    const float* block = r.GetUniformFloats(r.GetCall(0)->uniform_offset_a);
    ASSERT_NE(block, nullptr);
    EXPECT_FLOAT_EQ(block[kBlockInnerColour + 3], c.alpha);
  }
  // Widths that are not positive are ignored.
  std::unique_ptr<CanvasContextInner> inner = NewInner();
  inner->Style().SetStrokeWidth(-3.0f);
  inner->Style().SetMiterLimit(0.0f);
  EXPECT_EQ(inner->State().stroke_width, 1.0f);
  EXPECT_EQ(inner->State().miter_limit, 10.0f);
}

TEST(CanvasContextInnerTest, CompositesClipsAndClearsAreRecordedAsTheySay) {
  std::unique_ptr<CanvasContextInner> inner = NewInner();
  inner->Style().SetCompositeOperation(12);
  EXPECT_EQ(inner->State().composite.src_color, kBlendOne);
  EXPECT_EQ(inner->State().composite.dst_color, kBlendZero);
  inner->Style().SetCompositeOperation(0);
  inner->Style().BindRenderTarget(4);

  inner->Save();
  inner->BeginPath();
  inner->Rect(10, 10, 20, 20);
  inner->Clip();
  inner->FillRect(0, 0, 100, 100);
  inner->Restore();
  inner->ClearRect(0, 0, 10, 10);
  const CanvasRender& r = inner->Renderer();
  // Clip, fill, the reset of the restore (the dropped state had a clip),
  // then the clearing fill.
  ASSERT_EQ(r.GetCallCount(), 4);
  EXPECT_EQ(r.GetCall(0)->type, kCallClip);
  EXPECT_EQ(r.GetCall(0)->target_id, 4);
  EXPECT_EQ(r.GetCall(1)->type, kCallConvexFill);
  EXPECT_EQ(r.GetCall(2)->type, kCallClipReset);
  EXPECT_EQ(r.GetCall(3)->composite.dst_color, kBlendZero);
  // A restore between states without clips records nothing.
  inner->Save();
  inner->Restore();
  EXPECT_EQ(r.GetCallCount(), 4);
}

TEST(CanvasContextInnerTest, DegenerateAndUnpreparedDrawsRecordNothing) {
  std::unique_ptr<CanvasContextInner> inner = NewInner();
  // Without a render system no ramp texture can be made: the gradient is
  // not drawable and the fill does nothing.
  const float radial[6] = {5, 5, 0, 5, 5, 0};
  auto g = std::make_unique<CanvasGradient>(kGradientRadial, radial, 6);
  AddStop(*g, 0.0f, CanvasColor{1, 0, 0, 1});
  inner->Style().SetFillGradient(std::move(g));
  inner->FillRect(0, 0, 10, 10);
  EXPECT_EQ(inner->Renderer().GetCallCount(), 0);
  // An image source entirely past the texture draws nothing; a missing
  // texture neither.
  inner->DrawImage(1, 1.5f, 0, 1, 1, 0, 0, 10, 10);
  inner->DrawImage(1, 0, 0, 1, 1, 0, 0, 10, 10);
  EXPECT_EQ(inner->Renderer().GetCallCount(), 0);
}

}  // namespace inner_test
}  // namespace canvas_2d
