// Scenarios that run at both language levels (the level-3 technique tests
// and the *_es2_test programs): the stages whose GLSL ES 1.00 texts differ
// in more than their declarations - two colour outputs through
// GL_EXT_draw_buffers, the view-ray inverse of the skies, the projective
// panorama look-up, the vertex-stage texture read of the heat map and the
// derivatives and palette loop of the terrain. Each checks the read-back
// pixels against the stage formula computed here.
#pragma once

#include <math.h>

#include <algorithm>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/tests/effect_draw_fixture.h"

namespace vitrel {
namespace gl_test {

struct FxRgb {
  double r, g, b;
};

inline double FxClamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }
inline double FxSmooth(double e0, double e1, double x) {
  const double t = FxClamp((x - e0) / (e1 - e0), 0, 1);
  return t * t * (3 - 2 * t);
}
inline double FxMix(double a, double b, double t) { return a * (1 - t) + b * t; }
// GLSL mod: x - y floor(x / y).
inline double FxMod(double x, double y) { return x - y * floor(x / y); }

// --- light fence -------------------------------------------------------------------------

inline FxRgb FxHsbToRgb(double h, double s, double b) {
  double k[3];
  const double offsets[3] = {0, 4, 2};
  for (int i = 0; i < 3; ++i) {
    const double v = FxClamp(fabs(FxMod(h * 6 + offsets[i], 6) - 3) - 1, 0, 1);
    k[i] = v * v * (3 - 2 * v);
  }
  return {b * FxMix(1, k[0], s), b * FxMix(1, k[1], s), b * FxMix(1, k[2], s)};
}

// Colours in hue-saturation-brightness along the path (u_color1 at both
// ends, u_color2 in the middle), the wave, base glow and height fade, no
// alpha above growthRatio; BrightColor is the colour at alpha 1.
inline void ExpectFenceColoursAndBloom(EffectDraw& d) {
  if (d.Use(renderer_tech::TECH_FENCE_EFFECT) == 0) {
    ASSERT_FALSE(d.HasTwoOutputs()) << "the fence has no program although two outputs are there";
    return;
  }
  const double total = 200, freq = 2, speed = 1, atten = 0.5, bottom = 0.3, slope = 2, width = 0.2, time = 0.7;
  const double growth = 0.9;
  d.Mat4("g_mvpMatrix", kFxIdentity);
  d.Float("totalDis", total);
  d.Float("u_frency", freq);
  d.Float("u_speed", speed);
  d.Float("u_attenuation", atten);
  d.Float("u_bottom", bottom);
  d.Float("u_slope", slope);
  d.Float("u_width", width);
  d.Float("u_time", time);
  d.Float("growthRatio", growth);
  const struct {
    const char* what;
    double hue1;
    double distance, y;
  } cases[] = {
      {"start of the path: u_color1", 0.0, 0, 0.1}, {"middle: u_color2", 0.0, 100, 0.1},
      {"end of the path: u_color1", 0.0, 200, 0.5}, {"hue 1 is the red of hue 0", 1.0, 0, 0.1},
      {"above the growth height", 0.0, 50, 0.95},   {"wave region", 0.0, 150, 0.6},
  };
  const double c2[3] = {0.6, 0.5, 1.0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double c1[3] = {c.hue1, 1.0, 0.8};
    d.Vec4("u_color1", c1[0], c1[1], c1[2], 1);
    d.Vec4("u_color2", c2[0], c2[1], c2[2], 1);
    ASSERT_NO_FATAL_FAILURE(d.Attrib("texcoord", c.distance, c.y));
    d.Draw({EffectDraw::Quad("position")}, kFxRgba8Pair);
    const double x = c.distance / total, y = c.y;
    const double w = x <= 0.5 ? 2 * x : 2 * (1 - x);
    const FxRgb rgb = FxHsbToRgb(FxMix(c1[0], c2[0], w), FxMix(c1[1], c2[1], w), FxMix(c1[2], c2[2], w));
    double t = cos(y * (freq * y + 1) - time * speed);
    t = 1 - FxSmooth(-1, width, t);
    double alpha = FxClamp(std::max(t, slope * (bottom - y)), 0, 1) * (1 - y * atten);
    if (y > growth) alpha = 0;
    ExpectFxPixel(d.Centre(0), rgb.r, rgb.g, rgb.b, alpha);
    ExpectFxPixel(d.Centre(1), rgb.r, rgb.g, rgb.b, 1.0);
    if (c.distance == 0 || c.distance == 200) {
      ExpectFxPixel(d.Centre(0), 0.8, 0, 0, alpha);  // hue 0 (or 1), full saturation
    }
  }
}

// --- arrow band with bloom ---------------------------------------------------------------

// The alpha factor of the arrow band's distance gradient.
inline double FxArrowFade(double dist, const double g[4]) {
  if (dist >= g[0] && dist <= g[1]) return ((dist - g[0]) / (g[1] - g[0]) - 1) * g[2] + 1;
  if (dist < g[0]) return 1 - g[2];
  return 1;
}

// Colour = texel with the gradient's alpha x exponent; the bright output
// is the texel x ((g - 0.6) / 0.35 x 0.5 + 0.5) x 0.75 x exponent on the
// scrolling half (u > 0.5) when g_gradient.w > 0, else zero.
inline void ExpectArrowBandBloom(EffectDraw& d) {
  if (d.Use(renderer_tech::TECH_ARROW_BORD_LINE_BLOOM) == 0) {
    ASSERT_FALSE(d.HasTwoOutputs()) << "the arrow band has no program although two outputs are there";
    return;
  }
  d.Mat4("g_mvpMatrix", kFxIdentity);
  d.Vec4("g_widthParam", 0, 0, 0, 0);
  d.Float("g_vStep", 0);
  d.Float("g_hdrExponent", 1.2);
  ASSERT_NO_FATAL_FAILURE(d.Attrib("offset", 0, 0, 0));
  const double texel[4] = {76 / 255.0, 230 / 255.0, 128 / 255.0, 204 / 255.0};
  d.Texture("g_texSampler", 0, 1, 1, {76, 230, 128, 204});
  const struct {
    double u, dist, g[4];
  } cases[] = {
      {0.75, 15, {10, 20, 0.6, 1}}, {0.75, 5, {10, 20, 0.6, 1}},  {0.75, 25, {10, 20, 0.6, 1}},
      {0.25, 15, {10, 20, 0.6, 1}}, {0.75, 15, {10, 20, 0.6, 0}}, {0.75, 15, {10, 20, 0.0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "u " << c.u << " d " << c.dist << " z " << c.g[2] << " w " << c.g[3]);
    d.Vec4("g_gradient", c.g[0], c.g[1], c.g[2], c.g[3]);
    ASSERT_NO_FATAL_FAILURE(d.Attrib("texcoord", c.u, 0.5));
    ASSERT_NO_FATAL_FAILURE(d.Attrib("gradient_dis", c.dist));
    d.Draw({EffectDraw::Quad("position")}, kFxRgba8Pair);
    const double a = texel[3] * FxArrowFade(c.dist, c.g);
    ExpectFxPixel(d.Centre(0), texel[0] * 1.2, texel[1] * 1.2, texel[2] * 1.2, a * 1.2);
    if (c.u > 0.5 && c.g[3] > 0) {
      const double k = ((texel[1] - 0.6) / 0.35 * 0.5 + 0.5) * 0.75 * 1.2;
      ExpectFxPixel(d.Centre(1), texel[0] * k, texel[1] * k, texel[2] * k, a * k);
    } else {
      ExpectFxPixel(d.Centre(1), 0, 0, 0, 0, 0);
    }
  }
}

// --- card video, emissive ----------------------------------------------------------------

// Colour = frame texel x clamp(u_color); the bright output is opaque black
// from an alpha of 1/256 on, transparent below, and nothing is discarded.
inline void ExpectCardVideoEmissiveBrightOutput(EffectDraw& d) {
  if (d.Use(renderer_tech::TECH_CARD_VIDEO_EMISSIVE) == 0) {
    ASSERT_FALSE(d.HasTwoOutputs()) << "the emissive card has no program although two outputs are there";
    return;
  }
  d.Mat4("g_mvpMatrix", kFxIdentity);
  d.Int("u_isDualChannel", 0);
  ASSERT_NO_FATAL_FAILURE(d.Attrib("texcoord", 0.5, 0.5));
  d.Texture("g_texSampler", 0, 1, 1, {200, 100, 50, 255});
  const double at = 1.0 / 256.0;
  const double below = static_cast<double>(nextafterf(static_cast<float>(at), 0.0f));
  for (double alpha : {1.0, 0.5, at, below, 0.0}) {
    SCOPED_TRACE(alpha);
    d.Vec4("u_color", 1.5, 1.0, -0.5, alpha);
    d.Draw({EffectDraw::Quad("position")}, kFxRgba8Pair);
    ExpectFxPixel(d.Centre(0), 200 / 255.0, 100 / 255.0, 0, alpha);
    if (alpha >= at) {
      ExpectFxPixel(d.Centre(1), 0, 0, 0, 1, 0);
    } else {
      ExpectFxPixel(d.Centre(1), 0, 0, 0, 0, 0);
    }
  }
}

}  // namespace gl_test
}  // namespace vitrel

