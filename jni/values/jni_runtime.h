// The floor under every native of the library: the calling thread's JNI
// environment, the look-up of the SDK's classes through the SDK's class
// loader (so that the engine's own threads find them), the clearing of a
// pending Java exception after a call into Java, and the process-wide cache
// of the String class. The load and unload entries that fill and release
// these caches are jni/engine/library_load.h.
//
// Threads: any thread may ask for its environment. A native thread is
// attached to the VM on first use, under its own thread name, and detached
// when it ends; one process-wide thread key holds the per-thread record. Java
// threads (and threads attached by someone else) are never attached or
// detached here. What the load caches is written before the VM runs any
// native and read without locks afterwards.
#pragma once

#include <jni.h>

#include <atomic>

namespace orvo_jni {

// The JNI version the library asks for and answers at load: 1.4.
inline constexpr jint kJniVersion = JNI_VERSION_1_4;  // 0x10004

// The SDK class whose static getClassLoader gives the SDK's class loader.
inline constexpr char kClassToolsPath[] = "com/tessarin/base/orvo/mapcore/ClassTools";

// The calling thread's environment, attaching the thread (under its own
// name) on first use; null before the load, or when the VM cannot attach
// the thread.
JNIEnv* getJniEnv();
// The same environment; the glyph bridge's name for it.
JNIEnv* getJniEnvNamed();
// The VM the library was loaded into (null before the load).
JavaVM* getJavaVm();
// Keeps `vm` for the environment getters alone, without the load's class
// caches: for a process that starts its own VM before the SDK's classes can
// be loaded (the load does this itself).
void useJavaVm(JavaVM* vm);

// To be called after each call into Java: when an exception is pending, it
// is described to the log and cleared, and true is returned. The caller
// goes on with the null or zero result its call gave.
bool checkJavaException(JNIEnv* env);

// Looks `classPath` ("com/orvo/api/maps/model/LatLng") up through the SDK's
// class loader and keeps a global reference in *slot, unless the slot
// already holds one; returns the slot's class. Two threads meeting an empty
// slot may both look the class up: one reference wins, the other is
// deleted. When the class cannot be found (its exception is cleared) the
// slot stays null and the next call looks it up again. Null without a
// loaded library, environment or path.
jclass findSdkClass(JNIEnv* env, std::atomic<jclass>* slot, const char* classPath);

// The String class and its byte-array constructor "([B)V", cached at load
// (`filled` false until then and after the unload).
struct StringClassCache {
  bool filled = false;
  jclass stringClass = nullptr;
  jmethodID bytesConstructor = nullptr;
};
const StringClassCache& stringClassCache();

// The load's steps on this floor (jni/engine/library_load.h runs them with
// the caches of the rooms above). cacheRuntimeClasses: with no exception
// pending on `env`, finds the SDK's class loader through the static
// getClassLoader of `classToolsPath` (kClassToolsPath when null) and the
// String class, then keeps them and `vm`; on any failure the exception is
// cleared, what was taken is released, nothing is kept and -1 is returned,
// otherwise kJniVersion. The release functions free what a load kept (the
// String class; the class loader) and may be called when nothing is kept.
jint cacheRuntimeClasses(JavaVM* vm, JNIEnv* env, const char* classToolsPath);
void releaseStringClass(JNIEnv* env);
void releaseSdkClassLoader(JNIEnv* env);

}  // namespace orvo_jni
