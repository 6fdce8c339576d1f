// Tasks of a render device: set-up and tear-down work of map views and
// canvas views that must run on one particular thread of the device. A task
// is run at once when its adder already is on the right thread, otherwise it
// waits in the device's task list of that thread and runs in the thread's
// next frame step. A task reports whether it finished; an unfinished one
// stays in its list and is tried again.
//
// The device's task lists are RenderDeviceViewTasks's
// (render_device_view_tasks.h); the device adds and runs tasks through
// CGLRenderDevice ("[view tasks]").
#pragma once

#include <stdint.h>

#include <memory>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

class CGLRenderDevice;
class CMapView;
class CCanvasView;
class CCanvasViewManager;

// Kinds of a task (one bit each), and the masks the frame steps run.
enum RenderDeviceTaskType : int32_t {
  kTaskCanvasViewInit = 1,         // GL thread
  kTaskCanvasViewDestroy = 2,      // GL thread
  kTaskMapViewInit = 512,          // GL thread (the view's GL-side initialisation)
  kTaskMapViewDestroy = 1024,      // logic thread
  kTaskChangeContextScale = 2048,  // logic thread
};
// The logic frame (a host-embedded GL ES 2 device, vendor 2 or 6, runs
// kTaskMapViewInit only).
inline constexpr int32_t kLogicFrameTaskMask = kTaskMapViewInit | kTaskChangeContextScale;
// The render step and the EGL device-destroyed handling. The map-view init
// task runs here: the view initialises its GL side once the device's context
// exists.
inline constexpr int32_t kRenderStepTaskMask = kTaskCanvasViewInit | kTaskCanvasViewDestroy | kTaskMapViewInit;
// Runs of destroyMapView's posts and of the destroy task's own re-posts.
inline constexpr int32_t kDestroyPostTaskMask = kTaskMapViewInit | kTaskMapViewDestroy;
inline constexpr int32_t kDestroyRepostTaskMask = kTaskMapViewDestroy;

// The device's view-tasks-done signal: an auto-reset event, initially clear.
class ViewTasksDoneEvent {
 public:
  ViewTasksDoneEvent() { qtk::Event::Init(&m_event, true, false); }
  ~ViewTasksDoneEvent() { qtk::Event::Destroy(&m_event); }
  ViewTasksDoneEvent(const ViewTasksDoneEvent&) = delete;
  ViewTasksDoneEvent& operator=(const ViewTasksDoneEvent&) = delete;
  void set() { qtk::Event::Set(&m_event); }
  void reset() { qtk::Event::Reset(&m_event); }
  bool wait(uint32_t timeoutMs) { return qtk::Event::TimedWait(&m_event, timeoutMs); }

 private:
  qtk::Event m_event;
};

class CRenderDeviceTask {
 public:
  CRenderDeviceTask(int32_t type, int32_t deviceId) : mType(type), mDeviceId(deviceId) {}
  virtual ~CRenderDeviceTask() {}
  CRenderDeviceTask(const CRenderDeviceTask&) = delete;
  CRenderDeviceTask& operator=(const CRenderDeviceTask&) = delete;

  // Runs the task on `device`; true when it finished (it is then deleted).
  virtual bool Execute(CGLRenderDevice* device) = 0;

  int32_t getType() const { return mType; }
  int32_t getDeviceId() const { return mDeviceId; }

 private:
  int32_t mType;
  int32_t mDeviceId;
};

// Canvas view set-up on the GL thread (type 1).
class CCanvasViewInitTaskExcuteInRender : public CRenderDeviceTask {
 public:
  CCanvasViewInitTaskExcuteInRender(int32_t deviceId, CCanvasView* canvasView, CCanvasViewManager* manager)
      : CRenderDeviceTask(kTaskCanvasViewInit, deviceId), mCanvasView(canvasView), mManager(manager) {}
  bool Execute(CGLRenderDevice* device) override;

 private:
  CCanvasView* mCanvasView;      // not owned
  CCanvasViewManager* mManager;  // not owned
};

// Canvas view tear-down on the GL thread (type 2): the task takes the canvas
// view over (it is already out of the canvas view manager). When the
// device's context can be made current, the canvas view releases its GPU
// resources and is deleted; otherwise it is let go undeleted, as deleting it
// without a current context would leave its GL objects to a foreign one.
class CCanvasViewDestroyTaskExcuteInRender : public CRenderDeviceTask {
 public:
  CCanvasViewDestroyTaskExcuteInRender(int32_t deviceId, CCanvasView* canvasView);
  ~CCanvasViewDestroyTaskExcuteInRender() override;
  bool Execute(CGLRenderDevice* device) override;

 private:
  std::unique_ptr<CCanvasView> mCanvasView;
};

// Initialisation of a new map view's GL side (type 512): InitMapStateAndRes
// with the built-in configuration document of the device's vendor.
class CMapViewInitTaskExecuteInLogical : public CRenderDeviceTask {
 public:
  CMapViewInitTaskExecuteInLogical(int32_t deviceId, CMapView* view);
  ~CMapViewInitTaskExecuteInLogical() override;
  bool Execute(CGLRenderDevice* device) override;

 private:
  vitrel::SmartPtr<CMapView> mMapView;
};

// Destruction of the map view of an engine id (type 1024): finished once the
// device has torn down every view it holds for destruction.
class CMapViewDestroyTaskExecuteInLogical : public CRenderDeviceTask {
 public:
  CMapViewDestroyTaskExecuteInLogical(int32_t deviceId, int32_t engineId)
      : CRenderDeviceTask(kTaskMapViewDestroy, deviceId), mEngineId(engineId) {}
  bool Execute(CGLRenderDevice* device) override;

  int32_t getEngineId() const { return mEngineId; }

 private:
  int32_t mEngineId;
};

// The device's context scale changed (type 2048): the views take it on the
// logic thread.
class ChangeViewContextScaleExcuteInLogical : public CRenderDeviceTask {
 public:
  ChangeViewContextScaleExcuteInLogical(int32_t deviceId, float scale)
      : CRenderDeviceTask(kTaskChangeContextScale, deviceId), mScale(scale) {}
  bool Execute(CGLRenderDevice* device) override;

 private:
  float mScale;
};

}  // namespace veld
