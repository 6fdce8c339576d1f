// The render side of a render device: its render context (which owns the
// map render system of the device's vendor) and the render engine's render
// system, the render target made for it (EGL context and window surface),
// the context scale and recorded surface size, the shared-context source and
// the EGL-destroyed signal.
//
// Surface changes take the surface mutex when the device is threaded. The
// device's destroy and surface-detach flags are read from its identity.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/view/frame/map_view_frame_buffers.h"
#include "qtk/lock.h"

namespace veld {

// Samples a device's views draw with until its creator asks otherwise (also
// the sample count recorded for a device without anti-aliasing).
inline constexpr int32_t kDeviceDefaultSamples = 4;

class RenderDeviceSurface {
 public:
  // `device` owns this object and outlives it; the render context is made
  // for `vendor`, the render target for the context's render system.
  RenderDeviceSurface(CGLRenderDevice& device, ISharedContextProvider* sharedContextProvider, int32_t vendor);
  ~RenderDeviceSurface();
  RenderDeviceSurface(const RenderDeviceSurface&) = delete;
  RenderDeviceSurface& operator=(const RenderDeviceSurface&) = delete;

  CMapRenderContext* getRenderContext() const { return m_renderContext.get(); }
  // The map render system of the render context (null once the context is
  // gone).
  CMapRenderSystem* getMapRenderSystem() const;
  // The render engine's render system (null when the vendor's render system
  // could not be created, or once the context is gone).
  vitrel::RenderSystem* getRenderSystem() const { return m_renderSystem.Get(); }
  // The device's teardown, after the views were let go: drops the render
  // system and deletes the render context with its map render system.
  void destroyRenderContext();

  DeviceRenderTarget* renderTarget() const { return m_renderTarget.get(); }
  // Deletes the render target (the device's teardown); the calls below then
  // find none.
  void destroyRenderTarget();
  void dropSharedContextProvider() { m_sharedContextProvider = nullptr; }

  // The samples the device asks of its views' pictures (0 or 1: none). The
  // views of a device draw into their own frame buffers, which take these
  // samples, and copy them onto the window surface, so the surface itself
  // multisamples only where the views draw straight onto it (render kinds 7
  // and 8). Set before createEGLContext; a device told nothing asks for
  // kDeviceDefaultSamples.
  void setRequestedSamples(int32_t samples);
  int32_t requestedSamples() const { return m_requestedSamples; }

  // See CGLRenderDevice's functions of the same names.
  bool createEGLContext();
  bool initRenderSystem();
  void destroyEGLContext();
  void releaseRenderSystem();
  void createEGLSurface(int32_t width, int32_t height);
  bool changeEGLSurfaceInner(int32_t width, int32_t height, float scale);
  void destroyEGLSurface();
  void setSurfaceAttached(bool hasSurface);
  bool changeContextScale(float scale);
  // The scale changeContextScale stored (any thread).
  float contextScale() const { return m_contextScale.load(std::memory_order_acquire); }
  // Whether changeContextScale was called (before it, the views keep the
  // density they were created with).
  bool hasContextScale() const { return m_contextScaleSet.load(std::memory_order_acquire); }
  // The surface size recorded by the EGL handlers (used by resize requests).
  void setSurfaceSize(int32_t width, int32_t height);
  int32_t surfaceWidth() const { return m_surfaceWidth.load(std::memory_order_acquire); }
  int32_t surfaceHeight() const { return m_surfaceHeight.load(std::memory_order_acquire); }
  void changeScreenCaptureSize(int32_t width, int32_t height);
  bool canRender(bool ignoreDestroy);
  bool prepareContext();
  bool presentFrame();
  void setDisplayAndWindow(int64_t display, int64_t window);
  // The render target's pixel format (2 without a render target).
  int32_t pixelFormat();
  // Depth and stencil bits of the surface the device draws to, as its EGL
  // configuration has them, and the samples of the views' frame buffers:
  // the surface's own, else the requested ones where the surface was left
  // single-sampled (GL thread; read again when a surface is made).
  int32_t surfaceDepthBits() const { return m_surfaceDepthBits; }
  int32_t surfaceStencilBits() const { return m_surfaceStencilBits; }
  int32_t surfaceSamples() const { return m_surfaceSamples; }
  // A shared EGL context was obtained at context creation.
  bool isSupportShared() const { return m_isSupportShared; }

  // The EGL-destroyed signal: the EGL side sets it after tearing the device
  // down; the destroying thread waits on it (true when signalled within
  // `timeoutMs`).
  void signalEGLDestroyed();
  // Reads the surface's depth and stencil bits and samples from the render
  // target.
  void readSurfaceBuffers();
  bool waitEGLDestroyed(uint32_t timeoutMs);

 private:
  CGLRenderDevice& m_device;
  const RenderDeviceIdentity& m_identity;
  ISharedContextProvider* m_sharedContextProvider;  // not owned
  std::unique_ptr<CMapRenderContext> m_renderContext;
  vitrel::SmartPtr<vitrel::RenderSystem> m_renderSystem;
  std::unique_ptr<DeviceRenderTarget> m_renderTarget;
  qtk::Mutex m_surfaceMutex;
  std::atomic<float> m_contextScale{1.0f};
  std::atomic<bool> m_contextScaleSet{false};
  std::atomic<int32_t> m_surfaceWidth{0};
  std::atomic<int32_t> m_surfaceHeight{0};
  bool m_surfaceOption = true;
  int32_t m_surfaceDepthBits = kSurfaceDefaultDepthBits;
  int32_t m_surfaceStencilBits = kSurfaceDefaultStencilBits;
  int32_t m_surfaceSamples = 0;
  int32_t m_requestedSamples = kDeviceDefaultSamples;
  // The views draw straight onto the surface (no frame buffer of their own).
  bool m_viewsDrawOnSurface = false;
  bool m_isSupportShared = false;
  qtk::Event m_eglDestroyedEvent;
  std::atomic<bool> m_eglDestroyedUsed{false};
};

}  // namespace veld
