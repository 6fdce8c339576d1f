#include "jni/values/jni_runtime.h"

#include <pthread.h>
#include <string.h>
#include <sys/prctl.h>

#include <mutex>
#include <string>

#include "platform/log.h"

namespace orvo_jni {

namespace {

std::atomic<JavaVM*> g_vm{nullptr};
// The SDK's class loader (a global reference) and ClassLoader.loadClass.
std::atomic<jobject> g_classLoader{nullptr};
std::atomic<jmethodID> g_loadClass{nullptr};
StringClassCache g_stringClassCache;

// One record per thread that the getters attached; the key's destructor
// detaches the thread when it ends.
struct ThreadRecord {
  bool attachedHere = false;
  JNIEnv* env = nullptr;
};

pthread_key_t g_threadKey;
bool g_threadKeyReady = false;
std::once_flag g_threadKeyOnce;

void DetachAtThreadExit(void* value) {
  auto* record = static_cast<ThreadRecord*>(value);
  if (record->attachedHere) {
    if (JavaVM* vm = g_vm.load(std::memory_order_acquire)) vm->DetachCurrentThread();
  }
  delete record;  // made by AttachThisThread, owned by the thread's key slot
}

void CreateThreadKey() {
  g_threadKeyReady = pthread_key_create(&g_threadKey, DetachAtThreadExit) == 0;
  if (!g_threadKeyReady) platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "jni: no thread key");
}

JNIEnv* AttachThisThread(JavaVM* vm) {
  std::call_once(g_threadKeyOnce, CreateThreadKey);
  // Without a key the thread could not be detached at its end: it is not
  // attached at all.
  if (!g_threadKeyReady) return nullptr;
  char name[64] = {};
  prctl(PR_GET_NAME, name, 0, 0, 0);
  JavaVMAttachArgs args;
  args.version = kJniVersion;
  args.name = name[0] != '\0' ? name : nullptr;
  args.group = nullptr;
  JNIEnv* env = nullptr;
  if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &args) != JNI_OK || env == nullptr) return nullptr;
  auto* record = new ThreadRecord;  // owned by the key slot until the thread ends
  record->attachedHere = true;
  record->env = env;
  if (pthread_setspecific(g_threadKey, record) != 0) {
    DetachAtThreadExit(record);
    return nullptr;
  }
  return env;
}

// A local reference deleted at the end of its scope, with the environment
// it was made in (the load runs before getJniEnv has a VM).
class ScopedLocal {
 public:
  ScopedLocal(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
  ~ScopedLocal() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  ScopedLocal(const ScopedLocal&) = delete;
  ScopedLocal& operator=(const ScopedLocal&) = delete;
  jobject get() const { return ref_; }
  jclass cls() const { return static_cast<jclass>(ref_); }
  bool isNull() const { return ref_ == nullptr; }

 private:
  JNIEnv* env_;
  jobject ref_;
};

// Logs a failed load step and clears its exception.
jint FailLoad(JNIEnv* env, const char* step) {
  checkJavaException(env);
  platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "jni: load failed at %s", step);
  return JNI_ERR;
}

}  // namespace

JNIEnv* getJniEnv() {
  JavaVM* vm = g_vm.load(std::memory_order_acquire);
  if (vm == nullptr) return nullptr;
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion) == JNI_OK) return env;
  return AttachThisThread(vm);
}

JNIEnv* getJniEnvNamed() { return getJniEnv(); }

JavaVM* getJavaVm() { return g_vm.load(std::memory_order_acquire); }

void useJavaVm(JavaVM* vm) { g_vm.store(vm, std::memory_order_release); }

bool checkJavaException(JNIEnv* env) {
  if (env == nullptr || !env->ExceptionCheck()) return false;
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
}

