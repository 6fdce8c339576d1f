// The map-core context's render requests of a map view: what the map core's
// components (particles, Lottie, skeletons, weather, animated overlays and
// models) ask of the view's frames through CoreFrameRequests. A frame at the
// full rate goes to the view's FPS controller at once; the rates continuous
// components register while they run are kept for the frame, and the FPS
// controller takes the highest of them as its fixed-rate source.
//
// Threads: components register on the logic thread (and the label and
// collision workers may ask for frames); the FPS controller takes the rate
// on the logic thread. Lock-free.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_base/core/param/view_services.h"
#include "render/framework/framework.h"

namespace veld {

class CMapView;

// No fixed rate was registered for the frame.
inline constexpr int32_t kFixedRateNone = -1;
// A component that asks for a rate below 1 asks for the maximum rate.
inline constexpr int32_t kFixedRateMaximum = 60;

class MapViewRenderRequests : public vitrel::RegistryObject, public maco::RenderRequestComponent {
 public:
  explicit MapViewRenderRequests(CMapView& view) : m_view(view) {}

  // ---- maco::RenderRequestComponent ----
  void RequireRender(int32_t reason) override;
  // `key` names the component for the log only; the highest rate wins.
  void RequireFrameRate(int32_t key, int32_t rate) override;
  // Night time (map time 1) and navigation (a navigation map state); the
  // gate query answers false (no map mode opens the gated values here).
  bool Query(int32_t which) override;

  // The highest rate registered since the last take, or kFixedRateNone;
  // the next frame starts with none.
  int32_t takeFixedRate() { return m_fixedRate.exchange(kFixedRateNone, std::memory_order_acq_rel); }
  int32_t peekFixedRate() const { return m_fixedRate.load(std::memory_order_acquire); }

 private:
  CMapView& m_view;
  std::atomic<int32_t> m_fixedRate{kFixedRateNone};
};

// The view's render requests as its framework's service table holds them
// (null for a view without them).
MapViewRenderRequests* RenderRequestsOf(CMapView* view);

}  // namespace veld
