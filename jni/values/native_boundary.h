// The edge every native of the library keeps between Java and the engine.
//
// A C++ exception must never unwind into the VM: each native's body is a
// function-try-block whose handler logs the exception and answers the
// native's neutral value:
//
//   JNIEXPORT jint JNICALL Java_..._nativeFoo(JNIEnv*, jclass, ...) try {
//     ...
//   } catch (...) {
//     return orvo_jni::nativeFailed<jint>(__func__);
//   }
//
// (a void native calls reportNativeException(__func__) instead).
//
// Counts and offsets Java hands next to an array are checked against the
// array, whose own length wins; a host object is checked against the class
// its methods are looked up in before it is kept.
#pragma once
#include <jni.h>
#include <stdint.h>

#include <atomic>

namespace orvo_jni {

// Logs the C++ exception being handled as the failure of `native`. Call it
// only from a catch handler.
void reportNativeException(const char* native) noexcept;

// Logs the exception being handled and answers `neutral`.
template <class T>
T nativeFailed(const char* native, T neutral = T()) noexcept {
  reportNativeException(native);
  return neutral;
}

// How many elements of a Java array of `length` elements a native may use
// when Java named `count` of them: `count` when it lies in [0, length],
// else the array's length, with a log line.
int32_t countWithinArray(const char* native, int32_t count, int32_t length);

// Whether the host object `object` handed to `native` is an instance of the
// SDK class `classPath`, the class whose method ids the native side calls
// on it (`slot` caches the class). A null object passes (it clears what it
// would set). A wrong one, or one whose class cannot be checked, is refused
// with a log line naming the native and the class: it would otherwise be
// called later, from any thread, through method ids of another class.
bool hostObjectOfClass(JNIEnv* env, jobject object, std::atomic<jclass>* slot, const char* classPath,
                       const char* native);

}  // namespace orvo_jni
