// The Java values the demo's natives answer with: arrays of numbers and
// bytes made from native ones, and the text of a Java string.
#pragma once

#include <jni.h>
#include <stdint.h>

#include <string>

#include "jni/values/jni_runtime.h"

namespace demo_natives {

// A new Java array of `count` values made by `make` and filled by `fill`;
// null when the VM refuses it (its exception checked).
template <class Array, class Value>
Array NewJavaArray(JNIEnv* env, Array (JNIEnv::*make)(jsize), void (JNIEnv::*fill)(Array, jsize, jsize, const Value*),
                   const Value* values, jsize count) {
  Array out = (env->*make)(count);
  if (orvo_jni::checkJavaException(env) || out == nullptr) return nullptr;
  (env->*fill)(out, 0, count, values);
  return orvo_jni::checkJavaException(env) ? nullptr : out;
}

inline jdoubleArray NewJavaDoubles(JNIEnv* env, const jdouble* values, jsize count) {
  return NewJavaArray(env, &JNIEnv::NewDoubleArray, &JNIEnv::SetDoubleArrayRegion, values, count);
}

inline jfloatArray NewJavaFloats(JNIEnv* env, const jfloat* values, jsize count) {
  return NewJavaArray(env, &JNIEnv::NewFloatArray, &JNIEnv::SetFloatArrayRegion, values, count);
}

inline jintArray NewJavaInts(JNIEnv* env, const jint* values, jsize count) {
  return NewJavaArray(env, &JNIEnv::NewIntArray, &JNIEnv::SetIntArrayRegion, values, count);
}

// A Java byte[] of `length` bytes; null for more than a Java array holds.
inline jbyteArray NewJavaBytes(JNIEnv* env, const void* bytes, size_t length) {
  if (length > static_cast<size_t>(INT32_MAX)) return nullptr;
  return NewJavaArray(env, &JNIEnv::NewByteArray, &JNIEnv::SetByteArrayRegion, static_cast<const jbyte*>(bytes),
                      static_cast<jsize>(length));
}

inline jbyteArray NewJavaBytes(JNIEnv* env, const std::string& bytes) {
  return NewJavaBytes(env, bytes.data(), bytes.size());
}

// The VM's (modified) UTF-8 of a Java string in `out`; false for null or a
// string the VM refuses.
inline bool ReadJavaUtf(JNIEnv* env, jstring text, std::string* out) {
  if (text == nullptr) return false;
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (chars == nullptr) return false;
  *out = chars;
  env->ReleaseStringUTFChars(text, chars);
  return true;
}

}  // namespace demo_natives