namespace vitrel {
namespace gl_test {

// --- view rays of the skies --------------------------------------------------------------

// Column-major 4 x 4 matrices of doubles.
struct FxMat4 {
  double m[16];
  std::vector<float> Floats() const { return std::vector<float>(m, m + 16); }
  void Apply(const double v[4], double out[4]) const {
    for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
  }
};
inline FxMat4 FxInverse(const FxMat4& a) {
  double w[4][8];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      w[r][c] = a.m[c * 4 + r];
      w[r][4 + c] = r == c ? 1 : 0;
    }
  }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r) {
      if (fabs(w[r][c]) > fabs(w[pivot][c])) pivot = r;
    }
    for (int k = 0; k < 8; ++k) std::swap(w[c][k], w[pivot][k]);
    const double p = w[c][c];
    for (int k = 0; k < 8; ++k) w[c][k] /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = w[r][c];
      for (int k = 0; k < 8; ++k) w[r][k] -= f * w[c][k];
    }
  }
  FxMat4 out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out.m[c * 4 + r] = w[r][4 + c];
  }
  return out;
}
// A perspective projection (90 degrees, square, near 0.1, far 100).
inline FxMat4 FxPerspective() {
  const double n = 0.1, f = 100;
  return FxMat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, (f + n) / (n - f), -1, 0, 0, 2 * f * n / (n - f), 0}};
}
// A camera pitched by `pitch` radians about x (world to view).
inline FxMat4 FxPitch(double pitch) {
  const double c = cos(pitch), s = sin(pitch);
  return FxMat4{{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}};
}

