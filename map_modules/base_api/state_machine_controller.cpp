/*
 * Turns changes of engine states into work for a map view, and answers which engine state or
 * stored switch stands behind a view-state type. Constant tables at the top fill the two maps of a
 * controller and drive the expansion of the show-option word into layer states. RegisterObservers
 * binds the private handlers to the state machine, which then calls them from its setters; they
 * write further states, or go through the host for scenes, frames, labels and layout nodes. Some
 * handlers write states that are observed here as well, so one change can nest into a second
 * handler before the first returns. State machine and host may each be null, and the matching step
 * is then skipped.
 */
#include "map_modules/base_api/state_machine_controller.h"

#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/base_api/map_state_types.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/host_hooks.h"
#include "render/base/observer_list.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

// One row of the type map: InitStateTypeMap stores stateId under type, so a type listed twice
// would keep its last row.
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

// One stored switch: the view-state type and the value it has until SetUnsupportedState changes
// it. Only types listed in this form are accepted by the switch setter and getter.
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
  // Several bits mean "any of them", not "all of them"; 0 selects the test for a non-zero word.
  uint32_t bits;
};

// The shifted one is unsigned, so bits 0 to 31 are all valid; SmcBit(12) is 0x1000.
constexpr uint32_t SmcBit(int32_t bit) { return uint32_t{1} << bit; }

// States may share a bit. The word 0x1000 (bit 12) turns on ShowCommon, ShowOption126 and
// ShowStandard; the word 0x10 (bit 4) turns on ShowCommon, ShowStandard and ShowRegion. The other
// rows are written as off in both cases.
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
    {maco::kBoolStateShowIndoor, kShowOptionIndoor},
    {vitrel::kBoolStateShowWaterWave, SmcBit(22)},
    {vitrel::kBoolStateShowDem, SmcBit(27)},
    {maco::kBoolStateShowOption122, SmcBit(25)},
    {maco::kBoolStateShowOption109, SmcBit(10)},
    {maco::kBoolStateShowOption114, SmcBit(17)},
    {maco::kBoolStateShowOption124, SmcBit(28)},
    {maco::kBoolStateShowOption125, SmcBit(29)},
};

constexpr char kSmcTagMaps[] = "maps";
constexpr char kSmcTagState[] = "state";
constexpr char kSmcTagPosture[] = "MapPosture";
constexpr char kSmcModuleMap[] = "map";

// Observer of the static RegisterObservers: `target` is the bound state machine and `argument`
// points to the new integer value. The cast to unsigned keeps the bit pattern, so a negative value
// still tests bit by bit.
void SmcOnShowOption(void* target, void* argument) {
  if (target == nullptr || argument == nullptr) return;
  CStateMachineController::WriteShowOptionStates(static_cast<vitrel::StateMachine*>(target),
                                                 static_cast<uint32_t>(*static_cast<const int32_t*>(argument)));
}

// The handlers read their argument through these two overloads, so a null pointer counts as false
// or 0 instead of being dereferenced.
bool SmcValue(const bool* value) { return value != nullptr && *value; }
int32_t SmcValue(const int32_t* value) { return value != nullptr ? *value : 0; }

}  // namespace

// True means that there is a state machine, not that the tables were set up by this call; tables
// that already fit also give true.
bool CStateMachineController::InitStateTables(vitrel::StateMachine* states) {
  if (states == nullptr) return false;
  // All four counts have to match. A single table of another size is enough to run SetupEntries.
  const bool sized = states->GetEntryCount(vitrel::kStateTableBool) == vitrel::kBoolStateCount &&
                     states->GetEntryCount(vitrel::kStateTableInt) == vitrel::kIntStateCount &&
                     states->GetEntryCount(vitrel::kStateTableFloat) == vitrel::kFloatStateCount &&
                     states->GetEntryCount(vitrel::kStateTableValue) == vitrel::kValueStateCount;
  if (!sized) states->SetupEntries();
  return true;
}

