// The render device natives of GLMapDevice: the windows behind the host's
// surfaces, the host's surface callbacks and the device's screenshot
// settings, through the map's controller. Every
// argument is checked before use (the handle and window ids against their
// registries, the device id, sizes and modes against their ranges, the
// parameter array's length); an unchecked value never reaches the device.
#include <memory>

#include "com_tessarin_base_qx_tarn_GLMapDevice.h"
#include "engine/orvo_device_surface.h"
#include "engine/orvo_engine_handle.h"
#include "engine/orvo_screen_shot.h"
#include "jni/engine/native_engines.h"
#include "jni/map/native_windows.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/native_boundary.h"

namespace orvo_jni {

namespace {

// The most values nativeSetScreenShotParameter takes (the rectangle's four).
constexpr jsize kScreenShotParameterValues = kOrvoScreenShotRectValues;

veld::CZvOrvoController* ControllerOf(const EngineUse& engine) {
  return engine ? engine->getNativeMapController() : nullptr;
}

jboolean SurfaceCall(jlong handle, jint deviceId, jlong window, jint width, jint height, bool attach) {
  EngineUse engine = useNativeEngine(handle);
  std::shared_ptr<NativeWindowHold> hold = findNativeWindow(window);
  if (!engine || hold == nullptr) return JNI_FALSE;
  veld::CZvOrvoController* controller = ControllerOf(engine);
  const bool done = attach ? OrvoDeviceSurface::attach(controller, deviceId, hold->window(), width, height)
                           : OrvoDeviceSurface::resize(controller, deviceId, hold->window(), width, height);
  return done ? JNI_TRUE : JNI_FALSE;
}

}  // namespace

}  // namespace orvo_jni

using orvo_jni::ControllerOf;
using orvo_jni::EngineUse;
using orvo_jni::useNativeEngine;

extern "C" {

JNIEXPORT jlong JNICALL Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeAcquireWindow(JNIEnv* env, jclass,
                                                                                       jobject surface) try {
  return orvo_jni::addSurfaceWindow(env, surface);
} catch (...) {
  return orvo_jni::nativeFailed<jlong>(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeReleaseWindow(JNIEnv*, jclass,
                                                                                          jlong window) try {
  return orvo_jni::removeNativeWindow(window) ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSurfaceCreated(JNIEnv*, jclass,
                                                                                           jlong handle, jint deviceId,
                                                                                           jlong window, jint width,
                                                                                           jint height) try {
  return orvo_jni::SurfaceCall(handle, deviceId, window, width, height, true);
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSurfaceChanged(JNIEnv*, jclass,
                                                                                           jlong handle, jint deviceId,
                                                                                           jlong window, jint width,
                                                                                           jint height) try {
  return orvo_jni::SurfaceCall(handle, deviceId, window, width, height, false);
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSurfaceDestroyed(JNIEnv*, jclass,
                                                                                             jlong handle,
                                                                                             jint deviceId) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return JNI_FALSE;
  return OrvoDeviceSurface::detach(ControllerOf(engine), deviceId) ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotFlag(JNIEnv*, jclass,
                                                                                              jlong handle,
                                                                                              jint deviceId,
                                                                                              jint flag) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return JNI_FALSE;
  return OrvoDeviceScreenShot::setFlag(ControllerOf(engine), deviceId, static_cast<uint32_t>(flag)) ? JNI_TRUE
                                                                                                    : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotMode(JNIEnv*, jclass,
                                                                                              jlong handle,
                                                                                              jint deviceId,
                                                                                              jint mode) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return JNI_FALSE;
  return OrvoDeviceScreenShot::setMode(ControllerOf(engine), deviceId, mode) ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeGetScreenShotState(JNIEnv*, jclass,
                                                                                           jlong handle,
                                                                                           jint deviceId) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return 0;
  return OrvoDeviceScreenShot::getState(ControllerOf(engine), deviceId);
} catch (...) {
  return orvo_jni::nativeFailed<jint>(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotCallbackMethod(
    JNIEnv*, jclass, jlong handle, jint deviceId, jint method) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return JNI_FALSE;
  return OrvoDeviceScreenShot::setCallbackMethod(ControllerOf(engine), deviceId, method) ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotRect(
    JNIEnv*, jclass, jlong handle, jint deviceId, jint x, jint y, jint width, jint height) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine) return JNI_FALSE;
  return OrvoDeviceScreenShot::setRect(ControllerOf(engine), deviceId, x, y, width, height) ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_GLMapDevice_nativeSetScreenShotParameter(
    JNIEnv* env, jclass, jlong handle, jint parameter, jint deviceId, jintArray values) try {
  EngineUse engine = useNativeEngine(handle);
  if (!engine || env == nullptr || values == nullptr) return JNI_FALSE;
  const jsize count = env->GetArrayLength(values);
  if (orvo_jni::checkJavaException(env) || count < 1 || count > orvo_jni::kScreenShotParameterValues) {
    return JNI_FALSE;
  }
  jint read[orvo_jni::kScreenShotParameterValues] = {0, 0, 0, 0};
  env->GetIntArrayRegion(values, 0, count, read);
  if (orvo_jni::checkJavaException(env)) return JNI_FALSE;
  // The callback method takes one value, the rectangle all four.
  const jsize needed = parameter == kOrvoScreenShotParameterCaptureRect ? orvo_jni::kScreenShotParameterValues : 1;
  if (count != needed) return JNI_FALSE;
  return OrvoDeviceScreenShot::setParameter(ControllerOf(engine), parameter, deviceId, read[0], read[1], read[2],
                                            read[3])
             ? JNI_TRUE
             : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

}  // extern "C"
