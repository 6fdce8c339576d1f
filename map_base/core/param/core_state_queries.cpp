/*
 * Answers yes-or-no and numeric questions about the view by reading the framework's state machine
 * afresh at each call, so nothing is cached and a changed state shows at the next query. The three
 * Read functions turn a missing state machine into false or 0, and the queries build on that
 * instead of checking for null. IsDataTypeVisible is the base of the indoor and traffic queries,
 * which add finer conditions when a flag bit asks for them. Some answers also depend on the
 * render-request component, whose absence counts as false.
 */
#include "map_base/core/param/core_state_queries.h"

#include <math.h>

#include <algorithm>
#include <vector>

#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_base/core/param/view_services.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// Data types of the visibility table.
constexpr int32_t kFirstTableDataType = 1;
constexpr int32_t kLastTableDataType = 56;
constexpr int32_t kIndoorDataType = 6;
constexpr int32_t kTrafficDataType = 5;
// Flags bit of the indoor and traffic queries: look at the view's switches.
constexpr uint32_t kVisibilityDetailFlag = 0x2;
// Traffic shows above this level.
constexpr int32_t kTrafficMinLevel = 5;

// Lane render state bits.
constexpr int32_t kLaneRenderMask = 0x14;
constexpr int32_t kLaneRenderShown = 0x10;

// Defaults of the model scale parameters.
constexpr float kModelScaleDefaults[3] = {0.15f, 0.15f, 15.0f};
constexpr int32_t kModelClampLevel = 3;

