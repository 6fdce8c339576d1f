/*
 * Parses the path and gradient values of shape properties and blends two keyframe values into one
 * for a given progress. The parsers turn JSON into curves with absolute control points and into
 * gradients whose stops carry both colour and alpha. The keyframe animations pass pairs of these
 * to the Blend functions, and ShapeDataToPath replays a shape into a path sink. Each animation
 * blends into a single scratch object, so a value it handed out changes with its next getValue.
 */
#include "lottie/lottie_shape_values.h"

#include <math.h>

#include <algorithm>

#include "lottie/lottie_json.h"

namespace orvo {
namespace lottie {

namespace {

constexpr int kColorStopNumbers = 4;
constexpr int kOpacityStopNumbers = 2;
// Exactly 1/255, so that opaque blends stay opaque (0.00392 lost a step).
constexpr float kByteToUnit = 1.0f / 255.0f;
constexpr float kChannelMax = 255.0f;
// The sRGB transfer curve, straight near black and a power above it. kLinearKnee is compared with
// an encoded value and kEncodedKnee with a linear one. kInverseGamma has to stay 1 /
// kGammaExponent, or ToEncoded no longer undoes ToLinear.
constexpr float kLinearKnee = 0.04045f;
constexpr float kEncodedKnee = 0.0031308f;
constexpr float kGammaExponent = 2.4f;
constexpr float kInverseGamma = 0.4166666567325592f;
constexpr double kStopEpsilon = 1e-8;

// Clamps and truncates: 0.5 gives 127. The negated test also sends NaN to 0.
uint8_t ToByte(double v) {
  const double scaled = v * kChannelMax;
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 255.0) return 255;
  return static_cast<uint8_t>(scaled);
}

// A unit value as a byte, truncated toward zero, its low 8 bits.
uint8_t UnitToByte(double v) {
  if (!isfinite(v)) return 0;
  const double scaled = v * kChannelMax;
  // Beyond the int32 range the cast below would be undefined, so such values give 0. Smaller
  // overflows wrap instead of clamping: 1.01 scales to 257 and gives 1.
  if (scaled >= 2147483647.0 || scaled <= -2147483648.0) return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(scaled) & 0xFF);
}

float ToLinear(uint8_t channel) {
  const float v = static_cast<float>(channel) * kByteToUnit;
  return v <= kLinearKnee ? v / 12.92f : powf((v + 0.055f) / 1.055f, kGammaExponent);
}

float ToEncoded(float l) { return l <= kEncodedKnee ? l * 12.92f : 1.055f * powf(l, kInverseGamma) - 0.055f; }

bool Near(const Vector2_f& a, const Vector2_f& b) {
  return fabsf(a.x - b.x) <= kLottiePointEpsilon && fabsf(a.y - b.y) <= kLottiePointEpsilon;
}

Vector2_f Lerp(const Vector2_f& a, const Vector2_f& b, float p) {
  return Vector2_f{a.x + (b.x - a.x) * p, a.y + (b.y - a.y) * p};
}

Vector2_f Add(const Vector2_f& a, const Vector2_f& b) { return Vector2_f{a.x + b.x, a.y + b.y}; }

// The index of the first entry within kStopEpsilon of x, or -1. With duplicate positions the
// earlier stop wins.
int IndexOf(const std::vector<double>& list, double x) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (fabs(list[i] - x) <= kStopEpsilon) return static_cast<int>(i);
  }
  return -1;
}

// The colour at x from the colour stops, with the alpha of `opacity`.
Color ColorAt(const std::vector<double>& p, const std::vector<Color>& c, double x, double opacity) {
  const size_t n = p.size();
  // Needs at least one colour; parse calls this only when it has read a colour stop.
  if (n < 2 || fabs(p[0] - x) <= kStopEpsilon) return c[0];
  // Starts from the last segment, so an x past the last stop continues that segment's slope. Stops
  // at 0 and 0.5 with red 100 and 150 give t = 2 and red 200 at x = 1; the clamps below keep the
  // result within a byte.
  size_t i = n - 2;
  for (size_t k = 0; k + 1 < n; ++k) {
    if (p[k + 1] >= x) {
      i = k;
      break;
    }
  }
  const double span = p[i + 1] - p[i];
  // Two stops at one position have no span to divide by; the later one's colour is taken.
  const double t = fabs(span) <= kStopEpsilon ? 1.0 : (x - p[i]) / span;
  Color out;
  out.a = UnitToByte(opacity);
  out.r = static_cast<uint8_t>(std::min(255.0, std::max(0.0, (1.0 - t) * c[i].r + t * c[i + 1].r)));
  out.g = static_cast<uint8_t>(std::min(255.0, std::max(0.0, (1.0 - t) * c[i].g + t * c[i + 1].g)));
  out.b = static_cast<uint8_t>(std::min(255.0, std::max(0.0, (1.0 - t) * c[i].b + t * c[i + 1].b)));
  return out;
}

