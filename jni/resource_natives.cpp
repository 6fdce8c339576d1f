/*
 * Carries the host's answer to a resource request back to the engine peer that waits for it under
 * a numeric id. Java ends a request by success, failure or cancel, and each path takes the peer
 * out of one shared registry before calling it, so a later answer with the same id finds nothing.
 * A success first copies the fields of the Java item into a native struct, through field ids that
 * are looked up once and then shared by all threads. The item's bytes are lent to the peer only
 * while its callback runs.
 */
#include "jni/resource_natives.h"

#include <atomic>
#include <memory>

#include "com_tessarin_base_qx_tarn_ResourceCallback.h"
#include "jni/java_ref_holders.h"
#include "jni/jni_runtime.h"

namespace orvo_jni {

namespace {

// Java resource type -> engine resource type.
constexpr int32_t kResourceTypeTable[kJavaResourceTypeCount] = {0, 1, 2, 3, 4, 0, 0, 0};

// The fields of OrvoAppResourceItem, looked up once.
struct ItemFields {
  jfieldID resourceType = nullptr;
  jfieldID data = nullptr;
  jfieldID size = nullptr;
  jfieldID preAlpha = nullptr;
  jfieldID imageWidth = nullptr;
  jfieldID imageHeight = nullptr;
  jfieldID imageScale = nullptr;
};

std::atomic<jclass> g_itemClass{nullptr};
// Stays null until all seven ids are known, so a reader never gets a half-filled table.
std::atomic<const ItemFields*> g_itemFields{nullptr};

const ItemFields* ItemFieldsOf(JNIEnv* env, jobject item) {
  // The acquire pairs with the release store below: a thread that sees the pointer also sees the
  // ids written before it.
  if (const ItemFields* known = g_itemFields.load(std::memory_order_acquire)) return known;
  jclass cls = findSdkClass(env, &g_itemClass, kAppResourceItemClass);
  if (cls == nullptr || !env->IsInstanceOf(item, cls)) return nullptr;
  static ItemFields fields;  // filled once; the same ids on every thread
  static std::once_flag once;
  bool complete = false;
  // Threads that arrive during the lookup wait here for its end. The lookup runs once, whether or
  // not it finds every field, and the final load returns whatever it published.
  std::call_once(once, [&] {
    fields.resourceType = env->GetFieldID(cls, "resourceType", "I");
    fields.data = env->GetFieldID(cls, "data", "[B");
    fields.size = env->GetFieldID(cls, "size", "J");
    fields.preAlpha = env->GetFieldID(cls, "preAlpha", "Z");
    fields.imageWidth = env->GetFieldID(cls, "imageWidth", "I");
    fields.imageHeight = env->GetFieldID(cls, "imageHeight", "I");
    fields.imageScale = env->GetFieldID(cls, "imageScale", "F");
    checkJavaException(env);
    complete = fields.resourceType != nullptr && fields.data != nullptr && fields.size != nullptr &&
               fields.preAlpha != nullptr && fields.imageWidth != nullptr && fields.imageHeight != nullptr &&
               fields.imageScale != nullptr;
    if (complete) g_itemFields.store(&fields, std::memory_order_release);
  });
  return g_itemFields.load(std::memory_order_acquire);
}

}  // namespace

HandleRegistry<orvo_app::ResourceCallbackPeer>& resourceCallbackRegistry() {
  static HandleRegistry<orvo_app::ResourceCallbackPeer> registry;
  return registry;
}

int32_t engineResourceType(int32_t javaType) {
  // Guards the table index; types outside the table become 0, as do 5 to 7 inside it. So 4 gives
  // 4, while 5 and -1 give 0.
  if (javaType < 0 || javaType >= kJavaResourceTypeCount) return 0;
  return kResourceTypeTable[javaType];
}

}  // namespace orvo_jni

extern "C" {

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_ResourceCallback_nativeCallSuccess(JNIEnv* env, jobject,
                                                                                         jlong callback, jobject item) {
  if (callback == 0 || item == nullptr) return;
  const orvo_jni::ItemFields* fields = orvo_jni::ItemFieldsOf(env, item);
  if (fields == nullptr) return;
  // Comes after the item checks on purpose: an item that can't be read leaves the callback
  // registered, and a failure or cancel can still end the request.
  std::shared_ptr<orvo_app::ResourceCallbackPeer> peer = orvo_jni::resourceCallbackRegistry().remove(callback);
  if (peer == nullptr) return;
  orvo_app::HostResourceItem answer;
  answer.resourceType = orvo_jni::engineResourceType(env->GetIntField(item, fields->resourceType));
  answer.preAlpha = env->GetBooleanField(item, fields->preAlpha) == JNI_TRUE;
  answer.imageWidth = env->GetIntField(item, fields->imageWidth);
  answer.imageHeight = env->GetIntField(item, fields->imageHeight);
  answer.imageScale = env->GetFloatField(item, fields->imageScale);
  const jlong claimed = env->GetLongField(item, fields->size);
  auto data = static_cast<jbyteArray>(env->GetObjectField(item, fields->data));
  jbyte* bytes = nullptr;
  jsize length = 0;
  if (data != nullptr) {
    length = env->GetArrayLength(data);
    // An empty array is not pinned or copied, so bytes stays null and the answer has no data and
    // size 0.
    bytes = length > 0 ? env->GetByteArrayElements(data, nullptr) : nullptr;
    if (length > 0 && bytes == nullptr) {
      orvo_jni::checkJavaException(env);
      length = 0;
    }
  }
  // The size the item claims, never more than the bytes it holds; none
  // without data.
  answer.size = bytes != nullptr ? (claimed < length ? claimed : length) : 0;
  // With 60 bytes held, a claim of 100 gives size 60 and a claim of 40 gives size 40; length is 60
  // both times.
  answer.bytes = reinterpret_cast<const uint8_t*>(bytes);
  answer.length = bytes != nullptr ? static_cast<size_t>(length) : 0;
  peer->onHostSuccess(answer);
  // Must follow onHostSuccess(), which reads through this pointer. JNI_ABORT skips the copy back,
  // as the bytes were only read.
  if (bytes != nullptr) env->ReleaseByteArrayElements(data, bytes, JNI_ABORT);
  if (data != nullptr) env->DeleteLocalRef(data);
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_ResourceCallback_nativeCallFailed(JNIEnv* env, jobject,
                                                                                        jlong callback,
                                                                                        jstring message) {
  if (callback == 0 || message == nullptr) return;
  std::shared_ptr<orvo_app::ResourceCallbackPeer> peer = orvo_jni::resourceCallbackRegistry().remove(callback);
  if (peer == nullptr) return;
  const std::string text = orvo_jni::javaStringText(env, message);
  // The pointer belongs to the local string and ends with this call.
  peer->onHostFailed(text.c_str());
}

JNIEXPORT void JNICALL Java_com_tessarin_base_qx_tarn_ResourceCallback_nativeCallCancel(JNIEnv*, jobject,
                                                                                        jlong callback) {
  if (callback == 0) return;
  std::shared_ptr<orvo_app::ResourceCallbackPeer> peer = orvo_jni::resourceCallbackRegistry().remove(callback);
  if (peer == nullptr) return;
  peer->onHostCancel();
}

}  // extern "C"
