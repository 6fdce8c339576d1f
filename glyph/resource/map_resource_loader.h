// The engine side of the host's resource loader: one loader per resource
// cache turns a cache's load request into a host request, keeps the
// requests in flight, copies each host answer, hops with it to the caches'
// executor, checks it, wraps it (an RGBA image or a data block) and hands it
// to the cache through its listener interface.
//
// Threads: RequestData and every delivery run on the executor that the
// thread hop's type 1 selects (the view's logic thread); the pending list is
// bound to that thread (checked). Host answers arrive on a host thread and
// go through the loader's wrapper, whose mutex they hold while they copy and
// post; a delivery holds the same mutex while it runs, and Uninit clears the
// wrapper's loader pointer under it, so neither a host answer nor a delivery
// ever touches a loader that Uninit has passed. The host loader has no
// cancel: Uninit drops the pending list, and the answers that still come are
// dropped (their copies freed).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/resource_request.h"
#include "glyph/resource/resource_params.h"
#include "glyph/resource/thread_affinity.h"

namespace vitrel {
class DataBlock;
class Framework;
}  // namespace vitrel

namespace zrc {

class CZvMapImage;
class MapResourceLoader;

// Executor type of deliveries (the view's logic thread).
inline constexpr int32_t kLoaderExecutorLogic = 1;

// Posts `task` to the executor of `executorType`.
using LoaderThreadHop = std::function<void(int32_t executorType, std::function<void()> task)>;

// What a cache hears from its loader.
class IMapResourceLoaderListener {
 public:
  virtual ~IMapResourceLoaderListener() {}
  // An RGBA image for the texture request `params`; the image is destroyed
  // after the call (take its pixels to keep them).
  virtual void onLoaderCallBack(CZvMapImage& image, const CZvTexParamsEx* params) = 0;
  // The bytes of a bundle request; the block is released after the call.
  virtual void onBundleLoaderCallBack(vitrel::DataBlock* block, const CZvBundleParams* params) = 0;
  // A failed request: its user data type and key (0 and 0 for a request the
  // loader does not know).
  virtual void onLoaderFailed(int32_t userDataType, uint64_t key) = 0;
};

// A host answer as the loader carries it to its executor: a private copy of
// the bytes (C allocator) with the image fields.
struct LoaderItem {
  LoaderItem() = default;
  ~LoaderItem() { FreeData(); }
  LoaderItem(const LoaderItem&) = delete;
  LoaderItem& operator=(const LoaderItem&) = delete;

  void FreeData();
  // Hands the bytes over (null afterwards).
  uint8_t* TakeData();

  int32_t itemType = 0;
  uint8_t* data = nullptr;
  int64_t length = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t premultiplied = 0;
  int32_t attribute = 0;
  int32_t padding[4] = {0, 0, 0, 0};  // top, right, bottom, left
  std::vector<int32_t> divX;
  std::vector<int32_t> divY;
};

// A mutex and the loader it guards (null once the loader is torn down).
class MapResourceLoaderWarpper {
 public:
  explicit MapResourceLoaderWarpper(MapResourceLoader* loader) : m_loader(loader) {}
  MapResourceLoaderWarpper(const MapResourceLoaderWarpper&) = delete;
  MapResourceLoaderWarpper& operator=(const MapResourceLoaderWarpper&) = delete;

  // Host thread: forward to the loader while it is set.
  void OnSuccess(int requestId, orvo_app::ResourceItem& item);
  void OnFailed(int requestId, const char* message);
  void OnCancel(int requestId);

  std::recursive_mutex& Mutex() { return m_mutex; }
  // Under Mutex().
  MapResourceLoader* Loader() const { return m_loader; }
  void Detach();

 private:
  std::recursive_mutex m_mutex;
  MapResourceLoader* m_loader;
};

// The one-shot callback handed to the host with a request: it forwards the
// one answer to the wrapper and then deletes itself.
class MapResourceLoaderRequestCallBack : public MapResourceLoaderCallBack {
 public:
  explicit MapResourceLoaderRequestCallBack(std::shared_ptr<MapResourceLoaderWarpper> wrapper)
      : m_wrapper(std::move(wrapper)) {}
  ~MapResourceLoaderRequestCallBack() override {}

  void OnSuccess(int requestId, orvo_app::ResourceItem& item) override;
  void OnFailed(int requestId, const char* message) override;
  void OnCancel(int requestId) override;

 private:
  std::shared_ptr<MapResourceLoaderWarpper> m_wrapper;
};

class MapResourceLoader {
 public:
  struct PendingRequest {
    int32_t taskId = 0;
    std::string uri;
    int32_t userDataType = kUserDataNone;
    std::unique_ptr<CZvTexParamsEx> texParams;
    std::unique_ptr<CZvBundleParams> bundleParams;
  };

  explicit MapResourceLoader(vitrel::Framework* framework);
  virtual ~MapResourceLoader();
  MapResourceLoader(const MapResourceLoader&) = delete;
  MapResourceLoader& operator=(const MapResourceLoader&) = delete;

  // `hostLoader` may be null (requests are then logged and dropped).
  virtual void Init(orvo_app::IResourceLoader* hostLoader, IMapResourceLoaderListener* listener,
                    LoaderThreadHop threadHop);
  // Detaches the wrapper, drops the pending requests and forgets listener
  // and host loader. May run on a teardown thread.
  virtual void Uninit();
  virtual bool IsInited() const { return m_inited.load(std::memory_order_acquire); }
  // Executor thread. False only when not inited; the parameter's user data
  // is taken (kept while the request is pending, else freed).
  virtual bool RequestData(ResourceLoadParameter* parameter);

  // Host thread, under the wrapper's mutex.
  void OnSuccess(int taskId, orvo_app::ResourceItem& item);
  void OnFailed(int taskId, const char* message);
  void OnCancel(int taskId);

  // Executor thread, under the wrapper's mutex.
  void onAsyncDataSuccess(int taskId, LoaderItem& item);
  void onAsyncDataFail(int taskId, const std::string& message);
  void onAsyncDataCancel(int taskId);

  // The key of the user data: the texture or bundle id (0 for other types).
  static uint64_t KeyOf(const PendingRequest& request);
  // The whole file (C allocator) and its size; null for a missing or empty
  // file or a short read.
  static uint8_t* ReadFile(const std::string& path, int64_t* size);

  size_t PendingCount();
  vitrel::Framework* GetFramework() const { return m_framework; }

 private:
  // Removes and returns the first pending request of `taskId` (type 0 when
  // none).
  PendingRequest TakePending(int32_t taskId);
  // Runs `task` on the executor (at once without a thread hop).
  void PostToLoaderThread(std::function<void()> task);

  std::atomic<bool> m_inited{false};
  std::shared_ptr<MapResourceLoaderWarpper> m_wrapper;
  LoaderThreadHop m_threadHop;
  IMapResourceLoaderListener* m_listener = nullptr;
  std::vector<PendingRequest> m_pending;
  ThreadAffinity m_pendingThread;
  orvo_app::IResourceLoader* m_hostLoader = nullptr;
  vitrel::Framework* m_framework;
};

// `uri` for log lines: scheme, host and path only (no user, password, port,
// parameters, query or fragment; an opaque URI shows its scheme).
std::string UriForLog(const std::string& uri);

}  // namespace zrc