// Binds a plain function with the state machine as both target and owner, so no controller needs
// to exist or stay alive. The result is that of AddObserver.
bool CStateMachineController::RegisterObservers(vitrel::StateMachine* states) {
  if (states == nullptr) return false;
  return states->AddObserver(vitrel::kStateTableInt, vitrel::kIntStateContentMask,
                             vitrel::StateObserver::BindFunction(&SmcOnShowOption, states), states);
}

// Writes on and off states alike, so a layer whose bit has gone from the word is switched off.
// Shared by the static observer and NotifyShowOption.
void CStateMachineController::WriteShowOptionStates(vitrel::StateMachine* states, uint32_t mask) {
  if (states == nullptr) return;
  // The setters call observers synchronously, so an observer of an early row can still read the
  // previous value of a later row. Changing the order of the table changes what such an observer
  // sees.
  for (const SmcShowLayer& layer : kSmcShowLayers) {
    // With the word 0, the row without bits gives false as well, so every layer state ends up off.
    states->SetBool(layer.stateId, layer.bits == 0 ? mask != 0 : (mask & layer.bits) != 0);
  }
  // The log reads the states back instead of testing the word, so it shows what is stored. It can
  // therefore include BuildingCollision, which the table above does not write.
  auto on = [states](int32_t id) { return states->GetBool(id) ? 1 : 0; };
  VELD_LOGI(kSmcTagState,
            "[this=%p]Config State: [Common %d],[Road %d],[TMC %d],[TMCDepthInfo %d],[ScenicHDMap %d],[Poi %d],"
            "[Satellite %d],[Standard %d],[Region %d],[RoadArrow %d],[Buiding %d],[BuildingCollision %d],"
            "[BuildingSideLine %d],[TopoGraphy %d],[BackGrid %d],[RoadnameBoard %d],[Indoor %d],[WaterWave %d],"
            "[Dem %d]",
            static_cast<void*>(states), on(maco::kBoolStateShowCommon), on(maco::kBoolStateShowRoad),
            on(maco::kBoolStateShowTraffic), on(maco::kBoolStateShowTrafficDepth), on(maco::kBoolStateShowScenicHdMap),
            on(maco::kBoolStateShowPoi), on(maco::kBoolStateShowSatellite), on(maco::kBoolStateShowStandard),
            on(maco::kBoolStateShowRegion), on(vitrel::kBoolStateShowRoadArrow), on(maco::kBoolStateShowBuilding),
            on(vitrel::kBoolStateBuildingCollision), on(vitrel::kBoolStateShowBuildingSideLine),
            on(vitrel::kBoolStateShowTopography), on(vitrel::kBoolStateShowBackGrid),
            on(maco::kBoolStateShowRoadNameBoard), on(maco::kBoolStateShowIndoor), on(vitrel::kBoolStateShowWaterWave),
            on(vitrel::kBoolStateShowDem));
}

// m_states and m_host stay null: type lookups and stored switches work, while RegisterObservers
// returns false and Update does nothing.
CStateMachineController::CStateMachineController() {
  InitStateTypeMap();
  InitUnsupportedStates();
}

// Registers no observers; that takes a separate call of RegisterObservers. Until then changes of
// state reach none of the handlers below.
CStateMachineController::CStateMachineController(vitrel::StateMachine* states, IStateMachineHost* host)
    : m_states(states), m_host(host) {
  // The result can be ignored: it is false only for a null state machine, and the controller then
  // still serves as a registry.
  InitStateTables(states);
  InitStateTypeMap();
  InitUnsupportedStates();
}

// m_observing is set only after RegisterObservers has checked m_states, so ObserveStates has a
// state machine to work on here. The state machine must still be alive at this point.
CStateMachineController::~CStateMachineController() {
  // The state machine may outlive this controller: its observers go first.
  if (m_observing) ObserveStates(false);
}

