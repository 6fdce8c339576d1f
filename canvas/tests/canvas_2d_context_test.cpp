// The recording context: which records each call leaves in its page, the
// string commands of gradients, fonts and texts, the cached values, and
// pages handed over by a flush and replayed.
#include "canvas/device/canvas_2d_context.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas_executor.h"
#include "canvas/device/canvas_device.h"

namespace canvas_2d {
namespace {

struct Record {
  uint32_t code;
  std::vector<uint8_t> payload;
  std::string Text() const { return std::string(payload.begin(), payload.end()); }
  float F(size_t i) const {
    float v = 0;
    if ((i + 1) * 4 <= payload.size()) memcpy(&v, payload.data() + i * 4, 4);
    return v;
  }
  int32_t I(size_t i) const {
    int32_t v = 0;
    if ((i + 1) * 4 <= payload.size()) memcpy(&v, payload.data() + i * 4, 4);
    return v;
  }
};

// Decodes each memory page from its first byte, so a record is expected to lie within one page. A
// record is a 4-byte code, a 4-byte payload length and the payload; the walk ends when less than a
// header is left of the used bytes.
std::vector<Record> Records(const PageCommand& page) {
  std::vector<Record> out;
  for (size_t p = 0; p < page.PageCount(); ++p) {
    const MemoryPage* m = page.Page(p);
    for (int32_t at = 0; at + kRecordHeaderBytes <= m->used;) {
      Record r;
      uint32_t length = 0;
      memcpy(&r.code, m->data.get() + at, 4);
      memcpy(&length, m->data.get() + at + 4, 4);
      r.payload.assign(m->data.get() + at + kRecordHeaderBytes, m->data.get() + at + kRecordHeaderBytes + length);
      out.push_back(r);
      // The step comes from RecordSpan, not from the header and payload sizes added up here, so
      // the walk relies on it giving the distance between two record starts.
      at += static_cast<int32_t>(RecordSpan(length));
    }
  }
  return out;
}

// The pages among the commands the device was handed since the last call.
std::vector<vitrel::SmartPtr<PageCommand>> TakePages(CanvasDevice* device) {
  // Taking the list also removes commands of other types, which are dropped here. Tests that look
  // at images or render targets therefore call TakeSubmitted themselves.
  CanvasCommandList commands;
  device->TakeSubmitted(&commands);
  std::vector<vitrel::SmartPtr<PageCommand>> pages;
  for (const auto& c : commands) {
    // The type is checked first because the static cast to PageCommand has no check of its own.
    if (c->executor_type == kCanvasCommandTypePage) pages.emplace_back(static_cast<PageCommand*>(c.Get()));
  }
  return pages;
}

// Gives each test a fresh device and its context 0. The context is held as a bare pointer, so
// `device_` has to stay in place for the whole test.
class Canvas2dContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = vitrel::MakeSmart<CanvasDevice>("ctx");
    ctx_ = device_->GetContext(0);
  }
  // The records of every page submitted so far and of the open page.
  std::vector<Record> All() {
    // Submitted pages are consumed by this call, but the open page is only read, so a second call
    // returns the open page's records again. `submitted_` counts the pages handed over so far and
    // leaves out the open one.
    std::vector<Record> out;
    std::vector<vitrel::SmartPtr<PageCommand>> pages = TakePages(device_.Get());
    submitted_ += pages.size();
    for (const auto& p : pages) {
      for (const Record& r : Records(*p)) out.push_back(r);
    }
    if (ctx_->Recorder().OpenPage() != nullptr) {
      for (const Record& r : Records(*ctx_->Recorder().OpenPage())) out.push_back(r);
    }
    return out;
  }
  vitrel::SmartPtr<CanvasDevice> device_;
  Canvas2dContextImpl* ctx_ = nullptr;
  size_t submitted_ = 0;
};

