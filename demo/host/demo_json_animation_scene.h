// The JSON animation scene on a map of the demo host: a marker (a point
// overlay item with a round icon) at the map's centre and a JSON animation
// document of one step played on the view: the camera flies north-east,
// turns and zooms in while the marker scales up. The animations run on a
// held clock: it stands at the document's start until the step's
// animations have taken their first frame, then at the scene's time, so a
// run shows the same frame at that time every time.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "demo/host/demo_host.h"

namespace veld {
class CMapView;
}  // namespace veld

namespace demo_host {

// The step's duration: its camera move and the marker's scale-up.
inline constexpr int32_t kDemoJsonAnimationMs = 2000;
// The scene's time by default: the end of the step.
inline constexpr int32_t kDemoJsonAnimationDefaultTimeMs = kDemoJsonAnimationMs;
// The camera's target: this far north and east of the start (degrees),
// at this zoom and heading.
inline constexpr double kDemoJsonAnimationShift = 0.0015;
inline constexpr double kDemoJsonAnimationZoom = 16.0;
inline constexpr double kDemoJsonAnimationHeading = 30.0;
// The marker's icon: its side in pixels and its colour.
inline constexpr int kDemoJsonMarkerSide = 48;
inline constexpr uint32_t kDemoJsonMarkerColor = 0xffd81b60u;  // ARGB, a deep pink

// The document for the marker (overlay `overlayGuid`, item `itemGuid`) and
// the camera's target (longitude, latitude).
std::string DemoJsonAnimationDocument(int64_t overlayGuid, int32_t itemGuid, double longitude, double latitude);

// Sets the scene up on map `map` at (longitude, latitude) with the clock
// held at `timeMs` after the document's start (0 to the step's duration;
// later times show its end). False (reported on stderr) when there is no
// view, or its overlays, textures or the controller refuse it.
bool DemoSetUpJsonAnimationScene(DemoMap* map, double longitude, double latitude, int32_t timeMs);

}  // namespace demo_host
