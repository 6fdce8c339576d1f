// The skeleton scene on a map of the demo host: the skeleton fixture (a
// bar of three bones), normal-mapped and lit by the fixture's lighting
// pack, in a skeleton overlay item at the camera's centre, drawn through
// the custom scene's skeleton layer; it plays its "bend" clip once (one
// second) and holds the clip's last frame.
#pragma once

#include <chrono>
#include <functional>

#include "demo/host/demo_host.h"

namespace veld {
class CMapView;
}  // namespace veld

namespace demo_host {

// Screen pixels per model unit (the bar is three units tall) and its turn,
// degrees about x: the model's y-up axis onto the map's z-up one.
inline constexpr float kDemoSkeletonScale = 40.0f;
inline constexpr float kDemoSkeletonTurnX = 90.0f;
inline constexpr char kDemoSkeletonUri[] = "demo_skeleton_bar";
inline constexpr char kDemoSkeletonIblUri[] = "demo_skeleton_light";
// The "bend" clip lasts one second; the picture is taken no sooner than
// this after the scene's set-up.
inline constexpr std::chrono::milliseconds kDemoSkeletonHoldAfterSetUp{2500};

// Sets the scene up on `view` (map `index` in the messages) at (longitude,
// latitude); false (reported on stderr) when there is no view, or its
// overlays or the overlay refuse it. On success `remove` takes the scene's
// overlay off the view again (to run before the view goes).
bool DemoSetUpSkeletonSceneOnView(veld::CMapView* view, int index, double longitude, double latitude,
                                  std::function<void()>* remove);
// The scene on the map's view, taken off again before the map goes.
bool DemoSetUpSkeletonScene(DemoMap* map, double longitude, double latitude);

}  // namespace demo_host