// Outside its stops the opacity holds the first or last value, where ColorAt extrapolates. Between
// them it is linear: from 1 at 0 to 0 at 1, x = 0.25 gives 0.75, stored as 191.
uint8_t OpacityAt(const std::vector<double>& q, const std::vector<double>& o, double x) {
  const size_t m = q.size();
  if (m < 2 || x <= q[0] || fabs(q[0] - x) <= kStopEpsilon) return UnitToByte(o[0]);
  size_t i = m - 1;
  for (size_t k = 1; k < m; ++k) {
    if (q[k] >= x) {
      i = k;
      break;
    }
  }
  if (q[i] < x || fabs(x - q[i]) <= kStopEpsilon) return UnitToByte(o[i]);
  const double span = q[i] - q[i - 1];
  const double t = span <= kStopEpsilon ? 1.0 : (x - q[i - 1]) / span;
  return UnitToByte((1.0 - t) * o[i - 1] + t * o[i]);
}

}  // namespace

void ShapeDataToPath(const ShapeData& shape, PathSink* sink) {
  sink->resetPath();
  sink->moveTo(shape.initialPoint.x, shape.initialPoint.y);
  Vector2_f previous = shape.initialPoint;
  for (const CubicCurveData& curve : shape.curves) {
    // Control points lying on their own ends make a straight segment, which goes out as a line.
    // This is why the previous vertex is tracked.
    if (Near(curve.controlPoint1, previous) && Near(curve.controlPoint2, curve.vertex)) {
      sink->lineTo(curve.vertex.x, curve.vertex.y);
    } else {
      sink->cubicTo(curve.controlPoint1.x, curve.controlPoint1.y, curve.controlPoint2.x, curve.controlPoint2.y,
                    curve.vertex.x, curve.vertex.y);
    }
    previous = curve.vertex;
  }
  if (shape.closed) sink->closePath();
}

bool ShapeDataParser::parse(const cJSON* json, float, ShapeData& out) const {
  if (json == nullptr) return false;
  // The value may come wrapped in an array, as it does in keyframes; its first element is the
  // shape.
  if (cJSON_IsArray(json)) json = json->child;
  if (json == nullptr) return false;
  const bool closed = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(json, "c"));
  std::vector<Vector2_f> v, in, o;
  JsonUtils::jsonToPoints(cJSON_GetObjectItemCaseSensitive(json, "v"), &v);
  JsonUtils::jsonToPoints(cJSON_GetObjectItemCaseSensitive(json, "i"), &in);
  JsonUtils::jsonToPoints(cJSON_GetObjectItemCaseSensitive(json, "o"), &o);
  // No vertices counts as success, but `out` keeps what it held.
  if (v.empty()) return true;
  if (v.size() != in.size() || v.size() != o.size()) return false;
  ShapeData shape;
  shape.initialPoint = v[0];
  shape.closed = closed;
  const size_t n = v.size();
  for (size_t k = 1; k < n; ++k) {
    shape.curves.push_back(CubicCurveData());
    CubicCurveData& curve = shape.curves.back();
    // Tangents are stored relative to their vertex: vertex (10, 10) with out tangent (5, 0) gives
    // control point (15, 10).
    curve.controlPoint1 = Add(v[k - 1], o[k - 1]);
    curve.controlPoint2 = Add(v[k], in[k]);
    curve.vertex = v[k];
  }
  // The closing segment is a curve of its own, so n vertices make n curves when closed and n - 1
  // when open.
  if (closed) {
    shape.curves.push_back(CubicCurveData());
    CubicCurveData& curve = shape.curves.back();
    curve.controlPoint1 = Add(v[n - 1], o[n - 1]);
    curve.controlPoint2 = Add(v[0], in[0]);
    curve.vertex = v[0];
  }
  out = shape;
  return true;
}

