// Card drawing through the adapter into a canvas view's recording context:
// each slot leaves the canvas record it stands for, images reach the canvas
// as copies, and calls that lack arguments or name impossible images leave
// nothing.
#include "map_modules/components/canvas_card_drawing_context.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "canvas/canvas_executor.h"
#include "canvas/device/canvas_2d_context.h"
#include "canvas/device/canvas_device.h"
#include "canvas/device/canvas_image.h"

namespace veld {
namespace {

// One record read back from a page. The payload is reinterpreted as floats four bytes at a time,
// whatever was written there, so the numbers mean something only for records that carry floats;
// others are compared by their code alone.
struct Record {
  uint32_t code;
  std::vector<float> numbers;
};

// Device, canvas context and adapter are built anew for each test, so one test's records cannot
// turn up in another. The image factory is reached through a static function instead, which is why
// the image test compares its live count with a starting value.
class CanvasCardDrawingContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = vitrel::MakeSmart<canvas_2d::CanvasDevice>("card");
    canvas_ = std::make_unique<CanvasCardDrawingContext>(device_->GetContext(0));
    adapter_ = std::make_unique<DrawingContextAdapter>(canvas_.get());
  }
  // Flushes through the adapter and takes what the canvas was handed: the
  // records of its pages (numbers as floats) and the kinds of its commands
  // ('p' page, 'i' image).
  std::vector<Record> Flush(std::string* kinds = nullptr) {
    // Slot 5 is the flush. It has to come before TakeSubmitted, which collects what the earlier
    // calls led the canvas to submit.
    adapter_->call(5, {});
    canvas_2d::CanvasCommandList commands;
    device_->TakeSubmitted(&commands);
    std::vector<Record> records;
    for (const auto& c : commands) {
      // Letters are appended in the order of submission, so a caller can check the order of
      // uploads and pages; a string that is used again must be cleared first.
      if (kinds != nullptr) *kinds += c->executor_type == canvas_2d::kCanvasCommandTypePage ? 'p' : 'i';
      // The cast below is valid only for page commands, so this check has to stay ahead of it.
      if (c->executor_type != canvas_2d::kCanvasCommandTypePage) continue;
      const auto* page = static_cast<const canvas_2d::PageCommand*>(c.Get());
      for (size_t p = 0; p < page->PageCount(); ++p) {
        const canvas_2d::MemoryPage* m = page->Page(p);
        // A record is its code at offset 0, its payload length at offset 4, then the payload after
        // the header. The walk goes on while a whole header still fits in the used bytes, and
        // memcpy reads the values without relying on their alignment.
        for (int32_t at = 0; at + canvas_2d::kRecordHeaderBytes <= m->used;) {
          Record r;
          uint32_t length = 0;
          memcpy(&r.code, m->data.get() + at, 4);
          memcpy(&length, m->data.get() + at + 4, 4);
          // Only whole groups of four bytes are read: a length of 10 would give two floats and
          // leave the last two bytes out.
          for (uint32_t i = 0; i + 4 <= length; i += 4) {
            float v = 0;
            memcpy(&v, m->data.get() + at + canvas_2d::kRecordHeaderBytes + i, 4);
            r.numbers.push_back(v);
          }
          records.push_back(r);
          at += static_cast<int32_t>(canvas_2d::RecordSpan(length));
        }
      }
    }
    return records;
  }
  // Declaration order matters: members are destroyed in reverse, so the adapter, which was given a
  // plain pointer to the canvas context, goes first and the device goes last.
  vitrel::SmartPtr<canvas_2d::CanvasDevice> device_;
  std::unique_ptr<CanvasCardDrawingContext> canvas_;
  std::unique_ptr<DrawingContextAdapter> adapter_;
};

