// The navigation overlay controllers of CMapOverlaysOperatorImpl: made and
// destroyed through the facet of their view. The controller is built on the
// facet; these two bodies are built on the controller.
#include <memory>

#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/map_navi_overlay_controller.h"

namespace veld {

MapNaviOverlayController* CMapOverlaysOperatorImpl::createNaviOverlayController(IMapView* view, bool threadSafe) {
  if (view == nullptr || isShutDown()) return nullptr;
  return MapNaviOverlayController::Create(view, threadSafe).release();
}

void CMapOverlaysOperatorImpl::destroyNaviOverlayController(MapNaviOverlayController* controller) {
  // The controller's destructor removes its overlays through this facet.
  std::unique_ptr<MapNaviOverlayController> owned(controller);
}

}  // namespace veld
