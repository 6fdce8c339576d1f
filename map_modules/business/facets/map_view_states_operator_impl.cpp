/*
 * Keeps the facet's own copy of a view's boolean states and carries writes on to the view. A set
 * first offers the type to the stored switches, then maps it to a table id, writes the copy and
 * either writes the view's table directly or queues the id for applyPendingStates. Reads follow
 * the same order: switch, special types, then the copy. Observers that bindViewStates puts on the
 * copy pass lock and scenic map changes on to the business data facet and the render device.
 * m_mutex guards the copy, the queue and the bound table pointer.
 */
#include "map_modules/business/facets/map_view_states_operator_impl.h"

#include <stdio.h>
#include <string.h>

#include "map_modules/base_api/i_map_user_parameter.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kVsTagMaps[] = "maps";
constexpr char kVsTagMsg[] = "msg";

// Sizes of the facet's own state tables before they are bound to the view.
constexpr int32_t kVsBoolCount = 128;
constexpr int32_t kVsIntCount = 128;
constexpr int32_t kVsFloatCount = 128;
constexpr int32_t kVsValueCount = 64;

// Render request reason of a view-state write.
constexpr int32_t kVsRenderReason = 2004;
// The map state in which the road state cannot be written.
constexpr int32_t kVsRoadLockedMapState = 22;

// Names are searched among the types 0 to this one.
constexpr int32_t kVsLastSearchedType = 1024;

// Gesture lock words of MAP_BUSINESSDATA_GESTURE_TYPE: the bit of the gesture and the
// flag of a lock that is on.
constexpr uint32_t kVsGestureRotate = 0x20;
constexpr uint32_t kVsGestureHover = 0x40;
constexpr uint32_t kVsGestureLockOn = 0x80000000u;

// Pairs a state type with its name; the pointer is to a string literal, so it stays valid after a
// lookup returns it.
struct VsStateName {
  int32_t type;
  const char* name;
};

// The types are sparse, so the table is searched and not indexed. resolveStateName compares names
// exactly, so changing a spelling here, odd ones included, would break lookups by that name.
constexpr VsStateName kVsStateNames[] = {
    {5, "MAP_STATE_LOCK_ROTATE"},
    {7, "MAP_STATE_LOCK_HOVER"},
    {8, "MAP_STATE_VIEW_VISIBLE"},
    {9, "MAP_STATE_SHOW_MASK"},
    {10, "MAP_STATE_IS_SELF_SIZE_ADAPTIVE"},
    {11, "MAP_STATE_IS_ONLY_RESPONSE_CLICK_GESTURE"},
    {20, "MAP_STATE_IS_ROAD_ON"},
    {21, "MAP_STATE_IS_ROAD_ARROW_ON"},
    {22, "MAP_STATE_IS_REGION_ON"},
    {23, "MAP_STATE_IS_BUILD_MODEL_ON"},
    {27, "MAP_STATE_IS_INDOOR_ON"},
    {28, "MAP_STATE_IS_POI_ON"},
    {36, "MAP_STATE_IS_GUIDE_ON"},
    {37, "MAP_STATE_IS_MAPHEAT_ON"},
    {38, "MAP_STATE_IS_POLYGON_FILL_CONTROL"},
    {39, "MAP_STATE_IS_TRAFFIC_REFRESH"},
    {40, "MAP_STATE_IS_FBO_CONTROL"},
    {41, "MAP_STATE_FEATURESPOTICON_SHOW"},
    {42, "MAP_STATE_IS_RENDER_COMPLETE"},
    {44, "MAP_STATE_MAP_ANIMATION_STATE"},
    {46, "MAP_STATE_PROCESS_MAP"},
    {47, "MAP_STATE_IS_VECTORCROSS_SHOW"},
    {52, "MAP_STATE_IS_SCENIC_HDMAP_ON"},
    {56, "MAP_STATE_BUILD_SIDELINE_ON"},
    {59, "MAP_STATE_IS_LABEL_FADEOUT_ON"},
    {61, "MAP_STATE_IS_WATERWAVE_ON"},
    {67, "MAP_STATE_IS_TMC_DEEP_GREEN_ON"},
    {100, "MAP_STATE_IS_SHOW_POI_FILTE"},
    {103, "MAP_STATE_IS_SHOW_GRIDLINE"},
    {105, "MAP_STATE_IS_LABLE_POI_ON"},
    {106, "MAP_STATE_IS_LABLE_ROADNAME_ON"},
    {108, "MAP_STATE_IS_LABEL_FADEIN_ON"},
    {109, "MAP_STATE_IS_HD_MODE_SHOW_ON"},
    {1001, "MAP_STATE_IS_TRAFFIC_ON"},
    {1002, "MAP_STATE_IS_TRAFFIC_HIGHLIGHT_ON"},
    {1003, "MAP_STATE_IS_TRAFFIC_COLORBLIND_ON"},
    {1005, "MAP_STATE_IS_DRAWPOIBOUND"},
    {1012, "MAP_STATE_IS_LANDMARK_FORCE_ON"},
    {1018, "MAP_STATE_IS_LANE_ROAD_ON"},
    {1019, "MAP_STATE_IS_DYNAMIC_TRAFFIC_ON"},
    {1021, "MAP_STATE_IS_INDOOR_PARKING_ON"},
    {1022, "MAP_STATE_IS_WATERWAVE_PERTURB_ON"},
    {1025, "MAP_STATE_MAX"},
};

}  // namespace

