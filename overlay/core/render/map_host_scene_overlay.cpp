/*
 * Runs a host's drawing as one renderer step of the map. Layout queues the renderer while a
 * drawing is set, and Render later calls HostSceneDraw::run, which holds the slot's mutex for the
 * whole drawing. Overlay and renderer share the slot through a shared_ptr.
 */
#include "overlay/core/render/map_host_scene_overlay.h"

#include <utility>

#include "render/framework/layout/layout_parameter.h"
#include "render/system/render_system.h"

namespace veld {

void HostSceneDraw::set(std::function<void()> draw) {
  // m_runner can equal this thread's id only if this thread stored it, so the test needs no mutex.
  // Locking here instead would deadlock, as std::mutex is not recursive.
  if (m_runner.load(std::memory_order_acquire) == std::this_thread::get_id()) {
    // Inside the drawing (the lock is this thread's): after it returns.
    m_next = std::move(draw);
    m_changed = true;
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_draw = std::move(draw);
}

bool HostSceneDraw::isSet() const {
  if (m_runner.load(std::memory_order_acquire) == std::this_thread::get_id()) return true;
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<bool>(m_draw);
}

bool HostSceneDraw::run() {
  if (m_runner.load(std::memory_order_acquire) == std::this_thread::get_id()) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_draw) return false;
  m_runner.store(std::this_thread::get_id(), std::memory_order_release);
  m_draw();
  m_runner.store(std::thread::id(), std::memory_order_release);
  ++m_runs;
  // The flag is needed beside m_next because an empty m_next is a change too: it clears the
  // drawing. Replacing m_draw only now keeps the function alive while it executes.
  if (m_changed) {
    m_draw = std::move(m_next);
    m_next = nullptr;
    m_changed = false;
  }
  return true;
}

int64_t HostSceneDraw::runCount() const {
  if (m_runner.load(std::memory_order_acquire) == std::this_thread::get_id()) return m_runs;
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_runs;
}

void HostSceneRenderer::Render(vitrel::RenderDrawParameter* parameter) {
  vitrel::RenderSystem* system = parameter != nullptr ? parameter->render_system : nullptr;
  if (system == nullptr || m_draw == nullptr || !m_draw->isSet()) return;
  // The host finds the GL state its slot finds; the pass's frame buffer and
  // viewport stay bound for it and are put back after.
  system->ResetChangedState();
  const bool pushed = system->PushState(vitrel::kPushViewport | vitrel::kPushFramebuffer);
  // The drawing may have been cleared since the isSet test above; run looks again under the lock
  // and then draws nothing.
  m_draw->run();
  system->ResetState();
  if (pushed) system->PopState();
}

MapHostSceneOverlay::MapHostSceneOverlay(std::shared_ptr<HostSceneDraw> draw, bool lock)
    : MapBaseOverlay(kMapOverlayTypePlain, lock),
      m_draw(std::move(draw)),
      m_renderer(vitrel::MakeSmart<HostSceneRenderer>(m_draw)) {
  Attributes().setOverlayPriority(kHostSceneLayer, 0);
}

void MapHostSceneOverlay::Layout(vitrel::LayoutParameter* layout) {
  if (layout == nullptr || m_draw == nullptr || !m_draw->isSet()) return;
  if (!prepareLayout(layout, false)) return;
  layout->AddRenderer(m_renderer.Get());
}

void MapHostSceneOverlay::getRenderLayers(std::vector<int32_t>& layers) const { layers.push_back(kHostSceneLayer); }

MapOverlayWrap MakeHostSceneOverlay(std::shared_ptr<HostSceneDraw> draw) {
  return vitrel::MakeSmart<MapOverlayProxyOf<MapHostSceneOverlay>>(std::move(draw), true);
}

}  // namespace veld
