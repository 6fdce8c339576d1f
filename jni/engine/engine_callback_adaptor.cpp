#include "jni/engine/engine_callback_adaptor.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <utility>

#include "app/resource_request.h"
#include "jni/engine/resource_inflate.h"
#include "jni/engine/resource_natives.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {

namespace {

// The classes, methods and fields the adaptor uses, looked up once. An id
// that the VM does not know stays null and its operation does nothing.
struct AdaptorIds {
  jclass engineClass = nullptr;
  jmethodID cancelRequireMapData = nullptr;
  jmethodID requireCharBitmap = nullptr;
  jmethodID requireCharsWidths = nullptr;
  jmethodID requireMapResource = nullptr;
  jmethodID onMapRender = nullptr;
  jmethodID onIndoorBuildingActivity = nullptr;
  jmethodID onMapPoiClick = nullptr;
  jmethodID onMapBlandClick = nullptr;
  jmethodID onAppResourceRequest = nullptr;
  jmethodID getTerrainTileProvider = nullptr;
  jmethodID getStorageInitParam = nullptr;
  jmethodID getDefaultTerrainImage = nullptr;
  jmethodID getSkyBoxImages = nullptr;
  jmethodID generateRequestId = nullptr;

  jclass poiClass = nullptr;
  jmethodID poiInit = nullptr;
  jfieldID poiName = nullptr, poiId = nullptr, poiMainKey = nullptr, poiSubKey = nullptr, poiType = nullptr,
           poiSubType = nullptr, poiIsFocus = nullptr, poiTimestamp = nullptr, poiExtendInfo = nullptr,
           poiScreenX = nullptr, poiScreenY = nullptr, poiLongitude = nullptr, poiLatitude = nullptr, poiZ = nullptr,
           poiIconXMin = nullptr, poiIconXMax = nullptr, poiIconYMin = nullptr, poiIconYMax = nullptr;

  jclass requestClass = nullptr;
  jmethodID requestInit = nullptr;
  jmethodID requestGenerateCallback = nullptr;
  jfieldID requestUrl = nullptr, requestResourceType = nullptr, requestContextId = nullptr,
           requestExpectWidth = nullptr, requestExpectHeight = nullptr;

  jclass storageClass = nullptr;
  jmethodID storageVersion = nullptr, storageMaxFileSize = nullptr, storageMaxFileCount = nullptr,
            storagePath = nullptr;

  jclass providerClass = nullptr;
  jfieldID providerTileSource = nullptr;
  jclass sourceClass = nullptr;
  jfieldID sourceId = nullptr, sourceType = nullptr, sourceUrl = nullptr, sourceAttribute = nullptr,
           sourceMinZoom = nullptr, sourceMaxZoom = nullptr, sourceCacheEnabled = nullptr;

  jclass descriptorClass = nullptr;
  jfieldID descriptorBitmap = nullptr, descriptorId = nullptr;

  jclass listClass = nullptr;
  jmethodID listSize = nullptr, listGet = nullptr;