// Takes no lock, unlike the switches, so it must not run while another thread is in FindStateId.
// Running it again writes the same pairs over the old ones.
void CStateMachineController::InitStateTypeMap() {
  for (const SmcStateId& entry : kSmcStateIds) m_stateIds[entry.type] = entry.stateId;
}

// Running it again puts the listed switches back to their start values and drops what
// SetUnsupportedState stored.
void CStateMachineController::InitUnsupportedStates() {
  qtk::AutoLock lock(&m_switchMutex);
  for (const SmcSwitch& entry : kSmcSwitches) m_switches[entry.type] = entry.start;
}

// Only the boolean table has a map. Type 31 with the boolean kind gives 290; the same type with
// the integer kind gives -1, as does a type that is not in the map.
int32_t CStateMachineController::FindStateId(int32_t type, int32_t kind) const {
  if (kind != vitrel::kStateTableBool) return -1;
  auto found = m_stateIds.find(type);
  return found == m_stateIds.end() ? -1 : found->second;
}

bool CStateMachineController::SetUnsupportedState(int32_t type, bool value) {
  qtk::AutoLock lock(&m_switchMutex);
  // A lookup instead of operator[] keeps an unknown type from being inserted, so the set of switch
  // types stays the one that InitUnsupportedStates filled.
  auto found = m_switches.find(type);
  if (found == m_switches.end()) return false;
  // Changes the stored value only; no state is written and no observer runs.
  found->second = value;
  return true;
}

bool CStateMachineController::GetUnsupportedState(int32_t type, int32_t* out) const {
  qtk::AutoLock lock(&m_switchMutex);
  auto found = m_switches.find(type);
  if (found == m_switches.end()) return false;
  // `out` may be null when the caller only wants to know whether the type has a stored switch.
  if (out != nullptr) *out = found->second ? 1 : 0;
  return true;
}

// Observers added here are not in the lists of ObserveStates, so the destructor does not remove
// them. Whoever adds one has to see that it does not outlive its target.
bool CStateMachineController::AddBoolObserver(int32_t id, const vitrel::StateObserver& observer, const void* owner) {
  return m_states != nullptr && m_states->AddObserver(vitrel::kStateTableBool, id, observer, owner);
}

bool CStateMachineController::RegisterObservers() {
  // The second condition keeps a repeated call from adding the handlers again.
  if (m_states == nullptr || m_observing) return false;
  ObserveStates(true);
  // From here on the destructor knows that it has observers to remove.
  m_observing = true;
  return true;
}

void CStateMachineController::Update() {
  if (m_host == nullptr) return;
  // The camera values go first, so that the state controller finds this frame's values in the
  // states and not those of the frame before.
  m_host->PublishCameraValues();
  m_host->UpdateStateControler();
}

// ---------------------------------------------------------------------------
// Observers

