#include "map_modules/framework/view/map_view_fps_controller.h"

#include "map_modules/base_api/i_render_operator.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {

void MapViewFPSController::RequireMapRender(int32_t reason) {
  m_lastReason.store(reason, std::memory_order_relaxed);
  if (m_renderOperator == nullptr || m_view == nullptr) return;
  // Before its map state is ready the view has nothing to draw: its
  // initialisation waits for the device's next frame, which whoever created
  // the view starts.
  if (!m_view->isStateReady()) return;
  m_renderOperator->onRequireRenderMap(m_view->getDeviceId(), reason);
}

}  // namespace veld
