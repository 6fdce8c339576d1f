#include "smartmap/filters/smart_view_services.h"

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/param/core_frame_requests.h"
#include "map_base/core/param/core_state_queries.h"
#include "qtk/clock.h"
#include "render/base/current_time.h"
#include "render/framework/framework.h"
#include "smartmap/map_frequency_cache.h"

namespace smartmap {
namespace expression {

namespace {

constexpr int64_t kMicrosPerMilli = 1000;

}  // namespace

float FrameworkEvaluateServices::zoomLevel() {
  if (m_framework == nullptr) return 0.0f;
  auto* camera = dynamic_cast<maco::MapCoreCamera*>(m_framework->GetCamera());
  return camera != nullptr ? camera->GetZoomLevel() : 0.0f;
}

bool FrameworkEvaluateServices::lookupFrequency(uint64_t key, FrequencyRecord& record) {
  if (m_frequencies == nullptr) return false;
  veld::FilterFrequencyInfo info;
  m_frequencies->getFrequency(key, info);
  record.timeSec = info.time;
  record.count = info.count;
  return true;
}

bool FrameworkEvaluateServices::isLowDeviceMode() {
  return m_framework != nullptr && CoreStateQueries(m_framework).IsLowDeviceMode();
}

int64_t FrameworkEvaluateServices::nowMillis() { return qtk::WallClockMicros() / kMicrosPerMilli; }

int64_t FrameworkEvaluateServices::nowSeconds() { return ::GetCurrentTimeSec(); }

void FrameworkEvaluateServices::refreshLabels() {
  if (m_refreshLabels) m_refreshLabels();
}

void FrameworkEvaluateServices::requireRender(int32_t reason) {
  if (m_framework != nullptr) CoreFrameRequests::RequireRender(m_framework, reason);
}

int64_t FrameworkEvaluateServices::frameTimeMs() {
  if (m_framework == nullptr) return nowMillis();
  return m_framework->GetFrameRecord().logic_begin_ms.load();
}

}  // namespace expression
}  // namespace smartmap
