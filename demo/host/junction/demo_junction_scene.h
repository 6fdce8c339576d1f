// The junction scene on a map of the demo host: the fixture junction (three
// junctions' roads, lanes, guide arrow, model, card, guide board, sky and
// camera keys, junction/tests/fixture/) handed to the map's junction-view
// overlay as a host's junction data buffer, drawn over the top half of the
// map by the view's own junction scene.
#pragma once

#include <stdint.h>

#include <functional>

#include "demo/host/demo_host.h"

namespace veld {
class CMapView;
}  // namespace veld

namespace demo_host {

// The overlay texture the junction view lays under the scene (a plain
// grey-blue backdrop).
inline constexpr int32_t kDemoJunctionBackgroundTexture = 9101;

// Sets the scene up on `view` (map `index` in the messages), the junction view `width` x
// `height / 2` pixels over the map's top half; false (reported on stderr)
// when the view, its overlays, the fixture or the junction overlay refuse
// it. On success `remove` takes the overlay off the view again (to run
// before the view goes).
bool DemoSetUpJunctionSceneOnView(veld::CMapView* view, int index, int32_t width, int32_t height,
                                  std::function<void()>* remove);
// The scene on the map's view, taken off again before the map goes.
bool DemoSetUpJunctionScene(DemoMap* map, int32_t width, int32_t height);

}  // namespace demo_host
