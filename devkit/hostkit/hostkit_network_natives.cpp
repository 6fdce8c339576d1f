// The natives of com.tessarin.base.hostkit.HostKit that drive the network
// service and the resource requests of the library from the Java-side tests:
// a loopback tile server serving a fixture tile, requests sent through the
// library's network service with a recording receiver, and resource callback
// peers registered as the engine registers them, recording what reaches them.
#include <jni.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "com_tessarin_base_hostkit_HostKit.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "jni/engine/resource_natives.h"
#include "jni/network/network_natives.h"
#include "jni/values/java_ref_holders.h"
#include "network/network_request.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"

namespace {

// The path the fixture tile is served on (a base-map tile route of the
// network service).
constexpr char kFixtureTilePath[] = "/ws/render/bmd/tile/";
// The fixture city the tile comes from.
constexpr uint64_t kFixtureCitySeed = 11;

// Keeps the tile's bytes beside the server, so that fixtureTile can return exactly what the server
// sends.
struct TileServer {
  host_network::LoopbackTileServer server;
  std::string tile;
};

std::mutex g_serverMutex;
// Set by the first successful startTileServer and not replaced afterwards. Guarded by
// g_serverMutex.
std::unique_ptr<TileServer> g_server;

// What reached one request's receiver.
class RequestRecord : public orvo_app::IHttpResponseCallback {
 public:
  void OnSuccess(orvo_app::HttpResponse& r) override { Set("success " + std::to_string(r.code), r.body); }
  void OnFailure(int, int http, int, const std::string&) override { Set("failure " + std::to_string(http), ""); }

  // The outcome ("success 200", "failure 404") and body, or "none" when
  // nothing arrived within `timeoutMs`; "more than one answer" when
  // several did.
  std::string Wait(int32_t timeoutMs, std::string* body) {
    // The predicate makes an answer that came before the call return at once, and ignores spurious
    // wake-ups. Nothing is consumed, so the same outcome can be asked for again.
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return answers_ > 0; });
    if (answers_ == 0) return "none";
    // `body` is left as the caller passed it in this case and when nothing arrived.
    if (answers_ > 1) return "more than one answer";
    *body = body_;
    return outcome_;
  }

 private:
  void Set(std::string outcome, const std::string& body) {
    // The network service may answer on another thread than the one in Wait, so count, outcome and
    // body change together under the lock. A further answer overwrites the text, but the count
    // gives it away.
    std::lock_guard<std::mutex> lock(mutex_);
    ++answers_;
    outcome_ = std::move(outcome);
    body_ = body;
    cond_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable cond_;
  int answers_ = 0;
  std::string outcome_;
  std::string body_;
};

// Guards the map only; each record has its own lock. A long Wait therefore does not hold up
// sendRequest or lookups of other requests.
std::mutex g_requestMutex;
std::map<int32_t, std::unique_ptr<RequestRecord>> g_requests;

// The record of request `id`; null when no request has that id. Records
// stay until the process ends, so the pointer outlives the lock.
RequestRecord* FindRequest(int32_t id) {
  std::lock_guard<std::mutex> lock(g_requestMutex);
  auto it = g_requests.find(id);
  return it == g_requests.end() ? nullptr : it->second.get();
}

// What reached one resource request's receiver.
class ResourceRecord : public zrc::MapResourceLoaderCallBack {
 public:
  // Writes the whole item out as text while the callback runs, so no pointer into item.data is
  // kept. Bytes appear as decimals, each followed by a comma: 1, 2 and 3 end the text as
  // "bytes=1,2,3,". Null data gives an empty list whatever the size.
  void OnSuccess(int, orvo_app::ResourceItem& item) override {
    std::string text = "success type=" + std::to_string(item.resourceType) + " size=" + std::to_string(item.size) +
                       " preAlpha=" + std::to_string(item.preAlpha ? 1 : 0) + " w=" + std::to_string(item.imageWidth) +
                       " h=" + std::to_string(item.imageHeight) + " scale=" + std::to_string(item.imageScale) +
                       " bytes=";
    const auto* bytes = static_cast<const uint8_t*>(item.data);
    for (int64_t i = 0; bytes != nullptr && i < item.size; ++i) text += std::to_string(bytes[i]) + ",";
    Add(text);
  }
  // Appending a null pointer to a std::string is undefined, so a missing message is spelled out
  // instead.
  void OnFailed(int, const char* message) override { Add(std::string("failed:") + (message ? message : "(null)")); }
  void OnCancel(int) override { Add("cancel"); }

