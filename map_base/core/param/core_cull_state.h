// What the core user parameters keep to serve the view's culls as their
// cull services: the cull result container that the view's cull visitors
// share within a frame (made with the framework) and the camera's current
// zoom; and the framework's cull services slot they hang in.
//
// Threads: the view's logic thread.
#pragma once

#include <memory>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/cull_result_container.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

class CoreCullState {
 public:
  // A fresh container for `framework`.
  void AttachFramework(vitrel::Framework* framework);
  maco::CullResultContainer* GetCullResults() { return m_results.get(); }
  float GetCameraZoom() const { return m_cameraZoom; }
  void SetCameraZoom(float zoom) { m_cameraZoom = zoom; }

  // Hangs `services` into the framework's cull services slot; false before
  // the framework's Init.
  static bool Install(vitrel::Framework* framework, maco::CullServices* services);
  // Empties the slot when it holds `services`.
  static void Uninstall(vitrel::Framework* framework, maco::CullServices* services);

 private:
  std::unique_ptr<maco::CullResultContainer> m_results;
  float m_cameraZoom = 0.0f;
};
