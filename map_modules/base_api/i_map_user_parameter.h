// The user parameters of a view's framework as the view-states facet sees
// them: the view-state registry and the stored state switches. The
// configuration's user parameters (CZvMapUserParameter) implement it.
#pragma once

#include <stdint.h>

namespace veld {

class CStateMachineController;

class IMapUserParameter {
 public:
  virtual ~IMapUserParameter() {}
  virtual void SetStateRegistry(CStateMachineController* registry) = 0;
  // The engine state of state `id` in mapping table `table`.
  virtual int32_t GetStateMapping(int32_t id, int32_t table) const = 0;
  virtual bool SetStateSwitch(int32_t id, bool on) = 0;
  virtual bool GetStateSwitch(int32_t id, int32_t* out) const = 0;
};

}  // namespace veld
