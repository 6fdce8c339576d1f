/*
 * Forwards typed reads and writes to the state machine, with a check of table and id in front of
 * each Define and only a null check in front of SetValue and GetFloat.
 */
#include "render/base/parameter_table.h"

#include "render/base/ref_counted.h"

namespace vitrel {

bool ParameterTable::CanDefine(StateTable table, int32_t id) const {
  // The reserved id is refused here, before the state machine is asked about the table's range.
  if (states_ == nullptr || id == kInvalidIndex) return false;
  return states_->IsValidId(table, id);
}

bool ParameterTable::DefineBool(int32_t id, bool value) {
  if (!CanDefine(kStateTableBool, id)) return false;
  return states_->SetupBool(id, value);
}

bool ParameterTable::DefineInt(int32_t id, int32_t value) {
  if (!CanDefine(kStateTableInt, id)) return false;
  return states_->SetupInt(id, value);
}

bool ParameterTable::DefineFloat(int32_t id, float value) {
  if (!CanDefine(kStateTableFloat, id)) return false;
  return states_->SetupFloat(id, value);
}

bool ParameterTable::DefineValue(int32_t id, const Value& value) {
  if (!CanDefine(kStateTableValue, id)) return false;
  return states_->SetupValue(id, value);
}

bool ParameterTable::SetValue(int32_t id, const Value& value) {
  // No CanDefine here: the id goes on unchecked and the state machine's own answer is returned.
  if (states_ == nullptr) return false;
  return states_->SetValue(id, value);
}

float ParameterTable::GetFloat(int32_t id) const {
  if (states_ == nullptr) return 0.0f;
  return states_->GetFloat(id);
}

}  // namespace vitrel
