#include "map_modules/framework/device/render_device_view_tasks.h"

#include <limits.h>
#include <stdio.h>

#include <chrono>
#include <utility>

#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/device/canvas_view_manager.h"
#include "map_modules/framework/device/map_business_factory.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/clock.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

constexpr char kViewTasksTagLifecycle[] = "lifecycle";
constexpr char kViewTasksTagResource[] = "d.res";

// Business-data item of the network service type.
constexpr int32_t kViewTasksBusinessNetworkServiceType = 76;
// Slot of the lifecycle trace that records view destructions.
constexpr int32_t kViewTasksDestroyTraceSlot = 2;
// Tasks a list has room for before it grows.
constexpr size_t kViewTasksListReserve = 8;

uint64_t ViewTasksCurrentThreadId() {
  orvo_app::IMessageThreadFactory* factory = orvo_app::GetMessageThreadFactory();
  return factory != nullptr ? factory->currentThreadId() : 0;
}

bool ViewTasksIsViewTask(const CRenderDeviceTask* task) {
  return task->getType() == kTaskMapViewInit || task->getType() == kTaskMapViewDestroy;
}

}  // namespace

RenderDeviceViewTasks::DeviceTaskList::DeviceTaskList() { tasks.reserve(kViewTasksListReserve); }

RenderDeviceViewTasks::RenderDeviceViewTasks(CGLRenderDevice& device) : m_device(device) {}

// ---------------------------------------------------------------------------
// Task lists

bool RenderDeviceViewTasks::runTask(CRenderDeviceTask* task) {
  if (task == nullptr) VELD_FATAL(kViewTasksTagLifecycle, "[this=%p]null device task", static_cast<void*>(&m_device));
  return task->Execute(&m_device);
}

void RenderDeviceViewTasks::addTask(std::unique_ptr<CRenderDeviceTask> task, bool inLogical) {
  if (task == nullptr || task->getDeviceId() != m_device.identity().getDeviceId()) return;
  const uint64_t current = ViewTasksCurrentThreadId();
  const uint64_t gl = m_device.threads().glThreadId();
  const bool onGL = current == gl;
  const bool runNow = (onGL && gl == m_device.threads().logicalThreadId()) || (onGL && !inLogical) ||
                      (inLogical && current == m_device.threads().logicalThreadId());
  if (runNow) {
    if (runTask(task.get())) return;
    // Not finished: it waits in its list like any queued task and is tried
    // again by the next run of that list.
  }
  DeviceTaskList& list = inLogical ? m_logicalTasks : m_renderTasks;
  qtk::AutoLock lock(list.mutex);
  list.tasks.push_back(std::move(task));
  list.pending.store(true, std::memory_order_release);
}

void RenderDeviceViewTasks::processTasks(DeviceTaskList& list, int32_t mask) {
  if (!list.pending.load(std::memory_order_acquire)) return;
  // The scratch list is borrowed for this run (a run nested in one of its
  // tasks gets an empty one) and handed back with its capacity.
  std::vector<std::unique_ptr<CRenderDeviceTask>> batch;
  batch.swap(list.scratch);
  batch.clear();
  {
    qtk::AutoLock lock(list.mutex);
    auto keep = list.tasks.begin();
    for (auto it = list.tasks.begin(); it != list.tasks.end(); ++it) {
      if (((*it)->getType() & mask) != 0) {
        batch.push_back(std::move(*it));
      } else {
        if (keep != it) *keep = std::move(*it);
        ++keep;
      }
    }
    list.tasks.erase(keep, list.tasks.end());
  }
  // Tasks run outside the lock: a task may add further tasks to this list.
  for (std::unique_ptr<CRenderDeviceTask>& task : batch) {
    if (runTask(task.get())) task.reset();
  }
  {
    qtk::AutoLock lock(list.mutex);
    for (std::unique_ptr<CRenderDeviceTask>& task : batch) {
      if (task != nullptr) list.tasks.push_back(std::move(task));
    }
    list.pending.store(!list.tasks.empty(), std::memory_order_release);
  }
  batch.clear();
  if (list.scratch.capacity() < batch.capacity()) list.scratch.swap(batch);
}

bool RenderDeviceViewTasks::getLogicalTaskExist() {
  if (!m_logicalTasks.pending.load(std::memory_order_acquire)) return false;
  qtk::AutoLock lock(m_logicalTasks.mutex);
  for (const std::unique_ptr<CRenderDeviceTask>& task : m_logicalTasks.tasks) {
    if (!ViewTasksIsViewTask(task.get())) continue;
    VELD_LOGI(kViewTasksTagLifecycle, "[this=%p]task->mType=%d mDeviceId=%d", static_cast<void*>(&m_device),
              task->getType(), task->getDeviceId());
    return true;
  }
  return false;
}

