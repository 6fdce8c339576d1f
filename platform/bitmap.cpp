/*
 * Allocates zeroed pixel buffers behind an opaque handle and gives out their address under a
 * one-holder flag. CreateBitmap checks the size and passes ownership to the caller, who locks the
 * bitmap to reach the pixels, unlocks it and finally calls DestroyBitmap. Locking does not wait:
 * an attempt on a locked bitmap fails at once.
 */
#include "platform/bitmap.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace platform {

struct Bitmap {
  BitmapInfo info;
  void* pixels = nullptr;
  std::atomic<bool> locked{false};
};

namespace {
constexpr uint64_t kBitmapMaxBytes = 0x7fffffff;  // byte counts are 32-bit signed
constexpr uint64_t kBitmapBytesPerPixel = 4;
}  // namespace

int32_t BitmapBytesPerPixel(int32_t format) {
  switch (format) {
    case kBitmapFormatRgba8888:
      return 4;
    case kBitmapFormatRgb565:
    case kBitmapFormatRgba4444:
      return 2;
    case kBitmapFormatAlpha8:
      return 1;
    default:
      return 0;
  }
}

int CreateBitmap(uint32_t width, uint32_t height, int32_t format, Bitmap** out) {
  if (out == nullptr) return kBitmapResultBadParameter;
  *out = nullptr;
  if (width == 0 || height == 0 || format != kBitmapFormatRgba8888) {
    return kBitmapResultBadParameter;
  }
  // Both factors are below 2^32, so the products below cannot overflow 64 bits
  // before the limit is checked.
  uint64_t stride = uint64_t{width} * kBitmapBytesPerPixel;
  // The stride is tested alone first, which bounds the product that follows. A width of 1024 gives
  // a stride of 4096, so 524287 rows pass and 524288 rows, exactly 2^31 bytes, are refused.
  if (stride > kBitmapMaxBytes || stride * height > kBitmapMaxBytes) {
    return kBitmapResultBadParameter;
  }
  size_t bytes = static_cast<size_t>(stride * height);

  // The caller owns the finished bitmap through this C interface and gives
  // it back with DestroyBitmap.
  std::unique_ptr<Bitmap> bitmap(new (std::nothrow) Bitmap);
  if (bitmap == nullptr) return kBitmapResultAllocationFailed;
  bitmap->pixels = calloc(bytes, 1);
  // The unique_ptr deletes the Bitmap on this return; there are no pixels to free.
  if (bitmap->pixels == nullptr) return kBitmapResultAllocationFailed;
  bitmap->info.width = width;
  bitmap->info.height = height;
  bitmap->info.stride = static_cast<uint32_t>(stride);
  bitmap->info.format = kBitmapFormatRgba8888;
  *out = bitmap.release();
  return kBitmapResultSuccess;
}

void DestroyBitmap(Bitmap* bitmap) {
  if (bitmap == nullptr) return;
  // The pixels came from calloc and Bitmap has no destructor that frees them, so they must go
  // before the struct does.
  free(bitmap->pixels);
  delete bitmap;  // made by CreateBitmap; the C interface hands it back here
}

int BitmapGetInfo(const Bitmap* bitmap, BitmapInfo* info) {
  if (bitmap == nullptr || info == nullptr) return kBitmapResultBadParameter;
  *info = bitmap->info;
  return kBitmapResultSuccess;
}

int BitmapLockPixels(Bitmap* bitmap, void** pixels) {
  if (bitmap == nullptr || pixels == nullptr) return kBitmapResultBadParameter;
  bool expected = false;
  // Test and set are one atomic step, so only one of two racing callers gets the pixels. Acquire
  // pairs with the release in BitmapUnlockPixels, which makes the previous holder's pixel writes
  // visible to the next.
  if (!bitmap->locked.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
    return kBitmapResultBadParameter;
  }
  *pixels = bitmap->pixels;
  return kBitmapResultSuccess;
}

int BitmapUnlockPixels(Bitmap* bitmap) {
  if (bitmap == nullptr) return kBitmapResultBadParameter;
  bool expected = true;
  if (!bitmap->locked.compare_exchange_strong(expected, false, std::memory_order_release)) {
    return kBitmapResultBadParameter;
  }
  return kBitmapResultSuccess;
}

}  // namespace platform