  // Whether every id of a class was found; a class is used only whole.
  bool listComplete = false;
  bool poiComplete = false;
  bool requestComplete = false;
  bool storageComplete = false;
  bool sourcesComplete = false;
  bool descriptorComplete = false;
};

std::atomic<jclass> g_adaptorEngineClass{nullptr};
std::atomic<jclass> g_adaptorPoiClass{nullptr};
std::atomic<jclass> g_adaptorRequestClass{nullptr};
std::atomic<jclass> g_adaptorStorageClass{nullptr};
std::atomic<jclass> g_adaptorProviderClass{nullptr};
std::atomic<jclass> g_adaptorSourceClass{nullptr};
std::atomic<jclass> g_adaptorDescriptorClass{nullptr};
std::atomic<jclass> g_adaptorListClass{nullptr};
std::atomic<const AdaptorIds*> g_adaptorIds{nullptr};
std::mutex g_adaptorIdsMutex;

jmethodID AdaptorMethod(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  if (cls == nullptr) return nullptr;
  jmethodID id = env->GetMethodID(cls, name, signature);
  return checkJavaException(env) ? nullptr : id;
}

jfieldID AdaptorField(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  if (cls == nullptr) return nullptr;
  jfieldID id = env->GetFieldID(cls, name, signature);
  return checkJavaException(env) ? nullptr : id;
}

constexpr char kAdaptorStringSig[] = "Ljava/lang/String;";

const AdaptorIds* AdaptorIdsOf(JNIEnv* env) {
  if (const AdaptorIds* known = g_adaptorIds.load(std::memory_order_acquire)) return known;
  std::lock_guard<std::mutex> lock(g_adaptorIdsMutex);
  if (const AdaptorIds* known = g_adaptorIds.load(std::memory_order_acquire)) return known;
  jclass engine = findSdkClass(env, &g_adaptorEngineClass, kMapEngineClass);
  if (engine == nullptr) return nullptr;
  static AdaptorIds ids;  // written once, under the mutex
  AdaptorIds& m = ids;
  m.engineClass = engine;
  m.cancelRequireMapData = AdaptorMethod(env, engine, "cancelRequireMapData", "(Ljava/lang/Object;)V");
  m.requireCharBitmap = AdaptorMethod(env, engine, "requireCharBitmap", "(III)[B");
  m.requireCharsWidths = AdaptorMethod(env, engine, "requireCharsWidths", "(I[III)[B");
  m.requireMapResource = AdaptorMethod(env, engine, "requireMapResource", "(ILjava/lang/String;)[B");
  m.onMapRender = AdaptorMethod(env, engine, "onMapRender", "(II)V");
  m.onIndoorBuildingActivity = AdaptorMethod(env, engine, "OnIndoorBuildingActivity", "(I[B)V");
  m.onMapPoiClick = AdaptorMethod(env, engine, "onMapPOIClick", "(Lcom/tessarin/base/qx/tarn/MapPoi;)V");
  m.onMapBlandClick = AdaptorMethod(env, engine, "onMapBlandClick", "(DD)V");
  m.onAppResourceRequest =
      AdaptorMethod(env, engine, "onOrvoAppResourceRequest", "(Lcom/tessarin/base/qx/tarn/OrvoAppRequestParam;)V");
  m.getTerrainTileProvider =
      AdaptorMethod(env, engine, "getTerrainTileProvider", "()Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;");
  m.getStorageInitParam =
      AdaptorMethod(env, engine, "getStorageInitParam", "()Lcom/tessarin/base/qx/tarn/bean/InitStorageParam;");
  m.getDefaultTerrainImage =
      AdaptorMethod(env, engine, "getDefaultTerrainImage", "()Lcom/orvo/api/maps/model/BitmapDescriptor;");
  m.getSkyBoxImages = AdaptorMethod(env, engine, "getSkyBoxImages", "()Ljava/util/List;");
  m.generateRequestId = AdaptorMethod(env, engine, "generateRequestId", "()I");

  m.poiClass = findSdkClass(env, &g_adaptorPoiClass, "com/tessarin/base/qx/tarn/MapPoi");
  m.poiInit = AdaptorMethod(env, m.poiClass, "<init>", "()V");
  m.poiName = AdaptorField(env, m.poiClass, "name", kAdaptorStringSig);
  m.poiId = AdaptorField(env, m.poiClass, "poiid", kAdaptorStringSig);
  m.poiMainKey = AdaptorField(env, m.poiClass, "mainKey", "J");
  m.poiSubKey = AdaptorField(env, m.poiClass, "subKey", "J");
  m.poiType = AdaptorField(env, m.poiClass, "poiType", "J");
  m.poiSubType = AdaptorField(env, m.poiClass, "subType", "J");
  m.poiIsFocus = AdaptorField(env, m.poiClass, "isFocus", "Z");
  m.poiTimestamp = AdaptorField(env, m.poiClass, "timestamp", "J");
  m.poiExtendInfo = AdaptorField(env, m.poiClass, "extendInfo", kAdaptorStringSig);
  m.poiScreenX = AdaptorField(env, m.poiClass, "screenX", "F");
  m.poiScreenY = AdaptorField(env, m.poiClass, "screenY", "F");
  m.poiLongitude = AdaptorField(env, m.poiClass, "longitude", "D");
  m.poiLatitude = AdaptorField(env, m.poiClass, "latitude", "D");
  m.poiZ = AdaptorField(env, m.poiClass, "z", "D");
  m.poiIconXMin = AdaptorField(env, m.poiClass, "iconXMin", "J");
  m.poiIconXMax = AdaptorField(env, m.poiClass, "iconXMax", "J");
  m.poiIconYMin = AdaptorField(env, m.poiClass, "iconYMin", "J");
  m.poiIconYMax = AdaptorField(env, m.poiClass, "iconYMax", "J");

  m.requestClass = findSdkClass(env, &g_adaptorRequestClass, "com/tessarin/base/qx/tarn/OrvoAppRequestParam");
  m.requestInit = AdaptorMethod(env, m.requestClass, "<init>", "()V");
  m.requestGenerateCallback = AdaptorMethod(env, m.requestClass, "generateCallback", "(J)V");
  m.requestUrl = AdaptorField(env, m.requestClass, "url", kAdaptorStringSig);
  m.requestResourceType = AdaptorField(env, m.requestClass, "resourceType", "I");
  m.requestContextId = AdaptorField(env, m.requestClass, "contextId", "J");
  m.requestExpectWidth = AdaptorField(env, m.requestClass, "expectWidth", "I");
  m.requestExpectHeight = AdaptorField(env, m.requestClass, "expectHeight", "I");

  m.storageClass = findSdkClass(env, &g_adaptorStorageClass, "com/tessarin/base/qx/tarn/bean/InitStorageParam");
  m.storageVersion = AdaptorMethod(env, m.storageClass, "getVersion", "()I");
  m.storageMaxFileSize = AdaptorMethod(env, m.storageClass, "getMaxFileSize", "()J");
  m.storageMaxFileCount = AdaptorMethod(env, m.storageClass, "getMaxFileCount", "()I");
  m.storagePath = AdaptorMethod(env, m.storageClass, "getPath", "()Ljava/lang/String;");

  m.providerClass = findSdkClass(env, &g_adaptorProviderClass, kTileProviderClass);
  m.providerTileSource = AdaptorField(env, m.providerClass, "mTileSource", "Ljava/util/List;");
  m.sourceClass = findSdkClass(env, &g_adaptorSourceClass, "com/orvo/api/maps/model/TileOverlaySource");
  m.sourceId = AdaptorField(env, m.sourceClass, "id", "I");
  m.sourceType = AdaptorField(env, m.sourceClass, "type", "I");
  m.sourceUrl = AdaptorField(env, m.sourceClass, "url", kAdaptorStringSig);
  m.sourceAttribute = AdaptorField(env, m.sourceClass, "attribute", kAdaptorStringSig);
  m.sourceMinZoom = AdaptorField(env, m.sourceClass, "minZoom", "I");
  m.sourceMaxZoom = AdaptorField(env, m.sourceClass, "maxZoom", "I");
  m.sourceCacheEnabled = AdaptorField(env, m.sourceClass, "cacheEnabled", "Z");

  m.descriptorClass = findSdkClass(env, &g_adaptorDescriptorClass, "com/orvo/api/maps/model/BitmapDescriptor");
  m.descriptorBitmap = AdaptorField(env, m.descriptorClass, "mBitmap", "Ljava/lang/Object;");
  m.descriptorId = AdaptorField(env, m.descriptorClass, "mId", kAdaptorStringSig);

  m.listClass = findSdkClass(env, &g_adaptorListClass, "java/util/List");
  m.listSize = AdaptorMethod(env, m.listClass, "size", "()I");
  m.listGet = AdaptorMethod(env, m.listClass, "get", "(I)Ljava/lang/Object;");

  m.listComplete = m.listSize != nullptr && m.listGet != nullptr;
  m.poiComplete = m.poiInit && m.poiName && m.poiId && m.poiMainKey && m.poiSubKey && m.poiType && m.poiSubType &&
                  m.poiIsFocus && m.poiTimestamp && m.poiExtendInfo && m.poiScreenX && m.poiScreenY && m.poiLongitude &&
                  m.poiLatitude && m.poiZ && m.poiIconXMin && m.poiIconXMax && m.poiIconYMin && m.poiIconYMax;
  m.requestComplete = m.requestInit && m.requestGenerateCallback && m.requestUrl && m.requestResourceType &&
                      m.requestContextId && m.requestExpectWidth && m.requestExpectHeight;
  m.storageComplete = m.storageVersion && m.storageMaxFileSize && m.storageMaxFileCount && m.storagePath;
  m.sourcesComplete = m.providerTileSource && m.sourceId && m.sourceType && m.sourceMinZoom && m.sourceMaxZoom &&
                      m.sourceCacheEnabled && m.listComplete;
  m.descriptorComplete = m.descriptorBitmap != nullptr;
  g_adaptorIds.store(&ids, std::memory_order_release);
  return &ids;
}

// A local reference deleted when the scope ends.
class AdaptorLocal {
 public:
  AdaptorLocal(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
  ~AdaptorLocal() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  AdaptorLocal(const AdaptorLocal&) = delete;
  AdaptorLocal& operator=(const AdaptorLocal&) = delete;
  jobject get() const { return ref_; }
  template <class T>
  T as() const {
    return static_cast<T>(ref_);
  }

 private:
  JNIEnv* env_;
  jobject ref_;
};

// One call of the adaptor into Java: the gate's read side, the Java object
// and the thread's environment with the ids; `ready` false means that the
// operation gives its empty result.
class AdaptorCall {
 public:
  explicit AdaptorCall(const CallbackGate& gate) : scope_(gate.enter()) {
    if (scope_.object() == nullptr) return;
    env_ = getJniEnv();
    if (env_ != nullptr) ids_ = AdaptorIdsOf(env_);
  }
  bool ready() const { return ids_ != nullptr; }
  JNIEnv* env() const { return env_; }
  const AdaptorIds& ids() const { return *ids_; }
  jobject target() const { return scope_.object(); }

