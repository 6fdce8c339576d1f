// Where the view's line obstacles come from: the loaded grids of the
// base-map scenes (their line features) and the lane guide provider of lane
// navigation. The map view implements the grid source; the lane guide
// provider is an object of the view's user parameters.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "collision/core/collision_records.h"

namespace veld {

// One line feature of a grid: int32 point triples and a width.
struct CollisionGridLineFeature {
  std::vector<int32_t> points;
  float width = 0.0f;
  size_t pointCount() const { return points.size() / 3; }
};
using CollisionGridLineFeaturePtr = std::shared_ptr<const CollisionGridLineFeature>;

// One grid of a scene's grid container.
struct CollisionGridView {
  uint64_t key = 0;
  bool hasData = false;
  int32_t tileState = 0;
  std::vector<CollisionGridLineFeaturePtr> lines;
};

class CollisionGridSource {
 public:
  virtual ~CollisionGridSource() {}
  // A boolean state of the view.
  virtual bool viewBoolState(int32_t key) = 0;
  // The grids of the scene of `sceneType`, in container order; false when
  // the framework has no such scene.
  virtual bool sceneGrids(int32_t sceneType, std::vector<CollisionGridView>& grids) = 0;
};

// The lane guide line of lane navigation and the collision groups that
// carry it.
class LaneGuideProvider {
 public:
  virtual ~LaneGuideProvider() {}
  // The guide line's points (world coordinates), its width and the group
  // ids; false with nothing to give (the outputs are then empty).
  virtual bool getGuideLine(std::vector<collision::MapCollisionPointD>& points, float& width,
                            std::vector<int32_t>& groupIds) = 0;
};

}  // namespace veld
