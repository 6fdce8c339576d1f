// The common component host: the first component of every map view, made by
// the common scene's "com" element. When the builder hands it its scene it
// registers the render engine's shared technique libraries with the render
// manager and puts the view-wide services into itself, each under its own
// static key: the depth read-back first.
//
// FrameworkDepthCaptureSource is the depth read-back's view side over a
// framework: its render callback hangs at the end of the framework's render
// phase and reads the frame's pixels with the render system.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>

#include "map_base/core/node/depth_readback_component.h"
#include "render/framework/scenes/component_table.h"

namespace vitrel {
class Framework;
class RenderManager;
class Scene;
}  // namespace vitrel

namespace maco {

class FrameworkDepthCaptureSource : public DepthCaptureSource {
 public:
  explicit FrameworkDepthCaptureSource(vitrel::Framework* framework) : framework_(framework) {}
  // Leaves the framework's render phase when still installed.
  ~FrameworkDepthCaptureSource() override;

  bool InstallRenderCallback(std::function<void()> callback) override;
  void RemoveRenderCallback() override;
  // The framework camera's viewport, target point and view-projection
  // matrix, its elevation and rotation (a map-core camera's; 0 for another
  // camera), the zoom (float state 57) and the capture mode (int state 30).
  // The read happens at the end of the render, on the view's own target:
  // the viewport is in its pixels (an upscaling pipeline has already
  // brought the frame to full size), so scale and density stay 1. The
  // alpha test stays on: transparent pixels carry no depth.
  bool GetCaptureView(CaptureView* view) override;
  // The render system's synchronous read of the current target; `done` runs
  // before it returns.
  bool ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out, ReadDone done) override;

 private:
  void OnEndRender(void* framework);

  vitrel::Framework* framework_;
  std::function<void()> callback_;
  bool installed_ = false;
};

class CommonComponentHost : public vitrel::ComponentHost {
 public:
  CommonComponentHost();
  ~CommonComponentHost() override;

  // Stores the scene, registers the technique libraries and makes the
  // services (once; a later scene only gets handed to them).
  void AttachScene(vitrel::Scene* scene) override;

  // Registers the shared technique libraries with `manager` (each released
  // after registration); the number registered.
  static int32_t RegisterTechniqueLibraries(vitrel::RenderManager* manager);

  // The depth read-back, or null before the host has its scene.
  DepthReadbackComponent* GetDepthReadback();

 private:
  std::unique_ptr<FrameworkDepthCaptureSource> depth_source_;
  bool services_made_ = false;
};

}  // namespace maco
