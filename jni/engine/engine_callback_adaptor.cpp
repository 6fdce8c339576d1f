/*
 * Carries the engine's callbacks of one map to the Java map engine object and turns the answers
 * into C++ values. An operation that needs Java enters the gate, which keeps the Java object in
 * place, and gives an empty result when there is no object or no JNI environment. The resource
 * listener shares that gate and answers through a registry of waiting peers instead of a return
 * value. Java code reached from here must not set or clear the callback on the same thread,
 * because the write side would wait for the read side which that very call holds.
 */
#include "jni/engine/engine_callback_adaptor.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "app/resource_request.h"
#include "jni/engine/resource_inflate.h"
#include "jni/engine/resource_natives.h"
#include "jni/values/cached_java_method.h"
#include "jni/values/java_calls.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {

namespace {

// The methods of the SDK's map engine object the adaptor calls; an id that
// the VM does not know leaves its operation doing nothing.
CachedJavaMethod gCancelRequireMapData{kMapEngineClass, "cancelRequireMapData", "(Ljava/lang/Object;)V"};
// The call sites cast their numbers to the types named in these descriptors, so a changed
// descriptor needs a matching change where the method is called.
CachedJavaMethod gRequireCharBitmap{kMapEngineClass, "requireCharBitmap", "(III)[B"};
CachedJavaMethod gRequireCharsWidths{kMapEngineClass, "requireCharsWidths", "(I[III)[B"};
CachedJavaMethod gRequireMapResource{kMapEngineClass, "requireMapResource", "(ILjava/lang/String;)[B"};
CachedJavaMethod gOnMapRender{kMapEngineClass, "onMapRender", "(II)V"};
CachedJavaMethod gOnIndoorBuildingActivity{kMapEngineClass, "OnIndoorBuildingActivity", "(I[B)V"};
CachedJavaMethod gOnMapPoiClick{kMapEngineClass, "onMapPOIClick", "(Lcom/tessarin/base/qx/tarn/MapPoi;)V"};
CachedJavaMethod gOnMapBlandClick{kMapEngineClass, "onMapBlandClick", "(DD)V"};
CachedJavaMethod gOnAppResourceRequest{kMapEngineClass, "onOrvoAppResourceRequest",
                                       "(Lcom/tessarin/base/qx/tarn/OrvoAppRequestParam;)V"};
CachedJavaMethod gGetTerrainTileProvider{kMapEngineClass, "getTerrainTileProvider",
                                         "()Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;"};
CachedJavaMethod gGetStorageInitParam{kMapEngineClass, "getStorageInitParam",
                                      "()Lcom/tessarin/base/qx/tarn/bean/InitStorageParam;"};
CachedJavaMethod gGetDefaultTerrainImage{kMapEngineClass, "getDefaultTerrainImage",
                                         "()Lcom/orvo/api/maps/model/BitmapDescriptor;"};
CachedJavaMethod gGetSkyBoxImages{kMapEngineClass, "getSkyBoxImages", "()Ljava/util/List;"};
CachedJavaMethod gGenerateRequestId{kMapEngineClass, "generateRequestId", "()I"};

// One call of the adaptor into Java: the gate's read side, the Java object
// and the thread's environment; `ready` false means that the operation
// gives its empty result.
class AdaptorCall {
 public:
  // The environment is looked up only when there is an object to call, so a single null test in
  // ready() covers both a missing object and a missing environment.
  explicit AdaptorCall(const CallbackGate& gate) : scope_(gate.enter()) {
    if (scope_.object() != nullptr) env_ = getJniEnv();
  }
  bool ready() const { return env_ != nullptr; }
  JNIEnv* env() const { return env_; }
  jobject target() const { return scope_.object(); }

