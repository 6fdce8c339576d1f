/*
 * Takes a changed configuration text, updates the shared configuration from it and posts one task
 * per existing device to that device's logic thread. The views are walked inside the task, so it
 * covers those attached when it runs.
 */
#include "map_modules/framework/device/map_cloud_config_listener.h"

#include <cjson/cJSON.h>

#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {

namespace {

// The highest device id the listener re-applies the configuration on.
constexpr int32_t kCloudLastDeviceId = 8;

}  // namespace

void MapCloudConfigListener::onCloudConfigChanged(const std::string& text) {
  if (m_config == nullptr) return;
  // Text that does not parse leaves the configuration as it was, yet the devices below are still
  // given it again.
  if (cJSON* root = cJSON_ParseWithLength(text.c_str(), text.size())) {
    m_config->parseLightConfig(root);
    cJSON_Delete(root);
  }
  if (m_devices == nullptr) return;
  for (int32_t id = kCloudLastDeviceId; id >= 0; --id) {
    RenderDeviceWrap device = m_devices->GetDevice(id);
    if (!device) continue;
    // The task keeps the configuration alive until it ran.
    vitrel::SmartPtr<MapCloudConfigParam> config(m_config);
    CGLRenderDevice* target = device.Get();
    device->post(
        kExecutorLogical,
        [config, target]() {
          const size_t count = target->views().getMapViewCount();
          for (size_t i = 0; i < count; ++i) {
            vitrel::SmartPtr<CMapView> view = target->views().getMapViewAt(i);
            // Checked when the task runs, since a view can end between posting and execution.
            if (view && view->isAlive()) MapCloudConfigApply(&view->parts().config, config.Get());
          }
        },
        nullptr);
  }
}

}  // namespace veld
