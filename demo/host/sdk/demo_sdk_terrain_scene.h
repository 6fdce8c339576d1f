// The SDK overlay engine's terrain over a map of the demo host, as an app's
// terrain overlay makes it: a tile provider of the host answers every
// elevation tile at once with the fixture's hill (an RGB-encoded DEM) and
// every surface tile with a plain meadow colour, and the terrain lifts the
// surface over the hill, shaded by the hill's slopes, drawn in the host's
// GL slot of each frame before map 0's overlay container, which holds the
// height lines over it (the contour-line layer the SDK wrapper makes over
// its terrain, drawing at zooms 12 to 14). After the container's passes the
// POI sprites are drawn over it all (demo_sdk_sprites.h): a peak on each
// hill and a hut on its slope, lifted to the terrain's height. Above the
// terrain's far edge the sky box shows the host's sky (the faces the map's
// callback gives), drawn after the terrain as the SDK wrapper's dispatcher
// draws it. The camera looks far enough ahead for the horizon: the scene's
// pitch needs a map profile that takes every level's pitch limit from its
// camera table (DemoTerrainMapProfile).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "demo/host/demo_host.h"
#include "demo/host/sdk/demo_scene_services.h"

class GLOverlayOptions;
class OrvoEngineHandle;
class TerrainTileOverlay;

namespace demo_host {

// The surface's colour (r, g, b) before shading.
inline constexpr uint8_t kDemoTerrainSurfaceRgb[3] = {150, 190, 110};
// Elevation data comes from levels 3 to 14, the height lines' zooms: one
// hill a tile of the level shown, its lines over it.
inline constexpr int32_t kDemoTerrainMinLevel = 3;
inline constexpr int32_t kDemoTerrainMaxLevel = 14;
// The scene's zoom unless one is given: the height lines draw there.
inline constexpr double kDemoTerrainZoom = 13.0;
// The scene's pitch unless one is given: the lowest at which the sky shows
// over the hills' tops at that zoom, and the pitch limit of every level
// below the camera table's high levels in the scene's map profile.
inline constexpr double kDemoTerrainPitch = 65.0;

// The host's sky: its colour (r, g, b) straight up and at the horizon
// (also the haze below it, where the terrain ends before the horizon).
inline constexpr uint8_t kDemoSkyZenithRgb[3] = {60, 120, 205};
inline constexpr uint8_t kDemoSkyHorizonRgb[3] = {185, 210, 240};
// Pixels of a face's side.
inline constexpr int32_t kDemoSkyFacePixels = 64;

// The map profile of the scene: the built-in default profile whose camera
// takes every level's pitch limit from its table (the platform's pitch
// mode), kDemoTerrainPitch for the levels below the table's high levels.
std::string DemoTerrainMapProfile();

// Sets the scene up on map `map`; false (reported on stderr) without the
// map's overlay container. The scene lives until the map's beforeDestroy
// takes it out of the container.
bool DemoSetUpSdkTerrainScene(DemoMap* map);

// Reads the terrain's tile provider and sources from a description of the
// host's own (an app's terrain options through the SDK bridge's reader)
// into the options and the terrain; false when it has none.
using DemoTerrainOptionsReader = std::function<bool(GLOverlayOptions* options, TerrainTileOverlay* terrain)>;

// The scene on a map a host draws itself, in its own GL slot of each frame.
class DemoSdkTerrainSceneRun {
 public:
  virtual ~DemoSdkTerrainSceneRun() = default;
  // The GL slot's drawing (on the map's GL thread).
  virtual void Draw() = 0;
  // Every tile in view has its height lines and every sprite name drawn
  // its bitmap.
  virtual bool Settled() const = 0;
  // Before the map goes.
  virtual void TakeDown() = 0;
};

// The same scene on the map of `handle` (map `index` in the messages)
// whose elevation tiles come from the provider and sources `read` gives
// (the surface still comes from the scene, as the SDK wrapper's map
// textures give it); null (reported on stderr) without the map's overlay
// container or when `read` gives no provider or sources.
std::shared_ptr<DemoSdkTerrainSceneRun> DemoMakeSdkTerrainScene(OrvoEngineHandle* handle, int32_t index,
                                                                const DemoTerrainOptionsReader& read);

}  // namespace demo_host
