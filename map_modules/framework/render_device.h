// The render device: one host GL surface with its render target, render
// system, attached map views and two executors (the GL thread and the logic
// thread). Everything that crosses between the two threads of a device goes
// through the posting operations here; each posted closure carries the
// device's shared life-cycle flag, so work that runs after the device died
// runs its failure action instead.
//
// Member functions live in: render_device.cpp (construction, threads,
// posting, holders, views), render_device_egl.cpp (EGL context and surface),
// render_device_frame.cpp (frame steps).
#pragma once

#include <limits.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/framework/canvas_view_manager.h"
#include "map_modules/framework/map_thread_message_proxy.h"
#include "map_modules/framework/map_base_view_impl.h"
#include "map_modules/framework/map_view.h"
#include "map_modules/framework/render_device_tasks.h"
#include "qtk/lock.h"
#include "render/ref_counted.h"
#include "render/render_system.h"

namespace veld {

class CMapRenderContext;
class CMapRenderSystem;
class DeviceRenderTarget;
class CMapView;
class IRenderFrameController;
class CRenderOperatorImpl;
class CCanvasViewManager;
class ResizeSurfaceMessage;

// Slot of a device in the device registry: 0 to 8 (9 means all devices to
// the calls that accept it).
typedef int32_t EGLDeviceID;
inline constexpr EGLDeviceID kMaxRenderDevices = 9;
inline constexpr EGLDeviceID kAllRenderDevices = 9;

// Render back end of a device (see CMapRenderSystem for the kinds).
enum RenderVendor : int32_t {
  kVendorOpenGLES3 = 1,
  kVendorOpenGLES2Embedded = 2,
  kVendorMetal = 3,
  kVendorOpenGLES2 = 4,
  kVendorVulkan = 5,
  kVendorOpenGLES2Embedded2 = 6,
};

// Render messages and device messages.
enum GlESMessageType : int32_t {
  kGlESMsgRequireRender = 2,
  kGlESMsgRefresh = 3,
  kGlESMsgRenderAsync = 4,
  kGlESMsgRenderReady = 5,
  kGlESMsgDropFrame = 8,
  kGlESMsgSurfaceCreated = 9,
  kGlESMsgSurfaceChanged = 10,
  kGlESMsgSurfaceDestroyed = 11,
  kGlESMsgDeviceCreated = 12,
  kGlESMsgDeviceDestroyed = 13,
};

// Bits of m_logicalNotifyFlag.
inline constexpr uint16_t kNotifyFlagRefreshCanceled = 1;
inline constexpr uint16_t kNotifyFlagAsyncCanceled = 2;
inline constexpr uint16_t kNotifyFlagRenderAsyncCanceled = 4;

// Source of a shared EGL context per render-system version (host supplied).
class ISharedContextProvider {
 public:
  virtual ~ISharedContextProvider() {}
  // An EGL context to share with, or null.
  virtual void* getSharedContext(vitrel::RenderSystemVersion version) = 0;
};

class CGLRenderDevice : public vitrel::RefCounted {
 public:
  // Surface colour passed to the render target's surface creation (ARGB
  // 255, 245, 237, 232).
  static constexpr int32_t kSurfaceColour = -659992;

  CGLRenderDevice(EGLDeviceID deviceId, bool threaded, bool ownsEGL, ISharedContextProvider* sharedContextProvider,
                  int32_t vendor, bool vsyncSwitch, bool renderInfoSwitch);
  ~CGLRenderDevice() override;
  CGLRenderDevice(const CGLRenderDevice&) = delete;
  CGLRenderDevice& operator=(const CGLRenderDevice&) = delete;

  // --- posting (any thread) -------------------------------------------------