// The world ray at clip (cx, cy, z): transpose(view 3x3) x
// (inverse(projection) x (cx, cy, z, 1)).xyz, not divided by w.
inline void FxSkyRayAt(const FxMat4& view, const FxMat4& projection, double cx, double cy, double z, double ray[3]) {
  const double clip[4] = {cx, cy, z, 1};
  double v[4];
  FxInverse(projection).Apply(clip, v);
  for (int i = 0; i < 3; ++i) ray[i] = view.m[i * 4] * v[0] + view.m[i * 4 + 1] * v[1] + view.m[i * 4 + 2] * v[2];
}
// The same at the centre of pixel (x, y).
inline void FxSkyRay(const FxMat4& view, const FxMat4& projection, int x, int y, double z, double ray[3]) {
  FxSkyRayAt(view, projection, FxCentre(x), FxCentre(y), z, ray);
}

// The analytic sky of ray `d` and sun `sun` (its y the sun's height).
inline FxRgb FxAnalyticSky(const double d[3], const double sun[3]) {
  const double br = 0.0025, bm = 0.0003, g = 0.98;
  const double nitrogen[3] = {0.650, 0.570, 0.475};
  const double y = d[1];
  const double dl = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double sl = sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  const double mu = (d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2]) / (dl * sl);
  const double rayleigh = 3.0 / (8.0 * 3.14) * (1 + mu * mu);
  const double temp = 4 * exp(-2 * y), mtemp = exp(-y * exp(-8 * y) * 4), r = exp(-16 * y) + 0.1;
  const double k = -exp(-((y + 4 * sun[1]) * r / 80) / br);
  const double night = (1 - exp(sun[1])) * 0.2, weight = -0.2 * sun[1] + 0.5;
  double c[3];
  for (int i = 0; i < 3; ++i) {
    const double kr = br / pow(nitrogen[i], 4), km = bm / pow(nitrogen[i], 0.84);
    const double mie = (kr + km * (1 - g * g) / (2 + g * g) / pow(1 + g * g - 2 * g * mu, 1.5)) / (br + bm);
    const double day = exp(k * r * kr / br) * mtemp * temp;
    const double v = rayleigh * mie * FxMix(day, night, weight);
    c[i] = pow(std::max(1 - exp(-1.3 * v), 0.0), 1.3);
  }
  return {c[0], c[1], c[2]};
}

