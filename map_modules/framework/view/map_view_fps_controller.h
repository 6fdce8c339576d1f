// The FPS controller of a map view: hands the view's render requests to the
// render operator that paces the frames of its device.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace vitrel {
class RenderSystem;
}

namespace veld {

class CMapView;
class IRenderOperator;

class MapViewFPSController {
 public:
  MapViewFPSController(CMapView* view, vitrel::RenderSystem* renderSystem, IRenderOperator* renderOperator)
      : m_view(view), m_renderSystem(renderSystem), m_renderOperator(renderOperator) {}
  ~MapViewFPSController() { VELD_LOGI("lifecycle", "[this=%p]~MapViewFPSController", this); }
  MapViewFPSController(const MapViewFPSController&) = delete;
  MapViewFPSController& operator=(const MapViewFPSController&) = delete;

  // A render request with its reason code, from any thread: the render
  // operator schedules a frame of the view's device (an idle device runs one
  // at once; a running loop draws the change with its next frame). Nothing
  // without a render operator or before the view's map state is ready.
  void RequireMapRender(int32_t reason);
  // The per-frame rate update.
  void UpdateFPS() { m_fpsUpdates.fetch_add(1, std::memory_order_relaxed); }
  int32_t getUpdateFPSCount() const { return m_fpsUpdates.load(std::memory_order_relaxed); }
  // The reason code of the last render request (0 before the first).
  int32_t getLastReason() const { return m_lastReason.load(std::memory_order_relaxed); }
  CMapView* getView() const { return m_view; }
  vitrel::RenderSystem* getRenderSystem() const { return m_renderSystem; }
  IRenderOperator* getRenderOperator() const { return m_renderOperator; }

 private:
  CMapView* m_view;
  vitrel::RenderSystem* m_renderSystem;
  IRenderOperator* m_renderOperator;
  std::atomic<int32_t> m_lastReason{0};
  std::atomic<int32_t> m_fpsUpdates{0};
};

}  // namespace veld
