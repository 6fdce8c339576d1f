#include "map_modules/base_api/state_machine_controller.h"

#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/base_api/map_state_types.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/base/observer_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

struct SmcStateId {
  int32_t type;
  int32_t stateId;
};

// View-state type to boolean engine state. A bare number is a type or state
// that neither the host names nor any engine code reads beyond this table.
constexpr SmcStateId kSmcStateIds[] = {
    {MAP_STATE_LOCK_ROTATE, vitrel::kBoolStateLockRotate},
    {MAP_STATE_LOCK_HOVER, vitrel::kBoolStateLockHover},
    {MAP_STATE_VIEW_VISIBLE, vitrel::kBoolStateMapRunning},
    {MAP_STATE_SHOW_MASK, vitrel::kBoolStateShowMask},
    {MAP_STATE_IS_SELF_SIZE_ADAPTIVE, vitrel::kBoolStateSelfSizeAdaptive},
    {MAP_STATE_IS_ONLY_RESPONSE_CLICK_GESTURE, vitrel::kBoolStateOnlyClickGesture},
    {MAP_STATE_IS_ROAD_ON, vitrel::kBoolStateRoadShown},
    {MAP_STATE_IS_ROAD_ARROW_ON, vitrel::kBoolStateRoadArrow},
    {MAP_STATE_IS_REGION_ON, vitrel::kBoolStateRegion},
    {MAP_STATE_IS_BUILD_MODEL_ON, vitrel::kBoolStateBuildingModel},
    {MAP_STATE_IS_INDOOR_ON, vitrel::kBoolStateIndoor},
    {MAP_STATE_IS_POI_ON, vitrel::kBoolStatePoi},
    {31, 290},
    {32, 291},
    {MAP_STATE_IS_POLYGON_FILL_CONTROL, vitrel::kBoolStatePolygonFill},
    {MAP_STATE_IS_TRAFFIC_REFRESH, vitrel::kBoolStateTrafficRefresh},
    {MAP_STATE_IS_FBO_CONTROL, vitrel::kBoolStateFboControl},
    {MAP_STATE_FEATURESPOTICON_SHOW, vitrel::kBoolStateFeatureSpotIcon},
    {MAP_STATE_IS_RENDER_COMPLETE, vitrel::kBoolStateRenderCompleteRequested},
    {MAP_STATE_PROCESS_MAP, vitrel::kBoolStateLogicProducedFrame},
    {MAP_STATE_IS_VECTORCROSS_SHOW, vitrel::kBoolStateVectorCrossShown},
    {MAP_STATE_IS_SCENIC_HDMAP_ON, vitrel::kBoolStateScenicHDMap},
    {53, 15},
    {MAP_STATE_BUILD_SIDELINE_ON, vitrel::kBoolStateBuildingSideline},
    {MAP_STATE_IS_LABEL_FADEOUT_ON, vitrel::kBoolStateLabelFadeOut},
    {60, 292},
    {MAP_STATE_IS_WATERWAVE_ON, vitrel::kBoolStateWaterWave},
    {63, 49},
    {kMapStateTypeEngineFrameOff, 32},
    {MAP_STATE_IS_TMC_DEEP_GREEN_ON, vitrel::kBoolStateTmcDeepGreen},
    {68, 273},
    {kMapStateTypeRoadLabelAlwaysLayout, vitrel::kBoolStateRoadLabelAlwaysLayout},
    {71, 303},
    {kMapStateTypeImmersive, vitrel::kBoolStateImmersive},
    {82, 285},
    {MAP_STATE_IS_SHOW_POI_FILTE, vitrel::kBoolStateShowPoiFilter},
    {MAP_STATE_IS_SHOW_GRIDLINE, vitrel::kBoolStateShowGridLine},
    {MAP_STATE_IS_LABLE_POI_ON, vitrel::kBoolStatePoiLabel},
    {MAP_STATE_IS_LABLE_ROADNAME_ON, vitrel::kBoolStateRoadNameLabel},
    {kMapStateTypeDynamicScale, vitrel::kBoolStateDynamicScale},
    {MAP_STATE_IS_LABEL_FADEIN_ON, vitrel::kBoolStateLabelFadeIn},
    {MAP_STATE_IS_HD_MODE_SHOW_ON, vitrel::kBoolStateHdModeShow},
    {MAP_STATE_IS_TRAFFIC_ON, vitrel::kBoolStateTraffic},
    {MAP_STATE_IS_TRAFFIC_HIGHLIGHT_ON, vitrel::kBoolStateTrafficHighlight},
    {MAP_STATE_IS_TRAFFIC_COLORBLIND_ON, vitrel::kBoolStateTrafficColorBlind},
    {MAP_STATE_IS_DRAWPOIBOUND, vitrel::kBoolStateDrawPoiBound},
    {1006, 50},
    {kMapStateTypeArrowBloom, vitrel::kBoolStateArrowBloom},
    {kMapStateTypeSkyMix, vitrel::kBoolStateSkyMix},
    {1013, 276},
    {1015, 198},
    {1016, 199},
    {kMapStateTypeViewTable, vitrel::kBoolStateViewTable},
    {MAP_STATE_IS_LANE_ROAD_ON, vitrel::kBoolStateLaneRoad},
    {MAP_STATE_IS_DYNAMIC_TRAFFIC_ON, vitrel::kBoolStateDynamicTraffic},
    {MAP_STATE_IS_INDOOR_PARKING_ON, vitrel::kBoolStateIndoorParking},
    {MAP_STATE_IS_WATERWAVE_PERTURB_ON, vitrel::kBoolStateWaterWavePerturb},
    {kMapStateTypeCentredGlobe, vitrel::kBoolStateCentredGlobe},
    {kMapStateTypeCloudStyleReady, vitrel::kBoolStateCloudStyleReady},
};

