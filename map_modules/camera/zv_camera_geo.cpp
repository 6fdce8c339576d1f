/*
 * Converts camera centres between the square Mercator world, degrees and earth-centred metres,
 * with degrees as the hub: going from world to earth-centred form takes CamWorldToLonLat and then
 * CamLonLatToEcef. The functions are stateless. Each pair must keep the same constants and axis
 * order, or round trips drift.
 */
#include "map_modules/camera/zv_camera_geo.h"

#include <math.h>

#include "map_modules/camera/zv_camera_types.h"
#include "qtk/geo_converter.h"

namespace {

constexpr double kCamGeoDegToRad = 0.017453292519943295;
constexpr double kCamGeoRadToDeg = 57.295779513082195;

}  // namespace

vitrel::Vector3d CamWorldToLonLat(const vitrel::Vector3d& world) {
  const double b = 40075016.68557857 / kCamWorldSize;
  double mx = world.x * b - 20037508.342789285;
  // World y grows southwards while Mercator y grows northwards, hence the flip before shifting the
  // origin to the middle.
  double my = (kCamWorldSize - world.y) * b - 20037508.342789285;
  double lon = mx / kCamEarthRadius;
  double lat = 2.0 * atan(exp(my / kCamEarthRadius)) - M_PI / 2;
  return vitrel::Vector3d(lon * kCamGeoRadToDeg, lat * kCamGeoRadToDeg, world.z * b);
}

vitrel::Vector3d CamLonLatToWorld(const vitrel::Vector3d& lonLat) {
  const double b = 40075016.68557857 / kCamWorldSize;
  // Near a pole the tangent below runs towards infinity or zero, so latitude is clamped before the
  // logarithm.
  double y0 = lonLat.y < -veld::kMaxLatitude ? -veld::kMaxLatitude
                                             : (lonLat.y > veld::kMaxLatitude ? veld::kMaxLatitude : lonLat.y);
  double lat = y0 * kCamGeoDegToRad;
  double x = (lonLat.x / 360.0 + 0.5) * kCamWorldSize;
  double y = (0.5 - log(tan(M_PI / 4 + lat / 2)) / (2.0 * M_PI)) * kCamWorldSize;
  return vitrel::Vector3d(x, y, lonLat.z / b);
}

vitrel::Vector3d CamLonLatToEcef(const vitrel::Vector3d& lonLat) {
  double lon = lonLat.x * kCamGeoDegToRad;
  double lat = lonLat.y * kCamGeoDegToRad;
  double r = kCamEarthRadius + lonLat.z;
  return vitrel::Vector3d(r * cos(lat) * sin(lon), r * cos(lat) * cos(lon), r * sin(lat));
}

vitrel::Vector3d CamEcefToLonLat(const vitrel::Vector3d& ecef) {
  double len = sqrt(ecef.x * ecef.x + ecef.y * ecef.y + ecef.z * ecef.z);
  double lon = atan2(ecef.x, ecef.y) * kCamGeoRadToDeg;
  double lat = 0.0;
  // The sphere's centre has no direction; it yields latitude 0 and height -kCamEarthRadius instead
  // of dividing by zero.
  if (len > 0.0) {
    double s = ecef.z / len;
    lat = asin(s < -1.0 ? -1.0 : (s > 1.0 ? 1.0 : s)) * kCamGeoRadToDeg;
  }
  return vitrel::Vector3d(lon, lat, len - kCamEarthRadius);
}
