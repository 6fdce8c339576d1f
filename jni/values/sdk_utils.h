// Free helpers the bridge and the SDK's overlay code share: circles and arcs
// of the Java overlay options, conversions between packed ARGB colours and
// floats, a random value in a range, the wall clock in milliseconds and the
// little-endian byte writers. They keep no state.
//
// Colours are 32-bit ARGB: alpha in bits 24-31, red 16-23, green 8-15, blue
// 0-7.
#pragma once

#include <stdint.h>

#include <vector>

#include "qtk/tile_math.h"

namespace orvo_jni {

// Red, green, blue and alpha, each 0..1.
struct RgbaFloats {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

// A point of latitude and longitude in degrees.
struct GeoLatLng {
  double latitude = 0.0;
  double longitude = 0.0;
};

// Truncates toward zero like a cast, saturating at the int range (NaN gives
// 0), so that values from the host cannot make the conversion undefined.
int32_t TruncToInt32(double value);

// Each channel of `argb` divided by 255, in red, green, blue, alpha order.
void ArgbToRgbaFloats(uint32_t argb, RgbaFloats& out);
// Each channel divided by 255.0 (in double, stored as float) into alpha,
// red, green and blue; returns the alpha.
float ArgbToFloats(uint32_t argb, float& alpha, float& red, float& green, float& blue);
// Packs the channels, each multiplied by 255 and truncated (not clamped).
void FloatsToArgb(float alpha, float red, float green, float blue, int32_t& out);
// `high` when the bounds are equal (rand() is not called), else a rand()
// value scaled into [low, high).
float RandomInRange(float low, float high);
// The wall clock in milliseconds.
int64_t CurrentTimeMillis();
// 1 above zero, 0 at zero, -1 below (NaN included).
double SignOf(double value);
void WriteU32LE(uint8_t* out, uint32_t value);
void WriteU64LE(uint8_t* out, uint64_t value);
// The 32-bit value stored at `in`, in the machine's byte order.
uint32_t ReadU32LE(const uint8_t* in);

// The metres of one degree of longitude at `latitude` on the sphere of the
// distances (geo_constants.h).
double MetresPerLongitudeDegree(double latitude);
// 360 points around `centre`, one per degree starting east, `radiusMetres`
// away on the sphere (a negative radius counts as 0).
std::vector<GeoLatLng> GeoCirclePoints(double latitude, double longitude, double radiusMetres);
// The point `n * scale` from `c` on the perpendicular of the segment a-b.
// For a vertical segment (equal x) it is the limit of the formula,
// (c.x - k * sign(dy), c.y); for a zero-length segment, c itself.
qtk::geo::IntPoint PerpendicularPoint(const qtk::geo::IntPoint& a, const qtk::geo::IntPoint& b,
                                      const qtk::geo::IntPoint& c, int32_t n, double scale);
// Appends the 11 points of the rational quadratic arc through exactly three
// control points with `weight` on the middle one; any other count appends
// nothing and answers false.
bool QuadraticArcPoints(const std::vector<qtk::geo::IntPoint>& points, double weight,
                        std::vector<qtk::geo::IntPoint>& out);

}  // namespace orvo_jni
