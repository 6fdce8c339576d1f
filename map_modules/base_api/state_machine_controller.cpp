#include "map_modules/base_api/state_machine_controller.h"

#include "map_modules/base_api/map_state_types.h"
#include "render/base/state_ids.h"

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
    {kMapStateTypeTraffic, false}, {2, true}, {3, false}, {4, false}, {6, true}, {12, false}, {19, false},
    {kMapStateTypeBuildingTexture, true}, {25, true}, {kMapStateTypeBuilding, true}, {35, true},
    {43, false}, {45, false}, {48, false}, {49, false}, {54, true}, {55, false}, {57, true},
    {58, false}, {62, true}, {69, false}, {72, true}, {1004, false}, {1007, false}, {1008, false},
    {1014, true}, {1020, true},
};

}  // namespace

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