// Without a view the engine id is 0. The id is read once here and then used for log lines and the
// scenic map event.
CMapViewStatesOperatorImpl::CMapViewStatesOperatorImpl(IMapView* view)
    : m_stateTable(std::make_unique<vitrel::StateMachine>()),
      m_view(view),
      m_engineId(view != nullptr ? static_cast<uint32_t>(view->getEngineId()) : 0u) {
  // The user parameters answer for the view's registry.
  if (m_view != nullptr && m_view->getUserParameter() != nullptr) {
    m_view->getUserParameter()->SetStateRegistry(m_view->getStateRegistry());
  }
  // The Setup calls take an id, not a count, hence the minus 1: 127 is the last id of a 128-entry
  // table.
  m_stateTable->SetupBool(kVsBoolCount - 1, false);
  m_stateTable->SetupInt(kVsIntCount - 1, 0);
  m_stateTable->SetupFloat(kVsFloatCount - 1, 0.0f);
  m_stateTable->SetupValue(kVsValueCount - 1, vitrel::Value());
}

CMapViewStatesOperatorImpl::~CMapViewStatesOperatorImpl() {}

const char* CMapViewStatesOperatorImpl::findStateName(int32_t type) {
  for (const VsStateName& entry : kVsStateNames) {
    if (entry.type == type) return entry.name;
  }
  return nullptr;
}

// Falls back to the number as text for a type the table lacks: 6 gives "6", while 5 gives
// "MAP_STATE_LOCK_ROTATE".
std::string CMapViewStatesOperatorImpl::getStateName(int32_t type) {
  const char* name = findStateName(type);
  if (name != nullptr) return name;
  // Large enough for any 32-bit value: -2147483648 takes 11 characters and the terminator.
  char text[16];
  snprintf(text, sizeof text, "%d", type);
  return text;
}

// Without a view there is no flag to ask, so logging stays on.
bool CMapViewStatesOperatorImpl::logOn() const { return m_view == nullptr || m_view->getViewLogFlag(); }

// Turns a public state type into an id of the boolean tables; -1 means there is no mapping or
// nobody to ask. The user parameters come first and the view's registry serves when there are
// none. setSwitch and getSwitch choose their source in the same order, so a switch is read from
// where it was written.
int32_t CMapViewStatesOperatorImpl::mapState(int32_t type) const {
  if (m_view == nullptr) return -1;
  if (IMapUserParameter* parameters = m_view->getUserParameter()) return parameters->GetStateMapping(type, 0);
  CStateMachineController* registry = m_view->getStateRegistry();
  return registry != nullptr ? registry->GetStateMapping(type, 0) : -1;
}

bool CMapViewStatesOperatorImpl::setSwitch(int32_t type, bool on) {
  if (m_view == nullptr) return false;
  if (IMapUserParameter* parameters = m_view->getUserParameter()) return parameters->SetStateSwitch(type, on);
  CStateMachineController* registry = m_view->getStateRegistry();
  return registry != nullptr && registry->SetStateSwitch(type, on);
}

bool CMapViewStatesOperatorImpl::getSwitch(int32_t type, int32_t* out) const {
  if (m_view == nullptr) return false;
  if (IMapUserParameter* parameters = m_view->getUserParameter()) return parameters->GetStateSwitch(type, out);
  CStateMachineController* registry = m_view->getStateRegistry();
  return registry != nullptr && registry->GetStateSwitch(type, out);
}

