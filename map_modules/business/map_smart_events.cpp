/*
 * Parses the info text, walks its events in order and turns each usable one into a camera request
 * or a block flag. Arguments are JSON inside JSON, so a parameter is first brought to text and
 * then parsed a second time. The helpers read members, fill the request and, as a last gate,
 * discard it when a value is not finite. An unusable event is skipped without stopping the ones
 * after it.
 */
#include "map_modules/business/map_smart_events.h"

#include <cJSON.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "qtk/geo_converter.h"

namespace veld {

namespace {

struct SmartJsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using SmartJson = std::unique_ptr<cJSON, SmartJsonDeleter>;

constexpr const char* kSmartActionZoomTo = "render_zoomTo";
constexpr const char* kSmartActionMoveTo = "render_moveTo";
constexpr const char* kSmartActionBoundTo = "render_boundTo";
constexpr const char* kSmartActionJump = "jump";
constexpr const char* kSmartJumpDisabled = "disabled";
// The empty rectangle the bound's corners widen.
constexpr double kSmartBoundEmptyMin = 2147483647.0;
constexpr double kSmartBoundEmptyMax = -2147483647.0;

// A member as a double: 0 unless it is a number.
double SmartNumber(const cJSON* object, const char* name) {
  // The lookup gives null for a missing member and cJSON_IsNumber is false for null, so no
  // separate check is needed. A number written as a string also reads as 0.
  const cJSON* member = cJSON_GetObjectItemCaseSensitive(object, name);
  return cJSON_IsNumber(member) ? member->valuedouble : 0.0;
}

bool SmartHas(const cJSON* object, const char* name) {
  const cJSON* member = cJSON_GetObjectItemCaseSensitive(object, name);
  // An explicit JSON null counts as absent, just like a missing member.
  return member != nullptr && !cJSON_IsNull(member);
}

// A member as text: a string's text, or the printed JSON of any other
// value; false when it is missing or null.
bool SmartText(const cJSON* object, const char* name, std::string* out) {
  const cJSON* member = cJSON_GetObjectItemCaseSensitive(object, name);
  if (member == nullptr || cJSON_IsNull(member)) return false;
  if (cJSON_IsString(member)) {
    *out = member->valuestring != nullptr ? member->valuestring : "";
    return true;
  }
  // Lets a parameter be written as a plain object as well as a quoted string: {"zoomTo":15} is
  // printed back to text, which the caller parses again. cJSON allocates the buffer, so cJSON_free
  // has to release it.
  std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_PrintUnformatted(member), &cJSON_free);
  if (!printed) return false;
  *out = printed.get();
  return true;
}

MapAnimationData SmartRequest(int32_t token) {
  MapAnimationData data;
  data.token = token;
  data.duration = kSmartEventDuration;
  return data;
}

// The centre of a move or zoom request: "centerPos" to level-20 pixels and
// its height.
void SmartCentre(const cJSON* centre, MapAnimationData* data) {
  double px = 0.0, py = 0.0;
  LonLatToPixel(kSmartEventPixelLevel, SmartNumber(centre, "dx"), SmartNumber(centre, "dy"), px, py);
  data->params[kSmartEventKeyX] = px;
  data->params[kSmartEventKeyY] = py;
  data->params[kSmartEventKeyHeight] = SmartNumber(centre, "dz");
}

// Keeps a request whose values are all finite (a coordinate or zoom out of
// every range moves no camera) and marks the camera moved.
void SmartPush(MapAnimationData data, SmartEventsResult* result) {
  // A JSON number such as 1e999 is read as infinity. One such value drops the whole request and
  // leaves cameraMoved as earlier events set it.
  for (const auto& value : data.params) {
    if (!std::isfinite(value.second)) return;
  }
  result->cameraMoved = true;
  result->requests.push_back(std::move(data));
}

}  // namespace