// Runs a table of calls and compares the codes each one leaves. A call may leave several records:
// the set transform row expects a reset followed by a transform, and its numbers are compared with
// the transform, the last of the two.
TEST_F(Canvas2dContextTest, CallsLeaveTheirRecordsInCallOrder) {
  struct Case {
    const char* what;
    std::function<void(Canvas2dContextImpl*)> call;
    std::vector<uint32_t> codes;
    std::vector<float> numbers;  // of the last record, when it holds only numbers
  };
  const Case cases[] = {
      {"fill colour",
       [](Canvas2dContextImpl* c) {
         c->setFillColor({1, 0.5f, 0, 1});
       },
       {kRecFillColor},
       {1, 0.5f, 0, 1}},
      {"line width", [](Canvas2dContextImpl* c) { c->setLineWidth(3); }, {kRecStrokeWidth}, {3}},
      {"fill rect", [](Canvas2dContextImpl* c) { c->fillRect(1, 2, 3, 4); }, {kRecFillRect}, {1, 2, 3, 4}},
      {"clear rect", [](Canvas2dContextImpl* c) { c->clearRect(1, 2, 3, 4); }, {kRecClearRect}, {1, 2, 3, 4}},
      {"bezier",
       [](Canvas2dContextImpl* c) { c->bezierCurveTo(1, 2, 3, 4, 5, 6); },
       {kRecBezierTo},
       {1, 2, 3, 4, 5, 6}},
      {"quadratic", [](Canvas2dContextImpl* c) { c->quadraticCurveTo(1, 2, 3, 4); }, {kRecQuadTo}, {1, 2, 3, 4}},
      {"rounded rect",
       [](Canvas2dContextImpl* c) { c->roundedRect(1, 2, 3, 4, 5); },
       {kRecRoundedRect},
       {1, 2, 3, 4, 5}},
      {"circle", [](Canvas2dContextImpl* c) { c->circle(1, 2, 3); }, {kRecCircle}, {1, 2, 3}},
      {"transform",
       [](Canvas2dContextImpl* c) { c->transform(1, 2, 3, 4, 5, 6); },
       {kRecTransform},
       {1, 2, 3, 4, 5, 6}},
      {"set transform",
       [](Canvas2dContextImpl* c) { c->setTransform(1, 0, 0, 1, 5, 6); },
       {kRecResetTransform, kRecTransform},
       {1, 0, 0, 1, 5, 6}},
      {"save restore reset",
       [](Canvas2dContextImpl* c) { c->save(), c->restore(), c->reset(); },
       {kRecSave, kRecRestore, kRecReset},
       {}},
      {"path",
       [](Canvas2dContextImpl* c) { c->beginPath(), c->moveTo(1, 2), c->lineTo(3, 4), c->closePath(), c->fill(); },
       {kRecBeginPath, kRecMoveTo, kRecLineTo, kRecClosePath, kRecFill},
       {}},
      {"stroke and clip", [](Canvas2dContextImpl* c) { c->stroke(), c->clip(); }, {kRecStroke, kRecClip}, {}},
      {"alpha", [](Canvas2dContextImpl* c) { c->globalAlpha(0.25f); }, {kRecGlobalAlpha}, {0.25f}},
      {"image colour",
       [](Canvas2dContextImpl* c) {
         c->setImageColor({1, 1, 1, 0.5f});
       },
       {kRecImageColor},
       {1, 1, 1, 0.5f}},
  };
  for (const Case& c : cases) {
    c.call(ctx_);
    const std::vector<Record> got = All();
    // A wrong count ends the test here, because the loop below indexes the expected codes by the
    // position of each record.
    ASSERT_EQ(got.size(), c.codes.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].code, c.codes[i]) << c.what << " " << i;
    if (!c.numbers.empty()) {
      // The size is checked before the values, since F answers 0 for a missing slot and that would
      // pass for an expected 0, as in the set transform row.
      ASSERT_EQ(got.back().payload.size(), c.numbers.size() * 4) << c.what;
      for (size_t i = 0; i < c.numbers.size(); ++i) EXPECT_FLOAT_EQ(got.back().F(i), c.numbers[i]) << c.what;
    }
    // The flush closes the page and the extra All drains it, so the next row starts without
    // records of this one.
    ctx_->renderFlush();
    All();
  }
  // Mixed payloads: numbers then a winding, an image id then numbers.
  ctx_->arc(1, 2, 3, 0.5f, 1.5f, kWindingClockwise);
  ctx_->drawImage(7, 1, 2, 3, 4, 5, 6, 7, 8);
  ctx_->setLineJoin(kLineJoinBevel);
  // The three calls are still on the open page, in call order. The arc's five floats fill slots 0
  // to 4 and the winding follows in slot 5; the image's id is in slot 0 and its eight floats are
  // in slots 1 to 8.
  const std::vector<Record> mixed = All();
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].code, kRecArc);
  EXPECT_FLOAT_EQ(mixed[0].F(4), 1.5f);
  EXPECT_EQ(mixed[0].I(5), kWindingClockwise);
  EXPECT_EQ(mixed[1].code, kRecDrawImage);
  EXPECT_EQ(mixed[1].I(0), 7);
  EXPECT_FLOAT_EQ(mixed[1].F(8), 8.0f);
  EXPECT_EQ(mixed[2].I(0), kLineJoinBevel);
}