TEST_F(CanvasCardDrawingContextTest, EachSlotLeavesItsCanvasRecord) {
  struct Case {
    int32_t slot;
    CardDrawCall call;
    uint32_t code;
    std::vector<float> numbers;  // the record's payload as floats (empty: not checked)
  };
  // Colours are packed as alpha, red, green, blue from the high byte down: 0x80FF0000 has alpha
  // 0x80 = 128 and red 0xFF, which gives 1, 0, 0, 128/255. The cases run in this order on one
  // canvas, so the save of slot 2 comes before the restore of slot 3.
  const Case cases[] = {
      {6, {{}, {0x80FF0000u}, {}, {}}, canvas_2d::kRecFillColor, {1.0f, 0.0f, 0.0f, 128.0f / 255.0f}},
      {7, {{}, {0xFF0000FFu}, {}, {}}, canvas_2d::kRecStrokeColor, {0.0f, 0.0f, 1.0f, 1.0f}},
      {9, {{3.0f}, {}, {}, {}}, canvas_2d::kRecStrokeWidth, {3.0f}},
      {10, {{1, 2, 3, 4}, {}, {}, {}}, canvas_2d::kRecFillRect, {1, 2, 3, 4}},
      {11, {{1, 2, 3, 4}, {}, {}, {}}, canvas_2d::kRecStrokeRect, {1, 2, 3, 4}},
      {12, {{1, 2, 3, 4}, {}, {}, {}}, canvas_2d::kRecClearRect, {1, 2, 3, 4}},
      {13, {}, canvas_2d::kRecBeginPath, {}},
      {14, {}, canvas_2d::kRecClosePath, {}},
      {15, {}, canvas_2d::kRecFill, {}},
      {16, {}, canvas_2d::kRecStroke, {}},
      {17, {}, canvas_2d::kRecClip, {}},
      {18, {{5, 6}, {}, {}, {}}, canvas_2d::kRecMoveTo, {5, 6}},
      {19, {{7, 8}, {}, {}, {}}, canvas_2d::kRecLineTo, {7, 8}},
      {21, {{1, 2, 3, 4}, {}, {}, {}}, canvas_2d::kRecRect, {1, 2, 3, 4}},
      {22, {{1, 2, 3, 4}, {}, {}, {}}, canvas_2d::kRecEllipse, {1, 2, 3, 4}},
      {23, {{1, 2, 3}, {}, {}, {}}, canvas_2d::kRecCircle, {1, 2, 3}},
      {24, {{1, 2, 30, 40, 5}, {}, {}, {}}, canvas_2d::kRecRoundedRect, {}},
      {25, {{2, 3}, {}, {}, {}}, canvas_2d::kRecScale, {2, 3}},
      {26, {{4, 5}, {}, {}, {}}, canvas_2d::kRecTranslate, {4, 5}},
      {27, {{1, 0, 0, 1, 9, 9}, {}, {}, {}}, canvas_2d::kRecTransform, {1, 0, 0, 1, 9, 9}},
      {2, {}, canvas_2d::kRecSave, {}},
      {3, {}, canvas_2d::kRecRestore, {}},
      {4, {}, canvas_2d::kRecReset, {}},
      {34, {{}, {}, {7}, {}}, canvas_2d::kRecBindRenderTarget, {}},
  };
  for (const Case& c : cases) {
    adapter_->call(c.slot, c.call);
    // Flushing after each call ties the last record to this slot. Only the last one is compared,
    // so other records may stand before it.
    const std::vector<Record> records = Flush();
    ASSERT_FALSE(records.empty()) << "slot " << c.slot;
    EXPECT_EQ(records.back().code, c.code) << "slot " << c.slot;
    if (c.numbers.empty()) continue;
    // The sizes must match before the loop below indexes both vectors with one counter.
    ASSERT_EQ(records.back().numbers.size(), c.numbers.size()) << "slot " << c.slot;
    for (size_t i = 0; i < c.numbers.size(); ++i) {
      EXPECT_FLOAT_EQ(records.back().numbers[i], c.numbers[i]) << "slot " << c.slot << " value " << i;
    }
  }
  // setTransform: the reset, then the transform.
  adapter_->call(28, {{1, 0, 0, 1, 2, 3}, {}, {}, {}});
  const std::vector<Record> records = Flush();
  // Stops the test when there are fewer than two records, since size() - 2 is unsigned and would
  // wrap round to a huge index.
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[records.size() - 2].code, canvas_2d::kRecResetTransform);
  EXPECT_EQ(records.back().code, canvas_2d::kRecTransform);
  // A gradient becomes a string command.
  adapter_->call(8, {{0, 0, 10, 0}, {0xFFFF0000u, 0xFF00FF00u}, {}, {}});
  const std::vector<Record> gradient = Flush();
  ASSERT_FALSE(gradient.empty());
  EXPECT_EQ(gradient.back().code, canvas_2d::kRecString);
}

