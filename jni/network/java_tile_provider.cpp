#include "jni/network/java_tile_provider.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "jni/values/jni_runtime.h"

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

int64_t PendingTileRequests::Add(std::shared_ptr<TileRequestCallback> request, const void* owner) {
  if (request == nullptr) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  const int64_t id = nextId_++;
  entries_.emplace(id, Entry{std::move(request), owner});
  return id;
}

std::shared_ptr<TileRequestCallback> PendingTileRequests::Take(int64_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  std::shared_ptr<TileRequestCallback> request = std::move(it->second.request);
  entries_.erase(it);
  return request;
}

std::vector<int64_t> PendingTileRequests::CancelOwner(const void* owner) {
  std::vector<int64_t> ids;
  std::vector<std::shared_ptr<TileRequestCallback>> gone;  // released outside the lock
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.owner == owner) {
        ids.push_back(it->first);
        gone.push_back(std::move(it->second.request));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
  return ids;
}

size_t PendingTileRequests::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

PendingTileRequests& TileRequestsInFlight() {
  static PendingTileRequests requests;
  return requests;
}

JavaTileProvider::JavaTileProvider(GlobalRefHolder provider) : provider_(std::move(provider)) {}

JavaTileProvider::~JavaTileProvider() {}

int64_t JavaTileProvider::getTile(const TileRequest& request, std::shared_ptr<TileRequestCallback> waiting,
                                  const void* owner) {
  if (waiting == nullptr || provider_.isNull() || request.coordinate == nullptr) return 0;
  const int64_t task = TileRequestsInFlight().Add(std::move(waiting), owner);
  if (!sendTask(false, request, task)) {
    TileRequestsInFlight().Take(task);
    return 0;
  }
  return task;
}

void JavaTileProvider::cancelTile(const TileRequest& request, int64_t task) {
  TileRequestsInFlight().Take(task);
  sendTask(true, request, task);
}

bool JavaTileProvider::sendTask(bool cancel, const TileRequest& request, int64_t task) {
  if (provider_.isNull() || request.coordinate == nullptr) return false;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return false;
  const TileIds* ids = TileIdsOf(env);
  if (ids == nullptr) return false;
  TileLocal handle(env, env->NewObject(ids->handleClass, ids->handleInit));
  if (checkJavaException(env) || handle.get() == nullptr) return false;
  // The handle's nested tile has no Java object yet: Java gets null.
  env->SetLongField(handle.get(), ids->handleNativeObj, static_cast<jlong>(task));
  env->SetObjectField(handle.get(), ids->handleTile, nullptr);
  env->SetIntField(handle.get(), ids->handleStatus, 0);
  TileLocal source(env, env->NewObject(ids->requestClass, ids->requestInit));
  if (checkJavaException(env) || source.get() == nullptr) return false;
  env->SetIntField(source.get(), ids->requestX, request.coordinate->x);
  env->SetIntField(source.get(), ids->requestY, request.coordinate->y);
  env->SetIntField(source.get(), ids->requestZoom, request.coordinate->z);
  env->SetIntField(source.get(), ids->requestSourceType, request.sourceType);
  env->CallVoidMethod(provider_.get(), cancel ? ids->cancelTile : ids->getTile, source.get(), handle.get());
  // A Java task that threw may still have been started: the request stays
  // filed then, and a finish that never comes leaves only its entry.
  checkJavaException(env);
  return true;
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
