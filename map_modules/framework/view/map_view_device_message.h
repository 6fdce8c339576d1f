// Device messages of a map view: what its render device hands it on the
// logic thread (first frame, view configuration, activity changes), the
// link through which a view reaches the other views of its device, and the
// opcodes of both.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>

#include "map_modules/base_api/map_device_event.h"
#include "map_modules/framework/view/map_view_device_side.h"

namespace veld {

class CMapView;

// Device-message opcodes.
inline constexpr int32_t kDeviceOpcodeSmartMapFirst = 0;
inline constexpr int32_t kDeviceOpcodeSmartMapSecond = 1;
inline constexpr int32_t kDeviceOpcodeFirstFrameComplete = 2;
inline constexpr int32_t kDeviceOpcodeViewConfig = 3;
inline constexpr int32_t kDeviceOpcodeSmartMapScene = 32;
inline constexpr int32_t kDeviceOpcodeReserved35 = 35;
inline constexpr int32_t kDeviceOpcodeDidBecomeActive = 37;
inline constexpr int32_t kDeviceOpcodeDidBecomeInActive = 38;
inline constexpr int32_t kDeviceOpcodeReserved39 = 39;
// The highest opcode the device entry takes, and the bound of the view's
// message handler.
inline constexpr int32_t kDeviceOpcodeLast = 39;
inline constexpr int32_t kViewMessageOpcodeBound = 42;
// Integer state 49, the app's activity as the view last heard it.
inline constexpr int32_t kViewAppActivityActive = 1;
inline constexpr int32_t kViewAppActivityInactive = 3;

// A device message: its opcode (the message type) and the engine id it is
// meant for.
class MapDeviceMessage : public MapViewMessage {
 public:
  MapDeviceMessage(int32_t opcode, int32_t engineId) : MapViewMessage(opcode), m_engineId(engineId) {}
  int32_t getOpcode() const { return getType(); }
  int32_t getEngineId() const { return m_engineId; }

 private:
  int32_t m_engineId;
};

// What a view may ask of the render device it is attached to. The device
// sets it when it takes the view and clears it when the view leaves.
class IMapViewDeviceLink {
 public:
  virtual ~IMapViewDeviceLink() {}
  // Runs `visit` for every view of the device, in device order, with no
  // device lock held.
  virtual void forEachDeviceView(const std::function<void(CMapView*)>& visit) = 0;
  // The device saw its first frame complete.
  virtual void markFirstFrameSeen() = 0;
  virtual bool isFirstFrameSeen() const = 0;
  // The device's event channel: hands the event (from the view of device
  // `deviceId`) to the device's receiver on its logic thread; false when
  // the device has no channel (nothing happens then).
  virtual bool postDeviceEvent(int32_t deviceId, int32_t kind, const MapDeviceEventRecord& record, int32_t flags,
                               const MapDeviceEventDone& done) {
    (void)deviceId;
    (void)kind;
    (void)record;
    (void)flags;
    (void)done;
    return false;
  }
};

}  // namespace veld
