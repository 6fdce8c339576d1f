// EGL context and window surface of a render device: the device's side,
// forwarding to its RenderDeviceSurface, and the surface's start of the
// render system, which hands the pipeline cache of an earlier start to the
// device's frame steps.
#include "map_modules/framework/device/map_render_context.h"
#include "map_modules/framework/device/pso_cache.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_frame.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/device/screen_shot_manager.h"

namespace veld {

bool CGLRenderDevice::createEGLContext() { return m_surface->createEGLContext(); }

bool CGLRenderDevice::initRenderSystem() { return m_surface->initRenderSystem(); }

void CGLRenderDevice::destroyEGLContext() { m_surface->destroyEGLContext(); }

void CGLRenderDevice::releaseRenderSystem() { m_surface->releaseRenderSystem(); }

void CGLRenderDevice::createEGLSurface(int32_t width, int32_t height) { m_surface->createEGLSurface(width, height); }

bool CGLRenderDevice::changeEGLSurface(int32_t width, int32_t height) {
  return changeEGLSurfaceInner(width, height, m_surface->contextScale());
}

bool CGLRenderDevice::changeEGLSurfaceInner(int32_t width, int32_t height, float scale) {
  return m_surface->changeEGLSurfaceInner(width, height, scale);
}

void CGLRenderDevice::destroyEGLSurface() { m_surface->destroyEGLSurface(); }

void CGLRenderDevice::setSurfaceAttached(bool hasSurface) {
  m_surface->setSurfaceAttached(hasSurface);
  m_screenShots->setFrontSurface(hasSurface);
}

bool CGLRenderDevice::changeContextScale(float scale) { return m_surface->changeContextScale(scale); }

void CGLRenderDevice::changeScreenCaptureSize(int32_t width, int32_t height) {
  m_surface->changeScreenCaptureSize(width, height);
  m_screenShots->changeScreenCaptureSize(width, height);
}

bool CGLRenderDevice::canRender(bool ignoreDestroy) { return m_surface->canRender(ignoreDestroy); }

bool CGLRenderDevice::prepareContext() { return m_surface->prepareContext(); }

bool CGLRenderDevice::presentFrame() { return m_surface->presentFrame(); }

bool ResizeSurfaceMessage::Do(CGLRenderDevice* device) {
  if (device == nullptr) return false;
  MapLogPrint(kMapLogInfo, "d.res", __func__, __LINE__, "[this=%p]Device:%p Msg:%p Scale:%f ", this, device, this,
              static_cast<double>(m_scale));
  RenderDeviceSurface& surface = device->surface();
  return device->changeEGLSurfaceInner(surface.surfaceWidth(), surface.surfaceHeight(), m_scale);
}

bool RenderDeviceSurface::initRenderSystem() {
  CMapRenderContext* renderContext = m_renderContext.get();
  if (m_identity.isBeToDestroy() || renderContext == nullptr) return false;
  const bool initialised = renderContext->init();
  // Device 0 starts its render system from the pipeline cache of an earlier
  // start; the flag asks for a save once the main view has drawn.
  if (initialised && m_identity.getDeviceId() == 0) {
    RenderSystemPipelineCache cache(renderContext->getRenderSystem());
    bool imported = false;
    m_device.frame().setPSOLoaded(PSOCache::LoadPSOCache(&cache, &imported));
    m_device.frame().setPSOImported(imported);
  }
  return initialised;
}

}  // namespace veld
