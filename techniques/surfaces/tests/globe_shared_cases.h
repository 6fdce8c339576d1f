// Scenarios of the globe, halo and star techniques that run at both
// language levels (the level-3 globe tests and the level-2 program): the
// two dialects write the night-light strength differently (a division by
// 0.41 against a product), and every stage has its own ES 1.00 text. Each
// checks the read-back RGBA8 pixels against the stage formula computed
// here.
#pragma once

#include <math.h>

#include <algorithm>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/tests/effect_draw_fixture.h"

namespace vitrel {
namespace gl_test {

inline double GeClamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

// --- globe --------------------------------------------------------------------------------

// City-light weight for the cosine between the sun and the normal.
inline double GeNightWeight(double cos_ln) { return GeClamp(pow(std::max(-cos_ln + 0.1, 0.0), 1.82) * 10, 0, 1); }
// City-light strength for the day-and-night strength s.
inline double GeNightStrength(double s) { return GeClamp((s - 0.6) / 0.41, 0, 1); }
// One channel of the globe's colour.
inline double GeGlobeChannel(double day, double night, double cos_ln, double s) {
  const double lit = day * GeClamp(std::max(cos_ln, 0.0) * 1.4 + 0.15, 0, 1);
  const double lights = night * GeNightWeight(cos_ln) * GeNightStrength(s);
  return day * (1 - s) + (lit + lights) * s;
}

// A local matrix (column-major) that sends every position to `n`, so the
// whole draw has the normal normalize(n).
inline std::vector<float> GeConstantNormalMatrix(double nx, double ny, double nz) {
  return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz),
          1};
}

// Day texel against lit side, night side and terminator for strengths 0 to
// 1, the city lights only beyond the terminator and only above 0.6, alpha
// g_material.w.
inline void ExpectGlobeDayAndNight(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_EARTH_TERRAIN), 0u);
  d.Mat4("g_mvpMatrix", kFxIdentity);
  d.Mat4("g_texcoordTransform0", kFxIdentity);
  d.Vec4("g_material", 0.3, 0.3, 0.3, 0.8);
  const double day[3] = {200 / 255.0, 120 / 255.0, 60 / 255.0};
  const double night[3] = {250 / 255.0, 230 / 255.0, 90 / 255.0};
  d.Texture("dayTexSampler", 0, 1, 1, {200, 120, 60, 255});
  d.Texture("nightLightSampler", 1, 1, 1, {250, 230, 90, 255});
  ASSERT_NO_FATAL_FAILURE(d.Attrib("texcoord", 0.5, 0.5));
  const double n[3] = {0.0, 0.6, 0.8};
  const struct {
    const char* what;
    double cos_ln, s;
  } cases[] = {
      {"s 0, sun overhead: plain day", 1.0, 0.0},
      {"s 0, far side: plain day", -1.0, 0.0},
      {"s 0, terminator: plain day", 0.0, 0.0},
      {"s 1, sun overhead: day x 1", 1.0, 1.0},
      {"s 1, far side: 0.15 day + lights x 0.9756", -1.0, 1.0},
      {"s 1, terminator: 0.15 day + lights x 0.151 x 0.9756", 0.0, 1.0},
      {"s 1, lit side: no lights", 0.5, 1.0},
      {"s 0.6, far side: no lights", -1.0, 0.6},
      {"s 0.8, far side: half strength lights", -1.0, 0.8},
      {"s 0.5, slanted sun", 0.3, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A sun direction at angle acos(cos_ln) from the normal, in the plane of
    // the normal and x.
    const double sin_ln = sqrt(std::max(0.0, 1 - c.cos_ln * c.cos_ln));
    const double l[3] = {sin_ln, c.cos_ln * n[1], c.cos_ln * n[2]};
    const std::vector<float> local = GeConstantNormalMatrix(n[0] * 3, n[1] * 3, n[2] * 3);
    d.Mat4("g_localMatrix", local.data());
    d.Vec4("g_lightDir", l[0], l[1], l[2], c.s);
    d.Draw({EffectDraw::Quad("position")});
    ExpectFxPixel(d.Centre(), GeGlobeChannel(day[0], night[0], c.cos_ln, c.s),
                  GeGlobeChannel(day[1], night[1], c.cos_ln, c.s), GeGlobeChannel(day[2], night[2], c.cos_ln, c.s),
                  0.8);
    ExpectFxPixel(d.Read(0, 0), GeGlobeChannel(day[0], night[0], c.cos_ln, c.s),
                  GeGlobeChannel(day[1], night[1], c.cos_ln, c.s), GeGlobeChannel(day[2], night[2], c.cos_ln, c.s),
                  0.8);
  }
}

