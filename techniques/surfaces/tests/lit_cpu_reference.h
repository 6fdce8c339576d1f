// A CPU port of the fake-light (F) and default-light (L) pixel frameworks of
// techniques/lit_stage_framework.h, for pixel anchors of lit techniques: a
// frame of uniform inputs (ambient, one directional light, fog, occlusion,
// shadow) and a material (albedo, alpha, emission) give the colour and bloom
// outputs the stage writes. No plane reflection, no point lights.
#pragma once

#include <math.h>

#include <algorithm>

namespace vitrel {
namespace lit_cpu {

struct V3 {
  double x, y, z;
};
inline V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Normalize(V3 a) {
  const double l = sqrt(Dot(a, a));
  return l > 0.0 ? a * (1.0 / l) : a;
}
inline V3 Mix(V3 a, V3 b, double t) { return a * (1.0 - t) + b * t; }

struct Rgba {
  double r, g, b, a;
};

// The frame of an L stage, every input uniform over the surface.
struct LFrame {
  V3 ambient_color{0, 0, 0};
  V3 ambient_energy{1, 1, 1};
  double sh_ambient = 0.0;  // ambient_interp (radiance_ambient_contribution 0 ignores it)
  double radiance_contribution = 0.0;
  bool light_on = false;
  V3 light_direction{0, 0, -1};  // view space, the direction the light travels
  V3 light_color{0, 0, 0};       // colour x energy
  bool shadow_on = false;
  V3 shadow_color{0, 0, 0};
  double shadow_texel = 1.0;
  double ssao = 1.0;
  Rgba fog{0, 0, 0, 1};
  double use_emissive_for_bloom = 1.0;
};

struct LMaterial {
  V3 albedo{1, 1, 1};
  double alpha = 1.0;
  V3 emission{0, 0, 0};
};

struct Fade {
  bool on = false;  // the stage has fade-away
  double distant = 1.0;
  int color_enable = 0;
  Rgba color{0, 0, 0, 0};
};

inline void ApplyFade(const Fade& f, V3* rgb, double* a) {
  const double c = std::min(1.0, std::max(0.0, f.distant));
  if (f.on && f.color_enable == 1) {
    const double s = c * c * (3.0 - 2.0 * c);
    *rgb = Mix({f.color.r, f.color.g, f.color.b}, *rgb, s);
    *a = f.color.a * (1.0 - s) + *a * s;
  } else {
    *a *= c;
  }
}

// FragColor and EmissionColor of the L per-pixel framework at view normal n.
inline void LPixel(const LFrame& fr, const LMaterial& m, V3 n, const Fade& fade, Rgba* color, Rgba* bloom_out) {
  n = Normalize(n);
  const V3 ambient = Mix(fr.ambient_color, V3{fr.sh_ambient, fr.sh_ambient, fr.sh_ambient}, fr.radiance_contribution) *
                     fr.ambient_energy;
  V3 attenuation{1, 1, 1};
  if (fr.shadow_on) attenuation = Mix(fr.shadow_color, V3{1, 1, 1}, fr.shadow_texel);
  V3 direct{0, 0, 0};
  if (fr.light_on) direct = fr.light_color * std::max(0.0, Dot(n, fr.light_direction * -1.0));
  V3 c = m.albedo * ambient + attenuation * direct * m.albedo;
  V3 bloom = m.emission;
  c = c * fr.ssao;
  const V3 emission = m.emission * fr.fog.a + V3{fr.fog.r, fr.fog.g, fr.fog.b};
  c = c * fr.fog.a;
  bloom = bloom * fr.fog.a;
  V3 rgb = emission + c;
  double a = m.alpha;
  ApplyFade(fade, &rgb, &a);
  *color = {rgb.x, rgb.y, rgb.z, a};
  const V3 b = bloom * (a * fr.use_emissive_for_bloom);
  if (bloom_out != nullptr) *bloom_out = {b.x, b.y, b.z, 1.0};
}

// The fake light: three directions and a colour matrix (column-major, as
// uploaded), column 3 the ambient term.
struct FFrame {
  double light_matrix[16] = {0};
  V3 dir[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
};

inline Rgba FPixel(const FFrame& fr, V3 albedo, double alpha, V3 emission, V3 n, const Fade& fade) {
  n = Normalize(n);
  const double lr[4] = {std::max(Dot(n, fr.dir[0]), 0.0), std::max(Dot(n, fr.dir[1]), 0.0),
                        std::max(Dot(n, fr.dir[2]), 0.0), 1.0};
  double light[3] = {0, 0, 0};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) light[row] += fr.light_matrix[col * 4 + row] * lr[col];
  }
  V3 rgb = albedo * V3{light[0], light[1], light[2]} + emission;
  double a = alpha;
  ApplyFade(fade, &rgb, &a);
  return {rgb.x, rgb.y, rgb.z, a};
}

}  // namespace lit_cpu
}  // namespace vitrel
