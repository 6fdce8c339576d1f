// Device messages of a map view: what its render device hands it on the
// logic thread (first frame, view configuration, activity changes), the
// link through which a view reaches the other views of its device, and the
// opcodes of both.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>

#include "map_modules/base_api/map_device_event.h"
#include "map_modules/framework/view/map_view_device_side.h"

namespace veld {

class IMapViewOwner;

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

// The render device's screenshot reader as its views use it: on the
// device's GL thread, with its context current.
class IMapViewScreenShotReader {
 public:
  virtual ~IMapViewScreenShotReader() {}
  // Whether a read checks canReadPixels first (the device's read-back
  // check flag); without the check the read surface is 0.
  virtual bool readCheckFlag() const = 0;
  // Whether the calling thread can read the device's frame now.
  virtual bool canReadPixels() const = 0;
  // The token of the surface the frame is read from (0: none).
  virtual uintptr_t getReadSurface() const = 0;
  // Reads (x, y, width, height) of `surface`'s frame (0: the bound read
  // framebuffer) into `out`, which holds `capacity` bytes, as RGBA rows,
  // bottom row first. False, nothing written, when the rectangle does not
  // fit `capacity` or the surface, or the read failed.
  virtual bool readPixels(uintptr_t surface, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out,
                          size_t capacity) = 0;
};

// What a view may ask of the render device it is attached to. The device
// sets it when it takes the view and clears it when the view leaves.
class IMapViewDeviceLink {
 public:
  virtual ~IMapViewDeviceLink() {}
  // The device's screenshot reader; null for a device without one.
  virtual IMapViewScreenShotReader* screenShotReader() { return nullptr; }
  // Runs `visit` for every view of the device, in device order, with no
  // device lock held.
  virtual void forEachDeviceView(const std::function<void(IMapViewOwner*)>& visit) = 0;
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