void CStateMachineController::ObserveStates(bool add) {
  using Bools = void (CStateMachineController::*)(bool*);
  using Ints = void (CStateMachineController::*)(int32_t*);
  // Pairs a state id with the handler for it; one handler may serve many ids.
  struct BoolObserver {
    int32_t id;
    Bools method;
  };
  struct IntObserver {
    int32_t id;
    Ints method;
  };
  auto& self = *this;
  // Adding and removing walk the same list and build the observer from the same target, method, id
  // and owner, so removal asks for just what was added. A handler put in the list is thereby
  // covered both ways. m_states is used unchecked: callers make sure that it is set.
  auto bools = [&self, add](std::initializer_list<BoolObserver> list) {
    for (const BoolObserver& entry : list) {
      vitrel::StateObserver observer = vitrel::StateObserver::Bind(&self, entry.method);
      if (add) {
        self.m_states->AddObserver(vitrel::kStateTableBool, entry.id, observer, &self);
      } else {
        self.m_states->RemoveObserver(vitrel::kStateTableBool, entry.id, observer, &self);
      }
    }
  };
  // The same for the integer table, whose handlers take an int32_t pointer and so need a method
  // type of their own.
  auto ints = [&self, add](std::initializer_list<IntObserver> list) {
    for (const IntObserver& entry : list) {
      vitrel::StateObserver observer = vitrel::StateObserver::Bind(&self, entry.method);
      if (add) {
        self.m_states->AddObserver(vitrel::kStateTableInt, entry.id, observer, &self);
      } else {
        self.m_states->RemoveObserver(vitrel::kStateTableInt, entry.id, observer, &self);
      }
    }
  };
  // Shared by the states whose change needs nothing more than a new frame and a re-collection.
  const Bools frame = &CStateMachineController::OnFrameAndDirty;
  // In registration order.
  bools({{vitrel::kBoolStateTmcDeepGreen, frame},
         {vitrel::kBoolStateMapRunning, frame},
         {vitrel::kBoolStateRoadShown, frame},
         {vitrel::kBoolStateRouteContent, frame},
         {vitrel::kBoolStateRoadArrow, frame},
         {vitrel::kBoolStateRegion, frame},
         {vitrel::kBoolStateBuildingModel, &CStateMachineController::OnStateBuild},
         {vitrel::kBoolStateBuildingSideline, &CStateMachineController::OnStateBuild},
         {vitrel::kBoolStateIndoor, &CStateMachineController::OnStateIndoor},
         {vitrel::kBoolStateIndoorParking, &CStateMachineController::OnStateIndoorParking},
         {vitrel::kBoolStatePoi, &CStateMachineController::OnStateLabel},
         {vitrel::kBoolStatePoiLabel, &CStateMachineController::OnStateLabel},
         {vitrel::kBoolStateRoadNameLabel, &CStateMachineController::OnStateLabel},
         {vitrel::kBoolStateSubwayLabel, &CStateMachineController::OnStateLabel},
         {vitrel::kBoolStateLabelFadeOut, frame},
         {vitrel::kBoolStateLabelFadeIn, frame},
         {vitrel::kBoolStateShowPoiFilter, &CStateMachineController::OnStatePoiFilter},
         {vitrel::kBoolStatePolygonFill, frame},
         {vitrel::kBoolStateTrafficRefresh, &CStateMachineController::OnTrafficForceRefresh},
         {vitrel::kBoolStateFboControl, frame},
         {vitrel::kBoolStateScenicHDMap, frame},
         {vitrel::kBoolStateContentSwitch15, frame},
         {vitrel::kBoolStateWaterWave, frame},
         {vitrel::kBoolStateWaterWavePerturb, frame},
         {vitrel::kBoolStateShowGridLine, frame},
         {vitrel::kBoolStateTmc, &CStateMachineController::OnStateTraffic},
         {vitrel::kBoolStateDrawPoiBound, frame},
         {maco::kBoolStateGatedValue, &CStateMachineController::OnHighlightSubway},
         {vitrel::kBoolStateBuildAnimateB, &CStateMachineController::OnStateBuildAnimate},
         {vitrel::kBoolStateBuildAnimateA, &CStateMachineController::OnStateBuildAnimate},
         {vitrel::kBoolStateViewportExist2D, &CStateMachineController::OnViewportExist2D},
         {vitrel::kBoolStateClearWidgetIndoorData, &CStateMachineController::OnClearWidgetIndoorData},
         {vitrel::kBoolStateDynamicScale, &CStateMachineController::OnDynamicScale},
         {vitrel::kBoolStateTreeSwitch, frame},
         {vitrel::kBoolStateGlobe, &CStateMachineController::OnGlobeSwitch},
         {vitrel::kBoolStateDemSwitch, frame},
         {vitrel::kBoolStateLogicProducedFrame, &CStateMachineController::OnStateProcessMap},
         {vitrel::kBoolStateTopography, frame},
         {vitrel::kBoolStateNoDispatch, &CStateMachineController::OnLayoutSwitch},
         {vitrel::kBoolStateMountainLabel, frame}});
  // The content mask is handled by OnShowOption, which writes the layer states from inside this
  // notification.
  ints({{vitrel::kIntStateRuntimeCollisionInsightLine, &CStateMachineController::OnFrameAndDirtyInt},
        {vitrel::kIntStateContentMask, &CStateMachineController::OnShowOption},
        {vitrel::kIntStateOptionMask, &CStateMachineController::OnRefreshLabels},
        {vitrel::kIntStateLowMemory, &CStateMachineController::OnLowMemory},
        {vitrel::kIntStateBmdStyle, &CStateMachineController::OnBmdStyle}});
  bools({{vitrel::kBoolStateLandscapeViewport, &CStateMachineController::OnLandscape},
         {maco::kBoolStateLaneSecond, frame},
         {maco::kBoolStateLaneFirst, frame},
         {vitrel::kBoolStateStyleRefreshPending, &CStateMachineController::OnStyleRefresh},
         {vitrel::kBoolStateDynamicTraffic, &CStateMachineController::OnNothing},
         {vitrel::kBoolStateExcludesGlobe, &CStateMachineController::OnExcludesGlobe}});
}

