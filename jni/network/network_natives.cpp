/*
 * Joins the network service to Java in both directions. Outgoing requests pass from the service
 * through the installed wrapper and its serialiser to a NativeNetworkProxy, which calls the Java
 * proxy; the download natives carry data and outcomes back under the request's handle. Java knows
 * a proxy by its registry id, so an id already destroyed finds nothing. A proxy has to be created
 * and then initialised before the service sends through it, and destroying it cuts its Java
 * reference before the service is told. Tile load events take a separate way, through
 * JavaTileLoadCallback.
 */
#include "jni/network/network_natives.h"

#include <limits>
#include <utility>

#include "com_tessarin_base_orvo_mapcore_OrvoNativeMsgInfo.h"
#include "com_tessarin_base_qx_tarn_NetworkProxyManager.h"
#include "jni/values/cached_java_method.h"
#include "jni/values/java_calls.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/native_boundary.h"
#include "platform/log.h"

namespace orvo_jni {

namespace {

// The Java timing values are stored scaled by this factor.
constexpr int64_t kTimingScale = 1000000;

CachedJavaMethod gRequireMapData{kNetworkProxyManagerClass, kRequireMapDataMethod, kRequireMapDataSignature};
CachedJavaMethod gCancelMapData{kNetworkProxyManagerClass, kCancelMapDataMethod, kCancelMapDataSignature};

// Timing values scaled without overflow.
int64_t ScaledTiming(jlong value) {
  // The largest value that can be scaled is 9223372036854. One more, 9223372036855, would overflow
  // and becomes the int64 maximum instead; values below the negative limit become the minimum. An
  // ordinary 25 becomes 25000000.
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / kTimingScale;
  if (value > kLimit) return std::numeric_limits<int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value) * kTimingScale;
}

// The proxy that the network service sends through: the service's record
// serialiser in front of one native proxy, which it keeps alive.
class InstalledJavaProxy : public lbs::network::INetworkProxy {
 public:
  // The serialiser gets a bare pointer, so the member order matters: host_ is set before
  // serializer_ reads it and is destroyed after it. The pointer comes from host_ because the
  // parameter has been moved from by then.
  explicit InstalledJavaProxy(std::shared_ptr<NativeNetworkProxy> host)
      : host_(std::move(host)), serializer_(host_.get()) {}
  int32_t handOver(int32_t value, const lbs::network::ProxyRequest& request) override {
    return serializer_.handOver(value, request);
  }
  void cancel(uint64_t handle) override { serializer_.cancel(handle); }

 private:
  std::shared_ptr<NativeNetworkProxy> host_;
  lbs::network::SerializingNetworkProxy serializer_;
};

// Which proxy id the network service sends through (0: none installed
// here), so that destroying another proxy leaves the installed one alone.
std::mutex g_installedMutex;
// Guarded by g_installedMutex, which is also held across the service call that installs or removes
// the proxy, so the id and the service's state change together.
int64_t g_installedId = 0;

}  // namespace

NativeNetworkProxy::NativeNetworkProxy(jobject javaProxy) : javaProxy_(javaProxy) {}

NativeNetworkProxy::~NativeNetworkProxy() = default;

// Sends one record to Java as a byte array and returns Java's own answer. kJavaRequestRefused is
// returned when Java was never called: after detach, for a null record (even of length 0), without
// an environment or method, or when the array cannot be made.
int32_t NativeNetworkProxy::requireMapDataAsyn(int32_t value, const uint8_t* record, size_t length) {
  GlobalRefHolder proxy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The reference is copied under the lock and used after it, so a slow Java call does not hold
    // up detach, and Java may come back into this object without deadlock.
    proxy = javaProxy_;
  }
  // Java array lengths are 32-bit signed, so a record of 2147483648 bytes is refused here rather
  // than having its length cut by a cast.
  if (proxy.isNull() || record == nullptr || length > static_cast<size_t>(std::numeric_limits<jsize>::max())) {
    return kJavaRequestRefused;
  }
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return kJavaRequestRefused;
  if (call_detail::Callable(env, gRequireMapData, proxy.get()) == nullptr) return kJavaRequestRefused;
  LocalRefHolder array(newJavaByteArray(env, record, length));
  if (array.isNull()) return kJavaRequestRefused;
  // A call that throws (the exception described and cleared) answers 0, as
  // the VM's call does.
  jint answer = 0;
  callJava(env, gRequireMapData, proxy.get(), &answer, static_cast<jint>(value), array.get());
  return static_cast<int32_t>(answer);
}

