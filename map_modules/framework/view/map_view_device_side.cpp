/*
 * Passes the device's frame stages on to the base view's phases and clears the device-mode bit of
 * the render options. Without a base view the hooks here do nothing, except culling, which runs
 * the view's own logic step.
 */
#include "map_modules/framework/view/map_view_device_side.h"

#include "render/pipeline/base_view.h"

namespace veld {

MapViewDeviceSide::MapViewDeviceSide(vitrel::BaseView* baseView) : m_baseView(baseView), m_baseViewRef(baseView) {}

MapViewDeviceSide::~MapViewDeviceSide() {}

// m_baseView stays set, so the stages still reach the base view.
void MapViewDeviceSide::dropBaseViewReference() { m_baseViewRef = nullptr; }

bool MapViewDeviceSide::updateRenderOptionMode(int32_t mode) {
  if (mode != 0) return false;
  const uint32_t before = m_renderOptions.fetch_and(~kRenderOptionDeviceMode, std::memory_order_acq_rel);
  // fetch_and returns the word from before the clear: 0x2001 becomes 0x0001 and gives true, while
  // a repeat finds bit 13 gone and leaves the mark alone.
  if ((before & kRenderOptionDeviceMode) == 0) return false;
  m_renderOptionsChanged.store(true, std::memory_order_release);
  return true;
}

void MapViewDeviceSide::onPreCulling(int32_t arg) {
  if (m_baseView != nullptr) m_baseView->PreCulling(arg);
}

void MapViewDeviceSide::onCulling(int32_t arg) {
  if (m_baseView != nullptr) {
    m_baseView->Culling(arg);
  } else {
    Culling();
  }
}

void MapViewDeviceSide::onUpdate(int32_t arg) {
  if (m_baseView == nullptr) return;
  m_baseView->DoLogic(arg);
  m_baseView->PostLogic(arg);
}

void MapViewDeviceSide::onPreRender(int32_t arg) {
  if (m_baseView != nullptr) m_baseView->PreRender(arg);
}

void MapViewDeviceSide::onRenderStage(int32_t arg) {
  // Render(30) came from the device itself; the stage ends the frame.
  if (m_baseView != nullptr) m_baseView->PostRender(arg);
}

}  // namespace veld
