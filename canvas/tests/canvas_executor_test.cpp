// Recorded canvas calls replayed into the drawing state machine: the page
// layout of records, one table of record codes and one of string-command
// letters with the state each leaves, text commands and bounded reads.
#include "canvas/canvas_executor.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

namespace canvas_2d {
namespace executor_test {

// Feeds a Canvas2dExecutor through both its inputs, binary records packed in a PageCommand and
// strings of one-letter commands, and reads the outcome from the CanvasContextInner it drives.
// State changes show in State(), draws in the renderer's call count, saves in GetDepth(), and
// texts in a drawer that stores them. The fixture is built anew for each test that uses it, but
// the cases within a table share one state and run in order. Some expected values rest on earlier
// rows, so a row added, moved or removed can change the checks after it.
struct TextCall {
  std::string text;
  float x, y, max_width;
  bool stroke;
};

class CapturingText : public CanvasTextDrawer {
 public:
  void DrawText(const char* text, size_t length, float x, float y, float max_width, bool stroke) override {
    calls.push_back({std::string(text, length), x, y, max_width, stroke});
  }
  void ClearTextCache() override { ++clears; }
  std::vector<TextCall> calls;
  int clears = 0;
};

class CanvasExecutorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inner_ = CanvasContextInner::Create(nullptr, "");
    inner_->BeginFrame(0, 0, 0, 100, 100, 1.0f);
    exec_ = std::make_unique<Canvas2dExecutor>(inner_.get());
    // The first scale doubles coordinates and widths, which the expected values count on: a width
    // of 3 is checked as 6.
    exec_->SetScales(2.0f, 1.0f);
    exec_->SetTextDrawer(&text_);
  }
  void Run(const std::string& commands) {
    // The size goes along, so a zero byte inside the string reaches the parser instead of ending
    // it here.
    exec_->ParserStringCommand(commands.data(), static_cast<int>(commands.size()));
  }
  const CanvasState& State() const { return inner_->State(); }

  // Declared before exec_, which is given its raw pointer, so that it is destroyed after exec_.
  std::unique_ptr<CanvasContextInner> inner_;
  std::unique_ptr<Canvas2dExecutor> exec_;
  CapturingText text_;
};

TEST(CanvasPageTest, RecordsArePaddedAndNeverSpanTwoPages) {
  PageCommand page;
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(page.Append(kRecLineCap, five, 5));
  ASSERT_TRUE(page.Append(kRecBeginPath, nullptr, 0));
  // A record is an 8-byte header (code, then length) and its payload: 5 + 8 = 13 is padded to 16,
  // and a record without payload takes just the 8 of its header.
  EXPECT_EQ(page.Page(0)->used, 16 + 8);
  uint32_t code = 0;
  memcpy(&code, page.Page(0)->data.get() + 16, 4);
  EXPECT_EQ(code, static_cast<uint32_t>(kRecBeginPath));

  // A record past 4,096 bytes opens a second page at offset 0; the first
  // page's tail stays empty.
  std::vector<uint8_t> big(4070, 7);
  // 4070 + 8 pads to 4080, which fits an empty page but not behind the 24 bytes in use (4104 >
  // 4096).
  ASSERT_TRUE(page.Append(kRecFill, big.data(), static_cast<uint32_t>(big.size())));
  ASSERT_EQ(page.PageCount(), 2u);
  EXPECT_EQ(page.CurrentPage(), 1);
  EXPECT_EQ(page.Page(1)->used, 4080);
  EXPECT_EQ(page.Page(0)->used, 24);
  // A record larger than a page gets a page of its own size.
  std::vector<uint8_t> huge(10000, 1);
  ASSERT_TRUE(page.Append(kRecFill, huge.data(), static_cast<uint32_t>(huge.size())));
  EXPECT_EQ(page.Page(2)->capacity, 10008);

  page.Empty();
  EXPECT_FALSE(page.HasRecords());
  EXPECT_EQ(page.CurrentPage(), 0);
  EXPECT_EQ(page.PageCount(), 3u);
  // Offset 10 lies in the payload of sevens, so a 0 shows that Empty() clears the bytes of the
  // pages it keeps.
  EXPECT_EQ(page.Page(1)->data[10], 0);
}

