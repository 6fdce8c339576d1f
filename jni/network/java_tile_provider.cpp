/*
 * Turns native tile requests into Java task calls and keeps the waiting callbacks until Java
 * answers. A request is first filed in the process-wide registry, and its id then travels to Java
 * in the handle's nativeObj; whoever takes that id out first, an answer or a cancel, ends the
 * request. Starting and cancelling share one sending path that differs only in the Java method
 * called. The registry's mutex is never held during a Java call.
 */
#include "jni/network/java_tile_provider.h"

#include <mutex>
#include <utility>

#include "jni/values/cached_java_method.h"
#include "jni/values/java_calls.h"
#include "jni/values/java_value_proxies.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {

namespace {

constexpr char kTileTaskSignature[] =
    "(Lcom/tessarin/base/qx/tarn/bean/TileSourceReq;Lcom/tessarin/base/qx/tarn/bean/TileReqTaskHandle;)V";

CachedJavaMethod gGetTile{kTileProviderClass, "getTile", kTileTaskSignature};
CachedJavaMethod gCancelTile{kTileProviderClass, "cancelTile", kTileTaskSignature};
CachedJavaMethod gGetTileWidth{kTileProviderClass, "getTileWidth", "()I"};
CachedJavaMethod gGetTileHeight{kTileProviderClass, "getTileHeight", "()I"};

}  // namespace

int64_t PendingTileRequests::Add(std::shared_ptr<TileRequestCallback> request, const void* owner) {
  if (request == nullptr) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // Counting starts at 1, so the first request gets 1 and the next 2, which leaves 0 free to mean
  // that nothing was filed.
  const int64_t id = nextId_++;
  entries_.emplace(id, Entry{std::move(request), owner});
  return id;
}

// Lookup and erase happen under one lock, so when an answer and a cancel race for the same id, one
// gets the request and the other gets null.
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
  // Dropping the last share of a callback runs its destructor, which must not happen under mutex_:
  // the mutex is not recursive, and a destructor that came back to this registry would deadlock.
  std::vector<std::shared_ptr<TileRequestCallback>> gone;  // released outside the lock
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.owner == owner) {
        ids.push_back(it->first);
        gone.push_back(std::move(it->second.request));
        // erase returns the next position; the erased iterator itself must not be advanced.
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
  // Filed before the Java call because Java may answer from another thread before sendTask
  // returns, and that answer needs the entry to be there.
  const int64_t task = TileRequestsInFlight().Add(std::move(waiting), owner);
  if (!sendTask(false, request, task)) {
    // The task never started, so no answer will come to take the entry out.
    TileRequestsInFlight().Take(task);
    return 0;
  }
  return task;
}

void JavaTileProvider::cancelTile(const TileRequest& request, int64_t task) {
  // Taken out before Java hears of the cancel, so an answer that arrives meanwhile finds nothing.
  // This holds even when sendTask then makes no Java call.
  TileRequestsInFlight().Take(task);
  sendTask(true, request, task);
}

// False means that Java was not called at all; once the call is made the result is true, even if
// it threw. Start and cancel each build new Java objects, so the task id in nativeObj is what ties
// a cancel to its start.
bool JavaTileProvider::sendTask(bool cancel, const TileRequest& request, int64_t task) {
  if (provider_.isNull() || request.coordinate == nullptr) return false;
  JNIEnv* env = getJniEnv();
  CachedJavaMethod& method = cancel ? gCancelTile : gGetTile;
  if (call_detail::Callable(env, method, provider_.get()) == nullptr) return false;
  // The handle's nested tile has no Java object yet: Java gets null.
  TileReqTaskHandleProxy handle;
  if (!handle.create()) return false;
  handle.nativeObj = task;
  handle.status = 0;
  handle.writeAll();
  TileSourceReqProxy source;
  if (!source.create()) return false;
  source.x = request.coordinate->x;
  source.y = request.coordinate->y;
  source.zoom = request.coordinate->z;
  source.sourceType = request.sourceType;
  source.writeAll();
  // A Java task that threw may still have been started: the request stays
  // filed then, and a finish that never comes leaves only its entry.
  callJavaVoid(env, method, provider_.get(), source.object.get(), handle.object.get());
  return true;
}

// Three outcomes differ: without a provider or a callable method the size is 256, a call that
// fails gives 0, and otherwise Java's number is passed on unchecked, so callers can see 0 or a
// negative size.
int32_t JavaTileProvider::tileSize(bool width) {
  if (provider_.isNull()) return kDefaultTileSize;
  JNIEnv* env = getJniEnv();
  CachedJavaMethod& method = width ? gGetTileWidth : gGetTileHeight;
  if (call_detail::Callable(env, method, provider_.get()) == nullptr) return kDefaultTileSize;
  jint size = 0;
  if (!callJava(env, method, provider_.get(), &size)) return 0;
  return size;
}

int32_t JavaTileProvider::getTileWidth() { return tileSize(true); }

int32_t JavaTileProvider::getTileHeight() { return tileSize(false); }

}  // namespace orvo_jni
