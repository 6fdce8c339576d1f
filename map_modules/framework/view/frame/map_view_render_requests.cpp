/*
 * Turns requests from map components into work for the view: a single frame is passed on at once
 * while the view is alive, and rates are merged into one atomic maximum that takeFixedRate empties
 * for the next frame. RenderRequestsOf reaches this object through the view's map env.
 */
#include "map_modules/framework/view/frame/map_view_render_requests.h"

#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/framework/view/frame/map_view_fps_controller.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {

namespace {

constexpr int32_t kNightMapTime = 1;

}  // namespace

void MapViewRenderRequests::RequireRender(int32_t reason) {
  if (m_view.isAlive()) m_view.RequireMapRender(reason);
}

void MapViewRenderRequests::RequireFrameRate(int32_t /*key*/, int32_t rate) {
  const int32_t wanted = rate < 1 ? kFixedRateMaximum : rate;
  int32_t current = m_fixedRate.load(std::memory_order_acquire);
  // A failed exchange reloads current, so the loop also ends when another thread stored enough:
  // with 30 stored, 20 changes nothing and 0 raises it to 60.
  while (current < wanted && !m_fixedRate.compare_exchange_weak(current, wanted, std::memory_order_acq_rel)) {
  }
}

bool MapViewRenderRequests::Query(int32_t which) {
  CZvInnerMapEnv* env = m_view.getInnerMapEnv();
  if (env == nullptr) return false;
  const MapModeState& state = env->getCurrentModeState();
  switch (which) {
    case kQueryNightTime:
      return state.mapTime == kNightMapTime;
    case kQueryNavigation:
      return FpsIsNaviState(state.mapState);
    default:
      return false;
  }
}

MapViewRenderRequests* RenderRequestsOf(CMapView* view) {
  if (view == nullptr) return nullptr;
  return dynamic_cast<MapViewRenderRequests*>(maco::GetRenderRequestComponent(view->GetMapEnv()));
}

}  // namespace veld
