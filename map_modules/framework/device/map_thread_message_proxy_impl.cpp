/*
 * Carries tasks from map views to the device's executors, each wrapped so that it checks a shared
 * life flag just before it runs. Both post variants refuse work once the device is being
 * destroyed, and choose the immediate or the delayed device call by the delay. View messages
 * become ordinary tasks that go through post().
 */
#include "map_modules/framework/device/map_thread_message_proxy_impl.h"

#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {

ExcectorFunc MapThreadMessageProxyImpl::WrapTask(const ExcectorFunc& task, std::shared_ptr<bool> lifeFlag,
                                                 const FailedFunc& failed) {
  // The flag is read when the task runs, not when it is posted, so an owner that clears it in
  // between turns the task into a call of `failed`. A null flag counts as dead: the task never
  // runs without one.
  return [task, lifeFlag, failed]() {
    if (lifeFlag != nullptr && task && *lifeFlag) {
      task();
      return;
    }
    if (failed) failed();
    MapLogPrint(kMapLogInfo, "config", "WrapTask", __LINE__, "lifeCycle=%d",
                lifeFlag != nullptr ? static_cast<int>(*lifeFlag) : 0);
  };
}

void MapThreadMessageProxyImpl::post(EMsgExecutorThreadType type, const ExcectorFunc& task,
                                     std::shared_ptr<bool> lifeFlag, unsigned long delayMillis,
                                     const FailedFunc& failed) {
  // A post dropped here calls neither the task nor `failed`; the log line is the only trace.
  if (m_device == nullptr || m_device->identity().isBeToDestroy()) {
    MapLogPrint(kMapLogInfo, "config", __func__, __LINE__, "deviceWrap.validity() = false");
    return;
  }
  ExcectorFunc wrapped = WrapTask(task, std::move(lifeFlag), failed);
  if (delayMillis == 0) {
    m_device->post(type, wrapped, failed);
  } else {
    m_device->postDelayed(type, wrapped, delayMillis, failed);
  }
}

CancelableHolderPtr MapThreadMessageProxyImpl::cancelablePost(EMsgExecutorThreadType type, const ExcectorFunc& task,
                                                              std::shared_ptr<bool> lifeFlag, unsigned long delayMillis,
                                                              const FailedFunc& failed) {
  // The caller gets an empty holder when nothing was posted.
  if (m_device == nullptr || m_device->identity().isBeToDestroy()) return CancelableHolderPtr();
  ExcectorFunc wrapped = WrapTask(task, std::move(lifeFlag), failed);
  if (delayMillis == 0) return m_device->cancelablePost(type, wrapped, failed);
  return m_device->cancelablePostDelayed(type, wrapped, delayMillis, failed);
}

void MapThreadMessageProxyImpl::postViewMessage(EMsgExecutorThreadType type, std::shared_ptr<MapViewMessage> message,
                                                std::shared_ptr<bool> lifeFlag, int32_t engineId,
                                                const FailedFunc& failed) {
  // Only null is checked here, because the reference below needs a device; post() checks for a
  // device being destroyed.
  if (m_device == nullptr) return;
  // The task keeps the device alive until it ran.
  vitrel::SmartPtr<CGLRenderDevice> device(m_device);
  ExcectorFunc task = [device, message, engineId]() {
    // The view is looked up by id when the task runs, so the task does not keep the view alive. If
    // it has gone by then, the message is dropped without a call of `failed`.
    vitrel::SmartPtr<CMapView> view = device->views().findMapView(engineId);
    if (view != nullptr) view->deviceSide().onDeviceMessage(message);
  };
  post(type, task, std::move(lifeFlag), 0, failed);
}

}  // namespace veld
