// The map events a smart-map POI carries in its info text: the map moves,
// zooms or fits the camera before the POI's message goes to the host, and a
// GIS POI's "jump" event blocks the message and focuses the POI instead.
//
// The info text is a JSON object whose member "events" lists objects with
// a "name" (the action) and a "parameter" (a JSON text with its arguments):
//   "render_zoomTo"  {"zoomTo": level, "centerPos": {"dx", "dy", "dz"}}
//   "render_moveTo"  {"centerPos": {...}} at the current zoom
//   "render_boundTo" {"bound": {"lt_dx", "lt_dy", "rb_dx", "rb_dy"}}
//   "jump"           the text "disabled" (GIS POIs only)
// Invalid JSON, a missing member or a member of the wrong kind makes the
// element (or the whole text) do nothing, and so does a request with a
// value that is not finite (a zoom or coordinate out of every range).
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/business/facets/map_animations_operator_impl.h"

namespace veld {

// Animation tokens of the requests and their second header value.
inline constexpr int32_t kSmartEventTokenMove = 2000;
inline constexpr int32_t kSmartEventTokenBound = 2001;
inline constexpr int32_t kSmartEventDuration = 200;
// Keys of the request values.
inline constexpr int32_t kSmartEventKeyPitch = 0;
inline constexpr int32_t kSmartEventKeyElevation = 1;
inline constexpr int32_t kSmartEventKeyZoom = 2;
inline constexpr int32_t kSmartEventKeyX = 3;
inline constexpr int32_t kSmartEventKeyY = 4;
inline constexpr int32_t kSmartEventKeyHeight = 5;
inline constexpr int32_t kSmartEventKeyMinX = 12;
inline constexpr int32_t kSmartEventKeyMaxX = 13;
inline constexpr int32_t kSmartEventKeyMinY = 14;
inline constexpr int32_t kSmartEventKeyMaxY = 15;
inline constexpr int32_t kSmartEventKeyLeft = 16;
inline constexpr int32_t kSmartEventKeyWidth = 17;
inline constexpr int32_t kSmartEventKeyTop = 18;
inline constexpr int32_t kSmartEventKeyHeightPx = 19;
// Level of the pixel coordinates of the requests.
inline constexpr int32_t kSmartEventPixelLevel = 20;

// The camera the requests start from.
struct SmartEventCamera {
  double pitchDegrees = 0.0;
  double elevationDegrees = 0.0;
  double zoom = 0.0;
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;
};

// What the events of one POI asked for, in order.
struct SmartEventsResult {
  bool cameraMoved = false;
  bool isBlock = false;
  std::vector<MapAnimationData> requests;
};

// The events of `info` (read up to its first NUL) for a POI that is a GIS
// POI when `isGisPoi`.
SmartEventsResult ReadSmartEvents(const std::string& info, bool isGisPoi, const SmartEventCamera& camera);

}  // namespace veld
