/*
 * Computes the corners and texture coordinates of the sky bands as plain arithmetic; only
 * TransparentSkyBand remembers anything between frames. Positions and texture coordinates use the
 * same corner order, which the index list relies on, so they must change together.
 */
#include "map_base/sky/sky_band.h"

#include <algorithm>

namespace maco {

namespace {

constexpr int32_t kFarDepthBase = 205;

float Clamp(float value, float low, float high) { return std::min(std::max(value, low), high); }

}  // namespace

bool ComputeSkyScreenBand(float x, float y, float width, float height, float line, float depth, float out[12]) {
  if (width <= 0.0f || height <= 0.0f) return false;
  // For an 800 by 600 viewport at (0, 0) and a line of 150, x runs from -1 to 1 and y from 1 down
  // to 0.5.
  const float left = -2.0f * x / width - 1.0f;
  const float right = 2.0f * (width - x) / width - 1.0f;
  const float top = 1.0f + 2.0f * y / height;
  const float bottom = 1.0f - 2.0f * (line - y) / height;
  const float corners[12] = {left, top, depth, right, top, depth, left, bottom, depth, right, bottom, depth};
  for (int n = 0; n < 12; ++n) out[n] = corners[n];
  return true;
}

void ComputePlainSkyTexcoords(bool textureScale, float width, float line, float textureWidth, float textureHeight,
                              float out[8]) {
  float u = 0.99f;
  float v = 0.99f;
  if (textureScale && textureWidth > 0.0f && textureHeight > 0.0f) {
    u = Clamp(width / textureWidth, 0.01f, 1.0f);
    v = Clamp(line / textureHeight, 0.01f, 0.99f);
  }
  const float uv[8] = {0.0f, 0.0f, u, 0.0f, 0.0f, v, u, v};
  for (int n = 0; n < 8; ++n) out[n] = uv[n];
}

float TransparentSkyBand::Update(float skyHeight, float skyRowAtMaxZoom, float skyHeightScale, float texcoords[8]) {
  const float line = skyHeight * skyHeightScale;
  // The row count never shrinks, so the texture scale stays steady when the sky gets lower. A line
  // of 200 with 500 rows starts at 0.6 and shows the lowest 40 percent.
  rows_ = std::max(std::max(skyRowAtMaxZoom * skyHeightScale, rows_), line);
  const float top = rows_ > 0.0f ? 1.0f - line / rows_ : 0.0f;
  const float uv[8] = {0.0f, top, 1.0f, top, 0.0f, 1.0f, 1.0f, 1.0f};
  for (int n = 0; n < 8; ++n) texcoords[n] = uv[n];
  return line;
}

float TransparentSkyDepth(int32_t frameDepthBase, double za, double zb, double zd, float depthFactor) {
  // The zero test also guards the division below.
  if (frameDepthBase == kFarDepthBase || zd == 0.0) return 1.0f;
  return static_cast<float>(std::min((za * depthFactor + zb) / zd, 1.0));
}

}  // namespace maco