// The first four checks read the defaults before any setter has run. The rest show that the
// getters answer the last value set: save, restore and reset leave records for the replay but
// don't bring back earlier cached values.
TEST_F(Canvas2dContextTest, GettersAnswerTheCachedValuesWhateverTheStates) {
  EXPECT_STREQ(ctx_->getFontStyle(), "10px sans-serif");
  EXPECT_FLOAT_EQ(ctx_->getMiterLimit(), 10.0f);
  EXPECT_EQ(ctx_->getLineJoin(), kLineJoinMiter);
  EXPECT_FLOAT_EQ(ctx_->getFillColor().w, 1.0f);
  ctx_->save();
  ctx_->setLineWidth(4);
  ctx_->setLineCap(kLineCapRound);
  ctx_->globalCompositeOperation(3);
  ctx_->setStrokeColor({0, 1, 0, 1});
  ctx_->restore();
  ctx_->reset();
  EXPECT_FLOAT_EQ(ctx_->getLineWidth(), 4.0f);
  EXPECT_EQ(ctx_->getLineCap(), kLineCapRound);
  EXPECT_EQ(ctx_->getGlobalCompositeOperation(), 3);
  EXPECT_FLOAT_EQ(ctx_->getStrokeColor().y, 1.0f);
}

TEST_F(Canvas2dContextTest, GradientsAreStringCommandsThatEndThePage) {
  const float offsets[2] = {0.0f, 0.5f};
  const Vector4f colors[2] = {{1, 0, 0, 1}, {1, 0.5f, 0.25f, 0.5f}};
  // Opens a page, so that the first gradient has one to join and to end.
  ctx_->fill();
  ctx_->setFillLinearGradient(0, 0, 10, 0, 2, offsets, colors);
  EXPECT_EQ(ctx_->Recorder().OpenPage(), nullptr);
  // Two stops are passed but the count is 1, so only the first may appear in the text.
  ctx_->setStrokeRadialGradient(1, 2, 3, 4, 5, 6, 1, offsets, colors);
  ctx_->setFillBoxGradient(1, 2, 3, 4, 5, 6, -1, offsets, colors);
  // Components out of range stay numbers the text can hold.
  const Vector4f odd[1] = {{NAN, 2.0f, -1.0f, 1.0f}};
  ctx_->setStrokeLinearGradient(0, 0, 1, 1, 1, offsets, odd);
  const std::vector<Record> got = All();
  // The fill and the first gradient share a page, and each of the other three gradients ends a
  // page of its own: four pages holding five records.
  EXPECT_EQ(submitted_, 4u);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].code, kRecFill);
  EXPECT_EQ(got[1].code, kRecString);
  // Colour parts are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127, and 0.25
  // gives 63.75 and so 63. Alpha stays a fraction with three decimals.
  EXPECT_EQ(got[1].Text(), "D0.000,0.000,10.000,0.000,2,0.000,rgb(255,0,0,1.000),0.500,rgb(255,127,63,0.500);");
  EXPECT_EQ(got[2].Text(), "K1.000,2.000,3.000,4.000,5.000,6.000,1,0.000,rgb(255,0,0,1.000);");
  // The negative count is written as it came, and no stop follows it.
  EXPECT_EQ(got[3].Text(), "Q1.000,2.000,3.000,4.000,5.000,6.000,-1;");
  // Nothing is clamped to 0..255: NaN becomes 0, 2.0 becomes 510 and -1.0 becomes -255.
  EXPECT_EQ(got[4].Text(), "I0.000,0.000,1.000,1.000,1,0.000,rgb(0,510,-255,1.000);");
}

