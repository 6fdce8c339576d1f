// The per-device EGL render target: the render device's context, window
// surface and presentation, made over the render engine's EglHelper. All
// operations but setDisplayAndWindow run on the device's GL thread.
#pragma once

#include <stdint.h>

#include <atomic>

#include "render/gles/egl_helper.h"
#include "render/system/render_system.h"

namespace veld {

// What a status report reads of a device's EGL side from any thread: the
// last EGL error, the front-surface flag, the kind of surface last bound,
// the native display and window handles, whether the last make-current and
// presentation succeeded and how often making current failed.
struct DeviceEglStatus {
  int32_t eglError = 0;
  bool hasFrontSurface = false;
  uint8_t bindingKind = 0;
  int64_t display = 0;
  int64_t window = 0;
  bool madeCurrent = false;
  bool presented = false;
  int32_t makeCurrentFailures = 0;
};

class DeviceRenderTarget {
 public:
  // Scale differences up to this tolerance count as no scale.
  static constexpr float kScaleTolerance = 1e-4f;

  DeviceRenderTarget(vitrel::RenderSystem* renderSystem, int32_t deviceId);
  virtual ~DeviceRenderTarget();
  DeviceRenderTarget(const DeviceRenderTarget&) = delete;
  DeviceRenderTarget& operator=(const DeviceRenderTarget&) = delete;

  // Native display and window handles (any thread).
  void setDisplayAndWindow(int64_t display, int64_t window);
  void setHasFrontSurface(bool hasFrontSurface);
  // A context exists and there is something to draw to.
  bool isReady();

  // Samples of the window surface: above 1 the configuration multisamples
  // with at least that many; else it takes the same colour, depth and
  // stencil bits without multisampling. Set before createContext.
  void setSurfaceSamples(int32_t samples);

  // Creates the context for the render system's version (3 tries 3.2 down to
  // 2.0), sharing with `sharedContext` when given, and records the version
  // obtained in the render system.
  bool createContext(void* sharedContext);
  void destroyContext();
  // Creates the window surface with its buffers sized (width, height).
  bool createWindowSurface(int32_t width, int32_t height, int32_t colour, bool option);
  bool changeSurfaceSize(int32_t width, int32_t height);
  void destroyWindowSurface();
  // Depth and stencil bits and samples of the surface drawn to (the window
  // surface, else the pbuffer); false with neither.
  bool getSurfaceBuffers(int32_t* depthBits, int32_t* stencilBits, int32_t* samples) const;
  // Size of the current window surface (0 x 0 without one).
  void getSurfaceSize(int32_t* width, int32_t* height);
  bool makeCurrent(bool force);
  // Some context is current on the calling thread (the host's, for a device
  // that draws in the context its host made current).
  static bool hostContextCurrent();
  // Keeps the scale; only differences from 1 above the tolerance count.
  void setContextScale(float scale);
  float getContextScale() const { return m_scale; }
  bool endRender() { return true; }
  bool presentFrame();
  // 0 for an RGB 5-6-5 window, else 2.
  int32_t getPixelFormat();

  // A snapshot for status reports (any thread).
  DeviceEglStatus getStatus() const;

  vitrel::EglHelper& eglHelper() { return m_egl; }
  vitrel::RenderSystemVersion obtainedVersion() const { return m_obtainedVersion; }

 private:
  vitrel::RenderSystem* m_renderSystem;  // not owned; the device holds it
  int32_t m_deviceId;
  vitrel::EglHelper m_egl;
  float m_scale = 1.0f;
  vitrel::RenderSystemVersion m_obtainedVersion = vitrel::kRenderSystemVersion0;

  // GL thread: copies the EGL helper's error, front-surface flag and
  // binding into the snapshot.
  void publishStatus();
  std::atomic<int32_t> m_statusError{0};
  std::atomic<bool> m_statusFrontSurface{false};
  std::atomic<uint8_t> m_statusBinding{0};
  std::atomic<int64_t> m_statusDisplay{-1};
  std::atomic<int64_t> m_statusWindow{0};
  std::atomic<bool> m_statusMadeCurrent{false};
  std::atomic<bool> m_statusPresented{false};
  std::atomic<int32_t> m_statusMakeCurrentFailures{0};
};

}  // namespace veld