size_t RenderDeviceViewTasks::getQueuedTaskCount(bool inLogical) {
  DeviceTaskList& list = inLogical ? m_logicalTasks : m_renderTasks;
  qtk::AutoLock lock(list.mutex);
  return list.tasks.size();
}

void RenderDeviceViewTasks::runPostedLogicalTasks(int32_t mask) {
  // Tickets drawn before this load have their tasks in the list already: a
  // run that then finds no view task left has finished them.
  const uint64_t tickets = m_destroyTickets.load(std::memory_order_acquire);
  processLogicalTasks(mask);
  if (!getLogicalTaskExist()) {
    completeTickets(tickets);
    m_viewTasksDone.store(true, std::memory_order_release);
    m_viewTasksEvent.set();
  }
}

void RenderDeviceViewTasks::completeTickets(uint64_t tickets) {
  {
    std::lock_guard<std::mutex> lock(m_completionMutex);
    if (tickets > m_completedTickets) m_completedTickets = tickets;
  }
  m_completionChanged.notify_all();
}

bool RenderDeviceViewTasks::waitViewTasksDone(uint32_t timeoutMs) {
  const uint64_t ticket = m_destroyTickets.load(std::memory_order_acquire);
  std::unique_lock<std::mutex> lock(m_completionMutex);
  return m_completionChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [this, ticket]() { return m_completedTickets >= ticket; });
}

// ---------------------------------------------------------------------------
// Map views

int32_t RenderDeviceViewTasks::addMapBaseView(MapBaseViewImpl* view) {
  if (view == nullptr) return INT_MAX;
  const int32_t position = m_device.addMapView(&view->getMapView());
  if (position == INT_MAX) return INT_MAX;
  // The device base hosts it too (its frame gate now reports to the device).
  if (m_device.AddView(view) == INT_MAX) {
    m_device.removeMapView(view->getMapView().getEngineId());
    return INT_MAX;
  }
  view->GetFramework()->SetRenderSystem(m_device.surface().getRenderSystem());
  view->SetDeviceIndex(position);
  qtk::AutoLock lock(m_hostMutex);
  m_hostedViews.push_back(vitrel::SmartPtr<MapBaseViewImpl>(view));
  return position;
}

bool RenderDeviceViewTasks::prepareMapView(IRenderContext* renderContext, CMapView* view,
                                           const MapViewInitParam* initParam) {
  (void)renderContext;
  if (view == nullptr) return true;
  MapBusinessFactory* factory = GetMapBusinessFactory(m_device.identity().getVendor());
  if (factory == nullptr) return true;
  CZvOrvoFramework* environment = view->getFramework();
  // The message factory of the view's messages.
  MapMessageBuilder* builder = view->getMessageBuilder();
  std::unique_ptr<MapMessageFactory> messageFactory(factory->createMessageFactory());
  (void)factory->createMessageExtension();
  if (builder != nullptr && messageFactory != nullptr) {
    MapMessageFactory* bound = messageFactory.get();
    builder->setFactory(messageFactory.release());  // the builder owns it from here
    if (CMapMessageManager* manager = view->getMessageManager()) manager->bindFactory(builder, bound);
  }
  // Default profile and registrations.
  if (auto setup = factory->getProfileSetup()) setup(environment, initParam);
  vitrel::Framework* framework = view->GetMapEnv();
  using Registration = vitrel::Framework* (*)(vitrel::Framework*);
  const Registration registrations[] = {factory->getEffectRegistration15(), factory->getEffectRegistration8(),
                                        factory->getEffectRegistration14(), factory->getEffectRegistration7(),
                                        factory->getEffectRegistrationNone()};
  for (Registration registration : registrations) {
    if (registration != nullptr) registration(framework);
  }
  // The vendor's bind hook sees the prepared view.
  if (auto hook = factory->getViewBindHook()) hook(view);
  // The overlay texture handler of the view (kFacetOverlayTextures) with the
  // view's own texture cache.
  if (OverlayTextureHandler* handler = factory->createOverlayTextureHandler(view, view->getEngineId())) {
    view->parts().facets.set(kFacetOverlayTextures, handler);
    handler->Release();
  }
  return true;
}

