// The natives of GLCrossVector and the junction-image callback.
#include "jni/overlay/cross_vector_natives.h"

#include <stdlib.h>

#include <atomic>

#include "com_tessarin_base_qx_tarn_gloverlay_GLCrossVector.h"
#include "jni/overlay/overlay_natives.h"
#include "jni/values/cached_java_method.h"
#include "jni/values/java_calls.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/native_boundary.h"
#include "platform/log.h"

namespace orvo_jni {

namespace {

// One constant serves both the method lookup below and the object check in
// nativeInitTextureCallback, so the class that is checked and the class whose method is called
// stay the same.
constexpr char kCrossVectorOverlayClass[] = "com/tessarin/base/qx/tarn/gloverlay/CrossVectorOverlay";
// Texture modes of the junction view.
constexpr int32_t kTextureModeOff = 0;
constexpr int32_t kTextureModeCallback = 1;

// The overlay's answer to the junction image it asked for.
CachedJavaMethod gImageContentResult{kCrossVectorOverlayClass, "imageContentResult", "([III)V"};

// The shift works on the unsigned value: a colour with alpha 0x80 or more is a negative int, and
// its sign bit must not spread into the result.
uint8_t ByteOf(int32_t value, int shift) {
  return static_cast<uint8_t>((static_cast<uint32_t>(value) >> shift) & 0xFF);
}

// ARGB to R, G, B, A bytes.
void UnpackArgb(int32_t argb, uint8_t out[4]) {
  // The int 0x80FF4020 gives 0xFF, 0x40, 0x20, 0x80: the alpha moves from the top byte of the int
  // to the last byte of the record.
  out[0] = ByteOf(argb, 16);
  out[1] = ByteOf(argb, 8);
  out[2] = ByteOf(argb, 0);
  out[3] = ByteOf(argb, 24);
}

// Signed overflow is undefined in C++, so the subtraction is done modulo 2^32. For example,
// 2147483647 minus -1 gives -2147483648 instead of undefined behaviour.
int32_t WrappingDifference(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The natives below keep the returned shared pointer for the whole call, so the overlay cannot be
// destroyed while one of them uses it. They test it first, because a handle that finds nothing
// gives an empty pointer.
std::shared_ptr<orvo_app::VectorOverlayWrapper> Junction(jlong handle) {
  return findNativeOverlayOf<orvo_app::VectorOverlayWrapper>(handle);
}

}  // namespace

void FillVectorConfig(const int32_t* values, int32_t count, orvo_app::VectorConfigRecord* config) {
  if (values == nullptr || config == nullptr || count < kVectorConfigGroupSize) return;
  // Comparing what is left, and not start + 10, keeps the index from overflowing near the top of
  // the int range. With 25 ints the groups at 0 and 10 are read; at 20 only 5 are left and the
  // loop ends.
  for (int32_t start = 0; count - start >= kVectorConfigGroupSize; start += kVectorConfigGroupSize) {
    const int32_t* g = values + start;
    config->left = g[0];
    config->top = g[1];
    // The group holds edges, the record an extent: left 10 and right 110 give width 100. Edges in
    // reverse order give a negative width, which is passed on as it is.
    config->width = WrappingDifference(g[2], g[0]);
    config->height = WrappingDifference(g[3], g[1]);
    UnpackArgb(g[4], config->firstColor);
    config->firstSize = static_cast<float>(g[5]);
    UnpackArgb(g[6], config->secondColor);
    config->secondSize = static_cast<float>(g[7]);
    UnpackArgb(g[8], config->thirdColor);
    // The flag counts as set for positive values only; zero and negative ints both store 0.
    config->enabled = g[9] > 0 ? 1 : 0;
  }
}

void CrossVectorTextureCallback::onImage(uint32_t* pixels, int32_t width, int32_t height) {
  if (pixels == nullptr) return;
  // The product needs 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit. The
  // signs are tested separately below, because two negative sizes have a positive product.
  const int64_t count = static_cast<int64_t>(width) * static_cast<int64_t>(height);
  if (width < 0 || height < 0 || count > kMaxJunctionImagePixels) {
    platform::LogPrint(platform::kLogWarn, platform::kMapcoreLogTag, "junction image of %d x %d refused", width,
                       height);
  } else if (!overlay_.isNull()) {
    JNIEnv* env = getJniEnv();
    // The method is checked before the array is made, so no copy of up to 16,777,216 pixels is
    // built for a call that could not take place.
    if (call_detail::Callable(env, gImageContentResult, overlay_.get()) != nullptr) {
      // The cast keeps the bits of each pixel, so opaque colours appear in Java as negative ints.
      // The count fits 32 bits because the limit above has already been applied.
      JavaIntArrayHolder array(reinterpret_cast<const int32_t*>(pixels), static_cast<int32_t>(count));
      if (array.array() != nullptr) {
        callJavaVoid(env, gImageContentResult, overlay_.get(), array.array(), static_cast<jint>(width),
                     static_cast<jint>(height));
      }
    }
  }
  // Refused sizes, a missing Java object and a failed array also arrive here, so the buffer must
  // come from malloc or a relative of it, and the caller must not touch it after the call.
  free(pixels);  // the callback owns the buffer it is given
}

}  // namespace orvo_jni

using orvo_jni::Junction;

extern "C" {

// Returns the junction's own answer, or -1 for an unknown handle, a null array or a C++ exception,
// which must not unwind into the Java VM.
JNIEXPORT jint JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeAddVectorData(JNIEnv*, jclass,
                                                                                                  jlong handle,
                                                                                                  jintArray config,
                                                                                                  jbyteArray data) try {
  auto junction = Junction(handle);
  if (!junction || config == nullptr || data == nullptr) return -1;
  orvo_app::VectorConfigRecord record;
  {
    // The holder of the ints lives only in this block, so it is gone before the junction is
    // called. An empty array or one without readable elements leaves the record at its defaults,
    // and the call still goes on.
    orvo_jni::JavaIntArrayHolder values(config);
    const int32_t count = values.length();
    const jint* elements = count > 0 ? values.elements() : nullptr;
    if (elements != nullptr) orvo_jni::FillVectorConfig(reinterpret_cast<const int32_t*>(elements), count, &record);
  }
  // The view rectangle takes width and height, not the right and bottom edges Java sent: 10, 20,
  // 110, 220 arrives here as 10, 20, 100, 200.
  orvo_app::VectorViewRect rect;
  rect.values[0] = record.left;
  rect.values[1] = record.top;
  rect.values[2] = record.width;
  rect.values[3] = record.height;
  junction->setViewRect(rect);
  orvo_jni::JavaByteArrayHolder bytes(data);
  const int32_t length = bytes.length();
  const uint8_t* view = length > 0 ? bytes.bytes() : nullptr;
  // The length is passed as 0 whenever there is no view, so the junction never gets a null pointer
  // together with a positive length.
  return junction->addVectorData(record, view, view != nullptr ? length : 0);
} catch (...) {
  return orvo_jni::nativeFailed<jint>(__func__, -1);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeAddVectorCar(JNIEnv*, jclass,
                                                                                                 jlong handle, jint,
                                                                                                 jint, jint value,
                                                                                                 jdouble, jdouble) try {
  if (auto junction = Junction(handle)) junction->addVectorCar(value, 0.0, 0.0, 0.0);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeSetArrowResId(JNIEnv*, jclass,
                                                                                                  jlong handle,
                                                                                                  jboolean flag,
                                                                                                  jint id) try {
  // A jboolean is a byte, so it is compared with 0 to make a real bool.
  if (auto junction = Junction(handle)) junction->setArrowResId(flag != 0, id);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeSetCarResId(JNIEnv*, jclass,
                                                                                                jlong handle,
                                                                                                jint id) try {
  if (auto junction = Junction(handle)) junction->setCarResId(id);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeSetBackgroundResId(JNIEnv*, jclass,
                                                                                                       jlong handle,
                                                                                                       jint id) try {
  if (auto junction = Junction(handle)) junction->setBackgroundResId(id);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeInitTextureCallback(
    JNIEnv* env, jclass, jlong handle, jobject overlay, jboolean enable) try {
  auto junction = Junction(handle);
  if (!junction) return;
  // Junction images are handed to CrossVectorOverlay's method.
  static std::atomic<jclass> overlayClass{nullptr};
  // This check comes before `enable` is read, so a call that switches the images off also needs an
  // overlay object that passes it. The class found is cached in the static for later calls.
  if (!orvo_jni::hostObjectOfClass(env, overlay, &overlayClass, orvo_jni::kCrossVectorOverlayClass, __func__)) return;
  // Switching off changes the display mode only; a relay or callback set by an earlier call is not
  // touched here.
  if (enable == 0) {
    junction->setDisplayMode(orvo_jni::kTextureModeOff);
    return;
  }
  junction->bindTextureRelay();
  junction->setDisplayMode(orvo_jni::kTextureModeCallback);
  // Each enabling call makes a new callback with its own global reference to the overlay. This
  // function's hold on it ends at return, and the callback then lasts as long as its remaining
  // owners.
  auto callback = vitrel::MakeSmart<orvo_jni::CrossVectorTextureCallback>(overlay);
  junction->setTextureCallback(callback.Get());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

}  // extern "C"
