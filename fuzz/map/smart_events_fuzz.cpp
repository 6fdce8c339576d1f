// The texts a tapped POI brings from outside: its info text read as smart
// map events (for a GIS POI and for a plain one), its events document read
// for the POI message's id and name, and a WIA hit's extend info with the
// GIS members written in. Whatever the text, the events ask for at most one
// request per element, every request is one of the two camera tokens with
// finite values, a plain POI is never blocked, and the extend info comes
// back as a JSON object holding both GIS members.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <cmath>
#include <string>

#include "fuzz/fuzz_input.h"
#include "map_modules/business/map_smart_events.h"
#include "map_modules/business/messages/map_tap_messages.h"

namespace {

constexpr size_t kSmartFuzzMaxBytes = 1 << 16;

void SmartFuzzCheck(bool ok) {
  if (!ok) abort();
}

void SmartFuzzRequests(const veld::SmartEventsResult& result, size_t bytes) {
  SmartFuzzCheck(result.requests.size() <= bytes);
  SmartFuzzCheck(result.cameraMoved == !result.requests.empty());
  for (const veld::MapAnimationData& data : result.requests) {
    SmartFuzzCheck(data.token == veld::kSmartEventTokenMove || data.token == veld::kSmartEventTokenBound);
    SmartFuzzCheck(data.duration == veld::kSmartEventDuration);
    for (const auto& value : data.params) SmartFuzzCheck(std::isfinite(value.second));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kSmartFuzzMaxBytes) return 0;
  const std::string text = fuzz::AsText(data, size);
  veld::SmartEventCamera camera;
  camera.zoom = 15.0;
  camera.viewportWidth = 640;
  camera.viewportHeight = 480;
  const veld::SmartEventsResult gis = veld::ReadSmartEvents(text, true, camera);
  SmartFuzzRequests(gis, size);
  const veld::SmartEventsResult plain = veld::ReadSmartEvents(text, false, camera);
  SmartFuzzRequests(plain, size);
  SmartFuzzCheck(!plain.isBlock);
  SmartFuzzCheck(plain.requests.size() == gis.requests.size());

  (void)veld::TapEventMemberText(text, "poiid");
  (void)veld::TapEventMemberText(text, "name");
  const std::string extend = veld::TapExtendInfoWithGis(text, veld::kMapPoiGisTypePoi, "G1");
  SmartFuzzCheck(!extend.empty() && extend.front() == '{');
  SmartFuzzCheck(veld::TapEventMemberText(extend, "gis_id") == "G1");
  SmartFuzzCheck(veld::TapEventMemberText(extend, "gis_type") == "6");
  return 0;
}
