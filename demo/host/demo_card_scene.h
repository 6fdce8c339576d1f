// The cards scene on a map of the demo host: three point items around the
// camera's centre, each showing a card drawn from a fixture layout text
// (tools/card_fixtures.py): the deep-info card (rounded, bordered, a
// clipping body with an underlined title, a nine-patch frame, a gradient
// band), the two-sided POI card (its left and right layouts behind one
// marker, the right one shown) and the row card drawn through its frame
// buffer.
#pragma once

#include "demo/host/demo_host.h"

namespace demo_host {

// How far (degrees) the side cards stand from the centre one.
inline constexpr double kDemoCardSpacing = 0.0012;

// Sets the scene up on the map's view at (longitude, latitude); false
// (reported on stderr) when the view, its overlays or a fixture layout are
// missing. The overlay is taken off before the map goes.
bool DemoSetUpCardScene(DemoMap* map, double longitude, double latitude);

}  // namespace demo_host
