// World coordinates of the engine and the geographic converter.
//
// Everything on the map is placed in world coordinates "P20": the pixel grid
// of a spherical Web Mercator world 256 * 2^20 = 2^28 units across, origin
// at the north-west corner, x growing east and y growing south. Other levels
// z use a world of 256 * 2^z units.
//
// Latitudes are clamped to +-85.0511287798 degrees (the square Mercator
// world). A longitude or latitude within kGeoTolerance of kNoPosition marks
// "no position"; the forward conversions then write zeros.
//
// Conversions to integers truncate toward zero and never overflow: values
// outside the target range saturate and NaN becomes 0.
#pragma once

#include <stdint.h>

namespace veld {

constexpr double kEarthRadius = 6378137.0;
constexpr double kHalfWorldMetres = 20037508.342789285;
constexpr double kWorldCircumference = 40075016.68557857;
// World units per metre at level z: (256 * 2^z) * kUnitsPerMetreScale.
constexpr double kUnitsPerMetreScale = 2.495320233665332e-8;
constexpr double kMaxLatitude = 85.0511287798;
constexpr double kMaxLatitudeRad = 1.484422229745221;
constexpr double kGeoPi = 3.1415926535898;
constexpr double kGeoHalfPi = 1.5707963267949;
constexpr double kDegToRad = 0.017453292519943;
constexpr double kRadToDeg = 57.295779513082195;
constexpr double kInvEarthRadius = 1.567855942887398e-7;
// Metres per level-20 unit at the equator.
constexpr double kMetresPerP20Unit = 0.14929107086948518;
// World width at level 20 (2^28 units).
constexpr double kWorldSizeP20 = 268435456.0;
// Longitude or latitude meaning "no position".
constexpr double kNoPosition = -9999999.0;
// Tolerance of the coordinate equality tests.
constexpr double kGeoTolerance = 9.99999993922529e-9;

// True when lon or lat is the "no position" marker.
bool IsNoPosition(double lon, double lat);

// Longitude and latitude in degrees to world coordinates at `level`. The
// results carry +0.5, so that truncating them toward zero rounds to the
// nearest unit.
void LonLatToPixel(int level, double lon, double lat, double& x, double& y);

// LonLatToPixel at level 20; both outputs 0 for no position.
void LonLatToPixel20(double lon, double lat, double& x, double& y);

// LonLatToPixel at `level`, truncated to integers; both 0 for no position.
void LonLatToPixelInt(int level, double lon, double lat, int32_t& x, int32_t& y);

// Longitude, latitude and height in metres to whole world units at `level`:
// x rounds the distance from the west edge, y is the world width minus the
// rounded distance from the south edge, z is the height in world units
// truncated toward zero.
void LonLatToP20(double lon, double lat, double height, int level, double& x, double& y, double& z);

// Longitude and latitude in degrees and a height to the point on a sphere
// of `radius` + height: x = r cos(lat) sin(lon), y = r cos(lat) cos(lon),
// z = r sin(lat). Globe views use radius kEarthRadius.
void LonLatToSphere(double lon, double lat, double height, double radius, double& x, double& y, double& z);

// LonLatToP20 at level 20; all three outputs 0 for no position.
void LonLatToPixel20WithHeight(double lon, double lat, double height, double& x, double& y, double& z);

// World coordinates at `level` back to longitude and latitude in degrees.
void PixelToLonLat(int level, double x, double y, double& lon, double& lat);

// PixelToLonLat at level 20. With `wrap` a longitude above 180 has 360
// subtracted once and one below -180 has 360 added once.
void Pixel20ToLonLat(double x, double y, bool wrap, double& lon, double& lat);

// The half unit LonLatToPixel adds so that truncating rounds.
constexpr double kPixelRoundingHalf = 0.5;

// The inverse of LonLatToPixel20 for callers that keep its results as they
// are (not truncated): Pixel20ToLonLat of the point less the rounding half,
// so that converting degrees there and back gives the same degrees instead
// of drifting half a unit south-east each time. `wrap` as for
// Pixel20ToLonLat.
void KeptPixel20ToLonLat(double x, double y, bool wrap, double& lon, double& lat);

// A length in metres at the level-20 point (x, y) in level-20 units; 0 when
// the point's latitude lies outside +-kMaxLatitude or is not a number.
int32_t MetersToPixel20(double x, double y, float metres);

// A length in metres at latitude `lat` in level-20 units, from the length of
// that parallel; 0 where the parallel is shorter than one metre (at the
// poles) or not a number. The longitude is not used.
double MetersToWorldUnits(double lon, double lat, double metres);

// Finite, longitude in [-180, 180] and latitude in
// [-kMaxLatitude, kMaxLatitude], each bound with kGeoTolerance.
bool IsValidLonLat(double lon, double lat);

// Each coordinate finite and inside (0, 2^28), or within kGeoTolerance of 0.
bool IsValidPixel20(double x, double y);

// Scale of map symbols for a screen, chosen by its dpi.
float ScreenScale(int32_t width, int32_t height, float dpi, float density);

// Base of objects that are handed across the engine and must be deleted by
// the engine's own code (GeoConverter::Destroy).
class GeoObject {
 public:
  virtual ~GeoObject() = default;
};

// The process-wide geographic converter: the conversions above behind
// virtual operations, handed out by the map controller and by point overlay
// items. It holds no data; Instance() gives the one static instance, usable
// from any thread at any time. It is never deleted.
class GeoConverter {
 public:
  GeoConverter(const GeoConverter&) = delete;
  GeoConverter& operator=(const GeoConverter&) = delete;

  static GeoConverter* Instance();

  virtual double LatitudeLimit() const;
  virtual double PassThrough(bool flag, double value) const;
  virtual float ScreenScale(int32_t width, int32_t height, float dpi, float density) const;
  virtual float ScreenScaleAgain(int32_t width, int32_t height, float dpi, float density) const;
  virtual void Pixel20ToLonLat(double x, double y, bool wrap, double& lon, double& lat) const;
  virtual void LonLatToPixel20(double lon, double lat, double& x, double& y) const;
  virtual void LonLatToPixel20WithHeight(double lon, double lat, double height, double& x, double& y, double& z) const;
  virtual void PixelToLonLat(int32_t x, int32_t y, int level, double& lon, double& lat) const;
  virtual void LonLatToPixelInt(int level, double lon, double lat, int32_t& x, int32_t& y) const;
  virtual int32_t MetersToPixel20(double x, double y, float metres) const;
  virtual double MetersToWorldUnits(double lon, double lat, double metres) const;
  virtual void Destroy(GeoObject* object) const;

 protected:
  constexpr GeoConverter() = default;
  ~GeoConverter() = default;
};

}  // namespace veld
