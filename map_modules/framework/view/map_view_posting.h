// What a map view hands to others: work posted to its device's executors
// through the thread message proxy (each closure carries the view's life
// token), the checks which of the device's threads is calling, and the
// host's view proxy with the view's side of it, which the view's events go
// to. Posts and the host proxy are used from any thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "qtk/lock.h"

class CZvInnerMapEnv;

namespace veld {

class IMapViewOwner;
class IMapViewProxy;
class MapViewProxyImpl;
struct MapViewInitParam;

class MapViewPosting;

// The view's business observer: runs the events posted to the view's user
// parameters as tasks of the device's logic executor, each dropped when the
// user parameters are gone by the time it runs. Taken off the posting (it
// then drops every event) before the posting goes.
class MapViewBusinessObserver : public IZvBusinessObserver {
 public:
  explicit MapViewBusinessObserver(MapViewPosting* posting) : m_posting(posting) {}
  bool OnBusinessEvent(uint32_t eventCode, std::function<void()> event, const std::shared_ptr<bool>& alive) override;
  void Detach();

 private:
  std::mutex m_mutex;
  MapViewPosting* m_posting;  // not owned; null once detached
};

class MapViewPosting {
 public:
  MapViewPosting();
  ~MapViewPosting();
  MapViewPosting(const MapViewPosting&) = delete;
  MapViewPosting& operator=(const MapViewPosting&) = delete;

  // The view's engine id, its device's thread message proxy (not owned;
  // null: nothing is posted) and the host thread ids of the device's GL and
  // logic executors.
  void setup(int32_t engineId, IMapThreadMessageProxy* proxy, uint64_t glThreadId, uint64_t logicThreadId);
  // A bare view's posts carry a token of the view's own, which endLife
  // turns false.
  void useOwnToken();
  void endLife();
  // The inner environment of the view's framework (null once the framework
  // goes): posts carry its cancel token, and the addressed view message its
  // view value.
  void bindEnvironment(CZvInnerMapEnv* env) { m_env = env; }
  IMapThreadMessageProxy* messageProxy() const { return m_messageProxy; }
  void dropMessageProxy();
  // The observer the view registers with its user parameters.
  MapViewBusinessObserver* businessObserver() const { return m_businessObserver.Get(); }

  uint64_t glThreadId() const { return m_glThreadId; }
  uint64_t logicThreadId() const { return m_logicThreadId; }
  bool isOnGLThread() const;
  bool isOnLogicThread() const;

  // With `outHandle` the post is cancelable and its holder is stored there
  // (emptied first; it stays empty without a proxy).
  void post(EMsgExecutorThreadType type, const ExcectorFunc& task, unsigned long delayMillis,
            CancelableHolderPtr* outHandle);
  CancelableHolderPtr postCancelable(EMsgExecutorThreadType type, const ExcectorFunc& task, unsigned long delayMillis,
                                     const FailedFunc& failed);
  // Hands `message` to the view by engine id / by the inner environment's
  // view value (the engine id without one).
  void postViewMessage(EMsgExecutorThreadType type, std::shared_ptr<MapViewMessage> message, const FailedFunc& failed);
  void postViewMessageEx(EMsgExecutorThreadType type, std::shared_ptr<MapViewMessage> message,
                         const FailedFunc& failed);

  // The host proxy. The view's side of it is created with the view and
  // forwards the view's events to the host proxy.
  void createProxyImpl(IMapViewOwner* view);
  MapViewProxyImpl* proxyImpl() const { return m_proxyImpl.get(); }
  void setHostProxy(IMapViewProxy* proxy);
  IMapViewProxy* hostProxy() const { return m_hostProxy.load(std::memory_order_acquire); }
  // The host proxy learns the view's init parameters (once initialised).
  void notifyInitParam(const MapViewInitParam& param);
  // Clears the host proxy and shuts the view's side of it down.
  void shutdownHostProxy();

 private:
  // The token posted closures carry: the inner environment's, or the bare
  // view's own.
  std::shared_ptr<bool> lifeToken() const;

  int32_t m_engineId = 0;
  IMapThreadMessageProxy* m_messageProxy = nullptr;  // not owned
  uint64_t m_glThreadId = 0;
  uint64_t m_logicThreadId = 0;
  CZvInnerMapEnv* m_env = nullptr;   // not owned
  std::shared_ptr<bool> m_ownToken;  // a bare view's life token
  // The host proxy is set and cleared from the host's thread while the
  // view's threads call it: calls and changes hold m_hostProxyMutex, so once
  // setHostProxy(nullptr) returns the old proxy is no longer in use.
  std::atomic<IMapViewProxy*> m_hostProxy{nullptr};  // not owned
  qtk::Mutex m_hostProxyMutex;
  std::unique_ptr<MapViewProxyImpl> m_proxyImpl;
  vitrel::SmartPtr<MapViewBusinessObserver> m_businessObserver;
};

}  // namespace veld