// The count is a level to drop to, not a number to add. With a still count of 5, a request of 1
// lowers it to 1 and the burst lowers it to -10; a later request of 1 leaves -10 alone.
void CStateMachineController::RequestFrames(int32_t count) {
  if (m_host != nullptr) m_host->RequestFrames(count);
}

// A zero here marks the content as just changed. It goes straight to the state machine, so it also
// works without a host.
void CStateMachineController::Recollect() {
  if (m_states != nullptr) m_states->SetInt(vitrel::kIntStateFramesSinceChange, 0);
}

// Without a host the frame request is dropped and the reset of the counter still happens.
void CStateMachineController::FrameAndDirty(int32_t frames) {
  RequestFrames(frames);
  Recollect();
}

// Drops the host's result, so a view without the scene skips the step silently. Some callers pass
// the address of a local variable; such an argument is valid only until this call returns.
void CStateMachineController::NotifyScene(int32_t scene, int32_t code, void* argument) {
  if (m_host != nullptr) m_host->NotifyScene(scene, code, argument);
}

// Ignores the value: switching off needs a redraw as much as switching on.
void CStateMachineController::OnFrameAndDirty(bool*) { FrameAndDirty(kSmcFrameOne); }

void CStateMachineController::OnFrameAndDirtyInt(int32_t*) { FrameAndDirty(kSmcFrameOne); }

// Serves both the building model and the building sideline state, so the logged value alone does
// not tell which of them changed. The value does not alter the work done.
void CStateMachineController::OnStateBuild(bool* value) {
  VELD_LOGI(kSmcTagMaps, "[this=%p] NotifyStateBuild %d", static_cast<void*>(this), SmcValue(value) ? 1 : 0);
  FrameAndDirty(kSmcFrameBurst);
  NotifyScene(kSmcSceneBuilding, kSmcCodeBuildingContent, nullptr);
  NotifyScene(kSmcSceneIndexModel, kSmcCodeBuildingContent, nullptr);
}

// The refresh is sent for both values; switching off sends the hide code after it. Unlike the
// building handler, this one does not reset the change counter.
void CStateMachineController::OnStateIndoor(bool* value) {
  const bool on = SmcValue(value);
  VELD_LOGI(kSmcTagMaps, "[this=%p] NotifyStateIndoor %d", static_cast<void*>(this), on ? 1 : 0);
  RequestFrames(kSmcFrameBurst);
  bool refresh = true;
  NotifyScene(kSmcSceneSeniorIndoor, kSmcCodeIndoorRefresh, &refresh);
  if (!on) NotifyScene(kSmcSceneSeniorIndoor, kSmcCodeIndoorHide, nullptr);
  // Comes after the scene codes, so the indoor scene has been told of the change before its labels
  // are refreshed.
  if (m_host != nullptr) m_host->RefreshLabelImmediately(kSmcLabelSourceIndoor);
}

