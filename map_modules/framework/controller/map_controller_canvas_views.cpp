// The map controller's canvas views: made for the map of an engine with the
// scale of the device that holds it, attached to that device's render system on
// its render thread and torn down there. Declared below the controller
// (CanvasViewHosts, map_controller_canvas.h), the bodies built on it.
#include <utility>

#include "canvas/canvas_view.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/map_controller_canvas.h"
#include "map_modules/framework/device/canvas_view_manager.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/view/frame/map_view_canvas_pair.h"

namespace veld {

// The device's handle of one canvas view. The device deletes it on its
// render thread after releasing the view's render side; a view its user
// already gave back goes with it.
class CanvasViewHost : public CCanvasView {
 public:
  explicit CanvasViewHost(vitrel::SmartPtr<CanvasViewLink> link) : m_link(std::move(link)) {}
  ~CanvasViewHost() override {
    std::unique_ptr<canvas_2d::CanvasView> owned;
    {
      std::lock_guard<std::mutex> lock(m_link->mutex);
      m_link->host = nullptr;
      owned = std::move(m_link->owned);
      if (owned) m_link->view = nullptr;
    }
  }

  CanvasSetupRecord attachRenderSystem(vitrel::RenderSystem* renderSystem) override {
    CanvasSetupRecord record;
    std::lock_guard<std::mutex> lock(m_link->mutex);
    if (m_link->view == nullptr) return record;
    record.attached = m_link->view->Init(renderSystem);
    record.width = m_link->view->getViewport().width;
    record.height = m_link->view->getViewport().height;
    return record;
  }
  void setup(int32_t /*width*/, int32_t /*height*/) override {
    std::lock_guard<std::mutex> lock(m_link->mutex);
    if (m_link->view != nullptr) m_link->view->SetClearBeforeDraw(false, false);
  }
  void releaseGPUResources() override {
    std::lock_guard<std::mutex> lock(m_link->mutex);
    if (m_link->view != nullptr) m_link->view->Uninit();
  }
  void changeScale(float scale) override {
    std::lock_guard<std::mutex> lock(m_link->mutex);
    if (m_link->view != nullptr) m_link->view->setScale(scale);
  }
  // The view's user draws it in its own layout pass.
  void recordCommands(CCanvasCommandSink* /*sink*/) override {}
  // A view never attached (or torn down) holds nothing of a render system.
  bool deletableWithoutContext() const override {
    std::lock_guard<std::mutex> lock(m_link->mutex);
    return m_link->view == nullptr || !m_link->view->isInitialised();
  }

 private:
  vitrel::SmartPtr<CanvasViewLink> m_link;
};

void CanvasViewHosts::add(canvas_2d::CanvasView* view, vitrel::SmartPtr<CanvasViewLink> link) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_links[view] = std::move(link);
}

vitrel::SmartPtr<CanvasViewLink> CanvasViewHosts::take(canvas_2d::CanvasView* view) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_links.find(view);
  if (it == m_links.end()) return nullptr;
  vitrel::SmartPtr<CanvasViewLink> link = std::move(it->second);
  m_links.erase(it);
  return link;
}

size_t CanvasViewHosts::size() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_links.size();
}

std::unique_ptr<canvas_2d::CanvasView> CZvOrvoController::createCanvasView(uint32_t engineId, int32_t width,
                                                                           int32_t height, const std::string& name) {
  const EGLDeviceID deviceId = findDeviceOfEngine(engineId);
  if (deviceId < 0) return nullptr;
  RenderDeviceWrap device = m_devices.GetDevice(deviceId);
  if (device == nullptr) return nullptr;
  auto view = std::make_unique<canvas_2d::CanvasView>(static_cast<int32_t>(engineId), width, name);
  view->setViewport(0, 0, width, height);
  view->setScale(device->surface().contextScale());
  // Text is measured and drawn with the font loader of the process's
  // normal glyph engine, which lives as long as the process.
  view->SetGlyphSource(CanvasGlyphSource());
  auto link = vitrel::MakeSmart<CanvasViewLink>();
  link->view = view.get();
  link->deviceId = deviceId;
  auto host = std::make_unique<CanvasViewHost>(link);
  link->host = host.get();
  // The device attaches the view on its render thread; from then on the
  // host is the device's.
  if (device->addCanvasView(host.get())) {
    (void)host.release();
    m_canvasHosts.add(view.get(), link);
  } else {
    link->host = nullptr;
  }
  return view;
}

void CZvOrvoController::destroyCanvasView(std::unique_ptr<canvas_2d::CanvasView> view) {
  if (!view) return;
  vitrel::SmartPtr<CanvasViewLink> link = m_canvasHosts.take(view.get());
  CanvasViewHost* host = nullptr;
  if (link) {
    std::lock_guard<std::mutex> lock(link->mutex);
    if (link->host != nullptr) {
      // Deleted with its host on the render thread, after its render side.
      link->owned = std::move(view);
      host = link->host;
    }
  }
  if (host != nullptr) {
    RenderDeviceWrap device = m_devices.GetDevice(link->deviceId);
    if (device != nullptr && device->removeCanvasView(host) == link->deviceId) return;
    // The device no longer holds the host (gone with its device): the view
    // is let go of here, as the host lets go of it.
    std::lock_guard<std::mutex> lock(link->mutex);
    view = std::move(link->owned);
    link->view = nullptr;
  }
  view.reset();
}

}  // namespace veld
