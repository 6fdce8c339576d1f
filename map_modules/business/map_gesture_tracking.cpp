/*
 * Turns taps and long presses into string-keyed records and hands them synchronously to one
 * process-wide callback. The Track functions each take their own shared reference to that callback
 * under the mutex, drop the lock, and return before building a record when none is installed. POI
 * records get their common keys from one helper, and the page record of a base-map POI copies its
 * values from the click record sent just before it.
 */
#include "map_modules/business/map_gesture_tracking.h"

#include <stdio.h>

#include <memory>
#include <mutex>

#include "map_modules/base_api/map_gesture.h"

namespace veld {

namespace {

// The third POI type whose smart-map taps are recorded (with 4 and 7).
constexpr int32_t kGestureTrackSmartRecordType = 10;

std::mutex g_gestureTrackerMutex;
std::shared_ptr<GestureTracker> g_gestureTracker;  // guarded by g_gestureTrackerMutex

// Returning a copy of the pointer lets callers run the tracker unlocked: a tracker may call
// SetGestureTracker itself without deadlock, and one replaced during a call lives until that call
// ends.
std::shared_ptr<GestureTracker> GestureTrackerNow() {
  std::lock_guard<std::mutex> lock(g_gestureTrackerMutex);
  return g_gestureTracker;
}

// Rounds to six decimals, so 116.3974281 becomes "116.397428". A value too long for the buffer is
// cut off, not written past its end.
std::string GestureTrackDegrees(double v) {
  char text[48];
  snprintf(text, sizeof text, "%.6f", v);
  return text;
}

// Only the long press is singled out; any other gesture type counts as a click.
const char* GestureTrackAction(int32_t gestureType, bool empty) {
  if (gestureType == MapGestureTypeLongPress) return empty ? "longPressEmpty" : "longPress";
  return empty ? "clickEmpty" : "click";
}

// Existing entries under these keys are overwritten. The style joins both keys with a dash:
// mainKey 12 and subKey 3 give "12-3".
void GestureTrackPoiKeys(const MapPoi& poi, std::map<std::string, std::string>* f) {
  (*f)["poitype"] = std::to_string(poi.poiType);
  (*f)["subtype"] = std::to_string(poi.subType);
  (*f)["style"] = std::to_string(poi.mainKey) + "-" + std::to_string(poi.subKey);
  (*f)["function"] = poi.functionKey.empty() ? kGestureTrackDefaultFunction : poi.functionKey;
  (*f)["click_lon"] = GestureTrackDegrees(poi.clickLon);
  (*f)["click_lat"] = GestureTrackDegrees(poi.clickLat);
}

}  // namespace

void SetGestureTracker(GestureTracker tracker) {
  // A std::function without a target tests false and is stored as null, so the Track functions
  // need only a pointer check. The allocation happens before the lock is taken.
  std::shared_ptr<GestureTracker> next = tracker ? std::make_shared<GestureTracker>(std::move(tracker)) : nullptr;
  std::lock_guard<std::mutex> lock(g_gestureTrackerMutex);
  g_gestureTracker = std::move(next);
}

std::string GestureTrackEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The unsigned type matters: a negative char would shift to a negative index into kHex. Byte
  // 0xE4 becomes "%E4" and a space "%20"; '%' itself becomes "%25", so encoding a text twice
  // changes it.
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' ||
                       c == '(' || c == ')' || c == '*' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

void TrackGestureBlank(int32_t engineId, int32_t gestureType, double lon, double lat) {
  std::shared_ptr<GestureTracker> tracker = GestureTrackerNow();
  if (!tracker) return;
  GestureTrackRecord record;
  record.event = kGestureTrackEventMapClick;
  record.fields["action"] = GestureTrackAction(gestureType, true);
  record.fields["function"] = kGestureTrackBlankFunction;
  record.fields["click_lon"] = GestureTrackDegrees(lon);
  record.fields["click_lat"] = GestureTrackDegrees(lat);
  record.fields["engineId"] = std::to_string(engineId);
  (*tracker)(record);
}

void TrackGesturePoi(int32_t engineId, const MapPoi& poi, int32_t gestureType, const std::string& pageId) {
  std::shared_ptr<GestureTracker> tracker = GestureTrackerNow();
  if (!tracker) return;
  GestureTrackRecord click;
  click.event = kGestureTrackEventMapClick;
  GestureTrackPoiKeys(poi, &click.fields);
  click.fields["ID"] = GestureTrackEncode(poi.poiId);
  click.fields["action"] = GestureTrackAction(gestureType, false);
  click.fields["engineId"] = std::to_string(engineId);
  (*tracker)(click);
  // Built after the click record because it reads that record's fields; the tracker got them by
  // const reference. The style goes out under two keys, and the extend parameter is passed on
  // unencoded.
  GestureTrackRecord page;
  page.event = "orvo." + pageId + ".map_poi.show&click";
  page.fields["poiid"] = GestureTrackEncode(poi.poiId);
  page.fields["poitype"] = click.fields["poitype"];
  page.fields["subtype"] = click.fields["subtype"];
  page.fields["style"] = click.fields["style"];
  page.fields["mainkey_subkey"] = click.fields["style"];
  page.fields["action"] = click.fields["action"];
  page.fields["extend_param"] = poi.extendParam;
  (*tracker)(page);
}

void TrackGestureSmartMap(int32_t engineId, const MapPoi& poi, int32_t gestureType, const std::string& /*events*/) {
  // Only POIs of the smart scenes' record types with an info text.
  if (poi.poiType != kMapPoiTypeBusiness && poi.poiType != kMapPoiTypeSmartLast &&
      poi.poiType != kGestureTrackSmartRecordType) {
    return;
  }
  if (poi.info.empty()) return;
  std::shared_ptr<GestureTracker> tracker = GestureTrackerNow();
  if (!tracker) return;
  GestureTrackRecord record;
  record.event = kGestureTrackEventMapClick;
  GestureTrackPoiKeys(poi, &record.fields);
  record.fields["placemarkId"] = GestureTrackEncode(poi.poiId);
  // The placemark key above is written even for a POI without an id, this one only with an id.
  if (poi.hasId()) record.fields["ID"] = poi.poiId;
  record.fields["action"] = GestureTrackAction(gestureType, false);
  record.fields["engineId"] = std::to_string(engineId);
  (*tracker)(record);
}

void TrackGestureOverlay(int32_t engineId, int32_t gestureType, std::string* functionCode,
                         const std::map<std::string, std::string>& overlayFields, const std::string& trackEvent) {
  std::shared_ptr<GestureTracker> tracker = GestureTrackerNow();
  if (!tracker || functionCode == nullptr) return;
  // The default is written back to the caller's string, but only when a tracker is installed.
  if (functionCode->empty()) *functionCode = kGestureTrackDefaultFunction;
  GestureTrackRecord record;
  record.event = kGestureTrackEventMapClick;
  // Copied first so that the keys set below win over overlay fields of the same name. A click
  // position appears only if the overlay fields bring one.
  record.fields = overlayFields;
  record.fields["entitytype"] = "0";
  record.fields["function"] = *functionCode;
  record.fields["action"] = GestureTrackAction(gestureType, false);
  record.fields["engineId"] = std::to_string(engineId);
  (*tracker)(record);
  if (!trackEvent.empty()) {
    // Only the event name changes, so both records carry identical fields.
    record.event = trackEvent;
    (*tracker)(record);
  }
}

}  // namespace veld
