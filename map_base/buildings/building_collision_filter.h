// The building scene's collision filter: once per frame it decides, for
// every building of the visible building tiles, whether it must make way:
// for an indoor map or another scene that registered its id under its tile
// (masks), for a collision shape, for the camera (a box between the camera
// and the map) or for the camera-ray targets. The decision goes into the
// building's batch model (hidden, collision value, hidden time), and owners
// watching building ids get the results.
//
// Threads: DoCollision runs on the logic thread; the tables it reads are
// the base filter's (see base_collision_filter.h).
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <vector>

#include "map_base/common/base_collision_filter.h"

namespace maco {

class BuildingBatchModel;
struct BuildingLayerTile;
class TileGroup;

// Collision values written into the building models.
enum BuildingCollisionValue : int32_t {
  kBuildingVisible = 0,
  kBuildingHiddenByCollision = 1,  // a shape, the camera box, ray mode 2, or an id without an active mask
  kBuildingHiddenByRay = 2,        // the camera ray in mode 1
  kBuildingHiddenByMask8 = 4,      // its tile registered it with mask 8
  kBuildingHiddenByMask16 = 8,     // its tile registered it with mask 16
};

// Camera-ray modes of the map-core context.
inline constexpr int32_t kBuildingRayModeTrianglesHide2 = 1;
inline constexpr int32_t kBuildingRayModeRaysHide1 = 2;

// Limit of the camera box test: 108 metres in world units, and 108.
inline constexpr float kBuildingCameraBoxLimitMetres = 108.0f;

// Four (height, factor) points; heights ascending.
struct BuildingHeightCurve {
  bool enabled = false;
  float heights[4] = {0, 0, 0, 0};
  float factors[4] = {1, 1, 1, 1};
};
// The curve's factor at `height`: the first factor below the first height,
// linear between two points (the lower point's factor when their heights
// lie closer than 1e-8), the last factor at or above the last height.
float HeightCurveFactor(const BuildingHeightCurve& curve, float height);

// Results handed to an owner: grid key -> building id -> hidden.
using BuildingCollisionResults = std::map<uint64_t, std::map<uint64_t, bool>>;
using BuildingCollisionOwnerCallback = std::function<void(const BuildingCollisionResults&, int32_t)>;

class BuildingCollisionFilter : public BaseCollisionFilter {
 public:
  using Clock = int64_t (*)();

  explicit BuildingCollisionFilter(vitrel::Framework* framework, Clock clock = nullptr);
  ~BuildingCollisionFilter() override;

  // One pass over the tiles of the parameter's tile group (slot A): true
  // when every tile's resource was ready or had no data.
  bool DoCollision(vitrel::VisitorParameter* param) override;

  // The map-core context's camera-ray mode and height curve, handed in by
  // the scene before a pass.
  void SetCameraRayMode(int32_t mode) { ray_mode_ = mode; }
  void SetHeightCurve(const BuildingHeightCurve& curve, float height_scale) {
    curve_ = curve;
    height_scale_ = height_scale;
  }
  // Where an owner's results go (called with the results and 1).
  void SetOwnerCallback(void* owner, BuildingCollisionOwnerCallback callback);

 private:
  // Decides one model; true when its hidden byte changed.
  bool DecideModel(BuildingBatchModel* model, const double origin[2],
                   const std::optional<CollisionTileBuildings>& entry, const std::vector<const CollisionShape*>& shapes,
                   int64_t now_ms);
  float HeightFactor(float top) const;
  std::optional<CollisionShapeSet> CollectTileShapes(const BuildingLayerTile& tile);

  Clock clock_;
  int32_t ray_mode_ = 0;
  BuildingHeightCurve curve_;
  float height_scale_ = 1.0f;
  std::map<void*, BuildingCollisionOwnerCallback> owner_callbacks_;
};

}  // namespace maco
