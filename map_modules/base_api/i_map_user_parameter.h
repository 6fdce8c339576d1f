// The user parameters of a view's framework as the view-states facet and the
// view's posture see them: the view-state registry and the stored state
// switches, the view's camera sets and its map mode state. The
// configuration's user parameters (CZvMapUserParameter) implement it.
#pragma once

#include <stdint.h>

#include "map_base/core/param/map_mode_state.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

class CZvCameraControlSet;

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
  // Creates the view's camera sets once (later calls do nothing).
  virtual void BindFramework(vitrel::Framework* framework) = 0;
  // The current camera set.
  virtual CZvCameraControlSet* getCameraControlSet() = 0;
  virtual const MapModeState& getMapModeState() const = 0;
};

}  // namespace veld
