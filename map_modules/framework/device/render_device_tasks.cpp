// Device tasks and view attachment of the render device.
#include "map_modules/framework/device/render_device_tasks.h"

#include <limits.h>
#include <stdio.h>

#include <string>
#include <utility>

#include "map_modules/business/map_business_data_operator_impl.h"
#include "map_modules/framework/device/map_business_factory.h"
#include "map_modules/business/map_message_builder.h"
#include "map_modules/business/map_message_factory.h"
#include "map_modules/business/map_message_manager.h"
#include "map_modules/business/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/clock.h"
#include "render/framework.h"

namespace veld {

namespace {

// Queues and runs the render device's tasks, and attaches views to the device and takes them down
// again. A task belongs to one of two lists, logic or render: addTask runs it at once when the
// caller is on the fitting thread, otherwise it waits until processTasks runs that list with a
// mask covering its type. Execute's result steers this: true ends the task, false puts it back.
// Map view destruction builds on that, with a logic task that stays unfinished while the GL thread
// releases the GPU side. The mutexes guard the lists and are let go before tasks run or work is
// posted.
constexpr char kTasksTagLifecycle[] = "lifecycle";
constexpr char kTasksTagInitTime[] = "lifecycle.inittime";
constexpr char kTasksTagMaps[] = "maps";
constexpr char kTasksTagResource[] = "d.res";

// Business-data item of the network service type.
constexpr int32_t kTasksBusinessNetworkServiceType = 76;

// Gives 0 when there is no thread factory, so callers compare ids without a separate failure case.
uint64_t TasksCurrentThreadId() {
  orvo_app::IMessageThreadFactory* factory = orvo_app::GetMessageThreadFactory();
  return factory != nullptr ? factory->currentThreadId() : 0;
}

// Picks out the tasks that keep getLogicalTaskExist true. A waiting scale change, for instance,
// does not count.
bool TasksIsViewTask(const CRenderDeviceTask* task) {
  return task->mType == kTaskMapViewInit || task->mType == kTaskMapViewDestroy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Tasks

bool CCanvasViewInitTaskExcuteInRender::Execute(CGLRenderDevice* device) {
  // The task holds a plain pointer, and the view may have been removed and deleted while the task
  // waited. Asking the manager comes first, before the view is touched, because removal takes the
  // view out of the manager before its destroy task is added.
  if (mManager == nullptr || !mManager->containsCanvasView(mCanvasView)) return true;
  VELD_LOGI(kTasksTagLifecycle, "[this=%p]CTaskExcuteInRenderTypeInitCanvasRes canvasView=%p",
            static_cast<void*>(this), static_cast<void*>(mCanvasView));
  // Without a usable context the setup is skipped and the task still counts as finished, so it is
  // not tried again.
  if (device->canRender(false)) {
    mCanvasView->attachRenderSystem(device->getRenderSystem());
    mCanvasView->setup(0, 0);
  }
  return true;
}

bool CCanvasViewDestroyTaskExcuteInRender::Execute(CGLRenderDevice* device) {
  VELD_LOGI(kTasksTagLifecycle, "[this=%p]CTaskExcuteInRenderTypeDestroyCanvasView canvasView=%p",
            static_cast<void*>(this), static_cast<void*>(mCanvasView));
  if (mCanvasView != nullptr && device->canRender(false)) {
    // GPU resources go first, while the context can still be used, and only then the view that
    // holds them.
    mCanvasView->releaseGPUResources();
    delete mCanvasView;
    mCanvasView = nullptr;
  }
  return true;
}

CMapViewInitTaskExecuteInLogical::CMapViewInitTaskExecuteInLogical(int32_t deviceId, CMapView* view)
    : CRenderDeviceTask(kTaskMapViewInit, deviceId), mMapView(view) {}

CMapViewInitTaskExecuteInLogical::~CMapViewInitTaskExecuteInLogical() {}

// Loads the view's map state and resources on the logic thread. The task's smart pointer keeps the
// view object in memory while it waits, but the view may have been shut down meanwhile, hence the
// isAlive test after the null test. Both cases count as finished.
bool CMapViewInitTaskExecuteInLogical::Execute(CGLRenderDevice* device) {
  CMapView* view = mMapView.Get();
  if (view == nullptr) return true;
  VELD_LOGI(kTasksTagInitTime, "[this=%p][engineid=%d]CTaskExecuteInLogicalTypeInitRes", static_cast<void*>(this),
            view->getEngineId());
  if (!view->isAlive()) return true;
  const int64_t start = qtk::MonotonicMillis();
  MapBusinessFactory* factory = GetMapBusinessFactory(device->getVendor());
  std::string document = factory != nullptr ? factory->getMapConfigDocument() : std::string();
  view->InitMapStateAndRes(document);
  if (view->getMapViewProxy() != nullptr && view->getInitParam().reportInitTime) {
    const int64_t elapsed = qtk::MonotonicMillis() - start;
    // fetch_add returns the sum before the addition, so elapsed is added once more to get the new
    // total. With 120 ms recorded and 30 ms just spent, it returns 120 and total is 150, even if
    // another thread adds its own time in between.
    const int64_t total = device->m_InitTime.fetch_add(elapsed, std::memory_order_acq_rel) + elapsed;
    // The record for the behaviour log; the event tracker that sends it is
    // not part of this build.
    char text[64];
    snprintf(text, sizeof text, "text:%ld", static_cast<long>(total));
    VELD_LOGI(kTasksTagInitTime,
              "[this=%p][engineid=%d]CTaskExecuteInLogicalTypeInitRes,  deviceid=%d,mapView=%p m_InitTime=%ld",
              static_cast<void*>(this), view->getEngineId(), device->getDeviceId(), static_cast<void*>(view),
              static_cast<long>(total));
  }
  return true;
}

// Moves all pending view teardowns one step on, not just that of mEngineId, which serves the log
// alone. While any view is left it arranges another run and returns false, so the task stays in
// the logic list for that run to find.
bool CMapViewDestroyTaskExecuteInLogical::Execute(CGLRenderDevice* device) {
  if (device->advanceViewDestruction()) return true;
  const int64_t tick = qtk::MonotonicMillis();
  VELD_LOGI(kTasksTagInitTime, "[this=%p][deviceid=%d][engineid=%d]post _doExcuteTaskInLogical=%ld",
            static_cast<void*>(this), device->getDeviceId(), mEngineId, static_cast<long>(tick));
  device->repostViewDestruction(tick);
  return false;
}

bool ChangeViewContextScaleExcuteInLogical::Execute(CGLRenderDevice* device) {
  device->applyContextScale(mScale);
  return true;
}

// ---------------------------------------------------------------------------
// Task lists

bool CGLRenderDevice::runTask(CRenderDeviceTask* task) {
  if (task == nullptr) VELD_FATAL(kTasksTagLifecycle, "[this=%p]null device task", static_cast<void*>(this));
  return task->Execute(this);
}

// Takes ownership of the task in its first step, so a task made for another device is deleted on
// the early return. A task that can run at once does so ahead of those already waiting in its
// list.
void CGLRenderDevice::addTask(CRenderDeviceTask* task, bool inLogical) {
  std::unique_ptr<CRenderDeviceTask> owned(task);
  if (task == nullptr || task->mDeviceId != mDeviceId) return;
  const uint64_t current = TasksCurrentThreadId();
  const uint64_t gl = getGLThreadId();
  const bool onGL = current == gl;
  // A render task runs at once on the GL thread, a logic task on the logic thread. With GL on
  // thread 5 and logic on thread 7, a logic task added from 5 is queued, and one added from 7 runs
  // now. If both roles share thread 5, either kind runs there directly.
  const bool runNow = (onGL && gl == getLogicalThreadId()) || (onGL && !inLogical) ||
                      (inLogical && current == getLogicalThreadId());
  if (runNow) {
    if (runTask(task)) return;
    // Not finished: it waits in its list like any queued task and is tried
    // again by the next run of that list.
  }
  DeviceTaskList& list = inLogical ? m_logicalTasks : m_renderTasks;
  qtk::AutoLock lock(list.mutex);
  list.tasks.push_back(std::move(owned));
  // Set under the same lock as the insertion, so the flag and the list change together for others
  // who hold the lock.
  list.pending.store(true, std::memory_order_release);
}

// Takes the tasks whose type shares a bit with mask, runs them in order and puts the unfinished
// ones back at the end. With A, B, C queued and B outside the mask, the batch is A, C and the list
// keeps B. If A is unfinished and a task adds D meanwhile, the list ends as B, D, A. The scratch
// list is used outside the mutex, so runs of one list must not overlap on different threads.
void CGLRenderDevice::processTasks(DeviceTaskList& list, int32_t mask) {
  // Cheap exit without the lock for the usual empty list. A task added just after this read waits
  // for the next run.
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
      if (((*it)->mType & mask) != 0) {
        batch.push_back(std::move(*it));
      } else {
        // Closes the gaps left by the taken tasks while keeping the order of those that stay. The
        // erase below then drops the emptied tail.
        if (keep != it) *keep = std::move(*it);
        ++keep;
      }
    }
    list.tasks.erase(keep, list.tasks.end());
  }
  // Tasks run outside the lock: a task may add further tasks to this list.
  for (std::unique_ptr<CRenderDeviceTask>& task : batch) {
    // Finished tasks become null here, which is how the loop below tells them from those to put
    // back.
    if (runTask(task.get())) task.reset();
  }
  {
    qtk::AutoLock lock(list.mutex);
    for (std::unique_ptr<CRenderDeviceTask>& task : batch) {
      if (task != nullptr) list.tasks.push_back(std::move(task));
    }
    // Worked out from the list itself, since tasks may have been added during the run and others
    // may lie outside the mask.
    list.pending.store(!list.tasks.empty(), std::memory_order_release);
  }
  batch.clear();
  if (list.scratch.capacity() < batch.capacity()) list.scratch.swap(batch);
}

void CGLRenderDevice::processLogicalTasks(int32_t mask) { processTasks(m_logicalTasks, mask); }

void CGLRenderDevice::processRenderTasks(int32_t mask) { processTasks(m_renderTasks, mask); }

// Tells whether a map view's init or destroy task is waiting. Tasks a run has taken out are not
// seen until they are put back, so the answer is meant for after a run, as in
// _doExcuteTaskInLogical.
bool CGLRenderDevice::getLogicalTaskExist() {
  if (!m_logicalTasks.pending.load(std::memory_order_acquire)) return false;
  qtk::AutoLock lock(m_logicalTasks.mutex);
  for (const std::unique_ptr<CRenderDeviceTask>& task : m_logicalTasks.tasks) {
    if (!TasksIsViewTask(task.get())) continue;
    VELD_LOGI(kTasksTagLifecycle, "[this=%p]task->mType=%d mDeviceId=%d", static_cast<void*>(this), task->mType,
              task->mDeviceId);
    return true;
  }
  return false;
}

// Counts waiting tasks of all types. Those in the batch of a run in progress are left out.
size_t CGLRenderDevice::getQueuedTaskCount(bool inLogical) {
  DeviceTaskList& list = inLogical ? m_logicalTasks : m_renderTasks;
  qtk::AutoLock lock(list.mutex);
  return list.tasks.size();
}

// The body of the runs posted to the logic thread: it works off the tasks in mask, then wakes
// waitViewTasksDone if no view task is left.
void CGLRenderDevice::_doExcuteTaskInLogical(CGLRenderDevice* device, int32_t mask, int64_t tick) {
  if (device == nullptr) return;
  VELD_LOGI(kTasksTagMaps, "deviceId = %d, type=%d, ref=%d, tickCount=%ld", device->getDeviceId(), mask,
            device->GetRefCount(), static_cast<long>(tick));
  device->processLogicalTasks(mask);
  // An unfinished destroy task has been put back by now and holds the signal until a later run
  // completes it. A view task outside mask holds it as well.
  if (!device->getLogicalTaskExist()) {
    device->m_viewTasksDone.store(true, std::memory_order_release);
    device->m_viewTasksEvent.set();
  }
}

// Not for the logic thread: the event is set by runs posted there, which could not start while
// that thread is blocked here.
bool CGLRenderDevice::waitViewTasksDone(uint32_t timeoutMs) { return m_viewTasksEvent.wait(timeoutMs); }

// ---------------------------------------------------------------------------
// Map views

int32_t CGLRenderDevice::addMapBaseView(MapBaseViewImpl* view) {
  if (view == nullptr) return INT_MAX;
  const int32_t position = addMapView(&view->mapView);
  if (position == INT_MAX) return INT_MAX;
  view->GetFramework()->SetRenderSystem(getRenderSystem());
  view->SetDeviceIndex(position);
  qtk::AutoLock lock(m_hostMutex);
  m_hostedViews.push_back(vitrel::SmartPtr<MapBaseViewImpl>(view));
  return position;
}

// Equips a new view with what its vendor's factory offers. Missing pieces are skipped and the
// result is true in those cases too, so it does not tell whether anything was set up.
bool CGLRenderDevice::prepareMapView(IRenderContext* renderContext, CMapView* view,
                                     const MapViewInitParam* initParam) {
  (void)renderContext;
  if (view == nullptr) return true;
  MapBusinessFactory* factory = GetMapBusinessFactory(m_vendor);
  if (factory == nullptr) return true;
  CZvOrvoFramework* environment = view->getFramework();
  // 2. The message factory of the view's messages.
  MapMessageBuilder* builder = view->getMessageBuilder();
  MapMessageFactory* messageFactory = factory->createMessageFactory();
  (void)factory->createMessageExtension();
  if (builder != nullptr && messageFactory != nullptr) {
    builder->setFactory(messageFactory);  // the builder owns it from here
    if (CMapMessageManager* manager = view->getMessageManager()) manager->bindFactory(builder, messageFactory);
  } else {
    // No builder took the message factory, so it is still owned here. Deleting null is harmless
    // when none was made.
    delete messageFactory;
  }
  // 3. Default profile and registrations.
  if (auto setup = factory->getProfileSetup()) setup(environment, initParam);
  vitrel::Framework* framework = view->GetMapEnv();
  using Registration = vitrel::Framework* (*)(vitrel::Framework*);
  const Registration registrations[] = {factory->getEffectRegistration15(), factory->getEffectRegistration8(),
                                        factory->getEffectRegistration14(), factory->getEffectRegistration7(),
                                        factory->getEffectRegistrationNone()};
  for (Registration registration : registrations) {
    if (registration != nullptr) registration(framework);
  }
  // 4.
  if (auto hook = factory->getViewBindHook()) hook(view);
  // 5. The overlay texture handler of the view (facet 10) over the device's
  // overlay texture cache.
  if (OverlayTextureHandler* handler = factory->createOverlayTextureHandler(nullptr, view->getEngineId())) {
    view->setFacet(kFacetOverlayTextures, handler);
    // Gives up the reference held since creation once the view has the handler as a facet. The
    // handler is not used here afterwards.
    handler->Release();
  }
  return true;
}

// Detaches the view right away and leaves its teardown to a logic task. Returns false when neither
// the attached nor the hosted views have the engine id, as on a second call for the same view, and
// then no task is added.
bool CGLRenderDevice::destroyMapView(int32_t engineId) {
  // 1. The vendor's destroy hook sees the view first.
  MapBusinessFactory* factory = GetMapBusinessFactory(m_vendor);
  vitrel::SmartPtr<CMapView> attached = findMapView(engineId);
  if (factory != nullptr && attached) {
    if (auto hook = factory->getViewDestroyHook()) hook(attached.Get());
  }
  // 2. Detach. A hosted base view stops taking part in frames at once and
  // waits for its teardown.
  attached.Reset();
  bool removed = removeMapView(engineId);
  {
    qtk::AutoLock lock(m_hostMutex);
    for (size_t i = 0; i < m_hostedViews.size(); ++i) {
      if (m_hostedViews[i]->mapView.getEngineId() != engineId) continue;
      // The stage counter is shared because the closure posted to the GL thread also writes it,
      // possibly after this entry has been moved. It goes from 0 (waiting) to 1 (teardown posted)
      // to 2 (GPU side finished).
      DestroyingView entry{engineId, std::move(m_hostedViews[i]), std::make_shared<std::atomic<int32_t>>(0)};
      m_hostedViews.erase(m_hostedViews.begin() + static_cast<std::ptrdiff_t>(i));
      entry.view->setLiveState(1);
      m_destroyingViews.push_back(std::move(entry));
      removed = true;
      break;
    }
  }
  VELD_LOGI(kTasksTagLifecycle, "destroyMapView deviceId=%d,engineId=%d,bResult=%d", mDeviceId, engineId,
            removed ? 1 : 0);
  if (!removed) return false;
  // 3.
  m_viewTasksDone.store(true, std::memory_order_release);
  // Clears an earlier signal. This must come before the task is added and the run posted, or the
  // reset could wipe out the signal of this very destruction.
  m_viewTasksEvent.reset();
  // 4.
  char trace[kLifecycleTraceRecordSize];
  snprintf(trace, sizeof trace, "Destroy deviceId=%d,engineId=%d,threadId=%lu,time=%ld", mDeviceId, engineId,
           static_cast<unsigned long>(TasksCurrentThreadId()), static_cast<long>(qtk::WallClockMillis()));
  RecordLifecycleTrace(2, trace);
  VELD_LOGI(kTasksTagLifecycle, "%s", trace);
  // 5.
  CRenderDeviceTask* task = factory != nullptr ? factory->createViewDestroyTask(engineId, mDeviceId)
                                               : new CMapViewDestroyTaskExecuteInLogical(mDeviceId, engineId);
  addTask(task, true);
  // 6.
  if (!isInLogicalThread()) {
    CGLRenderDevice* self = this;
    const int64_t tick = qtk::MonotonicMillis();
    post(kExecutorLogical, [self, tick]() { _doExcuteTaskInLogical(self, kDestroyPostTaskMask, tick); }, FailedFunc());
  }
  return true;
}

void CGLRenderDevice::destroyAllMapViews() {
  // Ids are gathered first because destroyMapView shortens the list being indexed. With views A,
  // B, C, destroying A at index 0 would move B there, and index 1 would then give C, leaving B
  // out.
  std::vector<int32_t> engineIds;
  const size_t count = getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
    if (view) engineIds.push_back(view->getEngineId());
  }
  for (int32_t engineId : engineIds) destroyMapView(engineId);
}

