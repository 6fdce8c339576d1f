/*
 * Reads size, stride, format and pixel address out of a Java bitmap object through JNI field
 * access. Each call that needs fields first gets their ids from FieldsFor, which caches them under
 * a mutex, and then reads the object through ReadInfo. Locking also checks that the direct buffer
 * covers all rows before it gives out the address.
 */
#include "platform/jnigraphics/android_bitmap.h"

#include <stdint.h>

#include <mutex>

namespace platform {

namespace {

// The host bitmap class and its fields, taken from the first bitmap that
// has them all. A class that lacks one is not cached: the next call tries
// again with its own bitmap.
struct BitmapFields {
  jclass bitmapClass = nullptr;  // global reference, kept for the process
  jfieldID width = nullptr;
  jfieldID height = nullptr;
  jfieldID rowBytes = nullptr;
  jfieldID format = nullptr;
  jfieldID buffer = nullptr;
};

std::mutex g_fieldsMutex;
BitmapFields g_fields;

bool ClearException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// The fields for `bitmap`, or false when it is not a host bitmap (any
// exception of the look-up is cleared).
bool FieldsFor(JNIEnv* env, jobject bitmap, BitmapFields* out) {
  // Held over the look-up too, so that two threads cannot both fill the cache and each make a
  // global reference.
  std::lock_guard<std::mutex> lock(g_fieldsMutex);
  if (g_fields.bitmapClass == nullptr) {
    jclass cls = env->GetObjectClass(bitmap);
    if (cls == nullptr) {
      ClearException(env);
      return false;
    }
    BitmapFields f;
    // Each look-up runs only when the one before it succeeded, so a non-null f.buffer means that
    // all five ids were found.
    f.width = env->GetFieldID(cls, "mWidth", "I");
    if (f.width != nullptr) f.height = env->GetFieldID(cls, "mHeight", "I");
    if (f.height != nullptr) f.rowBytes = env->GetFieldID(cls, "mRowBytes", "I");
    if (f.rowBytes != nullptr) f.format = env->GetFieldID(cls, "mFormat", "I");
    if (f.format != nullptr) f.buffer = env->GetFieldID(cls, "mBuffer", "Ljava/nio/ByteBuffer;");
    if (f.buffer == nullptr || ClearException(env)) {
      env->DeleteLocalRef(cls);
      return false;
    }
    // A local reference does not outlive the native call. The global one also keeps the class
    // loaded, which the cached field ids depend on.
    f.bitmapClass = static_cast<jclass>(env->NewGlobalRef(cls));
    env->DeleteLocalRef(cls);
    if (f.bitmapClass == nullptr) return false;
    g_fields = f;
  }
  // The ids fit only this class and its subclasses, so another object must not be read through
  // them.
  if (!env->IsInstanceOf(bitmap, g_fields.bitmapClass)) return false;
  *out = g_fields;
  return true;
}

int ReadInfo(JNIEnv* env, jobject bitmap, const BitmapFields& f, BitmapInfo* info) {
  const jint width = env->GetIntField(bitmap, f.width);
  const jint height = env->GetIntField(bitmap, f.height);
  const jint rowBytes = env->GetIntField(bitmap, f.rowBytes);
  const jint format = env->GetIntField(bitmap, f.format);
  if (ClearException(env)) return kBitmapResultJniException;
  // Checked before the casts: a width of -1 would turn into 4294967295.
  if (width < 0 || height < 0 || rowBytes < 0) return kBitmapResultBadParameter;
  info->width = static_cast<uint32_t>(width);
  info->height = static_cast<uint32_t>(height);
  info->stride = static_cast<uint32_t>(rowBytes);
  info->format = format;
  return kBitmapResultSuccess;
}

}  // namespace

int AndroidBitmapGetInfo(JNIEnv* env, jobject bitmap, BitmapInfo* info) {
  if (env == nullptr || bitmap == nullptr || info == nullptr) return kBitmapResultBadParameter;
  BitmapFields f;
  if (!FieldsFor(env, bitmap, &f)) return kBitmapResultBadParameter;
  return ReadInfo(env, bitmap, f, info);
}

int AndroidBitmapLockPixels(JNIEnv* env, jobject bitmap, void** pixels) {
  if (env == nullptr || bitmap == nullptr || pixels == nullptr) return kBitmapResultBadParameter;
  BitmapFields f;
  if (!FieldsFor(env, bitmap, &f)) return kBitmapResultBadParameter;
  BitmapInfo info;
  const int read = ReadInfo(env, bitmap, f, &info);
  if (read != kBitmapResultSuccess) return read;
  const uint64_t row = uint64_t{info.width} * static_cast<uint64_t>(BitmapBytesPerPixel(info.format));
  if (row == 0 && info.width != 0) return kBitmapResultBadParameter;  // unknown format
  if (info.height > 0 && info.stride < row) return kBitmapResultBadParameter;
  // The last row needs no padding after it: width 100 at 4 bytes per pixel, stride 512 and height
  // 10 need 512 * 9 + 400 = 5008 bytes. Height 0 is handled apart because height - 1 would wrap.
  const uint64_t needed = info.height == 0 ? 0 : uint64_t{info.stride} * (info.height - 1) + row;

  jobject buffer = env->GetObjectField(bitmap, f.buffer);
  if (ClearException(env) || buffer == nullptr) return kBitmapResultBadParameter;
  void* address = env->GetDirectBufferAddress(buffer);
  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  env->DeleteLocalRef(buffer);
  // JNI reports a buffer that is not direct with a null address or a capacity of -1.
  if (address == nullptr || capacity < 0 || static_cast<uint64_t>(capacity) < needed) {
    return kBitmapResultBadParameter;
  }
  *pixels = address;
  return kBitmapResultSuccess;
}

// Locking records nothing in the bitmap, so there is no state to undo here.
int AndroidBitmapUnlockPixels(JNIEnv* env, jobject bitmap) {
  if (env == nullptr || bitmap == nullptr) return kBitmapResultBadParameter;
  return kBitmapResultSuccess;
}

}  // namespace platform