TEST_F(CanvasExecutorTest, RecordsReplayAsTheirCalls) {
  struct Case {
    uint32_t code;
    std::vector<float> floats;
    std::function<void(const CanvasState&)> check;
  };
  // Keeps the integer's bits, so integer fields can share the float list: 2 goes in as the bits of
  // an int32, not as 2.0f.
  const auto i2f = [](int32_t v) {
    float f;
    memcpy(&f, &v, 4);
    return f;
  };
  // The transform rows build on each other. After the reset and the scale by (2, 3), a move by (1,
  // 1) is doubled to (2, 2) and then scaled, giving e = 4 and f = 6; the NaN row still finds that
  // 4. The scissor height goes 4 * 2 * 3 = 24.
  const Case cases[] = {
      {kRecLineCap, {i2f(2)}, [](const CanvasState& s) { EXPECT_EQ(s.line_cap, 2); }},
      {kRecLineJoin, {i2f(3)}, [](const CanvasState& s) { EXPECT_EQ(s.line_join, 3); }},
      // Widths are scaled (user scale 2).
      {kRecStrokeWidth, {4}, [](const CanvasState& s) { EXPECT_EQ(s.stroke_width, 8.0f); }},
      {kRecStrokeWidth, {-1}, [](const CanvasState& s) { EXPECT_EQ(s.stroke_width, 8.0f); }},
      {kRecMiterLimit, {3}, [](const CanvasState& s) { EXPECT_EQ(s.miter_limit, 3.0f); }},
      {kRecGlobalAlpha, {0.25f}, [](const CanvasState& s) { EXPECT_EQ(s.global_alpha, 0.25f); }},
      {kRecComposite, {i2f(8)}, [](const CanvasState& s) { EXPECT_EQ(s.composite.dst_color, kBlendOne); }},
      {kRecFillColor, {1, 0, 0, 1}, [](const CanvasState& s) { EXPECT_EQ(s.fill.inner.r, 1.0f); }},
      {kRecStrokeColor, {0, 1, 0, 1}, [](const CanvasState& s) { EXPECT_EQ(s.stroke.inner.g, 1.0f); }},
      {kRecTranslate, {5, 6}, [](const CanvasState& s) { EXPECT_EQ(s.transform.e, 10.0f); }},
      {kRecResetTransform, {}, [](const CanvasState& s) { EXPECT_EQ(s.transform.e, 0.0f); }},
      {kRecScale, {2, 3}, [](const CanvasState& s) { EXPECT_EQ(s.transform.d, 3.0f); }},
      {kRecTransform, {1, 0, 0, 1, 1, 1}, [](const CanvasState& s) { EXPECT_EQ(s.transform.f, 6.0f); }},
      {kRecTextAlign, {i2f(2)}, [](const CanvasState& s) { EXPECT_EQ(s.text_align, 2); }},
      {kRecTextBaseline, {i2f(1)}, [](const CanvasState& s) { EXPECT_EQ(s.text_baseline, 1); }},
      {kRecBindRenderTarget, {i2f(0)}, [](const CanvasState& s) { EXPECT_EQ(s.render_target, 77); }},
      {kRecBindRenderTarget, {i2f(5)}, [](const CanvasState& s) { EXPECT_EQ(s.render_target, 5); }},
      {kRecImageColor, {1, 1, 1, 0.5f}, [](const CanvasState& s) { EXPECT_EQ(s.image_color[3], 0.5f); }},
      // Scaled (8) and through the transform (y scale 3).
      {kRecScissorRect, {1, 2, 3, 4}, [](const CanvasState& s) { EXPECT_EQ(s.fill.scissor[3], 24.0f); }},
      // A number that is not finite drops its whole record.
      {kRecTranslate, {NAN, 1}, [](const CanvasState& s) { EXPECT_EQ(s.transform.e, 4.0f); }},
      {kRecFillColor, {0, INFINITY, 0, 1}, [](const CanvasState& s) { EXPECT_EQ(s.fill.inner.r, 1.0f); }},
      {kRecGlobalAlpha, {NAN}, [](const CanvasState& s) { EXPECT_EQ(s.global_alpha, 0.25f); }},
      {kRecReset, {}, [](const CanvasState& s) { EXPECT_EQ(s.line_cap, 0); }},
  };
  exec_->SetOwnTarget(77);
  PageCommand page;
  for (const Case& c : cases) {
    page.Append(c.code, c.floats.data(), static_cast<uint32_t>(c.floats.size() * 4));
  }
  // Decoded one by one so that each check sees its own record's effect.
  size_t index = 0;
  const MemoryPage* memory = page.Page(0);
  int64_t at = 0;
  while (at < memory->used) {
    uint32_t length = 0;
    memcpy(&length, memory->data.get() + at + 4, 4);
    // RecordSpan turns the payload length into the whole record's bytes, header and padding
    // included, and the same span moves the offset to the next record.
    MemoryPage one(static_cast<int32_t>(RecordSpan(length)));
    memcpy(one.data.get(), memory->data.get() + at, static_cast<size_t>(one.capacity));
    one.used = one.capacity;
    exec_->ParserMemory(&one);
    SCOPED_TRACE(testing::Message() << "record " << cases[index].code);
    cases[index].check(State());
    at += RecordSpan(length);
    ++index;
  }
  EXPECT_EQ(index, sizeof(cases) / sizeof(cases[0]));

  // Paths and draws: a rectangle filled and stroked, code 33 and a texture
  // record of the wrong length (it would name no texture) skipped, a cut
  // record ends the page.
  PageCommand draw;
  const float rect[4] = {0, 0, 10, 10};
  draw.Append(kRecBeginPath, nullptr, 0);
  draw.Append(kRecRect, rect, 16);
  draw.Append(33, nullptr, 0);
  draw.Append(kRecDrawTexture, rect, 16);
  draw.Append(kRecFill, nullptr, 0);
  draw.Append(kRecStroke, nullptr, 0);
  draw.Append(kRecSave, nullptr, 0);
  exec_->ParserPage(draw);
  // Fill and stroke make the two calls. The single save takes the depth from 1 to 2.
  EXPECT_EQ(inner_->Renderer().GetCallCount(), 2);
  EXPECT_EQ(inner_->GetDepth(), 2);
  MemoryPage cut(16);
  // Claims 1,000 payload bytes in a page of 16. The code is a valid save, so a depth of 3 would
  // show that it ran without its length being checked.
  const uint32_t header[2] = {kRecSave, 1000};
  memcpy(cut.data.get(), header, 8);
  cut.used = 16;
  exec_->ParserMemory(&cut);
  EXPECT_EQ(inner_->GetDepth(), 2);
}