// Nothing is reported back: a detached proxy, handle 0 or a missing environment makes the cancel a
// silent no-op. The reference is copied out under the lock for the same reason as in
// requireMapDataAsyn.
void NativeNetworkProxy::cancelRequest(uint64_t handle) {
  GlobalRefHolder proxy;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    proxy = javaProxy_;
  }
  if (proxy.isNull() || handle == 0) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  callJavaVoid(env, gCancelMapData, proxy.get(), static_cast<jlong>(handle));
}

void NativeNetworkProxy::detach() {
  // Declared before the lock so that it is destroyed after it: the Java reference is released once
  // the mutex is free. Calls that copied the reference earlier still finish with their copy; later
  // ones are refused.
  GlobalRefHolder dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  dropped = std::move(javaProxy_);
  javaProxy_ = GlobalRefHolder();
}

bool NativeNetworkProxy::attached() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !javaProxy_.isNull();
}

// Takes over `listener`, which must be a global reference: the destructor deletes it, so the
// caller must not.
JavaTileLoadCallback::JavaTileLoadCallback(JavaVM* vm, jobject listener) : listener_(listener) {
  // The listener is reached through the runtime's environments; a process
  // that made its VM without loading the library hands it over here.
  if (getJavaVm() == nullptr && vm != nullptr) useJavaVm(vm);
}

JavaTileLoadCallback::~JavaTileLoadCallback() {
  if (listener_ == nullptr) return;
  // Released from whatever thread drops the last share; a thread without an
  // environment is attached for it and detached when it ends.
  if (JNIEnv* env = getJniEnv()) env->DeleteGlobalRef(listener_);
}

void JavaTileLoadCallback::onTileLoad(bool success, int64_t value, const std::string& key) {
  if (listener_ == nullptr) return;
  // A native thread is attached on first use and detached at its exit, so
  // a loader thread calling here for every tile is attached once.
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  // The method is looked up on the listener's own class at each call, so no method id is kept that
  // would have to match another listener's class.
  jclass cls = env->GetObjectClass(listener_);
  jmethodID method = cls != nullptr ? env->GetMethodID(cls, kOnTileLoadMethod, kOnTileLoadSignature) : nullptr;
  if (method == nullptr) {
    // A listener without the method is skipped.
    env->ExceptionClear();
  } else {
    // The key goes over with its explicit size, so it does not depend on a terminating zero.
    jstring text = newJavaString(env, key.data(), key.size());
    env->CallVoidMethod(listener_, method, static_cast<jboolean>(success ? JNI_TRUE : JNI_FALSE),
                        static_cast<jlong>(value), text);
    // A listener's exception is dealt with here, since a native loader thread has no Java caller
    // to receive it and most JNI calls are not allowed while one is pending.
    checkJavaException(env);
    // Local references are normally freed on return to Java. An attached native thread does not
    // return there between tiles, so without these deletes they would pile up with each call.
    if (text != nullptr) env->DeleteLocalRef(text);
  }
  if (cls != nullptr) env->DeleteLocalRef(cls);
}

