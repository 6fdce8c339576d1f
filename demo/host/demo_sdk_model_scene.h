// The SDK overlay engine's models over a map of the demo host, as an app's
// overlay layer makes them: the skinned glTF bar bending through its
// animation (loaded off the GL thread on its first frame) and a textured
// OBJ tile standing beside it, both in the map's overlay container and
// drawn in the host's own GL slot of every frame.
#pragma once

#include "demo/host/demo_host.h"

namespace demo_host {

// Where the models stand from the scene's centre (degrees east, north), and
// their sizes.
inline constexpr double kDemoGltfOffset[2] = {-0.0030, 0.0};
inline constexpr double kDemoGltfScale = 300.0;
inline constexpr double kDemoObjOffset[2] = {0.0025, 0.0};
inline constexpr double kDemoObjMetres = 150.0;
// Both stand this many metres above the ground.
inline constexpr double kDemoModelAltitude = 40.0;

// Sets the scene up on map `map` around (lon, lat); false (reported on
// stderr) without the map's overlay container. The scene lives until the
// map's beforeDestroy takes it out of the container.
bool DemoSetUpSdkModelScene(DemoMap* map, double lon, double lat);

}  // namespace demo_host
