// Java bitmaps as the device's bitmap library reaches them: their size, row
// stride and format, and their pixels while locked. The host's Bitmap class
// (android/graphics/Bitmap) keeps its width, height, row stride and format
// (the device's format numbers, platform/bitmap.h) in int fields and its
// pixels in a direct byte buffer, rows top-down `stride` bytes apart.
//
// Results are those of platform/bitmap.h: 0 on success, negative on
// failure. A Java exception raised while the fields are read is cleared and
// gives kBitmapResultJniException.
//
// Threads: any thread with its own environment; the field ids are looked up
// once, from the first bitmap given.
#pragma once

#include <jni.h>

#include "platform/bitmap.h"

namespace platform {

// Fills *info from the bitmap. kBitmapResultBadParameter for a null
// environment, bitmap or info, an object that is not a host bitmap, or a
// negative size or stride.
int AndroidBitmapGetInfo(JNIEnv* env, jobject bitmap, BitmapInfo* info);

// Stores the address of the bitmap's pixels in *pixels. Fails with
// kBitmapResultBadParameter when the bitmap has no direct pixel buffer, its
// buffer is smaller than its rows need, or its stride is shorter than a row.
int AndroidBitmapLockPixels(JNIEnv* env, jobject bitmap, void** pixels);

// Ends a lock; the pixels stay where they are (a direct buffer does not
// move). kBitmapResultBadParameter for a null environment or bitmap.
int AndroidBitmapUnlockPixels(JNIEnv* env, jobject bitmap);

}  // namespace platform
