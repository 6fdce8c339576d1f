// The open layer on a map of the demo host: the fixture city's tiled smart
// layer, its tiles served by the host's loopback map service as one tile
// stream under "ws/mps/opentile", added to map 0 through the view's
// smart-map controller as the host adds an open layer; once the layer's
// first placemark is placed the host taps its icon, and the POI the map
// answers with is printed as JSON; what the layer loaded is reported when
// the map goes.
#pragma once

#include <stdint.h>

#include <string>

#include "demo/host/demo_host.h"
#include "demo/host/sdk/demo_scene_services.h"

namespace demo_host {

// The fixture city whose smart scene every tile of the layer carries.
inline constexpr uint64_t kDemoOpenLayerSeed = 1;
// The placemark id of the layer's first placemark (the fixture city's
// first POI): the one the host taps, and the name a highlight of it gives.
inline constexpr char kDemoOpenLayerPlacemarkId[] = "poi-0";

// The longitude and latitude of the layer's first placemark (the fixture
// city's first POI), where the scene's camera looks.
void DemoOpenLayerPlacemark(double* longitude, double* latitude);
// Where a host taps the layer's placed placemark on `map`: the screen point
// of its icon's centre (the placemark's point on the screen moved by the
// icon's offset from its anchor). False while the placemark is not placed
// (its tile not in view, not built or its icon not placed yet) or when the
// view's logic thread does not answer.
bool DemoOpenLayerTapPoint(DemoMap* map, float* x, float* y);

// Adds the layer to `map`'s view (on its logic thread); `serviceUrl` is the
// map service's base address with its trailing "/". False when the view
// has no smart map or the layer was not taken. With a smart map the scene
// waits (map->sceneSettled) until the tap on the placed placemark was
// answered.
bool DemoSetUpOpenLayer(DemoMap* map, const std::string& serviceUrl);

}  // namespace demo_host
