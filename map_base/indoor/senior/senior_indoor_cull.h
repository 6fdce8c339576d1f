// The decisions of the detailed indoor cull visitor that do not walk the
// index: whether an indoor display switch is on, whether a parsed building
// joins the visible-building list, and which floor grids of a building the
// chosen floor draws.
//
// Logic thread, during culling.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/indoor/indoor_record_constants.h"

namespace maco {

class IndoorOverallBuilding;

// One of the two indoor display switches of the user parameters: on when
// its on flag is set and the map mode (integer engine parameter 19) and the
// map state (parameter 20) are among its allowed ones.
struct IndoorDisplaySwitch {
  bool on = false;
  std::vector<int32_t> modes;
  std::vector<int32_t> states;

  bool IsOn(int32_t map_mode, int32_t map_state) const;
};

// What the visible-building pass checks a parsed building against.
struct IndoorVisibilityInput {
  bool switch_a_on = false;
  bool switch_b_on = false;
  // The building manager's refresh list (cpid texts); null or empty: none.
  const std::vector<std::string>* refresh_list = nullptr;
  // The indoor parking scene shows the building (or its outline crosses a
  // parking area).
  bool parking_covers = false;
  float zoom = 0.0f;
  // The bounds test against the view volume.
  bool in_view = false;
};

// A building joins the visible list when its switch (A with its first
// overview flag, else B) is on, a refresh-list building's cpid is listed,
// the car park does not cover it, the zoom reaches its show zoom and it is
// in view.
bool IsIndoorBuildingVisible(const IndoorOverallBuilding& building, const IndoorVisibilityInput& input);

// Whether the floor grid of floor `number` is drawn for the chosen floor:
// with a chosen floor of 0 or below that floor alone, above 0 every floor
// from 1 up to it; none without a choice (kIndoorNoFloor).
bool IsIndoorFloorDrawn(int32_t chosen_floor, int32_t number);

}  // namespace maco
