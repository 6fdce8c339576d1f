#include "jni/engine/library_load.h"

#include "jni/engine/java_host_services.h"
#include "jni/glyph/glyph_bridge.h"
#include "jni/values/native_boundary.h"

namespace orvo_jni {

jint loadRuntime(JavaVM* vm, const char* classToolsPath) {
  JNIEnv* env = nullptr;
  if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion) != JNI_OK || env == nullptr) {
    return JNI_ERR;
  }
  // A load over an earlier one starts from empty caches.
  releaseStringClass(env);
  releaseSdkClassLoader(env);
  releaseGlyphClasses(env);
  releaseBreakIteratorClass(env);
  if (cacheRuntimeClasses(vm, env, classToolsPath) != kJniVersion) return JNI_ERR;

  // The glyph host's classes: a missing one leaves the glyph calls that need
  // it failing, not the load.
  cacheGlyphClasses(env);
  cacheBreakIteratorClass(env);
  // The overlay engine's icons and style files come from the Java text
  // generator from now on.
  installJavaHostServices();
  return kJniVersion;
}

void unloadRuntime(JavaVM* vm) {
  JNIEnv* env = nullptr;
  if (vm == nullptr || vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion) != JNI_OK || env == nullptr) return;
  releaseStringClass(env);
  releaseGlyphClasses(env);
  releaseBreakIteratorClass(env);
}

}  // namespace orvo_jni

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) try {
  return orvo_jni::loadRuntime(vm);
} catch (...) {
  // The VM refuses the library.
  return orvo_jni::nativeFailed<jint>(__func__, JNI_ERR);
}

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM* vm, void* /*reserved*/) try { orvo_jni::unloadRuntime(vm); } catch (...) {
  orvo_jni::reportNativeException(__func__);
}

}  // extern "C"