SmartEventsResult ReadSmartEvents(const std::string& info, bool isGisPoi, const SmartEventCamera& camera) {
  SmartEventsResult result;
  const size_t end = info.find('\0');
  const std::string text = end == std::string::npos ? info : info.substr(0, end);
  // Also covers a text that starts with a NUL; the caller then gets no requests and both flags
  // false.
  if (text.empty()) return result;
  SmartJson root(cJSON_ParseWithLength(text.data(), text.size()));
  if (!root || !cJSON_IsObject(root.get())) return result;
  const cJSON* events = cJSON_GetObjectItemCaseSensitive(root.get(), "events");
  if (!cJSON_IsArray(events)) return result;
  const cJSON* element = nullptr;
  // The elements point into the tree that root owns, so root must outlive this loop.
  cJSON_ArrayForEach(element, events) {
    if (!cJSON_IsObject(element)) continue;
    std::string name, parameter;
    // Both texts are required whatever the action is, so a jump without a parameter is skipped as
    // well.
    if (!SmartText(element, "name", &name) || !SmartText(element, "parameter", &parameter)) continue;
    if (name == kSmartActionZoomTo || name == kSmartActionMoveTo) {
      SmartJson args(cJSON_ParseWithLength(parameter.data(), parameter.size()));
      if (!args || !cJSON_IsObject(args.get())) continue;
      const bool zoomTo = name == kSmartActionZoomTo;
      // Only the zoom action needs a level of its own; the move action falls back to camera.zoom
      // below.
      if (zoomTo && !SmartHas(args.get(), "zoomTo")) continue;
      const cJSON* centre = cJSON_GetObjectItemCaseSensitive(args.get(), "centerPos");
      if (centre == nullptr || cJSON_IsNull(centre)) continue;
      MapAnimationData data = SmartRequest(kSmartEventTokenMove);
      // Pitch and elevation are copied from the current camera, so the request changes only the
      // centre and, for a zoom action, the level.
      data.params[kSmartEventKeyPitch] = camera.pitchDegrees;
      data.params[kSmartEventKeyElevation] = camera.elevationDegrees;
      // The requested level is rounded to float precision before it is stored as a double: 15.1
      // becomes about 15.10000038. The current zoom is passed on unrounded.
      data.params[kSmartEventKeyZoom] =
          zoomTo ? static_cast<double>(static_cast<float>(SmartNumber(args.get(), "zoomTo"))) : camera.zoom;
      SmartCentre(centre, &data);
      SmartPush(std::move(data), &result);
    } else if (name == kSmartActionBoundTo) {
      SmartJson args(cJSON_ParseWithLength(parameter.data(), parameter.size()));
      if (!args || !cJSON_IsObject(args.get())) continue;
      const cJSON* bound = cJSON_GetObjectItemCaseSensitive(args.get(), "bound");
      if (!cJSON_IsObject(bound) || !SmartHas(bound, "lt_dx") || !SmartHas(bound, "lt_dy") ||
          !SmartHas(bound, "rb_dx") || !SmartHas(bound, "rb_dy")) {
        continue;
      }
      const double ltx = SmartNumber(bound, "lt_dx"), lty = SmartNumber(bound, "lt_dy");
      const double rbx = SmartNumber(bound, "rb_dx"), rby = SmartNumber(bound, "rb_dy");
      // The two given corners are crossed to get the other two: lt (10, 40) and rb (20, 30) add
      // (20, 40) and (10, 30). With the minimum and maximum taken over all four, swapped lt and rb
      // values give the same rectangle.
      const double corners[4][2] = {{ltx, lty}, {rbx, rby}, {rbx, lty}, {ltx, rby}};
      double minX = kSmartBoundEmptyMin, minY = kSmartBoundEmptyMin;
      double maxX = kSmartBoundEmptyMax, maxY = kSmartBoundEmptyMax;
      for (const auto& corner : corners) {
        double px = 0.0, py = 0.0;
        LonLatToPixel(kSmartEventPixelLevel, corner[0], corner[1], px, py);
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
      }
      MapAnimationData data = SmartRequest(kSmartEventTokenBound);
      data.params[kSmartEventKeyMinX] = minX;
      data.params[kSmartEventKeyMaxX] = maxX;
      data.params[kSmartEventKeyMinY] = minY;
      data.params[kSmartEventKeyMaxY] = maxY;
      // The screen area for the bound is the full viewport, starting at 0, 0.
      data.params[kSmartEventKeyLeft] = 0.0;
      data.params[kSmartEventKeyWidth] = camera.viewportWidth;
      data.params[kSmartEventKeyTop] = 0.0;
      data.params[kSmartEventKeyHeightPx] = camera.viewportHeight;
      SmartPush(std::move(data), &result);
    } else if (isGisPoi && name == kSmartActionJump && parameter == kSmartJumpDisabled) {
      // No later event resets the flag, and camera requests from the same text are still collected
      // beside it.
      result.isBlock = true;
    }
  }
  return result;
}

}  // namespace veld