struct SmcSwitch {
  int32_t type;
  bool start;
};

// Types with a stored switch only, and the value each starts with. Apart from
// the traffic and building switches the host does not name these types and no
// engine code reads them, so they stay numbers.
constexpr SmcSwitch kSmcSwitches[] = {
    {kMapStateTypeTraffic, false},
    {2, true},
    {3, false},
    {4, false},
    {6, true},
    {12, false},
    {19, false},
    {kMapStateTypeBuildingTexture, true},
    {25, true},
    {kMapStateTypeBuilding, true},
    {35, true},
    {43, false},
    {45, false},
    {48, false},
    {49, false},
    {54, true},
    {55, false},
    {57, true},
    {58, false},
    {62, true},
    {69, false},
    {72, true},
    {1004, false},
    {1007, false},
    {1008, false},
    {1014, true},
    {1020, true},
};

// Show-option word to boolean states, in the order the states are written:
// a state is on when the word has any of `bits`; a `bits` of 0 means "the
// word is not 0".
struct SmcShowLayer {
  int32_t stateId;
  uint32_t bits;
};

constexpr uint32_t SmcBit(int32_t bit) { return uint32_t{1} << bit; }

constexpr SmcShowLayer kSmcShowLayers[] = {
    {maco::kBoolStateShowCommon, 0},
    {maco::kBoolStateShowRoad, SmcBit(0)},
    {maco::kBoolStateShowOption102, kShowOptionSubwayLines},
    {maco::kBoolStateShowOption126, SmcBit(12)},
    {maco::kBoolStateShowTraffic, kShowOptionTraffic},
    {maco::kBoolStateShowTrafficDepth, SmcBit(20)},
    {maco::kBoolStateShowScenicHdMap, SmcBit(21)},
    {maco::kBoolStateShowPoi, kShowOptionPoi},
    {maco::kBoolStateShowSatellite, SmcBit(2)},
    {maco::kBoolStateShowStandard, SmcBit(4) | SmcBit(12)},
    {maco::kBoolStateShowRegion, SmcBit(4)},
    {vitrel::kBoolStateShowRoadArrow, SmcBit(15)},
    {maco::kBoolStateShowBuilding, SmcBit(1)},
    {vitrel::kBoolStateShowBuildingSideLine, SmcBit(16)},
    {vitrel::kBoolStateShowTopography, SmcBit(23)},
    {vitrel::kBoolStateShowBackGrid, SmcBit(18)},
    {maco::kBoolStateShowRoadNameBoard, SmcBit(19)},
    {maco::kBoolStateShowIndoor, SmcBit(6)},
    {vitrel::kBoolStateShowWaterWave, SmcBit(22)},
    {vitrel::kBoolStateShowDem, SmcBit(27)},
    {maco::kBoolStateShowOption122, SmcBit(25)},
    {maco::kBoolStateShowOption109, SmcBit(10)},
    {maco::kBoolStateShowOption114, SmcBit(17)},
    {maco::kBoolStateShowOption124, SmcBit(28)},
    {maco::kBoolStateShowOption125, SmcBit(29)},
};

