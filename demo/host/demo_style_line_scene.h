// Style lines over a map of the demo host: a polyline style overlay with
// one style item per look, each item only its points and a style key, its
// look resolved from the overlay's line styles by the item's line
// component: a plain line, a road drawn in two passes (its border under
// its fill) and a road-like line with a border of its own colour, laid
// across the map's centre one above the other.
#pragma once

#include <stdint.h>

#include "demo/host/demo_host.h"

namespace demo_host {

// The looks' colours (0xAARRGGBB) and widths (pixels), which the tests
// look for in the frame.
constexpr uint32_t kDemoStyleLinePlainColor = 0xff2060e0u;
constexpr float kDemoStyleLinePlainWidth = 8.0f;
constexpr uint32_t kDemoStyleLineRoadColor = 0xfff0c020u;
constexpr uint32_t kDemoStyleLineRoadBorderColor = 0xff804000u;
constexpr float kDemoStyleLineRoadWidth = 10.0f;
constexpr float kDemoStyleLineRoadBorderWidth = 18.0f;
constexpr uint32_t kDemoStyleLineWideColor = 0xff20b050u;
constexpr uint32_t kDemoStyleLineWideBorderColor = 0xff104020u;
constexpr float kDemoStyleLineWideWidth = 14.0f;
constexpr float kDemoStyleLineWideBorderWidth = 20.0f;
// The lines' rows north of the centre (degrees of latitude; the middle one
// through the centre) and their half length (degrees of longitude).
constexpr double kDemoStyleLineRowStep = 0.0012;
constexpr double kDemoStyleLineHalfLength = 0.0025;

// Sets the lines up on the map's view around (longitude, latitude); false
// (reported on stderr) when the view or the overlay is refused. The
// overlay lives with the view.
bool DemoSetUpStyleLineScene(DemoMap* map, double longitude, double latitude);

}  // namespace demo_host
