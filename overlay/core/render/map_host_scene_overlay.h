// A host's own GL drawing inside the map's 3D scene. The host's GL slot
// (between the engine's push and pop of the render state) comes after the
// whole frame, labels and screen overlays included, so what a host draws
// there covers the labels. A host that draws 3D content (its models) hands
// its drawing to this overlay instead: the overlay lays out at the end of
// the map's buildings (render layer 90, the "overlay_build_end" insertion
// point, before the label layers), and its renderer calls the drawing on
// the render thread at that place of the main scene pass, with the scene's
// own target, viewport and depth bound: the map's buildings in front of a
// model hide it and the labels drawn after it show over it.
//
// Threads: the drawing is set and cleared from any thread; it runs on the
// render thread under the slot's lock, so clearing it waits for a drawing
// under way and no drawing starts after the clear returns. A drawing that
// sets or clears its own slot (a host call-back made inside it) does not
// wait: the change takes effect when the drawing returns. Around the drawing the render system's GL state
// is brought to its reset state first (the GL state a host's slot finds)
// and forgotten after (the host drew with its own GL calls); the frame
// buffer and viewport of the pass are put back.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "render/scene/renderer.h"

namespace veld {

// The render layer of the host's scene drawing: the end of the buildings.
inline constexpr int32_t kHostSceneLayer = 90;

class HostSceneDraw {
 public:
  // Sets the drawing (null clears it); waits for a drawing under way on
  // another thread.
  void set(std::function<void()> draw);
  bool isSet() const;
  // Render thread: runs the drawing, if any; true when one ran.
  bool run();
  // How many times a drawing ran.
  int64_t runCount() const;

 private:
  mutable std::mutex m_mutex;
  std::function<void()> m_draw;
  int64_t m_runs = 0;
  // The thread inside the drawing, and a change it made meanwhile.
  std::atomic<std::thread::id> m_runner{};
  bool m_changed = false;
  std::function<void()> m_next;
};

// The render step of the host's drawing (flag word 1: the main scene pass
// alone draws it, no shadow, pre-pass or reflection pass).
class HostSceneRenderer : public vitrel::Renderer {
 public:
  explicit HostSceneRenderer(std::shared_ptr<HostSceneDraw> draw) : m_draw(std::move(draw)) {}
  void Render(vitrel::RenderDrawParameter* parameter) override;

 private:
  std::shared_ptr<HostSceneDraw> m_draw;
};

class MapHostSceneOverlay : public MapBaseOverlay {
 public:
  MapHostSceneOverlay(std::shared_ptr<HostSceneDraw> draw, bool lock);

  // Queues the renderer while a drawing is set and the overlay may lay out
  // (visible, on a view, inside its display levels).
  void Layout(vitrel::LayoutParameter* layout) override;
  void getRenderLayers(std::vector<int32_t>& layers) const override;

  const std::shared_ptr<HostSceneDraw>& draw() const { return m_draw; }
  HostSceneRenderer* renderer() const { return m_renderer.Get(); }

 private:
  std::shared_ptr<HostSceneDraw> m_draw;
  vitrel::SmartPtr<HostSceneRenderer> m_renderer;
};

// A new overlay handle around a MapHostSceneOverlay over `draw`.
MapOverlayWrap MakeHostSceneOverlay(std::shared_ptr<HostSceneDraw> draw);

}  // namespace veld
