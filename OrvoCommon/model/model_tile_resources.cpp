/*
 * Passes a host answer on to the callback that asked, or drops it. Request sends with the registry
 * as receiver and files a weak reference under the returned id; the answer comes back to the
 * registry, where Take removes the entry and hands out the callback, which stores the bytes. The
 * first answer or a Cancel ends an entry.
 */
#include "OrvoCommon/model/model_tile_resources.h"

#include "platform/log.h"

void GltfResourceCallback::OnSuccess(int /*requestId*/, orvo_app::ResourceItem& item) {
  if (item.resourceType != kModelResourceType) return;
  std::lock_guard<std::mutex> hold(lock_);
  if (item.data != nullptr && item.size > 0) {
    data_.assign(static_cast<const char*>(item.data), static_cast<size_t>(item.size));
  } else {
    data_.clear();
  }
  // Runs for an empty item too, and with lock_ held: calling GetData on this object from it would
  // deadlock, as the mutex is not recursive.
  if (onLoaded_) onLoaded_();
}

void GltfResourceCallback::OnFailed(int /*requestId*/, const char* message) {
  platform::LogPrint(platform::kLogError, kGltfResourceLogTag, kGltfResourceMsgFailed,
                     message != nullptr ? message : "");
}

std::string GltfResourceCallback::GetData() const {
  std::lock_guard<std::mutex> hold(lock_);
  return data_;
}

GltfResourceRegistry& GltfResourceRegistry::Get() {
  static auto* registry = new GltfResourceRegistry;  // answers may come at any time
  return *registry;
}

int32_t GltfResourceRegistry::Request(orvo_app::IResourceLoader* loader, const std::string& url,
                                      const std::shared_ptr<GltfResourceCallback>& callback) {
  if (loader == nullptr || callback == nullptr) return -1;
  orvo_app::ResourceRequest request;
  request.uri = url;
  request.resourceType = kModelResourceType;
  request.callback = this;
  // Held across requestAsync, so an answer on another thread waits in Take until the id is filed
  // below.
  std::lock_guard<std::recursive_mutex> hold(lock_);
  sending_ = callback;
  sendingThread_ = std::this_thread::get_id();
  answeredWhileSending_ = false;
  const int32_t id = loader->requestAsync(request);
  const bool answered = answeredWhileSending_;
  sending_.reset();
  sendingThread_ = std::thread::id();
  // A request answered inside requestAsync is not filed: no further answer would come to remove
  // its entry.
  if (id >= 0 && !answered) live_[id] = callback;
  return id;
}

void GltfResourceRegistry::Cancel(int32_t requestId) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  live_.erase(requestId);
}

size_t GltfResourceRegistry::LiveRequests() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Entries whose callback has died still count until they are answered or cancelled.
  return live_.size();
}

std::shared_ptr<GltfResourceCallback> GltfResourceRegistry::Take(int requestId) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto found = live_.find(requestId);
  if (found != live_.end()) {
    // Null once the owner is gone; otherwise this reference keeps the callback alive while it
    // handles the answer.
    std::shared_ptr<GltfResourceCallback> callback = found->second.lock();
    live_.erase(found);
    return callback;
  }
  // The id is not filed yet, so the sending thread identifies the answer. Between requests
  // sendingThread_ is the id of no thread and matches nobody.
  if (sendingThread_ == std::this_thread::get_id() && !answeredWhileSending_) {
    answeredWhileSending_ = true;
    return sending_.lock();
  }
  return nullptr;
}

void GltfResourceRegistry::OnSuccess(int requestId, orvo_app::ResourceItem& item) {
  if (std::shared_ptr<GltfResourceCallback> callback = Take(requestId)) callback->OnSuccess(requestId, item);
}

void GltfResourceRegistry::OnFailed(int requestId, const char* message) {
  if (std::shared_ptr<GltfResourceCallback> callback = Take(requestId)) callback->OnFailed(requestId, message);
}

// Only drops the entry; the callback is not told.
void GltfResourceRegistry::OnCancel(int requestId) { Take(requestId); }
