// What the host's own server and map callback give the scenes that need
// them: the open layer's tile stream and its path, the smart-map scene's
// envelope, and the terrain scene's sky box faces. The scenes make them;
// the host serves them before its server starts and hands the faces to the
// map. With them the helpers the smart-map scene and the open layer both
// use: a task run on the view's logic thread and a tap answer as JSON.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "OrvoCommon/gl_image.h"

struct ClickedPoiInfo;

namespace host_network {
class LoopbackTileServer;
}  // namespace host_network

namespace veld {
class CMapView;
}  // namespace veld

namespace demo_host {

// The path of the open layer's tile requests under the map service.
inline constexpr char kDemoOpenLayerPath[] = "ws/mps/opentile";

// Serves the open layer's fixture tile stream on `server` (before it
// starts); false when the stream cannot be made.
bool DemoServeOpenLayer(host_network::LoopbackTileServer* server);

// Serves the fixture smart-map scene on `server` (before it starts); false
// when the scene cannot be made.
bool DemoServeSmartScene(host_network::LoopbackTileServer* server);

// The six faces of the host's sky in the cube texture's order (+x, -x, +y,
// -y, +z, -z; +z is up): each pixel the colour of its direction's height
// above the horizon, from the horizon's to the zenith's, and the horizon's
// below it.
std::vector<orvo_common::ImageRef> DemoSkyBoxFaces();

// Runs `task` on the view's logic thread (at once when the caller is on it,
// as the demo's host thread is between frames) and waits for it; false
// when it did not run in time.
bool DemoRunOnLogic(veld::CMapView* view, std::function<void()> task);
// The host's POI record of a tap answer as JSON: the fields of the SDK's
// MapPoi that the engine fills, the position rounded to 1e-6 degrees.
std::string DemoTappedPoiJson(const ClickedPoiInfo& poi);

}  // namespace demo_host
