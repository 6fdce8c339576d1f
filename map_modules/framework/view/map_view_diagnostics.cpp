// What the engine's diagnostic dumps read of a map view: its status text,
// statistics records, render request figures and device rates.
#include "map_modules/base_api/i_render_operator.h"
#include "map_modules/framework/view/fluency_statistics.h"
#include "map_modules/framework/view/frame_measurement.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_fps_controller.h"
#include "map_modules/framework/view/map_view_state_dumper.h"

namespace veld {

namespace {

// The status record is constructed with this marker.
constexpr int32_t kDiagRecordCreated = 3647851;

}  // namespace

void CMapView::collectViewState(MapViewDebugInfo& record) {
  if (m_stateDumper) {
    m_stateDumper->fillDebugInfo(record);
  } else {
    // With no dumper only the marker changes, replacing the one dumpViewStatus stored; the other
    // fields keep their constructed values.
    record.m_marker.store(kDebugInfoFilling, std::memory_order_release);
  }
}

std::string CMapView::dumpViewStatus() {
  MapViewDebugInfo record;
  // Stored before collecting, because collectViewState may overwrite the marker and the dump must
  // see the later value.
  record.m_marker.store(kDiagRecordCreated, std::memory_order_release);
  collectViewState(record);
  return MapViewStateDumper::dumpDebugInfo(record);
}

bool CMapView::getFluencyRecords(std::vector<std::string>* out) {
  FluencyStatistics* statistics = m_frame.getFluencyStatistics();
  // A successful GetRecords that leaves the list empty still counts as no records.
  return statistics != nullptr && statistics->GetRecords(out) && out != nullptr && !out->empty();
}

std::string CMapView::getShowMapText() {
  std::string text;
  if (FluencyStatistics* statistics = m_frame.getFluencyStatistics()) statistics->getShowMap().GetShowMapStr(&text);
  return text;
}

int32_t CMapView::getRefreshFrom() {
  MapViewFPSController* fps = m_frame.getFPSController();
  // 0 stands for a missing controller as well as for no request so far. RequireMapRender stores
  // the reason before its own checks, so this can name a request that never reached the render
  // operator.
  return fps != nullptr ? fps->getLastReason() : 0;
}

int32_t CMapView::getRefreshReason() {
  MapViewFPSController* fps = m_frame.getFPSController();
  return fps != nullptr ? fps->getUpFpsReason() : 0;
}

float CMapView::getRealFps() {
  // Asked by device id, so the figure belongs to the device and not to this view alone.
  return m_renderOperator != nullptr ? m_renderOperator->getRealRenderFps(getDeviceId()) : 0.0f;
}

int32_t CMapView::getDeviceFps() {
  return m_renderOperator != nullptr ? m_renderOperator->getSetFps(getDeviceId()) : 0;
}

float CMapView::getFrameLossRate() {
  // The cast gives null for a null link and for a device that is no measurement source; both
  // report 0.0, which a caller can't tell from a measured loss of zero.
  auto* device = dynamic_cast<IFrameMeasurementSource*>(getDeviceLink());
  return device != nullptr ? device->getDeviceFrameLossRate() : 0.0f;
}

}  // namespace veld