// Same sequence as OnStateIndoor for the parking scene, but without a label refresh.
void CStateMachineController::OnStateIndoorParking(bool* value) {
  const bool on = SmcValue(value);
  VELD_LOGI(kSmcTagMaps, "[this=%p] NotifyStateIndoorParking %d", static_cast<void*>(this), on ? 1 : 0);
  RequestFrames(kSmcFrameBurst);
  bool refresh = true;
  NotifyScene(kSmcSceneIndoorParking, kSmcCodeIndoorRefresh, &refresh);
  if (!on) NotifyScene(kSmcSceneIndoorParking, kSmcCodeIndoorHide, nullptr);
}

// Serves four label states: POI, POI label, road-name label and subway label. The log text names
// the POI state whichever of them changed.
void CStateMachineController::OnStateLabel(bool* value) {
  // The label scene is cleared before the refreshes below; clearing it after them would throw away
  // what they had brought in.
  if (m_host != nullptr) m_host->ClearLabelScene();
  // Set before the refreshes, so whatever they run already finds the first-frame state on.
  if (m_states != nullptr) m_states->SetBool(vitrel::kBoolStateFirstFrame, true);
  VELD_LOGI(kSmcTagMaps, "[this=%p]call refreshLabelImmediately MAP_STATE_IS_POI_ON %d", static_cast<void*>(this),
            SmcValue(value) ? 1 : 0);
  if (m_host != nullptr) {
    m_host->RefreshLabelSource(kSmcLabelSourceKind);
    m_host->RefreshLabelImmediately(kSmcLabelSourceLabelSwitch);
  }
}

void CStateMachineController::OnStatePoiFilter(bool* value) {
  const bool on = SmcValue(value);
  VELD_LOGI(kSmcTagMaps, "[this=%p]NotifyStatePoiFilter %d", static_cast<void*>(this), on ? 1 : 0);
  if (m_host != nullptr) m_host->SetPoiFilterFlag(on);
}

void CStateMachineController::OnTrafficForceRefresh(bool* value) {
  const bool on = SmcValue(value);
  VELD_LOGI(kSmcTagMaps, "[this=%p]NotifyTrafficForceRefresh %d", static_cast<void*>(this), on ? 1 : 0);
  // The reset at the end of this method can call it again with false. Returning here ends that
  // nested call; without it the traffic refresh would be asked for a second time.
  if (!on) return;
  if (m_host != nullptr) m_host->ForceTrafficRefresh();
  RequestFrames(kSmcFrameBurst);
  // Re-collect, then mark the state dirty: both clear integer 8.
  Recollect();
  Recollect();
  // The one-shot request is answered: its observers see false at once.
  if (m_states != nullptr) m_states->SetBool(vitrel::kBoolStateTrafficRefresh, false);
}

// Observes the Tmc state. Both values do the same work: three scenes are told that the style
// changed, then the binder's labels are refreshed. It asks for no frames itself.
void CStateMachineController::OnStateTraffic(bool* value) {
  VELD_LOGI(kSmcTagMaps, "[this=%p]NotifyStateTraffic %d", static_cast<void*>(this), SmcValue(value) ? 1 : 0);
  NotifyScene(kSmcSceneCommon, kSmcCodeStyleChanged, nullptr);
  NotifyScene(kSmcSceneRoad, kSmcCodeStyleChanged, nullptr);
  NotifyScene(kSmcSceneStandard, kSmcCodeStyleChanged, nullptr);
  if (m_host != nullptr) m_host->RefreshBinderLabels();
}

void CStateMachineController::OnHighlightSubway(bool* value) {
  if (m_host != nullptr) m_host->SetHighlightSubway(SmcValue(value));
}

