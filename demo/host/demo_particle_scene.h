// The particle scene on a map of the demo host: the fixture's sprite effect
// (orange sparks flying out of a box) in a particle overlay item, drawn in
// screen mode through the item's particle component over the map's centre.
// Its renderer's clock steps once by kDemoParticleFrame effect frames and
// then stands, so that every run shows the same frame.
#pragma once

#include <stdint.h>

#include <functional>

#include "demo/host/demo_host.h"
#include "particle/render/map_particle_renderer.h"

namespace veld {
class CMapView;
}  // namespace veld

namespace demo_host {

// The effect frame the scene holds and the sprites it emits every ten
// effect frames.
inline constexpr int32_t kDemoParticleFrame = 30;
inline constexpr int32_t kDemoParticleSprites = 6;
// The package's configuration: an orthographic camera 10 effect units tall
// looking down at the sprites' box around (1, 2, 3), as wide as the map's
// aspect makes it (layout mode 1: the sparks stay round on a portrait map),
// drawn at any pitch.
inline constexpr char kDemoParticleConfig[] =
    R"({"maxParticleCount": 200, "minPitchAngle": 0, "maxPitchAngle": 90, "frameRate": 30, "layoutMode": 1,
        "isPerspective": false, "geoLocation": false,
        "orthoParam": {"left": -5, "right": 5, "bottom": -5, "top": 5, "zn": 1, "zf": 100},
        "cameraPosition": {"x": 1, "y": 2, "z": 20}, "cameraTarget": {"x": 1, "y": 2, "z": 0},
        "cameraUp": {"x": 0, "y": 1, "z": 0}})";

// A renderer clock that holds kDemoParticleFrame: 0 at its first frame,
// then the held frame's time from the second on (the first step of a
// renderer counts from 0).
::particle::ParticleClock DemoHeldParticleClock();

// Sets the scene up on `view` (map `index` in the messages) at (longitude,
// latitude); false (reported on stderr) when there is no view, or its
// overlays or the particle item refuse it. On success `remove` takes the
// scene's overlay off the view again (to run before the view goes).
bool DemoSetUpParticleSceneOnView(veld::CMapView* view, int index, double longitude, double latitude,
                                  std::function<void()>* remove);
// The scene on the map's view, taken off again before the map goes.
bool DemoSetUpParticleScene(DemoMap* map, double longitude, double latitude);

}  // namespace demo_host
