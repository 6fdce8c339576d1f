#include "glyph/text/distance_field.h"

#include <math.h>
#include <stddef.h>

#include <limits>
#include <vector>

namespace glyph {

namespace {

// "Far away": no glyph pixel (outside) or no empty pixel (inside) found yet.
constexpr float kFar = 1e20f;
constexpr uint8_t kFullCoverage = 255;

// The work arrays of the one-dimensional transform, sized once per field.
struct TransformLine {
  explicit TransformLine(size_t longest) : f(longest), v(longest), z(longest + 1) {}
  std::vector<float> f;    // the line's samples
  std::vector<int32_t> v;  // positions of the parabolas of the lower envelope
  std::vector<float> z;    // where each parabola takes over
};

// Squared distance transform of n samples of `grid`, `stride` floats apart,
// in place: each sample becomes min over q' of (sample[q'] + (q - q')^2).
void TransformOneLine(float* grid, size_t stride, int32_t n, TransformLine* line) {
  float* f = line->f.data();
  int32_t* v = line->v.data();
  float* z = line->z.data();
  for (int32_t q = 0; q < n; ++q) f[q] = grid[static_cast<size_t>(q) * stride];
  v[0] = 0;
  z[0] = -std::numeric_limits<float>::infinity();
  z[1] = std::numeric_limits<float>::infinity();
  int32_t k = 0;
  for (int32_t q = 1; q < n; ++q) {
    const float fq = f[q] + static_cast<float>(q) * static_cast<float>(q);
    float s;
    do {
      const int32_t r = v[k];
      s = (fq - (f[r] + static_cast<float>(r) * static_cast<float>(r))) / static_cast<float>(2 * (q - r));
    } while (s <= z[k] && --k >= 0);
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = std::numeric_limits<float>::infinity();
  }
  k = 0;
  for (int32_t q = 0; q < n; ++q) {
    while (z[k + 1] < static_cast<float>(q)) ++k;
    const int32_t r = v[k];
    const float d = static_cast<float>(q - r);
    grid[static_cast<size_t>(q) * stride] = f[r] + d * d;
  }
}

// The transform of the area (x0, y0, width x height) of a grid with rows of
// `rowLength` floats: every column of the area, then every row.
void TransformArea(float* grid, size_t rowLength, int32_t x0, int32_t y0, int32_t width, int32_t height,
                   TransformLine* line) {
  float* origin = grid + static_cast<size_t>(y0) * rowLength + static_cast<size_t>(x0);
  for (int32_t x = 0; x < width; ++x) TransformOneLine(origin + x, rowLength, height, line);
  for (int32_t y = 0; y < height; ++y) TransformOneLine(origin + static_cast<size_t>(y) * rowLength, 1, width, line);
}

}  // namespace

std::unique_ptr<uint8_t[]> distanceFieldFromCoverage(const uint8_t* pixels, int32_t w, int32_t h) {
  if (pixels == nullptr || w <= 0 || h <= 0) return nullptr;
  const size_t width = static_cast<size_t>(w);
  const size_t count = width * static_cast<size_t>(h);
  std::vector<float> outer(count, kFar);
  std::vector<float> inner(count, 0.0f);
  for (int32_t y = kDistanceFieldBorder; y < h - kDistanceFieldBorder; ++y) {
    for (int32_t x = kDistanceFieldBorder; x < w - kDistanceFieldBorder; ++x) {
      const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(x);
      const uint8_t a = pixels[at];
      if (a == 0) continue;
      if (a == kFullCoverage) {
        outer[at] = 0.0f;
        inner[at] = kFar;
        continue;
      }
      // The edge runs through a partly covered pixel: its centre lies
      // 0.5 - a / 255 pixels outside (positive) or inside (negative).
      const float c = 0.5f - static_cast<float>(a) / 255.0f;
      outer[at] = c > 0.0f ? c * c : 0.0f;
      inner[at] = c < 0.0f ? c * c : 0.0f;
    }
  }
  // Both transforms run over the whole image: the empty border is where a
  // covered pixel at the bitmap's edge finds its nearest uncovered pixel.
  TransformLine line(static_cast<size_t>(w > h ? w : h));
  TransformArea(outer.data(), width, 0, 0, w, h, &line);
  TransformArea(inner.data(), width, 0, 0, w, h, &line);
  std::unique_ptr<uint8_t[]> field = std::make_unique<uint8_t[]>(count);  // zeroed: the ring stays 0
  for (int32_t y = 1; y < h - 1; ++y) {
    for (int32_t x = 1; x < w - 1; ++x) {
      const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(x);
      float t = (sqrtf(outer[at]) - sqrtf(inner[at])) / kDistanceFieldRadius + 0.5f;
      t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
      field[at] = static_cast<uint8_t>(lroundf(255.0f - 255.0f * t));
    }
  }
  return field;
}

}  // namespace glyph
