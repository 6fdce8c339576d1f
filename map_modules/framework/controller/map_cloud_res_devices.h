// The controller's render devices as the cloud-resource update operator sees
// them: the views of each device, and their view-states facet.
#pragma once

#include <stdint.h>

#include <functional>

#include "style/cloud/cloud_res_update_operator.h"

namespace veld {

class CRenderDevicesManager;

class MapCloudResDevices : public style_cloud::ICloudResDeviceRegistry {
 public:
  // `devices` (not owned) outlives this.
  explicit MapCloudResDevices(CRenderDevicesManager* devices) : m_devices(devices) {}

  // Views without a style service are counted but not visited.
  int32_t forEachDeviceView(int32_t deviceId, const std::function<void(style_cloud::ICloudResView&)>& visit) override;
  // Sets the state through the view's view-states facet.
  void setViewState(style_cloud::ICloudResView& view, uint32_t state, bool value) override;

 private:
  CRenderDevicesManager* m_devices;
};

}  // namespace veld
