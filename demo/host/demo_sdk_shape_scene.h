// The SDK overlay engine's lines and shapes over a map of the demo host, as
// an app's overlay layer makes them: a dashed polyline, a polyline of three
// colour runs, a polygon with a hole and an outline, a circle, a heat map
// and a particle system, all in the map's overlay container, drawn in the
// host's own GL slot of every frame, pass by pass as the overlay layer
// draws them. The line images (solid and dashed) come from the scene's own
// resource provider when the container has none.
#pragma once

#include <stdint.h>

#include "demo/host/demo_host.h"

namespace demo_host {

// Colours (r, g, b) of the scene's pieces, which the tests look for in the
// frame, and where the pieces stand from the scene's centre (degrees east,
// north).
inline constexpr uint8_t kDemoDashRgb[3] = {30, 90, 230};
inline constexpr uint8_t kDemoRunRgb[3][3] = {{230, 30, 30}, {30, 190, 60}, {240, 200, 20}};
inline constexpr uint8_t kDemoPolygonRgb[3] = {240, 130, 20};
inline constexpr uint8_t kDemoCircleRgb[3] = {150, 40, 200};
inline constexpr uint8_t kDemoHeatRgb[3] = {230, 20, 60};
inline constexpr float kDemoDashWidth = 10.0f;
inline constexpr float kDemoRunWidth = 12.0f;
// The dashed line runs west to east along this latitude offset, the colour
// runs along another; the runs change at the points of kDemoRunStarts.
inline constexpr double kDemoDashNorth = 0.0043;
inline constexpr double kDemoRunNorth = -0.0046;
inline constexpr double kDemoLineWest = -0.0090;
inline constexpr double kDemoLineEast = 0.0090;
inline constexpr int32_t kDemoRunPoints = 10;
inline constexpr int32_t kDemoRunStarts[3] = {0, 4, 7};
// The polygon (west, south, east, north) and its hole.
inline constexpr double kDemoPolygon[4] = {-0.0085, -0.0035, -0.0015, 0.0025};
inline constexpr double kDemoPolygonHole[4] = {-0.0060, -0.0015, -0.0040, 0.0005};
// The circle's centre and radius (degrees of longitude).
inline constexpr double kDemoCircleCentre[2] = {0.0050, -0.0020};
inline constexpr double kDemoCircleRadius = 0.0020;
// The heat map's points gather around this spot.
inline constexpr double kDemoHeatCentre[2] = {0.0050, 0.0022};

// Sets the scene up on map `map` around (lon, lat); false (reported on
// stderr) without the map's overlay container. The scene lives until the
// map's beforeDestroy takes it out of the container.
bool DemoSetUpSdkShapeScene(DemoMap* map, double lon, double lat);

}  // namespace demo_host
