/*
 * Computes the vertex data, the matrix and the blend weight of the scrolling band without keeping
 * any state; results go only to the caller's storage. The geometry and the matrix each derive the
 * fade row as (1 - fade) * height / bands, so both need the same mode, size and band count, or the
 * opaque part no longer ends on the sky line. Depth is written into the vertices and passes
 * through the matrix unchanged.
 */
#include "map_base/sky/sky_scroll_geometry.h"

#include <math.h>

namespace maco {

namespace {

constexpr float kBandInset = 0.005f;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

float ScrollSkyFade(bool looping) { return looping ? 0.05f : 0.08f; }

void BuildScrollSkyGeometry(bool looping, float width, float height, int32_t bands, float depth,
                            ScrollSkyGeometry* out) {
  if (out == nullptr) return;
  if (bands < 1) bands = 1;
  const float t = ScrollSkyFade(looping);
  const float e = height / static_cast<float>(bands);
  // The fade row: a height of 512 with 2 bands and fade 0.08 gives e = 256 and l = 235.52.
  const float l = (1.0f - t) * e;
  const float f = 1.0f / static_cast<float>(bands);
  const float rows[3] = {0.0f, l, e};
  for (int32_t k = 0; k < kScrollSkyTiles; ++k) {
    const int32_t i = k - 2;
    float r = 0.0f;
    float ub = 0.0f;
    float tv = 0.0f;
    if (looping) {
      // With 4 bands the tiles k = 0 ... 5 start at 0.75, 0, 0.25, 0.5, 0.75 and 0.
      r = f * static_cast<float>(((i + bands + 1) % bands + bands) % bands);
      ub = r + f;
      tv = r + f * (1.0f - t);
    } else {
      r = i == 0 ? 0.0f : f + kBandInset;
      ub = fminf(r + f - kBandInset, 1.0f);
      tv = r + (f - kBandInset) * (1.0f - t);
    }
    const float v[3] = {r, tv, ub};
    const float alpha[3] = {1.0f, 1.0f, 0.0f};
    const float xs[2] = {static_cast<float>(k - 1) * width, static_cast<float>(k) * width};
    const int32_t first = k * 6;
    for (int32_t side = 0; side < 2; ++side) {
      for (int32_t row = 0; row < 3; ++row) {
        const int32_t vertex = first + side * 3 + row;
        out->positions[vertex * 3 + 0] = xs[side];
        out->positions[vertex * 3 + 1] = rows[row];
        out->positions[vertex * 3 + 2] = depth;
        out->texcoords[vertex * 3 + 0] = static_cast<float>(side);
        out->texcoords[vertex * 3 + 1] = v[row];
        out->texcoords[vertex * 3 + 2] = alpha[row];
      }
    }
    const uint16_t o = static_cast<uint16_t>(first);
    const uint16_t tile[12] = {o,
                               static_cast<uint16_t>(o + 1),
                               static_cast<uint16_t>(o + 3),
                               static_cast<uint16_t>(o + 3),
                               static_cast<uint16_t>(o + 1),
                               static_cast<uint16_t>(o + 4),
                               static_cast<uint16_t>(o + 1),
                               static_cast<uint16_t>(o + 2),
                               static_cast<uint16_t>(o + 4),
                               static_cast<uint16_t>(o + 4),
                               static_cast<uint16_t>(o + 2),
                               static_cast<uint16_t>(o + 5)};
    for (int32_t n = 0; n < 12; ++n) out->indices[k * 12 + n] = tile[n];
  }
}

bool ComputeScrollSkyTransform(bool looping, float width, float height, int32_t bands, const ScrollSkyView& view,
                               float matrix[16]) {
  if (matrix == nullptr || view.viewportWidth <= 0.0f || view.viewportHeight <= 0.0f || width <= 0.0f ||
      height <= 0.0f || bands < 1) {
    return false;
  }
  const double t = ScrollSkyFade(looping);
  const double W = view.viewportWidth;
  const double H = view.viewportHeight;
  const double s = view.skyHeight;
  const double sh = view.hostSkyHeight < 0.0f ? s : view.hostSkyHeight;
  const double fadeRow = (1.0 - t) * height / bands;
  // Dividing by the smaller height gives the larger scale, so fadeRow * k is at least 2 * s / H
  // and row 0 reaches the viewport's top when viewportY is 0. A host height of 0, or a sky height
  // of 0 without one, ends the call with the matrix untouched.
  const double divisor = fmin(fadeRow, sh);
  if (divisor <= 0.0) return false;
  const double k = 2.0 * s / H / divisor;
  const double sx = k * H / W;
  const double u = sx * width;
  // Modulo a full turn in degrees, so that 360 degrees is exactly 0.
  double degrees = fmod(static_cast<double>(view.mapAngleDegrees), 360.0);
  if (degrees < 0.0) degrees += 360.0;
  const double m = degrees * kTwoPi / 360.0;
  double d = 0.0;
  double K = 4.0 * width;
  // For a tile narrower than half the viewport, d puts the strip's left end on the left edge at
  // angle 0, and K brings its right end to the right edge at a full turn. With u = 0.5 and
  // viewportX 0 the strip spans -1 ... 2 at first and nears -2 ... 1 towards 360 degrees.
  if (u < 1.0) {
    d = 1.0 - u;
    K = 6.0 * width - 2.0 * width / u;
  }
  const double tx = (W / 2.0 - view.viewportX) * 2.0 / W - 1.0 - (m * K / kTwoPi) * sx - d;
  // Puts the fade row at 1 - 2 * (s - viewportY) / H, which is 0.5 for s = 150, H = 600 and
  // viewportY 0.
  const double ty = fadeRow * k + 1.0 - 2.0 * (s - view.viewportY) / H;
  for (int n = 0; n < 16; ++n) matrix[n] = 0.0f;
  matrix[0] = static_cast<float>(sx);
  matrix[5] = static_cast<float>(-k);
  matrix[10] = 1.0f;
  matrix[12] = static_cast<float>(tx);
  matrix[13] = static_cast<float>(ty);
  matrix[15] = 1.0f;
  return true;
}

float ScrollSkyBlendWeight(float mixProgress) {
  const float weight = 1.0f - mixProgress;
  return weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
}

}  // namespace maco
