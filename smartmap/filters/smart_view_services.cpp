/*
 * Answers the questions of filter evaluation by forwarding them to the framework, the frequency
 * cache, the clocks and the label callback given to the constructor. It holds plain pointers and
 * stores no results, so an answer reflects the moment of the call and the pointed-to objects have
 * to outlive it. A missing dependency gives a neutral answer such as zoom 0, false or no action.
 */
#include "smartmap/filters/smart_view_services.h"

#include <cmath>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/param/core_frame_requests.h"
#include "map_base/core/param/core_state_queries.h"
#include "qtk/clock.h"
#include "qtk/geo_converter.h"
#include "render/base/current_time.h"
#include "render/framework/framework.h"
#include "smartmap/map_frequency_cache.h"

namespace smartmap {
namespace expression {

namespace {

constexpr int64_t kMicrosPerMilli = 1000;
constexpr int kCameraDistanceLevel = 20;

}  // namespace

float FrameworkEvaluateServices::zoomLevel() {
  if (m_framework == nullptr) return 0.0f;
  auto* camera = dynamic_cast<maco::MapCoreCamera*>(m_framework->GetCamera());
  return camera != nullptr ? camera->GetZoomLevel() : 0.0f;
}

bool FrameworkEvaluateServices::cameraDistance(double lon, double lat, double height, double& out) {
  if (m_framework == nullptr) return false;
  auto* camera = dynamic_cast<maco::MapCoreCamera*>(m_framework->GetCamera());
  if (camera == nullptr) return false;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  veld::LonLatToP20(lon, lat, height, kCameraDistanceLevel, x, y, z);
  const vitrel::Vector3d& target = camera->GetTargetPoint();
  const vitrel::Vector3f& eye = camera->GetEyePosition();
  double dx = x - target.x;
  // One turn of the world at most: a difference of 0.75 world widths becomes -0.25. The eye offset
  // is subtracted afterwards, so it takes no part in choosing the side.
  if (dx >= maco::kHalfWorldWidthUnits) dx -= maco::kWorldWidthUnits;
  if (dx < -maco::kHalfWorldWidthUnits) dx += maco::kWorldWidthUnits;
  dx -= static_cast<double>(eye.x);
  const double dy = y - target.y - static_cast<double>(eye.y);
  const double dz = z - static_cast<double>(eye.z);
  out = std::sqrt(dx * dx + dy * dy + dz * dz);
  return true;
}

bool FrameworkEvaluateServices::lookupFrequency(uint64_t key, FrequencyRecord& record) {
  if (m_frequencies == nullptr) return false;
  veld::FilterFrequencyInfo info;
  // The result is true once a cache was asked, whatever it holds for the key.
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
  // Calling an empty std::function would throw.
  if (m_refreshLabels) m_refreshLabels();
}

void FrameworkEvaluateServices::requireRender(int32_t reason) {
  if (m_framework != nullptr) CoreFrameRequests::RequireRender(m_framework, reason);
}

int64_t FrameworkEvaluateServices::frameTimeMs() {
  if (m_framework == nullptr) return nowMillis();
  // Reads a stored stamp, so the value stands still until the frame record is written again.
  return m_framework->GetFrameRecord().logic_begin_ms.load();
}

}  // namespace expression
}  // namespace smartmap
