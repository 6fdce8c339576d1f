// The view tasks of a render device: its two task lists (logic thread, GL
// thread; see render_device_tasks.h), the view-tasks-done signal, the base
// views it hosts and their staged destruction, canvas-view attachment, the
// context-scale change, the view broadcasts and the controller's
// initialisation time.
//
// Tasks run on their own thread: at once when added there, otherwise from the
// thread's list in its next frame step. A list's tasks run outside its mutex
// (a task may add to its own list); no two device locks are held at a time.
#pragma once

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

class RenderDeviceViewTasks {
 public:
  // `device` owns this object and outlives it; tasks run on it.
  explicit RenderDeviceViewTasks(CGLRenderDevice& device);
  RenderDeviceViewTasks(const RenderDeviceViewTasks&) = delete;
  RenderDeviceViewTasks& operator=(const RenderDeviceViewTasks&) = delete;

  // --- tasks ---

  // See CGLRenderDevice::addTask.
  void addTask(std::unique_ptr<CRenderDeviceTask> task, bool inLogical);
  void processLogicalTasks(int32_t mask) { processTasks(m_logicalTasks, mask); }
  void processRenderTasks(int32_t mask) { processTasks(m_renderTasks, mask); }
  bool getLogicalTaskExist();
  // Tasks waiting in the logic list (`inLogical`) or the GL list.
  size_t getQueuedTaskCount(bool inLogical);
  // The logic-thread run of a post: the logic tasks of `mask`, then
  // view-tasks-done when no map-view init or destroy task is left.
  void runPostedLogicalTasks(int32_t mask);
  bool isViewTasksDone() const { return m_viewTasksDone.load(std::memory_order_acquire); }
  // True when every map-view destruction requested before this call has had
  // its destroy task finished by a logic-task run within `timeoutMs`. A run
  // that ended before the request (or one that raced it, seeing the list
  // before the request's task was in it) does not count.
  bool waitViewTasksDone(uint32_t timeoutMs);
  // One slice of a caller's own predicate loop: true when a logic-task run
  // signalled view-tasks-done within `timeoutMs` (the auto-reset event).
  bool waitViewTasksSignal(uint32_t timeoutMs) { return m_viewTasksEvent.wait(timeoutMs); }

  // --- map views (see CGLRenderDevice) ---

  // Takes a reference of a new base view and attaches its map view (the
  // device's hosting of the view until its destruction) and gives its
  // framework the device's render system; returns the view's position, or
  // INT_MAX when refused.
  int32_t addMapBaseView(MapBaseViewImpl* view);
  bool prepareMapView(IRenderContext* renderContext, CMapView* view, const MapViewInitParam* initParam);
  bool destroyMapView(int32_t engineId);
  void destroyAllMapViews();
  // Logic thread (the destroy task): advances the teardown of the detached
  // base views (their GPU side on the GL thread, their deletion here); true
  // once none is left.
  bool advanceViewDestruction();
  size_t getDestroyingViewCount();
  // Logic thread: the destroy task waits for the next run; the previous
  // re-post, when still pending, is cancelled.
  void repostViewDestruction(int64_t tick);
  // Logic thread (the scale task): the resize request for the GL thread, the
  // canvas views and the map views take the new scale.
  void applyContextScale(float scale);

  // --- canvas views ---

  // The canvas views of this device (not owned; null: none).
  CCanvasViewManager* getCanvasViewManager() const { return m_canvasViewManager; }
  void setCanvasViewManager(CCanvasViewManager* manager) { m_canvasViewManager = manager; }

  bool addCanvasView(CCanvasView* canvasView);
  int32_t removeCanvasView(CCanvasView* canvasView);
  void destroyCanvasViews();

  // --- broadcasts ---

  void setNetworkServiceType(int32_t type);
  // Hands `message` to the view of `engineId`; false when none is attached
  // or the view did not take it.
  bool sendViewDeviceMessage(int32_t engineId, const std::shared_ptr<MapViewMessage>& message);

  // --- initialisation time of the controller (any thread) ---

  // The controller stores it before each logic-task run; the view-init task
  // completes it (milliseconds).

  int64_t initTime() const { return m_initTime.load(std::memory_order_acquire); }
  void setInitTime(int64_t millis) { m_initTime.store(millis, std::memory_order_release); }
  // Adds `millis` and returns the new total.
  int64_t addInitTime(int64_t millis) { return m_initTime.fetch_add(millis, std::memory_order_acq_rel) + millis; }

 private:
  struct DeviceTaskList {
    qtk::Mutex mutex;
    std::vector<std::unique_ptr<CRenderDeviceTask>> tasks;    // guarded by mutex
    std::vector<std::unique_ptr<CRenderDeviceTask>> scratch;  // its thread only
    std::atomic<bool> pending{false};
    DeviceTaskList();
  };
  // Stages of a detached base view's teardown.
  enum DestroyStage : int32_t {
    kDestroyDetached = 0,     // waiting for its frames to go idle
    kDestroyGpuPosted = 1,    // GPU side posted to the GL thread
    kDestroyGpuReleased = 2,  // GPU side released: the view may go
  };
  struct DestroyingView {
    int32_t engineId;
    vitrel::SmartPtr<MapBaseViewImpl> view;
    std::shared_ptr<std::atomic<int32_t>> stage;  // a DestroyStage
  };

  bool runTask(CRenderDeviceTask* task);
  // Marks the destroy tickets up to `tickets` finished and wakes the waiters.
  void completeTickets(uint64_t tickets);
  void processTasks(DeviceTaskList& list, int32_t mask);

  CGLRenderDevice& m_device;
  DeviceTaskList m_logicalTasks;
  DeviceTaskList m_renderTasks;
  std::atomic<bool> m_viewTasksDone{false};
  ViewTasksDoneEvent m_viewTasksEvent;
  // Destroy requests: destroyMapView draws a ticket once its task is in the
  // logic list; a logic-task run that leaves no view task behind completes
  // every ticket drawn before the run began. Host calls and posted runs only
  // (never a frame step), so the lock is taken rarely.
  std::atomic<uint64_t> m_destroyTickets{0};
  std::mutex m_completionMutex;
  std::condition_variable m_completionChanged;
  uint64_t m_completedTickets = 0;  // guarded by m_completionMutex
  qtk::Mutex m_hostMutex;
  std::vector<vitrel::SmartPtr<MapBaseViewImpl>> m_hostedViews;  // guarded by m_hostMutex
  std::vector<DestroyingView> m_destroyingViews;                 // guarded by m_hostMutex
  std::atomic<int64_t> m_initTime{0};
  CCanvasViewManager* m_canvasViewManager = nullptr;  // not owned
};

}  // namespace veld