bool RenderDeviceViewTasks::destroyMapView(int32_t engineId) {
  const EGLDeviceID deviceId = m_device.identity().getDeviceId();
  // The vendor's destroy hook sees the view first.
  MapBusinessFactory* factory = GetMapBusinessFactory(m_device.identity().getVendor());
  vitrel::SmartPtr<CMapView> attached = m_device.views().findMapView(engineId);
  if (factory != nullptr && attached) {
    if (auto hook = factory->getViewDestroyHook()) hook(attached.Get());
  }
  // Detach. A hosted base view stops taking part in frames at once and
  // waits for its teardown.
  attached.Reset();
  bool removed = m_device.removeMapView(engineId);
  vitrel::SmartPtr<MapBaseViewImpl> leaving;
  {
    qtk::AutoLock lock(m_hostMutex);
    for (size_t i = 0; i < m_hostedViews.size(); ++i) {
      if (m_hostedViews[i]->getMapView().getEngineId() != engineId) continue;
      DestroyingView entry{engineId, std::move(m_hostedViews[i]),
                           std::make_shared<std::atomic<int32_t>>(kDestroyDetached)};
      m_hostedViews.erase(m_hostedViews.begin() + static_cast<std::ptrdiff_t>(i));
      entry.view->setLiveState(1);
      leaving = entry.view;
      m_destroyingViews.push_back(std::move(entry));
      removed = true;
      break;
    }
  }
  // Out of the device base's views (outside the host lock: no two device
  // locks at a time); the teardown above keeps its own reference, and the
  // view's framework its render system: the view's tasks may still be
  // running on the GL thread.
  if (leaving) m_device.RemoveViewKeepingRenderSystem(leaving.Get());
  VELD_LOGI(kViewTasksTagLifecycle, "destroyMapView deviceId=%d,engineId=%d,bResult=%d", deviceId, engineId,
            removed ? 1 : 0);
  if (!removed) return false;
  // Wake whoever waits for the device's view tasks.
  m_viewTasksDone.store(true, std::memory_order_release);
  m_viewTasksEvent.reset();
  // Lifecycle trace of the destruction.
  char trace[kLifecycleTraceRecordSize];
  snprintf(trace, sizeof trace, "Destroy deviceId=%d,engineId=%d,threadId=%lu,time=%ld", deviceId, engineId,
           static_cast<unsigned long>(ViewTasksCurrentThreadId()), static_cast<long>(qtk::WallClockMillis()));
  RecordLifecycleTrace(kViewTasksDestroyTraceSlot, trace);
  VELD_LOGI(kViewTasksTagLifecycle, "%s", trace);
  // The destroy task, the vendor's or the default one, runs on the logic thread.
  std::unique_ptr<CRenderDeviceTask> task;
  if (factory != nullptr) {
    task.reset(factory->createViewDestroyTask(engineId, deviceId));
  } else {
    task = std::make_unique<CMapViewDestroyTaskExecuteInLogical>(deviceId, engineId);
  }
  addTask(std::move(task), true);
  // The ticket is drawn only now that the task is in the list (or finished):
  // a logic run that looked at the list before cannot complete it.
  const uint64_t ticket = m_destroyTickets.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (m_device.threads().isInLogicalThread()) {
    // Run here: a task that finished at once leaves nothing for a later run.
    if (!getLogicalTaskExist()) completeTickets(ticket);
  } else {
    // Off the logic thread, post a run of the queued tasks there.
    CGLRenderDevice* self = &m_device;
    const int64_t tick = qtk::MonotonicMillis();
    m_device.post(
        kExecutorLogical, [self, tick]() { CGLRenderDevice::_doExcuteTaskInLogical(self, kDestroyPostTaskMask, tick); },
        FailedFunc());
  }
  return true;
}

void RenderDeviceViewTasks::destroyAllMapViews() {
  std::vector<int32_t> engineIds;
  const size_t count = m_device.views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
    if (view) engineIds.push_back(view->getEngineId());
  }
  for (int32_t engineId : engineIds) destroyMapView(engineId);
}

bool RenderDeviceViewTasks::advanceViewDestruction() {
  std::vector<vitrel::SmartPtr<MapBaseViewImpl>> released;
  std::vector<DestroyingView> teardowns;
  bool done = false;
  {
    qtk::AutoLock lock(m_hostMutex);
    for (auto it = m_destroyingViews.begin(); it != m_destroyingViews.end();) {
      DestroyingView& entry = *it;
      const int32_t stage = entry.stage->load(std::memory_order_acquire);
      if (stage == kDestroyGpuReleased) {
        // The GPU side is gone: the view goes on this (logic) thread.
        released.push_back(std::move(entry.view));
        it = m_destroyingViews.erase(it);
        continue;
      }
      if (stage == kDestroyDetached && entry.view->GetLogicStatus() == vitrel::kFrameStatusIdle &&
          entry.view->GetRenderStatus() == vitrel::kFrameStatusIdle) {
        entry.stage->store(kDestroyGpuPosted, std::memory_order_release);
        teardowns.push_back(entry);
      }
      ++it;
    }
    done = m_destroyingViews.empty();
  }
  // Posted without the view lock held (no two device locks at a time). With
  // the GL thread gone the GPU side went with the context.
  for (DestroyingView& entry : teardowns) {
    vitrel::SmartPtr<MapBaseViewImpl> view = entry.view;
    std::shared_ptr<std::atomic<int32_t>> flag = entry.stage;
    m_device.post(
        kExecutorGL,
        [view, flag]() mutable {
          view->Destroy();
          // Drop this task's reference before the logic thread may take the
          // view: its last reference, and the view's deletion, belong there.
          view = nullptr;
          flag->store(kDestroyGpuReleased, std::memory_order_release);
        },
        [flag]() { flag->store(kDestroyGpuReleased, std::memory_order_release); });
  }
  teardowns.clear();
  // The last references of the detached views drop outside the lock.
  released.clear();
  return done;
}

