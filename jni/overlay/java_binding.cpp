#include "jni/overlay/java_binding.h"

#include <atomic>
#include <mutex>

#include "jni/values/cached_java_method.h"
#include "jni/values/jni_runtime.h"
#include "jni/values/sdk_fields.h"

namespace orvo_jni {

namespace {

// Java may hand over any object where a list or a boxed value is expected;
// a method is only called on an object of its class.
bool IsInstance(JNIEnv* env, jobject object, const CachedJavaMethod& method) {
  jclass cls = method.cls();
  return cls != nullptr && env->IsInstanceOf(object, cls) == JNI_TRUE;
}

CachedJavaMethod& ListSizeMethod() {
  static CachedJavaMethod method("java/util/List", "size", "()I");
  return method;
}
CachedJavaMethod& ListGetMethod() {
  static CachedJavaMethod method("java/util/List", "get", "(I)Ljava/lang/Object;");
  return method;
}
CachedJavaMethod& BooleanConstructor() {
  static CachedJavaMethod method("java/lang/Boolean", "<init>", "(Z)V");
  return method;
}

CachedJavaMethod& BooleanValueMethod() {
  static CachedJavaMethod method("java/lang/Boolean", "booleanValue", "()Z");
  return method;
}
CachedJavaMethod& DoubleConstructor() {
  static CachedJavaMethod method("java/lang/Double", "<init>", "(D)V");
  return method;
}
CachedJavaMethod& DoubleFloatValueMethod() {
  static CachedJavaMethod method("java/lang/Double", "floatValue", "()F");
  return method;
}
CachedJavaMethod& LatLngConstructor() {
  static CachedJavaMethod method("com/orvo/api/maps/model/LatLng", "<init>", "(DD)V");
  return method;
}
CachedJavaMethod& ListAddMethod() {
  static CachedJavaMethod method("java/util/List", "add", "(Ljava/lang/Object;)Z");
  return method;
}

// The layer's `mNative` field id, found once by the first use that finds
// the class and the field.
jfieldID LayerNativeField(JNIEnv* env) {
  static std::atomic<jclass> cls{nullptr};
  static std::atomic<jfieldID> field{nullptr};
  if (jfieldID known = field.load(std::memory_order_acquire)) return known;
  jclass layerClass = findSdkClass(env, &cls, "com/tessarin/base/orvo/mapcore/OrvoNativeGlOverlayLayer");
  if (layerClass == nullptr) return nullptr;
  jfieldID id = env->GetFieldID(layerClass, "mNative", "J");
  if (id == nullptr) {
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
  return id != nullptr ? env->GetLongField(layer, id) : 0;
}

void SetLayerPeer(jobject layer, int64_t peerId) {
  if (layer == nullptr) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  if (jfieldID id = LayerNativeField(env)) env->SetLongField(layer, id, static_cast<jlong>(peerId));
}

int32_t JavaListSize(jobject list) {
  if (list == nullptr) return 0;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return 0;
  jmethodID size = ListSizeMethod().get(env);
  if (size == nullptr || !IsInstance(env, list, ListSizeMethod())) return 0;
  const jint n = env->CallIntMethod(list, size);
  if (checkJavaException(env) || n < 0) return 0;
  return n;
}

LocalRefHolder JavaListGet(jobject list, int32_t index) {
  if (list == nullptr) return LocalRefHolder();
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return LocalRefHolder();
  jmethodID get = ListGetMethod().get(env);
  if (get == nullptr || !IsInstance(env, list, ListGetMethod())) return LocalRefHolder();
  LocalRefHolder element(env->CallObjectMethod(list, get, static_cast<jint>(index)));
  if (checkJavaException(env)) return LocalRefHolder();
  return element;
}

bool ReadLatLngList(jobject list, std::vector<LatLngValue>* out) {
  if (list == nullptr || out == nullptr) return false;
  JNIEnv* env = getJniEnv();
  const int32_t n = env != nullptr ? JavaListSize(list) : 0;
  out->reserve(out->size() + static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // One element reference at a time, read through the cached field ids:
    // long point lists make no global reference per point. A null element
    // or one of another class reads (0, 0).
    LatLngValue point;
    LocalRefHolder element = JavaListGet(list, i);
    if (!element.isNull()) readLatLng(env, element.get(), point.latitude, point.longitude);
    out->push_back(point);
  }
  return true;
}

LatLngValue LatLngValueOf(LatLngBinding& binding) {
  binding.reread();
  return LatLngValue{binding.latitude, binding.longitude};
}

GlobalRefHolder GlobalRefFromLocal(const LocalRefHolder& local) { return GlobalRefHolder(local.get()); }

bool ReadOptionsTypeName(jobject options, std::string* out) {
  if (options == nullptr || out == nullptr) return false;
  BaseOptionsBinding base;
  base.bind(options);
  *out = base.type.str();
  return true;
}

LocalRefHolder NewJavaBoolean(bool value) {
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return LocalRefHolder();
  CachedJavaMethod& ctor = BooleanConstructor();
  jmethodID id = ctor.get(env);
  if (id == nullptr) return LocalRefHolder();
  LocalRefHolder made(env->NewObject(ctor.cls(), id, value ? JNI_TRUE : JNI_FALSE));
  if (checkJavaException(env)) return LocalRefHolder();
  return made;
}

bool JavaBooleanValue(jobject boxed) {
  if (boxed == nullptr) return false;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return false;
  jmethodID id = BooleanValueMethod().get(env);
  if (id == nullptr || !IsInstance(env, boxed, BooleanValueMethod())) return false;
  const jboolean value = env->CallBooleanMethod(boxed, id);
  if (checkJavaException(env)) return false;
  return value == JNI_TRUE;
}

LocalRefHolder NewJavaDouble(double value) {
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return LocalRefHolder();
  CachedJavaMethod& ctor = DoubleConstructor();
  jmethodID id = ctor.get(env);
  if (id == nullptr) return LocalRefHolder();
  LocalRefHolder made(env->NewObject(ctor.cls(), id, value));
  if (checkJavaException(env)) return LocalRefHolder();
  return made;
}

float JavaFloatValue(jobject boxed) {
  if (boxed == nullptr) return 0.0f;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return 0.0f;
  jmethodID id = DoubleFloatValueMethod().get(env);
  if (id == nullptr || !IsInstance(env, boxed, DoubleFloatValueMethod())) return 0.0f;
  const jfloat value = env->CallFloatMethod(boxed, id);
  if (checkJavaException(env)) return 0.0f;
  return value;
}

LocalRefHolder NewJavaPoint(int32_t x, int32_t y) {
  PointProxy point;
  if (!point.create()) return LocalRefHolder();
  point.x = x;
  point.y = y;
  point.writeAll();
  return LocalRefHolder(NewLocalRefOf(point.object.get()));
}

LocalRefHolder NewJavaLatLng(double latitude, double longitude) {
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return LocalRefHolder();
  CachedJavaMethod& ctor = LatLngConstructor();
  jmethodID id = ctor.get(env);
  if (id == nullptr) return LocalRefHolder();
  LocalRefHolder made(env->NewObject(ctor.cls(), id, latitude, longitude));
  if (checkJavaException(env)) return LocalRefHolder();
  return made;
}

void JavaListAdd(jobject list, jobject element) {
  if (list == nullptr) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  jmethodID id = ListAddMethod().get(env);
  if (id == nullptr || !IsInstance(env, list, ListAddMethod())) return;
  env->CallBooleanMethod(list, id, element);
  checkJavaException(env);
}

jobject NewLocalRefOf(jobject ref) {
  if (ref == nullptr) return nullptr;
  JNIEnv* env = getJniEnv();
  return env != nullptr ? env->NewLocalRef(ref) : nullptr;
}

}  // namespace orvo_jni