// Rays below the horizon are discarded; above it the scattering formula,
// for the sun on the horizon (day/night weight 0.5), high (0.3), below
// (0.7) and beyond 1 (a night term below zero).
inline void ExpectAnalyticSky(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_SKY), 0u);
  const FxMat4 view = FxPitch(0.3), projection = FxPerspective();
  d.Mat4("mViewMatrix", view.Floats().data());
  d.Mat4("mProjectMatrix", projection.Floats().data());
  const double suns[][3] = {{0.3, 0.0, 0.95}, {0.2, 1.0, 0.3}, {0.0, -1.0, 0.5}, {1.0, 2.0, 0.0}};
  for (const auto& sun : suns) {
    SCOPED_TRACE(testing::Message() << "sun height " << sun[1]);
    d.Vec4("fsun", sun[0], sun[1], sun[2], 0);
    d.Draw({EffectDraw::Quad("mPositon", 0.5f)});
    int above = 0, below = 0;
    for (int y = 0; y < kFxSize; ++y) {
      for (int x = 0; x < kFxSize; ++x) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        double ray[3];
        FxSkyRay(view, projection, x, y, 0.5, ray);
        if (fabs(ray[1]) < 1e-4) continue;
        if (ray[1] < 0) {
          ++below;
          EXPECT_TRUE(FxIsClear(d.Read(x, y)));
          continue;
        }
        ++above;
        const FxRgb c = FxAnalyticSky(ray, sun);
        ExpectFxPixel(d.Read(x, y), c.r, c.g, c.b, 1.0);
      }
    }
    EXPECT_GT(above, 8);
    EXPECT_GT(below, 8);
  }
}

// A value given at the corners of the quad of EffectDraw::Quad
// ((-1, -1), (1, -1), (-1, 1), (1, 1)) as the strip's two triangles
// interpolate it at the centre of pixel (x, y).
inline double FxQuadInterpolate(const double corner[4], int x, int y) {
  const double px = FxCentre(x), py = FxCentre(y);
  if (px + py <= 0) return corner[0] + (corner[1] - corner[0]) * (px + 1) / 2 + (corner[2] - corner[0]) * (py + 1) / 2;
  return corner[3] + (corner[2] - corner[3]) * (1 - px) / 2 + (corner[1] - corner[3]) * (1 - py) / 2;
}

// The panorama's (u, v) of direction `d` (normalised): v from the zenith,
// u with +z at 0.5, wrapped into [0, 1).
inline void FxPanoramaUv(const double d[3], double* u, double* v) {
  const double pi = 3.14159265;
  *v = acos(FxClamp(d[1], -1, 1)) / pi;
  const double hl = sqrt(d[0] * d[0] + d[2] * d[2]);
  const double hx = hl > 0 ? d[0] / hl : 0, hz = hl > 0 ? d[2] / hl : 1;
  double uu = acos(FxClamp(hz, -1, 1)) / (2 * pi);
  if (hx < 0) uu = 1 - uu;
  uu = 0.5 - uu;
  if (uu < 0) uu += 1;
  *u = uu;
}

// A ray with no x (h.z = 1) reads u = 0.5: the middle column of a 3-wide
// panorama everywhere; a pitched camera reads each pixel's (u, v).
inline void ExpectPanoramaSky(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_STATICSKY), 0u);
  const FxMat4 projection = FxPerspective();
  d.Mat4("mProjectMatrix", projection.Floats().data());
  // 3 x 2: columns red, green, blue; the top row darker.
  d.Texture("g_texSampler", 0, 3, 2,
            {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 0, 0, 255, 0, 128, 0, 255, 0, 0, 128, 255});
  // Columns of the "view" matrix: no x, y kept, z turned towards +z.
  const FxMat4 forward = {{0, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}};
  d.Mat4("mViewMatrix", forward.Floats().data());
  d.Draw({EffectDraw::Quad("mPositon", 0.5f)});
  for (int y = 0; y < kFxSize; ++y) {
    for (int x = 0; x < kFxSize; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const FxPixel px = d.Read(x, y);
      EXPECT_EQ(px.r, 0);
      EXPECT_TRUE(px.g == 255 || px.g == 128) << px.g;
      EXPECT_EQ(px.b, 0);
    }
  }

  const int w = 4, h = 4;
  std::vector<uint8_t> pano;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i)
      pano.insert(pano.end(), {static_cast<uint8_t>(60 * i + 10), static_cast<uint8_t>(60 * j + 10), 77, 255});
  }
  d.Texture("g_texSampler", 0, w, h, pano);
  const FxMat4 view = FxPitch(-0.4);
  d.Mat4("mViewMatrix", view.Floats().data());
  d.Draw({EffectDraw::Quad("mPositon", 0.5f)});
  int checked = 0;
  for (int y = 0; y < kFxSize; ++y) {
    for (int x = 0; x < kFxSize; ++x) {
      // Unit rays at the corners, interpolated (not normalised again).
      double ray[3];
      for (int k = 0; k < 3; ++k) {
        double corner[4];
        for (int i = 0; i < 4; ++i) {
          double c[3];
          FxSkyRayAt(view, projection, i % 2 == 0 ? -1 : 1, i < 2 ? -1 : 1, 0.5, c);
          corner[i] = c[k] / sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        }
        ray[k] = FxQuadInterpolate(corner, x, y);
      }
      double u = 0, v = 0;
      FxPanoramaUv(ray, &u, &v);
      const double fu = u * w - floor(u * w), fv = v * h - floor(v * h);
      if (fu < 0.02 || fu > 0.98 || fv < 0.02 || fv > 0.98) continue;  // texel borders
      SCOPED_TRACE(testing::Message() << x << ", " << y << " u " << u << " v " << v);
      ++checked;
      const int i = std::min(w - 1, static_cast<int>(u * w)), j = std::min(h - 1, static_cast<int>(v * h));
      ExpectFxPixel(d.Read(x, y), (60 * i + 10) / 255.0, (60 * j + 10) / 255.0, 77 / 255.0, 1.0, 0);
    }
  }
  EXPECT_GT(checked, 32);
}