  // Runs `func` once on the executor of `type`; when the device is gone by
  // then, `failed` runs instead. Unknown types, missing threads or (mode 2) a
  // missing proxy: nothing happens and neither function is called.
  virtual void post(EMsgExecutorThreadType type, const ExcectorFunc& func, const FailedFunc& failed);
  virtual void postDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func, unsigned long delayMillis,
                           const FailedFunc& failed);
  // As post, returning a holder that can cancel the work before it starts
  // (an empty pointer when nothing was posted).
  virtual CancelableHolderPtr cancelablePost(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                             const FailedFunc& failed);
  virtual CancelableHolderPtr cancelablePostDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                                    unsigned long delayMillis, const FailedFunc& failed);

  // --- threads ----------------------------------------------------------------

  // Mode 2 stores `proxy` and takes `hostThread` as both thread ids; modes 0
  // and 1 make "JwNaviMap-GL-<id>" and "Map-Logical-<id>" through the host
  // thread factory (`option` and `hostThread` are passed through).
  virtual void initThreads(IThreadExecutorProxy* proxy, MessageThreadMode mode, void* option, uint64_t hostThread);
  // Replace the owned thread (the old one is quit and deleted).
  void setGLThread(CMapMessageThread* thread);
  void setLogicalThread(CMapMessageThread* thread);
  // Stores the host executor proxy (null clears it) under the proxy mutex.
  void setThreadProxy(IThreadExecutorProxy* proxy);

  uint64_t getGLThreadId() const { return m_glThreadId.load(std::memory_order_acquire); }
  uint64_t getLogicalThreadId() const { return m_logicalThreadId.load(std::memory_order_acquire); }
  bool isInGLThread() const;
  bool isInLogicalThread() const;
  // Stops the process unless called on the GL thread.
  void checkInGLThread() const;
  MessageThreadMode getThreadMode() const { return m_threadMode; }
  // Queued messages of the owned threads (0 for threads not owned).
  uint64_t getLogicalThreadCount();
  uint64_t getGLThreadCount();

  // --- holders ------------------------------------------------------------------

  // Cancels the holder kept for `type` and keeps `holder` instead; for the
  // types 3, 4 and 5 records in m_logicalNotifyFlag that pending work was
  // called off and nothing replaced it.
  void setCancelableHolder(const CancelableHolderPtr& holder, GlESMessageType type);
  uint16_t getLogicalNotifyFlag() const { return m_logicalNotifyFlag.load(std::memory_order_acquire); }
  void setLogicalNotifyFlag(uint16_t flags) { m_logicalNotifyFlag.store(flags, std::memory_order_release); }

  // --- identity, flags, owned objects -------------------------------------

  EGLDeviceID getDeviceId() const { return mDeviceId; }
  int32_t getVendor() const { return m_vendor; }
  bool isThreaded() const { return m_threaded; }
  bool ownsEGL() const { return m_ownsEGL; }
  bool isVsyncMode() const { return m_vsyncMode; }
  // A copy of the life-cycle flag (true while the device lives; cleared first
  // thing in the destructor, possibly while closures read it elsewhere).
  std::shared_ptr<std::atomic<bool>> getLifeCycleFlag() const { return m_lifeCycle; }

  bool isBeToDestroy() const { return mBeToDestroyFlag.load(std::memory_order_acquire); }
  void setBeToDestroy(bool value) { mBeToDestroyFlag.store(value, std::memory_order_release); }
  bool isSurfaceDettach() const { return mSurfaceDettachFlag.load(std::memory_order_acquire); }
  void setSurfaceDettach(bool value) { mSurfaceDettachFlag.store(value, std::memory_order_release); }

  int32_t getDeviceTablePosition() const { return m_deviceTablePosition.load(std::memory_order_acquire); }
  void setDeviceTablePosition(int32_t position) { m_deviceTablePosition.store(position, std::memory_order_release); }

  CMapRenderContext* getRenderContext() const { return m_renderContext; }
  // The map render system of the render context (null when the vendor's
  // render system could not be created).
  CMapRenderSystem* getMapRenderSystem() const;
  // The render engine's render system (null as above).
  vitrel::RenderSystem* getRenderSystem() const { return m_renderSystem.Get(); }
  DeviceRenderTarget* getRenderTarget() const { return m_renderTarget; }
  IMapThreadMessageProxy* getThreadMessageProxy() const { return m_messageProxy; }

  IRenderFrameController* getFrameController() const { return m_frameController; }
  // Stores the render operator (not owned) and hands it to the frame-rate
  // controller.
  void setRenderOperator(CRenderOperatorImpl* op);
  CRenderOperatorImpl* getRenderOperator() const { return m_renderOperator; }
  CCanvasViewManager* getCanvasViewManager() const { return m_canvasViewManager; }

  std::atomic<bool>& requireRenderFlag() { return m_requireRender; }
  void setGles2WarningEnable(bool enable) { m_gles2WarningEnable = enable; }
  bool getGles2WarningEnable() const { return m_gles2WarningEnable; }

  // The EGL-destroyed signal: the EGL side sets it after tearing the device
  // down; the destroying thread waits on it.
  void signalEGLDestroyed();
  // True when signalled within `timeoutMs`.
  bool waitEGLDestroyed(uint32_t timeoutMs);

  // --- attached map views -------------------------------------------------------

  // Adds `view` (a counted reference is kept); returns its position, or
  // INT_MAX for a null view or one whose engine id is attached already.
  int32_t addMapView(CMapView* view);
  // Removes the view with `engineId`; true when one was removed.
  bool removeMapView(int32_t engineId);
  size_t getMapViewCount();
  // A counted reference to view `index`, or null.
  vitrel::SmartPtr<CMapView> getMapViewAt(size_t index);
  vitrel::SmartPtr<CMapView> findMapView(int32_t engineId);

  // --- EGL context and surface (render_device_egl.cpp) ------------------------

  bool createEGLContext();
  bool initRenderSystem();
  void destroyEGLContext();
  void releaseRenderSystem();
  // Creates the window surface at (scale x width, scale x height).
  void createEGLSurface(int32_t width, int32_t height);
  // changeEGLSurfaceInner with the current context scale.
  virtual bool changeEGLSurface(int32_t width, int32_t height);
  bool changeEGLSurfaceInner(int32_t width, int32_t height, float scale);
  void destroyEGLSurface();
  // Tells the render target whether a front surface exists.
  void setSurfaceAttached(bool hasSurface);
  // Stores the scale (any thread); always true.
  bool changeContextScale(float scale);
  float getContextScale() const { return m_contextScale.load(std::memory_order_acquire); }
  // The surface size recorded by the EGL handlers (used by resize requests).
  void setSurfaceSize(int32_t width, int32_t height);
  int32_t getSurfaceWidth() const { return m_surfaceWidth.load(std::memory_order_acquire); }
  int32_t getSurfaceHeight() const { return m_surfaceHeight.load(std::memory_order_acquire); }
  void changeScreenCaptureSize(int32_t width, int32_t height);
  bool canRender(bool ignoreDestroy);
  bool prepareContext();
  virtual bool presentFrame();
  // Native display and window for the render target (any thread).
  void setDisplayAndWindow(int64_t display, int64_t window);
  int32_t getPixelFormat();
  bool isSupportShared() const { return m_isSupportShared; }

  // [render loop]
  // The render operator's asynchronous render hand-off of this device; read
  // and written only on the GL executor (render_operator.cpp).
  bool m_asyncReady = false;                // the GL side may render the next frame
  bool m_asyncNotified = true;              // a RenderASync arrived since the last render
  int64_t m_asyncRenderDuration = 0;        // ms of the last RenderASync; negative: none
  // When set, a RenderASync for a device whose GL and logic executors are
  // the same thread is refused.
  std::atomic<bool> m_sharedExecutorCheck{false};

  // [view tasks]
  // Device tasks and view attachment (render_device_tasks.cpp). Tasks run
  // on their own thread: at once when added there, otherwise from the
  // thread's list in its next frame step (the controller's logic frame runs
  // processLogicalTasks(kLogicFrameTaskMask) between PreCulling and
  // DoCulling, its render step processRenderTasks(kRenderStepTaskMask)
  // between PreRender and DoRender).

  // Any thread: runs `task` now when the caller is on the task's thread,
  // else queues it (ownership passes to the device either way). Null tasks
  // and tasks of another device are deleted unrun.
  void addTask(CRenderDeviceTask* task, bool inLogical);
  // The queued tasks whose type has a bit in `mask`, in arrival order;
  // unfinished ones go back to the end of their list.
  void processLogicalTasks(int32_t mask);
  void processRenderTasks(int32_t mask);
  // A map-view init or destroy task waits in the logic list.
  bool getLogicalTaskExist();
  size_t getQueuedTaskCount(bool inLogical);
  // Logic thread entry of posts: runs the logic tasks of `mask`; when no
  // map-view init or destroy task is left, signals view-tasks-done. The
  // posts carry the device as a plain pointer (the device keeps the holder
  // of its re-post; a counted one would keep the device alive forever) and
  // rely on the post's life-cycle flag.
  static void _doExcuteTaskInLogical(CGLRenderDevice* device, int32_t mask, int64_t tick);
  bool isViewTasksDone() const { return m_viewTasksDone.load(std::memory_order_acquire); }
  // True when view-tasks-done was signalled within `timeoutMs`.
  bool waitViewTasksDone(uint32_t timeoutMs);

  // Takes a reference of a new base view and attaches its map view (the
  // device's hosting of the view until its destruction) and gives its
  // framework the device's render system; returns the view's position, or
  // INT_MAX when refused.
  int32_t addMapBaseView(MapBaseViewImpl* view);
  // Device-side set-up of a new map view (factory of the device's vendor).
  bool prepareMapView(IRenderContext* renderContext, CMapView* view, const MapViewInitParam* initParam);
  // Detaches the view of `engineId` and queues its destruction; false when
  // no such view is attached.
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

  // Canvas views of this device.
  bool addCanvasView(CCanvasView* canvasView);
  int32_t removeCanvasView(CCanvasView* canvasView);
  void destroyCanvasViews();

  // View broadcasts.
  void setNetworkServiceType(int32_t type);
  bool sendViewDeviceMessage(int32_t engineId, const std::shared_ptr<MapViewMessage>& message);

  // Initialisation time of the controller, completed by the view-init task.
  std::atomic<int64_t> m_InitTime{0};

 protected:
  struct DeviceTaskList {
    qtk::Mutex mutex;
    std::vector<std::unique_ptr<CRenderDeviceTask>> tasks;    // guarded by mutex
    std::vector<std::unique_ptr<CRenderDeviceTask>> scratch;  // its thread only
    std::atomic<bool> pending{false};
    DeviceTaskList() { tasks.reserve(8); }
  };
  struct DestroyingView {
    int32_t engineId;
    vitrel::SmartPtr<MapBaseViewImpl> view;
    // 0 detached, 1 GPU side posted to the GL thread, 2 GPU side released.
    std::shared_ptr<std::atomic<int32_t>> stage;
  };
  // Holder slot of the destroy task's re-post.
  static constexpr int kViewDestroyHolder = 5;
  bool runTask(CRenderDeviceTask* task);
  void processTasks(DeviceTaskList& list, int32_t mask);

  DeviceTaskList m_logicalTasks;
  DeviceTaskList m_renderTasks;
  std::atomic<bool> m_viewTasksDone{false};
  ViewTasksDoneEvent m_viewTasksEvent;
  qtk::Mutex m_hostMutex;
  std::vector<vitrel::SmartPtr<MapBaseViewImpl>> m_hostedViews;  // guarded by m_hostMutex
  std::vector<DestroyingView> m_destroyingViews;                 // guarded by m_hostMutex

 public:
  // [frame steps]
  // Frame steps (render_device_frame.cpp) add their declarations below.
  //
  // The map controller's logic frame calls, on the logic thread and in this
  // order: canStartLogicalFrame, PreCulling, the logic tasks, DoCulling,
  // commitFrameData. Its render step calls, on the GL thread: checkInGLThread,
  // PreRender, the render tasks, DoRender, presentFrame, finishFrame. The
  // logic thread runs at most one frame ahead of the GL thread (frame
  // handshake, off in vsync mode).

  // True when the logic frame limiter has no rate or its interval passed
  // since the last frame it let through.
  bool canStartLogicalFrame();
  // Logic frame rate of the limiter (0 or below: no limit).
  void setLogicalFrameRate(int32_t fps) { m_logicalFrameRate.store(fps, std::memory_order_release); }
  void PreCulling();
  bool DoCulling();
  void commitFrameData();
  void PreRender();
  bool DoRender();
  void finishFrame();
  // The render target could not be made current: releases the logic thread
  // and runs each view's skipped-frame hook.
  void skipRender();
  // Picks the render rate from the views (called by DoCulling).
  void UpdateFPS();
  int32_t getMaxRenderFps();
  // Frame handshake: the logic thread locks (waits while the previous frame
  // was not taken by the GL thread), the GL thread unlocks.
  void MutexThreadLock();
  void MutexThreadUnlock();
  // Every main view reported that it finished starting (kBoolStateStartFinished).
  bool isStartFinished();

  // Rendering paused (false) or resumed (true) by the controller.
  void setRenderResumeFlg(bool flag);
  bool getRenderResumeFlg() const { return m_renderResumeFlag.load(std::memory_order_acquire); }
  // The resume channel's write slot (logic side) or read slot (GL side).
  bool getRenderResumeFlag(bool logicSide);
  void setControllerPauseFlag(bool flag) { m_controllerPauseFlag.store(flag, std::memory_order_release); }
  bool getControllerPauseFlag() const { return m_controllerPauseFlag.load(std::memory_order_acquire); }
  // Pause and resume records of the render operator. recordRenderPause
  // returns the controller-pause flag.
  bool recordRenderPause(int64_t traceId);
  void recordRenderResume(int64_t traceId);
  void recordResumeFailed(int64_t traceId, int64_t appState);
  RenderPauseDebugInfo getRenderPauseDebugInfo();

  // Copies the render record of `engineId`; false when there is none.
  bool getRenderInfo(int32_t engineId, MapViewRenderInfo* out);
  // Pipeline-state cache save after the main view's first frames.
  void processPSO();
  void setPSOLoaded(bool loaded) { m_psoLoaded = loaded; }
  bool isPSOLoaded() const { return m_psoLoaded; }
  int32_t getPSOFrameCounter() const { return m_psoFrameCounter; }
  // Render-pass split configuration save (while the check-split flag is set).
  void CheckRenderSystemStatus();
  bool isCheckSplit() const { return m_checkSplit; }
  bool isNakeEyeDevices();
  void setTranslateFps(bool translate) { m_translateFps.store(translate, std::memory_order_release); }
  bool getTranslateFps() const { return m_translateFps.load(std::memory_order_acquire); }
  // Device-level render-target switch (controller, view configuration).
  void setRenderTargetSwitch(bool on) { m_renderTargetSwitch.store(on, std::memory_order_release); }
  // Logic thread: the resize request handed to the GL thread with the next
  // commit; an earlier request not committed yet is released.
  void setResizeRequest(const vitrel::SmartPtr<ResizeSurfaceMessage>& request);
  // The canvas views of this device (not owned; null: none).
  void setCanvasViewManager(CCanvasViewManager* manager) { m_canvasViewManager = manager; }
  int64_t getPreCullingCount() const { return m_preCullingCount; }
  int64_t getPreRenderCount() const { return m_preRenderCount; }

  // Forwards to the frame-rate controller.
  float getRealRenderFps();
  float getFrameLossRate();
  // True when the controller is not running, or there is none.
  bool isFrameControllerStopped();
  // The render system's draw counter (0 without one) and renderer text.
  int32_t getRenderSystemCounter();
  std::string getRenderSystemText();
  // Hooks the controller calls around its frame; they do nothing.
  void onFrameBegin() {}
  void onFrameMiddle() {}
  void onFrameEnd() {}
  // Stage marks of the controller (5 after PreCulling, 6 after PreRender).
  void markFrameStage(int32_t category);

 protected:
  // Render-target switch, render-resume flag and resize request, logic
  // thread to GL thread.
  FrameHandoffChannel<bool> m_renderTargetChannel{kHandoffLatestWins, false};
  FrameHandoffChannel<bool> m_resumeChannel{kHandoffLatestWins, true};
  FrameHandoffChannel<vitrel::SmartPtr<ResizeSurfaceMessage>> m_resizeChannel{kHandoffLatestWins};
  int64_t m_preCullingCount = 0;  // logic thread
  int64_t m_preRenderCount = 0;   // GL thread
  std::atomic<bool> m_renderResumeFlag{true};
  std::atomic<bool> m_controllerPauseFlag{false};
  bool m_culledOnce = false;  // logic thread
  std::atomic<bool> m_needWait{false};
  qtk::Mutex m_frameLock;  // guards the handshake on m_needWait
  std::atomic<bool> m_translateFps{true};
  std::atomic<bool> m_renderTargetSwitch{false};
  std::atomic<int32_t> m_logicalFrameRate{0};
  int64_t m_lastLogicalFrameMs = 0;  // logic thread
  qtk::Mutex m_pauseInfoMutex;
  RenderPauseDebugInfo m_pauseInfo;
  qtk::Mutex m_renderInfoMutex;
  std::unordered_map<int32_t, MapViewRenderInfo> m_renderInfo;
  bool m_psoLoaded = false;       // GL thread
  int32_t m_psoFrameCounter = -1; // GL thread
  bool m_isNakeEye = false;

 protected:
  // Posting shared by the four post operations.
  CancelableHolderPtr postInner(EMsgExecutorThreadType type, const ExcectorFunc& func, unsigned long delayMillis,
                                const FailedFunc& failed, bool delayed, bool cancelable, int line);
  // The thread of `type` (null for other types); caller holds m_threadMutex.
  CMapMessageThread* threadOfType(EMsgExecutorThreadType type) const;
  void replaceThread(CMapMessageThread*& slot, std::atomic<uint64_t>& id, CMapMessageThread* thread);

  // --- identity and flags ---
  const EGLDeviceID mDeviceId;
  std::atomic<int32_t> m_deviceTablePosition{INT_MAX};
  const int32_t m_vendor;
  const bool m_threaded;
  const bool m_ownsEGL;
  ISharedContextProvider* m_sharedContextProvider;
  bool m_vsyncMode = false;
  bool m_checkSplit = false;
  bool m_renderInfoEnabled = false;
  bool m_gles2WarningEnable = true;
  std::atomic<bool> mBeToDestroyFlag{false};
  std::atomic<bool> mSurfaceDettachFlag{true};

  // --- threads ---
  MessageThreadMode m_threadMode = kThreadModeOwned;
  qtk::Mutex m_proxyMutex;
  // Set and used under m_proxyMutex; atomic for the log lines that read it.
  std::atomic<IThreadExecutorProxy*> m_threadProxy{nullptr};
  // Guards the thread pointers against replacement while a post uses them.
  mutable qtk::Mutex m_threadMutex;
  CMapMessageThread* m_glThread = nullptr;
  CMapMessageThread* m_logicalThread = nullptr;
  std::atomic<uint64_t> m_glThreadId{0};
  std::atomic<uint64_t> m_logicalThreadId{0};
  std::shared_ptr<std::atomic<bool>> m_lifeCycle;

  // --- holders ---
  qtk::Mutex m_holderMutex;
  // Render-message types 2, 3, 4, 5, 8, then the map-view-destroy post.
  CancelableHolderPtr m_holders[6];
  std::atomic<uint16_t> m_logicalNotifyFlag{0};

  // --- owned objects ---
  CMapRenderContext* m_renderContext = nullptr;
  vitrel::SmartPtr<vitrel::RenderSystem> m_renderSystem;
  DeviceRenderTarget* m_renderTarget = nullptr;
  IRenderFrameController* m_frameController = nullptr;
  CRenderOperatorImpl* m_renderOperator = nullptr;
  CCanvasViewManager* m_canvasViewManager = nullptr;
  MapThreadMessageProxyImpl* m_messageProxy = nullptr;
  std::atomic<bool> m_requireRender{false};
  qtk::Event m_eglDestroyedEvent;
  std::atomic<bool> m_eglDestroyedUsed{false};

  // --- attached views ---
  qtk::Mutex m_viewMutex;
  std::vector<vitrel::SmartPtr<CMapView>> m_views;

  // --- EGL context and surface ---
  qtk::Mutex m_surfaceMutex;
  std::atomic<float> m_contextScale{1.0f};
  std::atomic<int32_t> m_surfaceWidth{0};
  std::atomic<int32_t> m_surfaceHeight{0};
  bool m_surfaceOption = true;
  bool m_isSupportShared = false;
};

// A resize request handed from the logic thread to the GL thread: resizes
// the device's surface to its recorded size at `scale`.
class ResizeSurfaceMessage : public vitrel::RefCounted {
 public:
  explicit ResizeSurfaceMessage(float scale) : m_scale(scale) {}
  float getScale() const { return m_scale; }
  // On the GL thread.
  bool Do(CGLRenderDevice* device);

 private:
  float m_scale;
};

}  // namespace veld
