// The rectangles that the viewport and scissor commands and the render
// targets share.
#pragma once

#include <stdint.h>

namespace maco {

// A viewport rectangle with its depth range (pixels, signed 16-bit).
struct ViewportRect {
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 1;
  int16_t height = 1;
  float near_value = 0.0f;
  float far_value = 1.0f;
};

// Where a follow rectangle is placed: its x and y are added.
struct RectOrigin {
  int32_t x = 0;
  int32_t y = 0;
};

}  // namespace maco
