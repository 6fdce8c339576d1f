// One Java method id of one SDK class, looked up once per process by the
// first use that finds both (the class through the SDK's class loader); a
// class or method that cannot be found is looked up again at the next use.
// Any thread. Constant-initialised, so a source declares its methods as a
// table of namespace-scope objects; java_calls.h makes the calls.
#pragma once

#include <jni.h>

#include <atomic>
#include <mutex>

#include "jni/values/jni_runtime.h"

namespace orvo_jni {

class CachedJavaMethod {
 public:
  constexpr CachedJavaMethod(const char* classPath, const char* name, const char* signature)
      : classPath_(classPath), name_(name), signature_(signature) {}
  CachedJavaMethod(const CachedJavaMethod&) = delete;
  CachedJavaMethod& operator=(const CachedJavaMethod&) = delete;

  // Null when the class or the method cannot be had (nothing left pending).
  jmethodID get(JNIEnv* env) {
    if (jmethodID known = id_.load(std::memory_order_acquire)) return known;
    if (env == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (jmethodID known = id_.load(std::memory_order_relaxed)) return known;
    jclass cls = findSdkClass(env, &cls_, classPath_);
    if (cls == nullptr) return nullptr;
    jmethodID id = env->GetMethodID(cls, name_, signature_);
    if (id == nullptr) {
      checkJavaException(env);
      return nullptr;
    }
    id_.store(id, std::memory_order_release);
    return id;
  }
  // The class, once found.
  jclass cls() const { return cls_.load(std::memory_order_acquire); }

 private:
  const char* classPath_;
  const char* name_;
  const char* signature_;
  std::mutex mutex_;
  std::atomic<jclass> cls_{nullptr};
  std::atomic<jmethodID> id_{nullptr};
};

}  // namespace orvo_jni
