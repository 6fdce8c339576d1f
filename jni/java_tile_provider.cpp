#include "jni/java_tile_provider.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "jni/jni_runtime.h"

namespace orvo_jni {

namespace {

constexpr char kTileTaskSignature[] =
    "(Lcom/tessarin/base/qx/tarn/bean/TileSourceReq;Lcom/tessarin/base/qx/tarn/bean/TileReqTaskHandle;)V";

// The classes, methods and fields of one tile task, looked up once.
struct TileIds {
  jclass providerClass = nullptr;
  jmethodID getTile = nullptr;
  jmethodID cancelTile = nullptr;
  jmethodID getTileWidth = nullptr;
  jmethodID getTileHeight = nullptr;
  jclass handleClass = nullptr;
  jmethodID handleInit = nullptr;
  jfieldID handleNativeObj = nullptr;
  jfieldID handleTile = nullptr;
  jfieldID handleStatus = nullptr;
  jclass requestClass = nullptr;
  jmethodID requestInit = nullptr;
  jfieldID requestX = nullptr;
  jfieldID requestY = nullptr;
  jfieldID requestZoom = nullptr;
  jfieldID requestSourceType = nullptr;
};

std::atomic<jclass> g_tileProviderClass{nullptr};
std::atomic<jclass> g_tileHandleClass{nullptr};
std::atomic<jclass> g_tileRequestClass{nullptr};
std::atomic<const TileIds*> g_tileIds{nullptr};
std::mutex g_tileIdsMutex;

const TileIds* TileIdsOf(JNIEnv* env) {
  if (const TileIds* known = g_tileIds.load(std::memory_order_acquire)) return known;
  std::lock_guard<std::mutex> lock(g_tileIdsMutex);
  if (const TileIds* known = g_tileIds.load(std::memory_order_acquire)) return known;
  static TileIds ids;  // written once, under the mutex
  ids.providerClass = findSdkClass(env, &g_tileProviderClass, kTileProviderClass);
  ids.handleClass = findSdkClass(env, &g_tileHandleClass, kTileReqTaskHandleClass);
  ids.requestClass = findSdkClass(env, &g_tileRequestClass, kTileSourceReqClass);
  if (ids.providerClass == nullptr || ids.handleClass == nullptr || ids.requestClass == nullptr) return nullptr;
  ids.getTile = env->GetMethodID(ids.providerClass, "getTile", kTileTaskSignature);
  ids.cancelTile = env->GetMethodID(ids.providerClass, "cancelTile", kTileTaskSignature);
  ids.getTileWidth = env->GetMethodID(ids.providerClass, "getTileWidth", "()I");
  ids.getTileHeight = env->GetMethodID(ids.providerClass, "getTileHeight", "()I");
  ids.handleInit = env->GetMethodID(ids.handleClass, "<init>", "()V");
  ids.handleNativeObj = env->GetFieldID(ids.handleClass, "nativeObj", "J");
  ids.handleTile = env->GetFieldID(ids.handleClass, "tile", "Lcom/orvo/api/maps/model/Tile;");
  ids.handleStatus = env->GetFieldID(ids.handleClass, "status", "I");
  ids.requestInit = env->GetMethodID(ids.requestClass, "<init>", "()V");
  ids.requestX = env->GetFieldID(ids.requestClass, "x", "I");
  ids.requestY = env->GetFieldID(ids.requestClass, "y", "I");
  ids.requestZoom = env->GetFieldID(ids.requestClass, "zoom", "I");
  ids.requestSourceType = env->GetFieldID(ids.requestClass, "sourceType", "I");
  if (checkJavaException(env)) return nullptr;
  g_tileIds.store(&ids, std::memory_order_release);
  return &ids;
}

// A local reference deleted when the scope ends.
class TileLocal {
 public:
  TileLocal(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
  ~TileLocal() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  TileLocal(const TileLocal&) = delete;
  TileLocal& operator=(const TileLocal&) = delete;
  jobject get() const { return ref_; }

 private:
  JNIEnv* env_;
  jobject ref_;
};

}  // namespace

JavaTileProvider::JavaTileProvider(GlobalRefHolder provider) : provider_(std::move(provider)) {}

JavaTileProvider::~JavaTileProvider() {}

void JavaTileProvider::getTile(const TileRequest& request, int64_t task) {
  if (task == 0) return;
  sendTask(false, request, task);
}

void JavaTileProvider::cancelTile(const TileRequest& request, int64_t task) { sendTask(true, request, task); }

void JavaTileProvider::sendTask(bool cancel, const TileRequest& request, int64_t task) {
  if (provider_.isNull() || request.coordinate == nullptr) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  const TileIds* ids = TileIdsOf(env);
  if (ids == nullptr) return;
  TileLocal handle(env, env->NewObject(ids->handleClass, ids->handleInit));
  if (checkJavaException(env) || handle.get() == nullptr) return;
  // The handle's nested tile has no Java object yet: Java gets null.
  env->SetLongField(handle.get(), ids->handleNativeObj, static_cast<jlong>(task));
  env->SetObjectField(handle.get(), ids->handleTile, nullptr);
  env->SetIntField(handle.get(), ids->handleStatus, 0);
  TileLocal source(env, env->NewObject(ids->requestClass, ids->requestInit));
  if (checkJavaException(env) || source.get() == nullptr) return;
  env->SetIntField(source.get(), ids->requestX, request.coordinate->x);
  env->SetIntField(source.get(), ids->requestY, request.coordinate->y);
  env->SetIntField(source.get(), ids->requestZoom, request.coordinate->zoom);
  env->SetIntField(source.get(), ids->requestSourceType, request.sourceType);
  env->CallVoidMethod(provider_.get(), cancel ? ids->cancelTile : ids->getTile, source.get(), handle.get());
  checkJavaException(env);
}

int32_t JavaTileProvider::tileSize(bool width) {
  if (provider_.isNull()) return kDefaultTileSize;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return kDefaultTileSize;
  const TileIds* ids = TileIdsOf(env);
  if (ids == nullptr) return kDefaultTileSize;
  const jint size = env->CallIntMethod(provider_.get(), width ? ids->getTileWidth : ids->getTileHeight);
  if (checkJavaException(env)) return 0;
  return size;
}

int32_t JavaTileProvider::getTileWidth() { return tileSize(true); }

int32_t JavaTileProvider::getTileHeight() { return tileSize(false); }

}  // namespace orvo_jni