bool GradientColorParser::parse(const cJSON* json, float, LottieRef<GradientColors>& out) const {
  if (!cJSON_IsArray(json)) return false;
  std::vector<double> numbers;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, json) numbers.push_back(JsonReadFloat(element));
  // The array is flat: groups of position, red, green, blue, then pairs of position and opacity.
  // With a stop count of 2, twelve numbers are two colour stops and two opacity stops; with an
  // unknown count they are three colour stops. A count found here is remembered by the parser for
  // its later arrays.
  const int32_t available = static_cast<int32_t>(numbers.size() / kColorStopNumbers);
  if (m_stopCount == kUnknownStopCount) m_stopCount = available;
  // A stop count past what the array holds reads only what it holds.
  const int32_t count = std::max(0, std::min(m_stopCount, available));
  std::vector<double> positions;
  std::vector<Color> colors;
  for (int32_t s = 0; s < count; ++s) {
    const double* group = &numbers[static_cast<size_t>(s) * kColorStopNumbers];
    positions.push_back(group[0]);
    colors.push_back(Color{kLottieOpaque, ToByte(group[1]), ToByte(group[2]), ToByte(group[3])});
  }
  std::vector<double> opacityPositions, opacities;
  // A lone number left at the end makes no pair and is dropped.
  for (size_t i = static_cast<size_t>(count) * kColorStopNumbers; i + 1 < numbers.size(); i += kOpacityStopNumbers) {
    opacityPositions.push_back(numbers[i]);
    opacities.push_back(numbers[i + 1]);
  }
  LottieRef<GradientColors> gradient = LottieRef<GradientColors>::New();
  if (opacityPositions.empty() || positions.empty()) {
    for (double p : positions) gradient->positions.push_back(JsonToFloat(p));
    gradient->colors = colors;
    out = gradient;
    return true;
  }
  // Merges both position lists, each expected in ascending order, so that every position gets a
  // stop with colour and alpha. Colour stops at 0 and 1 with opacity stops at 0, 0.5 and 1 give 0,
  // 0.5 and 1; a position found in both is taken once.
  std::vector<double> merged;
  size_t a = 0, b = 0;
  while (a < positions.size() || b < opacityPositions.size()) {
    double next = 0.0;
    if (b >= opacityPositions.size() || (a < positions.size() && positions[a] <= opacityPositions[b])) {
      next = positions[a];
      if (b < opacityPositions.size() && opacityPositions[b] == next) ++b;
      ++a;
    } else {
      next = opacityPositions[b++];
    }
    merged.push_back(next);
  }
  for (double x : merged) {
    const int e = IndexOf(positions, x);
    const int f = IndexOf(opacityPositions, x);
    Color color;
    // At a position from an opacity stop alone, or from one after the first, the colour is
    // interpolated and the stop's own opacity used. Otherwise the colour stop keeps its exact
    // colour and only its alpha is interpolated. Red at 0 and blue at 1 with opacity 0.5 at 0.5
    // give red 127, blue 127, alpha 127 there.
    if (e < 0 || f > 0) {
      const double opacity = f >= 0 ? opacities[static_cast<size_t>(f)] : opacities[0];
      color = ColorAt(positions, colors, x, f >= 0 ? opacity : OpacityAt(opacityPositions, opacities, x) / 255.0);
    } else {
      color = colors[static_cast<size_t>(e)];
      color.a = OpacityAt(opacityPositions, opacities, x);
    }
    gradient->positions.push_back(JsonToFloat(x));
    gradient->colors.push_back(color);
  }
  out = gradient;
  return true;
}

