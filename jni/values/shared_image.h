// Images that the engine takes from Java: Android bitmaps (RGBA_8888 or
// RGB_565) and raw pixel bytes, copied into a shared image record. Each
// record gets the next id of a process-wide counter (the first image of the
// process has id 0).
//
// A bitmap's rows are copied one by one when its row stride is longer than a
// row, so that the record holds width x height pixels without padding. An
// RGB_565 bitmap is widened to RGBA_8888 as it is copied (opaque), so every
// record made from a bitmap holds 4 bytes a pixel. Sizes are computed in 64
// bits and an image above the import limit (of the record's size) is refused.
//
// Threads: any thread; the id counter is atomic.
#pragma once

#include <jni.h>
#include <stdint.h>

#include <memory>

#include "OrvoCommon/gl_image.h"

namespace orvo_jni {

// The record is the overlay engine's image.
using SharedImage = orvo_common::SharedImage;

// The next image id (atomic; the counter starts at 0).
uint64_t nextImageId();

// The largest image, in bytes, that the imports copy (at most INT32_MAX).
inline constexpr uint64_t kDefaultImageImportLimit = 256ull << 20;
// Sets the limit (clamped to INT32_MAX) and returns the one before.
uint64_t setImageImportLimit(uint64_t bytes);

// A record of the bitmap's pixels: empty (never null) without an
// environment, for a null bitmap, a format other than RGBA_8888 and RGB_565,
// an empty or oversized bitmap, or a failed info or lock call.
std::shared_ptr<SharedImage> importBitmap(jobject bitmap);
// A record of a copy of `length` bytes with the given size: empty without
// an environment, for null bytes, a length below 1 or above the limit.
std::shared_ptr<SharedImage> importImageBytes(const uint8_t* bytes, int32_t length, int32_t width, int32_t height);

}  // namespace orvo_jni