TEST_F(CanvasExecutorTest, StringLettersSetTheirState) {
  struct Case {
    const char* text;
    std::function<void(const CanvasState&)> check;
  };
  const Case cases[] = {
      {"Jbevel;", [](const CanvasState& s) { EXPECT_EQ(s.line_join, 3); }},
      {"Jround;", [](const CanvasState& s) { EXPECT_EQ(s.line_join, 1); }},
      {"Csquare;", [](const CanvasState& s) { EXPECT_EQ(s.line_cap, 2); }},
      {"Cwobbly;W3;",
       [](const CanvasState& s) {
         // The unknown cap name keeps the square set by the row before, and W3 shows that parsing
         // goes on after it.
         EXPECT_EQ(s.line_cap, 2);
         EXPECT_EQ(s.stroke_width, 6.0f);
       }},
      {"a0.5;", [](const CanvasState& s) { EXPECT_EQ(s.global_alpha, 0.5f); }},
      {"B8;", [](const CanvasState& s) { EXPECT_EQ(s.composite.dst_color, kBlendOne); }},
      {"A2;E3;",
       [](const CanvasState& s) {
         EXPECT_EQ(s.text_align, 2);
         EXPECT_EQ(s.text_baseline, 3);
       }},
      {"M4;", [](const CanvasState& s) { EXPECT_EQ(s.miter_limit, 4.0f); }},
      {"F#f80;",
       [](const CanvasState& s) {
         // The short form doubles each digit: 8 becomes 0x88 = 136, and 136 / 255 = 0.533.
         EXPECT_NEAR(s.fill.inner.g, 0.533f, 0.001f);
         EXPECT_EQ(s.fill.inner.a, 1.0f);
       }},
      {"Srgb(0,0,255);", [](const CanvasState& s) { EXPECT_EQ(s.stroke.inner.b, 1.0f); }},
      {"Fnotacolour;", [](const CanvasState& s) { EXPECT_NEAR(s.fill.inner.g, 0.533f, 0.001f); }},
      {"jitalic 12px sans-serif;", [](const CanvasState& s) { EXPECT_EQ(s.font, "italic 12px sans-serif"); }},
      {"j;", [](const CanvasState& s) { EXPECT_EQ(s.font, "italic 12px sans-serif"); }},
      {"O3;", [](const CanvasState& s) { EXPECT_EQ(s.render_target, 3); }},
      {"l1,2;", [](const CanvasState& s) { EXPECT_EQ(s.transform.f, 4.0f); }},
      {"m;k2,3;", [](const CanvasState& s) { EXPECT_EQ(s.transform.d, 3.0f); }},
      {"t1,0,0,1,5,5;",
       [](const CanvasState& s) {
         // t replaces the transform, so a is 1 and not the 2 left by k; the f row after it
         // multiplies, 1 * 2 = 2.
         EXPECT_EQ(s.transform.a, 1.0f);
         EXPECT_EQ(s.transform.e, 10.0f);
       }},
      {"f2,0,0,2,0,0;", [](const CanvasState& s) { EXPECT_EQ(s.transform.a, 2.0f); }},
      {"r0;", [](const CanvasState& s) { EXPECT_EQ(s.transform.a, 2.0f); }},
      // Letters outside the table are skipped up to their ";".
      {"G1,2;Z;q9;W2;", [](const CanvasState& s) { EXPECT_EQ(s.stroke_width, 4.0f); }},
      {"D0,0,100,0,2,0.000,rgb(255,0,0,1.000),1.000,rgb(0,0,255,1.000);",
       [](const CanvasState& s) {
         // An ASSERT in a lambda leaves only the lambda: the null is not dereferenced and the loop
         // goes on with the next case.
         ASSERT_NE(s.fill.gradient, nullptr);
         // Two stops, although the colours hold commas themselves: those inside rgb() do not split
         // the fields.
         ASSERT_EQ(s.fill.gradient->stops.size(), 2u);
         EXPECT_EQ(s.fill.gradient->kind, kGradientLinear);
         EXPECT_EQ(s.fill.gradient->params[2], 200.0f);
         EXPECT_EQ(s.fill.gradient->stops[0].r, 1.0f);
         EXPECT_EQ(s.fill.gradient->stops[1].offset, 1.0f);
         EXPECT_EQ(s.fill.gradient->stops[1].b, 1.0f);
       }},
      // An unreadable stop colour stays with offset -1; too few fields skip.
      {"K0,0,1,0,0,5,1,0.5,nope;",
       [](const CanvasState& s) {
         ASSERT_NE(s.stroke.gradient, nullptr);
         EXPECT_EQ(s.stroke.gradient->kind, kGradientRadial);
         EXPECT_EQ(s.stroke.gradient->stops[0].offset, -1.0f);
       }},
      {"Q1,2,3;", [](const CanvasState& s) { EXPECT_EQ(s.fill.gradient->kind, kGradientLinear); }},
      {"R0,0,10,10,2,3,1,0,#fff;", [](const CanvasState& s) { EXPECT_EQ(s.stroke.gradient->kind, kGradientBox); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Run(c.text);
    c.check(State());
  }
  Run("v;v;e;");
  EXPECT_EQ(inner_->GetDepth(), 2);
}

TEST_F(CanvasExecutorTest, PathLettersDrawAndTextsAreBounded) {
  Run("b;g0,0;i10,0;i10,10;o;L;x;w0,0,5,5;u1,1,2,2;z1,1,2,2,3,3;h4,4,5,5,1;y5,5,2,0,3,1;L;n0,0,4,4;s0,0,4,4;c0,0,1,1;");
  // Only draws are counted; letters that just build the path add nothing to the six.
  EXPECT_EQ(inner_->Renderer().GetCallCount(), 6);

  struct Case {
    std::string text;
    std::string drawn;
    float x;
    bool stroke;
  };
  // A length above 0 takes that many bytes as they are, so T3 reads a;b with its semicolon. With
  // length 0 the text runs to the first bare comma or semicolon, and a ! lets the next character
  // through: a!,b gives a,b. The x values are doubled (10 to 20). The 25 bytes of the last row are
  // 12 + 1 + 12, so its second command is really in the buffer and must not be drawn.
  const Case cases[] = {
      {"T3,a;b,10,20,0;", "a;b", 20.0f, false},
      {"U0,a!,b,7,1,0;", "a,b", 14.0f, true},
      {"T0,x!!y;1,1,1;", "x!y", 2.0f, false},
      // A length past the text takes what is there.
      {std::string("T99,ab"), "ab", 0.0f, false},
      // A zero byte ends the text.
      {std::string("T0,ok,1,1,1;\0T0,no,1,1,1;", 25), "ok", 2.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    text_.calls.clear();
    Run(c.text);
    ASSERT_EQ(text_.calls.size(), 1u);
    EXPECT_EQ(text_.calls[0].text, c.drawn);
    EXPECT_EQ(text_.calls[0].x, c.x);
    EXPECT_EQ(text_.calls[0].stroke, c.stroke);
  }
  // A text longer than 1,024 bytes is cut; a colour over 63 characters is
  // refused.
  text_.calls.clear();
  Run("T0," + std::string(3000, 'q') + ",0,0,0;");
  ASSERT_EQ(text_.calls.size(), 1u);
  EXPECT_EQ(text_.calls[0].text.size(), kStringTextBytes);
  // The 73 characters are refused, so the blue set just before stays; an accepted red would leave
  // b at 0.
  Run("F#00f;F" + std::string(70, ' ') + "red;");
  EXPECT_EQ(State().fill.inner.b, 1.0f);
  // A font of 256 characters is ignored.
  Run("jserif;j" + std::string(256, 'x') + ";");
  EXPECT_EQ(State().font, "serif");
}

}  // namespace executor_test
}  // namespace canvas_2d
