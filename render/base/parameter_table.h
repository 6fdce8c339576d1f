// The engine parameters of a view: the boolean, integer, float and tagged
// value tables of its state machine, addressed by numeric id. Define writes
// a fresh entry (value set, observer list emptied) and notifies nobody; it
// never grows a table. Set changes a value and notifies the observers.
#pragma once

#include <stdint.h>

#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace vitrel {

class ParameterTable {
 public:
  explicit ParameterTable(StateMachine* states) : states_(states) {}

  // False (nothing written) without a state machine, for a negative id, an
  // id at or beyond the table's size, or kInvalidIndex (2147483647).
  bool DefineBool(int32_t id, bool value);
  bool DefineInt(int32_t id, int32_t value);
  bool DefineFloat(int32_t id, float value);
  bool DefineValue(int32_t id, const Value& value);

  // Setters and readers of the state machine (false / default for an id
  // outside the table).
  bool SetValue(int32_t id, const Value& value);
  float GetFloat(int32_t id) const;

  StateMachine* GetStateMachine() const { return states_; }

 private:
  bool CanDefine(StateTable table, int32_t id) const;

  StateMachine* states_;
};

}  // namespace vitrel
