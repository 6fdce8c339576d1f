// The map engine's wrapper around the render engine's render system
// (CMapRenderSystem); the render context of a device that owns it is in
// map_render_context.h.
#pragma once

#include <stdint.h>

#include <memory>

#include "render/base/ref_counted.h"
#include "render/system/render_system.h"

namespace veld {

class CGLRenderDevice;

// Render back end chosen by a vendor.
struct RenderBackend {
  const char* logName;  // "OpenGLES3", "OpenGLES2", "Metal", "Vulkan"
  int32_t kind;         // render-system kind asked of the render engine
};
// Vendors 1 to 6; any other vendor selects "OpenGLES2" with kind 2.
RenderBackend RenderBackendOfVendor(int32_t vendor);

class CMapRenderSystem {
 public:
  // Chooses the back end of `vendor` and asks the render engine for a render
  // system of its kind (`version` is the device id). The render engine makes
  // kinds 0 to 3 only; for other kinds getRenderSystem() stays null.
  CMapRenderSystem(int32_t vendor, int32_t version);
  virtual ~CMapRenderSystem();
  CMapRenderSystem(const CMapRenderSystem&) = delete;
  CMapRenderSystem& operator=(const CMapRenderSystem&) = delete;

  // Keeps the surface size as two 16-bit values (clamped to 0..32767).
  virtual void setSurfaceSize(int32_t width, int32_t height);
  int16_t getSurfaceWidth() const { return m_surfaceWidth; }
  int16_t getSurfaceHeight() const { return m_surfaceHeight; }
  // Frame forwards: each runs only while initialised; the first two return
  // the initialised flag.
  virtual bool beginFrame();
  virtual bool endFrame();
  virtual void reclaimResources(int32_t budgetMs);
  virtual void reserved() {}
  virtual void reclaim() { reclaimResources(0); }

  // On the GL thread with the context current. False when already
  // initialised, without a render system, or when an OpenGL ES 3 back end
  // meets a context below 3.0; otherwise the render system's initialisation.
  bool init();
  // Shuts the render system down when initialised; true.
  bool uninit();

  bool isInitialized() const { return m_initialized; }
  vitrel::RenderSystem* getRenderSystem() const { return m_renderSystem.Get(); }
  int32_t getKind() const { return m_kind; }
  const char* getLogName() const { return m_logName; }

 private:
  vitrel::SmartPtr<vitrel::RenderSystem> m_renderSystem;
  int32_t m_kind = 2;
  const char* m_logName = "OpenGLES2";
  bool m_initialized = false;
  int16_t m_surfaceWidth = 0;
  int16_t m_surfaceHeight = 0;
};

}  // namespace veld
