// What the core user parameters keep to serve the view's culls: the cull
// result container that the view's cull visitors share within a frame (made
// with the framework), the frame's context (visible area, camera snapshot,
// map state) that the camera side publishes before the scenes cull, and the
// framework's cull services slot they hang in.
//
// Threads: the view's logic thread.
#pragma once

#include <memory>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/cull_result_container.h"
#include "map_base/core/keys/frame_context.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

class CoreCullState {
 public:
  // A fresh container for `framework`.
  void AttachFramework(vitrel::Framework* framework);
  maco::CullResultContainer* GetCullResults() { return m_results.get(); }

  // Keeps `context` as the frame's context and points the framework's frame
  // visitor parameter (the map core's, installed on first use) at it.
  void PublishFrameContext(vitrel::Framework* framework, maco::FrameContext context);
  // Takes the frame visitor parameter off the kept context when it points
  // there.
  void WithdrawFrameContext(vitrel::Framework* framework);
  // The last published context (no views, zoom 0, no camera before the
  // first).
  const maco::FrameContext& GetFrameContext() const { return m_context; }

  // Hangs `services` into the framework's cull services slot; false before
  // the framework's Init.
  static bool Install(vitrel::Framework* framework, maco::CullServices* services);
  // Empties the slot when it holds `services`.
  static void Uninstall(vitrel::Framework* framework, maco::CullServices* services);

 private:
  std::unique_ptr<maco::CullResultContainer> m_results;
  maco::FrameContext m_context;
};
