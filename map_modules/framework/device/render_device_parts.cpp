// The construction of a render device with its parts (identity, threads,
// surface, frame handshake, frame steps, view tasks, attached views, hooks)
// and the device's forwards to them; the parts' headers are built on the
// device's own (render_device.h).
#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/device/pacing/device_frame_figures.h"
#include "map_modules/framework/device/pacing/frame_rate_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_hooks.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/render_operator.h"
#include "map_modules/framework/device/screen_shot_manager.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {

// ---------------------------------------------------------------------------
// Construction and destruction

CGLRenderDevice::CGLRenderDevice(EGLDeviceID deviceId, bool threaded, bool ownsEGL,
                                 ISharedContextProvider* sharedContextProvider, int32_t vendor, bool vsyncSwitch,
                                 bool renderInfoSwitch)
    : vitrel::BaseDevice() {
  // Both embedded vendors keep vsync mode off whatever the switch says; for other vendors the
  // switch decides. The result goes to the identity and to the frame sync, where true turns
  // MutexThreadLock and MutexThreadUnlock into no-ops.
  const bool vsyncMode = vendor != kVendorOpenGLES2Embedded && vendor != kVendorOpenGLES2Embedded2 && vsyncSwitch;
  // The identity comes first because later parts lean on it while they are built: the surface part
  // reads device.identity() in its constructor, and the frame sync binds a reference to the
  // destroy flag. The identity must therefore outlive both.
  m_identity = std::make_unique<RenderDeviceIdentity>(deviceId, vendor, threaded, ownsEGL, vsyncMode);
  m_surface = std::make_unique<RenderDeviceSurface>(*this, sharedContextProvider, vendor);
  m_frameSync = std::make_unique<RenderDeviceFrameSync>(deviceId, vsyncMode, m_identity->beToDestroyFlag(), this);
  m_threads = std::make_unique<RenderDeviceThreads>(deviceId, this);
  m_viewTasks = std::make_unique<RenderDeviceViewTasks>(*this);
  m_frame = std::make_unique<RenderDeviceFrame>(*this, vendor == kVendorVulkan, renderInfoSwitch);
  // Both lambdas look up m_frame when they are called, not now, so they follow a frame controller
  // that is installed or removed later. While there is no controller the frame rate reads 0.
  m_frameFigures = std::make_unique<DeviceFrameFigures>(
      [this]() {
        IRenderFrameController* controller = m_frame->getFrameController();
        return controller != nullptr ? controller->getFps() : 0;
      },
      FrameStatistics::Clock(), [this]() { return m_frame->getFrameLossRate(); });
  m_screenShots = std::make_unique<CGBLScreenShotManager>();
  m_views = std::make_unique<RenderDeviceViews>();
  // The views part is given raw pointers to the figures and the screenshot manager; ownership of
  // both stays with the device.
  m_views->setFrameMeasurementSource(m_frameFigures.get());
  m_views->setScreenShotReader(m_screenShots.get());
  // Gives the views part a way to reach the logic executor without knowing the device: each
  // closure goes through post(), so it has no delay and no cancel handle.
  m_views->setLogicPoster(
      [this](const ExcectorFunc& run, const FailedFunc& failed) { post(kExecutorLogical, run, failed); });
  m_hooks = std::make_unique<RenderDeviceHooks>(*this);
}

