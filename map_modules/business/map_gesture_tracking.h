// The behaviour records of taps: what the view's gesture object reports to
// the host's behaviour tracker when a tap or long press selected a POI, an
// overlay, smart-map content or nothing.
//
// Placeholder: the least form of the tap records of the behaviour tracking
// (EventTrackManager's OnGestureBlank, OnGesturePoi, OnGestureOverlay,
// OnGestureSmartMap). Each record carries its event name and the keys
// "action", "function", "engineId", "click_lon" and "click_lat", a POI's
// records also "ID"/"poiid", "poitype", "subtype" and "style"; the common
// keys of the view (style version, map mode, camera, administrative codes)
// are not filled. The records go to the tracker installed with
// SetGestureTracker; without one nothing is built.
//
// Threads: the tracker is installed from any thread (one lock) and called
// on the view's logic thread, outside the lock.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>

#include "map_modules/base_api/map_poi.h"

namespace veld {

inline constexpr const char* kGestureTrackEventMapClick = "orvo.P00063.0.mapClick";
inline constexpr const char* kGestureTrackBlankFunction = "QXT100098";
inline constexpr const char* kGestureTrackDefaultFunction = "QXT100000";

struct GestureTrackRecord {
  std::string event;
  std::map<std::string, std::string> fields;
};
using GestureTracker = std::function<void(const GestureTrackRecord& record)>;

// Installs the process's tap tracker (empty: none).
void SetGestureTracker(GestureTracker tracker);

// Every byte but ASCII letters, digits and ! ( ) * - . _ ~ as "%XX".
std::string GestureTrackEncode(const std::string& text);

// A tap (gesture type 8) or long press (7) that selected nothing, at
// (`lon`, `lat`) degrees.
void TrackGestureBlank(int32_t engineId, int32_t gestureType, double lon, double lat);
// A base-map POI: the click record, then the POI's page record under
// "orvo." + `pageId` + ".map_poi.show&click".
void TrackGesturePoi(int32_t engineId, const MapPoi& poi, int32_t gestureType, const std::string& pageId);
// Smart, immersive and overlay POIs.
void TrackGestureSmartMap(int32_t engineId, const MapPoi& poi, int32_t gestureType, const std::string& events);
// An overlay tap: its function code (empty codes become "QXT100000" and
// stay so in `functionCode`), the click position, the overlay's fields;
// again under `trackEvent` when that is not empty.
void TrackGestureOverlay(int32_t engineId, int32_t gestureType, std::string* functionCode,
                         const std::map<std::string, std::string>& overlayFields, const std::string& trackEvent);

}  // namespace veld
