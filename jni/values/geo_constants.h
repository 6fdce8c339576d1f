// The figures of the Earth the bridge's geometry uses: the spherical
// Mercator of the level-20 world (radius 6378137 m) and the sphere of the
// distances in metres of the Java overlay options (radius 6371000.79 m).
#pragma once

namespace orvo_jni {

inline constexpr double kGeoPi = 3.141592653589793;
inline constexpr double kGeoDegreesPerRadian = 180.0 / kGeoPi;
inline constexpr double kGeoRadiansPerDegree = 0.017453292519943295;  // pi / 180

// The spherical Mercator of level 20: radius, offset of the origin and
// metres per world unit; its input is held to +-360 degrees of longitude
// and to the Mercator limit of latitude.
inline constexpr double kMercatorRadiusMetres = 6378137.0;
inline constexpr double kMercatorOriginShiftMetres = 20037508.0;
inline constexpr double kMercatorMetresPerUnit = 0.14929106831550598;
inline constexpr double kMercatorMaxLongitude = 360.0;
inline constexpr double kMercatorMaxLatitude = 85.0511287798;

// The sphere of the distances in metres (circles, ground sizes) and its
// metres per degree of latitude (the radius times pi / 180).
inline constexpr double kGeoSphereRadiusMetres = 6371000.79;
inline constexpr double kGeoMetresPerDegree = 111194.94043265983;

}  // namespace orvo_jni
