// The FPS controller of a map view: takes the view's render requests.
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

  // A render request with its reason code.
  void RequireMapRender(int32_t reason) {
    m_lastReason.store(reason, std::memory_order_relaxed);
    m_requests.fetch_add(1, std::memory_order_relaxed);
  }
  // The per-frame rate update.
  void UpdateFPS() { m_fpsUpdates.fetch_add(1, std::memory_order_relaxed); }
  int32_t getUpdateFPSCount() const { return m_fpsUpdates.load(std::memory_order_relaxed); }
  int32_t getLastReason() const { return m_lastReason.load(std::memory_order_relaxed); }
  int32_t getRequestCount() const { return m_requests.load(std::memory_order_relaxed); }
  CMapView* getView() const { return m_view; }
  vitrel::RenderSystem* getRenderSystem() const { return m_renderSystem; }
  IRenderOperator* getRenderOperator() const { return m_renderOperator; }

 private:
  CMapView* m_view;
  vitrel::RenderSystem* m_renderSystem;
  IRenderOperator* m_renderOperator;
  std::atomic<int32_t> m_lastReason{0};
  std::atomic<int32_t> m_requests{0};
  std::atomic<int32_t> m_fpsUpdates{0};
};

}  // namespace veld
