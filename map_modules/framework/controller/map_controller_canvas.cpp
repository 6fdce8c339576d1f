// The map controller's canvas views: made for the map of an engine with
// the scale of the device that holds it.
#include <utility>

#include "canvas/canvas_view.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_surface.h"

namespace veld {

std::unique_ptr<canvas_2d::CanvasView> CZvOrvoController::createCanvasView(uint32_t engineId, int32_t width,
                                                                           int32_t height, const std::string& name) {
  const EGLDeviceID deviceId = findDeviceOfEngine(engineId);
  if (deviceId < 0) return nullptr;
  RenderDeviceWrap device = m_devices.GetDevice(deviceId);
  if (device == nullptr) return nullptr;
  auto view = std::make_unique<canvas_2d::CanvasView>(static_cast<int32_t>(engineId), width, name);
  view->setViewport(0, 0, width, height);
  view->setScale(device->surface().contextScale());
  return view;
}

void CZvOrvoController::destroyCanvasView(std::unique_ptr<canvas_2d::CanvasView> view) { view.reset(); }

}  // namespace veld
