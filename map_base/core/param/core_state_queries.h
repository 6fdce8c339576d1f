// The queries of a view's state machine that map-core code asks through the
// core user parameters: which data types and overlays show, the label, lane
// and low-device switches, the map mode and time tests, the render-request
// component's queries, the model scale parameters and the zoom bands. A
// CoreStateQueries is a one-pointer view of a framework, made where it is
// asked; every query answers as for cleared states without a framework or
// a state machine. Null-safe state reads for the other parts are here too.
//
// Threads: the view's logic thread (the state machine's own locks apply).
#pragma once

#include <stdint.h>

#include "map_base/core/param/core_user_parameter_records.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
class StateMachine;
}  // namespace vitrel

namespace maco {

// Reads of a state machine that may be absent: false, 0 and 0.0 without one.
bool ReadBoolState(const vitrel::StateMachine* states, int32_t id);
int32_t ReadIntState(const vitrel::StateMachine* states, int32_t id);
float ReadFloatState(const vitrel::StateMachine* states, int32_t id);

}  // namespace maco

class CoreStateQueries {
 public:
  explicit CoreStateQueries(vitrel::Framework* framework) : m_framework(framework) {}

  // The framework's state machine, or null.
  vitrel::StateMachine* GetStateMachine() const;

  // Types outside 1..56 and those without a switch of their own show; the
  // others follow their show option.
  bool IsDataTypeVisible(uint32_t dataType) const;
  // Type 6; with flags bit 1 also: not at night (render-request query 1)
  // and bool 17.
  bool IsIndoorVisible(uint32_t flags) const;
  // Type 5; with flags bit 1 also: bool 33 and a level above 5.
  bool IsTrafficVisible(uint32_t flags, int32_t level) const;
  bool GetLabelSwitch() const;
  bool IsLaneFeatureOn() const;
  bool IsLowDeviceMode() const;
  bool IsDefaultModeTime() const;
  bool IsStateFlagOff() const;
  bool GetStateValueIfEnabled() const;
  // Query 1, 2 or 3 of the render-request component; false without it.
  bool GetRenderRequestValue(int32_t which) const;
  // False when disabled; else the map mode and the map time are both in the
  // filter's sets.
  bool IsFilterMatched(const ModeTimeFilter& filter) const;

  // (slope, offset, limit) from floats 20, 21, 22; a value not above 0
  // takes 0.15, 0.15 and 15.
  void GetModelScaleParams(float out[3]) const;
  // m = the shorter 2D length; value := min(limit, min(m, slope m + offset));
  // level := 3.
  static void ComputeModelClamp(const vitrel::Vector2f& first, const vitrel::Vector2f& second, const float params[3],
                                int32_t* outLevel, float* outValue);
  // 0, 1, 2 for the bands of floats 41 < zoom <= 42 < zoom <= 43 < zoom;
  // -1 otherwise.
  int32_t GetZoomBand(float zoom) const;

 private:
  vitrel::Framework* m_framework;
};
