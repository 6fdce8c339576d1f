/*
 * Walks the map views of one render device and hands the cloud-resource adapter of each styled
 * view to a callback; a state change takes the reverse path, from the adapter to its map view and
 * on to that view's states facet.
 */
#include "map_modules/framework/controller/map_cloud_res_devices.h"

#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_cloud_res.h"

namespace veld {

int32_t MapCloudResDevices::forEachDeviceView(int32_t deviceId,
                                              const std::function<void(style_cloud::ICloudResView&)>& visit) {
  if (m_devices == nullptr) return -1;
  RenderDeviceWrap device = m_devices->GetDevice(deviceId);
  // -1 means there is no such device; a device without views gives 0.
  if (!device) return -1;
  const size_t count = device->views().getMapViewCount();
  for (size_t i = 0; i < count; ++i) {
    // The smart pointer holds the view until its visit returns.
    vitrel::SmartPtr<CMapView> view = device->views().getMapViewAt(i);
    CMapStyle* style = view ? view->parts().styling.getMapStyle() : nullptr;
    if (style != nullptr && style->getCloudResView() != nullptr) visit(*style->getCloudResView());
  }
  // With three views, one of them without a style, visit runs at most twice and the result is
  // still 3.
  return static_cast<int32_t>(count);
}

void MapCloudResDevices::setViewState(style_cloud::ICloudResView& view, uint32_t state, bool value) {
  // Another implementation of the interface casts to null, and the call then changes nothing.
  auto* adapter = dynamic_cast<CMapViewCloudRes*>(&view);
  IMapView* mapView = adapter != nullptr ? adapter->mapView() : nullptr;
  if (mapView == nullptr) return;
  vitrel::SmartPtr<CMapViewStatesOperatorImpl> states = GetMapViewStatesOperator(mapView);
  if (states) states->set(static_cast<int32_t>(state), value ? 1 : 0, nullptr);
}

}  // namespace veld
