/*
 * Takes the application's answers to resource requests and passes them to the waiting peer. Every
 * answer removes the peer from the registry first, so of two answers racing on one id just one
 * gets it, and the shared pointer keeps it alive for the call. Exceptions are caught in each
 * native, since none may cross into the VM.
 */
#include "jni/engine/resource_natives.h"

#include <memory>

#include "com_tessarin_base_qx_tarn_ResourceCallback.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/native_boundary.h"

namespace orvo_jni {

namespace {

// Java resource type -> engine resource type.
constexpr int32_t kResourceTypeTable[kJavaResourceTypeCount] = {0, 1, 2, 3, 4, 0, 0, 0};

}  // namespace

HandleRegistry<orvo_app::ResourceCallbackPeer>& resourceCallbackRegistry() {
  static HandleRegistry<orvo_app::ResourceCallbackPeer> registry;
  return registry;
}

int32_t engineResourceType(int32_t javaType) {
  // The range check comes before the table access: type 3 gives 3, type 6 gives 0 from the table,
  // and -1 or 8 gives 0 without reading it.
  if (javaType < 0 || javaType >= kJavaResourceTypeCount) return 0;
  return kResourceTypeTable[javaType];
}

}  // namespace orvo_jni

extern "C" {

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_ResourceCallback_nativeCallSuccess(JNIEnv*, jobject,
                                                                                         jlong callback,
                                                                                         jobject item) try {
  // A null item returns before the removal, so the request stays registered and can still be
  // answered.
  if (callback == 0 || item == nullptr) return;
  std::shared_ptr<orvo_app::ResourceCallbackPeer> peer = orvo_jni::resourceCallbackRegistry().remove(callback);
  if (peer == nullptr) return;
  orvo_jni::OrvoAppResourceItemProxy proxy;
  proxy.attach(item);
  proxy.readAll();
  orvo_app::HostResourceItem answer;
  answer.resourceType = orvo_jni::engineResourceType(proxy.resourceType);
  answer.preAlpha = proxy.preAlpha != 0;
  answer.imageWidth = proxy.imageWidth;
  answer.imageHeight = proxy.imageHeight;
  answer.imageScale = proxy.imageScale;
  const uint8_t* bytes = proxy.data.bytes();
  const int64_t length = bytes != nullptr ? proxy.data.length() : 0;
  // The size the item claims, never more than the bytes it holds; none
  // without data.
  answer.size = bytes != nullptr ? (proxy.size < length ? proxy.size : length) : 0;
  // Points into the proxy's data, so the proxy has to stay in scope until onHostSuccess returns.
  answer.bytes = bytes;
  answer.length = static_cast<size_t>(length);
  peer->onHostSuccess(answer);
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_ResourceCallback_nativeCallFailed(JNIEnv* env, jobject,
                                                                                        jlong callback,
                                                                                        jstring message) try {
  if (callback == 0 || message == nullptr) return;
  std::shared_ptr<orvo_app::ResourceCallbackPeer> peer = orvo_jni::resourceCallbackRegistry().remove(callback);
  if (peer == nullptr) return;
  // Kept in a local because the peer is given a bare pointer to the text, valid only during the
  // call.
  const std::string text = orvo_jni::javaStringText(env, message);
  peer->onHostFailed(text.c_str());
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_ResourceCallback_nativeCallCancel(JNIEnv*, jobject,
                                                                                        jlong callback) try {
  if (callback == 0) return;
  std::shared_ptr<orvo_app::ResourceCallbackPeer> peer = orvo_jni::resourceCallbackRegistry().remove(callback);
  if (peer == nullptr) return;
  peer->onHostCancel();
} catch (...) {
  orvo_jni::reportNativeException(__func__);
}

}  // extern "C"
