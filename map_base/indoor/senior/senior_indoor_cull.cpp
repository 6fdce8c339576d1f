/*
 * Pure yes-or-no tests for the indoor cull pass, each answered from its arguments or the switch's
 * own fields.
 */
#include "map_base/indoor/senior/senior_indoor_cull.h"

#include <algorithm>

#include "map_base/indoor/indoor_overall_building.h"

namespace maco {

// An empty mode or state list allows nothing, so the switch then stays off.
bool IndoorDisplaySwitch::IsOn(int32_t map_mode, int32_t map_state) const {
  return on && std::find(modes.begin(), modes.end(), map_mode) != modes.end() &&
         std::find(states.begin(), states.end(), map_state) != states.end();
}

bool IsIndoorBuildingVisible(const IndoorOverallBuilding& building, const IndoorVisibilityInput& input) {
  const bool switch_on = building.first_overview ? input.switch_a_on : input.switch_b_on;
  if (!switch_on) return false;
  if (building.second_overview) {
    const std::vector<std::string>* list = input.refresh_list;
    if (list == nullptr || std::find(list->begin(), list->end(), building.info.cpid) == list->end()) return false;
  }
  if (input.parking_covers) return false;
  if (input.zoom < building.info.show_zoom) return false;
  return input.in_view;
}

// A choice of 3 draws floors 1, 2 and 3 but not 0 or -1, while a choice of -2 draws -2 alone.
bool IsIndoorFloorDrawn(int32_t chosen_floor, int32_t number) {
  if (chosen_floor == kIndoorNoFloor) return false;
  if (chosen_floor <= 0) return number == chosen_floor;
  return number > 0 && number <= chosen_floor;
}

}  // namespace maco
