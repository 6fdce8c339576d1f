/*
 * Builds a render device from its parts, tears it down in a fixed order, and forwards thread and
 * posting calls to the threads part. The constructor wires the render context, render system,
 * surface, frame sync, frame controller, threads, view tasks and frame steps together, several of
 * them holding a pointer or reference back to the device. The attached views are the one piece of
 * state handled here directly: a list of counted references guarded by m_viewMutex, in which an
 * engine id appears at most once. Teardown ends the posted work and the threads first, then
 * releases the render target, the views and the render system.
 */
#include "map_modules/framework/device/render_device.h"

#include <utility>

#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/frame_rate_controller.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/render_device_threads.h"
#include "map_modules/framework/device/render_device_view_tasks.h"
#include "map_modules/framework/device/render_operator.h"

namespace veld {

// ---------------------------------------------------------------------------
// Construction and destruction

CGLRenderDevice::CGLRenderDevice(EGLDeviceID deviceId, bool threaded, bool ownsEGL,
                                 ISharedContextProvider* sharedContextProvider, int32_t vendor, bool vsyncSwitch,
                                 bool renderInfoSwitch)
    : mDeviceId(deviceId), m_vendor(vendor), m_threaded(threaded), m_ownsEGL(ownsEGL) {
  // Comes first because the render system is taken from this context, and the surface part below
  // is given that render system's raw pointer.
  m_renderContext = std::make_unique<CMapRenderContext>(this, vendor, deviceId);
  m_renderSystem = vitrel::SmartPtr<vitrel::RenderSystem>(m_renderContext->getRenderSystem());
  m_surface = std::make_unique<RenderDeviceSurface>(*this, sharedContextProvider, m_renderSystem.Get());
  // The switch alone is not enough: vendors 2 and 6 stay out of vsync mode whatever it says. With
  // the switch on, vendor 5 gives true and vendor 2 gives false. Frame sync and the frame
  // controller must receive the same value.
  m_vsyncMode = vendor != kVendorOpenGLES2Embedded && vendor != kVendorOpenGLES2Embedded2 && vsyncSwitch;
  m_frameSync = std::make_unique<RenderDeviceFrameSync>(deviceId, m_vsyncMode, mBeToDestroyFlag, this);
  m_frameController = CreateRenderFrameController(m_vsyncMode);
  m_frameController->setDeviceId(deviceId);
  // The device asks for a frame once the idle time passed the margin.
  m_frameController->addIdleCallback(
      this, [](int64_t first, int64_t second, int64_t margin) { return first - second - margin > 0; },
      m_frameController->getIdleMargin());
  m_threads = std::make_unique<RenderDeviceThreads>(deviceId, this);
  m_messageProxy = std::make_unique<MapThreadMessageProxyImpl>(this);
  m_viewTasks = std::make_unique<RenderDeviceViewTasks>(*this);
  m_frame = std::make_unique<RenderDeviceFrame>(*this, vendor == kVendorVulkan, renderInfoSwitch);
}

CGLRenderDevice::~CGLRenderDevice() {
  MapLogPrint(kMapLogInfo, "lifecycle", __func__, __LINE__, "[this=%p]step 0: %p, %d", this, this, mDeviceId);
  // The idle callback was registered with this device as its key, so it is taken out before
  // anything it could lead to is torn down.
  if (m_frameController != nullptr) m_frameController->removeIdleCallback(this);
  // Closures still queued now run their failure action.
  m_threads->endLifeCycle();

  // Passing null drops the owned thread. Both go after endLifeCycle, so closures still queued take
  // their failure path, and before the controller and surface are released.
  setLogicalThread(nullptr);
  setGLThread(nullptr);

  m_frameController.reset();
  // Done while m_renderSystem is still held, since the surface part was built on its raw pointer.
  m_surface->destroyRenderTarget();

  MapLogPrint(kMapLogInfo, "lifecycle", __func__, __LINE__, "[this=%p]step 1: %p, %d", this, this, mDeviceId);
  m_surface->dropSharedContextProvider();
  {
    qtk::AutoLock lock(m_viewMutex);
    // Other holders may keep a view alive past the clear below, so each is marked invalid first.
    for (vitrel::SmartPtr<CMapView>& view : m_views) view->setValid(false);
    m_views.clear();
  }
  m_renderSystem = nullptr;
  m_renderContext.reset();

  MapLogPrint(kMapLogInfo, "lifecycle", __func__, __LINE__, "[this=%p]step 2: %p, %d", this, this, mDeviceId);
  m_messageProxy.reset();
  m_threads->clearHolders();
  // The parts go last (members): view tasks, frame steps, frame sync, then
  // the surface with the EGL-destroyed signal and the threads part.
}

CMapRenderSystem* CGLRenderDevice::getMapRenderSystem() const {
  return m_renderContext != nullptr ? m_renderContext->getMapRenderSystem() : nullptr;
}

IMapThreadMessageProxy* CGLRenderDevice::getThreadMessageProxy() const { return m_messageProxy.get(); }

void CGLRenderDevice::setRenderOperator(CRenderOperatorImpl* op) {
  m_renderOperator = op;
  // The controller is reset during destruction, hence the null check; the operator itself is
  // stored as a plain pointer and must outlive its use here.
  if (m_frameController != nullptr) m_frameController->setListener(op);
}

// ---------------------------------------------------------------------------
// Threads

void CGLRenderDevice::initThreads(IThreadExecutorProxy* proxy, MessageThreadMode mode, void* option,
                                  uint64_t hostThread) {
  m_threads->initThreads(proxy, mode, option, hostThread);
}

void CGLRenderDevice::setGLThread(CMapMessageThread* thread) {
  // Ownership moves at this call, so the caller must not delete the thread afterwards.
  m_threads->setGLThread(std::unique_ptr<CMapMessageThread>(thread));
}

void CGLRenderDevice::setLogicalThread(CMapMessageThread* thread) {
  m_threads->setLogicalThread(std::unique_ptr<CMapMessageThread>(thread));
}

void CGLRenderDevice::setThreadProxy(IThreadExecutorProxy* proxy) { m_threads->setThreadProxy(proxy); }

uint64_t CGLRenderDevice::getGLThreadId() const { return m_threads->glThreadId(); }

uint64_t CGLRenderDevice::getLogicalThreadId() const { return m_threads->logicalThreadId(); }

bool CGLRenderDevice::isInGLThread() const { return m_threads->isInGLThread(); }

bool CGLRenderDevice::isInLogicalThread() const { return m_threads->isInLogicalThread(); }

void CGLRenderDevice::checkInGLThread() const { m_threads->checkInGLThread(); }

// ---------------------------------------------------------------------------
// Posting

void CGLRenderDevice::post(EMsgExecutorThreadType type, const ExcectorFunc& func, const FailedFunc& failed) {
  // The arguments after `failed` are the delayed flag, the cancelable flag and the calling line.
  // The returned holder is dropped, so this work cannot be cancelled by the caller.
  m_threads->post(type, func, 0, failed, false, false, __LINE__);
}

void CGLRenderDevice::postDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func, unsigned long delayMillis,
                                  const FailedFunc& failed) {
  // The delayed flag is passed apart from the time, so a delay of 0 still goes through as a
  // delayed post.
  m_threads->post(type, func, delayMillis, failed, true, false, __LINE__);
}