bool FilterHasValue(const std::vector<int32_t>& values, int32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

namespace maco {

// These three are the null-tolerant way to read a state; a caller cannot tell a missing state
// machine from a stored false or 0.
bool ReadBoolState(const vitrel::StateMachine* states, int32_t id) { return states != nullptr && states->GetBool(id); }

int32_t ReadIntState(const vitrel::StateMachine* states, int32_t id) {
  return states != nullptr ? states->GetInt(id) : 0;
}

float ReadFloatState(const vitrel::StateMachine* states, int32_t id) {
  return states != nullptr ? states->GetFloat(id) : 0.0f;
}

}  // namespace maco

vitrel::StateMachine* CoreStateQueries::GetStateMachine() const {
  return m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
}

bool CoreStateQueries::IsDataTypeVisible(uint32_t dataType) const {
  const int32_t type = static_cast<int32_t>(dataType);
  // Types outside 1..56 have no switch and count as visible. The first test is unsigned, so a huge
  // value such as 0xFFFFFFFF is caught there; the second catches 0.
  if (dataType > static_cast<uint32_t>(kLastTableDataType) || type < kFirstTableDataType) return true;
  const vitrel::StateMachine* states = GetStateMachine();
  switch (type) {
    // Types 1 and 41 stay visible as long as one of three switches is on, so turning off buildings
    // alone does not hide them, unlike type 19.
    case 1:
    case 41:
      return maco::ReadBoolState(states, maco::kBoolStateShowBuilding) ||
             maco::ReadBoolState(states, maco::kBoolStateShowRegion) ||
             maco::ReadBoolState(states, maco::kBoolStateShowOption126);
    case 2:
    case 40:
      return maco::ReadBoolState(states, maco::kBoolStateShowRoad);
    case 3:
      return maco::ReadBoolState(states, maco::kBoolStateShowPoi);
    case 4:
      return maco::ReadBoolState(states, maco::kBoolStateShowSatellite);
    case 5:
      return maco::ReadBoolState(states, maco::kBoolStateShowTraffic);
    case 6:
      return maco::ReadBoolState(states, maco::kBoolStateShowIndoor);
    case 7:
      return maco::ReadBoolState(states, maco::kBoolStateShowScenicHdMap);
    case 8:
    case 45:
    case 46:
      return maco::ReadBoolState(states, maco::kBoolStateRangeContent);
    case 9:
      return maco::ReadBoolState(states, maco::kBoolStateShowOption122);
    case 10:
      return maco::ReadBoolState(states, maco::kBoolStateShowOption109);
    case 12:
    case 13:
    case 14:
    case 15:
    case 56:
      return maco::ReadBoolState(states, maco::kBoolStateShowOption121);
    case 17:
      return maco::ReadBoolState(states, maco::kBoolStateShowOption125);
    case 19:
      return maco::ReadBoolState(states, maco::kBoolStateShowBuilding);
    case 36:
      return maco::ReadBoolState(states, maco::kBoolStateTerrainContent);
    case 38:
      return maco::ReadBoolState(states, maco::kBoolStateShowOption102);
    // Types inside the range without a case, such as 11 or 16, are visible even without a state
    // machine, while the types listed above are then hidden.
    default:
      return true;
  }
}

bool CoreStateQueries::IsIndoorVisible(uint32_t flags) const {
  const bool visible = IsDataTypeVisible(kIndoorDataType);
  // The type's own switch decides first; without the detail bit its answer is final and the view's
  // states are not looked at.
  if (!visible || (flags & kVisibilityDetailFlag) == 0) return visible;
  // A true answer hides indoor content whatever the state below says. Without a render-request
  // component the query is false and the state decides.
  if (GetRenderRequestValue(maco::RenderRequestComponent::kQueryNightTime)) return false;
  return maco::ReadBoolState(GetStateMachine(), maco::kBoolStateIndoorShown);
}

bool CoreStateQueries::IsTrafficVisible(uint32_t flags, int32_t level) const {
  const bool visible = IsDataTypeVisible(kTrafficDataType);
  if (!visible || (flags & kVisibilityDetailFlag) == 0) return visible;
  // Level 5 is still hidden and level 6 is the first to show. The level counts only with the
  // detail bit; without it the call has already returned.
  return maco::ReadBoolState(GetStateMachine(), maco::kBoolStateTrafficShown) && level > kTrafficMinLevel;
}

bool CoreStateQueries::GetLabelSwitch() const {
  const vitrel::StateMachine* states = GetStateMachine();
  // The label state counts only while the first state is set; otherwise the answer is false
  // whatever it holds.
  return maco::ReadBoolState(states, maco::kBoolStateRefreshExpiredData)
             ? maco::ReadBoolState(states, maco::kBoolStateLabelSwitch)
             : false;
}

bool CoreStateQueries::IsLaneFeatureOn() const {
  const vitrel::StateMachine* states = GetStateMachine();
  return maco::ReadBoolState(states, maco::kBoolStateLaneSecond) ||
         maco::ReadBoolState(states, maco::kBoolStateLaneFirst);
}

bool CoreStateQueries::IsLowDeviceMode() const {
  // Bit 0x10 must be set and bit 0x4 clear: 0x10 and 0x18 give true, 0x14 and 0 give false.
  return (maco::ReadIntState(GetStateMachine(), maco::kIntStateLaneRender) & kLaneRenderMask) == kLaneRenderShown;
}

bool CoreStateQueries::IsDefaultModeTime() const {
  const vitrel::StateMachine* states = GetStateMachine();
  // Mode and time also read as 0 without a state machine, so the answer is then true.
  return maco::ReadIntState(states, vitrel::kIntStateMapMode) == 0 &&
         maco::ReadIntState(states, vitrel::kIntStateMapTime) == 0;
}

bool CoreStateQueries::IsStateFlagOff() const {
  // True without a state machine as well, since the flag then reads as 0.
  return maco::ReadIntState(GetStateMachine(), maco::kIntStateMapCoreFlag) == 0;
}

bool CoreStateQueries::GetStateValueIfEnabled() const {
  // The gate is asked first; if it is closed, or there is no component to ask, the state is not
  // read.
  if (!GetRenderRequestValue(maco::RenderRequestComponent::kQueryGate)) return false;
  return maco::ReadBoolState(GetStateMachine(), maco::kBoolStateGatedValue);
}

bool CoreStateQueries::GetRenderRequestValue(int32_t which) const {
  maco::RenderRequestComponent* component = maco::GetRenderRequestComponent(m_framework);
  return component != nullptr && component->Query(which);
}

bool CoreStateQueries::IsFilterMatched(const ModeTimeFilter& filter) const {
  if (!filter.enabled) return false;
  const vitrel::StateMachine* states = GetStateMachine();
  // Both lists must contain the current value, so an enabled filter with an empty list matches
  // nothing; an empty list is not a wildcard.
  return FilterHasValue(filter.modes, maco::ReadIntState(states, vitrel::kIntStateMapMode)) &&
         FilterHasValue(filter.times, maco::ReadIntState(states, vitrel::kIntStateMapTime));
}

void CoreStateQueries::GetModelScaleParams(float out[3]) const {
  const vitrel::StateMachine* states = GetStateMachine();
  const int32_t ids[3] = {maco::kFloatStateModelScaleSlope, maco::kFloatStateModelScaleOffset,
                          maco::kFloatStateModelScaleLimit};
  for (int32_t i = 0; i < 3; ++i) {
    const float value = maco::ReadFloatState(states, ids[i]);
    // Each parameter falls back on its own: an unset, zero or negative state takes the default, so
    // a stored 0 cannot be used to switch a parameter off.
    out[i] = value > 0.0f ? value : kModelScaleDefaults[i];
  }
}

void CoreStateQueries::ComputeModelClamp(const vitrel::Vector2f& first, const vitrel::Vector2f& second,
                                         const float params[3], int32_t* outLevel, float* outValue) {
  // The shorter of the two vectors sets the measure, so the result fits both.
  const float m =
      std::min(sqrtf(first.x * first.x + first.y * first.y), sqrtf(second.x * second.x + second.y * second.y));
  const float e = params[0] * m + params[1];
  // The value never exceeds the length, the line or the limit. With params 0.15, 0.15 and 15,
  // length 10 gives 1.65 from the line, length 0.1 gives 0.1 itself and length 200 gives the limit
  // 15.
  if (outValue != nullptr) *outValue = std::min(params[2], std::min(m, e));
  if (outLevel != nullptr) *outLevel = kModelClampLevel;
}

int32_t CoreStateQueries::GetZoomBand(float zoom) const {
  const vitrel::StateMachine* states = GetStateMachine();
  const float a = maco::ReadFloatState(states, maco::kFloatStateZoomBandFirst);
  const float b = maco::ReadFloatState(states, maco::kFloatStateZoomBandSecond);
  const float c = maco::ReadFloatState(states, maco::kFloatStateZoomBandThird);
  // Bands exclude their lower edge and include their upper one. With edges 10, 14 and 17, zoom 14
  // is band 0, 17 is band 1, 17.5 is band 2, and 10 or less is -1.
  if (a < zoom && zoom <= b) return 0;
  if (b < zoom && zoom <= c) return 1;
  // Without a state machine the three edges are 0, so any zoom above 0 ends up in band 2.
  if (zoom > c) return 2;
  return -1;
}
