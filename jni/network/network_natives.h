// The native side of the host's network layer: the proxy through which the
// network service hands a request to the Java NetworkProxyManager, the
// listener of finished tile loads, and the natives of NetworkProxyManager
// through which the host creates and installs the proxy and delivers bodies,
// completions, cancels and failures.
//
// Java holds a proxy by an id of the proxy registry, never by its address; a
// request by the handle the network service put into its record (the
// service's own registry of requests in flight). An id or handle that names
// nothing, 0 included, makes a native do nothing, and each request ends once:
// a delivery after its end finds nothing.
//
// Threads: the network service calls requireMapDataAsyn on its sending
// thread (attached to the VM on first use); the delivery natives run on any
// Java thread; onTileLoad runs on any thread, attaching a native thread on
// first use (detached when the thread ends).
#pragma once

#include <jni.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "jni/values/handle_registry.h"
#include "jni/values/java_ref_holders.h"
#include "network/orvo_network_service.h"

namespace orvo_jni {

// The Java class of the proxy, its request method and its cancel method.
inline constexpr char kNetworkProxyManagerClass[] = "com/tessarin/base/qx/tarn/NetworkProxyManager";
inline constexpr char kRequireMapDataMethod[] = "requireMapDataAsyn";
inline constexpr char kRequireMapDataSignature[] = "(I[B)I";
inline constexpr char kCancelMapDataMethod[] = "cancelMapDataAsyn";
inline constexpr char kCancelMapDataSignature[] = "(J)V";
// The listener method of finished tile loads.
inline constexpr char kOnTileLoadMethod[] = "onTileLoad";
inline constexpr char kOnTileLoadSignature[] = "(ZJLjava/lang/String;)V";
// The Java answer of a refused request.
inline constexpr int32_t kJavaRequestRefused = -1;

// The host end of the network service: every request's record goes to the
// Java proxy object as a new byte array, and a request the engine cancels
// is passed on to the proxy's cancel method with its handle (the host stops
// it and still ends it through a native; the engine drops what the host
// delivers until then, and the caller has its cancel report already).
class NativeNetworkProxy : public lbs::network::INetworkProxyHost {
 public:
  // `javaProxy`: the Java NetworkProxyManager (a global reference is kept).
  explicit NativeNetworkProxy(jobject javaProxy);
  ~NativeNetworkProxy() override;
  NativeNetworkProxy(const NativeNetworkProxy&) = delete;
  NativeNetworkProxy& operator=(const NativeNetworkProxy&) = delete;

  // The Java answer (0 accepted, -1 refused); -1 without a Java proxy, an
  // environment, a record or a Java array for it (the service then fails the
  // request).
  int32_t requireMapDataAsyn(int32_t value, const uint8_t* record, size_t length) override;
  // Calls the Java proxy's cancelMapDataAsyn with the request's handle, on
  // the cancelling thread (attached on first use); nothing without a Java
  // proxy or an environment.
  void cancelRequest(uint64_t handle) override;

  // Drops the Java proxy object: later requests are refused.
  void detach();
  bool attached() const;

 private:
  mutable std::mutex mutex_;
  GlobalRefHolder javaProxy_;
};

// Told by the network service of every finished tile load; calls the Java
// listener's onTileLoad.
class JavaTileLoadCallback : public lbs::network::TileLoadCallback {
 public:
  JavaTileLoadCallback(JavaVM* vm, jobject listener);
  ~JavaTileLoadCallback() override;
  JavaTileLoadCallback(const JavaTileLoadCallback&) = delete;
  JavaTileLoadCallback& operator=(const JavaTileLoadCallback&) = delete;

  void onTileLoad(bool success, int64_t value, const std::string& key) override;

 private:
  jobject listener_;  // a global reference
};

// Whether `listener` (not null) has the tile-load method; logs the refusal
// of `native` otherwise.
bool ListensToTileLoads(JNIEnv* env, jobject listener, const char* native);

// The proxies Java holds, by id.
HandleRegistry<NativeNetworkProxy>& networkProxyRegistry();

}  // namespace orvo_jni
