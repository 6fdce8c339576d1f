// A map view's threads and the work it posts to its device's executors:
// the thread checks, the life token posted closures carry, the posts
// through the view's thread message proxy (from any thread), and the host
// proxy.
#include "map_modules/framework/view/map_view_posting.h"

#include <utility>

#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/framework/view/map_view_proxy.h"

namespace veld {

namespace {

// The result is compared with the ids given to setup, so those must come from the same source: the
// factory's numbering when there is a factory, kernel thread ids otherwise.
uint64_t MapViewPostingThreadId() {
  orvo_app::IMessageThreadFactory* factory = orvo_app::GetMessageThreadFactory();
  return factory != nullptr ? factory->currentThreadId() : orvo_app::CurrentKernelThreadId();
}

}  // namespace

MapViewPosting::MapViewPosting() : m_businessObserver(vitrel::MakeSmart<MapViewBusinessObserver>(this)) {}

// The business observer is reference counted and may outlive the posting, so its pointer back is
// cleared here.
MapViewPosting::~MapViewPosting() { m_businessObserver->Detach(); }

void MapViewPosting::dropMessageProxy() {
  // Detaching first waits for a business event that is just being posted, so the proxy isn't
  // cleared under it. It is final: a later setup brings a proxy back, but business events stay
  // dropped.
  m_businessObserver->Detach();
  m_messageProxy = nullptr;
}

// True means the event was handed to the proxy, not that it will run. An empty event, a detached
// observer or a missing proxy gives false.
bool MapViewBusinessObserver::OnBusinessEvent(uint32_t /*eventCode*/, std::function<void()> event,
                                              const std::shared_ptr<bool>& alive) {
  if (!event) return false;
  // Kept across the post, so Detach can't return while m_posting is still in use here.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_posting == nullptr || m_posting->messageProxy() == nullptr) return false;
  // Weak, so a queued task doesn't keep the user parameters' flag alive. A null `alive` also ends
  // up here as an expired token: the call returns true, yet the event is dropped when the task
  // runs.
  std::weak_ptr<bool> token = alive;
  m_posting->post(
      kExecutorLogical,
      [token, event = std::move(event)] {
        std::shared_ptr<bool> held = token.lock();
        if (held != nullptr && *held) event();
      },
      0, nullptr);
  return true;
}

void MapViewBusinessObserver::Detach() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_posting = nullptr;
}

void MapViewPosting::setup(int32_t engineId, IMapThreadMessageProxy* proxy, uint64_t glThreadId,
                           uint64_t logicThreadId) {
  m_engineId = engineId;
  m_messageProxy = proxy;
  m_glThreadId = glThreadId;
  m_logicThreadId = logicThreadId;
}

// Call it once: a second call would replace the token, and endLife would no longer reach posts
// that carry the first.
void MapViewPosting::useOwnToken() { m_ownToken = std::make_shared<bool>(true); }

void MapViewPosting::endLife() {
  // Posts share this one flag, so those already queued see the change too. A view without its own
  // token is left alone; its posts follow the environment's cancel token.
  if (m_ownToken) *m_ownToken = false;
}

// A bound environment wins over the view's own token. With neither, posts carry a null token.
std::shared_ptr<bool> MapViewPosting::lifeToken() const { return m_env != nullptr ? m_env->cancelToken() : m_ownToken; }

bool MapViewPosting::isOnGLThread() const { return MapViewPostingThreadId() == m_glThreadId; }

bool MapViewPosting::isOnLogicThread() const { return MapViewPostingThreadId() == m_logicThreadId; }

void MapViewPosting::post(EMsgExecutorThreadType type, const ExcectorFunc& task, unsigned long delayMillis,
                          CancelableHolderPtr* outHandle) {
  // Emptied before the proxy check, so a dropped post can't leave the caller holding the handle of
  // an earlier one.
  if (outHandle != nullptr) outHandle->reset();
  if (m_messageProxy == nullptr) return;
  std::shared_ptr<bool> token = lifeToken();
  if (outHandle != nullptr) {
    *outHandle = m_messageProxy->cancelablePost(type, task, token, delayMillis, FailedFunc());
  } else {
    m_messageProxy->post(type, task, token, delayMillis, FailedFunc());
  }
}

CancelableHolderPtr MapViewPosting::postCancelable(EMsgExecutorThreadType type, const ExcectorFunc& task,
                                                   unsigned long delayMillis, const FailedFunc& failed) {
  // Without a proxy the caller gets an empty holder and `failed` is not called.
  if (m_messageProxy == nullptr) return CancelableHolderPtr();
  std::shared_ptr<bool> token = lifeToken();
  return m_messageProxy->cancelablePost(type, task, token, delayMillis, failed);
}

void MapViewPosting::postViewMessage(EMsgExecutorThreadType type, std::shared_ptr<MapViewMessage> message,
                                     const FailedFunc& failed) {
  if (m_messageProxy == nullptr) return;
  std::shared_ptr<bool> token = lifeToken();
  m_messageProxy->postViewMessage(type, std::move(message), token, m_engineId, failed);
}

void MapViewPosting::postViewMessageEx(EMsgExecutorThreadType type, std::shared_ptr<MapViewMessage> message,
                                       const FailedFunc& failed) {
  if (m_messageProxy == nullptr) return;
  std::shared_ptr<bool> token = lifeToken();
  // With engine id 7 and a view value of 12, the message goes to 12; once the environment is
  // unbound, it goes to 7. The token changes source at the same moment.
  int32_t target = m_env != nullptr ? m_env->getViewValue() : m_engineId;
  m_messageProxy->postViewMessage(type, std::move(message), token, target, failed);
}

// ---------------------------------------------------------------------------
// Host proxy

void MapViewPosting::createProxyImpl(IMapViewOwner* view) { m_proxyImpl.reset(new MapViewProxyImpl(view)); }

void MapViewPosting::setHostProxy(IMapViewProxy* proxy) {
  qtk::AutoLock lock(m_hostProxyMutex);
  m_hostProxy.store(proxy, std::memory_order_release);
  // Updated under the same lock, so both places name the same host. A proxy set before
  // createProxyImpl reaches only m_hostProxy, so create the view's side first.
  if (m_proxyImpl) m_proxyImpl->setProxy(proxy);
}

void MapViewPosting::notifyInitParam(const MapViewInitParam& param) {
  qtk::AutoLock lock(m_hostProxyMutex);
  // With no host proxy set the notice is lost; it is not kept for a proxy that comes later.
  if (IMapViewProxy* proxy = m_hostProxy.load(std::memory_order_acquire)) proxy->onInitParam(param);
}

void MapViewPosting::shutdownHostProxy() {
  // Takes and releases the lock itself, so it stands before the lock below. The view's side thus
  // has no host by the time it is shut down and destroyed; pointers obtained from proxyImpl() end
  // here. A second call finds nothing left to shut down.
  setHostProxy(nullptr);
  qtk::AutoLock lock(m_hostProxyMutex);
  if (m_proxyImpl) m_proxyImpl->shutdown();
  m_proxyImpl.reset();
}

}  // namespace veld
