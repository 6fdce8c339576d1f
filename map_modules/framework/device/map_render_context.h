// The render context of a device: it owns the holder of the device's map
// render system (render_system_holder.h).
//
// GL thread (the device's), like the render system.
#pragma once

#include <stdint.h>

#include <memory>

namespace vitrel {
class RenderSystem;
}  // namespace vitrel

namespace veld {

class CGLRenderDevice;
class CMapRenderSystem;
class RenderSystemHolder;

// The render context of a device: owns the holder of its map render system.
class CMapRenderContext {
 public:
  CMapRenderContext(CGLRenderDevice* device, int32_t vendor, int32_t deviceId);
  virtual ~CMapRenderContext();
  CMapRenderContext(const CMapRenderContext&) = delete;
  CMapRenderContext& operator=(const CMapRenderContext&) = delete;

  bool init();
  bool uninit();
  CGLRenderDevice* getDevice() const { return m_device; }
  CMapRenderSystem* getMapRenderSystem() const;
  vitrel::RenderSystem* getRenderSystem() const;
  RenderSystemHolder* getHolder() const { return m_holder.get(); }

 private:
  CGLRenderDevice* m_device;
  std::unique_ptr<RenderSystemHolder> m_holder;
};

}  // namespace veld
