// What indoor scenes tell the host: the active building of a scene and the
// car parks' show states and preload results. The view's observer binder
// implements `IndoorObserver`; the scenes and the parking manager reach it
// through their links.
//
// Logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/indoor/indoor_manager_constants.h"

namespace maco {

struct IndoorBuilding;

struct IndoorParkingShowState {
  std::string parkingID;
  int32_t showStatus = kIndoorParkingNotShown;
  int32_t floorIndex = 0;
};

struct IndoorParkingPreLoadState {
  std::string parkingID;
  bool preLoadStatus = false;
  std::vector<int32_t> parkingFloors;
  std::vector<int32_t> floorIndexes;
  std::vector<std::string> floorNames;
};

// The map-core observer component: what indoor scenes tell the host.
class IndoorObserver {
 public:
  virtual ~IndoorObserver() = default;
  // The active building (null: none) of the scene with `scene_type`; the
  // host's false makes the scene report again on the next frame.
  virtual bool onActivityIndoor(const IndoorBuilding* building, int32_t scene_type) = 0;
  virtual void onNotifyIndoorParkingShowState(const IndoorParkingShowState& state) = 0;
  virtual void onNotifyPreLoadIndoorParkingResult(const IndoorParkingPreLoadState& state) = 0;
};

}  // namespace maco
