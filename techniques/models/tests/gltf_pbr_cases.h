// Scenarios of the self-contained skinned glTF technique that run at both
// language levels (techniques/models/tests/tech_gltf_pbr_gl_test.cpp at level 3,
// tech_gltf_pbr_es2_test.cpp at level 2): the unlit switch, emission and
// custom light, the alpha modes, the debug views, point-light range and
// spot cone, image-based light (level 2 reads the specular environment
// without the roughness level of detail when the device lacks
// GL_EXT_shader_texture_lod), skinning, the tangent frame and a mirror lit
// head-on.
//
// Every case draws the full quad at z = 0 with the view-projection at the
// identity (clip space = world space) and the eye at (0, 0, 10); the centre
// pixel of the 8 x 8 target is the world point (0.125, 0.125, 0). The
// expected colours come from the stage formulas computed here.
#pragma once

#include <GLES3/gl3.h>
#include <math.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "techniques/tests/effect_draw_fixture.h"

namespace vitrel {
namespace gl_test {

using PbrV3 = std::array<double, 3>;

inline constexpr double kPbrPi = 3.141592653589793;
inline const PbrV3 kPbrEye = {0, 0, 10};
inline const PbrV3 kPbrCentre = {0.125, 0.125, 0};

inline PbrV3 PbrSub(const PbrV3& a, const PbrV3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline PbrV3 PbrAdd(const PbrV3& a, const PbrV3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline double PbrDot(const PbrV3& a, const PbrV3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double PbrLength(const PbrV3& a) { return sqrt(PbrDot(a, a)); }
inline PbrV3 PbrNormalize(const PbrV3& a) {
  const double l = PbrLength(a);
  return {a[0] / l, a[1] / l, a[2] / l};
}
inline double PbrClamp01(double v) { return std::min(1.0, std::max(0.0, v)); }
inline double PbrEncode(double c) { return pow(c, 1.0 / 2.2); }
// The tone curve of the colour output, then the 1/2.2 encoding.
inline double PbrTone(double c, double exposure = 1.0) {
  const double x = c * exposure;
  return PbrEncode(PbrClamp01(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14)));
}

// One punctual light as the records hold it.
struct PbrLight {
  int type;  // 0 directional, 1 point, 2 spot
  PbrV3 direction;
  double range;
  PbrV3 color;
  double intensity;
  PbrV3 position;
  double inner, outer;  // cone cosines
};

// The 12 vec4 of u_Lights for up to three lights.
inline std::vector<float> PbrLightRecords(const std::vector<PbrLight>& lights) {
  std::vector<float> records(48, 0.0f);
  for (size_t i = 0; i < lights.size() && i < 3; ++i) {
    const PbrLight& l = lights[i];
    const double v[16] = {l.direction[0],
                          l.direction[1],
                          l.direction[2],
                          l.range,
                          l.color[0],
                          l.color[1],
                          l.color[2],
                          l.intensity,
                          l.position[0],
                          l.position[1],
                          l.position[2],
                          l.inner,
                          l.outer,
                          static_cast<double>(l.type),
                          0,
                          0};
    for (int k = 0; k < 16; ++k) records[i * 16 + k] = static_cast<float>(v[k]);
  }
  return records;
}

// The spot factor of a light for the direction -d (from the light to the
// point).
inline double PbrSpot(const PbrLight& light, const PbrV3& d) {
  if (light.type != 2) return 1.0;
  const double c = PbrDot(PbrNormalize(light.direction), PbrNormalize({-d[0], -d[1], -d[2]}));
  if (c <= light.outer) return 0.0;
  if (c >= light.inner) return 1.0;
  const double t = (c - light.outer) / (light.inner - light.outer);
  return t * t * (3 - 2 * t);
}

// The punctual lights' diffuse plus specular at world point `p` with
// normal `n`, seen from `eye`, for a linear base colour, metallic and
// roughness.
inline PbrV3 PbrPunctual(const PbrV3& p, const PbrV3& n, const PbrV3& base, double metallic, double roughness,
                         const std::vector<PbrLight>& lights, const PbrV3& eye = kPbrEye) {
  const PbrV3 v = PbrNormalize(PbrSub(eye, p));
  PbrV3 c, f0;
  for (int k = 0; k < 3; ++k) {
    c[k] = base[k] * (1 - metallic);
    f0[k] = 0.04 * (1 - metallic) + base[k] * metallic;
  }
  const double pr = PbrClamp01(roughness);
  const double a2 = pr * pr * pr * pr;
  const double NdotV = PbrClamp01(PbrDot(n, v));
  PbrV3 out = {0, 0, 0};
  for (const PbrLight& light : lights) {
    const PbrV3 d = light.type == 0 ? PbrV3{-light.direction[0], -light.direction[1], -light.direction[2]}
                                    : PbrSub(light.position, p);
    const PbrV3 l = PbrNormalize(d);
    const PbrV3 h = PbrNormalize(PbrAdd(l, v));
    const double NdotL = PbrClamp01(PbrDot(n, l));
    const double NdotH = PbrClamp01(PbrDot(n, h));
    const double VdotH = PbrClamp01(PbrDot(v, h));
    if (!(NdotL > 0 || NdotV > 0)) continue;
    double attenuation = 1.0;
    if (light.type != 0) {
      const double r = PbrLength(d);
      attenuation =
          light.range <= 0 ? 1 / (r * r) : std::max(std::min(1 - pow(r / light.range, 4.0), 1.0), 0.0) / (r * r);
    }
    const double scale = attenuation * PbrSpot(light, d) * light.intensity;
    const double vd = NdotL * sqrt(NdotV * NdotV * (1 - a2) + a2) + NdotV * sqrt(NdotL * NdotL * (1 - a2) + a2);
    const double vis = vd > 0 ? 0.5 / vd : 0.0;
    const double dd = NdotH * NdotH * (a2 - 1) + 1;
    const double D = dd > 0 ? a2 / (kPbrPi * dd * dd) : 0.0;
    for (int k = 0; k < 3; ++k) {
      const double F = f0[k] + (1 - f0[k]) * pow(1 - VdotH, 5.0);
      const double I = scale * light.color[k];
      out[k] += I * NdotL * (1 - F) * c[k] / kPbrPi + I * NdotL * F * vis * D;
    }
  }
  return out;
}

// --- drawing -----------------------------------------------------------------------------

// u_MipCount, which a level-2 text without GL_EXT_shader_texture_lod does
// not read.
inline void PbrMipCount(EffectDraw& d, int count) {
  if (d.level() == 3 || glGetUniformLocation(d.program(), "u_MipCount") >= 0) d.Int("u_MipCount", count);
}

// The technique's program with a neutral frame: identity camera, model and
// palette, no push; no image-based light, no lights, no emission or custom
// light, occlusion strength 0, metallic 0, roughness 1, white base colour,
// opaque, exposure 1; every texture a white 1 x 1 (the cube maps black),
// each sampler on its own unit (0-8, in binding order). The mesh attributes
// are constants: normal +z, tangent +x (w 1), texture coordinates (0.25,
// 0.5) and (0.75, 0.5), one influence of bone 0. False without a program.
inline bool PbrUse(EffectDraw& d) {
  if (d.Use(renderer_tech::TECH_SKELETON_ANIM_PBR) == 0) return false;
  d.Mat4("u_ViewProjectionMatrix", kFxIdentity);
  d.Mat4("u_ModelMatrix", kFxIdentity);
  d.Float("g_normMulti", 0);
  std::vector<float> palette;
  for (int i = 0; i < 33; ++i) palette.insert(palette.end(), kFxIdentity, kFxIdentity + 16);
  glUniformMatrix4fv(d.Location("g_boneMatrix"), 33, GL_FALSE, palette.data());
  d.Attrib("a_normal", 0, 0, 1, 0);
  d.Attrib("a_tangent", 1, 0, 0, 1);
  d.Attrib("a_texcoord_0", 0.25, 0.5, 0, 0);
  d.Attrib("a_texcoord_1", 0.75, 0.5, 0, 0);
  d.Attrib("boneweight", 1, 0, 0, 0);
  d.Attrib("boneindex", 0, 0, 0, 0);

  const struct {
    const char* name;
    int value;
  } ints[] = {{"u_Debug", 0},
              {"u_MaterialUnlit", 0},
              {"u_AlphaMode", 0},
              {"u_UseIBL", 0},
              {"u_HasNormalMap", 0},
              {"u_NormalUVSet", 0},
              {"u_EmissiveUVSet", 0},
              {"u_OcclusionUVSet", 0},
              {"u_BaseColorUVSet", 0},
              {"u_MetallicRoughnessUVSet", -1},
              {"u_CustomLightUVSet", 0},
              {"u_LightsCount", 0}};
  for (const auto& i : ints) d.Int(i.name, i.value);
  PbrMipCount(d, 1);
  d.Float("u_AlphaCutoff", 0.5);
  d.Float("u_Exposure", 1);
  d.Mat4("u_EnvRotation", kFxIdentity);
  d.Float("u_NormalScale", 1);
  d.Vec4("u_EmissiveFactor", 0, 0, 0, 0);
  d.Float("u_OcclusionStrength", 0);
  d.Vec4("u_CustomLightFactor", 0, 0, 0, 0);
  d.Vec4Array("u_Lights", std::vector<float>(48, 0.0f));
  d.Float("u_MetallicFactor", 0);
  d.Float("u_RoughnessFactor", 1);
  d.Vec4("u_BaseColorFactor", 1, 1, 1, 1);
  d.Vec4("u_Camera", kPbrEye[0], kPbrEye[1], kPbrEye[2], 1);

  const uint8_t black[6][4] = {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255},
                               {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
  d.CubeTexture("u_LambertianEnvSampler", 0, black);
  d.CubeTexture("u_GGXEnvSampler", 1, black);
  const char* planar[] = {"u_GGXLUT",
                          "u_NormalSampler",
                          "u_EmissiveSampler",
                          "u_OcclusionSampler",
                          "u_BaseColorSampler",
                          "u_MetallicRoughnessSampler",
                          "u_CustomLightSampler"};
  for (int i = 0; i < 7; ++i) d.Texture(planar[i], 2 + i, 1, 1, {255, 255, 255, 255});
  return true;
}

// The full quad at z = 0, front facing (counter-clockwise) or back facing.
inline void PbrQuad(EffectDraw& d, bool back = false, FxTarget target = kFxRgba8) {
  if (back) {
    d.Draw({FxStream{"a_position", 3, {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0}}}, target);
  } else {
    d.Draw({EffectDraw::Quad("a_position")}, target);
  }
}

inline void PbrLights(EffectDraw& d, const std::vector<PbrLight>& lights) {
  d.Vec4Array("u_Lights", PbrLightRecords(lights));
  d.Int("u_LightsCount", static_cast<int>(lights.size()));
}

// A texel of a colour texture: linear already (converted on upload).
inline double PbrLinear(int byte) { return byte / 255.0; }

// --- scenarios -----------------------------------------------------------------------------

// The unlit switch writes the base colour factor times the texel as it is
// (no linearisation, no tone curve), without the alpha test even in mask
// mode; opaque mode still forces alpha 1. Zero or less is the lit path.
inline void ExpectPbrUnlit(EffectDraw& d) {
  ASSERT_TRUE(PbrUse(d));
  d.Texture("u_BaseColorSampler", 6, 1, 1, {200, 100, 50, 128});
  d.Vec4("u_BaseColorFactor", 0.5, 1.0, 0.8, 0.6);
  d.Float("u_AlphaCutoff", 0.9);
  const double rgb[3] = {0.5 * 200 / 255.0, 100 / 255.0, 0.8 * 50 / 255.0};
  const double a = 0.6 * 128 / 255.0;
  const struct {
    int unlit, mode;
    double alpha;  // < 0: the lit path's black (no light)
  } cases[] = {{1, 1, a}, {1, 2, a}, {1, 0, 1.0}, {2, 2, a}, {0, 2, -1}, {-1, 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "unlit " << c.unlit << ", alpha mode " << c.mode);
    d.Int("u_MaterialUnlit", c.unlit);
    d.Int("u_AlphaMode", c.mode);
    PbrQuad(d);
    if (c.alpha < 0) {
      ExpectFxPixel(d.Centre(), 0, 0, 0, c.mode == 0 ? 1.0 : a);
    } else {
      ExpectFxPixel(d.Centre(), rgb[0], rgb[1], rgb[2], c.alpha);
    }
  }
}

// Without image-based light and lights only emission (factor times texel,
// both linear) and the custom light (linear) are left, through the
// tone curve at the exposure; a material without them is black.
inline void ExpectPbrEmissionAndCustomLight(EffectDraw& d) {
  ASSERT_TRUE(PbrUse(d));
  d.Texture("u_EmissiveSampler", 4, 1, 1, {255, 128, 0, 255});
  d.Texture("u_CustomLightSampler", 8, 2, 1, {255, 255, 255, 255, 128, 0, 255, 255});
  const struct {
    const char* what;
    double emissive[3], custom[3];
    int custom_set;
    double exposure;
  } cases[] = {
      {"nothing: black", {0, 0, 0}, {0, 0, 0}, 0, 1},
      {"emission", {0.5, 1, 1}, {0, 0, 0}, 0, 1},
      {"custom light, set 0", {0, 0, 0}, {0.2, 0.4, 0.1}, 0, 1},
      {"custom light, set 1", {0, 0, 0}, {0.2, 0.4, 0.1}, 1, 1},
      {"both at exposure 2", {0.5, 1, 1}, {0.2, 0.4, 0.1}, 0, 2},
  };
  const double emissive_texel[3] = {1.0, 128 / 255.0, 0.0};
  const double custom_texel[2][3] = {{1, 1, 1}, {128 / 255.0, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d.Vec4("u_EmissiveFactor", c.emissive[0], c.emissive[1], c.emissive[2], 1);
    d.Vec4("u_CustomLightFactor", c.custom[0], c.custom[1], c.custom[2], 1);
    d.Int("u_CustomLightUVSet", c.custom_set);
    d.Float("u_Exposure", c.exposure);
    PbrQuad(d);
    double out[3];
    for (int k = 0; k < 3; ++k) {
      const double colour = c.emissive[k] * emissive_texel[k] + c.custom[k] * custom_texel[c.custom_set][k];
      out[k] = PbrTone(colour, c.exposure);
    }
    ExpectFxPixel(d.Centre(), out[0], out[1], out[2], 1.0, 2);
  }
}

// Opaque forces alpha 1; mask discards below the cutoff and is opaque at
// or above it; blend keeps the base alpha.
inline void ExpectPbrAlphaModes(EffectDraw& d) {
  ASSERT_TRUE(PbrUse(d));
  d.Texture("u_BaseColorSampler", 6, 1, 1, {255, 255, 255, 102});
  d.Vec4("u_CustomLightFactor", 0.3, 0.3, 0.3, 1);
  const double lit = PbrTone(0.3);
  const struct {
    int mode;
    double cutoff;
    double alpha;  // < 0: discarded
  } cases[] = {{0, 0.9, 1.0}, {1, 0.5, -1}, {1, 0.3, 1.0}, {2, 0.9, 0.4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", cutoff " << c.cutoff);
    d.Int("u_AlphaMode", c.mode);
    d.Float("u_AlphaCutoff", c.cutoff);
    PbrQuad(d);
    if (c.alpha < 0) {
      EXPECT_TRUE(FxIsClear(d.Centre()));
    } else {
      ExpectFxPixel(d.Centre(), lit, lit, lit, c.alpha, 2);
    }
  }
}

// The debug views, alpha 1 and no discard (mask mode with a cutoff above
// the base alpha): grey metallic, roughness and occlusion encoded by
// 1/2.2, the normal texel, world, geometric, tangent and bitangent frames
// (negated on back faces), base colour, emission, F0, alpha; black for the
// layers this material has not.
inline void ExpectPbrDebugViews(EffectDraw& d) {
  ASSERT_TRUE(PbrUse(d));
  d.Texture("u_BaseColorSampler", 6, 1, 1, {200, 100, 50, 128});
  d.Texture("u_NormalSampler", 3, 1, 1, {255, 128, 128, 255});
  d.Texture("u_OcclusionSampler", 5, 1, 1, {128, 0, 0, 255});
  // Set 0 reads the left texel, set 1 the right one (g roughness, b metallic).
  d.Texture("u_MetallicRoughnessSampler", 7, 2, 1, {0, 255, 255, 255, 0, 128, 64, 255});
  d.Int("u_AlphaMode", 1);
  d.Float("u_AlphaCutoff", 0.9);
  d.Float("u_MetallicFactor", 0.5);
  d.Float("u_RoughnessFactor", 0.25);
  d.Vec4("u_EmissiveFactor", 0.5, 0.25, 1.0, 1);

  const double base[3] = {PbrLinear(200), PbrLinear(100), PbrLinear(50)};
  const double m = 128 / 255.0;
  // The normal texel tilts the normal towards +x.
  const PbrV3 mapped = PbrNormalize({1.0, m * 2 - 1, m * 2 - 1});
  const double grey_metallic = PbrEncode(0.5);
  struct Case {
    const char* what;
    int debug;
    bool normal_map;
    int mr_set;
    bool back;
    double rgb[3];
  };
  const Case cases[] = {
      {"7 metallic 0.5", 7, false, -1, false, {grey_metallic, grey_metallic, grey_metallic}},
      {"7 metallic from set 0", 7, false, 0, false, {grey_metallic, grey_metallic, grey_metallic}},
      {"7 metallic from set 1",
       7,
       false,
       1,
       false,
       {PbrEncode(0.5 * 64 / 255.0), PbrEncode(0.5 * 64 / 255.0), PbrEncode(0.5 * 64 / 255.0)}},
      {"6 roughness", 6, false, -1, false, {PbrEncode(0.25), PbrEncode(0.25), PbrEncode(0.25)}},
      {"6 roughness from set 1", 6, false, 1, false, {PbrEncode(0.25 * m), PbrEncode(0.25 * m), PbrEncode(0.25 * m)}},
      {"10 occlusion", 10, false, -1, false, {PbrEncode(m), PbrEncode(m), PbrEncode(m)}},
      {"1 without a normal map", 1, false, -1, false, {0.5, 0.5, 1.0}},
      {"1 normal texel", 1, true, -1, false, {1.0, m, m}},
      {"2 mapped world normal", 2, true, -1, false, {(mapped[0] + 1) / 2, (mapped[1] + 1) / 2, (mapped[2] + 1) / 2}},
      {"3 geometric normal", 3, true, -1, false, {0.5, 0.5, 1.0}},
      {"3 geometric normal, back face", 3, true, -1, true, {0.5, 0.5, 0.0}},
      {"4 tangent", 4, false, -1, false, {1.0, 0.5, 0.5}},
      {"4 tangent, back face", 4, false, -1, true, {0.0, 0.5, 0.5}},
      {"5 bitangent", 5, false, -1, false, {0.5, 1.0, 0.5}},
      {"8 base colour", 8, false, -1, false, {PbrEncode(base[0]), PbrEncode(base[1]), PbrEncode(base[2])}},
      {"9 linear base colour", 9, false, -1, false, {base[0], base[1], base[2]}},
      {"11 emission", 11, false, -1, false, {PbrEncode(0.5), PbrEncode(0.25), 1.0}},
      {"12 linear emission", 12, false, -1, false, {0.5, 0.25, 1.0}},
      {"13 F0", 13, false, -1, false, {0.02 + base[0] / 2, 0.02 + base[1] / 2, 0.02 + base[2] / 2}},
      {"14 alpha", 14, false, -1, false, {m, m, m}},
      {"15 diffuse without light", 15, false, -1, false, {0, 0, 0}},
      {"17 clear coat", 17, false, -1, false, {0, 0, 0}},
      {"19 transmission", 19, false, -1, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.Int("u_Debug", c.debug);
    d.Int("u_HasNormalMap", c.normal_map ? 1 : 0);
    d.Int("u_MetallicRoughnessUVSet", c.mr_set);
    PbrQuad(d, c.back);
    ExpectFxPixel(d.Centre(), c.rgb[0], c.rgb[1], c.rgb[2], 1.0, 2);
  }
}

// A point light straight above the centre pixel: with range 10 it fades as
// 1 - (r / 10)^4 over r^2 and adds nothing from r = 10 on; with range 0 it
// falls off as 1 / r^2 without limit. A second, directional light adds on
// top, and a light past u_LightsCount is ignored.
inline void ExpectPbrPointLightRange(EffectDraw& d) {
  ASSERT_TRUE(PbrUse(d));
  const PbrV3 n = {0, 0, 1};
  const PbrV3 white = {1, 1, 1};
  const struct {
    const char* what;
    double height, range;
    bool directional;
  } cases[] = {
      {"range 10 at 5", 5, 10, false},
      {"range 10 at 10: nothing", 10, 10, false},
      {"range 10 at 12: nothing", 12, 10, false},
      {"range 0 at 5", 5, 0, false},
      {"range 0 at 12", 12, 0, false},
      {"range 10 at 10 with a directional light", 10, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PbrLight> lights = {{1, {0, 0, -1}, c.range, {1, 0.5, 0.25}, 40, {0.125, 0.125, c.height}, 0, 0}};
    if (c.directional) lights.push_back({0, {0.6, 0, -0.8}, 0, {0.2, 0.2, 0.2}, 1, {0, 0, 0}, 0, 0});
    PbrLights(d, lights);
    PbrQuad(d);
    const PbrV3 colour = PbrPunctual(kPbrCentre, n, white, 0, 1, lights);
    if (c.range > 0 && c.height >= c.range && !c.directional) {
      EXPECT_EQ(colour[0], 0.0);
    }
    ExpectFxPixel(d.Centre(), PbrTone(colour[0]), PbrTone(colour[1]), PbrTone(colour[2]), 1.0, 2);
  }
  // The same two lights with a count of 1: the directional one is not read.
  std::vector<PbrLight> lights = {{1, {0, 0, -1}, 0, {1, 1, 1}, 40, {0.125, 0.125, 5}, 0, 0},
                                  {0, {0, 0, -1}, 0, {1, 1, 1}, 100, {0, 0, 0}, 0, 0}};
  d.Vec4Array("u_Lights", PbrLightRecords(lights));
  d.Int("u_LightsCount", 1);
  PbrQuad(d);
  const PbrV3 one = PbrPunctual(kPbrCentre, n, white, 0, 1, {lights[0]});
  ExpectFxPixel(d.Centre(), PbrTone(one[0]), PbrTone(one[1]), PbrTone(one[2]), 1.0, 2);
}

// A spot light 2 above the centre pixel whose axis leans 30 degrees off
// the ray to it: at the outer cosine it adds nothing, from the inner cosine
// on it adds all, between them the smoothstep.
inline void ExpectPbrSpotCone(EffectDraw& d) {
  ASSERT_TRUE(PbrUse(d));
  const PbrV3 n = {0, 0, 1};
  const PbrV3 white = {1, 1, 1};
  const double c30 = cos(kPbrPi / 6);
  const struct {
    const char* what;
    double outer, inner;
  } cases[] = {
      {"at the outer cosine", c30, c30 + 0.1},  {"outside the cone", c30 + 0.05, c30 + 0.1},
      {"at the inner cosine", c30 - 0.2, c30},  {"half way", c30 - 0.1, c30 + 0.1},
      {"a quarter in", c30 - 0.05, c30 + 0.15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PbrLight spot = {2, {sin(kPbrPi / 6), 0, -c30}, 0, {1, 1, 1}, 4, {0.125, 0.125, 2}, c.inner, c.outer};
    PbrLights(d, {spot});
    PbrQuad(d);
    const PbrV3 colour = PbrPunctual(kPbrCentre, n, white, 0, 1, {spot});
    ExpectFxPixel(d.Centre(), PbrTone(colour[0]), PbrTone(colour[1]), PbrTone(colour[2]), 1.0, 2);
    if (c.outer >= c30) {
      EXPECT_EQ(d.Centre().r, 0);
    }
  }
}

// Image-based light on a rough dielectric and a smooth metal: the diffuse
// cube along the rotated normal, the specular cube along the rotated
// reflection at level of detail roughness x (mip count - 1), the split-sum
// terms from a one-texel table, both scaled by the occlusion strength.
// Level 2 without GL_EXT_shader_texture_lod reads the specular cube's base
// level instead.
inline void ExpectPbrImageBasedLight(EffectDraw& d) {
  ASSERT_TRUE(PbrUse(d));
  // Faces +x, -x, +y, -y, +z, -z.
  const uint8_t lambertian[6][4] = {{200, 0, 0, 255},   {0, 0, 0, 255},      {0, 0, 0, 255},
                                    {0, 100, 200, 255}, {60, 120, 180, 255}, {0, 0, 0, 255}};
  d.CubeTexture("u_LambertianEnvSampler", 0, lambertian);
  // The specular cube: base level and level 1 in different colours.
  const uint8_t level0[6][4] = {{255, 255, 0, 255}, {0, 0, 0, 255},   {0, 0, 0, 255},
                                {0, 0, 0, 255},     {255, 0, 0, 255}, {0, 0, 0, 255}};
  const uint8_t level1[6][4] = {{0, 255, 255, 255}, {0, 0, 0, 255},   {0, 0, 0, 255},
                                {0, 0, 0, 255},     {0, 0, 255, 255}, {0, 0, 0, 255}};
  GLuint cube = 0;
  glGenTextures(1, &cube);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  for (int f = 0; f < 6; ++f) {
    std::vector<uint8_t> big, small(level1[f], level1[f] + 4);
    for (int i = 0; i < 4; ++i) big.insert(big.end(), level0[f], level0[f] + 4);
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, big.data());
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 1, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, small.data());
  }
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  d.Int("u_GGXEnvSampler", 1);
  const int A = 160, B = 40;
  d.Texture("u_GGXLUT", 2, 1, 1, {A, B, 0, 255});
  d.Texture("u_OcclusionSampler", 5, 1, 1, {128, 0, 0, 255});
  d.Texture("u_BaseColorSampler", 6, 1, 1, {255, 255, 255, 255});
  d.Int("u_UseIBL", 1);
  PbrMipCount(d, 2);
  const bool lod = d.level() == 3 || d.HasExtension("GL_EXT_shader_texture_lod");
  // +90 degrees about y: world +z is the maps' +x.
  const float to_x[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  const struct {
    const char* what;
    bool rotated;
    double metallic, roughness, occlusion;
  } cases[] = {
      {"rough dielectric", false, 0, 1, 0},
      {"rough dielectric, rotated maps", true, 0, 1, 0},
      {"rough dielectric, occlusion strength 0.5", false, 0, 1, 0.5},
      {"smooth metal", false, 1, 0, 0},
      {"rougher metal, occlusion 1", true, 1, 0.75, 1},
  };
  const PbrV3 v = PbrNormalize(PbrSub(kPbrEye, kPbrCentre));
  const double NdotV = v[2];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    d.Mat4("u_EnvRotation", c.rotated ? to_x : kFxIdentity);
    d.Float("u_MetallicFactor", c.metallic);
    d.Float("u_RoughnessFactor", c.roughness);
    d.Float("u_OcclusionStrength", c.occlusion);
    PbrQuad(d);
    // Normal and reflection both look along +z: face +z, or +x rotated.
    const int face = c.rotated ? 0 : 4;
    const double lod_level = c.roughness * 1;
    const uint8_t* s = (lod && lod_level >= 0.5) ? level1[face] : level0[face];
    const double ao = 1 - c.occlusion + c.occlusion * 128 / 255.0;
    double out[3];
    for (int k = 0; k < 3; ++k) {
      const double f0 = 0.04 * (1 - c.metallic) + c.metallic;
      const double cd = 1 - c.metallic;
      const double pr = c.roughness;
      const double kS = f0 + (std::max(1 - pr, f0) - f0) * pow(1 - NdotV, 5.0);
      const double a = A / 255.0, b = B / 255.0;
      const double fss = kS * a + b;
      const double ems = 1 - (a + b);
      const double favg = f0 + (1 - f0) / 21;
      const double fms = ems * fss * favg / (1 - favg * ems);
      const double kd = cd * (1 - fss + fms);
      const double diffuse = (fms + kd) * lambertian[face][k] / 255.0;
      const double specular = s[k] / 255.0 * fss;
      out[k] = PbrTone((diffuse + specular) * ao);
    }
    ExpectFxPixel(d.Centre(), out[0], out[1], out[2], 1.0, 2);
  }
  glDeleteTextures(1, &cube);
}

// Skinning the strip x in [0.5, 1] (columns 6 and 7 of the middle row),
// drawn unlit and opaque: the identity bone reproduces it; bone 1 moves it
// by -0.5, half of bone 1 by -0.25; weights summing to 0.5 scale w with
// the point, which stays where it was; a push along the normal moves
// it before skinning; a bone index past the palette reads its last matrix
// (32); the model matrix moves it after skinning.
inline void ExpectPbrSkinning(EffectDraw& d) {
  ASSERT_TRUE(PbrUse(d));
  d.Int("u_MaterialUnlit", 1);
  std::vector<float> palette;
  for (int i = 0; i < 33; ++i) {
    std::vector<float> m(kFxIdentity, kFxIdentity + 16);
    if (i == 1 || i == 32) m[12] = -0.5f;
    palette.insert(palette.end(), m.begin(), m.end());
  }
  glUniformMatrix4fv(d.Location("g_boneMatrix"), 33, GL_FALSE, palette.data());
  struct Case {
    const char* what;
    std::array<double, 4> index, weight;
    double push, normal_x, model_x;
    const char* covered;
  };
  const Case cases[] = {
      {"identity bone", {0, 0, 0, 0}, {1, 0, 0, 0}, 0, 1, 0, "......##"},
      {"second bone", {0, 1, 0, 0}, {0, 1, 0, 0}, 0, 1, 0, "....##.."},
      {"two bones half each", {0, 1, 0, 0}, {0.5, 0.5, 0, 0}, 0, 1, 0, ".....##."},
      // Weights summing to 0.5 halve w with the point: the same place.
      {"weights summing to 0.5", {0, 2, 0, 0}, {0.25, 0.25, 0, 0}, 0, 1, 0, "......##"},
      {"pushed along the normal", {0, 0, 0, 0}, {1, 0, 0, 0}, 0.25, -1, 0, ".....##."},
      {"index 40 reads bone 32", {40, 0, 0, 0}, {1, 0, 0, 0}, 0, 1, 0, "....##.."},
      {"negative index reads bone 0", {-3, 0, 0, 0}, {1, 0, 0, 0}, 0, 1, 0, "......##"},
      {"model matrix after the skin", {0, 1, 0, 0}, {0, 1, 0, 0}, 0, 1, -0.5, "..##...."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.Attrib("boneindex", c.index[0], c.index[1], c.index[2], c.index[3]);
    d.Attrib("boneweight", c.weight[0], c.weight[1], c.weight[2], c.weight[3]);
    d.Attrib("a_normal", c.normal_x, 0, 0, 0);
    d.Float("g_normMulti", c.push);
    std::vector<float> model(kFxIdentity, kFxIdentity + 16);
    model[12] = static_cast<float>(c.model_x);
    d.Mat4("u_ModelMatrix", model.data());
    d.Draw({FxStream{"a_position", 3, {0.5f, -1, 0, 1, -1, 0, 0.5f, 1, 0, 1, 1, 0}}});
    std::string covered;
    for (int x = 0; x < kFxSize; ++x) covered += d.Read(x, kFxSize / 2).a == 255 ? '#' : '.';
    EXPECT_EQ(covered, c.covered);
  }
}

// The world tangent frame through the skin and the model matrix: a bone
// turning 90 degrees about z turns the tangent to +y and the bitangent to
// -x; the tangent's w flips the bitangent; a model matrix stretching x
// by 2 bends a 45-degree normal towards z (inverse transpose), not x.
inline void ExpectPbrTangentFrame(EffectDraw& d) {
  ASSERT_TRUE(PbrUse(d));
  const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float stretch[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const double s5 = sqrt(5.0);
  struct Case {
    const char* what;
    const float* bone;
    const float* model;
    double normal_x, tangent_w;
    int debug;
    double rgb[3];
  };
  const Case cases[] = {
      {"turned tangent", turn, kFxIdentity, 0, 1, 4, {0.5, 1.0, 0.5}},
      {"turned bitangent", turn, kFxIdentity, 0, 1, 5, {0.0, 0.5, 0.5}},
      {"turned normal stays", turn, kFxIdentity, 0, 1, 3, {0.5, 0.5, 1.0}},
      {"bitangent flipped by w", kFxIdentity, kFxIdentity, 0, -1, 5, {0.5, 0.0, 0.5}},
      {"stretched normal", kFxIdentity, stretch, 1, 1, 3, {(1 / s5 + 1) / 2, 0.5, (2 / s5 + 1) / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glUniformMatrix4fv(d.Location("g_boneMatrix"), 1, GL_FALSE, c.bone);
    d.Mat4("u_ModelMatrix", c.model);
    d.Attrib("a_normal", c.normal_x, 0, 1, 0);
    d.Attrib("a_tangent", 1, 0, 0, c.tangent_w);
    d.Int("u_Debug", c.debug);
    PbrQuad(d);
    ExpectFxPixel(d.Centre(), c.rgb[0], c.rgb[1], c.rgb[2], 1.0, 2);
  }
}

// A white dielectric mirror (roughness 0) under a directional light
// straight down, seen from 1000 above the centre pixel: the half vector
// meets the normal within rounding, where the distribution term's
// denominator is 0. The term is 0 there, as for every other half vector of
// a mirror, so the diffuse light is all that shows; no NaN reaches the
// colour. False without a program.
inline bool PbrMirrorHeadOn(EffectDraw& d) {
  if (!PbrUse(d)) return false;
  d.Vec4("u_Camera", 0.125, 0.125, 1000, 1);
  d.Float("u_RoughnessFactor", 0);
  PbrLights(d, {{0, {0, 0, -1}, 0, {1, 1, 1}, 2, {0, 0, 0}, 0, 0}});
  return true;
}
inline void ExpectPbrMirrorLitHeadOn(EffectDraw& d) {
  ASSERT_TRUE(PbrMirrorHeadOn(d));
  PbrQuad(d);
  const PbrV3 colour = PbrPunctual(kPbrCentre, {0, 0, 1}, {1, 1, 1}, 0, 0,
                                   {{0, {0, 0, -1}, 0, {1, 1, 1}, 2, {0, 0, 0}, 0, 0}}, {0.125, 0.125, 1000});
  ASSERT_GT(colour[0], 0.1);
  for (int x = 0; x < kFxSize; ++x) {
    SCOPED_TRACE(x);
    ExpectFxPixel(d.Read(x, x), PbrTone(colour[0]), PbrTone(colour[1]), PbrTone(colour[2]), 1.0, 2);
  }
}

}  // namespace gl_test
}  // namespace vitrel
