// The style-elements scene on a map of the demo host: a host business (the
// recommendation module) places three point labels through the view's
// style-elements facet, as a recommendation service hands its POIs over:
// the scene data of the points (the fixture's trio just west of the
// camera's centre, each with its own icon) and their element properties. The labels
// are made from the label style of the style the view shows, so map 1
// (night) looks them up in its night style.
//
// The scene is settled once the view shows the three labels; when the map
// goes, the number of labels shown and the style name of the last update
// are printed.
#pragma once

#include "demo/host/demo_host.h"

namespace demo_host {

// The business the scene opens and the module it names.
inline constexpr char kDemoStyleElementsBusiness[] = "demo_recommend";
inline constexpr size_t kDemoStyleElementsCount = 3;
// The scene's camera unless the options name one: straight down at zoom
// 17 (where the fixture's trio stands one card below the other) over the
// south part of the park west of the city's centre crossing, where no road
// name takes the cards' place: this many degrees west and north of the
// city's anchor.
inline constexpr double kDemoStyleElementsZoom = 17.0;
inline constexpr double kDemoStyleElementsParkWest = 0.00115;
inline constexpr double kDemoStyleElementsParkNorth = 0.0014;
inline constexpr double kDemoStyleElementsPitch = 0.0;
// The trio stands this many degrees west of the camera's centre: a card
// reaches east of its icon, so the cards stand in the middle of the view.
inline constexpr double kDemoStyleElementsWest = 0.0006;

// The scene's camera centre when the options name none (see above).
void DemoStyleElementsCentre(double* longitude, double* latitude);

// Sets the scene up on the map's view around (longitude, latitude); false
// (reported on stderr) when the map has no view or the facet refuses.
bool DemoSetUpStyleElementsScene(DemoMap* map, double longitude, double latitude);

}  // namespace demo_host
