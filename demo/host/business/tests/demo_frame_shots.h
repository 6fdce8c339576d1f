// Frames of a demo map read back into memory for the tests that probe their
// pixels: one frame drawn and read inside the frame (as mapdemo reads its
// last one), its pixels, and a copy written to the build tree for a failing
// test's reader.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/host/demo_host.h"
#include "devkit/egl/png_writer.h"

namespace demo_frame_shots {

struct Shot {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top down
  uint32_t Pixel(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return (uint32_t{rgba[at]} << 16) | (uint32_t{rgba[at + 1]} << 8) | rgba[at + 2];
  }
  bool Inside(float x, float y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

inline int Channel(uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFFu); }

// The largest channel difference of two colours.
inline int Apart(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift : {16, 8, 0}) most = std::max(most, abs(Channel(a, shift) - Channel(b, shift)));
  return most;
}

// One frame of the map with its screen shot read inside the frame, as
// mapdemo reads its last frame.
inline bool RenderAndShoot(demo_host::DemoMap* map, const demo_host::DemoSurfaceSize& size, Shot* out) {
  map->callback.resources->AnswerQueued();
  map->drawn.NoteRenderCall();
  map->handle->render(map->engineId);
  const bool ok = demo_host::DemoTakeScreenShot(map, size);
  map->handle->pushRendererState();
  map->handle->popRenderState();
  map->handle->postRender(map->engineId);
  if (!ok) return false;
  out->width = size.width;
  out->height = size.height;
  out->rgba.resize(static_cast<size_t>(size.width) * size.height * 4);
  const size_t row = static_cast<size_t>(size.width) * 4;
  for (int y = 0; y < size.height; ++y) {
    memcpy(&out->rgba[y * row], map->shot.get() + (size.height - 1 - y) * row, row);
  }
  map->shot.reset();
  return true;
}

// Writes the shot to the build tree as NAME.png.
inline void WriteShot(const Shot& shot, const std::string& name) {
  const std::string path = std::string(DEMO_TEST_OUTPUT_DIR) + "/" + name + ".png";
  if (devkit::WritePngRgba(path.c_str(), shot.rgba.data(), static_cast<uint32_t>(shot.width),
                           static_cast<uint32_t>(shot.height), static_cast<size_t>(shot.width) * 4,
                           devkit::PngRowOrder::kTopDown)) {
    printf("the frame is in %s\n", path.c_str());
  }
}

}  // namespace demo_frame_shots