// One step of the teardown of hosted views, run on the logic thread. A view usually needs two runs
// or more: one finds it idle and posts its GL teardown, a later one finds stage 2 and lets it go.
// Returns true once no view is left, which is at once if the destroyed view was not a hosted one.
bool CGLRenderDevice::advanceViewDestruction() {
  std::vector<vitrel::SmartPtr<MapBaseViewImpl>> released;
  std::vector<DestroyingView> teardowns;
  bool done = false;
  {
    qtk::AutoLock lock(m_hostMutex);
    for (auto it = m_destroyingViews.begin(); it != m_destroyingViews.end();) {
      DestroyingView& entry = *it;
      const int32_t stage = entry.stage->load(std::memory_order_acquire);
      if (stage == 2) {
        // The GPU side is gone: the view goes on this (logic) thread.
        released.push_back(std::move(entry.view));
        it = m_destroyingViews.erase(it);
        continue;
      }
      // Teardown starts only when neither the logic nor the render side is busy with a frame of
      // this view. A busy view stays at stage 0 and is looked at again in the next run.
      if (stage == 0 && entry.view->GetLogicStatus() == vitrel::kFrameStatusIdle &&
          entry.view->GetRenderStatus() == vitrel::kFrameStatusIdle) {
        // Marked before posting, so that the next run does not post a second teardown for the same
        // view.
        entry.stage->store(1, std::memory_order_release);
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
    post(
        kExecutorGL,
        [view, flag]() mutable {
          view->Destroy();
          // Drop this task's reference before the logic thread may take the
          // view: its last reference, and the view's deletion, belong there.
          view = nullptr;
          flag->store(2, std::memory_order_release);
        },
        [flag]() { flag->store(2, std::memory_order_release); });
  }
  teardowns.clear();
  // The last references of the detached views drop outside the lock.
  released.clear();
  return done;
}

size_t CGLRenderDevice::getDestroyingViewCount() {
  qtk::AutoLock lock(m_hostMutex);
  return m_destroyingViews.size();
}

void CGLRenderDevice::repostViewDestruction(int64_t tick) {
  CGLRenderDevice* self = this;
  {
    // Only one re-post waits at a time: the previous one is called off.
    qtk::AutoLock lock(m_holderMutex);
    CancelHolder(m_holders[kViewDestroyHolder]);
    m_holders[kViewDestroyHolder] = nullptr;
  }
  // Posted with the holder lock released, and the lock is taken again just to store the new
  // holder, through which the next call can cancel this run.
  CancelableHolderPtr holder = cancelablePost(
      kExecutorLogical, [self, tick]() { _doExcuteTaskInLogical(self, kDestroyRepostTaskMask, tick); },
      FailedFunc());
  qtk::AutoLock lock(m_holderMutex);
  m_holders[kViewDestroyHolder] = holder;
}

// ---------------------------------------------------------------------------
// Canvas views

bool CGLRenderDevice::addCanvasView(CCanvasView* canvasView) {
  if (m_canvasViewManager == nullptr || canvasView == nullptr) return false;
  if (!m_canvasViewManager->addCanvasView(mDeviceId, canvasView)) return false;
  // Added after the registration, since the init task gives up on a view the manager does not
  // know, and on the GL thread it runs within this call.
  addTask(new CCanvasViewInitTaskExcuteInRender(mDeviceId, canvasView, m_canvasViewManager), false);
  return true;
}

// Returns the id of the device the view was registered with, or -1 without a manager or view. The
// destroy task is added only if that is this device.
int32_t CGLRenderDevice::removeCanvasView(CCanvasView* canvasView) {
  if (m_canvasViewManager == nullptr || canvasView == nullptr) return -1;
  const int32_t deviceId = m_canvasViewManager->removeCanvasView(canvasView);
  if (deviceId != mDeviceId) return deviceId;
  addTask(new CCanvasViewDestroyTaskExcuteInRender(mDeviceId, canvasView), false);
  return deviceId;
}

void CGLRenderDevice::destroyCanvasViews() {
  if (m_canvasViewManager == nullptr) return;
  const int32_t count = m_canvasViewManager->getCanvasViewCount(mDeviceId);
  for (int32_t i = 0; i < count; ++i) {
    addTask(new CCanvasViewDestroyTaskExcuteInRender(mDeviceId, m_canvasViewManager->getCanvasView(mDeviceId, i)),
            false);
  }
  // Cleared after the loop, so index i keeps naming the same view while the tasks are being made.
  m_canvasViewManager->clearCanvasViews(mDeviceId);
}

// ---------------------------------------------------------------------------
// Context scale and view broadcasts

void CGLRenderDevice::applyContextScale(float scale) {
  vitrel::SmartPtr<ResizeSurfaceMessage> request = vitrel::SmartPtr<ResizeSurfaceMessage>::Adopt(
      new ResizeSurfaceMessage(scale));
  setResizeRequest(request);
  VELD_LOGI(kTasksTagResource, "[this=%p]CTaskExecuteInLogicalTypeChangeContextScale DeviceId:%d Scale:%f Msg:%p",
            static_cast<void*>(this), mDeviceId, static_cast<double>(scale), static_cast<void*>(request.Get()));
  if (m_canvasViewManager != nullptr) m_canvasViewManager->changeScale(mDeviceId, scale);
  const size_t count = getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
    if (view) view->changeContextScale(scale);
  }
}

void CGLRenderDevice::setNetworkServiceType(int32_t type) {
  const size_t count = getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    vitrel::SmartPtr<CMapView> view = getMapViewAt(i);
    if (!view) continue;
    vitrel::SmartPtr<CMapBusinessDataOperatorImpl> data = GetMapBusinessDataOperator(view.Get());
    // The address is that of this function's parameter, so it is valid only during the call.
    if (data) data->setBusinessData(kTasksBusinessNetworkServiceType, &type);
  }
}

bool CGLRenderDevice::sendViewDeviceMessage(int32_t engineId, const std::shared_ptr<MapViewMessage>& message) {
  // The smart pointer keeps the view alive during the call, even if it is detached meanwhile.
  vitrel::SmartPtr<CMapView> view = findMapView(engineId);
  if (!view) return false;
  view->onDeviceMessage(message);
  return true;
}

}  // namespace veld
