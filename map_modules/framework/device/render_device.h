// The render device: one host GL surface with its render target, render
// system, attached map views and two executors (the GL thread and the logic
// thread). Everything that crosses between the two threads of a device goes
// through the posting operations here; each posted closure carries the
// device's shared life-cycle flag, so work that runs after the device died
// runs its failure action instead.
//
// The device derives from the render engine's device base
// (vitrel::BaseDevice): it keeps the base's render-system operations, view
// broadcast and view hosting (every hosted base view is also a view of the
// base, which combines the views' frame rates), and replaces the culling,
// render, present and resize steps with its own.
//
// The device is a front: its own operations are the slots of its virtual
// table and the named device operations, each a one-line forward to one of
// the parts it owns. Everything else is reached through a part's accessor:
//   identity()   RenderDeviceIdentity  (here)       id, back end, switches, life flags
//   threads()    RenderDeviceThreads   (render_device_threads.h)    executors, posting,
//                                      holders, the thread message proxy
//   surface()    RenderDeviceSurface   (render_device_surface.h)    render context and
//                                      render system, EGL context and window surface
//   frameSync()  RenderDeviceFrameSync (render_device_frame_sync.h) frame handshake,
//                                      hand-offs, frame counts, require-render flag
//   frame()      RenderDeviceFrame     (render_device_frame.h)      frame steps, pause
//                                      records, frame-rate controller, render operator
//   viewTasks()  RenderDeviceViewTasks (render_device_view_tasks.h) device tasks, base
//                                      views, canvas views, initialisation time
//   views()      RenderDeviceViews     (render_device_views.h)      attached map views
//   hooks()      RenderDeviceHooks     (render_device_hooks.h)      post filter, stage hooks
// The forwards live with their part: render_device_parts.cpp (construction,
// the threads, attached views), render_device_egl.cpp (the surface),
// render_device_frame.cpp (the frame steps and the handshake),
// render_device_task_runs.cpp (the view tasks).
#pragma once

#include <limits.h>
#include <stdint.h>

#include <atomic>
#include <memory>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/device/canvas_view_manager.h"
#include "map_modules/framework/device/render_device_tasks.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/pipeline/base_device.h"
#include "render/system/render_system.h"

namespace veld {

class CGBLScreenShotManager;
class DeviceFrameFigures;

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

// Bits of the logical notify flag (getLogicalNotifyFlag).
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

class RenderDeviceThreads;
class RenderDeviceSurface;
class RenderDeviceFrameSync;
class RenderDeviceFrame;
class RenderDeviceViewTasks;
class RenderDeviceViews;
class RenderDeviceHooks;

// Who a render device is and where it stands in its life: the device id,
// the render back end and the switches fixed at construction, and the flags
// that the devices facet, the registry and the EGL handlers set while the
// device lives. The flags may be read and written on any thread.
class RenderDeviceIdentity {
 public:
  RenderDeviceIdentity(EGLDeviceID deviceId, int32_t vendor, bool threaded, bool ownsEGL, bool vsyncMode)
      : mDeviceId(deviceId), m_vendor(vendor), m_threaded(threaded), m_ownsEGL(ownsEGL), m_vsyncMode(vsyncMode) {}
  RenderDeviceIdentity(const RenderDeviceIdentity&) = delete;
  RenderDeviceIdentity& operator=(const RenderDeviceIdentity&) = delete;

  EGLDeviceID getDeviceId() const { return mDeviceId; }
  int32_t getVendor() const { return m_vendor; }
  // The device runs its own executors; surface changes take the surface
  // mutex.
  bool isThreaded() const { return m_threaded; }
  // The device creates and changes its EGL context and surfaces itself.
  bool ownsEGL() const { return m_ownsEGL; }
  // The frame-rate controller is the vsync one; the frame handshake is off.
  bool isVsyncMode() const { return m_vsyncMode; }