 private:
  CallbackGate::Scope scope_;
  JNIEnv* env_ = nullptr;
  const AdaptorIds* ids_ = nullptr;
};

// The bytes of a Java byte array (empty for null); the array is the
// caller's.
std::vector<uint8_t> AdaptorBytes(JNIEnv* env, jbyteArray array) {
  std::vector<uint8_t> bytes;
  if (array == nullptr) return bytes;
  const jsize length = env->GetArrayLength(array);
  if (length <= 0) return bytes;
  bytes.resize(static_cast<size_t>(length));
  env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
  if (checkJavaException(env)) bytes.clear();
  return bytes;
}

// The resource of slots 6 and 25: null (false) for a null or empty name or
// without the Java object; else the bytes Java gives.
bool AdaptorFetchResource(const CallbackGate& gate, int32_t integer, const char* name, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (name == nullptr || name[0] == '\0') return false;
  AdaptorCall call(gate);
  if (!call.ready() || call.ids().requireMapResource == nullptr) return false;
  JNIEnv* env = call.env();
  AdaptorLocal text(env, newJavaString(env, name, strlen(name)));
  if (checkJavaException(env) || text.get() == nullptr) return false;
  AdaptorLocal array(env, env->CallObjectMethod(call.target(), call.ids().requireMapResource, integer, text.get()));
  if (checkJavaException(env)) return false;
  *bytes = AdaptorBytes(env, array.as<jbyteArray>());
  return true;
}

void AdaptorAppendU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

void AdaptorAppendText(std::vector<uint8_t>* out, const std::string& text) {
  const size_t length = utf8PrefixLength(text, kIndoorTextMaxBytes);
  out->push_back(static_cast<uint8_t>(length));
  out->insert(out->end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

// The bitmap of a BitmapDescriptor as an image (empty without one).
std::shared_ptr<SharedImage> AdaptorImage(JNIEnv* env, const AdaptorIds& ids, jobject descriptor) {
  if (descriptor == nullptr || !ids.descriptorComplete || !env->IsInstanceOf(descriptor, ids.descriptorClass)) {
    return std::make_shared<SharedImage>();
  }
  AdaptorLocal bitmap(env, env->GetObjectField(descriptor, ids.descriptorBitmap));
  return importBitmap(bitmap.get());
}

}  // namespace

size_t utf8PrefixLength(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  size_t length = maxBytes;
  // Step back over continuation bytes to the start of the character that
  // does not fit.
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

int32_t clampTileSourceZoom(int32_t zoom) {
  const double clamped = std::min(static_cast<double>(kTileSourceMaxZoom),
                                  std::max(static_cast<double>(kTileSourceMinZoom), static_cast<double>(zoom)));
  return static_cast<int32_t>(clamped);
}

std::vector<uint8_t> serializeIndoorActivity(const IndoorActivityInfo& info) {
  std::vector<uint8_t> out;
  AdaptorAppendText(&out, info.name);
  AdaptorAppendText(&out, info.secondName);
  AdaptorAppendText(&out, info.floorName);
  AdaptorAppendU32(&out, static_cast<uint32_t>(info.floorIndex));
  AdaptorAppendText(&out, info.poiId);
  AdaptorAppendText(&out, info.furtherText);
  AdaptorAppendU32(&out, static_cast<uint32_t>(info.floorIndexes.size()));
  static const std::string kNone;
  for (size_t i = 0; i < info.floorIndexes.size(); ++i) {
    AdaptorAppendU32(&out, static_cast<uint32_t>(info.floorIndexes[i]));
    AdaptorAppendText(&out, i < info.floorNames.size() ? info.floorNames[i] : kNone);
    AdaptorAppendText(&out, i < info.thirdList.size() ? info.thirdList[i] : kNone);
  }
  AdaptorAppendU32(&out, static_cast<uint32_t>(info.parkingFloors.size()));
  for (int32_t floor : info.parkingFloors) AdaptorAppendU32(&out, static_cast<uint32_t>(floor));
  return out;
}

// The listener through which the engine container's resource requests reach
// Java. It shares the adaptor's gate, so that a request that arrives after
// the map went finds no Java object and is ended as failed.
class OrvoEngineCallbackAdaptor::ResourceListener : public orvo_app::IResourceRequestListener {
 public:
  explicit ResourceListener(std::shared_ptr<CallbackGate> gate) : gate_(std::move(gate)) {}

  void requireMapResource(const orvo_app::MapResourceRequestRecord& record,
                          const orvo_app::ResourceCallbackPeer& peer) override {
    const int64_t id = resourceCallbackRegistry().add(std::make_shared<orvo_app::ResourceCallbackPeer>(peer));
    if (!deliver(record, id)) {
      // Java never heard of the request: end it here, once.
      if (std::shared_ptr<orvo_app::ResourceCallbackPeer> waiting = resourceCallbackRegistry().remove(id)) {
        waiting->onHostFailed("the map has no Java host");
      }
    }
  }

 private:
  bool deliver(const orvo_app::MapResourceRequestRecord& record, int64_t id) {
    JNIEnv* env = getJniEnv();
    if (env == nullptr) return false;
    const AdaptorIds* ids = AdaptorIdsOf(env);
    if (ids == nullptr || !ids->requestComplete) return false;
    // The request object is made, and given its callback, before the gate.
    AdaptorLocal param(env, env->NewObject(ids->requestClass, ids->requestInit));
    if (checkJavaException(env) || param.get() == nullptr) return false;
    AdaptorLocal url(env, newJavaString(env, record.uri.data(), record.uri.size()));
    if (checkJavaException(env)) return false;
    env->SetObjectField(param.get(), ids->requestUrl, url.get());
    env->SetIntField(param.get(), ids->requestResourceType, record.resourceType);
    env->SetLongField(param.get(), ids->requestContextId, record.reserved);
    env->SetIntField(param.get(), ids->requestExpectWidth, static_cast<jint>(record.width));
    env->SetIntField(param.get(), ids->requestExpectHeight, static_cast<jint>(record.height));
    env->CallVoidMethod(param.get(), ids->requestGenerateCallback, static_cast<jlong>(id));
    if (checkJavaException(env)) return false;
    AdaptorCall call(*gate_);
    if (!call.ready() || ids->onAppResourceRequest == nullptr) return false;
    env->CallVoidMethod(call.target(), ids->onAppResourceRequest, param.get());
    return !checkJavaException(env);
  }

  std::shared_ptr<CallbackGate> gate_;
};

OrvoEngineCallbackAdaptor::OrvoEngineCallbackAdaptor(OrvoEngineHandle* handle)
    : handle_(handle), gate_(std::make_shared<CallbackGate>()), listener_(std::make_shared<ResourceListener>(gate_)) {}

OrvoEngineCallbackAdaptor::~OrvoEngineCallbackAdaptor() {
  // The destroy native clears the Java object first; a reference still held
  // here is dropped so that it does not leak.
  if (hasJavaCallback()) {
    if (JNIEnv* env = getJniEnv()) clearJavaCallback(env);
  }
}

void OrvoEngineCallbackAdaptor::setJavaCallback(JNIEnv* env, jobject callback) {
  if (env == nullptr) return;
  gate_->replace([&](jobject held) -> jobject {
    if (held != nullptr) env->DeleteGlobalRef(held);
    return callback != nullptr ? env->NewGlobalRef(callback) : nullptr;
  });
}

void OrvoEngineCallbackAdaptor::clearJavaCallback(JNIEnv* env) {
  if (env == nullptr) return;
  gate_->replace([&](jobject held) -> jobject {
    if (held != nullptr) env->DeleteGlobalRef(held);
    return nullptr;
  });
}

bool OrvoEngineCallbackAdaptor::hasJavaCallback() const { return gate_->enter().object() != nullptr; }

void OrvoEngineCallbackAdaptor::cancelRequireMapData(int32_t /*engineId*/, const char* key) {
  if (key == nullptr) return;
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().cancelRequireMapData == nullptr) return;
  JNIEnv* env = call.env();
  AdaptorLocal text(env, newJavaString(env, key, strlen(key)));
  if (checkJavaException(env)) return;
  env->CallVoidMethod(call.target(), call.ids().cancelRequireMapData, text.get());
  checkJavaException(env);
}

bool OrvoEngineCallbackAdaptor::requireCharBitmap(int32_t engineId, const uint16_t* chars, int32_t count,
                                                  int32_t fontSize, std::vector<uint8_t>* out) {
  if (chars == nullptr || count < 1 || out == nullptr) return false;
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().requireCharBitmap == nullptr) return false;
  JNIEnv* env = call.env();
  AdaptorLocal array(env, env->CallObjectMethod(call.target(), call.ids().requireCharBitmap, engineId,
                                                static_cast<jint>(chars[0] & 0xFFFF), fontSize));
  if (checkJavaException(env)) return false;
  std::vector<uint8_t> bytes = AdaptorBytes(env, array.as<jbyteArray>());
  if (bytes.empty()) return false;
  *out = std::move(bytes);
  return true;
}

bool OrvoEngineCallbackAdaptor::requireCharsWidths(int32_t engineId, const uint16_t* chars, int32_t count,
                                                   int32_t fontSize, std::vector<uint8_t>* widths) {
  if (chars == nullptr || count < 0) return false;
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().requireCharsWidths == nullptr) return false;
  JNIEnv* env = call.env();
  std::vector<int32_t> units(chars, chars + count);
  AdaptorLocal characters(env, env->NewIntArray(count));
  if (checkJavaException(env) || characters.get() == nullptr) return false;
  if (count > 0) env->SetIntArrayRegion(characters.as<jintArray>(), 0, count, units.data());
  AdaptorLocal array(env, env->CallObjectMethod(call.target(), call.ids().requireCharsWidths, engineId,
                                                characters.get(), count, fontSize));
  checkJavaException(env);
  const std::vector<uint8_t> bytes = AdaptorBytes(env, array.as<jbyteArray>());
  if (widths == nullptr) return true;
  widths->assign(static_cast<size_t>(count), kDefaultCharWidth);
  // A longer answer does not say which width belongs to which character.
  if (!bytes.empty() && bytes.size() <= widths->size()) std::copy(bytes.begin(), bytes.end(), widths->begin());
  return true;
}

bool OrvoEngineCallbackAdaptor::requireMapResource(int32_t engineId, const MapResourceRequest& request,
                                                   std::vector<uint8_t>* out) {
  if (request.variant != 0) return false;
  std::vector<uint8_t> bytes;
  if (!AdaptorFetchResource(*gate_, engineId, request.name, &bytes) || bytes.empty()) return false;
  if (out != nullptr) *out = std::move(bytes);
  return true;
}

void OrvoEngineCallbackAdaptor::onMapRender(int32_t engineId, int32_t stage) {
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().onMapRender == nullptr) return;
  call.env()->CallVoidMethod(call.target(), call.ids().onMapRender, engineId, stage);
  checkJavaException(call.env());
}