// Colour channels are mixed in linear light and alpha directly. Halfway from 0 to 255 a channel
// becomes 187, while alpha becomes 127.
Color BlendColor(const Color& s, const Color& e, float p) {
  // The ends are the colours themselves, not their round trip through
  // linear light (which can lose a step).
  if (!(p > 0.0f)) return s;
  if (p >= 1.0f) return e;
  auto channel = [p](uint8_t a, uint8_t b) {
    const float ls = ToLinear(a);
    const float le = ToLinear(b);
    const float v = ToEncoded(ls + p * (le - ls)) * kChannelMax;
    return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, v)));
  };
  Color out;
  const float a0 = static_cast<float>(s.a) * kByteToUnit;
  const float a1 = static_cast<float>(e.a) * kByteToUnit;
  out.a = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, (a0 + p * (a1 - a0)) * kChannelMax)));
  out.r = channel(s.r, e.r);
  out.g = channel(s.g, e.g);
  out.b = channel(s.b, e.b);
  return out;
}

void BlendGradients(const GradientColors& s, const GradientColors& e, float p, GradientColors* out) {
  // Stops pair up by index and the shortest list sets the count, so blending 3 stops with 5 gives
  // 3.
  const size_t n = std::min({s.positions.size(), s.colors.size(), e.positions.size(), e.colors.size()});
  out->positions.resize(n);
  out->colors.resize(n);
  for (size_t i = 0; i < n; ++i) {
    out->positions[i] = s.positions[i] + (e.positions[i] - s.positions[i]) * p;
    out->colors[i] = BlendColor(s.colors[i], e.colors[i], p);
  }
}

void BlendShapes(const ShapeData& s, const ShapeData& e, float p, ShapeData* out) {
  out->closed = s.closed || e.closed;
  // Curves pair up by index too. When the counts differ nothing can be paired, and `out` keeps its
  // earlier points with only the closed flag updated.
  if (s.curves.size() != e.curves.size()) return;
  out->curves.resize(s.curves.size());
  out->initialPoint = Lerp(s.initialPoint, e.initialPoint, p);
  for (size_t i = s.curves.size(); i-- > 0;) {
    out->curves[i].controlPoint1 = Lerp(s.curves[i].controlPoint1, e.curves[i].controlPoint1, p);
    out->curves[i].controlPoint2 = Lerp(s.curves[i].controlPoint2, e.curves[i].controlPoint2, p);
    out->curves[i].vertex = Lerp(s.curves[i].vertex, e.curves[i].vertex, p);
  }
}

GradientColorKeyframeAnimation::GradientColorKeyframeAnimation(const KeyframeList<LottieRef<GradientColors>>& keyframes)
    : BaseKeyframeAnimation(keyframes), m_scratch(LottieRef<GradientColors>::New()) {
  if (!keyframes.empty() && keyframes.front()->startValue) {
    const size_t n = keyframes.front()->startValue->colors.size();
    m_scratch->positions.assign(n, 0.0f);
    m_scratch->colors.assign(n, Color{});
  }
}

LottieRef<GradientColors> GradientColorKeyframeAnimation::getValue(Keyframe<LottieRef<GradientColors>>* k, float p) {
  if (k == nullptr || !k->startValue) return LottieRef<GradientColors>();
  // A keyframe without an end value blends its start with itself, which holds the gradient steady.
  const GradientColors& end = k->endValue ? *k->endValue.Get() : *k->startValue.Get();
  BlendGradients(*k->startValue.Get(), end, p, m_scratch.Get());
  return m_scratch;
}

const ShapeData* ShapeKeyframeAnimation::getValue(Keyframe<ShapeData>* k, float p) {
  if (k == nullptr) return nullptr;
  BlendShapes(k->startValue, k->endValue, p, &m_scratch);
  // Null stands for no path to draw, which includes a shape of a single open vertex, as it has no
  // curves.
  return m_scratch.curves.empty() ? nullptr : &m_scratch;
}

// `stopCount` tells the parser where the colour groups end and the opacity pairs begin;
// kUnknownStopCount makes it count the groups itself.
LottieRef<AnimatableGradientColorValue> ParseGradientColorValue(const cJSON* property, const Composition* composition,
                                                                int32_t stopCount) {
  KeyframeList<LottieRef<GradientColors>> keyframes;
  KeyframesParser<LottieRef<GradientColors>>::parse(property, composition, GradientColorParser(stopCount), &keyframes);
  return LottieRef<AnimatableGradientColorValue>::New(std::move(keyframes));
}

}  // namespace lottie
}  // namespace orvo
