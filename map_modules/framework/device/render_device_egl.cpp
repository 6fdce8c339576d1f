// EGL context and window surface of a render device.
#include <limits.h>

#include "map_modules/framework/device/device_render_target.h"
#include "map_modules/framework/device/map_render_system.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/device/render_device.h"

namespace veld {

namespace {

// (int)(scale x size), saturated to the int32 range (a NaN scale gives 0).
int32_t EglScaledSize(float scale, int32_t size) {
  const double scaled = static_cast<double>(scale) * static_cast<double>(size);
  if (!(scaled == scaled)) return 0;
  if (scaled >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (scaled <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

}  // namespace

bool CGLRenderDevice::createEGLContext() {
  if (isBeToDestroy()) return false;
  vitrel::RenderSystem* renderSystem = getRenderSystem();
  const int32_t version = renderSystem != nullptr ? static_cast<int32_t>(renderSystem->GetVersion()) : 0;
  void* shared = nullptr;
  if (m_sharedContextProvider != nullptr) {
    shared = m_sharedContextProvider->getSharedContext(static_cast<vitrel::RenderSystemVersion>(version));
  }
  m_isSupportShared = shared != nullptr;
  MapLogPrint(kMapLogInfo, "render_device", __func__, __LINE__,
              "[this=%p]CreateEGLContext deviceid=%d, m_isSupportShared=%d, version=%d", this, mDeviceId,
              m_isSupportShared, version);
  if (m_renderTarget == nullptr || !m_renderTarget->createContext(shared)) {
    MapLogPrint(kMapLogError, "render_device", __func__, __LINE__, "[this=%p]CreateEGLContext failed!", this);
    return false;
  }
  return true;
}

bool CGLRenderDevice::initRenderSystem() {
  if (isBeToDestroy() || m_renderContext == nullptr) return false;
  return m_renderContext->init();
}

void CGLRenderDevice::destroyEGLContext() {
  if (isBeToDestroy() && m_ownsEGL && m_renderTarget != nullptr) m_renderTarget->destroyContext();
}

void CGLRenderDevice::releaseRenderSystem() {
  if (isBeToDestroy() && m_renderContext != nullptr) m_renderContext->uninit();
}

void CGLRenderDevice::createEGLSurface(int32_t width, int32_t height) {
  const float scale = getContextScale();
  const int32_t scaledWidth = EglScaledSize(scale, width);
  const int32_t scaledHeight = EglScaledSize(scale, height);
  MapLogPrint(kMapLogInfo, "render_device", __func__, __LINE__,
              "[this=%p][eglSurface] deviceID : %d w : %d, h : %d, mBeToDestroyFlag %d mSurfaceDettachFlag %d ", this,
              mDeviceId, width, height, isBeToDestroy(), isSurfaceDettach());
  if (m_renderTarget == nullptr) return;
  m_renderTarget->setContextScale(scale);
  if (m_threaded) m_surfaceMutex.Lock();
  if (!isBeToDestroy() && !isSurfaceDettach()) {
    m_renderTarget->createWindowSurface(scaledWidth, scaledHeight, kSurfaceColour, m_surfaceOption);
  }
  if (m_threaded) {
    m_surfaceMutex.Broadcast();
    m_surfaceMutex.Unlock();
  }
}

bool CGLRenderDevice::changeEGLSurface(int32_t width, int32_t height) {
  return changeEGLSurfaceInner(width, height, getContextScale());
}

bool CGLRenderDevice::changeEGLSurfaceInner(int32_t width, int32_t height, float scale) {
  const int32_t scaledWidth = EglScaledSize(scale, width);
  const int32_t scaledHeight = EglScaledSize(scale, height);
  MapLogPrint(kMapLogInfo, "render_device", __func__, __LINE__,
              "[this=%p][eglSurface] deviceID : %d w : %d, h : %d, mBeToDestroyFlag %d mSurfaceDettachFlag %d ", this,
              mDeviceId, width, height, isBeToDestroy(), isSurfaceDettach());
  if (m_renderTarget == nullptr) return false;
  m_renderTarget->setContextScale(scale);
  if (m_threaded) m_surfaceMutex.Lock();
  bool changed = false;
  if (!isBeToDestroy() && !isSurfaceDettach()) {
    changed = m_renderTarget->changeSurfaceSize(scaledWidth, scaledHeight);
  }
  if (m_threaded) {
    m_surfaceMutex.Broadcast();
    m_surfaceMutex.Unlock();
  }
  return changed;
}

void CGLRenderDevice::destroyEGLSurface() {
  if (m_renderTarget == nullptr) return;
  if (m_threaded) m_surfaceMutex.Lock();
  if (isSurfaceDettach()) m_renderTarget->destroyWindowSurface();
  if (m_threaded) {
    m_surfaceMutex.Broadcast();
    m_surfaceMutex.Unlock();
  }
}

void CGLRenderDevice::setSurfaceAttached(bool hasSurface) {
  if (m_renderTarget != nullptr) m_renderTarget->setHasFrontSurface(hasSurface);
}

bool CGLRenderDevice::changeContextScale(float scale) {
  MapLogPrint(kMapLogInfo, "d.res", __func__, __LINE__, "[this=%p]Device:%p Scale:%f", this, this,
              static_cast<double>(scale));
  m_contextScale.store(scale, std::memory_order_release);
  return true;
}

void CGLRenderDevice::setSurfaceSize(int32_t width, int32_t height) {
  m_surfaceWidth.store(width, std::memory_order_release);
  m_surfaceHeight.store(height, std::memory_order_release);
}

void CGLRenderDevice::changeScreenCaptureSize(int32_t width, int32_t height) {
  MapLogPrint(kMapLogInfo, "render_device", __func__, __LINE__,
              "[this=%p][eglSurface] changeScreenCaptureSize deviceID : %d w : %d, h : %d, mBeToDestroyFlag %d "
              "mSurfaceDettachFlag %d ",
              this, mDeviceId, width, height, isBeToDestroy(), isSurfaceDettach());
  if (isBeToDestroy() || isSurfaceDettach() || m_renderTarget == nullptr) return;
  int32_t surfaceWidth = 0;
  int32_t surfaceHeight = 0;
  m_renderTarget->getSurfaceSize(&surfaceWidth, &surfaceHeight);
  MapLogPrint(kMapLogInfo, "render_device", __func__, __LINE__,
              "[this=%p][eglSurface] changeScreenCaptureSize GetSurfaceSize surfaceWidth : %d surfaceHeight %d ", this,
              surfaceWidth, surfaceHeight);
  CMapRenderSystem* mapRenderSystem = getMapRenderSystem();
  if (mapRenderSystem != nullptr) mapRenderSystem->setSurfaceSize(surfaceWidth, surfaceHeight);
}

bool CGLRenderDevice::canRender(bool ignoreDestroy) {
  if (!m_ownsEGL) return true;
  if (isBeToDestroy() && !ignoreDestroy) return false;
  return m_renderTarget != nullptr && m_renderTarget->makeCurrent(true);
}

bool CGLRenderDevice::prepareContext() {
  if (!m_ownsEGL || isBeToDestroy() || m_renderTarget == nullptr) return false;
  if (isSurfaceDettach() && !m_renderTarget->isReady()) return false;
  return m_renderTarget->makeCurrent(false);
}

bool CGLRenderDevice::presentFrame() {
  if (!m_ownsEGL || isBeToDestroy() || m_renderTarget == nullptr) return false;
  if (isSurfaceDettach() && !m_renderTarget->isReady()) return false;
  return m_renderTarget->presentFrame();
}

void CGLRenderDevice::setDisplayAndWindow(int64_t display, int64_t window) {
  if (m_renderTarget != nullptr) m_renderTarget->setDisplayAndWindow(display, window);
}

int32_t CGLRenderDevice::getPixelFormat() { return m_renderTarget != nullptr ? m_renderTarget->getPixelFormat() : 2; }

bool ResizeSurfaceMessage::Do(CGLRenderDevice* device) {
  if (device == nullptr) return false;
  MapLogPrint(kMapLogInfo, "d.res", __func__, __LINE__, "[this=%p]Device:%p Msg:%p Scale:%f ", this, device, this,
              static_cast<double>(m_scale));
  return device->changeEGLSurfaceInner(device->getSurfaceWidth(), device->getSurfaceHeight(), m_scale);
}

}  // namespace veld