bool CMapViewStatesOperatorImpl::set(int32_t type, int32_t value, MapStatesObserver* listener) {
  // A write from outside the logic thread is queued for applyPendingStates; one on the logic
  // thread also reaches the view's table before set returns, unless setInner forces the queue for
  // its type.
  const bool isAsync = m_view == nullptr || !m_view->isOnLogicThread();
  return setInner(type, value, listener, isAsync);
}

bool CMapViewStatesOperatorImpl::setAsync(int32_t type, int32_t value, MapStatesObserver* listener) {
  return setInner(type, value, listener, true);
}

bool CMapViewStatesOperatorImpl::setInner(int32_t type, int32_t value, MapStatesObserver* listener, bool isAsync) {
  const int32_t engineId = static_cast<int32_t>(m_engineId);
  if (logOn()) {
    VELD_LOGI(kVsTagMaps, "[this=%p][engineid=%d][engineid=%d][MapStateData] type=%d, value=%d isAsync=%d listener=%p",
              static_cast<void*>(this), engineId, engineId, type, value, isAsync ? 1 : 0, static_cast<void*>(listener));
  }
  if (m_view == nullptr || !m_view->isAlive()) {
    VELD_LOGI(kVsTagMaps,
              "[this=%p][engineid=%d][engineid=%d][MapStateData] type=%d, value=%d engineid=%d hasResDestroyed",
              static_cast<void*>(this), engineId, engineId, type, value, engineId);
    return false;
  }
  // A type with a stored switch only.
  if (setSwitch(type, value != 0)) {
    VELD_LOGI(kVsTagMaps, "[this=%p][engineid=%d][engineid=%d][MapStateData][bool_unsuported] type=%d, value=%d",
              static_cast<void*>(this), engineId, engineId, type, value);
    // Switch types end here, ahead of the 0 or 1 check below: a value of 5 counts as on for them,
    // while other types refuse it.
    return true;
  }
  bool dispatch = true;
  switch (type) {
    case MAP_STATE_VIEW_VISIBLE:
      // Written through on the logic thread only: the state observers run
      // there alone, so a host thread's write waits for the next logic step
      // like any other.
      break;
    case MAP_STATE_IS_LABLE_POI_ON:
    case MAP_STATE_IS_LABLE_ROADNAME_ON:
      // Queued even when the caller is on the logic thread, so the view's table changes only at
      // the next applyPendingStates.
      isAsync = true;
      break;
    case MAP_STATE_IS_POI_ON:
      if (logOn()) {
        VELD_LOGI(kVsTagMaps, "[this=%p][engineid=%d]setInner MAP_STATE_IS_POI_ON %d", static_cast<void*>(this),
                  engineId, value);
      }
      isAsync = true;
      break;
    case MAP_STATE_IS_ROAD_ON:
      // Refused while the map is in the locked state. Otherwise the requested value is replaced by
      // 1, so a request for 0 also writes 1 and get can answer 1 for this type without a lookup.
      if (m_view->getMapModeTimeState(false).mapState == kVsRoadLockedMapState) return false;
      value = 1;
      break;
    case kMapStateTypeNoDispatch:
    case MAP_STATE_MAX:
      // These types are refused whatever the value; the shared failure branch below logs that and
      // returns false.
      dispatch = false;
      break;
    default:
      break;
  }
  // Booleans only: the value compares unsigned, so negatives fail too.
  if (!dispatch || static_cast<uint32_t>(value) > 1u) {
    VELD_LOGI(kVsTagMsg, "[this=%p][engineid=%d][engineid=%d]type=%s, dispatch=%d, value=%d, failed return false",
              static_cast<void*>(this), engineId, engineId, getStateName(type).c_str(), dispatch ? 1 : 0, value);
    return false;
  }
  // From here on the id replaces the type: both tables and the pending queue are indexed by it.
  const int32_t id = mapState(type);
  if (id == -1) {
    VELD_LOGI(kVsTagMsg, "[this=%p][engineid=%d][engineid=%d]type=%s, sign=%d, failed return false",
              static_cast<void*>(this), engineId, engineId, getStateName(type).c_str(), id);
    return false;
  }
  if (logOn()) {
    VELD_LOGI(kVsTagMsg, "[this=%p][engineid=%d][engineid=%d]type=%s, value=%d, isAsync=%d", static_cast<void*>(this),
              engineId, engineId, getStateName(type).c_str(), value, isAsync ? 1 : 0);
  }
  // The facet's copy first (its observers run here, on this thread).
  {
    qtk::AutoLock lock(&m_mutex);
    // Queued and written under one lock, so applyPendingStates cannot take the id and still read
    // the old value. The observers run by SetBool are called with m_mutex held, so the handlers
    // below stay clear of the methods here that lock it.
    if (isAsync) m_pendingStates.push_back(id);
    if (!m_stateTable->IsValidId(vitrel::kStateTableBool, id)) m_stateTable->SetupBool(id, false);
    m_stateTable->SetBool(id, value != 0);
    m_view->RequireMapRender(kVsRenderReason);
  }
  // On the logic thread the view's own table now.
  if (!isAsync) {
    // Done after m_mutex is released, so work set off by the view's own table does not run under
    // the facet's lock.
    if (vitrel::StateMachine* viewStates = m_view->getStateMachine()) viewStates->SetBool(id, value != 0);
  }
  return true;
}

