// One way to call into Java through a CachedJavaMethod: the method id looked
// up, the target checked to be an object of the method's class (calling a
// method on an object of another class is undefined), the call made and its
// exception checked. Every failure (no environment, a null target, a
// missing class or method, an object of another class, a Java exception,
// which is described to the log and cleared) answers false and leaves the
// answer as it was.
//
//   callJavaVoid(env, method, target, args...)        void methods
//   callJava(env, method, target, &answer, args...)   jboolean, jint, jlong,
//                                                      jfloat, jdouble, or a
//                                                      LocalRefHolder for an
//                                                      object answer
//   newJavaObject(env, constructor, args...)          a new object, or empty
#pragma once

#include <jni.h>

#include "jni/values/cached_java_method.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {

namespace call_detail {

template <class R>
struct Invoke;
// Call<Kind>Method for each primitive answer.
#define ORVO_JNI_INVOKE(R, Kind)                                          \
  template <>                                                             \
  struct Invoke<R> {                                                      \
    template <class... A>                                                 \
    static R call(JNIEnv* env, jobject target, jmethodID id, A... args) { \
      return env->Call##Kind##Method(target, id, args...);                \
    }                                                                     \
  };
ORVO_JNI_INVOKE(jboolean, Boolean)
ORVO_JNI_INVOKE(jint, Int)
ORVO_JNI_INVOKE(jlong, Long)
ORVO_JNI_INVOKE(jfloat, Float)
ORVO_JNI_INVOKE(jdouble, Double)
#undef ORVO_JNI_INVOKE
template <>
struct Invoke<LocalRefHolder> {
  template <class... A>
  static LocalRefHolder call(JNIEnv* env, jobject target, jmethodID id, A... args) {
    return LocalRefHolder(env->CallObjectMethod(target, id, args...));
  }
};

// The method id when `target` can take the call, else null.
inline jmethodID Callable(JNIEnv* env, CachedJavaMethod& method, jobject target) {
  if (env == nullptr || target == nullptr) return nullptr;
  jmethodID id = method.get(env);
  if (id == nullptr || env->IsInstanceOf(target, method.cls()) != JNI_TRUE) return nullptr;
  return id;
}

}  // namespace call_detail

template <class... Args>
bool callJavaVoid(JNIEnv* env, CachedJavaMethod& method, jobject target, Args... args) {
  jmethodID id = call_detail::Callable(env, method, target);
  if (id == nullptr) return false;
  env->CallVoidMethod(target, id, args...);
  return !checkJavaException(env);
}

template <class R, class... Args>
bool callJava(JNIEnv* env, CachedJavaMethod& method, jobject target, R* answer, Args... args) {
  jmethodID id = call_detail::Callable(env, method, target);
  if (id == nullptr) return false;
  R value = call_detail::Invoke<R>::call(env, target, id, args...);
  if (checkJavaException(env)) return false;
  if (answer != nullptr) *answer = static_cast<R&&>(value);
  return true;
}

template <class... Args>
LocalRefHolder newJavaObject(JNIEnv* env, CachedJavaMethod& constructor, Args... args) {
  jmethodID id = env != nullptr ? constructor.get(env) : nullptr;
  if (id == nullptr) return LocalRefHolder();
  LocalRefHolder made(env->NewObject(constructor.cls(), id, args...));
  if (checkJavaException(env)) return LocalRefHolder();
  return made;
}

}  // namespace orvo_jni
