// The canvas scene on a map of the demo host: a screen widget that draws,
// through the view's 2D canvas, a concave star with a hole, strokes with
// each cap and join, linear, radial and box gradients, a clipped stripe
// pattern and a picture, over the map in the top left corner.
#pragma once

#include <stdint.h>

#include <string>

#include "demo/host/demo_host.h"

namespace demo_host {

// The scene's square on screen (left, top, side in pixels).
inline constexpr int32_t kDemoCanvasLeft = 16;
inline constexpr int32_t kDemoCanvasTop = 16;
inline constexpr int32_t kDemoCanvasSide = 320;

// The scene as canvas string commands, for a square of `side` pixels at
// (left, top).
std::string DemoCanvasCommands(int32_t left, int32_t top, int32_t side);

// Puts the widget on the map's view; false (reported on stderr) when the
// view or its overlays facet refuses it. The overlay is taken off before
// the map goes.
bool DemoSetUpCanvasScene(DemoMap* map);

}  // namespace demo_host
