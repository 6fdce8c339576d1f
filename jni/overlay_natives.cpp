// The natives of GLOverlay and GLOverlayBundle.
#include "jni/overlay_natives.h"

#include <jni.h>

#include "com_tessarin_base_qx_tarn_gloverlay_GLOverlay.h"
#include "com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle.h"

namespace orvo_jni {

// Built on the first call and shared by every caller in the process; C++ makes that first
// construction thread-safe. An overlay handle from Java means something only in this registry, so
// a new native that takes one has to look it up here.
HandleRegistry<orvo_app::OverlayWrapper>& nativeOverlays() {
  static HandleRegistry<orvo_app::OverlayWrapper> registry;  // for the process
  return registry;
}

// Kept apart from nativeOverlays(): the bundle handles of GLOverlayBundle are looked up here, the
// handles of single overlays there. Mixing the two up would search the wrong table.
HandleRegistry<orvo_app::OverlayFacade>& nativeOverlayManagers() {
  static HandleRegistry<orvo_app::OverlayFacade> registry;  // for the process
  // The reference stays valid for the life of the process, so callers need not hold anything to
  // keep the registry itself alive.
  return registry;
}

namespace {

// The neutral answers of the GLOverlay natives.
constexpr jint kNoOverlayType = -1;
// Both type getters answer -1 for a handle without an overlay, while the count and the priority
// answer 0.
constexpr jint kNoOverlaySubType = -1;
constexpr jint kNoOverlayCount = 0;
// Java can't tell this 0 from an overlay whose own priority is 0, so the answer doesn't show
// whether the handle was found.
constexpr jint kNoOverlayPriority = 0;

// Returns a shared owner rather than a plain pointer: a native that keeps the result in a local
// holds the overlay alive until its call ends, even if another thread drops the handle meanwhile.
// An empty result means that the handle names no overlay, and each caller tests for it before use.
std::shared_ptr<orvo_app::OverlayWrapper> Overlay(jlong handle) { return nativeOverlays().find(handle); }

}  // namespace

}  // namespace orvo_jni

using orvo_jni::Overlay;

