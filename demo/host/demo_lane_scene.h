// The lanes scene on a map of the demo host: the east arm of the fixture
// city's centre crossing lane by lane, with its crossing ground, zebra,
// median and sidewalks. A lane view is attached to the view's lane scenes
// with the fixture's lane data service (as a host's lane data replaces the
// view's own), so the built-in lane scene loads the arm's two level-15 lane
// tiles once the camera is at zoom 17 or closer; the demo places the
// camera over the arm at zoom 18 unless told otherwise.
#pragma once

#include "demo/host/demo_host.h"

namespace veld {
class CMapView;
}

namespace demo_host {

// The zoom of a lanes run's camera (without --zoom).
inline constexpr double kDemoLaneZoom = 18.0;

// Where the camera looks at the lanes from (over the crossing's east arm).
void DemoLaneTilesCentre(double* longitude, double* latitude);

// Attaches the lane view on the map's logic thread; false (reported on
// stderr) without a view. The lane view stays until the view goes. With
// `lowLevel` the low-level navigation lane scene shows alone: the network
// state the host sets lets it show and keeps the full lane scene hidden.
bool DemoSetUpLaneScene(DemoMap* map, bool lowLevel = false);

// The same on a view of any host (the Java host's maps): map `index`'s view
// of engine `engineId`, whose lane view owner id the engine id keeps apart.
bool DemoSetUpLaneSceneOnView(veld::CMapView* view, int index, int engineId, bool lowLevel);

}  // namespace demo_host
