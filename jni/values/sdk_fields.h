// The field ids of one SDK value class, looked up once per process: on the
// first call that finds the class (through the SDK's class loader) and all
// its fields. Until then every call looks again and answers null, its Java
// exception cleared, so a caller skips the read or write.
#pragma once

#include <jni.h>
#include <stddef.h>

#include <atomic>
#include <mutex>

#include "jni/values/jni_runtime.h"

namespace orvo_jni {

struct SdkField {
  const char* name;
  const char* signature;
};

template <size_t N>
class SdkFields {
 public:
  SdkFields(const char* classPath, const SdkField (&fields)[N]) : classPath_(classPath) {
    for (size_t i = 0; i < N; ++i) fields_[i] = fields[i];
  }

  // The N field ids in the order given; null while the class is missing.
  const jfieldID* ids(JNIEnv* env) {
    if (ready_.load(std::memory_order_acquire)) return ids_;
    std::lock_guard<std::mutex> lock(mutex_);
    if (ready_.load(std::memory_order_relaxed)) return ids_;
    jclass cls = findSdkClass(env, &class_, classPath_);
    if (cls == nullptr) return nullptr;
    for (size_t i = 0; i < N; ++i) {
      ids_[i] = env->GetFieldID(cls, fields_[i].name, fields_[i].signature);
      if (checkJavaException(env) || ids_[i] == nullptr) return nullptr;
    }
    ready_.store(true, std::memory_order_release);
    return ids_;
  }
  // The class, once ids() has answered non-null.
  jclass cls() const { return class_.load(std::memory_order_acquire); }

 private:
  const char* classPath_;
  SdkField fields_[N];
  jfieldID ids_[N] = {};
  std::atomic<jclass> class_{nullptr};
  std::atomic<bool> ready_{false};
  std::mutex mutex_;
};

// Reads the latitude and longitude of a com/orvo/api/maps/model/LatLng;
// false, both left as they are, for a null location or when the class or
// its fields cannot be read (the exception cleared).
inline bool readLatLng(JNIEnv* env, jobject location, double& latitude, double& longitude) {
  static SdkFields<2> fields("com/orvo/api/maps/model/LatLng", {{"latitude", "D"}, {"longitude", "D"}});
  if (env == nullptr || location == nullptr) return false;
  const jfieldID* ids = fields.ids(env);
  if (ids == nullptr) return false;
  // Java may hand over an object of another class (an Object field, a list
  // element); reading a LatLng field of it is undefined.
  if (env->IsInstanceOf(location, fields.cls()) != JNI_TRUE) return false;
  const double lat = env->GetDoubleField(location, ids[0]);
  const double lon = env->GetDoubleField(location, ids[1]);
  if (checkJavaException(env)) return false;
  latitude = lat;
  longitude = lon;
  return true;
}

// Writes the edges of an android/graphics/Rect; nothing for a null
// rectangle or when its class cannot be read.
inline void writeRect(JNIEnv* env, jobject rect, jint left, jint top, jint right, jint bottom) {
  static SdkFields<4> fields("android/graphics/Rect", {{"left", "I"}, {"right", "I"}, {"top", "I"}, {"bottom", "I"}});
  if (env == nullptr || rect == nullptr) return;
  const jfieldID* ids = fields.ids(env);
  if (ids == nullptr) return;
  env->SetIntField(rect, ids[0], left);
  env->SetIntField(rect, ids[1], right);
  env->SetIntField(rect, ids[2], top);
  env->SetIntField(rect, ids[3], bottom);
}

}  // namespace orvo_jni
