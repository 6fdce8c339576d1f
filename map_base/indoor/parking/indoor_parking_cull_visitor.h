// The cull visitor of the indoor parking scene: every frame it decides
// which car parks are wanted (list mode: those the app listed as active or
// preload; view mode: those the building index finds in view once the
// zoom reaches the show level), makes their grids, collects the parsed
// buildings of the loaded grids and picks the floors each car park draws.
//
// Logic thread, during the culling pass.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"

namespace maco {

class IndexNode;
class IndoorParkingScene;
class IndoorOverallBuilding;
class SeniorIndoorFloorGrid;

// Cull visitor type code, and the frames since the last change of the scene
// state (kIndoorParamFramesSinceChange) from which it reuses its last result.
inline constexpr int32_t kIndoorParkingCullType = 20;
inline constexpr int32_t kIndoorReuseMinFrames = 2;

class IndoorParkingCullVisitor : public vitrel::Visitor {
 public:
  // The building ids the building index finds in view, and whether every
  // child node it needed was there.
  using IndexWalk = std::function<bool(std::vector<uint64_t>* ids)>;

  explicit IndoorParkingCullVisitor(IndoorParkingScene* scene);
  ~IndoorParkingCullVisitor() override;

  // The per-frame cull; false without a scene.
  bool DoVisit(vitrel::VisitorParameter* param) override;
  // After culling: the grids' variant flags and per-frame updates.
  bool ReadyCheck(vitrel::VisitorParameter* param);
  // The ready check after the cull of every frame.
  bool PostVisit(vitrel::VisitorParameter* param) override { return ReadyCheck(param); }

  // Replaces the walk of the source's spatial index (the leaves' node ids
  // in the view rectangle) by another one; null restores it.
  void SetIndexWalk(IndexWalk walk) { index_walk_ = std::move(walk); }
  // The source's spatial index walked over the scene's view rectangle: the
  // node ids of the car parks in view; false when the index was not
  // complete for it (or there is no view rectangle).
  bool WalkSourceIndex(std::vector<uint64_t>* ids);

  // The floors of a car park drawn for chosen floor `chosen`: 1..chosen
  // above ground, only `chosen` at ground level or below, none for -9999.
  static bool IsFloorDrawn(int16_t floor, int16_t chosen);

  bool complete = false;

 private:
  void Collect();
  void EnsureGrid(uint64_t key, int32_t data_type, bool refresh);
  void ReadinessPass();
  void FloorPass();

  IndoorParkingScene* scene_;
  IndexWalk index_walk_;
  std::vector<const IndexNode*> leaves_;
};

}  // namespace maco
