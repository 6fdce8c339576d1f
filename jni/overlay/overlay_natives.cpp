// The natives of GLOverlay and GLOverlayBundle.
#include "jni/overlay/overlay_natives.h"

#include <jni.h>

#include "com_tessarin_base_qx_tarn_gloverlay_GLOverlay.h"
#include "com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle.h"
#include "jni/values/native_boundary.h"

namespace orvo_jni {

// The function-local static is built on the first call, and C++ makes that initialisation thread
// safe, so natives arriving on several Java threads share one registry.
HandleRegistry<orvo_app::OverlayWrapper>& nativeOverlays() {
  static HandleRegistry<orvo_app::OverlayWrapper> registry;  // for the process
  return registry;
}

// Managers have a registry of their own, so an id means something only together with its kind: a
// bundle id must be looked up here and an overlay id in nativeOverlays(). The natives of
// GLOverlayBundle take both kinds as plain longs, and the compiler will not notice a swap.
HandleRegistry<orvo_app::OverlayFacade>& nativeOverlayManagers() {
  static HandleRegistry<orvo_app::OverlayFacade> registry;  // for the process
  return registry;
}

namespace {

// The neutral answers of the GLOverlay natives.
constexpr jint kNoOverlayType = -1;
constexpr jint kNoOverlaySubType = -1;
// To Java a zero count reads like an overlay without items, so a caller that loops over the count
// simply does nothing for a removed id.
constexpr jint kNoOverlayCount = 0;
constexpr jint kNoOverlayPriority = 0;

// The returned shared_ptr keeps the wrapper alive while the native uses it, even if another thread
// takes the id out of the registry in the middle of the call. Callers therefore keep the result in
// a local instead of looking the id up twice.
std::shared_ptr<orvo_app::OverlayWrapper> Overlay(jlong handle) { return nativeOverlays().find(handle); }

}  // namespace

}  // namespace orvo_jni

using orvo_jni::Overlay;

