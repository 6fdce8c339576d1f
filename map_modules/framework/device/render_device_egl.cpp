// EGL context and window surface of a render device: the device's side,
// forwarding to its RenderDeviceSurface.
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_surface.h"

namespace veld {

bool CGLRenderDevice::createEGLContext() { return m_surface->createEGLContext(); }

bool CGLRenderDevice::initRenderSystem() { return m_surface->initRenderSystem(); }

void CGLRenderDevice::destroyEGLContext() { m_surface->destroyEGLContext(); }

void CGLRenderDevice::releaseRenderSystem() { m_surface->releaseRenderSystem(); }

void CGLRenderDevice::createEGLSurface(int32_t width, int32_t height) { m_surface->createEGLSurface(width, height); }

bool CGLRenderDevice::changeEGLSurface(int32_t width, int32_t height) {
  return changeEGLSurfaceInner(width, height, getContextScale());
}

bool CGLRenderDevice::changeEGLSurfaceInner(int32_t width, int32_t height, float scale) {
  return m_surface->changeEGLSurfaceInner(width, height, scale);
}

void CGLRenderDevice::destroyEGLSurface() { m_surface->destroyEGLSurface(); }

void CGLRenderDevice::setSurfaceAttached(bool hasSurface) { m_surface->setSurfaceAttached(hasSurface); }

bool CGLRenderDevice::changeContextScale(float scale) { return m_surface->changeContextScale(scale); }

float CGLRenderDevice::getContextScale() const { return m_surface->contextScale(); }

void CGLRenderDevice::setSurfaceSize(int32_t width, int32_t height) { m_surface->setSurfaceSize(width, height); }

int32_t CGLRenderDevice::getSurfaceWidth() const { return m_surface->surfaceWidth(); }

int32_t CGLRenderDevice::getSurfaceHeight() const { return m_surface->surfaceHeight(); }

void CGLRenderDevice::changeScreenCaptureSize(int32_t width, int32_t height) {
  m_surface->changeScreenCaptureSize(width, height);
}

bool CGLRenderDevice::canRender(bool ignoreDestroy) { return m_surface->canRender(ignoreDestroy); }

bool CGLRenderDevice::prepareContext() { return m_surface->prepareContext(); }

bool CGLRenderDevice::presentFrame() { return m_surface->presentFrame(); }

void CGLRenderDevice::setDisplayAndWindow(int64_t display, int64_t window) {
  m_surface->setDisplayAndWindow(display, window);
}

int32_t CGLRenderDevice::getPixelFormat() { return m_surface->pixelFormat(); }

bool CGLRenderDevice::isSupportShared() const { return m_surface->isSupportShared(); }

DeviceRenderTarget* CGLRenderDevice::getRenderTarget() const { return m_surface->renderTarget(); }

void CGLRenderDevice::signalEGLDestroyed() { m_surface->signalEGLDestroyed(); }

bool CGLRenderDevice::waitEGLDestroyed(uint32_t timeoutMs) { return m_surface->waitEGLDestroyed(timeoutMs); }

bool ResizeSurfaceMessage::Do(CGLRenderDevice* device) {
  if (device == nullptr) return false;
  MapLogPrint(kMapLogInfo, "d.res", __func__, __LINE__, "[this=%p]Device:%p Msg:%p Scale:%f ", this, device, this,
              static_cast<double>(m_scale));
  return device->changeEGLSurfaceInner(device->getSurfaceWidth(), device->getSurfaceHeight(), m_scale);
}

}  // namespace veld
