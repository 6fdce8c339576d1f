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
// array, whose own length wins.
#pragma once
#include <stdint.h>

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

}  // namespace orvo_jni
