// The device event delegate: connects the render loop and the EGL life-cycle
// handlers of the render devices to the map controller and to the host's
// observer of device events.
//
// The render loop calls it to run a device's logic frame (onRender, logic
// executor) and its render (onRenderASync, GL executor); the EGL handlers
// call it when devices and surfaces come and go; each event is forwarded to
// the host's IEGLDeviceEventObserver when one is set. The delegate has no
// lock: the observers are set during initialisation and cleared when the
// controller shuts down.
#pragma once

#include <stdint.h>

#include "map_modules/framework/device/device_event_sink.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_operator.h"

namespace veld {

class CZvOrvoController;

// A frame of a device whose GL context the host owns.
struct EGLRenderParam {
  int32_t deviceId = -1;
  int32_t reserved = 0;
};

// A render event of the map controller's render steps (codes 0 to 6).
struct EGLRenderEventParam {
  int32_t deviceId = -1;
  int32_t eventCode = 0;
};

// The host's observer of device events.
class IEGLDeviceEventObserver {
 public:
  virtual ~IEGLDeviceEventObserver() {}
  virtual void onDeviceCreated(const EGLDeviceParam& /*param*/) {}
  virtual void onDeviceDestroyed(const EGLDeviceParam& /*param*/) {}
  virtual void onSurfaceCreated(const EGLSurfaceParam& /*param*/) {}
  virtual void onSurfaceChanged(const EGLSurfaceParam& /*param*/) {}
  virtual void onSurfaceDestroyed(const EGLSurfaceParam& /*param*/) {}
  virtual void onRender(const EGLRenderParam& /*param*/) {}
  virtual void onRenderEvent(const EGLRenderEventParam& /*param*/) {}
  virtual void onAutoDropFrame(int32_t /*deviceId*/) {}
  // A device event one of the device's map views posted (logic thread).
  virtual void onDeviceEvent(const EGLDeviceEventParam& /*param*/) {}
};

class DeviceEventDelegate : public IRenderLoopDelegate, public IDeviceEventSink {
 public:
  explicit DeviceEventDelegate(CZvOrvoController* controller);
  virtual ~DeviceEventDelegate();
  DeviceEventDelegate(const DeviceEventDelegate&) = delete;
  DeviceEventDelegate& operator=(const DeviceEventDelegate&) = delete;

  void setObserver(IEGLDeviceEventObserver* observer) { m_observer = observer; }
  IEGLDeviceEventObserver* getObserver() const { return m_observer; }
  void setSecondObserver(IEGLDeviceEventObserver* observer) { m_secondObserver = observer; }
  IEGLDeviceEventObserver* getSecondObserver() const { return m_secondObserver; }
  void setController(CZvOrvoController* controller) { m_controller = controller; }
  CZvOrvoController* getController() const { return m_controller; }
  // Forgets both observers and the controller (controller shutdown).
  void clear();

  // From the device message proxy.
  void onDeviceCreated(const EGLDeviceParam& param) override;
  void onDeviceDestroyed(const EGLDeviceParam& param) override;
  void onSurfaceCreated(const EGLSurfaceParam& param) override;
  void onSurfaceChanged(const EGLSurfaceParam& param) override;
  void onSurfaceDestroyed(const EGLSurfaceParam& param) override;
  // From a device's event channel: forwarded to the host observer.
  void onDeviceEvent(const EGLDeviceEventParam& param) override;
  // Logic executor, after a surface change: a new surface drops the pending
  // taps and long presses of the device's map views; every view with a size
  // receiver is handed the new size and the device's context scale.
  void onSurfaceSizeUpdate(const EGLSurfaceParam& param) override;

  // The logic frame of a device (logic executor).
  void onRender(EGLDeviceID deviceId) override;
  // The render of a device (GL executor).
  void onRenderASync(EGLDeviceID deviceId) override;
  // The drop-frame handling of the render loop (logic executor).
  void onAutoDropFrame(EGLDeviceID deviceId) override;
  // From the map controller's render steps.
  virtual void onRenderEvent(const EGLRenderEventParam& param);

 private:
  IEGLDeviceEventObserver* m_observer = nullptr;
  IEGLDeviceEventObserver* m_secondObserver = nullptr;
  CZvOrvoController* m_controller = nullptr;
};

}  // namespace veld
