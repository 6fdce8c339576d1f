// Questions about the map views of every render device of a controller:
// the view of an engine id, the engine ids, the number of views. The
// devices are visited by slot 0 to 8, each through a counted reference
// taken from the registry (none for an empty slot or a device being
// destroyed); a usable view is one that is still alive (attached, its
// resources not destroyed).
//
// Threads: any; the registry's read lock guards each look-up, and no lock
// is held while the views are asked.
#pragma once

#include <stdint.h>

#include "map_modules/framework/device/render_devices_manager.h"
#include "render/base/ref_counted.h"

namespace veld {

class CMapView;

class MapViewDeviceQuery {
 public:
  // `devices` is not owned and outlives the query.
  explicit MapViewDeviceQuery(CRenderDevicesManager* devices) : m_devices(devices) {}
  virtual ~MapViewDeviceQuery() {}
  MapViewDeviceQuery(const MapViewDeviceQuery&) = delete;
  MapViewDeviceQuery& operator=(const MapViewDeviceQuery&) = delete;

  // View state whose value of at least 1 puts a view in the queried mode.
  static constexpr int32_t kModeViewState = 8;
  // The mode whose application the device is told of.
  static constexpr int32_t kDeviceModeTwo = 2;

  // The usable view of `engineId` on the first device that has one, as a
  // counted reference (the view stays valid memory while it is held); null
  // when none.
  virtual vitrel::SmartPtr<CMapView> findMapView(int32_t engineId);
  // The engine ids of every attached view, in device order, at most `max`
  // of them; the number written (0 for a null buffer or a max of 0).
  virtual uint32_t collectEngineIds(int32_t* out, uint32_t max);
  // Some usable view has view state 8 of at least 1 and its auxiliary
  // flag set.
  virtual bool anyViewInMode();
  // Over the usable, initialised views with view state 8 of at least 1, the
  // first non-zero auxiliary flag value; 0 when none.
  virtual int32_t firstViewModeValue();
  // Sets the auxiliary flag of the usable view of `engineId` on every
  // device.
  virtual void setViewAuxFlag(int32_t engineId, int32_t flag);
  // The number of attached views of every device.
  uint32_t countViews();
  // The mode update of every usable view of `device`, ORing the answers;
  // then tells the device whether `mode` is 2. False for a null device.
  static bool applyModeToDevice(CGLRenderDevice* device, int32_t mode);

 private:
  CRenderDevicesManager* m_devices;
};

}  // namespace veld
