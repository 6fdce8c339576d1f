// The SDK overlay engine's point kinds over a map of the demo host, as an
// app's overlay layer makes them: three markers, a ground image turned by
// its bearing and faded, a field of mass points and the info window of the
// first marker, all in the map's overlay container, drawn in the host's own
// GL slot of every frame (between the engine's push and pop of the render
// state), pass by pass as the overlay layer draws them.
#pragma once

#include <stdint.h>

#include "demo/host/demo_host.h"

namespace demo_host {

// Colours (r, g, b) of the scene's pictures, which the tests look for in
// the frame, and their sizes in pixels.
inline constexpr uint8_t kDemoMarkerRgb[3] = {230, 40, 40};
inline constexpr int32_t kDemoMarkerWidth = 40;
inline constexpr int32_t kDemoMarkerHeight = 60;
inline constexpr uint8_t kDemoPopupRgb[3] = {250, 250, 240};
inline constexpr uint8_t kDemoPopupBandRgb[3] = {40, 110, 220};
inline constexpr int32_t kDemoPopupWidth = 200;
inline constexpr int32_t kDemoPopupHeight = 80;
inline constexpr uint8_t kDemoMassPointRgb[3] = {250, 160, 20};
inline constexpr int32_t kDemoMassPointSide = 12;
inline constexpr int32_t kDemoMassPoints = 400;
inline constexpr uint8_t kDemoGroundRgbA[3] = {30, 170, 90};
inline constexpr uint8_t kDemoGroundRgbB[3] = {20, 90, 160};
inline constexpr int32_t kDemoGroundSide = 64;
inline constexpr double kDemoGroundBearing = 20.0;
inline constexpr float kDemoGroundAlpha = 0.75f;

// Sets the scene up on map `map` around (lon, lat); false (reported on
// stderr) without the map's overlay container. The scene lives until the
// map's beforeDestroy takes it out of the container.
bool DemoSetUpSdkOverlayScene(DemoMap* map, double lon, double lat);

}  // namespace demo_host