// Sends the same scene codes as OnStateBuild, but asks for a single frame instead of the burst and
// leaves the change counter alone.
void CStateMachineController::OnStateBuildAnimate(bool* value) {
  VELD_LOGI(kSmcTagMaps, "[this=%p]NotifyStateBuildAnimate %d", static_cast<void*>(this), SmcValue(value) ? 1 : 0);
  RequestFrames(kSmcFrameOne);
  NotifyScene(kSmcSceneBuilding, kSmcCodeBuildingContent, nullptr);
  NotifyScene(kSmcSceneIndexModel, kSmcCodeBuildingContent, nullptr);
}

void CStateMachineController::OnViewportExist2D(bool* value) {
  VELD_LOGI(kSmcTagMaps, "[this=%p]NotifyViewportExist2D %d", static_cast<void*>(this), SmcValue(value) ? 1 : 0);
  // A local copy, because the scene takes its argument as a pointer and the constant cannot be
  // passed as a non-const void pointer.
  int32_t argument = kSmcCodeClearGpuCacheArgument;
  NotifyScene(kSmcSceneRoad, kSmcCodeClearGpuCache, &argument);
}

void CStateMachineController::OnClearWidgetIndoorData(bool* value) {
  const bool on = SmcValue(value);
  VELD_LOGI(kSmcTagMaps, "[this=%p]NotifyClearWidgetIndoorData %d", static_cast<void*>(this), on ? 1 : 0);
  // Only a request (true) does work; the reset below may come back through here with false and
  // ends at this line.
  if (!on) return;
  if (m_host != nullptr) m_host->ClearIndoorWidgetData();
  // Reset after the data has been dropped, so that the next write of true is a change again.
  if (m_states != nullptr) m_states->SetBool(vitrel::kBoolStateClearWidgetIndoorData, false);
}

void CStateMachineController::OnDynamicScale(bool* value) {
  const bool on = SmcValue(value);
  VELD_LOGI(kSmcTagMaps, "[this=%p][msg]MAP_STATE_IS_DYNAMIC_SCALE_ON : value = %d", static_cast<void*>(this),
            on ? 1 : 0);
  if (m_host != nullptr) m_host->SetDynamicScale(on);
}

// Without a host there is nothing to do, as this handler writes no states.
void CStateMachineController::OnGlobeSwitch(bool* value) {
  const bool globe = SmcValue(value);
  if (m_host == nullptr) return;
  // True disables nodes 20, 40 and 60, false enables them again. OnLayoutSwitch also sets node 20,
  // so the later of the two changes decides whether it is shown.
  for (int32_t node : {kSmcLayoutNodeMap2D, kSmcLayoutNodeBase2D, kSmcLayoutNodeTop2D}) {
    m_host->EnableLayoutNode(node, !globe);
  }
  m_host->NotifyScene(kSmcSceneStandard, kSmcCodeResetVisibleGrid, nullptr);
}

// Reports only the switch to false, as an error, in the engine log and in the host's log; it does
// not alter the state.
void CStateMachineController::OnStateProcessMap(bool* value) {
  if (SmcValue(value)) return;
  VELD_LOGE(kSmcTagPosture, "[this=%p]set BOOL_CORE_STATE_PROCESS_MAP=false!", static_cast<void*>(this));
  // The sink is fetched anew for each report and may be null, in which case only the engine log
  // has the line.
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kSmcModuleMap, kSmcTagPosture, __func__, __LINE__, 0, kSmcHostLogError,
              "[this=%p]set BOOL_CORE_STATE_PROCESS_MAP=false!", static_cast<void*>(this));
  }
}

// True disables node 20 and sets the mode to 10; false enables the node and sets the mode to 1.
// The mode is written without a host too.
void CStateMachineController::OnLayoutSwitch(bool* value) {
  const bool on = SmcValue(value);
  if (m_host != nullptr) m_host->EnableLayoutNode(kSmcLayoutNodeMap2D, !on);
  if (m_states != nullptr) {
    m_states->SetInt(vitrel::kIntStateLayoutSwitchMode, on ? kSmcLayoutModeOn : kSmcLayoutModeOff);
  }
}