// --- panorama cross-fade -----------------------------------------------------------------

// Blend (g_params.y > 0.5) mixes back and main by the clamped weight;
// otherwise g_params.x chooses main or back. The look-ups are projective.
inline void ExpectPanoramaBlend(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_PANORAMA_BLEND), 0u);
  d.Mat4("g_mvpMatrix", kFxIdentity);
  const std::vector<uint8_t> back = {200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 200, 200, 0, 255};
  const std::vector<uint8_t> main_image = {10, 20, 30, 100, 40, 50, 60, 150, 70, 80, 90, 200, 100, 110, 120, 250};
  d.Texture("g_PanoBackTexColor", 0, 2, 2, back);
  d.Texture("g_PanoTexColor", 1, 2, 2, main_image);
  const struct {
    double x, y, z, weight;  // weight of main
  } cases[] = {{0, 1, 0.25, 0.25}, {1, 1, 2.0, 1.0}, {1, 1, -1.0, 0.0}, {1, 0, 0.5, 1.0}, {0, 0, 0.5, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
    d.Vec4("g_params", c.x, c.y, c.z, 0);
    // The second texture coordinate runs mirrored in u, to tell the two apart.
    d.Draw({EffectDraw::Quad("position", 0.5f),
            EffectDraw::QuadUv("texcoord0"),
            {"texcoord1", 2, {1, 0, 0, 0, 1, 1, 0, 1}}});
    for (int y = 0; y < kFxSize; y += 3) {
      for (int x = 0; x < kFxSize; x += 3) {
        const int ib = x < kFxSize / 2 ? 0 : 1, im = x < kFxSize / 2 ? 1 : 0, j = y < kFxSize / 2 ? 0 : 1;
        const uint8_t* b = &back[static_cast<size_t>((j * 2 + ib) * 4)];
        const uint8_t* m = &main_image[static_cast<size_t>((j * 2 + im) * 4)];
        ExpectFxPixel(d.Read(x, y), FxMix(b[0], m[0], c.weight) / 255, FxMix(b[1], m[1], c.weight) / 255,
                      FxMix(b[2], m[2], c.weight) / 255, FxMix(b[3], m[3], c.weight) / 255);
      }
    }
  }
}

}  // namespace gl_test
}  // namespace vitrel

