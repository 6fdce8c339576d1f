#include "jni/values/java_value_proxies.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "jni/values/cached_java_method.h"
#include "jni/values/java_calls.h"
#include "jni/values/java_object_proxy.inc"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {

// The proxies of the value classes this floor declares (the rooms above
// instantiate their own bindings).
#define ORVO_JNI_INSTANTIATE_PROXY(Proxy) template struct JavaObjectProxy<Proxy>;
ORVO_JNI_FLOOR_PROXIES(ORVO_JNI_INSTANTIATE_PROXY)
#undef ORVO_JNI_INSTANTIATE_PROXY

namespace {

// Method ids of one class, looked up once by the first use that finds them.
struct MethodIds {
  std::mutex mutex;
  std::atomic<bool> ready{false};
  std::vector<jmethodID> ids;

  template <size_t N>
  bool ensure(JNIEnv* env, jclass cls, const char* const (&methods)[N][2]) {
    if (ready.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(mutex);
    if (ready.load(std::memory_order_relaxed)) return true;
    if (env == nullptr || cls == nullptr) return false;
    std::vector<jmethodID> found;
    for (const auto& method : methods) {
      jmethodID id = env->GetMethodID(cls, method[0], method[1]);
      if (id == nullptr) {
        checkJavaException(env);
        return false;
      }
      found.push_back(id);
    }
    ids = std::move(found);
    ready.store(true, std::memory_order_release);
    return true;
  }
};

}  // namespace

bool OrvoAppRequestParamProxy::generateCallback(int64_t nativeContext) {
  static MethodIds methods;
  static const char* const kMethods[1][2] = {{"generateCallback", "(J)V"}};
  JNIEnv* env = getJniEnv();
  if (env == nullptr || object.isNull()) return false;
  ProxyClass<OrvoAppRequestParamProxy>& info = ProxyClass<OrvoAppRequestParamProxy>::instance();
  if (!info.ensure(env) || !methods.ensure(env, info.cls(), kMethods)) return false;
  env->CallVoidMethod(object.get(), methods.ids[0], static_cast<jlong>(nativeContext));
  return !checkJavaException(env);
}

bool InitStorageParamProxy::readGetters() {
  static MethodIds methods;
  static const char* const kMethods[4][2] = {{"getVersion", "()I"},
                                             {"getMaxFileSize", "()J"},
                                             {"getMaxFileCount", "()I"},
                                             {"getPath", "()Ljava/lang/String;"}};
  JNIEnv* env = getJniEnv();
  if (env == nullptr || object.isNull()) return false;
  ProxyClass<InitStorageParamProxy>& info = ProxyClass<InitStorageParamProxy>::instance();
  if (!info.ensure(env) || !methods.ensure(env, info.cls(), kMethods)) return false;
  jobject obj = object.get();
  // A getter called on an object of another class is undefined in the VM.
  if (env->IsInstanceOf(obj, info.cls()) != JNI_TRUE) return false;
  // Each getter is called; one that throws leaves its member at 0 (or
  // empty) and makes the answer false.
  bool allRead = true;
  auto answered = [&](auto value, auto* member) {
    if (checkJavaException(env)) {
      allRead = false;
      return;
    }
    *member = value;
  };
  answered(env->CallIntMethod(obj, methods.ids[0]), &version);
  answered(env->CallLongMethod(obj, methods.ids[1]), &maxFileSize);
  answered(env->CallIntMethod(obj, methods.ids[2]), &maxFileCount);
  LocalRefHolder text(env->CallObjectMethod(obj, methods.ids[3]));
  if (checkJavaException(env)) {
    allRead = false;
  } else {
    path = JavaStringHolder(text.as<jstring>());
  }
  return allRead;
}

namespace {

// Java may hand over any object where a list is expected; a method is only
// called on an object of its class (java_calls.h).
CachedJavaMethod gListSizeMethod("java/util/List", "size", "()I");
CachedJavaMethod gListGetMethod("java/util/List", "get", "(I)Ljava/lang/Object;");

}  // namespace

int32_t javaListSize(JNIEnv* env, jobject list) {
  jint n = 0;
  if (list == nullptr || !callJava(env, gListSizeMethod, list, &n) || n < 0) return 0;
  return n;
}

LocalRefHolder javaListGet(JNIEnv* env, jobject list, int32_t index) {
  LocalRefHolder element;
  if (list != nullptr) callJava(env, gListGetMethod, list, &element, static_cast<jint>(index));
  return element;
}

}  // namespace orvo_jni
