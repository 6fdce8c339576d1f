// The computations of the card and label pixel stages, ported to the CPU
// for the read-back tests: each takes what the stage sees at one pixel and
// gives its output, or false where the stage discards.
#pragma once

#include <math.h>

#include <algorithm>

namespace vitrel {
namespace card_label_test {

struct Rgba {
  double r, g, b, a;
};

inline double Clamp01(double x) { return std::min(1.0, std::max(0.0, x)); }
inline double Smoothstep01(double x) {
  const double t = Clamp01(x);
  return t * t * (3.0 - 2.0 * t);
}
inline Rgba Mix(const Rgba& a, const Rgba& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
inline Rgba Scale(const Rgba& c, double k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }
inline Rgba Add(const Rgba& a, const Rgba& b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
inline Rgba Premultiplied(const Rgba& c) { return {c.r * c.a, c.g * c.a, c.b * c.a, c.a}; }

// The stages' threshold tests, made as they are: both sides in single
// precision (a constant of 0.001 is the float nearest to it).
inline bool Below(double a, double b) { return static_cast<float>(a) < static_cast<float>(b); }

// A divisor kept away from zero with its sign.
inline double NonZero(double d) { return d < 0 ? std::min(d, -1e-6) : std::max(d, 1e-6); }

// The gradient factor of colour mode `mode` over rect (x, y, w, h) at (px, py).
inline double GradientFactor(double mode, const double rect[4], double px, double py) {
  double f = 1.0;
  if (!Below(mode, 3.99)) {
    f = (rect[0] + rect[2] - px) / NonZero(rect[2]);
  } else if (!Below(mode, 2.99)) {
    f = (px - rect[0]) / NonZero(rect[2]);
  } else if (!Below(mode, 1.99)) {
    f = (rect[1] + rect[3] - py) / NonZero(rect[3]);
  } else if (!Below(mode, 0.99)) {
    f = (py - rect[1]) / NonZero(rect[3]);
  }
  return Clamp01(f);
}

// TECH_CARD_SHAPE's pixel stage with vertex colour `c` at texture
// coordinate (u, v).
inline bool CardShapePixel(const Rgba& c, double u, double v, const double param[2], const double aa[2], Rgba* out) {
  Rgba color = c;
  if (!(u > 5.0 && v > 5.0)) {
    const double s = std::min(1.0, (1.0 - fabs(2.0 * u - 1.0)) * aa[0]) * std::min(1.0, v);
    if (Below(s, aa[1])) return false;
    color.a *= s;
  }
  *out = {color.r + param[1], color.g + param[1], color.b + param[1], color.a * param[0]};
  return true;
}

// The halo and fill blend of the signed-distance stages (premultiplied).
inline Rgba GlyphBlend(const Rgba& h, double ah, const Rgba& c, double af) {
  if (Below(0.001, ah)) return Scale(Add(Scale(h, 1.0 - af), Scale(c, af)), ah + af * (1.0 - ah));
  return Scale(c, af);
}

// TECH_SDF_CHAR's pixel stage: distance d, fill and halo colours (straight
// alpha), weight offset w, displayed size s, halo width hw.
inline bool SdfCharPixel(double d, const Rgba& color, const Rgba& bcolor, double w, double s, double hw, Rgba* out) {
  if (Below(d, 0.05)) return false;
  const double k = 2.0 * (s / 8.0);
  double ah = 0.0;
  Rgba h = {0, 0, 0, 0};
  if (Below(0.001, hw)) {
    const double e = 0.5 - hw * (48.0 / NonZero(s)) * 8.0 / 128.0;
    ah = Smoothstep01((d - e) * k + 0.5);
    h = Premultiplied(bcolor);
  }
  const double af = Smoothstep01((d - 0.5) * k + w);
  *out = GlyphBlend(h, ah, Premultiplied(color), af);
  return true;
}

// The glyph part of TECH_SDF_CHAR_WITH_ICON: sdf = (base size, size, halo
// width, halo factor), weight = (fill edge, fill offset).
inline Rgba IconGlyphPixel(double d, const Rgba& color, const Rgba& bcolor, const double sdf[4],
                           const double weight[2]) {
  const double k = 2.0 * (sdf[1] / 8.0);
  double ah = 0.0;
  Rgba h = {0, 0, 0, 0};
  if (Below(0.001, sdf[2])) {
    const double e = 0.5 - sdf[2] * (sdf[0] / NonZero(sdf[1])) * 8.0 / 128.0;
    ah = Smoothstep01((d - e) * k + 0.5);
    h = Scale(Premultiplied(bcolor), sdf[3]);
  }
  const double af = Smoothstep01((d - weight[0]) * k + weight[1]);
  return GlyphBlend(h, ah, Premultiplied(color), af);
}

// TECH_NEWLABELBATCH's pixel stage: mask alpha a over colour c.
inline bool LabelBatchPixel(double a, const Rgba& c, Rgba* out) {
  if (!Below(0.01, a)) return false;
  const double m = a * c.a;
  *out = {m * c.r, m * c.g, m * c.b, m};
  return true;
}

// TECH_CARD_IMAGE's pixel stage for texel t.
inline bool CardImagePixel(const Rgba& t, const Rgba& color, double blend_mode, double blend_alpha, int is_discard,
                           double discard_alpha, Rgba* out) {
  if (is_discard != 0 && Below(t.a, discard_alpha)) return false;
  if (blend_mode > 0.5) {
    const Rgba tint = Mix(t, color, color.a);
    *out = {tint.r, tint.g, tint.b, t.a * blend_alpha};
  } else {
    *out = {t.r * Clamp01(color.r), t.g * Clamp01(color.g), t.b * Clamp01(color.b), t.a * Clamp01(color.a)};
  }
  return true;
}

// TECH_CARD_IMAGE_BATCH's pixel stage for texel t and vertex values.
inline bool CardImageBatchPixel(const Rgba& t, const Rgba& c, double blend_mode, double blend_alpha, Rgba* out) {
  Rgba o;
  if (blend_mode > 0.5) {
    const Rgba tint = Mix(t, c, c.a);
    o = {tint.r, tint.g, tint.b, t.a * blend_alpha};
  } else {
    o = {t.r * c.r, t.g * c.g, t.b * c.b, t.a * c.a};
  }
  if (Below(o.a, 0.05)) return false;
  *out = o;
  return true;
}

// The glass blur's weights and its outer tap distance in texels.
inline constexpr double kGlassBlurCentre = 0.29411764705882354;
inline constexpr double kGlassBlurSide = 0.35294117647058826;
inline constexpr double kGlassBlurOffset = 1.3333333333333333;

}  // namespace card_label_test
}  // namespace vitrel