// Checks a listener before it is installed, so that a wrong object is refused with a log line
// naming the native instead of being skipped at every tile. `listener` must not be null.
bool ListensToTileLoads(JNIEnv* env, jobject listener, const char* native) {
  jclass cls = env->GetObjectClass(listener);
  jmethodID method = cls != nullptr ? env->GetMethodID(cls, kOnTileLoadMethod, kOnTileLoadSignature) : nullptr;
  // A failed GetMethodID leaves a NoSuchMethodError pending; it is cleared so that the caller sees
  // a plain false and further JNI calls are allowed.
  if (method == nullptr) env->ExceptionClear();
  if (cls != nullptr) env->DeleteLocalRef(cls);
  if (method != nullptr) return true;
  platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "jni: %s refused a host object without %s%s",
                     native, kOnTileLoadMethod, kOnTileLoadSignature);
  return false;
}

// Created on first use, so it does not depend on the order in which static objects of different
// source files are initialised.
HandleRegistry<NativeNetworkProxy>& networkProxyRegistry() {
  static HandleRegistry<NativeNetworkProxy> registry;
  return registry;
}

}  // namespace orvo_jni

using orvo_jni::networkProxyRegistry;

extern "C" {

// Returns the registry id that the other natives take, or 0 when no proxy was made. The catch
// around the whole body, here and in the natives below, keeps C++ exceptions from crossing into
// the VM.
JNIEXPORT jlong JNICALL Java_com_tessarin_base_qx_tarn_NetworkProxyManager_nativeCreateNetworkProxy(JNIEnv* env, jclass,
                                                                                                    jobject proxy) try {
  if (proxy == nullptr) return 0;
  // Requests are handed to the proxy through NetworkProxyManager's methods.
  static std::atomic<jclass> proxyClass{nullptr};
  if (!orvo_jni::hostObjectOfClass(env, proxy, &proxyClass, orvo_jni::kNetworkProxyManagerClass, __func__)) {
    return 0;
  }
  auto native = std::make_shared<orvo_jni::NativeNetworkProxy>(proxy);
  // An unattached proxy here means that no global reference to the Java object could be held; it
  // is dropped before it gets an id.
  if (!native->attached()) return 0;
  return static_cast<jlong>(networkProxyRegistry().add(std::move(native)));
} catch (...) {
  return orvo_jni::nativeFailed<jlong>(__func__);
}

// Makes the proxy the one the service sends through. A later call with another id replaces the
// record: after 3 and then 4 the installed id is 4, and destroying 3 no longer touches the
// service. An unknown id changes nothing.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_NetworkProxyManager_nativeInitNetworkProxy(JNIEnv*, jclass,
                                                                                                 jlong proxy) try {
  std::shared_ptr<orvo_jni::NativeNetworkProxy> native = networkProxyRegistry().find(proxy);
  if (native == nullptr) return;
  std::lock_guard<std::mutex> lock(orvo_jni::g_installedMutex);
  lbs::network::nativeInitNetworkProxy(std::make_shared<orvo_jni::InstalledJavaProxy>(std::move(native)));
  orvo_jni::g_installedId = proxy;
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_NetworkProxyManager_nativeSetOverseaEnable(JNIEnv*, jclass,
                                                                                                 jlong proxy,
                                                                                                 jboolean enabled) try {
  // The id only has to be registered; the setting itself goes to the service without it and so is
  // not kept per proxy.
  if (networkProxyRegistry().find(proxy) == nullptr) return;
  lbs::network::nativeSetOverseaEnable(enabled == JNI_TRUE);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

// Removal from the registry comes first, so a second destroy of the same id finds nothing and
// returns.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_NetworkProxyManager_nativeDestroyNetworkProxy(JNIEnv*, jclass,
                                                                                                    jlong proxy) try {
  std::shared_ptr<orvo_jni::NativeNetworkProxy> native = networkProxyRegistry().remove(proxy);
  if (native == nullptr) return;
  // The installed wrapper or a running call may still share this object, so removal alone would
  // not stop it from reaching Java. After detach, new requests through any remaining share are
  // refused.
  native->detach();
  std::lock_guard<std::mutex> lock(orvo_jni::g_installedMutex);
  if (orvo_jni::g_installedId == proxy) {
    lbs::network::nativeDestroyNetworkProxy();
    orvo_jni::g_installedId = 0;
  }
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_NetworkProxyManager_nativeReceiveNetData(JNIEnv* env, jclass,
                                                                                               jbyteArray data,
                                                                                               jlong request) try {
  // Handle 0 stands for no request, so it is ignored here and in the three outcome natives below.
  if (request == 0) return;
  const uint64_t handle = static_cast<uint64_t>(request);
  if (data == nullptr) {
    // A null array is still passed on, as no data with length 0, so the service hears about the
    // request.
    lbs::network::nativeReceiveNetData(nullptr, 0, handle);
    return;
  }
  const jsize length = env->GetArrayLength(data);
  // An empty array skips the element access and goes on as null with length 0. That way a null
  // pointer for a positive length can only mean that the access failed.
  jbyte* bytes = length > 0 ? env->GetByteArrayElements(data, nullptr) : nullptr;
  if (length > 0 && bytes == nullptr) {
    orvo_jni::checkJavaException(env);
    return;
  }
  lbs::network::nativeReceiveNetData(reinterpret_cast<const uint8_t*>(bytes), bytes != nullptr ? length : 0, handle);
  // The bytes were only read, so JNI_ABORT frees them without copying back. The pointer given to
  // the service is valid only until this line.
  if (bytes != nullptr) env->ReleaseByteArrayElements(data, bytes, JNI_ABORT);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

// Reports a finished download; the three timings are scaled, and clamped if too large, before the
// service sees them.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_NetworkProxyManager_nativeFinishDownLoad(JNIEnv*, jclass,
                                                                                               jlong request, jlong t1,
                                                                                               jlong t2, jlong t3) try {
  if (request == 0) return;
  lbs::network::nativeFinishDownLoad(static_cast<uint64_t>(request), orvo_jni::ScaledTiming(t1),
                                     orvo_jni::ScaledTiming(t2), orvo_jni::ScaledTiming(t3));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_NetworkProxyManager_nativeCancelDownLoad(JNIEnv*, jclass,
                                                                                               jlong request, jlong t1,
                                                                                               jlong t2, jlong t3) try {
  if (request == 0) return;
  lbs::network::nativeCancelDownLoad(static_cast<uint64_t>(request), orvo_jni::ScaledTiming(t1),
                                     orvo_jni::ScaledTiming(t2), orvo_jni::ScaledTiming(t3));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_NetworkProxyManager_nativeFailedDownLoad(
    JNIEnv*, jclass, jlong request, jint statusCode, jlong t1, jlong t2, jlong t3) try {
  if (request == 0) return;
  // The status code is passed as it is; only the timings are scaled.
  lbs::network::nativeFailedDownLoad(static_cast<uint64_t>(request), static_cast<int32_t>(statusCode),
                                     orvo_jni::ScaledTiming(t1), orvo_jni::ScaledTiming(t2),
                                     orvo_jni::ScaledTiming(t3));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

// Null clears the callback. A listener without the needed method, or one for which no global
// reference can be made, leaves the callback set before in place.
JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_NetworkProxyManager_nativeSetTileLoadCallback(
    JNIEnv* env, jclass, jobject callback) try {
  if (callback == nullptr) {
    lbs::network::nativeSetTileLoadCallback(nullptr);
    return;
  }
  // The listener's own class must have the method it is called through.
  if (!orvo_jni::ListensToTileLoads(env, callback, __func__)) return;
  JavaVM* vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK || vm == nullptr) return;
  // `callback` is a local reference that ends with this native call, while tile loads are reported
  // later and from other threads, so a global reference is needed. The callback object deletes it.
  jobject listener = env->NewGlobalRef(callback);
  if (listener == nullptr) return;
  lbs::network::nativeSetTileLoadCallback(std::make_shared<orvo_jni::JavaTileLoadCallback>(vm, listener));
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

// The SDK's message hook: the engine has no work for it.
JNIEXPORT void JNICALL Java_com_tessarin_base_orvo_mapcore_OrvoNativeMsgInfo_nativeCall(JNIEnv*, jobject) try {
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

}  // extern "C"