size_t RenderDeviceViewTasks::getDestroyingViewCount() {
  qtk::AutoLock lock(m_hostMutex);
  return m_destroyingViews.size();
}

void RenderDeviceViewTasks::repostViewDestruction(int64_t tick) {
  CGLRenderDevice* self = &m_device;
  RenderDeviceThreads& threads = m_device.threads();
  // Only one re-post waits at a time: the previous one is called off.
  threads.cancelHolder(RenderDeviceThreads::kViewDestroyHolderSlot);
  CancelableHolderPtr holder = m_device.cancelablePost(
      kExecutorLogical, [self, tick]() { CGLRenderDevice::_doExcuteTaskInLogical(self, kDestroyRepostTaskMask, tick); },
      FailedFunc());
  threads.keepHolder(RenderDeviceThreads::kViewDestroyHolderSlot, holder);
}

void RenderDeviceViewTasks::applyContextScale(float scale) {
  vitrel::SmartPtr<ResizeSurfaceMessage> request =
      vitrel::SmartPtr<ResizeSurfaceMessage>::Adopt(new ResizeSurfaceMessage(scale));
  m_device.frameSync().setResizeRequest(request);
  VELD_LOGI(kViewTasksTagResource, "[this=%p]CTaskExecuteInLogicalTypeChangeContextScale DeviceId:%d Scale:%f Msg:%p",
            static_cast<void*>(&m_device), m_device.identity().getDeviceId(), static_cast<double>(scale),
            static_cast<void*>(request.Get()));
  if (CCanvasViewManager* manager = m_canvasViewManager) manager->changeScale(m_device.identity().getDeviceId(), scale);
  const size_t count = m_device.views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
    if (view) view->deviceSide().changeContextScale(scale);
  }
}

// ---------------------------------------------------------------------------
// Canvas views

bool RenderDeviceViewTasks::addCanvasView(CCanvasView* canvasView) {
  CCanvasViewManager* manager = m_canvasViewManager;
  const EGLDeviceID deviceId = m_device.identity().getDeviceId();
  if (manager == nullptr || canvasView == nullptr) return false;
  if (!manager->addCanvasView(deviceId, canvasView)) return false;
  addTask(std::make_unique<CCanvasViewInitTaskExcuteInRender>(deviceId, canvasView, manager), false);
  return true;
}

int32_t RenderDeviceViewTasks::removeCanvasView(CCanvasView* canvasView) {
  CCanvasViewManager* manager = m_canvasViewManager;
  const EGLDeviceID deviceId = m_device.identity().getDeviceId();
  if (manager == nullptr || canvasView == nullptr) return -1;
  const int32_t owner = manager->removeCanvasView(canvasView);
  if (owner != deviceId) return owner;
  addTask(std::make_unique<CCanvasViewDestroyTaskExcuteInRender>(deviceId, canvasView), false);
  return owner;
}

void RenderDeviceViewTasks::destroyCanvasViews() {
  CCanvasViewManager* manager = m_canvasViewManager;
  const EGLDeviceID deviceId = m_device.identity().getDeviceId();
  if (manager == nullptr) return;
  // Out of the manager first, so that no frame calls a view its destroy
  // task may already be deleting.
  for (CCanvasView* view : manager->clearCanvasViews(deviceId)) {
    addTask(std::make_unique<CCanvasViewDestroyTaskExcuteInRender>(deviceId, view), false);
  }
}

// ---------------------------------------------------------------------------
// View broadcasts

void RenderDeviceViewTasks::setNetworkServiceType(int32_t type) {
  const size_t count = m_device.views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = m_device.views().getMapViewAt(i);
    if (!view) continue;
    vitrel::SmartPtr<CMapBusinessDataOperatorImpl> data = GetMapBusinessDataOperator(view.Get());
    if (data) data->setBusinessData(kViewTasksBusinessNetworkServiceType, &type);
  }
}

bool RenderDeviceViewTasks::sendViewDeviceMessage(int32_t engineId, const std::shared_ptr<MapViewMessage>& message) {
  vitrel::SmartPtr<CMapView> view = m_device.views().findMapView(engineId);
  if (!view) return false;
  return view->deviceSide().onDeviceMessage(message);
}

}  // namespace veld
