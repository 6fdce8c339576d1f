// The scene-components scene on a map of the demo host: the fixture city's
// smart-map scene (its park's surface and border lines, drawn through the
// flat mesh builders, and the park's ground image, which the host's scene
// resources answer with a checker image), and beside it the scene items a
// smart-map scene carries as objects: the fixture's sprite effect (screen
// mode, held at one effect frame), the skinned glTF bar as a scene model
// over the park's centre, and raindrops. The objects are added to the
// view's dynamic scene as its record readers add theirs, so that the
// view's own component factory makes their components and its layer sink
// draws them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "demo/host/demo_host.h"

namespace zrc {
class IMapResourceCache;
}  // namespace zrc

namespace demo_host {

// The ground image the host serves for the park (the fixture scene's
// image name) and the URIs the host files the effect package and the model
// bundle under in the view's resource cache.
inline constexpr char kDemoParkImageName[] = "park-overlay.png";
inline constexpr char kDemoSceneParticleUri[] = "http://demo.scene/sparks.zip";
inline constexpr char kDemoSceneModelUri[] = "http://demo.scene/bar.dat";
// The scene model's configuration: the bar 1.8 units long drawn as if they
// were 120 metres, turned 30 degrees.
inline constexpr char kDemoSceneModelConfig[] = R"({"scale": 120, "headingAngle": 30, "rank": 10})";
// The drops run down the glass with the wall clock (the view's post effect
// has no held clock): each run shows them elsewhere.
inline constexpr char kDemoSceneRaindropConfig[] = R"({"dropAmount": 0.6, "dropSize": 0.5, "frameRate": 30})";

// Opens the fixture scene on `map` (as DemoSetUpSmartScene) and adds the
// objects (the raindrops only with `weather`); false (reported on stderr) when the scene does not open or the
// view has no resource cache or dynamic scene. Everything is taken off the
// view again before the map goes.
bool DemoSetUpSceneComponents(DemoMap* map, const std::string& serviceUrl, bool weather);

// Files `bytes` under `uri` in a view's resource cache as the host's data
// (on the view's logic thread).
void FileSceneData(zrc::IMapResourceCache* cache, const char* uri, const std::vector<uint8_t>& bytes);

}  // namespace demo_host
