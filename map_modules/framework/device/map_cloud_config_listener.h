// The listener of the engine's cloud configuration: re-reads the light switch
// of the controller's configuration and re-applies it to the views of every
// render device on the device's logic thread.
#pragma once

#include <string>

#include "map_modules/config/map_cloud_config.h"

namespace veld {

class CRenderDevicesManager;

// Re-reads the light switch when the service reports a new section text and
// re-applies the configuration to the views of every device.
class MapCloudConfigListener : public orvo_app::ICloudConfigListener {
 public:
  MapCloudConfigListener(MapCloudConfigParam* config, CRenderDevicesManager* devices)
      : m_config(config), m_devices(devices) {}
  ~MapCloudConfigListener() override {}
  MapCloudConfigListener(const MapCloudConfigListener&) = delete;
  MapCloudConfigListener& operator=(const MapCloudConfigListener&) = delete;

  void onCloudConfigChanged(const std::string& text) override;

 private:
  MapCloudConfigParam* m_config;     // not owned
  CRenderDevicesManager* m_devices;  // not owned
};

}  // namespace veld