extern "C" {

// The pattern of the getters: find the overlay, ask it, or give the neutral answer when the find
// comes back empty. No Java exception is raised for an unknown handle.
JNIEXPORT jint JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetType(JNIEnv*, jclass, jlong handle) {
  auto overlay = Overlay(handle);
  return overlay ? overlay->getType() : orvo_jni::kNoOverlayType;
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetSubType(JNIEnv*, jclass,
                                                                                           jlong handle) {
  // The local has to outlive the getSubType() call below, as it is what holds the overlay during
  // it.
  auto overlay = Overlay(handle);
  return overlay ? overlay->getSubType() : orvo_jni::kNoOverlaySubType;
}

// The pattern of the setters: the if holds the overlay for exactly one statement, and an unknown
// handle makes the call a silent no-op. The item id goes on unchanged.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeRemoveItem(JNIEnv*, jclass,
                                                                                           jlong handle, jint id) {
  if (auto overlay = Overlay(handle)) overlay->removeItem(id);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeRemoveAll(JNIEnv*, jclass,
                                                                                          jlong handle) {
  if (auto overlay = Overlay(handle)) overlay->removeAll();
}

// A result of 0 stands for an overlay without items as well as for an unknown handle.
JNIEXPORT jint JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetCount(JNIEnv*, jclass,
                                                                                         jlong handle) {
  auto overlay = Overlay(handle);
  return overlay ? overlay->getCount() : orvo_jni::kNoOverlayCount;
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetVisible(JNIEnv*, jclass,
                                                                                           jlong handle,
                                                                                           jboolean visible) {
  // A jboolean is an unsigned byte, so the comparison turns any nonzero value into true: 1 and 2
  // both show the overlay.
  if (auto overlay = Overlay(handle)) overlay->setVisible(visible != 0);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeIsVisible(JNIEnv*, jclass,
                                                                                              jlong handle) {
  auto overlay = Overlay(handle);
  // The && stops at an empty pointer, so isVisible() runs only on a found overlay; hidden and
  // unknown both come back as JNI_FALSE.
  return overlay && overlay->isVisible() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetClickable(JNIEnv*, jclass,
                                                                                             jlong handle,
                                                                                             jboolean clickable) {
  if (auto overlay = Overlay(handle)) overlay->setClickable(clickable != 0);
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeIsClickable(JNIEnv*, jclass,
                                                                                                jlong handle) {
  auto overlay = Overlay(handle);
  // Same short circuit as in nativeIsVisible: without an overlay the answer is JNI_FALSE and
  // nothing is dereferenced.
  return overlay && overlay->isClickable() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayOnTop(JNIEnv*, jclass,
                                                                                                jlong handle,
                                                                                                jboolean onTop) {
  if (auto overlay = Overlay(handle)) overlay->setOverlayOnTop(onTop != 0);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetMinDisplayLevel(JNIEnv*, jclass,
                                                                                                   jlong handle,
                                                                                                   jfloat level) {
  // Java sends a float and the engine takes a double. The widening is exact, so 16.5 stays 16.5,
  // but a level such as 0.1f arrives as about 0.1000000015, not as the double 0.1.
  if (auto overlay = Overlay(handle)) overlay->setMinDisplayLevel(static_cast<double>(level));
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetMaxDisplayLevel(JNIEnv*, jclass,
                                                                                                   jlong handle,
                                                                                                   jfloat level) {
  // Widened like the minimum. The two limits travel in separate calls, and neither native compares
  // its level with the other.
  if (auto overlay = Overlay(handle)) overlay->setMaxDisplayLevel(static_cast<double>(level));
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayPriority(JNIEnv*, jclass,
                                                                                                   jlong handle,
                                                                                                   jint priority) {
  if (auto overlay = Overlay(handle)) overlay->setOverlayPriority(priority);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeSetOverlayPriorityOnly(JNIEnv*, jclass,
                                                                                                       jlong handle,
                                                                                                       jint index) {
  // Reaches a different engine method than nativeSetOverlayPriority does, so the two natives can't
  // stand in for each other.
  if (auto overlay = Overlay(handle)) overlay->setOverlayPriorityOnly(index);
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlay_nativeGetOverlayPriority(JNIEnv*, jclass,
                                                                                                   jlong handle) {
  auto overlay = Overlay(handle);
  return overlay ? overlay->getOverlayPriority() : orvo_jni::kNoOverlayPriority;
}

// Needs both handles to resolve; when either is unknown, neither the overlay nor the bundle is
// changed.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeAddGLOverlay(JNIEnv*, jclass,
                                                                                                   jlong bundle,
                                                                                                   jlong overlay,
                                                                                                   jlong code) {
  auto manager = orvo_jni::nativeOverlayManagers().find(bundle);
  auto peer = Overlay(overlay);
  if (!manager || !peer) return;
  // The code is set before the manager gets the overlay, so addGLOverlay() already sees it in
  // place.
  peer->setCode(code);
  // The manager receives a plain pointer, which passes no ownership; peer holds the overlay for
  // the length of this call.
  manager->addGLOverlay(peer.get());
}

// Ignores its arguments and changes nothing. The exported symbol still lets the Java method
// resolve; without it a call would end in an UnsatisfiedLinkError.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeAddGLOverlayEx(JNIEnv*, jclass,
                                                                                                     jlong, jlong,
                                                                                                     jlong) {}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeSortAllGLOverlay(JNIEnv*, jclass,
                                                                                                       jlong bundle) {
  if (auto manager = orvo_jni::nativeOverlayManagers().find(bundle)) manager->sortAllGLOverlay();
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeRemoveGLOverlay(JNIEnv*, jclass,
                                                                                                      jlong bundle,
                                                                                                      jlong overlay) {
  auto manager = orvo_jni::nativeOverlayManagers().find(bundle);
  auto peer = Overlay(overlay);
  // Uses the same pointer that nativeAddGLOverlay handed over. The overlay's handle stays in
  // nativeOverlays(), so Java can go on using it after the removal.
  if (manager && peer) manager->removeGLOverlay(peer.get());
}

// Present for name resolution only, like nativeAddGLOverlayEx: it returns without touching a
// bundle or an overlay.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeRemoveGLOverlayEx(JNIEnv*, jclass,
                                                                                                        jlong, jlong) {}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeClearAllGLOverlay(
    JNIEnv*, jclass, jlong bundle, jboolean withItems) {
  // The flag reaches the manager as a number, and the comparison narrows it to exactly 0 or 1,
  // whatever nonzero byte Java passed.
  if (auto manager = orvo_jni::nativeOverlayManagers().find(bundle)) manager->clearAllGLOverlay(withItems != 0 ? 1 : 0);
}

// Answers true for any bundle and any pair of numbers, without a registry lookup, so the result
// says nothing about a hit.
JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeOnSingleTapPointOverlay(
    JNIEnv*, jclass, jlong, jint, jint) {
  return JNI_TRUE;
}

JNIEXPORT jboolean JNICALL Java_com_tessarin_base_qx_tarn_gloverlay_GLOverlayBundle_nativeOnSingleTapLineOverlay(
    JNIEnv*, jclass, jlong, jint, jint) {
  return JNI_TRUE;
}

}  // extern "C"
