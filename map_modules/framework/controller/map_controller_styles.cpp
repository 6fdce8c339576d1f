// The controller's styles facet: made over the views of the nine device
// slots and the controller's cloud-resource operator, so that host calls by
// engine id reach the view's style, theme and theme resources.
#include <vector>

#include "map_modules/business/facets/map_styles_operator_impl.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/style/map_view_styles_facet.h"

namespace veld {

void CZvOrvoController::makeStylesOperator() {
  // The views of a slot in the device's list order; none for an empty or
  // out-of-range slot.
  StylesFacetViewsOfDevice viewsOfDevice = [this](int32_t deviceId) {
    std::vector<vitrel::SmartPtr<IMapView>> views;
    if (deviceId < 0 || deviceId >= kMaxRenderDevices) return views;
    RenderDeviceWrap device = m_devices.GetDevice(deviceId);
    if (device == nullptr) return views;
    RenderDeviceViews& list = device->views();
    const size_t count = list.getMapViewCount();
    views.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      vitrel::SmartPtr<CMapView> view = list.getMapViewAt(i);
      if (view != nullptr) views.push_back(vitrel::SmartPtr<IMapView>(view.Get()));
    }
    return views;
  };
  m_stylesOperator =
      std::make_unique<CMapStylesOperatorImpl>(MakeMapViewStylesServices(std::move(viewsOfDevice), m_cloudRes.get()));
}

}  // namespace veld