void OrvoEngineCallbackAdaptor::OnIndoorBuildingActivity(int32_t engineId, const IndoorActivityEvent& event) {
  if (event.kind != kIndoorActivityBuilding) return;
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().onIndoorBuildingActivity == nullptr) return;
  JNIEnv* env = call.env();
  std::vector<uint8_t> bytes;
  if (event.info != nullptr) bytes = serializeIndoorActivity(*event.info);
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<jsize>::max())) return;
  const jsize length = static_cast<jsize>(bytes.size());
  AdaptorLocal array(env, env->NewByteArray(length));
  if (checkJavaException(env) || array.get() == nullptr) return;
  if (length > 0) {
    env->SetByteArrayRegion(array.as<jbyteArray>(), 0, length, reinterpret_cast<const jbyte*>(bytes.data()));
  }
  env->CallVoidMethod(call.target(), call.ids().onIndoorBuildingActivity, engineId, array.get());
  checkJavaException(env);
}

void OrvoEngineCallbackAdaptor::onMapPOIClick(int32_t /*engineId*/, const std::vector<ClickedPoiInfo>& pois) {
  if (pois.empty()) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  const AdaptorIds* ids = AdaptorIdsOf(env);
  if (ids == nullptr || !ids->poiComplete) return;
  // The MapPoi is made before the gate, as the resource request is.
  AdaptorLocal poi(env, env->NewObject(ids->poiClass, ids->poiInit));
  if (checkJavaException(env) || poi.get() == nullptr) return;
  const ClickedPoiInfo& first = pois.front();
  AdaptorLocal name(env, newJavaString(env, first.name.data(), first.name.size()));
  AdaptorLocal poiid(env, newJavaString(env, first.poiid.data(), first.poiid.size()));
  AdaptorLocal extendInfo(env, newJavaString(env, first.extendInfo.data(), first.extendInfo.size()));
  if (checkJavaException(env)) return;
  env->SetObjectField(poi.get(), ids->poiName, name.get());
  env->SetObjectField(poi.get(), ids->poiId, poiid.get());
  env->SetObjectField(poi.get(), ids->poiExtendInfo, extendInfo.get());
  env->SetLongField(poi.get(), ids->poiMainKey, first.mainKey);
  env->SetLongField(poi.get(), ids->poiSubKey, first.subKey);
  env->SetLongField(poi.get(), ids->poiType, first.poiType);
  env->SetLongField(poi.get(), ids->poiSubType, first.subType);
  env->SetLongField(poi.get(), ids->poiTimestamp, first.timestamp);
  env->SetLongField(poi.get(), ids->poiIconXMin, first.iconXMin);
  env->SetLongField(poi.get(), ids->poiIconXMax, first.iconXMax);
  env->SetLongField(poi.get(), ids->poiIconYMin, first.iconYMin);
  env->SetLongField(poi.get(), ids->poiIconYMax, first.iconYMax);
  env->SetBooleanField(poi.get(), ids->poiIsFocus, first.isFocus != 0 ? JNI_TRUE : JNI_FALSE);
  env->SetFloatField(poi.get(), ids->poiScreenX, first.screenX);
  env->SetFloatField(poi.get(), ids->poiScreenY, first.screenY);
  env->SetDoubleField(poi.get(), ids->poiLongitude, first.longitude);
  env->SetDoubleField(poi.get(), ids->poiLatitude, first.latitude);
  env->SetDoubleField(poi.get(), ids->poiZ, 0.0);
  AdaptorCall call(*gate_);
  if (!call.ready() || ids->onMapPoiClick == nullptr) return;
  env->CallVoidMethod(call.target(), ids->onMapPoiClick, poi.get());
  checkJavaException(env);
}

