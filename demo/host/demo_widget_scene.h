// A traffic bar on a map of the demo host, as a navigation app puts one
// on screen through the view's overlays facet: a widget overlay with the
// bar's traffic segments and the car picture, which the view loads through
// the host's resource loader from the app's packaged files ("asset://"
// URIs). The demo's packaged files are a folder of its output that
// DemoShipWidgetAssets writes (one car picture) and names as the app's.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "demo/host/demo_host.h"

namespace demo_host {

// The car picture the host ships, below its packaged files, and its URI.
inline constexpr char kDemoWidgetCarFile[] = "widget/car.png";
inline constexpr char kDemoWidgetCarUri[] = "asset://widget/car.png";
inline constexpr uint32_t kDemoWidgetCarSide = 32;
// The car is seen from above, its nose up: a rounded body with a
// windscreen, a rear window, headlights and four wheels on a transparent
// ground. Its colours (0xAARRGGBB), which the tests look for in the frame.
inline constexpr uint32_t kDemoWidgetCarBodyColor = 0xff2f6fe0u;
inline constexpr uint32_t kDemoWidgetCarGlassColor = 0xffc8e6ffu;
inline constexpr uint32_t kDemoWidgetCarWheelColor = 0xff202020u;
// Picture points (x, y, top-left origin) on the roof, the windscreen and
// the front left wheel, and on the transparent ground beside the nose.
inline constexpr int32_t kDemoWidgetCarRoof[2] = {16, 18};
inline constexpr int32_t kDemoWidgetCarWindscreen[2] = {16, 11};
inline constexpr int32_t kDemoWidgetCarWheel[2] = {8, 9};
inline constexpr int32_t kDemoWidgetCarGround[2] = {3, 2};

// The car picture's pixels: kDemoWidgetCarSide squared RGBA quadruples,
// top row first, not premultiplied.
std::vector<uint8_t> DemoWidgetCarPixels();

// The bar in screen pixels (left, top, width, height) and its segments'
// colour.
inline constexpr int32_t kDemoTrafficBarLeft = 40;
inline constexpr int32_t kDemoTrafficBarTop = 60;
inline constexpr int32_t kDemoTrafficBarWidth = 12;
inline constexpr int32_t kDemoTrafficBarHeight = 240;
inline constexpr uint32_t kDemoTrafficBarSmoothColor = 0xff00c000u;

// Writes the car picture into `assetsFolder` (made when missing) and makes
// the folder the process's packaged files; false when it cannot be
// written.
bool DemoShipWidgetAssets(const std::string& assetsFolder);

// Puts the traffic bar on the map's view with its car picture named by
// `carUri` (kDemoWidgetCarUri, or a picture the host does not ship); false
// (reported on stderr) when the view or its overlays facet refuses it. The
// overlay lives with the view (taken off before the map goes).
bool DemoSetUpTrafficBar(DemoMap* map, const std::string& carUri);

// The screen rectangle the bar's car was last laid out at (left, top,
// right, bottom); false without a traffic bar on the map.
bool DemoTrafficBarCarRect(DemoMap* map, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

}  // namespace demo_host