  std::string Outcomes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcomes_;
  }

 private:
  // Appends rather than replaces, so a receiver called twice shows up, for example as
  // "cancel|cancel", in order of arrival.
  void Add(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!outcomes_.empty()) outcomes_ += "|";
    outcomes_ += text;
  }

  std::mutex mutex_;
  std::string outcomes_;
};

// Taken before a record's own lock in resourceOutcomes. The callbacks take only the record's lock,
// so the two cannot deadlock.
std::mutex g_resourceMutex;
std::map<int64_t, std::unique_ptr<ResourceRecord>> g_resources;

// Works by length, so zero bytes inside a tile survive. An empty string gives an empty array; null
// means that the allocation failed.
jbyteArray NewBytes(JNIEnv* env, const std::string& bytes) {
  jbyteArray out = env->NewByteArray(static_cast<jsize>(bytes.size()));
  if (out != nullptr) {
    env->SetByteArrayRegion(out, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
  }
  return out;
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_com_tessarin_base_hostkit_HostKit_startTileServer(JNIEnv* env, jclass) {
  // Held for the whole set-up, so two callers cannot both find no server and start one each.
  std::lock_guard<std::mutex> lock(g_serverMutex);
  if (g_server == nullptr) {
    auto server = std::make_unique<TileServer>();
    std::map<uint64_t, std::string> tiles;
    // The server is started last, once there is a tile to serve. On any failure g_server stays
    // null, and the next call tries again from the beginning.
    if (!bmd::MakeFixtureTileSet(kFixtureCitySeed, &tiles) || tiles.empty() || !server->server.start()) {
      return nullptr;
    }
    // std::map is ordered by key, so this is the tile with the lowest key.
    server->tile = tiles.begin()->second;
    host_network::LoopbackRoute route;
    route.body = server->tile;
    server->server.setRoute(kFixtureTilePath, route);
    // The network service routes the server's tile path to itself.
    lbs::network::OrvoServiceInitParams hosts;
    // The base URL has no slash at its end, as the fixture path appended to it below begins with
    // one. These four hosts get a slash added; m5Host is set without it.
    hosts.httpRenderHost = server->server.baseUrl() + "/";
    hosts.mpsHost = hosts.renderHost = hosts.tileHost2 = hosts.httpRenderHost;
    hosts.m5Host = server->server.baseUrl();
    lbs::network::initOrvoNetworkService(hosts);
    lbs::network::NetworkServiceManager::instance()->registerRoute(server->server.baseUrl() + kFixtureTilePath,
                                                                   lbs::network::getOrvoNetworkService());
    // Stored only now, so a non-null g_server means that the route, the hosts and the service
    // registration are all in place.
    g_server = std::move(server);
  }
  const std::string url = g_server->server.baseUrl() + kFixtureTilePath;
  return orvo_jni::newJavaString(env, url.data(), url.size());
}

JNIEXPORT jbyteArray JNICALL Java_com_tessarin_base_hostkit_HostKit_fixtureTile(JNIEnv* env, jclass) {
  std::lock_guard<std::mutex> lock(g_serverMutex);
  return g_server != nullptr ? NewBytes(env, g_server->tile) : nullptr;
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_hostkit_HostKit_sendRequest(JNIEnv* env, jclass, jstring url) {
  auto record = std::make_unique<RequestRecord>();
  orvo_app::INetworkService::RequestParams params;
  params.url = orvo_jni::javaStringText(env, url);
  // Held across send and the insertion, so no lookup can fall between them. An answer that arrives
  // during send takes only the record's lock and is not blocked by this one.
  std::lock_guard<std::mutex> lock(g_requestMutex);
  const int32_t id = lbs::network::NetworkServiceManager::instance()->send(
      params, static_cast<orvo_app::IHttpResponseCallback*>(record.get()), nullptr, 0);
  // The service was given a bare pointer, so the record has to stay alive once a request is
  // accepted. When the id is not positive nothing is stored and the record ends with this
  // function.
  if (id > 0) g_requests[id] = std::move(record);
  return id;
}

// Blocks for up to `timeoutMs`. An unknown id gives null, which differs from "none" for a request
// that has not been answered yet.
JNIEXPORT jstring JNICALL Java_com_tessarin_base_hostkit_HostKit_requestOutcome(JNIEnv* env, jclass, jint id,
                                                                                jint timeoutMs) {
  RequestRecord* record = FindRequest(id);
  if (record == nullptr) return nullptr;
  std::string body;
  std::string outcome = record->Wait(timeoutMs, &body);
  // Only successes get the body size added: "success 200" with a 12-byte body becomes "success 200
  // 12". The other outcomes pass through unchanged.
  if (outcome.compare(0, 7, "success") == 0) outcome += " " + std::to_string(body.size());
  return orvo_jni::newJavaString(env, outcome.data(), outcome.size());
}

JNIEXPORT jbyteArray JNICALL Java_com_tessarin_base_hostkit_HostKit_requestBody(JNIEnv* env, jclass, jint id) {
  RequestRecord* record = FindRequest(id);
  if (record == nullptr) return nullptr;
  std::string body;
  // A timeout of zero does not wait, so a body asked for too early comes back empty. Calling
  // requestOutcome first makes sure that the answer is in.
  record->Wait(0, &body);
  return NewBytes(env, body);
}

// The record stays in g_requests, so the outcome can still be read after cancelling.
JNIEXPORT void JNICALL Java_com_tessarin_base_hostkit_HostKit_cancelRequest(JNIEnv*, jclass, jint id) {
  lbs::network::NetworkServiceManager::instance()->cancel(id);
}

JNIEXPORT jint JNICALL Java_com_tessarin_base_hostkit_HostKit_liveProxyRequests(JNIEnv*, jclass) {
  return static_cast<jint>(lbs::network::liveProxyRequests());
}

JNIEXPORT jlong JNICALL Java_com_tessarin_base_hostkit_HostKit_newResourceRequest(JNIEnv*, jclass) {
  auto record = std::make_unique<ResourceRecord>();
  auto peer = std::make_shared<orvo_app::ResourceCallbackPeer>();
  // A bare pointer: the record is owned by g_resources, which never drops an entry here, so the
  // peer can call it at any later time.
  peer->callback = record.get();
  // The same number for every peer; what tells the records apart is the id returned by the
  // registry.
  peer->requestId = 1;
  std::lock_guard<std::mutex> lock(g_resourceMutex);
  const int64_t id = orvo_jni::resourceCallbackRegistry().add(std::move(peer));
  g_resources[id] = std::move(record);
  return static_cast<jlong>(id);
}

JNIEXPORT jstring JNICALL Java_com_tessarin_base_hostkit_HostKit_resourceOutcomes(JNIEnv* env, jclass, jlong id) {
  std::string text;
  {
    // The inner block releases the lock before the Java string is made. Null means an unknown id,
    // and an empty string that nothing has reached the receiver so far.
    std::lock_guard<std::mutex> lock(g_resourceMutex);
    auto it = g_resources.find(id);
    if (it == g_resources.end()) return nullptr;
    text = it->second->Outcomes();
  }
  return orvo_jni::newJavaString(env, text.data(), text.size());
}

// True only if the thread had no Java environment before the callback and has one right after it,
// which shows that the callback itself did the attaching.
JNIEXPORT jboolean JNICALL Java_com_tessarin_base_hostkit_HostKit_tileLoadFromNativeThread(JNIEnv* env, jclass,
                                                                                           jobject listener) {
  JavaVM* vm = nullptr;
  if (listener == nullptr || env->GetJavaVM(&vm) != JNI_OK) return JNI_FALSE;
  // The listener arrives as a local reference, valid only on this thread and during this call;
  // another thread needs a global one.
  jobject global = env->NewGlobalRef(listener);
  if (global == nullptr) return JNI_FALSE;
  auto callback = std::make_shared<orvo_jni::JavaTileLoadCallback>(vm, global);
  // The thread starts unattached; the call attaches it through the
  // runtime, which detaches it when the thread ends.
  bool attachedByCall = false;
  std::thread thread([&] {
    JNIEnv* own = nullptr;
    const bool unattachedBefore = vm->GetEnv(reinterpret_cast<void**>(&own), JNI_VERSION_1_6) == JNI_EDETACHED;
    callback->onTileLoad(true, 5, "native");
    // Attachment belongs to the thread, so it has to be checked here, before the thread ends.
    attachedByCall = unattachedBefore && vm->GetEnv(reinterpret_cast<void**>(&own), JNI_VERSION_1_6) == JNI_OK;
  });
  thread.join();
  return attachedByCall ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
