/*
 * Copies pixels out of Java bitmaps or raw byte buffers into records that own their memory. Both
 * imports start from an empty record and fill it only after every check, the allocation and the
 * copy have succeeded, so a caller sees either a complete image or an empty one. Bitmap pixels
 * stay locked just while they are copied, and the record does not depend on the bitmap afterwards.
 * The import limit and the id counter are shared by the whole process.
 */
#include "jni/values/shared_image.h"

#include <string.h>

#include <atomic>
#include <new>

#include "jni/values/jni_runtime.h"
#include "platform/bitmap.h"
#include "platform/jnigraphics/android_bitmap.h"

namespace orvo_jni {

namespace {

// Relaxed order is enough for this number, as no other data is published through it.
std::atomic<uint64_t> g_importLimit{kDefaultImageImportLimit};

constexpr uint64_t kMaxImageBytes = INT32_MAX;  // the record's length is 32-bit
constexpr uint64_t kRgbaBytesPerPixel = 4;

// RGB_565 pixels (16-bit values in native order: red in the top 5 bits,
// green in the middle 6, blue in the low 5) as opaque RGBA_8888, each
// channel widened by repeating its top bits so that full scale stays 255.
void expandRgb565Row(const uint8_t* source, uint32_t width, uint8_t* out) {
  for (uint32_t x = 0; x < width; ++x) {
    uint16_t v = 0;
    // The source is a byte pointer, so each pixel is copied out rather than read through a cast.
    memcpy(&v, source + 2 * x, sizeof(v));
    const uint32_t r = (v >> 11) & 0x1f;
    const uint32_t g = (v >> 5) & 0x3f;
    const uint32_t b = v & 0x1f;
    // A 5-bit 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A shift alone would stop at
    // 248.
    out[4 * x] = static_cast<uint8_t>((r << 3) | (r >> 2));
    out[4 * x + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    out[4 * x + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    out[4 * x + 3] = 0xff;
  }
}

// The bitmap's pixels, locked for the life of the lock.
class PixelLock {
 public:
  PixelLock(JNIEnv* env, jobject bitmap) : env_(env), bitmap_(bitmap) {
    // A null pointer stands for "not locked", which the destructor relies on to unlock only what
    // was locked.
    if (platform::AndroidBitmapLockPixels(env, bitmap, &pixels_) != platform::kBitmapResultSuccess) pixels_ = nullptr;
  }
  ~PixelLock() {
    if (pixels_ != nullptr) platform::AndroidBitmapUnlockPixels(env_, bitmap_);
  }
  // A copy would unlock the same bitmap a second time.
  PixelLock(const PixelLock&) = delete;
  PixelLock& operator=(const PixelLock&) = delete;
  const uint8_t* pixels() const { return static_cast<const uint8_t*>(pixels_); }

 private:
  JNIEnv* env_;
  jobject bitmap_;
  void* pixels_ = nullptr;
};

}  // namespace

uint64_t nextImageId() { return orvo_common::NextOverlayImageId(); }

uint64_t setImageImportLimit(uint64_t bytes) {
  if (bytes > kMaxImageBytes) bytes = kMaxImageBytes;
  // The previous limit is handed back so that a caller can restore it.
  return g_importLimit.exchange(bytes, std::memory_order_relaxed);
}

std::shared_ptr<SharedImage> importBitmap(jobject bitmap) {
  auto image = std::make_shared<SharedImage>();
  JNIEnv* env = getJniEnv();
  if (env == nullptr || bitmap == nullptr) return image;
  platform::BitmapInfo info;
  if (platform::AndroidBitmapGetInfo(env, bitmap, &info) != platform::kBitmapResultSuccess) return image;
  if (info.format != platform::kBitmapFormatRgba8888 && info.format != platform::kBitmapFormatRgb565) return image;
  // Rows as the bitmap holds them, and as the record keeps them: every
  // record holds RGBA_8888 pixels, which is what the textures upload.
  const uint64_t sourceRow = uint64_t{info.width} * static_cast<uint64_t>(platform::BitmapBytesPerPixel(info.format));
  const uint64_t row = uint64_t{info.width} * kRgbaBytesPerPixel;
  const uint64_t total = row * info.height;
  // The limit applies to the widened size: a 1000 x 1000 RGB_565 bitmap counts as 4,000,000 bytes,
  // not 2,000,000. A stride shorter than a row would make the copy read beyond the row.
  if (total == 0 || total > g_importLimit.load(std::memory_order_relaxed) || info.stride < sourceRow) return image;

  PixelLock lock(env, bitmap);
  if (lock.pixels() == nullptr) return image;
  // Failing to get this large block yields an empty record instead of an exception.
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[total]);
  if (pixels == nullptr) return image;
  if (info.format == platform::kBitmapFormatRgb565) {
    for (uint64_t y = 0; y < info.height; ++y) {
      expandRgb565Row(lock.pixels() + y * info.stride, info.width, pixels.get() + y * row);
    }
  } else if (info.stride == row) {
    // Without padding the rows are contiguous, so one copy takes them all.
    memcpy(pixels.get(), lock.pixels(), total);
  } else {
    // At a width of 10 a row is 40 bytes. With a stride of 64, the 24 bytes after each row are
    // skipped.
    for (uint64_t y = 0; y < info.height; ++y) memcpy(pixels.get() + y * row, lock.pixels() + y * info.stride, row);
  }
  image->width = info.width;
  image->height = info.height;
  // Taken after the last possible refusal, so a refused bitmap uses up no id.
  image->id = nextImageId();
  // The cast fits because the limit is never above INT32_MAX.
  image->length = static_cast<int32_t>(total);
  image->pixels = std::move(pixels);
  return image;
}

std::shared_ptr<SharedImage> importImageBytes(const uint8_t* bytes, int32_t length, int32_t width, int32_t height) {
  auto image = std::make_shared<SharedImage>();
  // The environment is only tested for here, since the copy itself makes no Java call.
  if (getJniEnv() == nullptr || bytes == nullptr || length < 1) return image;
  if (static_cast<uint64_t>(length) > g_importLimit.load(std::memory_order_relaxed)) return image;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
  if (pixels == nullptr) return image;
  memcpy(pixels.get(), bytes, static_cast<size_t>(length));
  // The size is recorded as given; the length alone decides how many bytes are copied.
  image->width = width;
  image->height = height;
  image->id = nextImageId();
  image->length = length;
  image->pixels = std::move(pixels);
  return image;
}

}  // namespace orvo_jni