// A null value reads as the word 0, which switches all layer states off.
void CStateMachineController::OnShowOption(int32_t* value) { NotifyShowOption(static_cast<uint32_t>(SmcValue(value))); }

// Does not store `mask` in the content-mask state, so a direct call updates the layers while that
// integer keeps its old value.
void CStateMachineController::NotifyShowOption(uint32_t mask) {
  // Comes first, so that the layer states are already new when the re-collection and the frames
  // are asked for. A null m_states is handled inside.
  WriteShowOptionStates(m_states, mask);
  // An engine id of -1 in the log stands for a controller without a host.
  VELD_LOGI(kSmcTagState, "[this=%p](engineid = %d) config.m_uShowOption = 0x%x", static_cast<void*>(this),
            m_host != nullptr ? m_host->GetEngineId() : -1, mask);
  Recollect();
  RequestFrames(kSmcFrameBurst);
  // Tests for presence, not for a change: a word of 0x2 purges each time it is handled, even if
  // bit 1 was set before, while 0x20 does not purge.
  if ((mask & kShowOptionBuildingTaskBits) != 0 && m_host != nullptr) m_host->PurgeBuildingTasks();
}

// Observes the option mask and logs it with the same text as NotifyShowOption, so the two lines
// look alike in a log. It expands no layers and calls no label method of the host.
void CStateMachineController::OnRefreshLabels(int32_t* value) {
  VELD_LOGI(kSmcTagState, "[this=%p](engineid = %d) config.m_uShowOption = 0x%x", static_cast<void*>(this),
            m_host != nullptr ? m_host->GetEngineId() : -1, static_cast<uint32_t>(SmcValue(value)));
  Recollect();
  RequestFrames(kSmcFrameBurst);
}

// A value of 0 turns the control on and any other value turns it off. The control is observed by
// OnFrameAndDirty, so its change also brings a frame and a re-collection.
void CStateMachineController::OnLowMemory(int32_t* value) {
  // The frame-buffer control follows the low-memory mode.
  if (m_states != nullptr) m_states->SetBool(vitrel::kBoolStateFboControl, SmcValue(value) == 0);
}

void CStateMachineController::OnBmdStyle(int32_t* value) {
  if (m_host != nullptr) m_host->UpdateBmdMapStyleType(SmcValue(value));
}

// True selects configuration 11; false, and also a null value, selects 9.
void CStateMachineController::OnLandscape(bool* value) {
  if (m_host != nullptr) m_host->UpdateDpiConfig(SmcValue(value) ? kSmcDpiLandscape : kSmcDpiPortrait);
}

void CStateMachineController::OnStyleRefresh(bool* value) {
  // Acts when the pending flag goes to false; while a refresh is still pending nothing is done.
  if (SmcValue(value)) return;
  // Cleared before the scenes are notified, so they find the lane state at 0 when they react to
  // the new style. The standard scene is not told here, unlike in OnStateTraffic.
  if (m_states != nullptr) m_states->SetInt(maco::kIntStateLaneRender, 0);
  NotifyScene(kSmcSceneCommon, kSmcCodeStyleChanged, nullptr);
  NotifyScene(kSmcSceneRoad, kSmcCodeStyleChanged, nullptr);
}

// Gives the dynamic-traffic state an entry in the observer list without any reaction to its
// change.
void CStateMachineController::OnNothing(bool*) {}

// The target state is the inverse of the value: true writes false, and a null value writes true.
void CStateMachineController::OnExcludesGlobe(bool* value) {
  if (m_states != nullptr) m_states->SetBool(vitrel::kBoolStateBuildingPoiTransparentSwitch, !SmcValue(value));
}

}  // namespace veld
