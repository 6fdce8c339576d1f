// The SDK overlay engine's vector and image tiles over a map of the demo
// host, as an app's tile overlays make them: a tile provider of the host
// answers every tile at once with a vector tile of one layer (a park over
// the tile's west part, an outlined square block in its east part and a
// road along its middle), styled by a layer style document the scene gives
// the engine; under them an image tile overlay whose provider answers every
// tile with the same picture (a frame along the tile's west and north
// edges and a pond the road crosses, clear elsewhere). Both sit in map 0's
// overlay container and draw in the host's GL slot of each frame.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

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

// The image tile: its side in pixels, the frame's width and the pond
// (x0, y0, x1, y1 in pixels, x east, y south), and their colour.
inline constexpr int32_t kDemoImageTileSide = 256;
inline constexpr int32_t kDemoImageTileFrame = 3;
inline constexpr int32_t kDemoImageTilePond[4] = {150, 166, 236, 244};
inline constexpr uint8_t kDemoImageTileRgb[3] = {40, 110, 210};
// The overlays' z-indexes: the vector tiles over the image tiles.
inline constexpr int32_t kDemoImageTileZIndex = 0;
inline constexpr int32_t kDemoVectorTileZIndex = 1;

// The vector tile every request gets.
std::string DemoSdkVectorTileBytes();
// The layer style document the scene gives the engine.
std::string DemoSdkTileStyleDocument();
// The image tile every request gets: RGBA rows, opaque or clear pixels.
std::vector<uint8_t> DemoSdkImageTilePixels();

// Sets the scene up on map `map`; false (reported on stderr) without the
// map's overlay container. The scene lives until the map's beforeDestroy
// takes it out of the container.
bool DemoSetUpSdkTileScene(DemoMap* map);

}  // namespace demo_host
