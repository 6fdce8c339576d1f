#include "jni/java_value_proxies.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "jni/animation_bindings.h"
#include "jni/jni_runtime.h"
#include "jni/overlay_kind_bindings.h"
#include "jni/overlay_option_bindings.h"

namespace orvo_jni {

namespace {

template <class T>
constexpr bool kIsProxy = std::is_base_of<JavaObjectProxy<T>, T>::value;

// The names and signatures of a proxy's fields, in order.
struct FieldNames {
  std::vector<std::pair<const char*, const char*>> fields;
  template <class T>
  void operator()(const char* name, const char* signature, T&) {
    fields.emplace_back(name, signature);
  }
};

// A proxy's class, constructor and field ids, looked up once per process by
// the first use that finds them all.
template <class Proxy>
class ProxyClass {
 public:
  static ProxyClass& instance() {
    static ProxyClass info;  // one per proxy type, for the process
    return info;
  }

  bool ensure(JNIEnv* env) {
    if (ready_.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (ready_.load(std::memory_order_relaxed)) return true;
    if (env == nullptr) return false;
    jclass cls = findSdkClass(env, &cls_, Proxy::kClassPath);
    if (cls == nullptr) return false;
    // Classes built only by Java (no "()V" constructor) are read, never
    // created.
    jmethodID ctor = env->GetMethodID(cls, "<init>", "()V");
    if (ctor == nullptr) env->ExceptionClear();
    FieldNames names;
    Proxy probe;
    probe.fields(names);
    std::vector<jfieldID> ids;
    for (const auto& field : names.fields) {
      jfieldID id = env->GetFieldID(cls, field.first, field.second);
      if (id == nullptr) {
        checkJavaException(env);
        return false;
      }
      ids.push_back(id);
    }
    ctor_ = ctor;
    ids_ = std::move(ids);
    ready_.store(true, std::memory_order_release);
    return true;
  }

  // Valid once ensure() answered true.
  jclass cls() const { return cls_.load(std::memory_order_acquire); }
  jmethodID ctor() const { return ctor_; }
  const jfieldID* ids() const { return ids_.data(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> ready_{false};
  std::atomic<jclass> cls_{nullptr};
  jmethodID ctor_ = nullptr;
  std::vector<jfieldID> ids_;
};

struct FieldReader {
  JNIEnv* env;
  jobject obj;
  const jfieldID* ids;
  size_t next = 0;

  void operator()(const char*, const char*, int32_t& v) { v = env->GetIntField(obj, ids[next++]); }
  void operator()(const char*, const char*, int64_t& v) { v = env->GetLongField(obj, ids[next++]); }
  void operator()(const char*, const char*, float& v) { v = env->GetFloatField(obj, ids[next++]); }
  void operator()(const char*, const char*, double& v) { v = env->GetDoubleField(obj, ids[next++]); }
  void operator()(const char*, const char*, uint8_t& v) { v = env->GetBooleanField(obj, ids[next++]) ? 1 : 0; }
  void operator()(const char*, const char*, JavaStringHolder& v) {
    jobject value = env->GetObjectField(obj, ids[next++]);
    v = JavaStringHolder(static_cast<jstring>(value));
    if (value != nullptr) env->DeleteLocalRef(value);
  }
  void operator()(const char*, const char*, JavaByteArrayHolder& v) {
    jobject value = env->GetObjectField(obj, ids[next++]);
    v = JavaByteArrayHolder(static_cast<jbyteArray>(value));
    if (value != nullptr) env->DeleteLocalRef(value);
  }
  void operator()(const char*, const char*, JavaIntArrayHolder& v) {
    jobject value = env->GetObjectField(obj, ids[next++]);
    v = JavaIntArrayHolder(static_cast<jintArray>(value));
    if (value != nullptr) env->DeleteLocalRef(value);
  }
  // Float and double arrays are read whole at once.
  void operator()(const char*, const char*, JavaFloatArrayHolder& v) {
    jobject value = env->GetObjectField(obj, ids[next++]);
    v = JavaFloatArrayHolder(static_cast<jfloatArray>(value));
    if (value != nullptr) env->DeleteLocalRef(value);
    v.elements();
  }
  void operator()(const char*, const char*, JavaDoubleArrayHolder& v) {
    jobject value = env->GetObjectField(obj, ids[next++]);
    v = JavaDoubleArrayHolder(static_cast<jdoubleArray>(value));
    if (value != nullptr) env->DeleteLocalRef(value);
    v.elements();
  }
  void operator()(const char*, const char*, JavaObjectArrayHolder& v) {
    jobject value = env->GetObjectField(obj, ids[next++]);
    v = JavaObjectArrayHolder(static_cast<jobjectArray>(value));
    if (value != nullptr) env->DeleteLocalRef(value);
  }
  void operator()(const char*, const char*, GlobalRefHolder& v) {
    jobject value = env->GetObjectField(obj, ids[next++]);
    v = GlobalRefHolder(value);
    if (value != nullptr) env->DeleteLocalRef(value);
  }
  void operator()(const char*, const char*, LocalRefHolder& v) {
    v = LocalRefHolder(env->GetObjectField(obj, ids[next++]));
  }
  void operator()(const char*, const char*, IgnoredObjectField&) {
    jobject value = env->GetObjectField(obj, ids[next++]);
    if (value != nullptr) env->DeleteLocalRef(value);
  }
  template <class P, class = std::enable_if_t<kIsProxy<P>>>
  void operator()(const char*, const char*, P& v) {
    jobject value = env->GetObjectField(obj, ids[next++]);
    v.attach(value);
    if (value != nullptr) env->DeleteLocalRef(value);
    v.readAll();
  }
};

struct FieldWriter {
  JNIEnv* env;
  jobject obj;
  const jfieldID* ids;
  size_t next = 0;

  void operator()(const char*, const char*, const int32_t& v) { env->SetIntField(obj, ids[next++], v); }
  void operator()(const char*, const char*, const int64_t& v) { env->SetLongField(obj, ids[next++], v); }
  void operator()(const char*, const char*, const float& v) { env->SetFloatField(obj, ids[next++], v); }
  void operator()(const char*, const char*, const double& v) { env->SetDoubleField(obj, ids[next++], v); }
  void operator()(const char*, const char*, const uint8_t& v) {
    env->SetBooleanField(obj, ids[next++], v != 0 ? JNI_TRUE : JNI_FALSE);
  }
  void operator()(const char*, const char*, const JavaStringHolder& v) {
    env->SetObjectField(obj, ids[next++], v.get());
  }
  void operator()(const char*, const char*, const JavaByteArrayHolder& v) {
    env->SetObjectField(obj, ids[next++], v.array());
    if (v.hasElements()) env->SetByteArrayRegion(v.array(), 0, v.length(), v.elements());
  }
  void operator()(const char*, const char*, const JavaIntArrayHolder& v) {
    env->SetObjectField(obj, ids[next++], v.array());
    if (v.hasElements()) env->SetIntArrayRegion(v.array(), 0, v.length(), v.elements());
  }
  void operator()(const char*, const char*, const JavaFloatArrayHolder& v) {
    env->SetObjectField(obj, ids[next++], v.array());
  }
  void operator()(const char*, const char*, const JavaDoubleArrayHolder& v) {
    env->SetObjectField(obj, ids[next++], v.array());
  }
  void operator()(const char*, const char*, const JavaObjectArrayHolder& v) {
    env->SetObjectField(obj, ids[next++], v.array());
  }
  void operator()(const char*, const char*, const GlobalRefHolder& v) {
    env->SetObjectField(obj, ids[next++], v.get());
  }
  void operator()(const char*, const char*, const LocalRefHolder& v) { env->SetObjectField(obj, ids[next++], v.get()); }
  void operator()(const char*, const char*, const IgnoredObjectField&) { ++next; }
  template <class P, class = std::enable_if_t<kIsProxy<P>>>
  void operator()(const char*, const char*, P& v) {
    env->SetObjectField(obj, ids[next++], v.object.get());
    if (!v.isNull()) v.writeAll();
  }
};

}  // namespace

template <class Derived>
bool JavaObjectProxy<Derived>::create() {
  JNIEnv* env = getJniEnv();
  ProxyClass<Derived>& info = ProxyClass<Derived>::instance();
  if (env == nullptr || !info.ensure(env) || info.ctor() == nullptr) return false;
  jobject made = env->NewObject(info.cls(), info.ctor());
  if (checkJavaException(env) || made == nullptr) return false;
  Derived fresh;
  fresh.object = GlobalRefHolder(made);
  env->DeleteLocalRef(made);
  static_cast<Derived&>(*this) = std::move(fresh);
  return !object.isNull();
}

template <class Derived>
void JavaObjectProxy<Derived>::attach(jobject javaObject) {
  Derived fresh;
  fresh.object = GlobalRefHolder(javaObject);
  static_cast<Derived&>(*this) = std::move(fresh);
}

template <class Derived>
void JavaObjectProxy<Derived>::readAll() {
  if (object.isNull()) return;
  JNIEnv* env = getJniEnv();
  ProxyClass<Derived>& info = ProxyClass<Derived>::instance();
  if (env == nullptr || !info.ensure(env)) return;
  // Java may hand over an object of another class (an Object field, a list
  // element): its fields are not this class's, so nothing is read.
  if (env->IsInstanceOf(object.get(), info.cls()) != JNI_TRUE) return;
  FieldReader reader{env, object.get(), info.ids()};
  static_cast<Derived&>(*this).fields(reader);
  fieldsRead = true;
}

template <class Derived>
void JavaObjectProxy<Derived>::writeAll() {
  if (object.isNull()) return;
  JNIEnv* env = getJniEnv();
  ProxyClass<Derived>& info = ProxyClass<Derived>::instance();
  if (env == nullptr || !info.ensure(env)) return;
  if (env->IsInstanceOf(object.get(), info.cls()) != JNI_TRUE) return;
  FieldWriter writer{env, object.get(), info.ids()};
  static_cast<Derived&>(*this).fields(writer);
}

template struct JavaObjectProxy<MapPoiProxy>;
template struct JavaObjectProxy<OrvoAppRequestParamProxy>;
template struct JavaObjectProxy<OrvoAppResourceItemProxy>;
template struct JavaObjectProxy<InitStorageParamProxy>;
template struct JavaObjectProxy<BitmapDescriptorProxy>;
template struct JavaObjectProxy<TextGenerateTextStyleProxy>;
template struct JavaObjectProxy<TextGeneratePOIStyleDescProxy>;
template struct JavaObjectProxy<TextGenerateTextBitmapProxy>;
template struct JavaObjectProxy<TileOverlaySourceProxy>;
template struct JavaObjectProxy<TileProviderInnerProxy>;
template struct JavaObjectProxy<TileProxy>;
template struct JavaObjectProxy<TileReqTaskHandleProxy>;
template struct JavaObjectProxy<TileSourceReqProxy>;
template struct JavaObjectProxy<LatLngProxy>;
template struct JavaObjectProxy<BaseOptionsBinding>;
template struct JavaObjectProxy<PointProxy>;
template struct JavaObjectProxy<AltitudeLatLngProxy>;
template struct JavaObjectProxy<MapRouteOverlayTrafficStateProxy>;
template struct JavaObjectProxy<MapRouteOverlayRoadNameProxy>;
template struct JavaObjectProxy<MapRouteOverlayColorIndexProxy>;
template struct JavaObjectProxy<GLRouteOverlayDataProxy>;
template struct JavaObjectProxy<GLRoutePropertyProxy>;
// The overlay options classes (overlay_option_bindings.h).
template struct JavaObjectProxy<MarkerUpdateFlagsBinding>;
template struct JavaObjectProxy<MarkerOptionsBinding>;
template struct JavaObjectProxy<PolylineUpdateFlagsBinding>;
template struct JavaObjectProxy<PolylineOptionsBinding>;
template struct JavaObjectProxy<ArcOptionsBinding>;
template struct JavaObjectProxy<CircleUpdateFlagsBinding>;
template struct JavaObjectProxy<CircleOptionsBinding>;
template struct JavaObjectProxy<PolygonUpdateFlagsBinding>;
template struct JavaObjectProxy<PolygonOptionsBinding>;
template struct JavaObjectProxy<BaseHoleOptionsBinding>;
template struct JavaObjectProxy<PolygonHoleOptionsBinding>;
template struct JavaObjectProxy<CircleHoleOptionsBinding>;
template struct JavaObjectProxy<GroundOverlayOptionsBinding>;
// The other overlay kinds' classes (overlay_kind_bindings.h).
template struct JavaObjectProxy<HeatMapLayerOptionsBinding>;
template struct JavaObjectProxy<HeatMapItemBinding>;
template struct JavaObjectProxy<HeatMapGridLayerOptionsBinding>;
template struct JavaObjectProxy<ColorLatLngBinding>;
template struct JavaObjectProxy<MultiPointOverlayOptionsBinding>;
template struct JavaObjectProxy<MultiPointItemBinding>;
template struct JavaObjectProxy<MultiPointItemHitTestBinding>;
template struct JavaObjectProxy<NavigateArrowOptionsBinding>;
template struct JavaObjectProxy<GL3DModelOptionsBinding>;
template struct JavaObjectProxy<TileOverlayOptionsBinding>;
template struct JavaObjectProxy<TerrainTileOverlayOptionsBinding>;
template struct JavaObjectProxy<Orvo3DModelTileOptionsBinding>;
template struct JavaObjectProxy<BuildingColorBinding>;
template struct JavaObjectProxy<BuildingMaterialBinding>;
template struct JavaObjectProxy<MVTTileOptionsBinding>;
template struct JavaObjectProxy<GLTFOverlayOptionsBinding>;
template struct JavaObjectProxy<GLTFResourceItermBinding>;
template struct JavaObjectProxy<BuildingTotalOptionsBinding>;
template struct JavaObjectProxy<BuildingOptionsBinding>;
template struct JavaObjectProxy<ContourLineOptionsBinding>;
template struct JavaObjectProxy<ParticleEmissionModuleBinding>;
template struct JavaObjectProxy<ParticleShapeModuleBinding>;
template struct JavaObjectProxy<VelocityGenerateBinding>;
template struct JavaObjectProxy<ColorGenerateBinding>;
template struct JavaObjectProxy<RotationOverLifeBinding>;
template struct JavaObjectProxy<SizeOverLifeBinding>;
template struct JavaObjectProxy<ParticleOverLifeModuleBinding>;
template struct JavaObjectProxy<SinglePointParticleShapeBinding>;
template struct JavaObjectProxy<RectParticleShapeBinding>;
template struct JavaObjectProxy<RandomVelocityBinding>;
template struct JavaObjectProxy<RandomColorBinding>;
template struct JavaObjectProxy<ConstantRotationOverLifeBinding>;
template struct JavaObjectProxy<CurveSizeOverLifeBinding>;
template struct JavaObjectProxy<ParticleOverlayOptionsBinding>;
// The animations and the call-back records (animation_bindings.h).
template struct JavaObjectProxy<AnimationBinding>;
template struct JavaObjectProxy<AnimationUpdateFlagsBinding>;
template struct JavaObjectProxy<AlphaAnimationBinding>;
template struct JavaObjectProxy<RotateAnimationBinding>;
template struct JavaObjectProxy<ScaleAnimationBinding>;
template struct JavaObjectProxy<TranslateAnimationBinding>;
template struct JavaObjectProxy<AnimationSetBinding>;
template struct JavaObjectProxy<ImageOptionsBinding>;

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
