// The analytic, cube-map and panorama skies, the water surface and the
// panorama cross-fade drawn on a headless OpenGL ES 3 context and read
// back against the stage formulas computed here.
#include <math.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/tests/effect_draw_fixture.h"
#include "techniques/tests/effect_shared_cases.h"

namespace vitrel {
namespace {

using gl_test::EffectDraw;
using gl_test::EffectDrawSuite;
using gl_test::ExpectFxPixel;
using gl_test::FxCentre;
using gl_test::kFxSize;

class SkyWaterGlTest : public EffectDrawSuite<3> {};

// Face colours of the test cube maps (+x, -x, +y, -y, +z, -z).
const uint8_t kSwFaces[6][4] = {{200, 20, 20, 255},  {20, 200, 20, 255},  {20, 20, 200, 255},
                                {200, 200, 20, 255}, {20, 200, 200, 255}, {200, 20, 200, 255}};
const uint8_t kSwFacesDim[6][4] = {{30, 60, 90, 255},  {90, 30, 60, 255},  {60, 90, 30, 255},
                                   {40, 40, 100, 255}, {100, 40, 40, 255}, {40, 100, 40, 255}};

// The face a cube look-up in direction `d` reads; -1 when two axes are
// within 1e-3 (the texel there depends on rounding).
int SwFace(const double d[3]) {
  const double a[3] = {fabs(d[0]), fabs(d[1]), fabs(d[2])};
  const int major = a[0] >= a[1] && a[0] >= a[2] ? 0 : (a[1] >= a[2] ? 1 : 2);
  for (int k = 0; k < 3; ++k) {
    if (k != major && a[major] - a[k] < 1e-3) return -1;
  }
  return major * 2 + (d[major] < 0 ? 1 : 0);
}

TEST_F(SkyWaterGlTest, AnalyticSkyAboveTheHorizon) { gl_test::ExpectAnalyticSky(d()); }

TEST_F(SkyWaterGlTest, PanoramaSkyLooksUpItsDirection) { gl_test::ExpectPanoramaSky(d()); }

TEST_F(SkyWaterGlTest, PanoramaBlendChoosesAndMixes) { gl_test::ExpectPanoramaBlend(d()); }

// The direction turned about z by time x 0.007 pi x speed, x negated, read
// with y and z swapped; the second map mixed in by the fade; alpha
// g_SkyColor.w.
TEST_F(SkyWaterGlTest, SkyBoxTurnsAndCrossFades) {
  ASSERT_NE(d().Use(renderer_tech::TECH_SKY_BOX), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  d().CubeTexture("g_texSampler", 0, kSwFaces);
  d().CubeTexture("g_texSampler2", 1, kSwFacesDim);
  d().Vec4("g_SkyColor", 0.1, 0.1, 0.1, 0.7);
  for (double angle : {0.0, 1.0, 2.5}) {
    for (double fade : {0.0, 0.25, 1.0}) {
      SCOPED_TRACE(testing::Message() << "angle " << angle << " fade " << fade);
      d().Vec4("g_heigtUVSpeed", 9, 9, 9, 2.0);
      d().Vec4("g_timeAndFade", angle / (0.007 * 3.1415926 * 2.0), fade, 0, 0);
      d().DrawQuad("position", 0.5f);
      for (int y = 0; y < kFxSize; ++y) {
        for (int x = 0; x < kFxSize; ++x) {
          double p[3] = {FxCentre(x), FxCentre(y), 0.5};
          const double l = sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
          for (double& c : p) c /= l;
          const double t[3] = {cos(angle) * p[0] - sin(angle) * p[1], sin(angle) * p[0] + cos(angle) * p[1], p[2]};
          const double dir[3] = {-t[0], t[2], t[1]};
          const int face = SwFace(dir);
          if (face < 0) continue;
          SCOPED_TRACE(testing::Message() << x << ", " << y << " face " << face);
          const uint8_t* a = kSwFaces[face];
          const uint8_t* b = kSwFacesDim[face];
          ExpectFxPixel(d().Read(x, y), gl_test::FxMix(a[0], b[0], fade) / 255, gl_test::FxMix(a[1], b[1], fade) / 255,
                        gl_test::FxMix(a[2], b[2], fade) / 255, 0.7);
        }
      }
    }
  }
}

// The water surface with constant normal maps: glint about the half vector
// of the sun and the view, ambient base^2.2, the sky reflected about the
// normal whose xy is scaled by g_specularGlossAndshininess.z (0: about
// (0, 0, 1) whatever the maps hold), turned by the time; gamma 0.4545.
TEST_F(SkyWaterGlTest, OceanGlintAmbientAndSkyReflection) {
  ASSERT_NE(d().Use(renderer_tech::TECH_OCEAN), 0u);
  d().Mat4("g_mvpMatrix", gl_test::kFxIdentity);
  const uint8_t map1[4] = {210, 128, 220, 255}, map2[4] = {90, 170, 230, 255};
  d().Texture("g_texSampler", 0, 1, 1, {map1[0], map1[1], map1[2], map1[3]}, false, true);
  d().Texture("g_texSampler2", 1, 1, 1, {map2[0], map2[1], map2[2], map2[3]}, false, true);
  d().CubeTexture("g_texSampler3", 2, kSwFacesDim);
  const double camera[3] = {30, 2, 10};
  const double p1[4] = {1, 2, 0.5, 0.8}, p2[4] = {2, 3, 1.0, 1.5};
  d().Vec4("g_cameraPos", camera[0], camera[1], camera[2], 1);
  d().Vec4("g_firstNormalSpeedScaleRotateIntisity", p1[0], p1[1], p1[2], p1[3]);
  d().Vec4("g_secondNormalSpeedScaleRotateIntisity", p2[0], p2[1], p2[2], p2[3]);
  d().Vec4("g_waterSpecularColor", 0.9, 0.8, 0.6, 1);
  auto normal_of = [](const uint8_t t[4], double intensity, double n[3]) {
    double m[3] = {t[0] / 255.0 * 2 - 1, t[1] / 255.0 * 2 - 1, t[2] / 255.0 * 2 - 1};
    double l = sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    for (double& c : m) c /= l;
    m[0] *= intensity;
    m[1] *= intensity;
    l = sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    for (int k = 0; k < 3; ++k) n[k] = m[k] / l;
  };
  const struct {
    const char* what;
    double base[4], gloss[4], time, sun[2];
  } cases[] = {
      {"normal strength 0: reflection about (0, 0, 1)", {0, 0, 0, 0.9}, {0, 8, 0, 1}, 0, {30, 40}},
      {"glint, ambient and a turned reflection", {0.3, 0.4, 0.5, 0.6}, {0.7, 16, 1, 0.8}, 60, {20, 250}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d().Vec4("g_waterBaseColor", c.base[0], c.base[1], c.base[2], c.base[3]);
    d().Vec4("g_specularGlossAndshininess", c.gloss[0], c.gloss[1], c.gloss[2], c.gloss[3]);
    d().Vec4("g_timeSunDir", c.time, c.sun[0], c.sun[1], 0);
    d().DrawQuad("position");
    double n1[3], n2[3], n[3];
    normal_of(map1, p1[3], n1);
    normal_of(map2, p2[3], n2);
    double l = 0;
    for (int k = 0; k < 3; ++k) l += (n1[k] + n2[k]) * (n1[k] + n2[k]);
    for (int k = 0; k < 3; ++k) n[k] = (n1[k] + n2[k]) / sqrt(l);
    const double pi = 3.1415926, alt = c.sun[0] * pi / 180, north = c.sun[1] * pi / 180;
    const double sun[3] = {cos(alt) * sin(north), cos(alt) * cos(north), sin(alt)};
    int checked = 0;
    for (int y = 0; y < kFxSize; ++y) {
      for (int x = 0; x < kFxSize; ++x) {
        const double pos[3] = {FxCentre(x), FxCentre(y), 0};
        double v[3] = {camera[0] - pos[0], camera[1] - pos[1], camera[2] - pos[2]};
        l = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (double& e : v) e /= l;
        double h[3] = {sun[0] + v[0], sun[1] + v[1], sun[2] + v[2]};
        l = sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        const double nh = std::max(0.0, (h[0] * n[0] + h[1] * n[1] + h[2] * n[2]) / l);
        const double spec = c.gloss[0] * pow(nh, c.gloss[1]);
        double n2s[3] = {n[0] * c.gloss[2], n[1] * c.gloss[2], n[2]};
        l = sqrt(n2s[0] * n2s[0] + n2s[1] * n2s[1] + n2s[2] * n2s[2]);
        for (double& e : n2s) e /= l;
        const double iv = -(v[0] * n2s[0] + v[1] * n2s[1] + v[2] * n2s[2]);
        double r[3];
        for (int k = 0; k < 3; ++k) r[k] = -v[k] - 2 * iv * n2s[k];
        const double a = -c.time * 0.007 * pi;
        const double rt[3] = {cos(a) * r[0] - sin(a) * r[1], sin(a) * r[0] + cos(a) * r[1], r[2]};
        const double dir[3] = {rt[0], rt[2], rt[1]};
        const int face = SwFace(dir);
        if (face < 0) continue;
        if (c.gloss[2] == 0) {
          EXPECT_EQ(face, 1);  // about (0, 0, 1): -x, towards the side away from the camera
        }
        SCOPED_TRACE(testing::Message() << x << ", " << y << " face " << face);
        ++checked;
        const double spec_color[3] = {0.9, 0.8, 0.6};
        double out[3];
        for (int k = 0; k < 3; ++k) {
          const double sum = spec * spec_color[k] + pow(c.base[k], 2.2) + kSwFacesDim[face][k] / 255.0 * c.gloss[3];
          out[k] = pow(sum, 0.4545);
        }
        ExpectFxPixel(d().Read(x, y), out[0], out[1], out[2], c.base[3]);
      }
    }
    EXPECT_GT(checked, 32);
  }
}

}  // namespace
}  // namespace vitrel