// The texture coordinate goes through g_texcoordTransform0 (column 3
// shifts it), and the position's w is not read: a quad streamed with w 0
// still covers the target.
inline void ExpectGlobeTexcoordTransform(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_EARTH_TERRAIN), 0u);
  d.Mat4("g_mvpMatrix", kFxIdentity);
  d.Mat4("g_localMatrix", kFxIdentity);
  d.Vec4("g_material", 0, 0, 0, 1);
  d.Vec4("g_lightDir", 0, 0, 1, 0);
  // Left column red and blue, right column green and white (rows from the
  // bottom); repeated, so that a shifted half reads the other column.
  d.Texture("dayTexSampler", 0, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}, false,
            true);
  d.Texture("nightLightSampler", 1, 1, 1, {0, 0, 0, 255});
  const FxStream quad{"position", 4, {-1, -1, 0, 0, 1, -1, 0, 7, -1, 1, 0, 0, 1, 1, 0, 7}};
  const struct {
    const char* what;
    float shift_u, shift_v;
    double left_bottom[3], right_top[3];
  } cases[] = {
      {"no shift", 0.0f, 0.0f, {1, 0, 0}, {1, 1, 1}},
      {"half a texture to the right", 0.5f, 0.0f, {0, 1, 0}, {0, 0, 1}},
      {"half a texture up and to the right", 0.5f, 0.5f, {1, 1, 1}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c.shift_u, c.shift_v, 0, 1};
    d.Mat4("g_texcoordTransform0", transform);
    d.Draw({quad, EffectDraw::QuadUv("texcoord")});
    const double* lb = c.left_bottom;
    const double* rt = c.right_top;
    ExpectFxPixel(d.Read(1, 1), lb[0], lb[1], lb[2], 1);
    ExpectFxPixel(d.Read(kFxSize - 2, kFxSize - 2), rt[0], rt[1], rt[2], 1);
  }
}

// --- halo ----------------------------------------------------------------------------------

// The halo's light factor at texture coordinate (u, v) for the sun (lx,
// ly): the cosine against the flipped offset from the centre, the sun's
// own direction at the centre.
inline double GeHaloOcclusion(double u, double v, double lx, double ly) {
  double qx = 1 - u - 0.5, qy = 1 - v - 0.5;
  double len = sqrt(qx * qx + qy * qy);
  if (len == 0) {
    qx = lx;
    qy = ly;
    len = sqrt(qx * qx + qy * qy);
    if (len == 0) return 0;
  }
  return (qx * lx + qy * ly) / len;
}

// Texel x occlusion x 1.4 (black where the offset points away from the
// sun), alpha texel x 1.2; the quad scaled by g_Radius.x alone.
inline void ExpectHaloOcclusion(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_EARTH_ATMOSPHERE), 0u);
  d.Mat4("g_mvpMatrix", kFxIdentity);
  const double t[4] = {150 / 255.0, 100 / 255.0, 50 / 255.0, 100 / 255.0};
  d.Texture("diffuseSampler", 0, 1, 1, {150, 100, 50, 100});
  const struct {
    double l[3];
    double radius;
  } cases[] = {
      {{0.6, 0.8, 0.0}, 1.0},
      {{-1.0, 0.0, 0.0}, 1.0},
      {{0.3, 0.0, 0.954}, 1.0},
      {{0.0, -0.8, 0.6}, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sun " << c.l[0] << ", " << c.l[1] << ", " << c.l[2] << " radius " << c.radius);
    d.Vec4("g_lightDir", c.l[0], c.l[1], c.l[2], 0);
    d.Vec4("g_Radius", c.radius, 3, 3, 3);
    d.Draw({EffectDraw::Quad("position"), EffectDraw::QuadUv("texcoord")});
    const int first = static_cast<int>(lround(kFxSize * (1 - c.radius) / 2));
    const int last = kFxSize - 1 - first;
    for (int y = 0; y < kFxSize; ++y) {
      for (int x = 0; x < kFxSize; ++x) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        if (x < first || x > last || y < first || y > last) {
          EXPECT_TRUE(FxIsClear(d.Read(x, y)));
          continue;
        }
        const double span = last - first + 1;
        const double u = (x - first + 0.5) / span, v = (y - first + 0.5) / span;
        const double o = GeHaloOcclusion(u, v, c.l[0], c.l[1]);
        ExpectFxPixel(d.Read(x, y), t[0] * o * 1.4, t[1] * o * 1.4, t[2] * o * 1.4, t[3] * 1.2);
      }
    }
  }
}

