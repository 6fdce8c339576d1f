// What the core user parameters keep to serve the view's culls: the cull
// result container that the view's cull visitors share within a frame (made
// with the framework), the frame's visible area that the camera side
// publishes before the scenes cull, and the framework's cull services slot
// they hang in.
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

  // Keeps a copy of `area` as the frame's visible area and points the
  // framework's frame visitor parameter at it.
  void PublishVisibleArea(vitrel::Framework* framework, const maco::VisibleArea& area);
  // Takes the frame visitor parameter off the kept area when it points
  // there.
  void WithdrawVisibleArea(vitrel::Framework* framework);
  // The last published area (no views, zoom 0 before the first).
  const maco::VisibleArea& GetVisibleArea() const { return m_visibleArea; }

  // Hangs `services` into the framework's cull services slot; false before
  // the framework's Init.
  static bool Install(vitrel::Framework* framework, maco::CullServices* services);
  // Empties the slot when it holds `services`.
  static void Uninstall(vitrel::Framework* framework, maco::CullServices* services);

 private:
  std::unique_ptr<maco::CullResultContainer> m_results;
  maco::VisibleArea m_visibleArea;
};
