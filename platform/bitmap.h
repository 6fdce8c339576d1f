// Pixel buffers that the host and the engine share (snapshots, marker
// images). A bitmap has a width, a height, a row stride and a format, and its
// pixels are reached by locking it.
#pragma once

#include <cstdint>

namespace platform {

// Results of the bitmap functions: 0 on success, negative on failure.
enum BitmapResult : int {
  kBitmapResultSuccess = 0,
  kBitmapResultBadParameter = -1,
  kBitmapResultJniException = -2,
  kBitmapResultAllocationFailed = -3,
};

// The formats, with the device's numbers. CreateBitmap makes RGBA_8888
// only; the Java bitmaps of the host (android_bitmap.h) come in any of them.
enum BitmapFormat : int32_t {
  kBitmapFormatNone = 0,
  kBitmapFormatRgba8888 = 1,
  kBitmapFormatRgb565 = 4,
  kBitmapFormatRgba4444 = 7,
  kBitmapFormatAlpha8 = 8,
};

// Bytes of one pixel of `format`: 4, 2, 2, 1; 0 for any other value.
int32_t BitmapBytesPerPixel(int32_t format);

struct BitmapInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;  // bytes from one row to the next
  int32_t format = kBitmapFormatNone;
};

struct Bitmap;

// Makes a bitmap of zeroed pixels in *out. kBitmapResultBadParameter for a
// null out, a zero width or height, a format other than RGBA_8888 or a byte
// size (width * height * 4) above INT32_MAX; kBitmapResultAllocationFailed
// when the pixels cannot be had. *out is nullptr on any failure.
int CreateBitmap(uint32_t width, uint32_t height, int32_t format, Bitmap** out);

// Frees the bitmap (locked or not). Null is ignored.
void DestroyBitmap(Bitmap* bitmap);

int BitmapGetInfo(const Bitmap* bitmap, BitmapInfo* info);

// Locks the pixels and stores their address in *pixels (rows top-down,
// `stride` bytes apart). A bitmap is locked by one caller at a time: locking
// a locked bitmap fails with kBitmapResultBadParameter.
int BitmapLockPixels(Bitmap* bitmap, void** pixels);

// Unlocks the pixels; kBitmapResultBadParameter when they are not locked.
int BitmapUnlockPixels(Bitmap* bitmap);

}  // namespace platform