// The exact centre of the quad has no offset: it takes the sun's direction
// in the quad plane (the fully lit value), or none at all (0) when the sun
// lies along the quad's normal.
inline void ExpectHaloCentre(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_EARTH_ATMOSPHERE), 0u);
  d.Mat4("g_mvpMatrix", kFxIdentity);
  d.Vec4("g_Radius", 1, 1, 1, 1);
  d.Texture("diffuseSampler", 0, 1, 1, {150, 100, 50, 100});
  ASSERT_NO_FATAL_FAILURE(d.Attrib("texcoord", 0.5, 0.5));
  const struct {
    double l[3];
    double occlusion;
  } cases[] = {
      {{0.6, 0.8, 0.0}, 1.0},
      {{0.3, 0.4, 0.866}, 0.5},
      {{0.0, 0.0, 1.0}, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sun " << c.l[0] << ", " << c.l[1] << ", " << c.l[2]);
    d.Vec4("g_lightDir", c.l[0], c.l[1], c.l[2], 0);
    d.Draw({EffectDraw::Quad("position")});
    const double k = c.occlusion * 1.4;
    ExpectFxPixel(d.Centre(), 150 / 255.0 * k, 100 / 255.0 * k, 50 / 255.0 * k, 100 / 255.0 * 1.2);
  }
}

// --- stars ---------------------------------------------------------------------------------

// The star colour channel at (x, y) of the quad for the exponent and the
// background channel.
inline double GeStarChannel(double x, double y, double exponent, double background) {
  const double lx = x > 0 ? 1 - 2 * x : 1 + 2 * x;
  const double ly = y > 0 ? 1 - 2 * y : 1 + 2 * y;
  const double r = sqrt(x * x + y * y);
  const double glow = r > 0 ? 0.05 * pow(0.3 / r, exponent) : (exponent > 0 ? 1e4 : (exponent == 0 ? 0.05 : 0));
  return GeClamp(glow * lx * ly + background, 0, 1);
}

// Glow 0.05 (0.3 / r)^w tapered by the distance to the border, plus the
// background, alpha 1; the exponent comes from the position's w.
inline void ExpectStarGlow(EffectDraw& d) {
  ASSERT_NE(d.Use(renderer_tech::TECH_EARTH_STARS), 0u);
  d.Mat4("g_mvpMatrix", kFxIdentity);
  const double bg[3] = {0.1, 0.05, 0.0};
  d.Vec4("backGroudColor", bg[0], bg[1], bg[2], 0.2);
  const FxStream uv{"texCoord", 2, {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}};
  for (float exponent : {0.0f, 1.5f, 3.0f}) {
    SCOPED_TRACE(testing::Message() << "exponent " << exponent);
    const FxStream quad{
        "position", 4, {-1, -1, 0, exponent, 1, -1, 0, exponent, -1, 1, 0, exponent, 1, 1, 0, exponent}};
    d.Draw({quad, uv});
    for (int y = 0; y < kFxSize; ++y) {
      for (int x = 0; x < kFxSize; ++x) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const double sx = FxTexel(x) - 0.5, sy = FxTexel(y) - 0.5;
        ExpectFxPixel(d.Read(x, y), GeStarChannel(sx, sy, exponent, bg[0]), GeStarChannel(sx, sy, exponent, bg[1]),
                      GeStarChannel(sx, sy, exponent, bg[2]), 1.0);
      }
    }
  }
  // The exact centre: white for a positive exponent, 0.05 for 0, the
  // background alone for a negative one.
  ASSERT_NO_FATAL_FAILURE(d.Attrib("texCoord", 0, 0));
  const struct {
    float exponent;
    double glow;
  } centre[] = {{2.0f, 1.0}, {0.0f, 0.05}, {-1.0f, 0.0}};
  for (const auto& c : centre) {
    SCOPED_TRACE(testing::Message() << "centre, exponent " << c.exponent);
    d.Draw({FxStream{
        "position", 4, {-1, -1, 0, c.exponent, 1, -1, 0, c.exponent, -1, 1, 0, c.exponent, 1, 1, 0, c.exponent}}});
    ExpectFxPixel(d.Centre(), c.glow + bg[0], c.glow + bg[1], c.glow + bg[2], 1.0);
  }
}

}  // namespace gl_test
}  // namespace vitrel