// Covers the limits on string commands: a font name of 100 bytes is kept to 63, and a long text is
// cut to fit one command. The commands are then replayed to show that the stated length matches
// the text that follows it.
TEST_F(Canvas2dContextTest, FontsAndTextsAreBoundedAndTheirLengthStatesWhatWasKept) {
  const std::string long_font(100, 'f');
  ctx_->setFontStyle(long_font.c_str());
  EXPECT_EQ(std::string(ctx_->getFontStyle()), std::string(63, 'f'));
  ctx_->fillText("a;b", 1, 2, 3);
  ctx_->strokeText("x", 1, 2, 3);
  // A text too long for one command keeps whole characters (here "é", two
  // bytes) and says how many bytes it kept.
  std::string long_text;
  for (int i = 0; i < 600; ++i) long_text += "\xC3\xA9";
  ctx_->fillText(long_text.c_str(), 1, 2, 3);
  const std::vector<Record> got = All();
  ASSERT_EQ(got.size(), 4u);
  // Unlike the gradients, fonts and texts leave the page open, so nothing has been submitted yet.
  EXPECT_EQ(submitted_, 0u);
  EXPECT_EQ(got[0].Text(), "j" + std::string(63, 'f') + ";");
  // The stated length of 3 lets the text hold a semicolon, the character that also ends the
  // command.
  EXPECT_EQ(got[1].Text(), "T3,a;b,1.000000,2.000000,3.000000;");
  EXPECT_EQ(got[2].Text(), "U1,x,1.000,2.000,3.000;");
  const std::string cut = got[3].Text();
  EXPECT_LE(cut.size(), kCanvasTextCommandBytes);
  const size_t comma = cut.find(',');
  // The digits between the command letter and the first comma say how many text bytes were kept.
  const size_t kept = std::stoul(cut.substr(1, comma - 1));
  // Each character takes two bytes, so an even count means that none was split.
  EXPECT_EQ(kept % 2, 0u);
  EXPECT_GT(kept, 900u);
  // The numbers must follow the kept bytes in full, which shows that the shortening took from the
  // text and not from the arguments.
  EXPECT_EQ(cut.substr(comma + 1 + kept), ",1.000000,2.000000,3.000000;");

  // The replay draws exactly the characters the first text holds.
  struct Texts : CanvasTextDrawer {
    void DrawText(const char* text, size_t length, float, float, float, bool) override {
      texts.emplace_back(text, length);
    }
    void ClearTextCache() override {}
    std::vector<std::string> texts;
  } drawn;
  std::unique_ptr<CanvasContextInner> inner = CanvasContextInner::Create(nullptr, "");
  inner->BeginFrame(0, 0, 0, 100, 100, 1.0f);
  Canvas2dExecutor exec(inner.get());
  exec.SetTextDrawer(&drawn);
  // The font command is replayed as well but draws no text, so four records give three texts and
  // the shortened one is at position 2.
  for (const Record& r : got)
    exec.ParserStringCommand(reinterpret_cast<const char*>(r.payload.data()), static_cast<int>(r.payload.size()));
  ASSERT_EQ(drawn.texts.size(), 3u);
  EXPECT_EQ(drawn.texts[0], "a;b");
  EXPECT_EQ(drawn.texts[2], long_text.substr(0, kept));
}

// Follows a page from opening through flush and recycling to its second use. A flush with nothing
// open submits nothing, and a flush with an open page leaves none open until the next record.
TEST_F(Canvas2dContextTest, AFlushHandsThePageOverAndTheNextRecordOpensAnother) {
  ctx_->renderFlush();  // nothing open
  std::vector<vitrel::SmartPtr<PageCommand>> pages = TakePages(device_.Get());
  EXPECT_TRUE(pages.empty());
  ctx_->fill();
  ASSERT_NE(ctx_->Recorder().OpenPage(), nullptr);
  EXPECT_EQ(ctx_->Recorder().OpenPage()->ContextId(), static_cast<int32_t>(ctx_->Recorder().ContextId()));
  EXPECT_EQ(ctx_->Recorder().OpenPage()->executor_type, kCanvasCommandTypePage);
  EXPECT_EQ(ctx_->Recorder().OpenPage()->executor_id, kCanvasExecutorIdPage);
  ctx_->renderFlush();
  EXPECT_EQ(ctx_->Recorder().OpenPage(), nullptr);
  pages = TakePages(device_.Get());
  ASSERT_EQ(pages.size(), 1u);
  // Records past one memory page continue on a second one.
  for (int i = 0; i < 300; ++i) ctx_->rect(1, 2, 3, 4);
  EXPECT_EQ(ctx_->Recorder().OpenPage()->PageCount(), 2u);
  // Records decodes each memory page on its own, so finding all 300 shows that none was lost or
  // split where the second page begins.
  EXPECT_EQ(Records(*ctx_->Recorder().OpenPage()).size(), 300u);
  // A recycled page comes back empty to the next flush's successor.
  PageCommand* first = pages[0].Get();
  // The page goes back to the device while `pages` still holds a reference to it; that reference
  // is dropped on the next line.
  device_->RecyclePage(first);
  pages.clear();
  // Hands over the page with the 300 rectangles, so the next record has to open another one.
  ctx_->renderFlush();
  ctx_->fill();
  // The same address shows that the recycled page was used again, and the single record below
  // shows that its earlier fill is gone.
  EXPECT_EQ(ctx_->Recorder().OpenPage(), first);
  EXPECT_EQ(Records(*first).size(), 1u);
}