void SmcOnShowOption(void* target, void* argument) {
  if (target == nullptr || argument == nullptr) return;
  CStateMachineController::NotifyShowOption(static_cast<vitrel::StateMachine*>(target),
                                            static_cast<uint32_t>(*static_cast<const int32_t*>(argument)));
}

}  // namespace

bool CStateMachineController::InitStateTables(vitrel::StateMachine* states) {
  if (states == nullptr) return false;
  const bool sized = states->GetEntryCount(vitrel::kStateTableBool) == vitrel::kBoolStateCount &&
                     states->GetEntryCount(vitrel::kStateTableInt) == vitrel::kIntStateCount &&
                     states->GetEntryCount(vitrel::kStateTableFloat) == vitrel::kFloatStateCount &&
                     states->GetEntryCount(vitrel::kStateTableValue) == vitrel::kValueStateCount;
  if (!sized) states->SetupEntries();
  return true;
}

bool CStateMachineController::RegisterObservers(vitrel::StateMachine* states) {
  if (states == nullptr) return false;
  return states->AddObserver(vitrel::kStateTableInt, vitrel::kIntStateContentMask,
                             vitrel::StateObserver::BindFunction(&SmcOnShowOption, states), states);
}

// Placeholder: the frame request of a changed word and the purge of the
// building tasks (bits 1 and 24) are not done here; the states are written.
void CStateMachineController::NotifyShowOption(vitrel::StateMachine* states, uint32_t mask) {
  if (states == nullptr) return;
  for (const SmcShowLayer& layer : kSmcShowLayers) {
    states->SetBool(layer.stateId, layer.bits == 0 ? mask != 0 : (mask & layer.bits) != 0);
  }
  VELD_LOGI("state", "[this=%p]config.m_uShowOption = 0x%x", static_cast<void*>(states), mask);
}

CStateMachineController::CStateMachineController() {
  fillStateIdTable();
  fillUnbackedTypes();
}

void CStateMachineController::fillStateIdTable() {
  for (const SmcStateId& entry : kSmcStateIds) m_stateIds[entry.type] = entry.stateId;
}

void CStateMachineController::fillUnbackedTypes() {
  qtk::AutoLock lock(&m_switchMutex);
  for (const SmcSwitch& entry : kSmcSwitches) m_switches[entry.type] = entry.start;
}

int32_t CStateMachineController::GetStateMapping(int32_t id, int32_t table) const {
  if (table != 0) return -1;
  auto found = m_stateIds.find(id);
  return found == m_stateIds.end() ? -1 : found->second;
}

bool CStateMachineController::SetStateSwitch(int32_t id, bool on) {
  qtk::AutoLock lock(&m_switchMutex);
  auto found = m_switches.find(id);
  if (found == m_switches.end()) return false;
  found->second = on;
  return true;
}

bool CStateMachineController::GetStateSwitch(int32_t id, int32_t* out) const {
  qtk::AutoLock lock(&m_switchMutex);
  auto found = m_switches.find(id);
  if (found == m_switches.end()) return false;
  if (out != nullptr) *out = found->second ? 1 : 0;
  return true;
}

}  // namespace veld
