// The SDK overlay engine's vector tiles over a map of the demo host, as an
// app's tile overlay makes them: a tile provider of the host answers every
// tile at once with a vector tile of one layer (a park over the tile's
// west part, an outlined square block in its east part and a road along its
// middle), styled by a layer style document the scene gives the engine, in
// map 0's overlay container and drawn in the host's GL slot of each frame.
#pragma once

#include <stdint.h>

#include <string>

#include "demo/host/demo_host.h"

namespace demo_host {

// Colours (r, g, b) of the scene's pieces, which the tests look for.
inline constexpr uint8_t kDemoTileParkRgb[3] = {60, 170, 80};
inline constexpr uint8_t kDemoTileBlockRgb[3] = {200, 90, 40};
inline constexpr uint8_t kDemoTileRoadRgb[3] = {250, 220, 60};
// Where the pieces stand in each tile, in extent units of 4096 (x east,
// y south): the park (x0, y0, x1, y1), the block, the road's y.
inline constexpr int32_t kDemoTileExtent = 4096;
inline constexpr int32_t kDemoTilePark[4] = {256, 256, 1792, 3840};
inline constexpr int32_t kDemoTileBlock[4] = {2560, 1024, 3584, 2048};
inline constexpr int32_t kDemoTileRoadY = 3072;

// The vector tile every request gets.
std::string DemoSdkVectorTileBytes();

// Sets the scene up on map `map`; false (reported on stderr) without the
// map's overlay container. The scene lives until the map's beforeDestroy
// takes it out of the container.
bool DemoSetUpSdkTileScene(DemoMap* map);

}  // namespace demo_host