namespace vitrel {
namespace gl_test {

// --- heat-map grid -----------------------------------------------------------------------

// The triangles of a `columns` x `rows` grid as vertex numbers.
inline std::vector<float> FxGridTriangles(int columns, int rows) {
  std::vector<float> n;
  for (int j = 0; j + 1 < rows; ++j) {
    for (int i = 0; i + 1 < columns; ++i) {
      const float v = static_cast<float>(j * columns + i);
      const float c = static_cast<float>(columns);
      n.insert(n.end(), {v, v + 1, v + c, v + 1, v + c + 1, v + c});
    }
  }
  return n;
}

// The ramp of the heat map: the first stop from 1 on that reaches t mixes
// it with the one before by fade; none: the first step's colour.
inline FxRgb FxHeatRamp(const double stops[8][4], double t) {
  auto fade = [](double lo, double hi, double v) { return v < lo || v > hi ? 0.0 : (v - lo) / (hi - lo); };
  double f = fade(0, stops[0][3], t);
  FxRgb c = {FxMix(0, stops[0][0], f), FxMix(0, stops[0][1], f), FxMix(1, stops[0][2], f)};
  for (int i = 1; i < 8; ++i) {
    if (stops[i][3] >= t) {
      f = fade(stops[i - 1][3], stops[i][3], t);
      c = {FxMix(stops[i - 1][0], stops[i][0], f), FxMix(stops[i - 1][1], stops[i][1], f),
           FxMix(stops[i - 1][2], stops[i][2], f)};
      break;
    }
  }
  return c;
}

// A 3 x 2 grid over the box grown by the radius: the intensity (read in
// the vertex stage for the elevation, in the pixel stage for the colour)
// picks the ramp colour, 0 is discarded; the elevation follows the Bezier
// curve of the intensity, not the intensity itself.
inline void ExpectHeatMapGrid(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_HEATMAP), 0u);
  d.Mat4("g_mvpMatrix", kFxIdentity);
  const double stops[8][4] = {{1, 0, 0, 0.2},  {1, 1, 0, 0.5},  {0, 1, 0, 0.8},        {0, 1, 1, 0.9},
                              {1, 0, 1, 0.95}, {1, 1, 1, 0.97}, {0.5, 0.5, 0.5, 0.98}, {0.2, 0.2, 0.2, 0.99}};
  std::vector<float> gradient;
  for (const auto& s : stops) gradient.insert(gradient.end(), {float(s[0]), float(s[1]), float(s[2]), float(s[3])});
  d.Vec4Array("gradient", gradient);
  d.Vec2("slopeAlpha", 0.2, 0.9);
  d.Vec4("heightBezier", 0, 0, 1, 1);
  d.Vec4("params", 0, 0.1, 3, 2);
  d.Vec4("positionBox", -0.9, -0.9, 0.9, 0.9);
  const std::vector<float> grid = FxGridTriangles(3, 2);
  for (int byte : {0, 51, 26, 89, 166, 255}) {
    SCOPED_TRACE(byte);
    d.Texture("g_texSampler", 0, 1, 1, {0, 0, 0, static_cast<uint8_t>(byte)});
    d.Draw({{"mPositon", 1, grid}}, kFxRgba8, 0.25f, GL_TRIANGLES);
    if (byte == 0) {
      for (int y = 0; y < kFxSize; ++y) {
        for (int x = 0; x < kFxSize; ++x) EXPECT_TRUE(FxIsClear(d.Read(x, y)));
      }
      continue;
    }
    const double t = byte / 255.0;
    const FxRgb c = FxHeatRamp(stops, t);
    for (int y = 0; y < kFxSize; ++y) {
      for (int x = 0; x < kFxSize; ++x) ExpectFxPixel(d.Read(x, y), c.r, c.g, c.b, 0.2 + 0.7 * t);
    }
  }

  // Elevation into clip y (the matrix adds z to y) over a box of the lower
  // quarter: intensity 0.25 with height 2 rises by 2 (3 t^2 (1 - t) + t^3).
  const float z_up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  d.Mat4("g_mvpMatrix", z_up);
  d.Vec4("positionBox", -0.9, -0.9, 0.9, -0.6);
  d.Texture("g_texSampler", 0, 1, 1, {0, 0, 0, 64});
  const double t = 64 / 255.0, rise = 2 * (3 * t * t * (1 - t) + t * t * t);
  for (double height : {0.0, 2.0}) {
    SCOPED_TRACE(height);
    d.Vec4("params", height, 0.1, 3, 2);
    d.Draw({{"mPositon", 1, grid}}, kFxRgba8, 0.25f, GL_TRIANGLES);
    const double h = height == 0 ? 0 : rise;
    for (int y = 0; y < kFxSize; ++y) {
      const double cy = FxCentre(y);
      EXPECT_EQ(!FxIsClear(d.Read(3, y)), cy > -1 + h && cy < -0.5 + h) << "row " << y;
    }
  }
}

// --- terrain relief ----------------------------------------------------------------------

// The palette of the terrain: the shared block at level 3, the plain array
// at level 2.
inline void FxSetPalette(EffectDraw& d, const std::vector<float>& colors) {
  if (d.level() == 3) {
    d.UniformBlock("ColorPaletteBlock", colors);
  } else {
    d.Vec4Array("g_colorPalette", colors);
  }
}

inline double FxTerrainAmbient(const double r[3]) {
  const double x = r[0], y = r[1], z = r[2];
  return 0.282095 * -1.44119819 + 0.488603 * y * -0.45205417 + 0.488603 * z * 2.65969994 + 0.488603 * x * 0.30191855 +
         1.092548 * x * y * 0.00658159 + 1.092548 * y * z * 0.33198596 + (0.946176 * z * z - 0.315392) * -0.78831863 +
         1.092548 * x * z * -0.18915172 + 0.546274 * (x * x - y * y) * 0.03142224;
}

