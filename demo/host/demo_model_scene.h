// The models scene on a map of the demo host: the skinned glTF fixture and
// an OBJ block, each in a model container handed to the view's resource
// cache as the host's data, drawn by model overlay items through the custom
// scene's model layer: the bar standing at the camera's centre, the block east
// of it.
#pragma once

#include <functional>

#include "demo/host/demo_host.h"

namespace veld {
class CMapView;
}  // namespace veld

namespace demo_host {

// The models' scales (the bar is 1.8 units long, the block 1 unit wide),
// the block's place east of the bar (degrees of longitude) and the uris the
// containers are filed under.
inline constexpr float kDemoModelScale = 1500.0f;
inline constexpr float kDemoBlockScale = 600.0f;
inline constexpr double kDemoBlockEast = 0.0012;
// The bar's turn, degrees about x: the glTF's y-up axis onto the map's
// z-up one, so the bar stands (the OBJ reader makes its block z-up itself).
inline constexpr float kDemoBarTurnX = 90.0f;
inline constexpr char kDemoModelUri[] = "http://demo.models/skinned_bar.dat";
inline constexpr char kDemoBlockUri[] = "http://demo.models/block.dat";

// Sets the scene up on `view` (map `index` in the messages) at (longitude,
// latitude); false (reported on stderr) when there is no view, or its
// overlays, its resource cache or the overlay refuse it. On success
// `remove` takes the scene's overlay off the view again (to run before the
// view goes).
bool DemoSetUpModelSceneOnView(veld::CMapView* view, int index, double longitude, double latitude,
                               std::function<void()>* remove);
// The scene on the map's view, taken off again before the map goes.
bool DemoSetUpModelScene(DemoMap* map, double longitude, double latitude);

}  // namespace demo_host
