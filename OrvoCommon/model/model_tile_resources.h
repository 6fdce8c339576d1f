// The model files that 3D model tiles name by URL, fetched once per URL and
// overlay through the host's resource loading: GltfResourceCallback keeps
// the bytes of one URL, and the registry of live callbacks is what the
// host's answers reach. The host holds the receiver of a request by plain
// pointer and may answer long after the overlay that asked is gone, so the
// receiver it is handed is the process-wide registry, which looks the
// request id up and passes the answer on only to a callback still alive.
//
// Threads: requests on the tile loader's thread; answers on whatever
// thread the host answers on (inside the request included); GetData on
// any thread. The registry's lock guards its table; each callback's lock
// its bytes.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/resource_request.h"

// What the model files are asked for as.
inline constexpr int32_t kModelResourceType = orvo_app::kResourceTypeImageData;
inline constexpr char kGltfResourceLogTag[] = "mapcore";
inline constexpr char kGltfResourceMsgFailed[] = "GltfResourceCallback OnFailed: %s";

class GltfResourceCallback : public zrc::MapResourceLoaderCallBack {
 public:
  // `onLoaded` runs under the callback's lock once bytes arrive; it must
  // not wait for another thread.
  explicit GltfResourceCallback(std::function<void()> onLoaded = nullptr) : onLoaded_(std::move(onLoaded)) {}

  // Items of the model type replace the bytes; others are ignored.
  void OnSuccess(int requestId, orvo_app::ResourceItem& item) override;
  // One log line; the bytes stay as they are.
  void OnFailed(int requestId, const char* message) override;
  void OnCancel(int /*requestId*/) override {}

  // A copy of the bytes (empty until they arrived).
  std::string GetData() const;

 private:
  mutable std::mutex lock_;
  std::string data_;
  std::function<void()> onLoaded_;
};

class GltfResourceRegistry : public zrc::MapResourceLoaderCallBack {
 public:
  // The process-wide registry; lives to process exit.
  static GltfResourceRegistry& Get();

  // Sends the request for `url` (the model type) through `loader` with this
  // registry as receiver and files the request id for `callback`. The
  // request id, or -1 when the loader took nothing (or there is none).
  int32_t Request(orvo_app::IResourceLoader* loader, const std::string& url,
                  const std::shared_ptr<GltfResourceCallback>& callback);
  // Later answers to the request find nothing.
  void Cancel(int32_t requestId);
  size_t LiveRequests() const;

  void OnSuccess(int requestId, orvo_app::ResourceItem& item) override;
  void OnFailed(int requestId, const char* message) override;
  void OnCancel(int requestId) override;

 private:
  GltfResourceRegistry() = default;
  // The callback of an answer (taken out of the table: one answer per
  // request); null when the request is unknown or cancelled.
  std::shared_ptr<GltfResourceCallback> Take(int requestId);

  // Recursive: a host that answers inside the request comes back on the
  // requesting thread while the request is being filed.
  mutable std::recursive_mutex lock_;
  std::map<int32_t, std::weak_ptr<GltfResourceCallback>> live_;
  // The callback of the request being sent, for an answer that comes
  // inside it (before its id is known), and the thread sending it.
  std::weak_ptr<GltfResourceCallback> sending_;
  std::thread::id sendingThread_;
  bool answeredWhileSending_ = false;
};