extern "C" {

// The function-level try covers the whole body, because a C++ exception must not unwind into the
// Java caller's frames. The natives below follow the same pattern: those with a result end in
// nativeFailed of their return type, the void ones in reportNativeException, and __func__ tells
// which native failed.
JNIEXPORT jint JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetType(JNIEnv*, jclass,
                                                                                        jlong handle) try {
  auto overlay = Overlay(handle);
  return overlay ? overlay->getType() : orvo_jni::kNoOverlayType;
} catch (...) {
  // After an exception the answer is the one nativeFailed gives for jint, not the constant used
  // for an unknown id.
  return orvo_jni::nativeFailed<jint>(__func__);
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetSubType(JNIEnv*, jclass,
                                                                                           jlong handle) try {
  auto overlay = Overlay(handle);
  return overlay ? overlay->getSubType() : orvo_jni::kNoOverlaySubType;
} catch (...) {
  return orvo_jni::nativeFailed<jint>(__func__);
}

// Two different ids meet here: `handle` is the registry id of the overlay, while `id` is passed on
// untouched as the item's id within that overlay.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeRemoveItem(JNIEnv*, jclass,
                                                                                           jlong handle, jint id) try {
  if (auto overlay = Overlay(handle)) overlay->removeItem(id);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

// Only the wrapper is called and the registry is left alone, so the handle still finds the overlay
// afterwards.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeRemoveAll(JNIEnv*, jclass,
                                                                                          jlong handle) try {
  if (auto overlay = Overlay(handle)) overlay->removeAll();
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetCount(JNIEnv*, jclass,
                                                                                         jlong handle) try {
  auto overlay = Overlay(handle);
  return overlay ? overlay->getCount() : orvo_jni::kNoOverlayCount;
} catch (...) {
  return orvo_jni::nativeFailed<jint>(__func__);
}

// A jboolean is an unsigned byte, so the comparison with 0 maps any nonzero value to true; a 2
// arrives as true just like a 1.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetVisible(JNIEnv*, jclass,
                                                                                           jlong handle,
                                                                                           jboolean visible) try {
  if (auto overlay = Overlay(handle)) overlay->setVisible(visible != 0);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

// && binds tighter than ?:, so an unknown id stops before isVisible() and gives JNI_FALSE. Java
// cannot tell that answer from a hidden overlay.
JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeIsVisible(JNIEnv*, jclass,
                                                                                              jlong handle) try {
  auto overlay = Overlay(handle);
  return overlay && overlay->isVisible() ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetClickable(JNIEnv*, jclass,
                                                                                             jlong handle,
                                                                                             jboolean clickable) try {
  if (auto overlay = Overlay(handle)) overlay->setClickable(clickable != 0);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeIsClickable(JNIEnv*, jclass,
                                                                                                jlong handle) try {
  auto overlay = Overlay(handle);
  return overlay && overlay->isClickable() ? JNI_TRUE : JNI_FALSE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayOnTop(JNIEnv*, jclass,
                                                                                                jlong handle,
                                                                                                jboolean onTop) try {
  if (auto overlay = Overlay(handle)) overlay->setOverlayOnTop(onTop != 0);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

// Widening a float to double is exact but does not restore decimals: 17.5f arrives as 17.5, while
// 3.2f arrives as about 3.20000005. Comparisons against a double level should allow for that.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetMinDisplayLevel(JNIEnv*, jclass,
                                                                                                   jlong handle,
                                                                                                   jfloat level) try {
  if (auto overlay = Overlay(handle)) overlay->setMinDisplayLevel(static_cast<double>(level));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetMaxDisplayLevel(JNIEnv*, jclass,
                                                                                                   jlong handle,
                                                                                                   jfloat level) try {
  if (auto overlay = Overlay(handle)) overlay->setMaxDisplayLevel(static_cast<double>(level));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayPriority(JNIEnv*, jclass,
                                                                                                   jlong handle,
                                                                                                   jint priority) try {
  if (auto overlay = Overlay(handle)) overlay->setOverlayPriority(priority);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

// Goes to a different wrapper method than nativeSetOverlayPriority, so the two natives are not
// interchangeable.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayPriorityOnly(JNIEnv*, jclass,
                                                                                                       jlong handle,
                                                                                                       jint index) try {
  if (auto overlay = Overlay(handle)) overlay->setOverlayPriorityOnly(index);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetOverlayPriority(JNIEnv*, jclass,
                                                                                                   jlong handle) try {
  auto overlay = Overlay(handle);
  return overlay ? overlay->getOverlayPriority() : orvo_jni::kNoOverlayPriority;
} catch (...) {
  return orvo_jni::nativeFailed<jint>(__func__);
}

// Both ids are resolved before anything is changed, so if either is unknown the overlay keeps its
// old code and the manager its old list.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeAddGLOverlay(JNIEnv*, jclass,
                                                                                                   jlong bundle,
                                                                                                   jlong overlay,
                                                                                                   jlong code) try {
  auto manager = orvo_jni::nativeOverlayManagers().find(bundle);
  auto peer = Overlay(overlay);
  if (!manager || !peer) return;
  // The code is set before the overlay is handed over, so the manager already finds it in place
  // while adding.
  peer->setCode(code);
  // The manager receives a raw pointer, which `peer` keeps valid for the length of this call.
  manager->addGLOverlay(peer.get());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeAddGLOverlayEx(JNIEnv*, jclass,
                                                                                                     jlong, jlong,
                                                                                                     jlong) try {
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL
Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeSortAllGLOverlay(JNIEnv*, jclass, jlong bundle) try {
  // The pointer declared in the condition lives to the end of the if statement, so the facade
  // outlasts the sort even if its id is removed meanwhile.
  if (auto manager = orvo_jni::nativeOverlayManagers().find(bundle)) manager->sortAllGLOverlay();
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

// Needs both ids to be found, so Java has to detach an overlay here while its id is still
// registered; once the id is gone this call does nothing. The overlay's own id is not removed, and
// its handle goes on working after the detach.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeRemoveGLOverlay(
    JNIEnv*, jclass, jlong bundle, jlong overlay) try {
  auto manager = orvo_jni::nativeOverlayManagers().find(bundle);
  auto peer = Overlay(overlay);
  if (manager && peer) manager->removeGLOverlay(peer.get());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeRemoveGLOverlayEx(JNIEnv*, jclass,
                                                                                                        jlong,
                                                                                                        jlong) try {
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

// The flag is passed on as an int that is exactly 1 or 0, whatever nonzero byte Java sent.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeClearAllGLOverlay(
    JNIEnv*, jclass, jlong bundle, jboolean withItems) try {
  if (auto manager = orvo_jni::nativeOverlayManagers().find(bundle)) manager->clearAllGLOverlay(withItems != 0 ? 1 : 0);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

// The answer is fixed and no argument is read, so an unknown bundle id gets JNI_TRUE as well,
// unlike the lookups above that fall back to a neutral value.
JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeOnSingleTapPointOverlay(
    JNIEnv*, jclass, jlong, jint, jint) try {
  return JNI_TRUE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeOnSingleTapLineOverlay(
    JNIEnv*, jclass, jlong, jint, jint) try {
  return JNI_TRUE;
} catch (...) {
  return orvo_jni::nativeFailed<jboolean>(__func__);
}

}  // extern "C"
