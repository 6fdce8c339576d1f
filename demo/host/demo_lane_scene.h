// The lanes scene on a map of the demo host: the fixture city's main road
// lane by lane. A lane view is attached to the view's lane scenes with the
// fixture's lane data service, so the built-in lane scene loads the road's
// level-15 lane tiles once the camera is at zoom 17 or closer; the demo
// places the camera over them at zoom 18 unless told otherwise.
#pragma once

#include "demo/host/demo_host.h"

namespace demo_host {

// The zoom of a lanes run's camera (without --zoom).
inline constexpr double kDemoLaneZoom = 18.0;

// The centre of the fixture's lane tiles.
void DemoLaneTilesCentre(double* longitude, double* latitude);

// Attaches the lane view on the map's logic thread; false (reported on
// stderr) without a view. The lane view stays until the view goes.
bool DemoSetUpLaneScene(DemoMap* map);

}  // namespace demo_host