jclass findSdkClass(JNIEnv* env, std::atomic<jclass>* slot, const char* classPath) {
  if (slot == nullptr) return nullptr;
  if (jclass known = slot->load(std::memory_order_acquire)) return known;
  jobject loader = g_classLoader.load(std::memory_order_acquire);
  jmethodID loadClass = g_loadClass.load(std::memory_order_acquire);
  if (env == nullptr || classPath == nullptr || loader == nullptr || loadClass == nullptr) return nullptr;
  // ClassLoader.loadClass takes binary names: dots, not slashes.
  std::string binaryName(classPath);
  for (char& c : binaryName) {
    if (c == '/') c = '.';
  }
  // Plain local references: the reference holders stand on this file.
  jstring name = env->NewStringUTF(binaryName.c_str());
  if (name == nullptr) {
    checkJavaException(env);
    return nullptr;
  }
  jobject found = env->CallObjectMethod(loader, loadClass, name);
  const bool failed = checkJavaException(env);
  env->DeleteLocalRef(name);
  if (failed || found == nullptr) {
    if (found != nullptr) env->DeleteLocalRef(found);
    return nullptr;
  }
  auto global = static_cast<jclass>(env->NewGlobalRef(found));
  env->DeleteLocalRef(found);
  if (global == nullptr) return nullptr;
  jclass expected = nullptr;
  if (!slot->compare_exchange_strong(expected, global, std::memory_order_acq_rel)) {
    // Another thread filled the slot first: its reference stays.
    env->DeleteGlobalRef(global);
    return expected;
  }
  return global;
}

const StringClassCache& stringClassCache() { return g_stringClassCache; }

void releaseSdkClassLoader(JNIEnv* env) {
  jobject loader = g_classLoader.exchange(nullptr, std::memory_order_acq_rel);
  if (loader != nullptr) env->DeleteGlobalRef(loader);
  g_loadClass.store(nullptr, std::memory_order_release);
}

void releaseStringClass(JNIEnv* env) {
  if (!g_stringClassCache.filled) return;
  g_stringClassCache.filled = false;
  env->DeleteGlobalRef(g_stringClassCache.stringClass);
  g_stringClassCache.stringClass = nullptr;
  g_stringClassCache.bytesConstructor = nullptr;
}

jint cacheRuntimeClasses(JavaVM* vm, JNIEnv* env, const char* classToolsPath) {
  if (env->ExceptionCheck()) return FailLoad(env, "entry (exception pending)");

  // The SDK's class loader, so that native threads find the SDK's classes.
  jmethodID loadClass = nullptr;
  jobject loader = nullptr;
  {
    ScopedLocal loaderClass(env, env->FindClass("java/lang/ClassLoader"));
    if (loaderClass.isNull()) return FailLoad(env, "java/lang/ClassLoader");
    loadClass = env->GetMethodID(loaderClass.cls(), "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    if (loadClass == nullptr) return FailLoad(env, "ClassLoader.loadClass");
    ScopedLocal tools(env, env->FindClass(classToolsPath != nullptr ? classToolsPath : kClassToolsPath));
    if (tools.isNull()) return FailLoad(env, "ClassTools");
    jmethodID getClassLoader = env->GetStaticMethodID(tools.cls(), "getClassLoader", "()Ljava/lang/ClassLoader;");
    if (getClassLoader == nullptr) return FailLoad(env, "ClassTools.getClassLoader");
    ScopedLocal sdkLoader(env, env->CallStaticObjectMethod(tools.cls(), getClassLoader));
    if (env->ExceptionCheck() || sdkLoader.isNull()) return FailLoad(env, "ClassTools.getClassLoader()");
    loader = env->NewGlobalRef(sdkLoader.get());
    if (loader == nullptr) return FailLoad(env, "class loader reference");
  }

  // String and its byte-array constructor.
  {
    ScopedLocal stringClass(env, env->FindClass("java/lang/String"));
    jmethodID bytesConstructor =
        stringClass.isNull() ? nullptr : env->GetMethodID(stringClass.cls(), "<init>", "([B)V");
    auto global = bytesConstructor != nullptr ? static_cast<jclass>(env->NewGlobalRef(stringClass.get())) : nullptr;
    if (global == nullptr) {
      env->DeleteGlobalRef(loader);
      return FailLoad(env, "java/lang/String");
    }
    g_stringClassCache.stringClass = global;
    g_stringClassCache.bytesConstructor = bytesConstructor;
    g_stringClassCache.filled = true;
  }

  g_loadClass.store(loadClass, std::memory_order_release);
  g_classLoader.store(loader, std::memory_order_release);
  g_vm.store(vm, std::memory_order_release);
  return kJniVersion;
}

}  // namespace orvo_jni
