/*
 * Checks how the adapter turns numbered slots into operations of a drawing context, using a
 * context that only records what it is given. Calls go in through the adapter, and the tests read
 * back the operation, the converted arguments and the image ids that came out. Slots without an
 * operation, and an adapter without a context, must answer null and forward nothing. Images also
 * pass through a factory shared by the adapters, so those tests compare its live count with the
 * value at their start.
 */
#include "map_modules/components/drawing_context_adapter.h"

#include <gtest/gtest.h>

#include <vector>

namespace veld {
namespace {

// Records every call the adapter forwards.
class RecordingContext : public ICardDrawingContext {
 public:
  void* invoke(int32_t op, const CardDrawCall& call) override {
    ops.push_back(op);
    calls.push_back(call);
    // A non-null answer that identifies this context lets a test tell a forwarded call from a
    // dropped one, which answers null.
    return this;
  }
  bool uploadImage(int64_t id, int32_t, int32_t, int32_t, const uint8_t*, size_t, int32_t, bool) override {
    // The id is noted even when the upload is then refused, so uploads counts attempts, not
    // successes.
    uploads.push_back(id);
    return uploadOk;
  }
  void deleteImage(int64_t id) override { deleted.push_back(id); }

  std::vector<int32_t> ops;
  std::vector<CardDrawCall> calls;
  std::vector<int64_t> uploads;
  std::vector<int64_t> deleted;
  bool uploadOk = true;
};

TEST(DrawingContextAdapter, ForwardsEachSlotToItsOperation) {
  const struct {
    int32_t slot;
    int32_t op;
  } cases[] = {{2, 67}, {5, 77}, {9, 13}, {15, 24}, {24, 36}, {28, 43}, {31, 58}, {33, 74}, {35, 71}, {37, 73}};
  // A fresh context for each slot, so the comparison also proves that the slot led to exactly one
  // operation.
  for (const auto& c : cases) {
    RecordingContext context;
    DrawingContextAdapter adapter(&context);
    EXPECT_EQ(adapter.call(c.slot, CardDrawCall()), &context) << c.slot;
    EXPECT_EQ(context.ops, std::vector<int32_t>{c.op}) << c.slot;
  }
  RecordingContext context;
  DrawingContextAdapter adapter(&context);
  for (const int32_t slot : {0, 1, 29, 30, 38, 39, 42, 45, 46, -1})
    EXPECT_EQ(adapter.call(slot, CardDrawCall()), nullptr);
  EXPECT_TRUE(context.ops.empty());

  DrawingContextAdapter detached(nullptr);
  EXPECT_EQ(detached.call(2, CardDrawCall()), nullptr);
  EXPECT_EQ(detached.createImage(nullptr), 0);
}

TEST(DrawingContextAdapter, UnpacksColours) {
  RecordingContext context;
  DrawingContextAdapter adapter(&context);
  CardDrawCall one;
  one.colors = {0x80FF0000u};
  adapter.call(6, one);
  ASSERT_EQ(context.ops.back(), 2);
  // This refers to an element of the calls vector, and the next forwarded call may reallocate it,
  // so the values are checked before that call is made.
  const std::vector<float>& rgba = context.calls.back().floats;
  ASSERT_EQ(rgba.size(), 4u);
  EXPECT_FLOAT_EQ(rgba[0], 1.0f);
  EXPECT_FLOAT_EQ(rgba[1], 0.0f);
  EXPECT_FLOAT_EQ(rgba[2], 0.0f);
  EXPECT_NEAR(rgba[3], 0.50196f, 1e-5);

  CardDrawCall two;
  two.colors = {0xFF00FF00u, 0x000000FFu};
  adapter.call(8, two);
  ASSERT_EQ(context.ops.back(), 4);
  // 0xFF00FF00 is opaque green, 0, 1, 0, 1; 0x000000FF is blue with alpha 0, so 0, 0, 1, 0. The
  // stops follow the colours in the same float list.
  const std::vector<float> expected = {0, 1, 0, 1, 0, 0, 1, 0, 0, 1};
  EXPECT_EQ(context.calls.back().floats, expected) << "two colours, then the stops 0 and 1";
}

TEST(DrawingContextAdapter, UnsignedSlotsAndSubsets) {
  RecordingContext context;
  DrawingContextAdapter adapter(&context);
  CardDrawCall rect;
  rect.floats = {1.9f, -3.0f, 10.0f, 20.5f};
  adapter.call(36, rect);
  EXPECT_EQ(context.ops.back(), 59);
  // Fractions are cut off, not rounded, and negatives become 0: 1.9 gives 1, -3 gives 0, 20.5
  // gives 20. Converting a negative float straight to an unsigned integer is undefined in C++.
  EXPECT_EQ(context.calls.back().integers, (std::vector<uint32_t>{1, 0, 10, 20}));

  adapter.call(40, rect);
  EXPECT_EQ(context.ops.back(), 59);
  EXPECT_EQ(context.calls.back().integers, (std::vector<uint32_t>{1, 10, 0, 0})) << "first and third argument";

  CardDrawCall four;
  four.floats = {1.0f, 2.0f, 3.0f, 4.0f};
  adapter.call(41, four);
  EXPECT_EQ(context.ops.back(), 73);
  // Slot 41 leaves out the third of its four arguments and ends in operation 73, the one slot 37
  // reaches.
  EXPECT_EQ(context.calls.back().floats, (std::vector<float>{1.0f, 2.0f, 4.0f}));
}

TEST(DrawingContextAdapter, AdaptersOfOneContextShareOneMutex) {
  RecordingContext a;
  RecordingContext b;
  EXPECT_EQ(DrawingContextAdapter::MutexFor(&a), DrawingContextAdapter::MutexFor(&a));
  EXPECT_NE(DrawingContextAdapter::MutexFor(&a), DrawingContextAdapter::MutexFor(&b));
  DrawingContextAdapter first(&a);
  DrawingContextAdapter second(&a);
  // The first adapter unlocks before the second locks, so a single thread can take the shared
  // mutex through both, recursive or not.
  first.lock();
  first.unlock();
  second.lock();
  second.unlock();
}

TEST(DrawingContextAdapter, ImagesAreUploadedOrTheirIdIsReleased) {
  RecordingContext context;
  DrawingContextAdapter adapter(&context);
  CardImageFactory& factory = DrawingContextAdapter::ImageFactory();
  const size_t live = factory.liveCount();
  const uint8_t pixels[16] = {};
  CardImageDescription raw{0, pixels, sizeof(pixels), 2, 2};
  const int64_t id = adapter.createImage(&raw);
  EXPECT_NE(id, 0);
  EXPECT_EQ(factory.liveCount(), live + 1);
  adapter.deleteImage(id);
  EXPECT_EQ(context.deleted, std::vector<int64_t>{id});
  EXPECT_EQ(factory.liveCount(), live);

  context.uploadOk = false;
  EXPECT_EQ(adapter.createImage(&raw), 0);
  EXPECT_EQ(factory.liveCount(), live) << "a failed upload releases the id";

  context.uploadOk = true;
  const uint8_t garbage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The upload would succeed again here, so the 0 comes from decoding the eight bytes.
  CardImageDescription pvr{1, garbage, sizeof(garbage), 2, 2};
  EXPECT_EQ(adapter.createImage(&pvr), 0) << "an image that does not decode";
  CardImageDescription unknown{7, pixels, sizeof(pixels), 2, 2};
  EXPECT_EQ(adapter.createImage(&unknown), 0);
  EXPECT_EQ(factory.liveCount(), live);
  // The two are the accepted upload and the refused one; the undecodable image and the one of
  // unknown kind 7 stopped before the context.
  EXPECT_EQ(context.uploads.size(), 2u) << "only the raw images reached the upload";
}

}  // namespace
}  // namespace veld
