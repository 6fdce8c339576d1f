#include "jni/values/java_value_proxies.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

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
  version = env->CallIntMethod(obj, methods.ids[0]);
  if (checkJavaException(env)) return false;
  maxFileSize = env->CallLongMethod(obj, methods.ids[1]);
  if (checkJavaException(env)) return false;
  maxFileCount = env->CallIntMethod(obj, methods.ids[2]);
  if (checkJavaException(env)) return false;
  jobject text = env->CallObjectMethod(obj, methods.ids[3]);
  if (checkJavaException(env)) return false;
  path = JavaStringHolder(static_cast<jstring>(text));
  if (text != nullptr) env->DeleteLocalRef(text);
  return true;
}

namespace {

struct ListClass {
  std::mutex mutex;
  std::atomic<bool> ready{false};
  jclass cls = nullptr;  // global reference, kept for the process
  jmethodID size = nullptr;
  jmethodID get = nullptr;

  bool ensure(JNIEnv* env) {
    if (ready.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(mutex);
    if (ready.load(std::memory_order_relaxed)) return true;
    jclass local = env->FindClass("java/util/List");
    if (local == nullptr) {
      checkJavaException(env);
      return false;
    }
    size = env->GetMethodID(local, "size", "()I");
    get = size != nullptr ? env->GetMethodID(local, "get", "(I)Ljava/lang/Object;") : nullptr;
    if (get == nullptr) {
      checkJavaException(env);
      env->DeleteLocalRef(local);
      return false;
    }
    cls = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    ready.store(cls != nullptr, std::memory_order_release);
    return cls != nullptr;
  }
};

ListClass g_list;

}  // namespace

int32_t javaListSize(JNIEnv* env, jobject list) {
  if (env == nullptr || list == nullptr || !g_list.ensure(env)) return 0;
  const jint n = env->CallIntMethod(list, g_list.size);
  if (checkJavaException(env) || n < 0) return 0;
  return n;
}

LocalRefHolder javaListGet(JNIEnv* env, jobject list, int32_t index) {
  if (env == nullptr || list == nullptr || !g_list.ensure(env)) return LocalRefHolder();
  jobject element = env->CallObjectMethod(list, g_list.get, static_cast<jint>(index));
  if (checkJavaException(env)) return LocalRefHolder();
  return LocalRefHolder(element);
}

}  // namespace orvo_jni
