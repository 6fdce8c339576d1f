// The custom POI scene on a map of the demo host: the host's custom POI
// records (business data 4) at three places of the fixture city around the
// camera's centre (a city POI), styled as the city's area names; the second
// moved to another place (added again under its name and business id) and
// the third taken away by its business id (business data 5). A block of
// the city's buildings south-east of the centre is hidden by a polygon
// (business data 122, kind 1).
//
// Once the map settled, mapdemo's map also checks the other business data
// on the real view and prints what it found: the frame read through the
// screenshot business data (23) against a direct read-back of the same
// frame, the selection of all POIs (1029) at a city POI's window point and
// the sun record the sun direction (120) left in the user parameters.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "demo/host/demo_host.h"

namespace veld {
class CMapView;
}  // namespace veld

namespace demo_host {

// The business ids of the three POIs and the one taken away.
inline constexpr int32_t kDemoCustomPoiFirstId = 501;
inline constexpr int32_t kDemoCustomPoiCount = 3;
inline constexpr int32_t kDemoCustomPoiRemovedId = 503;

// The scene's camera centre: the city's POI nearest the city's centre
// (the POI the selection of all POIs looks at).
void DemoCustomPoiCentre(double* longitude, double* latitude);

// The custom POIs and the hidden block on `view` (map `index`) around
// (longitude, latitude); `remove` takes them off again. False (reported on
// stderr) when the view refused one of them.
bool DemoSetUpCustomPoiSceneOnView(veld::CMapView* view, int index, double longitude, double latitude,
                                   std::function<void()>* remove);
// The same on the map's view, with the checks of the other business data
// once the map settled (their lines printed when the map goes).
bool DemoSetUpCustomPoiScene(DemoMap* map, double longitude, double latitude);

}  // namespace demo_host