void OrvoEngineCallbackAdaptor::onMapBlandClick(int32_t /*engineId*/, double x, double y) {
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().onMapBlandClick == nullptr) return;
  call.env()->CallVoidMethod(call.target(), call.ids().onMapBlandClick, x, y);
  checkJavaException(call.env());
}

uint8_t* OrvoEngineCallbackAdaptor::requireMapResourceSync(int32_t requestId, const char* path, int32_t* outLength) {
  if (outLength != nullptr) *outLength = 0;
  std::vector<uint8_t> fetched;
  if (!AdaptorFetchResource(*gate_, requestId, path, &fetched) || fetched.empty()) return nullptr;
  if (fetched.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  std::vector<uint8_t> inflated;
  const std::vector<uint8_t>& result =
      inflateResource(fetched.data(), fetched.size(), resourceInflateLimit(), &inflated) &&
              inflated.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max())
          ? inflated
          : fetched;
  auto* buffer = static_cast<uint8_t*>(malloc(std::max<size_t>(result.size(), 1)));
  if (buffer == nullptr) {
    if (outLength != nullptr) *outLength = static_cast<int32_t>(fetched.size());
    return nullptr;
  }
  memcpy(buffer, result.data(), result.size());
  if (outLength != nullptr) *outLength = static_cast<int32_t>(result.size());
  return buffer;
}

