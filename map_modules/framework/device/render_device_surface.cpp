/*
 * Manages a device's render context, render target and surface, and turns host sizes into scaled
 * surface sizes. The constructor builds the context, takes the render system from it and builds
 * the target on that system; teardown runs the other way. Two identity flags, being destroyed and
 * surface detached, decide whether most steps act at all. On a threaded device, creating, resizing
 * and destroying the surface run under m_surfaceMutex. For drawing, prepareContext makes a context
 * current or checks the host's, and presentFrame passes the finished frame to the target.
 */
#include "map_modules/framework/device/render_device_surface.h"

#include <limits.h>

#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/map_render_context.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/device/pso_cache.h"

namespace veld {

namespace {

// The pixel format reported without a render target.
constexpr int32_t kSurfaceDefaultPixelFormat = 2;

// (int)(scale x size), saturated to the int32 range (a NaN scale gives 0).
int32_t EglScaledSize(float scale, int32_t size) {
  // An int32 fits a double exactly, so large sizes are not rounded before the multiplication, as
  // they could be in float. The final cast drops the fraction: 1.5 x 1081 is 1621.5 and gives
  // 1621.
  const double scaled = static_cast<double>(scale) * static_cast<double>(size);
  // NaN is the one value unequal to itself. It and the out-of-range values must be caught before
  // the cast, because converting them to int32_t is undefined behaviour.
  if (!(scaled == scaled)) return 0;
  if (scaled >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (scaled <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

}  // namespace

RenderDeviceSurface::RenderDeviceSurface(CGLRenderDevice& device, ISharedContextProvider* sharedContextProvider,
                                         int32_t vendor)
    : m_device(device), m_identity(device.identity()), m_sharedContextProvider(sharedContextProvider) {
  const EGLDeviceID deviceId = m_identity.getDeviceId();
  m_renderContext = std::make_unique<CMapRenderContext>(&device, vendor, deviceId);
  m_renderSystem = vitrel::SmartPtr<vitrel::RenderSystem>(m_renderContext->getRenderSystem());
  m_renderTarget = std::make_unique<DeviceRenderTarget>(m_renderSystem.Get(), deviceId);
  const int32_t kind = RenderBackendOfVendor(vendor).kind;
  // On these two backend kinds the views draw straight on the surface, so the requested sample
  // count has to be applied to the surface itself. On other kinds the surface is asked for 0
  // samples.
  m_viewsDrawOnSurface = kind == kRenderKindSurfaceTargetA || kind == kRenderKindSurfaceTargetB;
  m_renderTarget->setSurfaceSamples(m_viewsDrawOnSurface ? m_requestedSamples : 0);
  qtk::Event::Init(&m_eglDestroyedEvent, false, false);
}

// The target is released in the body, ahead of the members, because it points at the render
// system. After an earlier destroyRenderTarget() the reset does nothing.
RenderDeviceSurface::~RenderDeviceSurface() {
  m_renderTarget.reset();
  qtk::Event::Destroy(&m_eglDestroyedEvent);
}

CMapRenderSystem* RenderDeviceSurface::getMapRenderSystem() const {
  return m_renderContext != nullptr ? m_renderContext->getMapRenderSystem() : nullptr;
}

// The reference to the render system is dropped before the context that supplied it.
void RenderDeviceSurface::destroyRenderContext() {
  m_renderSystem = nullptr;
  m_renderContext.reset();
}

void RenderDeviceSurface::destroyRenderTarget() { m_renderTarget.reset(); }

void RenderDeviceSurface::setRequestedSamples(int32_t samples) {
  // Counts of 1 or less mean no multisampling and are stored as 0, so 4 stays 4 while 1 and -2
  // become 0. The value is kept even without a target, since readSurfaceBuffers also uses it.
  m_requestedSamples = samples > 1 ? samples : 0;
  if (m_renderTarget != nullptr) m_renderTarget->setSurfaceSamples(m_viewsDrawOnSurface ? m_requestedSamples : 0);
}

bool RenderDeviceSurface::createEGLContext() {
  if (m_identity.isBeToDestroy()) return false;
  vitrel::RenderSystem* renderSystem = m_renderSystem.Get();
  const int32_t version = renderSystem != nullptr ? static_cast<int32_t>(renderSystem->GetVersion()) : 0;
  void* shared = nullptr;
  if (m_sharedContextProvider != nullptr) {
    shared = m_sharedContextProvider->getSharedContext(static_cast<vitrel::RenderSystemVersion>(version));
  }
  // Records whether a context to share was obtained, not whether the creation below succeeds.
  // Without a provider it is false and the context is created unshared.
  m_isSupportShared = shared != nullptr;
  MapLogPrint(kMapLogInfo, "render_device", __func__, __LINE__,
              "[this=%p]CreateEGLContext deviceid=%d, m_isSupportShared=%d, version=%d", &m_device,
              m_identity.getDeviceId(), m_isSupportShared, version);
  if (m_renderTarget == nullptr || !m_renderTarget->createContext(shared)) {
    MapLogPrint(kMapLogError, "render_device", __func__, __LINE__, "[this=%p]CreateEGLContext failed!", &m_device);
    return false;
  }
  readSurfaceBuffers();
  return true;
}

void RenderDeviceSurface::readSurfaceBuffers() {
  int32_t depth = 0;
  int32_t stencil = 0;
  int32_t samples = 0;
  // When there is no target or the query fails, the earlier figures stay as they are.
  if (m_renderTarget == nullptr || !m_renderTarget->getSurfaceBuffers(&depth, &stencil, &samples)) return;
  m_surfaceDepthBits = depth;
  m_surfaceStencilBits = stencil;
  // If the views do not draw on the surface and it reports no multisampling, the requested count
  // is kept instead: reported 1 with 4 requested gives 4. If they do draw on it, the reported 1
  // stands.
  m_surfaceSamples = samples > 1 || m_viewsDrawOnSurface ? samples : m_requestedSamples;
}

void RenderDeviceSurface::destroyEGLContext() {
  // Acts solely during destruction and for a context the device owns; a host's context is left
  // alone.
  if (m_identity.isBeToDestroy() && m_identity.ownsEGL() && m_renderTarget != nullptr) m_renderTarget->destroyContext();
}

void RenderDeviceSurface::releaseRenderSystem() {
  CMapRenderContext* renderContext = m_renderContext.get();
  // This shuts the context down but keeps the object, which lives until destroyRenderContext().
  if (m_identity.isBeToDestroy() && renderContext != nullptr) renderContext->uninit();
}

void RenderDeviceSurface::createEGLSurface(int32_t width, int32_t height) {
  const float scale = contextScale();
  const int32_t scaledWidth = EglScaledSize(scale, width);
  const int32_t scaledHeight = EglScaledSize(scale, height);
  MapLogPrint(kMapLogInfo, "render_device", __func__, __LINE__,
              "[this=%p][eglSurface] deviceID : %d w : %d, h : %d, mBeToDestroyFlag %d mSurfaceDettachFlag %d ",
              &m_device, m_identity.getDeviceId(), width, height, m_identity.isBeToDestroy(),
              m_identity.isSurfaceDettach());
  if (m_renderTarget == nullptr) return;
  m_renderTarget->setContextScale(scale);
  const bool threaded = m_identity.isThreaded();
  if (threaded) m_surfaceMutex.Lock();
  // The flags are tested with the mutex held, so on a threaded device the test and the creation
  // form one step for other holders of the mutex.
  if (!m_identity.isBeToDestroy() && !m_identity.isSurfaceDettach()) {
    m_renderTarget->createWindowSurface(scaledWidth, scaledHeight, CGLRenderDevice::kSurfaceColour, m_surfaceOption);
    readSurfaceBuffers();
  }
  if (threaded) {
    // The broadcast is sent even when no surface was created, so a thread waiting on this mutex
    // wakes up and can check the flags again.
    m_surfaceMutex.Broadcast();
    m_surfaceMutex.Unlock();
  }
}

// Unlike createEGLSurface, this takes the scale from the caller and not from contextScale(). The
// result is false when there is no target or one of the flags blocks the change.
bool RenderDeviceSurface::changeEGLSurfaceInner(int32_t width, int32_t height, float scale) {
  const int32_t scaledWidth = EglScaledSize(scale, width);
  const int32_t scaledHeight = EglScaledSize(scale, height);
  MapLogPrint(kMapLogInfo, "render_device", __func__, __LINE__,
              "[this=%p][eglSurface] deviceID : %d w : %d, h : %d, mBeToDestroyFlag %d mSurfaceDettachFlag %d ",
              &m_device, m_identity.getDeviceId(), width, height, m_identity.isBeToDestroy(),
              m_identity.isSurfaceDettach());
  if (m_renderTarget == nullptr) return false;
  m_renderTarget->setContextScale(scale);
  const bool threaded = m_identity.isThreaded();
  if (threaded) m_surfaceMutex.Lock();
  bool changed = false;
  if (!m_identity.isBeToDestroy() && !m_identity.isSurfaceDettach()) {
    changed = m_renderTarget->changeSurfaceSize(scaledWidth, scaledHeight);
  }
  if (threaded) {
    m_surfaceMutex.Broadcast();
    m_surfaceMutex.Unlock();
  }
  return changed;
}

void RenderDeviceSurface::destroyEGLSurface() {
  if (m_renderTarget == nullptr) return;
  const bool threaded = m_identity.isThreaded();
  if (threaded) m_surfaceMutex.Lock();
  // The condition is the reverse of the one for creation: the detach flag must be set before this
  // call, otherwise the window surface is kept.
  if (m_identity.isSurfaceDettach()) m_renderTarget->destroyWindowSurface();
  if (threaded) {
    m_surfaceMutex.Broadcast();
    m_surfaceMutex.Unlock();
  }
}

void RenderDeviceSurface::setSurfaceAttached(bool hasSurface) {
  if (m_renderTarget != nullptr) m_renderTarget->setHasFrontSurface(hasSurface);
}

bool RenderDeviceSurface::changeContextScale(float scale) {
  MapLogPrint(kMapLogInfo, "d.res", __func__, __LINE__, "[this=%p]Device:%p Scale:%f", &m_device, &m_device,
              static_cast<double>(scale));
  // The scale is stored before its flag, both with release order, so a thread that reads the flag
  // as true with acquire order also sees this scale. The surface itself is not resized here.
  m_contextScale.store(scale, std::memory_order_release);
  m_contextScaleSet.store(true, std::memory_order_release);
  return true;
}

void RenderDeviceSurface::setSurfaceSize(int32_t width, int32_t height) {
  m_surfaceWidth.store(width, std::memory_order_release);
  m_surfaceHeight.store(height, std::memory_order_release);
}

void RenderDeviceSurface::changeScreenCaptureSize(int32_t width, int32_t height) {
  MapLogPrint(kMapLogInfo, "render_device", __func__, __LINE__,
              "[this=%p][eglSurface] changeScreenCaptureSize deviceID : %d w : %d, h : %d, mBeToDestroyFlag %d "
              "mSurfaceDettachFlag %d ",
              &m_device, m_identity.getDeviceId(), width, height, m_identity.isBeToDestroy(),
              m_identity.isSurfaceDettach());
  if (m_identity.isBeToDestroy() || m_identity.isSurfaceDettach() || m_renderTarget == nullptr) return;
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  // The render system gets the size the target reports; the width and height arguments go into the
  // log line alone.
  m_renderTarget->getSurfaceSize(&surfaceWidth, &surfaceHeight);
  MapLogPrint(kMapLogInfo, "render_device", __func__, __LINE__,
              "[this=%p][eglSurface] changeScreenCaptureSize GetSurfaceSize surfaceWidth : %d surfaceHeight %d ",
              &m_device, surfaceWidth, surfaceHeight);
  CMapRenderSystem* mapRenderSystem = getMapRenderSystem();
  if (mapRenderSystem != nullptr) mapRenderSystem->setSurfaceSize(surfaceWidth, surfaceHeight);
}

bool RenderDeviceSurface::canRender(bool ignoreDestroy) {
  // With a host-owned context there is nothing to make current, so the answer is true even during
  // destruction. For an owned context, ignoreDestroy lets teardown work still use it.
  if (!m_identity.ownsEGL()) return true;
  if (m_identity.isBeToDestroy() && !ignoreDestroy) return false;
  return m_renderTarget != nullptr && m_renderTarget->makeCurrent(true);
}

bool RenderDeviceSurface::prepareContext() {
  // A device without a context of its own draws in the one its host made
  // current for the frame; with none current there is nothing to draw in.
  // Its render system starts in that context on the first frame that has
  // one, unless the device-created step started it already.
  if (!m_identity.ownsEGL()) {
    if (m_identity.isBeToDestroy() || !DeviceRenderTarget::hostContextCurrent()) return false;
    const CMapRenderSystem* system = getMapRenderSystem();
    return system != nullptr && (system->isInitialized() || initRenderSystem());
  }
  if (m_identity.isBeToDestroy() || m_renderTarget == nullptr) return false;
  // A detached surface does not end rendering by itself: a target that reports itself ready can
  // still be drawn to. presentFrame applies the same test, so a frame refused here for that reason
  // is not presented either.
  if (m_identity.isSurfaceDettach() && !m_renderTarget->isReady()) return false;
  return m_renderTarget->makeCurrent(false);
}

bool RenderDeviceSurface::presentFrame() {
  // A device without its own context returns false here, so its frames are not presented through
  // this target.
  if (!m_identity.ownsEGL() || m_identity.isBeToDestroy() || m_renderTarget == nullptr) return false;
  if (m_identity.isSurfaceDettach() && !m_renderTarget->isReady()) return false;
  return m_renderTarget->presentFrame();
}

void RenderDeviceSurface::setDisplayAndWindow(int64_t display, int64_t window) {
  if (m_renderTarget != nullptr) m_renderTarget->setDisplayAndWindow(display, window);
}

int32_t RenderDeviceSurface::pixelFormat() {
  return m_renderTarget != nullptr ? m_renderTarget->getPixelFormat() : kSurfaceDefaultPixelFormat;
}

void RenderDeviceSurface::signalEGLDestroyed() {
  // The flag is stored before the event is set, so a thread released by the event already finds it
  // true.
  m_eglDestroyedUsed.store(true, std::memory_order_release);
  qtk::Event::Set(&m_eglDestroyedEvent);
}

bool RenderDeviceSurface::waitEGLDestroyed(uint32_t timeoutMs) {
  return qtk::Event::TimedWait(&m_eglDestroyedEvent, timeoutMs);
}

}  // namespace veld
