/*
 * Converts colours and numbers, and computes the points of circles, perpendicular offsets and arcs
 * from plain values. Functions that turn a computed double into an integer do so through one
 * saturating truncation, so NaN and huge values give defined results. The geographic circle works
 * in degrees and metres on a sphere, while the perpendicular and the arc work on integer points in
 * double. Nothing is kept between calls here, though the random helper draws on the C library's
 * shared rand() sequence.
 */
#include "jni/values/sdk_utils.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "jni/values/geo_constants.h"
#include "qtk/clock.h"

namespace orvo_jni {

namespace {

constexpr int kCirclePointCount = 360;
constexpr int kArcSteps = 10;

}  // namespace

int32_t TruncToInt32(double value) {
  // NaN is the one value unequal to itself. It has to be caught first, because both range tests
  // are false for it and the cast would then be undefined.
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void ArgbToRgbaFloats(uint32_t argb, RgbaFloats& out) {
  out.r = static_cast<float>((argb >> 16) & 0xFFu) / 255.0f;
  out.g = static_cast<float>((argb >> 8) & 0xFFu) / 255.0f;
  out.b = static_cast<float>(argb & 0xFFu) / 255.0f;
  out.a = static_cast<float>((argb >> 24) & 0xFFu) / 255.0f;
}

float ArgbToFloats(uint32_t argb, float& alpha, float& red, float& green, float& blue) {
  alpha = static_cast<float>(static_cast<double>((argb >> 24) & 0xFFu) / 255.0);
  red = static_cast<float>(static_cast<double>((argb >> 16) & 0xFFu) / 255.0);
  green = static_cast<float>(static_cast<double>((argb >> 8) & 0xFFu) / 255.0);
  blue = static_cast<float>(static_cast<double>(argb & 0xFFu) / 255.0);
  return alpha;
}

void FloatsToArgb(float alpha, float red, float green, float blue, int32_t& out) {
  // Unsigned shifts: an alpha of 255 sets the sign bit without overflow.
  const uint32_t a = static_cast<uint32_t>(TruncToInt32(alpha * 255.0));
  // Truncation rounds down for positive values: 0.5 gives 127.5 and is stored as 127.
  const uint32_t r = static_cast<uint32_t>(TruncToInt32(red * 255.0));
  const uint32_t g = static_cast<uint32_t>(TruncToInt32(green * 255.0));
  const uint32_t b = static_cast<uint32_t>(TruncToInt32(blue * 255.0));
  // The channels are not masked, so inputs belong in 0..1: a red of 2.0 gives 510, whose ninth bit
  // would land in alpha.
  out = static_cast<int32_t>((a << 24) | (r << 16) | (g << 8) | b);
}

float RandomInRange(float low, float high) {
  if (low == high) return high;
  // The divisor that maps 2^31 steps onto the range. With bounds 2 and 4 it is 2^30, so a rand()
  // of 2^30 gives 1 + 2 = 3.
  const double scale = 2147483648.0 / static_cast<double>(high - low);
  return static_cast<float>(static_cast<double>(rand()) / scale + static_cast<double>(low));
}

int64_t CurrentTimeMillis() { return qtk::WallClockMillis(); }

double SignOf(double value) {
  if (value > 0.0) return 1.0;
  if (value == 0.0) return 0.0;
  return -1.0;
}

void WriteU32LE(uint8_t* out, uint32_t value) {
  // Shifting makes the result independent of the machine's byte order: 0x11223344 is written as 44
  // 33 22 11.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

void WriteU64LE(uint8_t* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t ReadU32LE(const uint8_t* in) {
  uint32_t value = 0;
  // Copying instead of dereferencing a cast pointer lets the value stand at any alignment.
  memcpy(&value, in, sizeof(value));
  return value;
}

double MetresPerLongitudeDegree(double latitude) {
  // A circle of latitude shrinks with the cosine: at 60 degrees a degree of longitude is half as
  // long as at the equator.
  return cos(latitude * kGeoPi / 180.0) * kGeoSphereRadiusMetres * kGeoPi / 180.0;
}

std::vector<GeoLatLng> GeoCirclePoints(double latitude, double longitude, double radiusMetres) {
  const double radius = radiusMetres < 0.0 ? 0.0 : radiusMetres;
  const double metresPerLonDegree = MetresPerLongitudeDegree(latitude);
  std::vector<GeoLatLng> points;
  points.reserve(kCirclePointCount);
  // Index 0 lies due east and 90 due north. The last point is at 359 degrees, so the first is not
  // repeated to close the ring.
  for (int i = 0; i < kCirclePointCount; ++i) {
    const double theta = static_cast<double>(i) * kGeoRadiansPerDegree;
    GeoLatLng p;
    p.latitude = latitude + radius * sin(theta) / kGeoMetresPerDegree;
    p.longitude = longitude + radius * cos(theta) / metresPerLonDegree;
    points.push_back(p);
  }
  return points;
}

qtk::geo::IntPoint PerpendicularPoint(const qtk::geo::IntPoint& a, const qtk::geo::IntPoint& b,
                                      const qtk::geo::IntPoint& c, int32_t n, double scale) {
  // Widened before subtracting, since the difference of two 32-bit coordinates may not fit in 32
  // bits.
  const double dx = static_cast<double>(b.x) - static_cast<double>(a.x);
  const double dy = static_cast<double>(b.y) - static_cast<double>(a.y);
  const double k = static_cast<double>(n) * scale;
  if (dx == 0.0) {
    // The formula divides by dx; its limit is the horizontal offset.
    if (dy == 0.0) return c;
    return qtk::geo::IntPoint{TruncToInt32(static_cast<double>(c.x) - k * SignOf(dy)), c.y};
  }
  // With a = (0,0), b = (4,3), c = (0,0) and k = 5, the root is 1.25, so y is 4 and x is 3 * (0 -
  // 4) / 4 = -3: five units away at a right angle. x is worked out from the already truncated y.
  const int32_t y = TruncToInt32(static_cast<double>(c.y) + k / sqrt(dy * dy / (dx * dx) + 1.0));
  const int32_t x =
      TruncToInt32(static_cast<double>(c.x) + dy * (static_cast<double>(c.y) - static_cast<double>(y)) / dx);
  return qtk::geo::IntPoint{x, y};
}

bool QuadraticArcPoints(const std::vector<qtk::geo::IntPoint>& points, double weight,
                        std::vector<qtk::geo::IntPoint>& out) {
  if (points.size() != 3) return false;
  const qtk::geo::IntPoint& p0 = points[0];
  const qtk::geo::IntPoint& p1 = points[1];
  const qtk::geo::IntPoint& p2 = points[2];
  // Both ends are included: t = 0 gives the first point and t = 1 the last. The middle point only
  // pulls the curve: (0,0), (10,20), (20,0) with weight 1 pass through (10,10) at t = 0.5.
  for (int s = 0; s <= kArcSteps; ++s) {
    const double t = static_cast<double>(s) / kArcSteps;
    const double u = 1.0 - t;
    const double w0 = u * u;
    const double w1 = 2.0 * t * u * weight;
    const double w2 = t * t;
    // With a weight of zero or more this is at least 0.5, so the divisions below are well defined.
    const double denominator = w0 + w1 + w2;
    const double x = (p0.x * w0 + p1.x * w1 + p2.x * w2) / denominator;
    const double y = (p0.y * w0 + p1.y * w1 + p2.y * w2) / denominator;
    out.push_back(qtk::geo::IntPoint{TruncToInt32(x), TruncToInt32(y)});
  }
  return true;
}

}  // namespace orvo_jni