  // Set when the devices facet starts destroying the device: the registry
  // no longer hands it out and it renders no more frames.
  bool isBeToDestroy() const { return mBeToDestroyFlag.load(std::memory_order_acquire); }
  void setBeToDestroy(bool value) { mBeToDestroyFlag.store(value, std::memory_order_release); }
  // The flag itself, for the frame handshake that stops waiting on it.
  const std::atomic<bool>& beToDestroyFlag() const { return mBeToDestroyFlag; }
  // No surface is attached (initially true).
  bool isSurfaceDettach() const { return mSurfaceDettachFlag.load(std::memory_order_acquire); }
  void setSurfaceDettach(bool value) { mSurfaceDettachFlag.store(value, std::memory_order_release); }

  // Position in the render engine's device table (INT_MAX: none).
  int32_t getDeviceTablePosition() const { return m_deviceTablePosition.load(std::memory_order_acquire); }
  void setDeviceTablePosition(int32_t position) { m_deviceTablePosition.store(position, std::memory_order_release); }
  // The GLES2-warning switch the devices facet copies in (initially on).
  void setGles2WarningEnable(bool enable) { m_gles2WarningEnable.store(enable, std::memory_order_release); }
  bool getGles2WarningEnable() const { return m_gles2WarningEnable.load(std::memory_order_acquire); }
  // Set by the controller's reset of the device's views: the mode last
  // applied to them was 2.
  void setViewModeTwo(bool on) { m_viewModeTwo.store(on, std::memory_order_release); }
  bool isViewModeTwo() const { return m_viewModeTwo.load(std::memory_order_acquire); }

 private:
  const EGLDeviceID mDeviceId;
  const int32_t m_vendor;
  const bool m_threaded;
  const bool m_ownsEGL;
  const bool m_vsyncMode;
  std::atomic<bool> mBeToDestroyFlag{false};
  std::atomic<bool> mSurfaceDettachFlag{true};
  std::atomic<int32_t> m_deviceTablePosition{INT_MAX};
  std::atomic<bool> m_gles2WarningEnable{true};
  std::atomic<bool> m_viewModeTwo{false};
};

class CGLRenderDevice : public vitrel::BaseDevice {
 public:
  // Surface colour passed to the render target's surface creation (ARGB
  // 255, 245, 237, 232).
  static constexpr int32_t kSurfaceColour = -659992;

  CGLRenderDevice(EGLDeviceID deviceId, bool threaded, bool ownsEGL, ISharedContextProvider* sharedContextProvider,
                  int32_t vendor, bool vsyncSwitch, bool renderInfoSwitch);
  ~CGLRenderDevice() override;
  CGLRenderDevice(const CGLRenderDevice&) = delete;
  CGLRenderDevice& operator=(const CGLRenderDevice&) = delete;

  // --- parts ----------------------------------------------------------------

  RenderDeviceIdentity& identity() const { return *m_identity; }
  RenderDeviceThreads& threads() const { return *m_threads; }
  RenderDeviceSurface& surface() const { return *m_surface; }
  RenderDeviceFrameSync& frameSync() const { return *m_frameSync; }
  RenderDeviceFrame& frame() const { return *m_frame; }
  RenderDeviceViewTasks& viewTasks() const { return *m_viewTasks; }
  RenderDeviceViews& views() const { return *m_views; }
  // The device's frame statistics and the measurements on them.
  DeviceFrameFigures& frameFigures() const { return *m_frameFigures; }
  // The screenshot manager of the device's render target (GL thread), and
  // the per-frame capture hook after each render: a pending screenshot goes
  // to the host's observer; with a framework, the frame is captured to a
  // PNG file in the directory `path` (unless `force`, only while boolean
  // state 268 is set and integer state 77 milliseconds passed since the
  // last capture).
  CGBLScreenShotManager& screenShots() const { return *m_screenShots; }
  void captureFrame(const std::string& path, vitrel::Framework* framework, bool force);
  RenderDeviceHooks& hooks() const { return *m_hooks; }

  // --- posting (any thread; RenderDeviceThreads) -------------------------------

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

  // --- threads (RenderDeviceThreads) --------------------------------------------

