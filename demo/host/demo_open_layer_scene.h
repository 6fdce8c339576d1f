// The open layer on a map of the demo host: the fixture city's tiled smart
// layer, its tiles served by the host's loopback map service as one tile
// stream under "ws/mps/opentile", added to map 0 through the view's
// smart-map controller as the host adds an open layer; what the layer
// loaded is reported when the map goes.
#pragma once

#include <stdint.h>

#include <string>

#include "demo/host/demo_host.h"

namespace host_network {
class LoopbackTileServer;
}  // namespace host_network

namespace demo_host {

// The path of the layer's tile requests under the map service.
inline constexpr char kDemoOpenLayerPath[] = "ws/mps/opentile";
// The fixture city whose smart scene every tile of the layer carries.
inline constexpr uint64_t kDemoOpenLayerSeed = 1;

// Serves the fixture tile stream on `server` (before it starts); false
// when the stream cannot be made.
bool DemoServeOpenLayer(host_network::LoopbackTileServer* server);
// Adds the layer to `map`'s view (on its logic thread); `serviceUrl` is the
// map service's base address with its trailing "/". False when the view
// has no smart map or the layer was not taken.
bool DemoSetUpOpenLayer(DemoMap* map, const std::string& serviceUrl);

}  // namespace demo_host
