// Where a standard card stands and whether it shows: the owner's
// conversion between (longitude, latitude, height) and world units, and
// the horizon test of a tilted view (a card whose anchor lies above the
// view's horizon line is not drawn).
//
// Logic thread (the card's).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>

#include "render/math/math.h"

namespace vitrel {
class Framework;
}

namespace veld {

// World units (level 20) per metre: 2^28 over the equator's length.
inline constexpr double kCardWorldUnitsPerMetre = 268435456.0 / 40075016.686;
// Coordinate types a converter reports: 1 and 3 place the card by its
// world point (label card kind 4, collision coordinates 3); 3 also takes
// the card's height from the converted point and skips the on-screen test.
inline constexpr int32_t kCardCoordWorld = 1;
inline constexpr int32_t kCardCoordWorldWithHeight = 3;
// A horizon line this low leaves every card below it.
inline constexpr float kCardNoHorizonLine = -5000.0f;

class CardPositionConverter {
 public:
  virtual ~CardPositionConverter() = default;
  // (longitude, latitude, height in metres) to world (x, y, height).
  virtual vitrel::Vector3d toWorld(const vitrel::Vector3d& lonLatHeight) const = 0;
  virtual vitrel::Vector3d toLonLat(const vitrel::Vector3d& world) const = 0;
  virtual int32_t coordType(const vitrel::Vector3d& point) const = 0;
  virtual double metresToWorld(double metres) const = 0;
};

// The engine's level-20 world: coordinate type 0.
class DefaultCardPositionConverter : public CardPositionConverter {
 public:
  vitrel::Vector3d toWorld(const vitrel::Vector3d& lonLatHeight) const override;
  vitrel::Vector3d toLonLat(const vitrel::Vector3d& world) const override;
  int32_t coordType(const vitrel::Vector3d& point) const override {
    (void)point;
    return 0;
  }
  double metresToWorld(double metres) const override { return metres * kCardWorldUnitsPerMetre; }
};

// Whether a converter's coordinate type places the card by its world point.
inline bool IsWorldCardCoord(int32_t type) { return type == kCardCoordWorld || type == kCardCoordWorldWithHeight; }

// The view's horizon line: the screen y below which cards may show
// (kCardNoHorizonLine: none). The view that has one hands it to its cards.
using CardHorizonLine = std::function<float(vitrel::Framework* framework)>;

// Whether a card anchored at world point `world` stands above the horizon
// line of the view: never in globe views or while the view switches the
// line off (boolean states 55, 281, 242) or without a camera. The anchor's
// height counts only while the view is tilted. `screenY` (when given)
// replaces the projection (screen cards).
bool CardAboveHorizon(vitrel::Framework* framework, const CardHorizonLine& horizon, const vitrel::Vector3d& world,
                      const float* screenY);

}  // namespace veld
