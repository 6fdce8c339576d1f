// Elevation tiles as a terrain tile provider answers them: an image size
// the provider claims, the tile's and the supplying tile's keys and the
// RGBA bytes it actually has. The grid is sampled across and beyond its
// size; whatever the bytes, nothing is read outside the pixels (ASan) and
// every height answered is finite.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"

namespace {

constexpr size_t kDemFuzzHeaderBytes = 8;
constexpr size_t kDemFuzzMaxBytes = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kDemFuzzHeaderBytes || size > kDemFuzzMaxBytes) return 0;
  // Header: width and height (16 bits each), the level difference to the
  // supplying tile (0..7), the tile's column and row offsets inside it.
  const int32_t width = data[0] | (data[1] << 8);
  const int32_t height = data[2] | (data[3] << 8);
  const int32_t levels = data[4] & 7;
  const int32_t columnOffset = data[5];
  const int32_t rowOffset = data[6];
  const bool scaled = (data[7] & 1) != 0;
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->width = width;
  image->height = height;
  image->length = static_cast<int32_t>(size - kDemFuzzHeaderBytes);
  image->pixels = std::make_unique<uint8_t[]>(size - kDemFuzzHeaderBytes + 1);  // never empty
  memcpy(image->pixels.get(), data + kDemFuzzHeaderBytes, size - kDemFuzzHeaderBytes);
  DemGrid grid;
  grid.width = width;
  grid.height = height;
  grid.image = image;
  grid.scale = scaled ? kTerrainHeightExaggeration / kTerrainMetresPerUnit : 1.0;
  grid.dataKey = TerrainKey{3, 5, 10};
  grid.tileKey = TerrainKey{(3 << levels) + columnOffset, (5 << levels) + rowOffset, 10 + levels};
  const double points[][2] = {{0, 0},
                              {0.5, 0.5},
                              {width - 1.0, height - 1.0},
                              {width - 0.25, height - 0.25},
                              {width / 2.0, height / 3.0},
                              {static_cast<double>(width), 0},
                              {-1, 0},
                              {NAN, 1}};
  for (const auto& p : points) {
    float out = 0.0f;
    if (TerrainTileOverlay::SampleHeight(grid, p[0], p[1], &out) && !isfinite(out)) abort();
  }
  return 0;
}