TEST_F(Canvas2dContextTest, ImagesAreCheckedCopiedAndSentAheadOfTheOpenPage) {
  // The buffer is longer than any size in the table, so the stated size, not the real one, decides
  // whether an image is taken.
  std::vector<uint8_t> bytes(400, 7);
  struct Case {
    const char* what;
    unsigned short w, h;
    int32_t format;
    bool null_pixels;
    unsigned int size;
    bool taken;
  } cases[] = {
      {"RGBA 2 x 2 needs 16 bytes", 2, 2, kImageFormatRGBA8888, false, 16, true},
      {"one byte short", 2, 2, kImageFormatRGBA8888, false, 15, false},
      {"RGB 2 x 2 needs 12", 2, 2, kImageFormatRGB888, false, 12, true},
      {"RGB 10 x 10 of 299 bytes", 10, 10, kImageFormatRGB888, false, 299, false},
      {"RGB 565 2 x 2 needs 8", 2, 2, kImageFormatRGB565, false, 8, true},
      {"one channel 3 x 3 needs 9", 3, 3, kImageFormatA8, false, 9, true},
      {"an unknown format needs a byte a pixel", 4, 4, 9, false, 16, true},
      {"an unknown format with fewer", 4, 4, 9, false, 15, false},
      {"zero width", 0, 2, kImageFormatRGBA8888, false, 16, false},
      {"zero height", 2, 0, kImageFormatRGBA8888, false, 16, false},
      {"no pixels", 2, 2, kImageFormatRGBA8888, true, 16, false},
      {"no length", 2, 2, kImageFormatRGBA8888, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With a page open in each row, a refused image leaves one command to take and an accepted one
    // leaves two. The 10 x 10 RGB row needs 300 bytes, so 299 are refused.
    ctx_->fill();  // an open page
    const bool taken = ctx_->createImage(4, c.w, c.h, static_cast<ImageFormat>(c.format),
                                         c.null_pixels ? nullptr : bytes.data(), c.size, false, false);
    EXPECT_EQ(taken, c.taken);
    ctx_->renderFlush();
    CanvasCommandList commands;
    device_->TakeSubmitted(&commands);
    // The image goes ahead of the page that was open when it was made.
    ASSERT_EQ(commands.size(), c.taken ? 2u : 1u);
    EXPECT_EQ(commands.back()->executor_type, kCanvasCommandTypePage);
    if (!c.taken) continue;
    const auto* image = static_cast<const ImageCommand*>(commands[0].Get());
    EXPECT_EQ(image->executor_type, kCanvasCommandTypeImage);
    EXPECT_EQ(image->executor_id, kCanvasExecutorIdImage);
    EXPECT_EQ(image->Action(), kImageActionCreate);
    ASSERT_TRUE(image->image);
    // Only the bytes the image needs are kept, whatever the caller's buffer holds later.
    EXPECT_EQ(image->image->PendingBytes(), c.size);
  }
  // The last flush left no page open, so the deletion is the only command, and it carries no
  // image.
  ctx_->deleteImage(4);
  CanvasCommandList commands;
  device_->TakeSubmitted(&commands);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(static_cast<const ImageCommand*>(commands[0].Get())->Action(), kImageActionDelete);
  EXPECT_FALSE(static_cast<const ImageCommand*>(commands[0].Get())->image);
}

// Checks that requests that can't be met send no command, and that accepted ones carry the
// caller's values.
TEST_F(Canvas2dContextTest, RenderTargetRequestsAreRefusedWhenEmptyAndCarryTheirValues) {
  struct Case {
    float w, h, scale;
  } zeros[] = {{0, 10, 1}, {10, 0, 1}, {10, 10, 0}, {5e-9f, 10, 1}, {NAN, 10, 1}};
  // Refusal is told by the id 0. A width of 5e-9 counts as zero, and NaN is refused too.
  for (const Case& c : zeros) EXPECT_EQ(ctx_->CreateRenderTarget(c.w, c.h, c.scale), 0) << c.w << " " << c.h;
  // Id 0 names no target, so destroying it sends nothing either.
  ctx_->DestroyRenderTarget(0);
  CanvasCommandList commands;
  device_->TakeSubmitted(&commands);
  EXPECT_TRUE(commands.empty());

  const int32_t a = ctx_->CreateRenderTarget(30, 20, 2);
  // Equal sizes and scales still have to give a second target with its own id.
  const int32_t b = ctx_->CreateRenderTarget(30, 20, 2);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
  EXPECT_NE(a, b);
  ctx_->DestroyRenderTarget(a);
  device_->TakeSubmitted(&commands);
  // The order is create a, create b, destroy a, which is why the destruction is looked for at
  // index 2.
  ASSERT_EQ(commands.size(), 3u);
  const auto* made = static_cast<const RenderTargetCommand*>(commands[0].Get());
  EXPECT_EQ(made->executor_type, kCanvasCommandTypeRenderTarget);
  EXPECT_EQ(made->Action(), kRenderTargetActionCreate);
  EXPECT_EQ(made->target_id, a);
  EXPECT_FLOAT_EQ(made->width, 30.0f);
  EXPECT_FLOAT_EQ(made->scale, 2.0f);
  EXPECT_EQ(static_cast<const CanvasCommand*>(commands[2].Get())->Action(), kRenderTargetActionDestroy);

  // Read-backs: nothing for an empty rectangle or a missing callback; sides
  // beyond what a read-back can say are refused.
  const auto sink = [](const uint8_t*, int32_t, int32_t, void*) {};
  // A side of 65535 is the largest accepted and 65536 is refused. The x of 0x80000000 is one more
  // than a signed 32-bit integer can hold.
  struct Read {
    uint32_t x, y, w, h;
    bool sent;
  } reads[] = {{0, 0, 0, 10, false},
               {0, 0, 10, 0, false},
               {0, 0, 70000, 10, false},
               {0, 0, 10, 65536, false},
               {0x80000000u, 0, 10, 10, false},
               {0, 0, 65535, 65535, true},
               {5, 6, 7, 8, true}};
  for (const Read& r : reads) {
    ctx_->getImageData(r.x, r.y, r.w, r.h, sink, nullptr);
    device_->TakeSubmitted(&commands);
    // The same list is reused for each row, so the last two rows find one command only if
    // TakeSubmitted doesn't add to what the list held.
    ASSERT_EQ(commands.size(), r.sent ? 1u : 0u) << r.x << " " << r.w << " x " << r.h;
    if (!r.sent) continue;
    const auto* read = static_cast<const RenderTargetCommand*>(commands[0].Get());
    EXPECT_EQ(read->Action(), kRenderTargetActionReadPixels);
    EXPECT_EQ(read->w, r.w);
    EXPECT_EQ(read->y, r.y);
  }
  ctx_->getImageData(0, 0, 4, 4, nullptr, nullptr);
  ctx_->getRenderTargetTexture(a, nullptr, nullptr);
  device_->TakeSubmitted(&commands);
  EXPECT_TRUE(commands.empty());
}

// Follows the reference count of one render data object named by two records. Null arguments come
// first and must not even open a page.
TEST_F(Canvas2dContextTest, RenderDataNamedByAPageIsHeldUntilThePageIsEmptied) {
  ctx_->fillRenderData(nullptr);
  ctx_->strokeRenderData(nullptr);
  ctx_->getRenderData(nullptr, nullptr);
  EXPECT_EQ(ctx_->Recorder().OpenPage(), nullptr);

  auto data = vitrel::MakeSmart<CanvasRenderData>();
  ctx_->fillRenderData(data.Get());
  ctx_->strokeRenderData(data.Get());
  const std::vector<Record> got = All();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].code, static_cast<uint32_t>(kRecFillRenderData));
  EXPECT_EQ(got[1].code, static_cast<uint32_t>(kRecStrokeRenderData));
  // The count is compared with kRefCountBias, its value while `data` is the only holder; the fill
  // and the stroke record add one reference each.
  EXPECT_EQ(data->GetRefCount(), vitrel::kRefCountBias + 2);
  ctx_->renderFlush();
  std::vector<vitrel::SmartPtr<PageCommand>> pages = TakePages(device_.Get());
  ASSERT_EQ(pages.size(), 1u);
  // Emptying the page gives up both references, which brings the count back to the one held by
  // `data`.
  pages[0]->Empty();
  EXPECT_EQ(data->GetRefCount(), vitrel::kRefCountBias);
}

}  // namespace
}  // namespace canvas_2d