// The lit land colour of a plane whose position changes by `dx` and `dy`
// from pixel to pixel (window x and y), as the pixel stage computes it.
inline FxRgb FxTerrainLand(const double dx[3], const double dy[3], const double diff_scale[4], double v,
                           double normal_scale, const double light[3], const double intensity[3],
                           const double palette[3]) {
  const double k[3] = {diff_scale[0], diff_scale[0], diff_scale[1]};
  const double a[3] = {dx[0] * k[0], dx[1] * k[1], dx[2] * k[2]};
  const double b[3] = {dy[0] * k[0], dy[1] * k[1], dy[2] * k[2]};
  double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  double l = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (l < 1e-6) {
    n[0] = 0, n[1] = 0, n[2] = -1;
  } else {
    for (double& c : n) c /= l;
  }
  const double w = FxClamp(FxMix(diff_scale[2], diff_scale[3], v), 0, 1);
  double s[3] = {FxMix(0, -n[0], w), FxMix(0, -n[1], w), FxMix(1, -n[2], w)};
  l = sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  if (l < 1e-6) s[0] = 0, s[1] = 0, s[2] = 1, l = 1;
  const double f[3] = {s[0] / l, -s[1] / l, s[2] / l};
  const double lit[3] = {FxMix(0, f[0], normal_scale), FxMix(0, f[1], normal_scale), FxMix(1, f[2], normal_scale)};
  const double direct = std::max(lit[0] * light[0] + lit[1] * light[1] + lit[2] * light[2], 0.0);
  const double th = intensity[2];
  const double r[3] = {lit[0] * cos(th) - lit[1] * sin(th), lit[0] * sin(th) + lit[1] * cos(th), lit[2]};
  const double light_sum = direct * intensity[0] + FxTerrainAmbient(r) * intensity[1];
  auto gamma = [](double c) { return pow(std::max(c, 0.0), 0.4545); };
  return {gamma(light_sum * palette[0]), gamma(light_sum * palette[1]), gamma(light_sum * palette[2])};
}

// Land: the normal of a tilted plane from the position's derivatives, lit
// by the light and the fixed ambient; a flat area (the map's y running
// down the screen) lit by the light's z; relief strength 0 lit as flat.
// The class is the class texel's red x 255 to the nearest integer, clamped
// to 15.
inline void ExpectTerrainLand(EffectDraw& d) {
  if (d.Use(renderer_tech::TECH_DEM_LIGHT_DDXY) == 0) {
    ASSERT_FALSE(d.level() == 3 || d.HasExtension("GL_OES_standard_derivatives"));
    return;
  }
  std::vector<float> palette;
  for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {0.05f * i, 0.9f - 0.05f * i, 0.5f, 1.0f});
  FxSetPalette(d, palette);
  const double light[3] = {0.3, 0.4, 0.866}, intensity[3] = {0.8, 0.5, 0.4};
  d.Vec4("g_lightDir", light[0], light[1], light[2], 0);
  d.Vec4("g_lightIntensity", intensity[0], intensity[1], intensity[2], 0);
  d.Int("g_oceanSubKey", 7);
  const float y_down[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const struct {
    const char* what;
    double slope_x, slope_y;
    bool flip;
    double normal_scale, diff_scale[4];
    int class_byte;
  } cases[] = {
      {"tilted plane", 0.5, -0.3, false, 1.0, {1, 1, 1, 1}, 3},
      {"tilted plane, derivative scales", 0.6, 0.3, false, 1.0, {2, 0.5, 1, 1}, 3},
      {"flat area, y down the screen", 0.0, 0.0, true, 1.0, {1, 1, 1, 1}, 5},
      {"relief strength 0", 0.7, 0.2, false, 0.0, {1, 1, 1, 1}, 3},
      {"relief weight along v", 0.5, -0.3, false, 1.0, {1, 1, 0, 1}, 3},
      {"class above 15 clamps", 0.5, -0.3, false, 1.0, {1, 1, 1, 1}, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d.Mat4("g_mvpMatrix", c.flip ? y_down : kFxIdentity);
    d.Float("g_normalScale", c.normal_scale);
    d.Vec4("g_posDiffScale", c.diff_scale[0], c.diff_scale[1], c.diff_scale[2], c.diff_scale[3]);
    d.Texture("g_texSampler", 0, 1, 1, {static_cast<uint8_t>(c.class_byte), 0, 0, 255});
    std::vector<float> position;
    for (int i = 0; i < 4; ++i) {
      const float x = i % 2 == 0 ? -1.0f : 1.0f, y = i < 2 ? -1.0f : 1.0f;
      position.insert(position.end(), {x, y, static_cast<float>(c.slope_x * x + c.slope_y * y)});
    }
    d.Draw({{"position", 3, position}, EffectDraw::QuadUv("uv")});
    const double step = 2.0 / kFxSize, sy = c.flip ? -step : step;
    const double dx[3] = {step, 0, c.slope_x * step}, dy[3] = {0, sy, c.slope_y * sy};
    const int cls = std::min(15, c.class_byte);
    const double color[3] = {palette[cls * 4], palette[cls * 4 + 1], palette[cls * 4 + 2]};
    for (int y = 0; y < kFxSize; y += 3) {
      for (int x = 0; x < kFxSize; x += 3) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const double v = FxTexel(c.flip ? kFxSize - 1 - y : y);
        const FxRgb out = FxTerrainLand(dx, dy, c.diff_scale, v, c.normal_scale, light, intensity, color);
        ExpectFxPixel(d.Read(x, y), out.r, out.g, out.b, 1.0);
      }
    }
    if (c.flip) {
      const double direct = light[2] * intensity[0];
      const double up[3] = {0, 0, 1};
      const double lit = direct + FxTerrainAmbient(up) * intensity[1];
      ExpectFxPixel(d.Read(4, 4), pow(lit * color[0], 0.4545), pow(lit * color[1], 0.4545), pow(lit * color[2], 0.4545),
                    1);
    }
  }
}