CancelableHolderPtr CGLRenderDevice::cancelablePost(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                                    const FailedFunc& failed) {
  return m_threads->post(type, func, 0, failed, false, true, __LINE__);
}

CancelableHolderPtr CGLRenderDevice::cancelablePostDelayed(EMsgExecutorThreadType type, const ExcectorFunc& func,
                                                           unsigned long delayMillis, const FailedFunc& failed) {
  return m_threads->post(type, func, delayMillis, failed, true, true, __LINE__);
}

// ---------------------------------------------------------------------------
// Holders

void CGLRenderDevice::setCancelableHolder(const CancelableHolderPtr& holder, GlESMessageType type) {
  m_threads->setCancelableHolder(holder, type);
}

// ---------------------------------------------------------------------------
// Views

int32_t CGLRenderDevice::addMapView(CMapView* view) {
  if (view == nullptr) return INT_MAX;
  // Held over both the id check and the insertion; otherwise two threads could each add a view
  // with the same engine id.
  qtk::AutoLock lock(m_viewMutex);
  for (const vitrel::SmartPtr<CMapView>& attached : m_views) {
    if (attached->getEngineId() == view->getEngineId()) return INT_MAX;
  }
  m_views.push_back(vitrel::SmartPtr<CMapView>(view));
  // The position holds only until an earlier view is removed. With views 7, 8 and 9 attached,
  // removing 7 moves 8 from position 1 to 0, so keep the engine id for later lookups.
  return static_cast<int32_t>(m_views.size() - 1);
}

bool CGLRenderDevice::removeMapView(int32_t engineId) {
  // Declared outside the locked block so that setValid, and the view's destructor if this is the
  // last reference, run without m_viewMutex held.
  vitrel::SmartPtr<CMapView> removed;
  {
    qtk::AutoLock lock(m_viewMutex);
    for (size_t i = 0; i < m_views.size(); ++i) {
      if (m_views[i]->getEngineId() != engineId) continue;
      removed = std::move(m_views[i]);
      m_views.erase(m_views.begin() + static_cast<std::ptrdiff_t>(i));
      // Engine ids are unique in the list, so the first match is the only one, and the loop must
      // not go on over the shifted elements.
      break;
    }
  }
  if (removed == nullptr) return false;
  removed->setValid(false);
  return true;
}

// The count can be out of date once the lock is released. A loop over getMapViewAt must therefore
// expect null, and can miss a view when another thread removes an earlier one.
size_t CGLRenderDevice::getMapViewCount() {
  qtk::AutoLock lock(m_viewMutex);
  return m_views.size();
}

vitrel::SmartPtr<CMapView> CGLRenderDevice::getMapViewAt(size_t index) {
  qtk::AutoLock lock(m_viewMutex);
  if (index >= m_views.size()) return vitrel::SmartPtr<CMapView>();
  // The reference is copied under the lock, so the view outlives a removal that follows, though it
  // may by then be marked invalid.
  return m_views[index];
}

// Returns a counted reference, or an empty pointer when no attached view has the id.
vitrel::SmartPtr<CMapView> CGLRenderDevice::findMapView(int32_t engineId) {
  qtk::AutoLock lock(m_viewMutex);
  for (const vitrel::SmartPtr<CMapView>& view : m_views) {
    if (view->getEngineId() == engineId) return view;
  }
  return vitrel::SmartPtr<CMapView>();
}

}  // namespace veld