bool CMapViewStatesOperatorImpl::get(int32_t type, int32_t* out) const {
  const int32_t engineId = static_cast<int32_t>(m_engineId);
  if (m_view == nullptr || !m_view->isAlive()) {
    VELD_LOGI(kVsTagMsg, "[this=%p][engineid=%d][MapStateData] type=%d,engineid=%d hasResDestroyed",
              static_cast<const void*>(this), engineId, type, engineId);
    return false;
  }
  if (out == nullptr) return false;
  // A local takes the answer, so the caller's value is left alone when the type has no switch.
  int32_t stored = 0;
  if (getSwitch(type, &stored)) {
    *out = stored;
    VELD_LOGI(kVsTagMaps, "[this=%p][engineid=%d][engineid=%d][MapStateData][bool_unsuported] type=%d value=%d",
              static_cast<const void*>(this), engineId, engineId, type, stored);
    return true;
  }
  vitrel::StateMachine* viewStates = m_view->getStateMachine();
  // The special types read the view's own table, where a missing table counts as 0. The default
  // reads the facet's copy, so a queued write is visible to get before applyPendingStates has
  // passed it on.
  switch (type) {
    case MAP_STATE_IS_ROAD_ON:
      *out = 1;
      return true;
    case kMapStateTypeNoDispatch:
      *out = viewStates != nullptr && viewStates->GetBool(vitrel::kBoolStateNoDispatch) ? 1 : 0;
      return true;
    // Needs both flags: immersive on with the cloud flag off still answers 0.
    case kMapStateTypeImmersive:
      *out = viewStates != nullptr && viewStates->GetBool(vitrel::kBoolStateImmersive) &&
                     viewStates->GetBool(vitrel::kBoolStateImmersiveCloudEnabled)
                 ? 1
                 : 0;
      return true;
    case kMapStateTypeViewTable:
      *out = viewStates != nullptr && viewStates->GetBool(vitrel::kBoolStateViewTable) ? 1 : 0;
      return true;
    default:
      return GetBoolState(type, out);
  }
}

bool CMapViewStatesOperatorImpl::GetBoolState(int32_t type, int32_t* out) const {
  const int32_t id = mapState(type);
  if (id == -1 || out == nullptr) return false;
  qtk::AutoLock lock(&m_mutex);
  VELD_LOGI(kVsTagMsg, "[this=%p]GetBoolState type[%d] sign[%d]", static_cast<const void*>(this), type, id);
  *out = m_stateTable->GetBool(id) ? 1 : 0;
  return true;
}

// Works in both directions. A type of 0 or more gets its name filled in, and an unknown one leaves
// the name as it was. A negative type asks for a search by name: -1 with "MAP_STATE_IS_POI_ON"
// becomes 28, and a name that is not found leaves the type negative.
void CMapViewStatesOperatorImpl::resolveStateName(MapStateNameQuery* query) const {
  if (query == nullptr) return;
  if (query->type >= 0) {
    const char* name = findStateName(query->type);
    if (name != nullptr) query->name = name;
    return;
  }
  if (query->name == nullptr) return;
  // The search stops at 1024, so the entry for 1025 is found by type but not by name.
  for (int32_t type = 0; type <= kVsLastSearchedType; ++type) {
    const char* name = findStateName(type);
    if (name != nullptr && strcmp(name, query->name) == 0) {
      query->type = type;
      return;
    }
  }
}

