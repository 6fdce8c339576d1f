// The coordinate converters of smart-map scenes: where a scene's geographic
// positions land in the view. The world converter places them in the map's
// world coordinates at level 20; the local east-north-up converter places
// them in the tangent frame at an origin the host sets (package scenes that
// carry their own local models). A scene chooses one by its coordinate
// strategy when it is made and shares it with its data loader, whose parses
// project the placemarks through it.
//
// Threads: the scene's logic thread sets the origin; the loader's expansion
// tasks convert on the pool (the origin is guarded).
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>

#include "map_modules/components/map_data_items.h"

namespace smartmap {

// Coordinate strategies of a scene's configuration.
inline constexpr int32_t kCoordinateStrategyWorld = 0;
inline constexpr int32_t kCoordinateStrategyLocal = 1;
// Radius of the sphere the local frame is built on, in metres.
inline constexpr double kLocalEarthRadius = 6378137.0;

class SmartCoordinateConverter : public veld::MapDataPositionService {
 public:
  ~SmartCoordinateConverter() override = default;

  // Degrees and metres to the converter's coordinates.
  virtual void geographicToLocal(double lon, double lat, double height, double& x, double& y, float& z) const = 0;
  virtual void localToGeographic(double x, double y, double z, double& lon, double& lat, double& height) const = 0;
  // True for a local tangent frame, false for world coordinates.
  virtual bool isLocalFrame() const = 0;
  // A length in metres in the converter's units.
  virtual double metresToLocal(double metres) const = 0;

  // A parse's projection: (lon, lat) of `in` at `altitude`.
  void position(veld::MapDataPoint& out, const veld::MapDataPoint& in, double altitude) override;
};

class SmartWorldConverter : public SmartCoordinateConverter {
 public:
  void geographicToLocal(double lon, double lat, double height, double& x, double& y, float& z) const override;
  void localToGeographic(double x, double y, double z, double& lon, double& lat, double& height) const override;
  bool isLocalFrame() const override { return false; }
  double metresToLocal(double metres) const override;
};

class SmartEnuConverter : public SmartCoordinateConverter {
 public:
  // The origin at (0, 0, 0).
  SmartEnuConverter();

  void setOrigin(double lon, double lat, double height);
  void origin(double& lon, double& lat, double& height) const;

  void geographicToLocal(double lon, double lat, double height, double& x, double& y, float& z) const override;
  void localToGeographic(double x, double y, double z, double& lon, double& lat, double& height) const override;
  bool isLocalFrame() const override { return true; }
  double metresToLocal(double metres) const override { return metres; }

 private:
  struct Frame {
    double origin[3];
    double east[3];
    double north[3];
    double up[3];
  };
  Frame frame() const;

  mutable std::mutex m_mutex;
  double m_lon = 0.0;
  double m_lat = 0.0;
  double m_height = 0.0;
  Frame m_frame;
};

// The converter of a coordinate strategy: 0 the world converter, 1 the
// local east-north-up converter, any other value none.
std::shared_ptr<SmartCoordinateConverter> MakeCoordinateConverter(int32_t strategy);

// Degrees and metres to the Earth-centred point on the sphere of the local
// frame, and back (latitude clamped to the poles).
void GeographicToCentred(double lon, double lat, double height, double out[3]);
void CentredToGeographic(const double point[3], double& lon, double& lat, double& height);

}  // namespace smartmap