 private:
  // Held for the life of the AdaptorCall: a writer that wants to replace the object waits until
  // this goes out of scope.
  CallbackGate::Scope scope_;
  JNIEnv* env_ = nullptr;
};

// The object a getter of the map engine answers (empty when Java gives
// none or throws).
LocalRefHolder AdaptorObject(const CallbackGate& gate, CachedJavaMethod& getter) {
  // Declared before the call so that it outlives it: the gate is left on return, while the answer
  // stays usable through its own local reference, on this thread.
  LocalRefHolder answer;
  AdaptorCall call(gate);
  if (call.ready()) callJava(call.env(), getter, call.target(), &answer);
  return answer;
}

// The bytes of a Java byte array (empty for null); the array is the
// caller's.
std::vector<uint8_t> AdaptorBytes(JNIEnv* env, jbyteArray array) {
  std::vector<uint8_t> bytes;
  appendJavaBytes(env, array, &bytes);
  return bytes;
}

// The resource of slots 6 and 25: null (false) for a null or empty name or
// without the Java object; else the bytes Java gives.
bool AdaptorFetchResource(const CallbackGate& gate, int32_t integer, const char* name, std::vector<uint8_t>* bytes) {
  // Emptied first, so that no early return leaves bytes of an earlier request behind.
  bytes->clear();
  if (name == nullptr || name[0] == '\0') return false;
  AdaptorCall call(gate);
  if (!call.ready()) return false;
  JNIEnv* env = call.env();
  LocalRefHolder text(newJavaString(env, name, strlen(name)));
  // JNI permits hardly any call while an exception is pending, so the exception is dealt with
  // before Java is called again; it is tested first so that this happens for a null string too.
  if (checkJavaException(env) || text.isNull()) return false;
  LocalRefHolder array;
  if (!callJava(env, gRequireMapResource, call.target(), &array, static_cast<jint>(integer), text.get())) return false;
  *bytes = AdaptorBytes(env, array.as<jbyteArray>());
  return true;
}

// Lowest byte first, whatever the machine's byte order: 0x00000102 is written as 02 01 00 00.
// Signed values arrive here cast, so -1 is written as FF FF FF FF.
void AdaptorAppendU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

// One length byte, then the text without a terminator: "ab" gives 02 61 62. The length is cast to
// a byte, so kIndoorTextMaxBytes must not exceed 255, or the length would no longer match the
// bytes that follow.
void AdaptorAppendText(std::vector<uint8_t>* out, const std::string& text) {
  const size_t length = utf8PrefixLength(text, kIndoorTextMaxBytes);
  out->push_back(static_cast<uint8_t>(length));
  out->insert(out->end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

// The bitmap of a BitmapDescriptor as an image (empty without one).
std::shared_ptr<SharedImage> AdaptorImage(jobject descriptor) {
  // A descriptor that cannot be bound gives an image object that is empty, not a null pointer.
  BitmapDescriptorProxy proxy;
  if (!proxy.bind(descriptor)) return std::make_shared<SharedImage>();
  return importBitmap(proxy.mBitmap.get());
}

}  // namespace

// Gives the longest length up to maxBytes that does not cut a character. For the bytes 61 C3 A9
// and a limit of 2, text[2] is a continuation byte, so the length drops to 1 and the two-byte
// character is left out whole.
size_t utf8PrefixLength(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  // Indexing text[length] is within bounds, because the text is longer than maxBytes here.
  size_t length = maxBytes;
  // Step back over continuation bytes to the start of the character that
  // does not fit.
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

int32_t clampTileSourceZoom(int32_t zoom) {
  // A double holds every int32_t exactly, so the way through double and back changes no value.
  const double clamped = std::min(static_cast<double>(kTileSourceMaxZoom),
                                  std::max(static_cast<double>(kTileSourceMinZoom), static_cast<double>(zoom)));
  return static_cast<int32_t>(clamped);
}

// The order of the fields is the format: there are no tags, so a reader has to take them in the
// same sequence. With empty texts and lists the record has 17 bytes, five for the text lengths and
// twelve for the floor index and the two counts.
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
  // The floor indexes set the number of entries. A floor without a name or third text gets an
  // empty text, one zero byte, so that later entries stay aligned: such a floor takes 4 + 1 + 1 =
  // 6 bytes. Surplus names are not written.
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
  // Shared ownership of the gate lets the listener outlive the adaptor and still find a valid,
  // then empty, gate.
  explicit ResourceListener(std::shared_ptr<CallbackGate> gate) : gate_(std::move(gate)) {}

  void requireMapResource(const orvo_app::MapResourceRequestRecord& record,
                          const orvo_app::ResourceCallbackPeer& peer) override {
    // The peer is registered before Java hears of the request, since the answer is matched by this
    // id and may come before deliver returns.
    const int64_t id = resourceCallbackRegistry().add(std::make_shared<orvo_app::ResourceCallbackPeer>(peer));
    if (!deliver(record, id)) {
      // Java never heard of the request: end it here, once.
      if (std::shared_ptr<orvo_app::ResourceCallbackPeer> waiting = resourceCallbackRegistry().remove(id)) {
        waiting->onHostFailed("the map has no Java host");
      }
    }
  }

 private:
  // Gives false as soon as one step fails, and the caller then ends the request. The id travels
  // inside the callback that the Java request object is given.
  bool deliver(const orvo_app::MapResourceRequestRecord& record, int64_t id) {
    // The request object is made, and given its callback, before the gate.
    OrvoAppRequestParamProxy param;
    if (!param.create()) return false;
    param.url = JavaStringHolder(record.uri.data(), record.uri.size());
    param.resourceType = record.resourceType;
    param.contextId = record.reserved;
    param.expectWidth = static_cast<int32_t>(record.width);
    param.expectHeight = static_cast<int32_t>(record.height);
    param.writeAll();
    if (!param.generateCallback(id)) return false;
    // The gate is entered last, so that building the request object does not hold up a writer.
    AdaptorCall call(*gate_);
    return call.ready() && callJavaVoid(call.env(), gOnAppResourceRequest, call.target(), param.object.get());
  }

  std::shared_ptr<CallbackGate> gate_;
};

// The listener is built from gate_, so gate_ has to be initialised first; members are initialised
// in the order in which the class declares them, not in the order written here.
OrvoEngineCallbackAdaptor::OrvoEngineCallbackAdaptor(OrvoEngineHandle* handle)
    : handle_(handle), gate_(std::make_shared<CallbackGate>()), listener_(std::make_shared<ResourceListener>(gate_)) {}

OrvoEngineCallbackAdaptor::~OrvoEngineCallbackAdaptor() {
  // The destroy native clears the Java object first; a reference still held
  // here is dropped so that it does not leak.
  if (hasJavaCallback()) {
    // On a thread for which no environment can be had the reference is left alone, since JNI can
    // delete it only through one.
    if (JNIEnv* env = getJniEnv()) clearJavaCallback(env);
  }
}

// Swaps the held reference under the write side, so no running call can lose its object halfway. A
// null callback leaves the gate empty, and a null environment changes nothing.
void OrvoEngineCallbackAdaptor::setJavaCallback(JNIEnv* env, jobject callback) {
  if (env == nullptr) return;
  gate_->replace([&](jobject held) -> jobject {
    if (held != nullptr) env->DeleteGlobalRef(held);
    // The argument is a reference of the calling native method and ends with it; the global one
    // lasts until the next replace.
    return callback != nullptr ? env->NewGlobalRef(callback) : nullptr;
  });
}

// May block until the calls now running in Java have returned. A second clear finds null and
// deletes nothing.
void OrvoEngineCallbackAdaptor::clearJavaCallback(JNIEnv* env) {
  if (env == nullptr) return;
  gate_->replace([&](jobject held) -> jobject {
    if (held != nullptr) env->DeleteGlobalRef(held);
    return nullptr;
  });
}

// The temporary scope ends inside this function, so the destructor can take the write side right
// after asking. The answer is a snapshot that another thread may change.
bool OrvoEngineCallbackAdaptor::hasJavaCallback() const { return gate_->enter().object() != nullptr; }

// The Java method takes only the key, so the engine id is dropped. An empty key is still passed
// on; only null is ignored.
void OrvoEngineCallbackAdaptor::cancelRequireMapData(int32_t /*engineId*/, const char* key) {
  if (key == nullptr) return;
  AdaptorCall call(*gate_);
  if (!call.ready()) return;
  JNIEnv* env = call.env();
  LocalRefHolder text(newJavaString(env, key, strlen(key)));
  if (checkJavaException(env)) return;
  callJavaVoid(env, gCancelRequireMapData, call.target(), text.get());
}

// Asks for the bitmap of the first unit alone, however large count is. An empty answer counts as
// failure, and out is written only on success.
bool OrvoEngineCallbackAdaptor::requireCharBitmap(int32_t engineId, const uint16_t* chars, int32_t count,
                                                  int32_t fontSize, std::vector<uint8_t>* out) {
  if (chars == nullptr || count < 1 || out == nullptr) return false;
  AdaptorCall call(*gate_);
  if (!call.ready()) return false;
  JNIEnv* env = call.env();
  LocalRefHolder array;
  if (!callJava(env, gRequireCharBitmap, call.target(), &array, static_cast<jint>(engineId),
                static_cast<jint>(chars[0] & 0xFFFF), static_cast<jint>(fontSize))) {
    return false;
  }
  std::vector<uint8_t> bytes = AdaptorBytes(env, array.as<jbyteArray>());
  if (bytes.empty()) return false;
  *out = std::move(bytes);
  return true;
}

// Fills one byte per character. Once the array of characters is made the result is true even when
// Java answers nothing, because the defaults stand in.
bool OrvoEngineCallbackAdaptor::requireCharsWidths(int32_t engineId, const uint16_t* chars, int32_t count,
                                                   int32_t fontSize, std::vector<uint8_t>* widths) {
  if (chars == nullptr || count < 0) return false;
  AdaptorCall call(*gate_);
  // Without the method there is no answer at all; a call that throws
  // gives the default widths.
  if (!call.ready() || gRequireCharsWidths.get(call.env()) == nullptr) return false;
  JNIEnv* env = call.env();
  // Java takes an int array, so the 16-bit units are widened first; chars must hold at least count
  // units.
  std::vector<int32_t> units(chars, chars + count);
  LocalRefHolder characters(newJavaArray<jint>(env, units.data(), units.size()));
  if (characters.isNull()) return false;
  LocalRefHolder array;
  callJava(env, gRequireCharsWidths, call.target(), &array, static_cast<jint>(engineId), characters.get(),
           static_cast<jint>(count), static_cast<jint>(fontSize));
  const std::vector<uint8_t> bytes = AdaptorBytes(env, array.as<jbyteArray>());
  if (widths == nullptr) return true;
  // Defaults are laid down first and the answer is copied over the front. For four characters and
  // a two-byte answer, the first two widths come from Java and the last two stay at the default; a
  // five-byte answer leaves all four at the default.
  widths->assign(static_cast<size_t>(count), kDefaultCharWidth);
  // A longer answer does not say which width belongs to which character.
  if (!bytes.empty() && bytes.size() <= widths->size()) std::copy(bytes.begin(), bytes.end(), widths->begin());
  return true;
}

bool OrvoEngineCallbackAdaptor::requireMapResource(int32_t engineId, const MapResourceRequest& request,
                                                   std::vector<uint8_t>* out) {
  // Other variants are refused here without asking Java.
  if (request.variant != 0) return false;
  std::vector<uint8_t> bytes;
  if (!AdaptorFetchResource(*gate_, engineId, request.name, &bytes) || bytes.empty()) return false;
  // A caller that passes no vector learns only whether the resource exists; Java is asked all the
  // same.
  if (out != nullptr) *out = std::move(bytes);
  return true;
}

// The read side is held while the Java method runs, so a slow render callback delays a set or
// clear by that long.
void OrvoEngineCallbackAdaptor::onMapRender(int32_t engineId, int32_t stage) {
  AdaptorCall call(*gate_);
  if (call.ready())
    callJavaVoid(call.env(), gOnMapRender, call.target(), static_cast<jint>(engineId), static_cast<jint>(stage));
}

// Only building events reach Java; other kinds end here.
void OrvoEngineCallbackAdaptor::OnIndoorBuildingActivity(int32_t engineId, const IndoorActivityEvent& event) {
  if (event.kind != kIndoorActivityBuilding) return;
  AdaptorCall call(*gate_);
  if (!call.ready()) return;
  JNIEnv* env = call.env();
  std::vector<uint8_t> bytes;
  // An event without info is still reported, with an array of length 0 instead of null.
  if (event.info != nullptr) bytes = serializeIndoorActivity(*event.info);
  LocalRefHolder array(newJavaByteArray(env, bytes.data(), bytes.size()));
  if (array.isNull()) return;
  callJavaVoid(env, gOnIndoorBuildingActivity, call.target(), static_cast<jint>(engineId), array.get());
}

// Java hears of one point per click: the first in the list, the others being ignored.
void OrvoEngineCallbackAdaptor::onMapPOIClick(int32_t /*engineId*/, const std::vector<ClickedPoiInfo>& pois) {
  if (pois.empty()) return;
  // The MapPoi is made before the gate, as the resource request is.
  MapPoiProxy poi;
  if (!poi.create()) return;
  const ClickedPoiInfo& first = pois.front();
  poi.name = JavaStringHolder(first.name.data(), first.name.size());
  poi.poiid = JavaStringHolder(first.poiid.data(), first.poiid.size());
  poi.extendInfo = JavaStringHolder(first.extendInfo.data(), first.extendInfo.size());
  poi.mainKey = first.mainKey;
  poi.subKey = first.subKey;
  poi.poiType = first.poiType;
  poi.subType = first.subType;
  poi.timestamp = first.timestamp;
  poi.iconXMin = first.iconXMin;
  poi.iconXMax = first.iconXMax;
  poi.iconYMin = first.iconYMin;
  poi.iconYMax = first.iconYMax;
  // Any nonzero focus value becomes 1.
  poi.isFocus = first.isFocus != 0 ? 1 : 0;
  poi.screenX = first.screenX;
  poi.screenY = first.screenY;
  poi.longitude = first.longitude;
  poi.latitude = first.latitude;
  poi.z = 0.0;
  // Comes after the last assignment and before the call, so a field added later has to be set
  // above this line.
  poi.writeAll();
  AdaptorCall call(*gate_);
  if (call.ready()) callJavaVoid(call.env(), gOnMapPoiClick, call.target(), poi.object.get());
}

void OrvoEngineCallbackAdaptor::onMapBlandClick(int32_t /*engineId*/, double x, double y) {
  AdaptorCall call(*gate_);
  if (call.ready())
    callJavaVoid(call.env(), gOnMapBlandClick, call.target(), static_cast<jdouble>(x), static_cast<jdouble>(y));
}

// Gives the resource in a malloc buffer that the caller owns and must release with free. Null
// means that there is nothing to use.
uint8_t* OrvoEngineCallbackAdaptor::requireMapResourceSync(int32_t requestId, const char* path, int32_t* outLength) {
  if (outLength != nullptr) *outLength = 0;
  std::vector<uint8_t> fetched;
  if (!AdaptorFetchResource(*gate_, requestId, path, &fetched) || fetched.empty()) return nullptr;
  // The length is reported as int32_t, so a larger resource cannot be described and is refused.
  if (fetched.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  std::vector<uint8_t> inflated;
  // Falls back to the bytes as fetched when they do not inflate or when the inflated size would
  // not fit in int32_t. Both branches are vectors of the same type, so the reference binds to one
  // of them and nothing is copied.
  const std::vector<uint8_t>& result =
      inflateResource(fetched.data(), fetched.size(), resourceInflateLimit(), &inflated) &&
              inflated.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max())
          ? inflated
          : fetched;
  // At least one byte is requested, because malloc(0) may return null, which would look like a
  // failure when the inflated data is empty.
  auto* buffer = static_cast<uint8_t*>(malloc(std::max<size_t>(result.size(), 1)));
  if (buffer == nullptr) {
    if (outLength != nullptr) *outLength = static_cast<int32_t>(fetched.size());
    return nullptr;
  }
  memcpy(buffer, result.data(), result.size());
  if (outLength != nullptr) *outLength = static_cast<int32_t>(result.size());
  return buffer;
}

// Gives 0 when Java cannot be asked or the call fails, so 0 alone does not show that Java chose
// it.
int32_t OrvoEngineCallbackAdaptor::generateRequestId() {
  AdaptorCall call(*gate_);
  jint id = 0;
  if (!call.ready() || !callJava(call.env(), gGenerateRequestId, call.target(), &id)) return 0;
  return id;
}

// Hands out the same listener each time; a holder may keep it after the adaptor is gone.
std::shared_ptr<orvo_app::IResourceRequestListener> OrvoEngineCallbackAdaptor::getResourceListener() {
  return listener_;
}

std::shared_ptr<JavaTileProvider> OrvoEngineCallbackAdaptor::terrainTileProvider() {
  const LocalRefHolder provider = AdaptorObject(*gate_, gGetTerrainTileProvider);
  if (provider.isNull()) return nullptr;
  // The local reference ends with this function, so the provider object gets a global one of its
  // own.
  return std::make_shared<JavaTileProvider>(GlobalRefHolder(provider.get()));
}

// Without a Java object the info keeps its initial values, which callers recognise by the empty
// path.
StorageInitInfo OrvoEngineCallbackAdaptor::storageInitParam() {
  StorageInitInfo info;
  InitStorageParamProxy param;
  // The answer is a temporary released at the end of this statement, so the reads below rely on
  // the proxy having a reference of its own.
  param.attach(AdaptorObject(*gate_, gGetStorageInitParam).get());
  if (param.isNull()) return info;
  // A getter that throws leaves its value 0 and the others are still read.
  param.readGetters();
  info.version = static_cast<int16_t>(param.version);
  info.maxFileSize = param.maxFileSize;
  info.maxFileCount = static_cast<int16_t>(param.maxFileCount);
  info.path = param.path.str();
  return info;
}

// Null when there is no list or it has no elements; the result can also be an empty list, when no
// element can be bound.
std::shared_ptr<TileSourceList> OrvoEngineCallbackAdaptor::tileSources() {
  TileProviderInnerProxy provider;
  provider.bind(AdaptorObject(*gate_, gGetTerrainTileProvider).get());
  JNIEnv* env = getJniEnv();
  jobject list = provider.mTileSource.get();
  if (env == nullptr || list == nullptr || javaListSize(env, list) <= 0) return nullptr;
  auto sources = std::make_shared<TileSourceList>();
  // The size is asked again before every step: the list may change.
  for (int32_t i = 0; i < javaListSize(env, list); ++i) {
    TileOverlaySourceProxy source;
    // An element that cannot be bound is skipped, so positions in the result may differ from those
    // in Java: of three elements with the second unusable, two remain.
    if (!source.bind(javaListGet(env, list, i).get())) continue;
    auto info = std::make_shared<TileSourceInfo>();
    info->type = source.type;
    info->id = source.id;
    info->cacheMode = source.cacheEnabled != 0 ? kTileCacheEnabled : kTileCacheDisabled;
    // Both ends are limited separately; their order is not checked, so a minimum above the maximum
    // stays so if both lie in range.
    info->minZoom = clampTileSourceZoom(source.minZoom);
    info->maxZoom = clampTileSourceZoom(source.maxZoom);
    sources->push_back(std::move(info));
  }
  return sources;
}

// Asks the same Java getter as terrainTileProvider, but hands the engine an adaptor that also
// carries the provider's tile source list.
std::shared_ptr<GLTileProvider> OrvoEngineCallbackAdaptor::getTerrainTileProvider() {
  TileProviderInnerProxy provider;
  provider.bind(AdaptorObject(*gate_, gGetTerrainTileProvider).get());
  if (provider.isNull()) return nullptr;
  return std::make_shared<JavaTileProviderAdaptor>(provider.object, provider.mTileSource);
}

bool OrvoEngineCallbackAdaptor::getStorageInitParam(OrvoStorageInitParam* out) {
  if (out == nullptr) return false;
  StorageInitInfo info = storageInitParam();
  // Without a path the answer is false and out is left as it was.
  if (info.path.empty()) return false;
  out->version = info.version;
  out->maxFileCount = info.maxFileCount;
  out->maxFileSize = info.maxFileSize;
  out->path = std::move(info.path);
  return true;
}

// Flattens the shared source list into plain entries by value, so the engine keeps no link to the
// Java objects or to the list. No list gives no entries.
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
  return AdaptorImage(AdaptorObject(*gate_, gGetDefaultTerrainImage).get());
}

std::vector<std::shared_ptr<SharedImage>> OrvoEngineCallbackAdaptor::skyBoxImages() {
  std::vector<std::shared_ptr<SharedImage>> images;
  // The gate is already left when the list is walked, so the callback may be cleared meanwhile;
  // the local reference keeps the list itself alive.
  const LocalRefHolder list = AdaptorObject(*gate_, gGetSkyBoxImages);
  JNIEnv* env = getJniEnv();
  if (env == nullptr || list.isNull()) return images;
  // The size is read before each step, since Java code may alter the list in between.
  for (int32_t i = 0; i < javaListSize(env, list.get()); ++i) {
    std::shared_ptr<SharedImage> image = AdaptorImage(javaListGet(env, list.get(), i).get());
    // Empty images are dropped, so the result may be shorter than the Java list and an index does
    // not identify a particular side of the box.
    if (image != nullptr && !image->empty()) images.push_back(std::move(image));
  }
  return images;
}

}  // namespace orvo_jni