int32_t OrvoEngineCallbackAdaptor::generateRequestId() {
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().generateRequestId == nullptr) return 0;
  const jint id = call.env()->CallIntMethod(call.target(), call.ids().generateRequestId);
  if (checkJavaException(call.env())) return 0;
  return id;
}

std::shared_ptr<orvo_app::IResourceRequestListener> OrvoEngineCallbackAdaptor::getResourceListener() {
  return listener_;
}

std::shared_ptr<JavaTileProvider> OrvoEngineCallbackAdaptor::terrainTileProvider() {
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().getTerrainTileProvider == nullptr) return nullptr;
  JNIEnv* env = call.env();
  AdaptorLocal provider(env, env->CallObjectMethod(call.target(), call.ids().getTerrainTileProvider));
  if (checkJavaException(env) || provider.get() == nullptr) return nullptr;
  return std::make_shared<JavaTileProvider>(GlobalRefHolder(provider.get()));
}

StorageInitInfo OrvoEngineCallbackAdaptor::storageInitParam() {
  StorageInitInfo info;
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().getStorageInitParam == nullptr) return info;
  JNIEnv* env = call.env();
  const AdaptorIds& ids = call.ids();
  AdaptorLocal param(env, env->CallObjectMethod(call.target(), ids.getStorageInitParam));
  if (checkJavaException(env) || param.get() == nullptr || !ids.storageComplete) return info;
  const jint version = env->CallIntMethod(param.get(), ids.storageVersion);
  checkJavaException(env);
  const jlong maxFileSize = env->CallLongMethod(param.get(), ids.storageMaxFileSize);
  checkJavaException(env);
  const jint maxFileCount = env->CallIntMethod(param.get(), ids.storageMaxFileCount);
  checkJavaException(env);
  AdaptorLocal path(env, env->CallObjectMethod(param.get(), ids.storagePath));
  checkJavaException(env);
  info.version = static_cast<int16_t>(version);
  info.maxFileSize = maxFileSize;
  info.maxFileCount = static_cast<int16_t>(maxFileCount);
  info.path = javaStringText(env, path.as<jstring>());
  return info;
}

