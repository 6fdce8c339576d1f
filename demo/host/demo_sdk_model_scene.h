// The SDK overlay engine's models over a map of the demo host, as an app's
// overlay layer makes them: the skinned glTF bar bending through its
// animation (loaded off the GL thread on its first frame), a textured OBJ
// tile standing beside it, and a 3D model tile overlay whose provider
// delivers two rows of buildings of two categories and three copies of the
// bar by URL (the file served by the host's resource answers), all in the
// map's overlay container and drawn in the host's own GL slot of every
// frame.
#pragma once

#include <stdint.h>

#include <string>

#include "demo/host/demo_host.h"

namespace demo_host {

// Where the models stand from the scene's centre (degrees east, north), and
// their sizes.
inline constexpr double kDemoGltfOffset[2] = {-0.0030, 0.0};
inline constexpr double kDemoGltfScale = 300.0;
// The bar's animation clock: 200 ms a frame from its load on, held 0.6 s
// into the animation, where the bar is bent (the still a run shoots does not
// depend on the frame rate; the first reading starts the animation).
inline constexpr int64_t kDemoGltfStepMs = 200;
inline constexpr int64_t kDemoGltfHeldMs = 800;
inline constexpr double kDemoObjOffset[2] = {0.0025, 0.0};
inline constexpr double kDemoObjMetres = 150.0;
// Both stand this many metres above the ground.
inline constexpr double kDemoModelAltitude = 40.0;
// The tiles' buildings: two rows north and south of the centre (degrees),
// each building this wide and high (metres), the north row in the
// overlay's own colour of its category.
inline constexpr double kDemoBuildingRows[2] = {0.0016, -0.0016};
inline constexpr double kDemoBuildingColumns[4] = {-0.0024, -0.0008, 0.0008, 0.0024};
inline constexpr double kDemoBuildingMetres[2] = {45.0, 60.0};
inline constexpr char kDemoCustomCategory[] = "3001";
inline constexpr uint32_t kDemoCustomCategoryArgb = 0xffd04030u;
inline constexpr char kDemoBuiltinCategory[] = "3000";
// The bar's copies from the tiles: URL, where (degrees east of the centre,
// at the centre's latitude, on the ground) and how large.
inline constexpr char kDemoTileModelUrl[] = "https://models.demo.test/bar.glb";
inline constexpr double kDemoTileModelColumns[2] = {-0.0008, 0.0008};
inline constexpr double kDemoTileModelScale = 150.0;

// The tiles show from this zoom up to the highest.
inline constexpr float kDemoTileMaxZoom = 20.0f;
inline constexpr float kDemoTileMinZoom = 15.0f;

// The skinned glTF bar's bytes (binary glTF), as the scene places it and
// serves it under kDemoTileModelUrl.
std::string DemoSdkModelGlb();
// The bundle the scene's tile provider answers for the level-15 tile
// (x, y, z) of a scene around (lon, lat): the buildings and bar copies
// inside it (a bundle of one empty part for a tile without any).
std::string DemoSdkModelTileBytes(double lon, double lat, int32_t x, int32_t y, int32_t z);

// Sets the scene up on map `map` around (lon, lat); false (reported on
// stderr) without the map's overlay container. The scene lives until the
// map's beforeDestroy takes it out of the container.
bool DemoSetUpSdkModelScene(DemoMap* map, double lon, double lat);

}  // namespace demo_host
