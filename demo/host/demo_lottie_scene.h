// The Lottie scene on a map of the demo host: the fixture's shapes
// animation (a rounded rectangle, gradients over ellipses, a star, a
// polygon, trimmed lines and a frame with a hole) placed as a Lottie overlay
// item at the camera's centre, held at one frame so that every run shows
// the same picture.
#pragma once

#include <stdint.h>

#include "demo/host/demo_host.h"

namespace demo_host {

// The frame the item holds and its scale on the map.
inline constexpr int32_t kDemoLottieFrame = 30;
inline constexpr float kDemoLottieScale = 1.0f;

// Sets the scene up on the map's view at (longitude, latitude); false
// (reported on stderr) when the view, its overlays or the document are
// missing. The overlay is taken off before the map goes.
bool DemoSetUpLottieScene(DemoMap* map, double longitude, double latitude);

}  // namespace demo_host
