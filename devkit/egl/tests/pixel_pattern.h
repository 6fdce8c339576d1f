// A framebuffer pattern in which every pixel has a colour of its own, alpha
// included, so that a read-back shows any flip, shift, channel swap or
// (un)premultiplication. Painted with one scissored clear per pixel (exact
// on any 8-bit target: v / 255 converts back to v).
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

namespace pixel_test {

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// The colour of pixel (x, y), y counted from the bottom row as GL does.
inline Rgba PatternColour(int x, int y, int salt) {
  return Rgba{static_cast<uint8_t>(x * 17 + salt), static_cast<uint8_t>(y * 29 + 3),
              static_cast<uint8_t>(255 - x * 5 - y * 7), static_cast<uint8_t>(40 + (x + 3 * y + salt) % 200)};
}

inline void PaintPattern(int width, int height, int salt) {
  glEnable(GL_SCISSOR_TEST);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba c = PatternColour(x, y, salt);
      glScissor(x, y, 1, 1);
      glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  }
  glDisable(GL_SCISSOR_TEST);
}

// The number of pixels of the (x0, y0, width, height) read-back in `pixels`
// (bottom row first, tight RGBA rows) that differ from the pattern.
inline int PatternMismatches(const uint8_t* pixels, int x0, int y0, int width, int height, int salt) {
  int wrong = 0;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const uint8_t* p = pixels + (static_cast<size_t>(row) * width + column) * 4;
      if (!(Rgba{p[0], p[1], p[2], p[3]} == PatternColour(x0 + column, y0 + row, salt))) ++wrong;
    }
  }
  return wrong;
}

}  // namespace pixel_test
