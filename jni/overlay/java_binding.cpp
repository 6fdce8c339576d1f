/*
 * Moves values between Java objects and native ones for the overlay code, in both directions. Each
 * function that talks to Java fetches the environment of the calling thread itself, so callers
 * pass only references. Method calls go through the cached methods below and field reads through
 * bindings or cached field ids. These caches are the state shared by all threads. Failures come
 * back as empty holders, zeros or false, not as exceptions in Java.
 */
#include "jni/overlay/java_binding.h"

#include <atomic>

#include "jni/values/cached_java_method.h"
#include "jni/values/java_calls.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/sdk_fields.h"

namespace orvo_jni {

namespace {

// Java may hand over any object where a list or a boxed value is expected;
// a method is only called on an object of its class (java_calls.h).

CachedJavaMethod gBooleanConstructor("java/lang/Boolean", "<init>", "(Z)V");

CachedJavaMethod gBooleanValueMethod("java/lang/Boolean", "booleanValue", "()Z");
CachedJavaMethod gDoubleConstructor("java/lang/Double", "<init>", "(D)V");
// The method is looked up on Double, so a boxed Float or Integer is not converted and reads as 0.
CachedJavaMethod gDoubleFloatValueMethod("java/lang/Double", "floatValue", "()F");
CachedJavaMethod gLatLngConstructor("com/orvo/api/maps/model/LatLng", "<init>", "(DD)V");
CachedJavaMethod gListAddMethod("java/util/List", "add", "(Ljava/lang/Object;)Z");

// The layer's `mNative` field id, found once by the first use that finds
// the class and the field.
jfieldID LayerNativeField(JNIEnv* env) {
  static std::atomic<jclass> cls{nullptr};
  static std::atomic<jfieldID> field{nullptr};
  // Two threads may both miss here and look the field up; they find the same id, so the second
  // store does no harm. The acquire load pairs with the release store below.
  if (jfieldID known = field.load(std::memory_order_acquire)) return known;
  jclass layerClass = findSdkClass(env, &cls, "com/tessarin/base/orvo/mapcore/OrvoNativeGlOverlayLayer");
  if (layerClass == nullptr) return nullptr;
  jfieldID id = env->GetFieldID(layerClass, "mNative", "J");
  if (id == nullptr) {
    // A failed GetFieldID leaves a Java error pending, and most JNI calls are not allowed until it
    // is cleared. Nothing is stored, so the next use tries again.
    checkJavaException(env);
    return nullptr;
  }
  field.store(id, std::memory_order_release);
  return id;
}

}  // namespace

int64_t GetLayerPeer(jobject layer) {
  if (layer == nullptr) return 0;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return 0;
  jfieldID id = LayerNativeField(env);
  // A caller cannot tell a failed lookup from a layer without a peer: both give 0.
  return id != nullptr ? env->GetLongField(layer, id) : 0;
}

void SetLayerPeer(jobject layer, int64_t peerId) {
  if (layer == nullptr) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  if (jfieldID id = LayerNativeField(env)) env->SetLongField(layer, id, static_cast<jlong>(peerId));
}

int32_t JavaListSize(jobject list) { return javaListSize(getJniEnv(), list); }

LocalRefHolder JavaListGet(jobject list, int32_t index) { return javaListGet(getJniEnv(), list, index); }

bool ReadLatLngList(jobject list, std::vector<LatLngValue>* out) {
  if (list == nullptr || out == nullptr) return false;
  JNIEnv* env = getJniEnv();
  // Without an environment the list counts as empty, and the function still returns true with
  // nothing appended.
  const int32_t n = env != nullptr ? JavaListSize(list) : 0;
  out->reserve(out->size() + static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // One element reference at a time, read through the cached field ids:
    // long point lists make no global reference per point. A null element
    // or one of another class reads (0, 0).
    LatLngValue point;
    LocalRefHolder element = JavaListGet(list, i);
    if (!element.isNull()) readLatLng(env, element.get(), point.latitude, point.longitude);
    // A point is added for every index, readable or not, so positions in `out` keep matching the
    // list: three elements with a null in the middle give three points, the second (0, 0).
    out->push_back(point);
  }
  return true;
}

LatLngValue LatLngValueOf(LatLngBinding& binding) {
  binding.reread();
  return LatLngValue{binding.latitude, binding.longitude};
}

LatLngValue LatLngElementOf(const JavaObjectArrayHolder& array, int32_t index) {
  LatLngBinding binding;
  // The element's local reference is a temporary that ends with this statement, so the reread that
  // follows depends on what the binding kept. If nothing was bound, the fresh zeros are returned.
  binding.bind(array.element(index).get());
  return LatLngValueOf(binding);
}

GlobalRefHolder GlobalRefFromLocal(const LocalRefHolder& local) { return GlobalRefHolder(local.get()); }

bool ReadOptionsTypeName(jobject options, std::string* out) {
  if (options == nullptr || out == nullptr) return false;
  // The answer of bind is not looked at: true tells the caller only that both arguments were
  // given, not that a type was read.
  BaseOptionsBinding base;
  base.bind(options);
  *out = base.type.str();
  return true;
}

LocalRefHolder NewJavaBoolean(bool value) {
  return newJavaObject(getJniEnv(), gBooleanConstructor, value ? JNI_TRUE : JNI_FALSE);
}

bool JavaBooleanValue(jobject boxed) {
  jboolean value = JNI_FALSE;
  // The call must succeed before `value` counts, so the order of the tests matters.
  return boxed != nullptr && callJava(getJniEnv(), gBooleanValueMethod, boxed, &value) && value == JNI_TRUE;
}

LocalRefHolder NewJavaDouble(double value) { return newJavaObject(getJniEnv(), gDoubleConstructor, value); }

float JavaFloatValue(jobject boxed) {
  jfloat value = 0.0f;
  if (boxed == nullptr || !callJava(getJniEnv(), gDoubleFloatValueMethod, boxed, &value)) return 0.0f;
  return value;
}

LocalRefHolder NewJavaPoint(int32_t x, int32_t y) {
  PointProxy point;
  if (!point.create()) return LocalRefHolder();
  point.x = x;
  point.y = y;
  // Setting x and y changes only the native members; this call copies them into the Java object.
  point.writeAll();
  // The proxy's own reference goes away with `point`, so the caller gets a separate local one.
  return LocalRefHolder(NewLocalRefOf(point.object.get()));
}

LocalRefHolder NewJavaLatLng(double latitude, double longitude) {
  return newJavaObject(getJniEnv(), gLatLngConstructor, latitude, longitude);
}

void JavaListAdd(jobject list, jobject element) {
  if (list == nullptr) return;
  // List.add returns a boolean, so callJava needs a place for it even though it is dropped.
  jboolean added = JNI_FALSE;
  callJava(getJniEnv(), gListAddMethod, list, &added, element);
}

// The new reference belongs to the current thread and, unless deleted earlier, ends when the
// native method returns to Java.
jobject NewLocalRefOf(jobject ref) {
  if (ref == nullptr) return nullptr;
  JNIEnv* env = getJniEnv();
  return env != nullptr ? env->NewLocalRef(ref) : nullptr;
}

}  // namespace orvo_jni
