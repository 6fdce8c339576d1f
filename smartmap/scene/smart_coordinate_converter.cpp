/*
 * Converts between degrees with metres and a scene's own coordinates, either in the level-20 world
 * or in a frame fixed at an origin on a sphere. The local converter goes through Earth-centred
 * points: it subtracts the origin and projects on three perpendicular unit axes, and the way back
 * sums those axes. setOrigin replaces the frame under a mutex while pool tasks convert from copies
 * of it. position is the entry for parses and works with either converter.
 */
#include "smartmap/scene/smart_coordinate_converter.h"

#include <math.h>

#include "map_base/core/load/expansion_constants.h"
#include "qtk/geo_converter.h"

namespace smartmap {

namespace {

constexpr double kDegToRad = 0.017453292519943;
constexpr double kRadToDeg = 57.295779513082195;
constexpr double kHalfPi = 1.5707963267949;
// The single-precision 1e-8: vectors shorter (squared) are left as they are.
constexpr double kTinySquared = static_cast<double>(1e-8f);
constexpr int kWorldLevel = 20;

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Leaves very short vectors unchanged, which also avoids a division by zero.
void Normalise(double v[3]) {
  const double squared = Dot(v, v);
  if (squared <= kTinySquared) return;
  const double length = sqrt(squared);
  for (int i = 0; i < 3; ++i) v[i] /= length;
}

}  // namespace

// Longitude 0 lies on the y axis and longitude 90 on the x axis, so (0, 0, 0) gives (0, 6378137,
// 0).
void GeographicToCentred(double lon, double lat, double height, double out[3]) {
  const double r = kLocalEarthRadius + height;
  const double lambda = lon * kDegToRad;
  const double phi = lat * kDegToRad;
  out[0] = r * cos(phi) * sin(lambda);
  out[1] = r * cos(phi) * cos(lambda);
  out[2] = r * sin(phi);
}

void CentredToGeographic(const double point[3], double& lon, double& lat, double& height) {
  const double length = sqrt(Dot(point, point));
  // x comes before y here because GeographicToCentred puts the sine of the longitude in x.
  lon = atan2(point[0], point[1]) * kRadToDeg;
  double phi = 0.0;
  if (length > 0.0) {
    const double q = point[2] / length;
    // Rounding can push the quotient just past 1, where asin would return NaN; such values become
    // the pole.
    phi = q >= 1.0 ? kHalfPi : q <= -1.0 ? -kHalfPi : asin(q);
  }
  lat = phi * kRadToDeg;
  height = length - kLocalEarthRadius;
}

// Takes the height from altitude and ignores in.z. The result's z passes through a float and has
// only that precision.
void SmartCoordinateConverter::position(veld::MapDataPoint& out, const veld::MapDataPoint& in, double altitude) {
  double x = 0.0;
  double y = 0.0;
  float z = 0.0f;
  geographicToLocal(in.x, in.y, altitude, x, y, z);
  out.x = x;
  out.y = y;
  out.z = static_cast<double>(z);
}

// --- world --------------------------------------------------------------------------------

void SmartWorldConverter::geographicToLocal(double lon, double lat, double height, double& x, double& y,
                                            float& z) const {
  double wz = 0.0;
  veld::LonLatToP20(lon, lat, height, kWorldLevel, x, y, wz);
  z = static_cast<float>(wz);
}

void SmartWorldConverter::localToGeographic(double x, double y, double z, double& lon, double& lat,
                                            double& height) const {
  veld::Pixel20ToLonLat(x, y, false, lon, lat);
  height = z / maco::kWorldUnitsPerMetre;
}

double SmartWorldConverter::metresToLocal(double metres) const { return metres * maco::kWorldUnitsPerMetre; }

// --- local east-north-up -----------------------------------------------------------------------

SmartEnuConverter::SmartEnuConverter() { setOrigin(0.0, 0.0, 0.0); }

void SmartEnuConverter::setOrigin(double lon, double lat, double height) {
  Frame f;
  GeographicToCentred(lon, lat, height, f.origin);
  for (int i = 0; i < 3; ++i) f.up[i] = f.origin[i];
  Normalise(f.up);
  const double zAxis[3] = {0.0, 0.0, 1.0};
  Cross(zAxis, f.up, f.east);
  // Near a pole, up is almost parallel to the z axis and the product vanishes. The limit is
  // reached where cos(lat) falls below 0.0001, about 0.006 degrees from the pole; the y axis then
  // gives a usable product.
  if (Dot(f.east, f.east) < kTinySquared) {
    const double yAxis[3] = {0.0, 1.0, 0.0};
    Cross(yAxis, f.up, f.east);
  }
  Normalise(f.east);
  // Both inputs are perpendicular unit vectors, so the product has unit length already.
  Cross(f.up, f.east, f.north);
  // The frame is built outside the lock and stored in one go, so a reader gets the old frame or
  // the new one, not a mixture.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lon = lon;
  m_lat = lat;
  m_height = height;
  m_frame = f;
}

void SmartEnuConverter::origin(double& lon, double& lat, double& height) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  lon = m_lon;
  lat = m_lat;
  height = m_height;
}

SmartEnuConverter::Frame SmartEnuConverter::frame() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frame;
}

void SmartEnuConverter::geographicToLocal(double lon, double lat, double height, double& x, double& y, float& z) const {
  // One copy serves the whole conversion, even if setOrigin runs meanwhile.
  const Frame f = frame();
  double p[3];
  GeographicToCentred(lon, lat, height, p);
  const double d[3] = {p[0] - f.origin[0], p[1] - f.origin[1], p[2] - f.origin[2]};
  x = Dot(d, f.east);
  y = Dot(d, f.north);
  z = static_cast<float>(Dot(d, f.up));
}

void SmartEnuConverter::localToGeographic(double x, double y, double z, double& lon, double& lat,
                                          double& height) const {
  const Frame f = frame();
  double p[3];
  // Works as the inverse of the projection because the axes are perpendicular and of unit length.
  for (int i = 0; i < 3; ++i) p[i] = f.origin[i] + x * f.east[i] + y * f.north[i] + z * f.up[i];
  CentredToGeographic(p, lon, lat, height);
}

// Each call makes a separate converter; a local one sits at origin (0, 0, 0) until setOrigin is
// called.
std::shared_ptr<SmartCoordinateConverter> MakeCoordinateConverter(int32_t strategy) {
  if (strategy == kCoordinateStrategyWorld) return std::make_shared<SmartWorldConverter>();
  if (strategy == kCoordinateStrategyLocal) return std::make_shared<SmartEnuConverter>();
  return nullptr;
}

}  // namespace smartmap