TEST_F(CanvasCardDrawingContextTest, CallsWithoutTheirArgumentsLeaveNothing) {
  const std::pair<int32_t, CardDrawCall> cases[] = {
      {9, {}},                                    // no width
      {10, {{1, 2, 3}, {}, {}, {}}},              // three of four
      {18, {{1}, {}, {}, {}}},                    // moveTo with one
      {31, {{1, 2, 3, 4, 5, 6, 7}, {}, {}, {}}},  // drawImage: an id and too few
      {34, {}},                                   // bind without an id
      {36, {{0, 0, 4, 4}, {}, {}, {}}},           // read-back without a callback
  };
  for (const auto& c : cases) {
    adapter_->call(c.first, c.second);
    std::string kinds;
    // Records come from page commands only, so an image command would go unnoticed here; the kinds
    // string catches that, and a page without records too.
    EXPECT_TRUE(Flush(&kinds).empty()) << "slot " << c.first;
    EXPECT_EQ(kinds, "") << "slot " << c.first;
  }
}

TEST_F(CanvasCardDrawingContextTest, ImagesReachTheCanvasAsCopies) {
  CardImageFactory& factory = DrawingContextAdapter::ImageFactory();
  // The count before the test's own images; later checks expect exactly this value again once an
  // id has been released.
  const size_t live = factory.liveCount();
  std::vector<uint8_t> pixels(2 * 2 * 4, 200);
  const CardImageDescription raw{0, pixels.data(), pixels.size(), 2, 2};
  const int64_t id = adapter_->createImage(&raw);
  ASSERT_NE(id, 0);
  pixels.assign(pixels.size(), 0);  // the canvas kept its own copy
  CardDrawCall draw;
  // The call carries the id as a 32-bit integer, so an id has to fit in 32 bits to be drawable.
  draw.integers = {static_cast<uint32_t>(id)};
  // With the id these eight floats complete the call; seven of them leave nothing, as the test
  // above shows.
  draw.floats = {0, 0, 2, 2, 10, 10, 20, 20};
  adapter_->call(31, draw);
  std::string kinds;
  const std::vector<Record> records = Flush(&kinds);
  // The upload is submitted ahead of the page that draws the image.
  EXPECT_EQ(kinds, "ip");
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().code, canvas_2d::kRecDrawImage);
  // Takes anything still submitted, so that the next Flush reports the delete alone.
  canvas_2d::CanvasCommandList none;
  device_->TakeSubmitted(&none);
  adapter_->deleteImage(id);
  // The id is released at once, before the flush that shows the canvas its delete command.
  EXPECT_EQ(factory.liveCount(), live);
  kinds.clear();
  Flush(&kinds);
  EXPECT_EQ(kinds, "i") << "the delete";

  // Images the canvas cannot hold: the upload fails and the id is released.
  struct Bad {
    const char* what;
    int32_t width, height;
    // Each row breaks one rule: 15 bytes is one short of 2 * 2 * 4 = 16, the 70000-wide image has
    // all its 280000 bytes so only its width is at fault, and the last has a width of 0.
    size_t size;
  } bad[] = {{"too few bytes", 2, 2, 15}, {"wider than 65,535", 70000, 1, 70000 * 4}, {"no side", 0, 2, 16}};
  // As large as the largest size described below, so no description claims more bytes than the
  // buffer holds.
  std::vector<uint8_t> big(70000 * 4, 1);
  for (const Bad& b : bad) {
    const CardImageDescription d{0, big.data(), b.size, b.width, b.height};
    EXPECT_EQ(adapter_->createImage(&d), 0) << b.what;
    EXPECT_EQ(factory.liveCount(), live) << b.what;
  }
  // These two calls go to the canvas context directly, because createImage lets the caller choose
  // neither a level nor an id. Size and bytes are valid, which leaves the level, then the id 2^40,
  // as the reason for the refusal.
  EXPECT_FALSE(canvas_->uploadImage(1, 2, 2, 1, pixels.data(), pixels.size(), 0, false)) << "a mip level";
  EXPECT_FALSE(canvas_->uploadImage(int64_t{1} << 40, 2, 2, 0, pixels.data(), pixels.size(), 0, false))
      << "an id beyond the canvas's range";
  kinds.clear();
  Flush(&kinds);
  // One flush covers the three refused descriptions and both direct uploads: none of them left a
  // command behind.
  EXPECT_EQ(kinds, "");
}

}  // namespace
}  // namespace veld