// Passes the queued states on to the view's table; true means that something was queued.
bool CMapViewStatesOperatorImpl::applyPendingStates() {
  std::vector<std::pair<int32_t, bool>> writes;
  {
    qtk::AutoLock lock(&m_mutex);
    if (m_pendingStates.empty()) return false;
    writes.reserve(m_pendingStates.size());
    // Values are read now, not when they were queued, so the latest write wins. If an id was
    // queued with 1 and then with 0, it appears twice and both entries write 0.
    for (int32_t id : m_pendingStates) writes.emplace_back(id, m_stateTable->GetBool(id));
    m_pendingStates.clear();
  }
  vitrel::StateMachine* viewStates = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  if (viewStates != nullptr) {
    // Runs on the local list after the lock is released, so observers of the view's table can call
    // back into this facet without meeting a held m_mutex.
    for (const auto& write : writes) viewStates->SetBool(write.first, write.second);
  }
  return true;
}

// Seeds the copy from the view's table and then adds the observers. In that order a first bind
// sends no gesture lock or scenic event for values that were already there.
void CMapViewStatesOperatorImpl::bindViewStates(vitrel::StateMachine* viewStates) {
  qtk::AutoLock lock(&m_mutex);
  // Kept for getStateMachine to return; the writes above ask m_view for its table each time.
  m_viewStates = viewStates;
  if (viewStates != nullptr) {
    const int32_t count = viewStates->GetEntryCount(vitrel::kStateTableBool);
    for (int32_t id = 0; id < count; ++id) m_stateTable->SetupBool(id, viewStates->GetBool(id));
  } else if (!m_stateTable->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateLockHover)) {
    // With no table to copy from, the hover entry is made sure of before an observer is attached
    // to it.
    m_stateTable->SetupBool(vitrel::kBoolStateLockHover, false);
  }
  m_stateTable->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateLockRotate,
                            vitrel::StateObserver::Bind(this, &CMapViewStatesOperatorImpl::onLockRotate), this);
  m_stateTable->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateLockHover,
                            vitrel::StateObserver::Bind(this, &CMapViewStatesOperatorImpl::onLockHover), this);
  m_stateTable->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateScenicHDMap,
                            vitrel::StateObserver::Bind(this, &CMapViewStatesOperatorImpl::onScenicHDMap), this);
}

vitrel::StateMachine* CMapViewStatesOperatorImpl::getStateMachine() const {
  qtk::AutoLock lock(&m_mutex);
  return m_viewStates;
}

// Counts queued writes, not distinct states: the same state queued three times counts as 3.
size_t CMapViewStatesOperatorImpl::getPendingCount() const {
  qtk::AutoLock lock(&m_mutex);
  return m_pendingStates.size();
}

// Builds the gesture bit plus the lock flag: locking rotation sends 0x80000020, unlocking it sends
// 0x20. Hover does the same with 0x40.
void CMapViewStatesOperatorImpl::onLockRotate(bool* value) {
  if (value != nullptr) sendGestureLock(kVsGestureRotate | (*value ? kVsGestureLockOn : 0u));
}

void CMapViewStatesOperatorImpl::onLockHover(bool* value) {
  if (value != nullptr) sendGestureLock(kVsGestureHover | (*value ? kVsGestureLockOn : 0u));
}

void CMapViewStatesOperatorImpl::onScenicHDMap(bool* value) {
  if (value != nullptr) NotifyScenicHDMap(*value);
}

void CMapViewStatesOperatorImpl::sendGestureLock(uint32_t word) {
  // A null m_view needs no check of its own, because the getter answers it with an empty pointer.
  vitrel::SmartPtr<CMapBusinessDataOperatorImpl> business = GetMapBusinessDataOperator(m_view);
  if (!business) return;
  MapParameter record;
  // The cast keeps the bits, so a lock word turns negative (0x80000020 becomes -2147483616); it
  // has to be read as bits, not as a number.
  record.value1 = static_cast<int32_t>(word);
  business->set(MAP_BUSINESSDATA_GESTURE_TYPE, &record, nullptr, nullptr);
}

void CMapViewStatesOperatorImpl::NotifyScenicHDMap(bool value) {
  // Checked here because m_view is used directly below, unlike in sendGestureLock.
  if (m_view == nullptr) return;
  MapDeviceEventRecord record;
  record.number = kDeviceEventScenicHDMapNumber;
  record.engineId = static_cast<int32_t>(m_engineId);
  record.value = value ? 1 : 0;
  // Without a render device the view drops the event (and says so).
  m_view->postDeviceEvent(kDeviceEventKindScenicHDMap, record, 0, nullptr);
  if (m_view->getViewLogFlag()) {
    VELD_LOGI(kVsTagMaps, "[this=%p][engineid=%d]NotifyScenicHDMap = %d", static_cast<void*>(this),
              static_cast<int32_t>(m_engineId), value ? 1 : 0);
  }
}

}  // namespace veld
