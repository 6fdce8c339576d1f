// The view-state registry of a map view: which boolean engine state stands
// behind a view-state type (table 0), and the stored switches of the types
// that have no engine state. Tables 1 to 3 are empty. It also turns the
// show-option word (integer state 1) into the per-layer boolean states.
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "qtk/lock.h"

namespace vitrel {
class StateMachine;
}

namespace veld {

// Bits of the view's show-option word (MAP_BUSINESSDATA_SHOW_CONTENT's
// value1) that hosts set: the traffic layers, the POI layer (the POIs and
// the labels of the label frame: POI, road and area names) and the subway
// lines.
constexpr uint32_t kShowOptionTraffic = uint32_t{1} << 3;
constexpr uint32_t kShowOptionPoi = uint32_t{1} << 5;
constexpr uint32_t kShowOptionSubwayLines = uint32_t{1} << 30;

class CStateMachineController {
 public:
  // Filled with the state ids and the switches with their start values.
  CStateMachineController();
  CStateMachineController(const CStateMachineController&) = delete;
  CStateMachineController& operator=(const CStateMachineController&) = delete;

  // Table 0: view-state type to boolean state id.
  void fillStateIdTable();
  // The switch table: types without a state, with their start values.
  void fillUnbackedTypes();

  // The id mapped to `id` in `table` (0 to 3); -1 for another table or a
  // missing id.
  int32_t GetStateMapping(int32_t id, int32_t table) const;
  // Sets the switch of `id`; false when `id` has no switch. Any thread.
  bool SetStateSwitch(int32_t id, bool on);
  // Reads the switch of `id` into `out` (0 or 1); false when `id` has no
  // switch (out untouched). Any thread.
  bool GetStateSwitch(int32_t id, int32_t* out) const;

  // Sizes the view's state tables (boolean, integer, float and value) and
  // resets every entry, unless the tables already have their sizes: a
  // framework whose host set them up keeps its entries. False without a
  // state machine.
  static bool InitStateTables(vitrel::StateMachine* states);

  // Observes the show-option word of `states` (once, when the map view is
  // created): every change of integer state 1 is expanded by
  // NotifyShowOption. The observer holds only the state machine, so it may
  // outlive this controller. False when the state machine has no such state.
  static bool RegisterObservers(vitrel::StateMachine* states);
  // Writes the per-layer boolean states of show-option word `mask`.
  static void NotifyShowOption(vitrel::StateMachine* states, uint32_t mask);

 private:
  std::unordered_map<int32_t, int32_t> m_stateIds;  // written only while filled
  mutable qtk::Mutex m_switchMutex;
  std::unordered_map<int32_t, bool> m_switches;
};

}  // namespace veld