std::shared_ptr<TileSourceList> OrvoEngineCallbackAdaptor::tileSources() {
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().getTerrainTileProvider == nullptr) return nullptr;
  JNIEnv* env = call.env();
  const AdaptorIds& ids = call.ids();
  if (!ids.sourcesComplete) return nullptr;
  AdaptorLocal provider(env, env->CallObjectMethod(call.target(), ids.getTerrainTileProvider));
  if (checkJavaException(env) || provider.get() == nullptr) return nullptr;
  AdaptorLocal list(env, env->GetObjectField(provider.get(), ids.providerTileSource));
  if (list.get() == nullptr) return nullptr;
  auto size = [&] {
    const jint n = env->CallIntMethod(list.get(), ids.listSize);
    return checkJavaException(env) ? 0 : n;
  };
  if (size() <= 0) return nullptr;
  auto sources = std::make_shared<TileSourceList>();
  // The size is asked again before every step: the list may change.
  for (jint i = 0; i < size(); ++i) {
    AdaptorLocal source(env, env->CallObjectMethod(list.get(), ids.listGet, i));
    if (checkJavaException(env) || source.get() == nullptr || !env->IsInstanceOf(source.get(), ids.sourceClass)) {
      continue;
    }
    auto info = std::make_shared<TileSourceInfo>();
    info->type = env->GetIntField(source.get(), ids.sourceType);
    info->id = env->GetIntField(source.get(), ids.sourceId);
    info->cacheMode =
        env->GetBooleanField(source.get(), ids.sourceCacheEnabled) ? kTileCacheEnabled : kTileCacheDisabled;
    info->minZoom = clampTileSourceZoom(env->GetIntField(source.get(), ids.sourceMinZoom));
    info->maxZoom = clampTileSourceZoom(env->GetIntField(source.get(), ids.sourceMaxZoom));
    sources->push_back(std::move(info));
  }
  return sources;
}