// Water by the band of its depth: up to A.y (inclusive) the first band,
// then the second and third; equal band heights give a hard step.
inline void ExpectTerrainWaterBands(EffectDraw& d) {
  if (d.Use(renderer_tech::TECH_DEM_LIGHT_DDXY) == 0) {
    ASSERT_FALSE(d.level() == 3 || d.HasExtension("GL_OES_standard_derivatives"));
    return;
  }
  std::vector<float> palette(64, 1.0f);
  FxSetPalette(d, palette);
  d.Mat4("g_mvpMatrix", kFxIdentity);
  d.Vec4("g_posDiffScale", 1, 1, 1, 1);
  d.Int("g_oceanSubKey", 7);
  d.Texture("g_texSampler", 0, 1, 1, {7, 0, 0, 255});
  const double colors[4][3] = {{0.1, 0.2, 0.3}, {0.2, 0.4, 0.6}, {0.5, 0.6, 0.2}, {0.9, 0.1, 0.4}};
  d.Vec4("g_oceanColor0", colors[0][0], colors[0][1], colors[0][2], 1);
  d.Vec4("g_oceanColor1", colors[1][0], colors[1][1], colors[1][2], 1);
  d.Vec4("g_oceanColor2", colors[2][0], colors[2][1], colors[2][2], 1);
  d.Vec4("g_oceanColor3", colors[3][0], colors[3][1], colors[3][2], 1);
  const struct {
    double a[4], z;
  } cases[] = {{{-0.5, 0, 0.3, 0.8}, -0.25}, {{-0.5, 0, 0.3, 0.8}, 0.0},  {{-0.5, 0, 0.3, 0.8}, 0.15},
               {{-0.5, 0, 0.3, 0.8}, 0.6},   {{-0.5, 0, 0.3, 0.8}, 0.95}, {{0.2, 0.2, 0.2, 0.2}, 0.2},
               {{0.2, 0.2, 0.2, 0.2}, 0.1},  {{0.2, 0.2, 0.2, 0.2}, 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "z " << c.z << " A.x " << c.a[0]);
    d.Vec4("g_oceanAtitude", c.a[0], c.a[1], c.a[2], c.a[3]);
    d.Draw({EffectDraw::Quad("position", static_cast<float>(c.z)), EffectDraw::QuadUv("uv")});
    int band = c.z <= c.a[1] ? 0 : c.z <= c.a[2] ? 1 : 2;
    const double span = std::max(fabs(c.a[band + 1] - c.a[band]), 1e-6);
    const double f = FxClamp(fabs(c.z - c.a[band]) / span, 0, 1);
    double out[3];
    for (int k = 0; k < 3; ++k) out[k] = pow(FxMix(colors[band][k], colors[band + 1][k], f), 0.4545);
    ExpectFxPixel(d.Centre(), out[0], out[1], out[2], 1.0);
  }
}

}  // namespace gl_test
}  // namespace vitrel