CGLRenderDevice::~CGLRenderDevice() {
  const EGLDeviceID deviceId = m_identity->getDeviceId();
  MapLogPrint(kMapLogInfo, "lifecycle", __func__, __LINE__, "[this=%p]step 0: %p, %d", this, this, deviceId);
  // The controller is detached here but destroyed further down, once the queued closures have been
  // ended and both thread slots emptied.
  m_frame->detachFrameController();
  // Closures still queued now run their failure action.
  m_threads->endLifeCycle();

  setLogicalThread(nullptr);
  setGLThread(nullptr);

  m_frame->destroyFrameController();
  // The post filter may hold GL objects: it goes while the context lives.
  m_hooks->destroyFilter();
  // The target was built on a raw pointer to the render system, so it has to go before
  // destroyRenderContext() lets that system go.
  m_surface->destroyRenderTarget();

  MapLogPrint(kMapLogInfo, "lifecycle", __func__, __LINE__, "[this=%p]step 1: %p, %d", this, this, deviceId);
  m_surface->dropSharedContextProvider();
  // The base lets its hosted views go while the render context still lives.
  ReleaseResources();
  m_views->detachAll();
  // After this getMapRenderSystem() gives null, so whatever needs the render system has to be
  // released above this line.
  m_surface->destroyRenderContext();

  MapLogPrint(kMapLogInfo, "lifecycle", __func__, __LINE__, "[this=%p]step 2: %p, %d", this, this, deviceId);
  m_threads->destroyMessageProxy();
  m_threads->clearHolders();
  // The parts go last (members): the hooks, the attached views (empty by now), view
  // tasks, frame steps, frame sync, then the surface with the EGL-destroyed
  // signal, the threads part and the identity.
}

void CGLRenderDevice::setRenderOperator(CRenderOperatorImpl* op) { m_frame->setRenderOperator(op); }

// ---------------------------------------------------------------------------
// Threads

void CGLRenderDevice::initThreads(IThreadExecutorProxy* proxy, MessageThreadMode mode, void* option,
                                  uint64_t hostThread) {
  m_threads->initThreads(proxy, mode, option, hostThread);
}

// Takes ownership of the raw pointer: the caller must not delete the thread afterwards. Null hands
// over an empty pointer, which is how the destructor empties the slot. setLogicalThread works the
// same way.
void CGLRenderDevice::setGLThread(CMapMessageThread* thread) {
  m_threads->setGLThread(std::unique_ptr<CMapMessageThread>(thread));
}

void CGLRenderDevice::setLogicalThread(CMapMessageThread* thread) {
  m_threads->setLogicalThread(std::unique_ptr<CMapMessageThread>(thread));
}

// ---------------------------------------------------------------------------
// Posting

void CGLRenderDevice::post(EMsgExecutorThreadType type, const ExcectorFunc& func, const FailedFunc& failed) {
  // The four posting forwards differ in the delay and in the two booleans, delayed first and
  // cancelable second. The __LINE__ argument tells the threads part which forward a closure came
  // through. Whatever the shared post returns is dropped here, as it is in postDelayed.
  m_threads->post(type, func, 0, failed, false, false, __LINE__);
}

void CGLRenderDevice::postDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func, unsigned long delayMillis,
                                  const FailedFunc& failed) {
  // The delayed flag is set even when delayMillis is 0, so a zero delay is still passed on as a
  // delayed post and not as a plain one.
  m_threads->post(type, func, delayMillis, failed, true, false, __LINE__);
}

CancelableHolderPtr CGLRenderDevice::cancelablePost(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                                    const FailedFunc& failed) {
  // Here the holder is handed back to the caller, which is the difference from post().
  return m_threads->post(type, func, 0, failed, false, true, __LINE__);
}

CancelableHolderPtr CGLRenderDevice::cancelablePostDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                                           unsigned long delayMillis, const FailedFunc& failed) {
  return m_threads->post(type, func, delayMillis, failed, true, true, __LINE__);
}

// ---------------------------------------------------------------------------
// Holders

// ---------------------------------------------------------------------------
// Views

int32_t CGLRenderDevice::addMapView(CMapView* view) { return m_views->addMapView(view); }

bool CGLRenderDevice::removeMapView(int32_t engineId) { return m_views->removeMapView(engineId); }

// ---------------------------------------------------------------------------
// Steps of the device base

bool CGLRenderDevice::Present() { return presentFrame(); }

// The position is ignored and just the size is passed on. The base's 16-bit arguments limit a size
// arriving this way to 65535 in each direction.
void CGLRenderDevice::ResizeSurface(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
  (void)x;
  (void)y;
  changeEGLSurface(width, height);
}

}  // namespace veld