std::shared_ptr<GLTileProvider> OrvoEngineCallbackAdaptor::getTerrainTileProvider() {
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().getTerrainTileProvider == nullptr) return nullptr;
  JNIEnv* env = call.env();
  const AdaptorIds& ids = call.ids();
  AdaptorLocal provider(env, env->CallObjectMethod(call.target(), ids.getTerrainTileProvider));
  if (checkJavaException(env) || provider.get() == nullptr) return nullptr;
  GlobalRefHolder sources;
  if (ids.sourcesComplete) {
    AdaptorLocal list(env, env->GetObjectField(provider.get(), ids.providerTileSource));
    sources = GlobalRefHolder(list.get());
  }
  return std::make_shared<JavaTileProviderAdaptor>(GlobalRefHolder(provider.get()), std::move(sources));
}

bool OrvoEngineCallbackAdaptor::getStorageInitParam(OrvoStorageInitParam* out) {
  if (out == nullptr) return false;
  StorageInitInfo info = storageInitParam();
  if (info.path.empty()) return false;
  out->version = info.version;
  out->maxFileCount = info.maxFileCount;
  out->maxFileSize = info.maxFileSize;
  out->path = std::move(info.path);
  return true;
}

std::vector<OrvoTileProviderEntry> OrvoEngineCallbackAdaptor::getTileProviderList() {
  std::vector<OrvoTileProviderEntry> entries;
  const std::shared_ptr<TileSourceList> sources = tileSources();
  if (sources == nullptr) return entries;
  for (const std::shared_ptr<TileSourceInfo>& source : *sources) {
    OrvoTileProviderEntry entry;
    entry.kind = source->type;
    entry.id = source->id;
    entry.flags = source->cacheMode;
    entry.minZoom = source->minZoom;
    entry.maxZoom = source->maxZoom;
    entries.push_back(entry);
  }
  return entries;
}

std::shared_ptr<SharedImage> OrvoEngineCallbackAdaptor::defaultTerrainImage() {
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().getDefaultTerrainImage == nullptr) return std::make_shared<SharedImage>();
  JNIEnv* env = call.env();
  AdaptorLocal descriptor(env, env->CallObjectMethod(call.target(), call.ids().getDefaultTerrainImage));
  if (checkJavaException(env)) return std::make_shared<SharedImage>();
  return AdaptorImage(env, call.ids(), descriptor.get());
}

std::vector<std::shared_ptr<SharedImage>> OrvoEngineCallbackAdaptor::skyBoxImages() {
  std::vector<std::shared_ptr<SharedImage>> images;
  AdaptorCall call(*gate_);
  if (!call.ready() || call.ids().getSkyBoxImages == nullptr || !call.ids().listComplete) return images;
  JNIEnv* env = call.env();
  const AdaptorIds& ids = call.ids();
  AdaptorLocal list(env, env->CallObjectMethod(call.target(), ids.getSkyBoxImages));
  if (checkJavaException(env) || list.get() == nullptr) return images;
  for (jint i = 0;; ++i) {
    const jint size = env->CallIntMethod(list.get(), ids.listSize);
    if (checkJavaException(env) || i >= size) break;
    AdaptorLocal descriptor(env, env->CallObjectMethod(list.get(), ids.listGet, i));
    if (checkJavaException(env)) continue;
    std::shared_ptr<SharedImage> image = AdaptorImage(env, ids, descriptor.get());
    if (image != nullptr && !image->empty()) images.push_back(std::move(image));
  }
  return images;
}

}  // namespace orvo_jni
