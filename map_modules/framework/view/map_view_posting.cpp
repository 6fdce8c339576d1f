// A map view's threads and the work it posts to its device's executors:
// the thread checks, the life token posted closures carry, and the posts
// through the view's thread message proxy (from any thread).
#include <utility>

#include "map_modules/framework/view/map_view.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/framework/config/zv_inner_map_env.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"

namespace veld {

namespace {

uint64_t MapViewPostingThreadId() {
  orvo_app::IMessageThreadFactory* factory = orvo_app::GetMessageThreadFactory();
  return factory != nullptr ? factory->currentThreadId() : orvo_app::CurrentKernelThreadId();
}

}  // namespace

std::shared_ptr<bool> CMapView::lifeToken() const {
  CZvInnerMapEnv* env = getInnerMapEnv();
  return env != nullptr ? env->cancelToken() : m_bareToken;
}

bool CMapView::isOnGLThread() const { return MapViewPostingThreadId() == m_glThreadId; }

bool CMapView::isOnLogicThread() const { return MapViewPostingThreadId() == m_logicThreadId; }

void CMapView::postTask(EMsgExecutorThreadType type, const ExcectorFunc& task, unsigned long delayMillis,
                        CancelableHolderPtr* outHandle) {
  if (outHandle != nullptr) outHandle->reset();
  if (m_messageProxy == nullptr) return;
  std::shared_ptr<bool> token = lifeToken();
  if (outHandle != nullptr) {
    *outHandle = m_messageProxy->cancelablePost(type, task, token, delayMillis, FailedFunc());
  } else {
    m_messageProxy->post(type, task, token, delayMillis, FailedFunc());
  }
}

CancelableHolderPtr CMapView::postCancelableTask(EMsgExecutorThreadType type, const ExcectorFunc& task,
                                                 unsigned long delayMillis, const FailedFunc& failed) {
  if (m_messageProxy == nullptr) return CancelableHolderPtr();
  std::shared_ptr<bool> token = lifeToken();
  return m_messageProxy->cancelablePost(type, task, token, delayMillis, failed);
}

void CMapView::postViewMessage(EMsgExecutorThreadType type, std::shared_ptr<MapViewMessage> message,
                               const FailedFunc& failed) {
  if (m_messageProxy == nullptr) return;
  std::shared_ptr<bool> token = lifeToken();
  m_messageProxy->postViewMessage(type, std::move(message), token, m_engineId, failed);
}

void CMapView::postViewMessageEx(EMsgExecutorThreadType type, std::shared_ptr<MapViewMessage> message,
                                 const FailedFunc& failed) {
  if (m_messageProxy == nullptr) return;
  std::shared_ptr<bool> token = lifeToken();
  CZvInnerMapEnv* env = getInnerMapEnv();
  int32_t target = env != nullptr ? env->getViewValue() : m_engineId;
  m_messageProxy->postViewMessage(type, std::move(message), token, target, failed);
}

}  // namespace veld
