// Geographic conversions of the application layer: degrees to the engine's
// level-20 world coordinates ("P20": spherical Web Mercator, 2^28 units
// across, origin in the north-west, y growing southwards) and back, and
// lengths on the ground. Pure functions of their arguments; any thread.
#pragma once

namespace orvo_app {

// Earth radius, half circumference and metres per P20 unit at the equator
// (exactly the half circumference / 2^27, so that (0, 0) lands on 2^27).
inline constexpr double kGeoEarthRadiusMetres = 6378137.0;
inline constexpr double kGeoHalfCircumferenceMetres = 20037508.0;
inline constexpr double kGeoMetresPerP20 = 0.14929106831550598;
inline constexpr double kGeoWorldSizeP20 = 268435456.0;  // 2^28
inline constexpr double kGeoDegreesPerRadian = 57.29577951308232;
inline constexpr double kGeoRadiansPerDegree = 0.017453292519943295;

struct P20Point {
  double x = 0.0;
  double y = 0.0;
};

struct LatLonDegrees {
  double latitude = 0.0;
  double longitude = 0.0;
};

// Longitude folded into [-180, 180] and latitude into [-90, 90] (each by
// its remainder first), then projected; each coordinate is kept within
// [0, 2^28], so the poles land on the world's edges.
P20Point LonLatToP20(double latitude, double longitude);

// The inverse: x and y are first reduced modulo 2^28 (the remainder keeps
// the input's sign).
LatLonDegrees P20ToLonLat(double x, double y);

// Metres per P20 unit at `latitude`; 0 outside [-90, 90].
double MetresPerP20(double latitude);
// P20 units per metre (infinite outside [-90, 90]).
double P20PerMetre(double latitude);

// The length on the ground to the horizon seen from the P20 point
// (x, y, z), `height` above it.
double HorizonDistance(double x, double y, double z, double height);

}  // namespace orvo_app
