/*
 * Converts between degrees and level-20 world units and derives ground lengths from them.
 * LonLatToP20 projects to metres on the Mercator plane and then moves the origin to the north-west
 * corner; P20ToLonLat undoes these steps in reverse. HorizonDistance uses that inverse to find the
 * latitude whose scale it needs.
 */
#include "app/geo_conversions.h"

#include <math.h>

#include <algorithm>

namespace orvo_app {
namespace {

constexpr double kFullTurnDegrees = 360.0;
constexpr double kHalfTurnDegrees = 180.0;
constexpr double kQuarterTurnDegrees = 90.0;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

P20Point LonLatToP20(double latitude, double longitude) {
  // The remainder lies between -360 and 360, so one turn is enough to fold it: 190 becomes -170.
  // Latitude folds by half turns, so 100 becomes -80, not 80.
  double lon = fmod(longitude, kFullTurnDegrees);
  while (lon > kHalfTurnDegrees) lon -= kFullTurnDegrees;
  while (lon < -kHalfTurnDegrees) lon += kFullTurnDegrees;
  double lat = fmod(latitude, kHalfTurnDegrees);
  while (lat > kQuarterTurnDegrees) lat -= kHalfTurnDegrees;
  while (lat < -kQuarterTurnDegrees) lat += kHalfTurnDegrees;

  const double e = sin(lat * kGeoRadiansPerDegree);
  const double xMetres = lon * kGeoRadiansPerDegree * kGeoEarthRadiusMetres;
  const double yMetres = 0.5 * log((1.0 + e) / (1.0 - e)) * kGeoEarthRadiusMetres;
  P20Point p;
  p.x = std::clamp((xMetres + kGeoHalfCircumferenceMetres) / kGeoMetresPerP20, 0.0, kGeoWorldSizeP20);
  // At the poles the logarithm is infinite; the clamp puts them on the
  // edges. NaN input stays NaN.
  p.y = (kGeoHalfCircumferenceMetres - yMetres) / kGeoMetresPerP20;
  if (p.y < 0.0) p.y = 0.0;
  if (p.y > kGeoWorldSizeP20) p.y = kGeoWorldSizeP20;
  return p;
}

LatLonDegrees P20ToLonLat(double x, double y) {
  // An x of exactly 2^28 reduces to 0 and so gives a longitude of about -180, not 180.
  const double rx = fmod(x, kGeoWorldSizeP20);
  const double ry = fmod(y, kGeoWorldSizeP20);
  LatLonDegrees out;
  out.longitude = (rx * kGeoMetresPerP20 - kGeoHalfCircumferenceMetres) / kGeoEarthRadiusMetres * kGeoDegreesPerRadian;
  const double v = (kGeoHalfCircumferenceMetres - ry * kGeoMetresPerP20) / kGeoEarthRadiusMetres;
  // (c - 1) / (c + 1) is tanh(v), the sine of the latitude, which inverts the logarithm in
  // LonLatToP20.
  const double c = exp(2.0 * v);
  out.latitude = asin((c - 1.0) / (c + 1.0)) * kGeoDegreesPerRadian;
  return out;
}

double MetresPerP20(double latitude) {
  // The negated range test also catches NaN, which fails both comparisons.
  if (!(latitude >= -kQuarterTurnDegrees && latitude <= kQuarterTurnDegrees)) return 0.0;
  return kGeoMetresPerP20 * cos(latitude * kPi / kHalfTurnDegrees);
}

double P20PerMetre(double latitude) { return 1.0 / MetresPerP20(latitude); }

double HorizonDistance(double x, double y, double z, double height) {
  const double latitude = P20ToLonLat(x, y).latitude;
  const double m = MetresPerP20(latitude);
  // Both lengths are scaled from P20 units to metres. The result is an arc on a sphere of radius
  // r, whose angle has the cosine r / (r + h); z = 0 gives a ratio of 1 and a distance of 0.
  const double r = m * height + kGeoEarthRadiusMetres;
  const double h = m * z;
  return r * static_cast<double>(acosf(static_cast<float>(r / (r + h))));
}

}  // namespace orvo_app