  // Mode 2 stores `proxy` and takes `hostThread` as both thread ids; modes 0
  // and 1 make "JwNaviMap-GL-<id>" and "Map-Logical-<id>" through the host
  // thread factory (`option` and `hostThread` are passed through).
  virtual void initThreads(IThreadExecutorProxy* proxy, MessageThreadMode mode, void* option, uint64_t hostThread);
  // Replace the owned thread (the old one is quit and deleted); the device
  // takes ownership of `thread`.
  void setGLThread(CMapMessageThread* thread);
  void setLogicalThread(CMapMessageThread* thread);

  // Stores the render operator (not owned) and hands it to the frame-rate
  // controller (RenderDeviceFrame).
  void setRenderOperator(CRenderOperatorImpl* op);

  // --- attached map views (RenderDeviceViews) -------------------------------------

  // Adds `view` (a counted reference is kept); returns its position, or
  // INT_MAX for a null view or one whose engine id is attached already.
  int32_t addMapView(CMapView* view);
  // Removes the view with `engineId`; true when one was removed.
  bool removeMapView(int32_t engineId);

  // --- EGL context and surface (RenderDeviceSurface) ----------------------------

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
  void changeScreenCaptureSize(int32_t width, int32_t height);
  bool canRender(bool ignoreDestroy);
  bool prepareContext();
  virtual bool presentFrame();

  // [view tasks]
  // Device tasks and view attachment (RenderDeviceViewTasks). Tasks run on
  // their own thread: at once when added there, otherwise from the thread's
  // list in its next frame step (the controller's logic frame runs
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
  // Logic thread entry of posts: runs the logic tasks of `mask`; when no
  // map-view init or destroy task is left, signals view-tasks-done. The
  // posts carry the device as a plain pointer (the device keeps the holder
  // of its re-post; a counted one would keep the device alive forever) and
  // rely on the post's life-cycle flag.
  static void _doExcuteTaskInLogical(CGLRenderDevice* device, int32_t mask, int64_t tick);

  // Device-side set-up of a new map view (factory of the device's vendor).
  bool prepareMapView(IRenderContext* renderContext, CMapView* view, const MapViewInitParam* initParam);
  // Detaches the view of `engineId` and queues its destruction; false when
  // no such view is attached.
  bool destroyMapView(int32_t engineId);
  void destroyAllMapViews();

  // Canvas views of this device.
  bool addCanvasView(CCanvasView* canvasView);
  int32_t removeCanvasView(CCanvasView* canvasView);
  void destroyCanvasViews();

  void setNetworkServiceType(int32_t type);

  // [frame steps]
  // Frame steps (RenderDeviceFrame); the handshake and the hand-off channels
  // they use are RenderDeviceFrameSync's.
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
  void PreCulling();
  bool DoCulling() override;
  void commitFrameData();
  void PreRender();
  bool DoRender() override;
  // The device's present and resize steps: presentFrame, changeEGLSurface
  // at (width, height).
  bool Present() override;
  void ResizeSurface(uint16_t x, uint16_t y, uint16_t width, uint16_t height) override;

 private:
  // The destructor releases the parts' owned objects in the device's
  // teardown order first; the parts themselves then go in reverse order of
  // declaration.
  std::unique_ptr<RenderDeviceIdentity> m_identity;
  std::unique_ptr<RenderDeviceThreads> m_threads;
  std::unique_ptr<RenderDeviceSurface> m_surface;
  std::unique_ptr<RenderDeviceFrameSync> m_frameSync;
  std::unique_ptr<RenderDeviceFrame> m_frame;
  std::unique_ptr<RenderDeviceViewTasks> m_viewTasks;
  std::unique_ptr<DeviceFrameFigures> m_frameFigures;
  std::unique_ptr<CGBLScreenShotManager> m_screenShots;
  int64_t m_lastCaptureMicros = 0;  // GL thread
  std::unique_ptr<RenderDeviceViews> m_views;
  std::unique_ptr<RenderDeviceHooks> m_hooks;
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
