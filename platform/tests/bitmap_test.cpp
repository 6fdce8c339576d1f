/*
 * Checks creation, pixel access and lock state of platform::Bitmap from a single thread. The tests
 * cover refused sizes and formats, pixel contents that survive an unlock, and the strict
 * alternation of lock and unlock. Each test makes its own bitmaps, so they do not depend on each
 * other's order.
 */
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(BitmapTest, BadArgumentsAreRefused) {
  struct Case {
    uint32_t width, height;
    int32_t format;
  };
  // The large sizes probe the limit on the byte count from several sides. For the last one, 23171
  // * 23171 * 4 is 2147580964, just past INT32_MAX (2147483647), while 23170 squared times 4 would
  // still be below it.
  const Case cases[] = {
      {0, 10, platform::kBitmapFormatRgba8888},
      {10, 0, platform::kBitmapFormatRgba8888},
      {10, 10, platform::kBitmapFormatNone},
      {10, 10, 7},
      {0x40000000u, 1, platform::kBitmapFormatRgba8888},  // stride wraps 32 bits
      {0xffffffffu, 0xffffffffu, platform::kBitmapFormatRgba8888},
      {0x20000000u, 1, platform::kBitmapFormatRgba8888},  // stride of exactly 2^31
      {32768, 16384, platform::kBitmapFormatRgba8888},    // 2^31 bytes
      {23171, 23171, platform::kBitmapFormatRgba8888},    // width * height * 4 just above INT32_MAX
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
    // A non-null marker that is never dereferenced: the null check below then proves that the
    // failed call itself cleared the pointer.
    platform::Bitmap* bitmap = reinterpret_cast<platform::Bitmap*>(0x1);
    EXPECT_EQ(platform::CreateBitmap(c.width, c.height, c.format, &bitmap), platform::kBitmapResultBadParameter);
    EXPECT_EQ(bitmap, nullptr);
  }
  EXPECT_EQ(platform::CreateBitmap(1, 1, platform::kBitmapFormatRgba8888, nullptr),
            platform::kBitmapResultBadParameter);
}

TEST(BitmapTest, PixelsAreZeroedWritableAndKeptAcrossLocks) {
  platform::Bitmap* bitmap = nullptr;
  ASSERT_EQ(platform::CreateBitmap(7, 3, platform::kBitmapFormatRgba8888, &bitmap), platform::kBitmapResultSuccess);
  platform::BitmapInfo info;
  ASSERT_EQ(platform::BitmapGetInfo(bitmap, &info), platform::kBitmapResultSuccess);
  EXPECT_EQ(info.width, 7u);
  EXPECT_EQ(info.height, 3u);
  // 7 pixels of 4 bytes, with no padding at the end of the row.
  EXPECT_EQ(info.stride, 28u);
  EXPECT_EQ(info.format, platform::kBitmapFormatRgba8888);

  void* pixels = nullptr;
  ASSERT_EQ(platform::BitmapLockPixels(bitmap, &pixels), platform::kBitmapResultSuccess);
  ASSERT_NE(pixels, nullptr);
  auto* bytes = static_cast<uint8_t*>(pixels);
  size_t size = size_t{info.stride} * info.height;
  for (size_t i = 0; i < size; ++i) {
    // Tested before the write below, which would destroy the initial value.
    ASSERT_EQ(bytes[i], 0) << i;
    // The 84 bytes (28 * 3) all get different values, because 7 is odd and the index stays below
    // 256. A shifted or repeated row would therefore show in the second pass.
    bytes[i] = static_cast<uint8_t>(i * 7 + 1);  // every byte is ours to write
  }
  ASSERT_EQ(platform::BitmapUnlockPixels(bitmap), platform::kBitmapResultSuccess);

  void* again = nullptr;
  ASSERT_EQ(platform::BitmapLockPixels(bitmap, &again), platform::kBitmapResultSuccess);
  // The second lock must give the same memory, not a copy of it.
  EXPECT_EQ(again, pixels);
  for (size_t i = 0; i < size; ++i) ASSERT_EQ(static_cast<uint8_t*>(again)[i], static_cast<uint8_t>(i * 7 + 1));
  // Destroying a locked bitmap is allowed.
  platform::DestroyBitmap(bitmap);
}

TEST(BitmapTest, LockStateIsEnforced) {
  platform::Bitmap* bitmap = nullptr;
  ASSERT_EQ(platform::CreateBitmap(2, 2, platform::kBitmapFormatRgba8888, &bitmap), platform::kBitmapResultSuccess);
  void* pixels = nullptr;
  // A new bitmap is unlocked, so an unlock without a lock has to fail.
  EXPECT_EQ(platform::BitmapUnlockPixels(bitmap), platform::kBitmapResultBadParameter);
  EXPECT_EQ(platform::BitmapLockPixels(bitmap, &pixels), platform::kBitmapResultSuccess);
  void* second = nullptr;
  // Locks do not nest: the second attempt fails and must leave its pointer null, while the first
  // lock stays valid and can still be ended.
  EXPECT_EQ(platform::BitmapLockPixels(bitmap, &second), platform::kBitmapResultBadParameter);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(platform::BitmapUnlockPixels(bitmap), platform::kBitmapResultSuccess);
  EXPECT_EQ(platform::BitmapUnlockPixels(bitmap), platform::kBitmapResultBadParameter);

  platform::BitmapInfo info;
  EXPECT_EQ(platform::BitmapGetInfo(nullptr, &info), platform::kBitmapResultBadParameter);
  EXPECT_EQ(platform::BitmapGetInfo(bitmap, nullptr), platform::kBitmapResultBadParameter);
  EXPECT_EQ(platform::BitmapLockPixels(nullptr, &pixels), platform::kBitmapResultBadParameter);
  // The bitmap is unlocked at this point, so the refusal comes from the null argument and not from
  // the lock state.
  EXPECT_EQ(platform::BitmapLockPixels(bitmap, nullptr), platform::kBitmapResultBadParameter);
  EXPECT_EQ(platform::BitmapUnlockPixels(nullptr), platform::kBitmapResultBadParameter);
  platform::DestroyBitmap(bitmap);
  // Destroying null has to be accepted without a crash.
  platform::DestroyBitmap(nullptr);
}

}  // namespace
