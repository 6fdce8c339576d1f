// OrvoEngineViewSettings: business data, view states, textures, POI filters,
// hidden buildings and gestures on the view of an engine id.
#include "engine/object/orvo_engine_view_settings.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/proto/CustomMapStyle/custom_style_file.h"
#include "engine/map_view_entry.h"
#include "engine/object/orvo_engine_tile_keys.h"
#include "engine/object/orvo_engine_view_binding.h"
#include "engine/orvo_controller_hub.h"
#include "map_modules/base_api/map_state_types.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_functors.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/business/track_utilities.h"
#include "map_modules/framework/view/map_view.h"
#include "platform/log.h"

namespace {

// Render back-end kind of the SDK overlay engine that is not GL.
constexpr int32_t kSettingsBackendOther = 1;
// Business data sent once the view exists.
constexpr int32_t kSettingsParameterViewCreated = 102;
// Open-layer switch value.
constexpr int32_t kSettingsOpenLayerId = 9006;
// Bytes of a keyword that a POI filter removal keeps.
constexpr size_t kSettingsPoiKeywordMax = 19;

// The gesture types a tap record may name (type 4 has no message).
constexpr int32_t kSettingsGestureTypes[] = {
    veld::MapViewGestureTypeMove,  veld::MapViewGestureTypeScale, veld::MapViewGestureTypeRotate,
    veld::MapViewGestureTypeTilt,  veld::MapViewGestureTypeClick, veld::MapViewGestureTypeLongPress,
    veld::MapViewGestureTypeBegin, veld::MapViewGestureTypeEnd,
};

// Looks the type up in the list instead of testing a range, since the accepted values have a gap.
// `addGestureMessage` drops a tap whose type is not found here, before it touches the view.
bool IsSettingsGestureType(int32_t type) {
  for (int32_t known : kSettingsGestureTypes) {
    if (known == type) return true;
  }
  return false;
}

// Business types whose record is not a plain block of at most 24 bytes: a
// MapParameter handed to them would be read as another record. The host's
// generic parameter setter never reaches them.
constexpr int32_t kSettingsTypedRecordTypes[] = {
    veld::MAP_BUSINESSDATA_ACTIVATE_MAPHEAT,
    veld::MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE,
    veld::MAP_BUSINESSDATA_REMOVE_POIFILTER,
    veld::MAP_BUSINESSDATA_SCREEN_SHOT,
    veld::MAP_BUSINESSDATA_QUERY_MAP_ITEMS,
    veld::MAP_BUSINESSDATA_MAPMODESTATE,
    veld::MAP_BUSINESSDATA_SET_SKYBOX,
    veld::MAP_BUSINESSDATA_SET_DYNAMIC_SKY,
    veld::MAP_BUSINESSDATA_SET_POINT_LIGHT,
    veld::MAP_BUSINESSDATA_SET_NAKE_EYE_VIEW,
    veld::MAP_BUSINESSDATA_SET_3DFILTER,
    veld::MAP_BUSINESSDATA_AR_SETTING,
    veld::MAP_BUSINESSDATA_STYLE_ICON_UPDATE,
    veld::MAP_BUSINESSDATA_SET_POI_LINEAR_GRADIENT,
    veld::MAP_BUSINESSDATA_MAP_CUSTOM_STYLE_PATH,
    veld::MAP_BUSINESSDATA_SET_CUSTOM_MAPPROFILE,
    veld::MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH,
    veld::MAP_BUSINESSDATA_SET_INDOOR_PARKING_PRELOAD,
    veld::MAP_BUSINESSDATA_SET_INDOOR_PARKING_ACTIVE_PARAM,
    veld::MAP_BUSINESSDATA_REMOVE_POIFILTER_BY_GROUP,
    veld::MAP_BUSINESSDATA_SET_SUN_DIRECTION,
    veld::MAP_BUSINESSDATA_TYPE_204,
    veld::MAP_BUSINESSDATA_SET_GIS_STATE,
    veld::MAP_BUSINESSDATA_UPDATE_SPM_PAGEID,
    veld::MAP_BUSINESSDATA_REMOVE_NAVIROUTENAMEGROUP,
    veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION,
    veld::MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION,
    veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE,
    veld::MAP_BUSINESSDATA_PERFORMANCE_WARNING,
    veld::MAP_BUSINESSDATA_SET_IMMERSIVE_COMMAND,
    veld::MAP_BUSINESSDATA_SELECT_ALL_POI,
    veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION_BATCH,
    veld::MAP_BUSINESSDATA_REMOVE_OVERLAY_COLLISION_DEFINITION_BATCH,
    veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE_BATCH,
    veld::MAP_BUSINESSDATA_CHECKIN_ENTER,
    veld::MAP_BUSINESSDATA_CHECKIN_POI_ACTIVE_GROW,
    veld::MAP_BUSINESSDATA_SET_SHAKEWAVE_INFO,
    veld::MAP_BUSINESSDATA_SET_PAGEID,
    veld::MAP_BUSINESSDATA_ADD_LABEL3RD,
    veld::MAP_BUSINESSDATA_CLEAR_LABEL3RD_POIDATA,
    veld::MAP_BUSINESSDATA_UPDATE_LABEL3RD_POIDATA,
    veld::MAP_BUSINESSDATA_ADD_CUSTOMSTYLE,
    veld::MAP_BUSINESSDATA_SET_STYLE_DATA,
    veld::MAP_BUSINESSDATA_ACTIVE_INDOORBUILDING,
    veld::MAP_BUSINESSDATA_HIGHLIGHT_BUILDING,
    veld::MAP_BUSINESSDATA_SET_CURRENT_MAPPROFILE_SCENE,
    veld::MAP_BUSINESSDATA_TYPE_106,
    veld::MAP_BUSINESSDATA_BUILDINGS_HIDDEN,
    veld::MAP_BUSINESSDATA_STYLE_ICON_PART_UPDATE,
    veld::MAP_BUSINESSDATA_SET_LANE_AVOID_INFO,
    veld::MAP_BUSINESSDATA_TYPE_1018,
    veld::MAP_BUSINESSDATA_SET_IMMERSIVE_STYLE,
    veld::MAP_BUSINESSDATA_SET_ARRIVAL_SCENE_PARAM,
    veld::MAP_BUSINESSDATA_SET_FOCUS_SCENE_PARAM,
    veld::MAP_BUSINESSDATA_CHECKIN_PRELOAD_CHECKINDATA,
    // Byte buffers, filters and collision records whose copies follow
    // pointers and element counts of their own.
    veld::MAP_BUSINESSDATA_APPEND_OPENLAYER,
    veld::MAP_BUSINESSDATA_INSERT_OPENLAYER,
    veld::MAP_BUSINESSDATA_HIGHLIGHT_SUBWAYS,
    veld::MAP_BUSINESSDATA_ADD_POIFILTER,
    veld::MAP_BUSINESSDATA_ADD_POIFILTER_BY_GROUP,
    veld::MAP_BUSINESSDATA_UPDATE_FILTER_RECT,
    veld::MAP_BUSINESSDATA_SET_OVERLAY_VIEW_FILTER,
    veld::MAP_BUSINESSDATA_REMOVE_OVERLAY_VIEW_FILTER,
    veld::MAP_BUSINESSDATA_SET_OVERLAY_SCREEN_BOUND,
    veld::MAP_BUSINESSDATA_SET_OVERLAY_DIRECTION_CONFIG,
    veld::MAP_BUSINESSDATA_SET_OVERLAY_VIEW_OFFSET,
    veld::MAP_BUSINESSDATA_SET_COLLISION_MAP_AREA_FILTER,
    veld::MAP_BUSINESSDATA_REMOVE_COLLISION_MAP_AREA_FILTER,
    veld::MAP_BUSINESSDATA_CLEAR_COLLISION_MAP_AREA_FILTER,
};

// `setServiceViewRect` hands its rectangle to the facet through an untyped pointer, where the
// compiler can't check the layout. A field added to either struct would make the sizes differ and
// stops the build here.
static_assert(sizeof(OrvoServiceViewRect) == sizeof(veld::MapParameter),
              "the view rectangle is the 24-byte record of business data 19");

// Works by exclusion: a type that is not in the list counts as plain.
// `MAP_BUSINESSDATA_SHOW_CONTENT` is not listed and passes, `MAP_BUSINESSDATA_SET_STYLE_DATA` is
// listed and gives false. A new business type with a record of its own therefore has to be added
// to the list, or `setParameter` will send it a `MapParameter`.
bool SettingsIsPlainParameterType(int32_t type) {
  for (int32_t typed : kSettingsTypedRecordTypes) {
    if (typed == type) return false;
  }
  return true;
}

// Values left out become 0, so `SettingsParameter(1)` carries 1, 0, 0, 0. What the record holds
// beyond these four values stays as its own construction leaves it.
veld::MapParameter SettingsParameter(int32_t v1, int32_t v2 = 0, int32_t v3 = 0, int32_t v4 = 0) {
  veld::MapParameter parameter;
  parameter.value1 = v1;
  parameter.value2 = v2;
  parameter.value3 = v3;
  parameter.value4 = v4;
  return parameter;
}

// Sets business data `type` with `record` on the view; false without a view
// or facet, else the facet's result.
bool SettingsSetBusiness(veld::MapViewEntry* entry, int32_t type, const void* record) {
  // Accepting a null entry here lets callers pass the result of `findEntry` straight on, without a
  // test of their own.
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return false;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(view);
  if (!facet) return false;
  // The record travels without its size, so `type` and the struct behind `record` must belong
  // together; nothing on this path compares them. `setParameter` takes the other path,
  // `setRecord`, because its type comes from the host.
  return facet->set(type, record, nullptr, nullptr);
}

// The view-state counterpart of `SettingsSetBusiness`, with the same tests for entry, view and
// facet. It returns nothing, so a caller can't tell a state that was set from one dropped for want
// of a view.
void SettingsSetViewState(veld::MapViewEntry* entry, int32_t stateId, bool value) {
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return;
  vitrel::SmartPtr<veld::CMapViewStatesOperatorImpl> facet = veld::GetMapViewStatesOperator(view);
  if (facet) facet->set(stateId, value ? 1 : 0, nullptr);
}

// Posts texture `kind` of `length` bytes (nothing for no bytes).
void SettingsSetTexture(veld::MapViewEntry* entry, int32_t kind, const uint8_t* bytes, int32_t length) {
  // The sign is tested before the cast below: a length of -1 turned into `size_t` would become the
  // largest possible size.
  if (bytes == nullptr || length <= 0) return;
  veld::MsgDataInternalTexture texture;
  texture.type = kind;
  // The record points at the caller's bytes and makes no copy, so they have to stay valid at least
  // until the call below returns.
  texture.buffer = bytes;
  texture.bufferLen = static_cast<size_t>(length);
  SettingsSetBusiness(entry, veld::MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, &texture);
}

}  // namespace

// Keeps a reference, so the binding must outlive this object.
OrvoEngineViewSettings::OrvoEngineViewSettings(OrvoEngineViewBinding& binding) : m_binding(binding) {}

void OrvoEngineViewSettings::applyNewViewDefaults(int32_t engineId, int32_t width, int32_t height) {
  // The FBO state is switched off only for a back end other than `kSettingsBackendOther`; with
  // that one the state stays as it is.
  if (GetGLOverlayRenderSettings().backendKind != kSettingsBackendOther) {
    setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_FBO_CONTROL, false);
  }
  setSrvViewStateBoolValue(engineId, veld::kMapStateTypeEngineFrameOff, false);
  // Stored in the binding whether or not the engine id has a view, whereas the states and the
  // parameter around it are dropped without one. Call this after the view was made.
  m_binding.setViewSize(static_cast<double>(width), static_cast<double>(height));
  // Goes out last, when the states and the view size are already in place. It passes through
  // `setParameter`, so the list of typed records applies to this id as well.
  setParameter(engineId, kSettingsParameterViewCreated, 0, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Modes, parameters and states

void OrvoEngineViewSettings::getMapModeState(OrvoMapModeStateRecord* out, int32_t engineId, bool which) {
  // On each early return below `out` keeps what the caller had in it, so a caller that needs
  // defaults must fill them in first.
  if (out == nullptr) return;
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(view);
  if (!facet) return;
  // Larger than what is used and zeroed beforehand: the facet writes through an untyped pointer,
  // and values it leaves alone read as 0.
  uint8_t record[32] = {};
  // `which` chooses between two stored records: true reads the restored mode state, false the
  // current one.
  const int32_t type = which ? veld::MAP_BUSINESSDATA_RESTORED_MAPMODESTATE : veld::MAP_BUSINESSDATA_MAPMODESTATE;
  if (!facet->get(type, nullptr, record)) return;
  // Only the first three 32-bit values, 12 of the 32 bytes, go to the caller.
  memcpy(out->values, record, 3 * sizeof(int32_t));
}

// Goes to the hub, which gets the engine id and is asked for no entry here. The answer is false
// without a hub, otherwise the hub's own.
bool OrvoEngineViewSettings::setMapModeAndStyle(int32_t engineId, int32_t type, int32_t flag) {
  OrvoControllerHub* hub = m_binding.hub();
  return hub != nullptr && hub->setMapModeState(engineId, type, flag);
}

void OrvoEngineViewSettings::setParameter(int32_t engineId, int32_t parameterId, int32_t value1, int32_t value2,
                                          int32_t value3, int32_t value4) {
  if (m_binding.hub() == nullptr) return;
  // Refused before a record is built, because a typed copy of these types would read pointers,
  // strings or counts out of four plain numbers. Methods that send such types,
  // `setCustomStyleData` for one, fill the proper struct and call `SettingsSetBusiness` directly.
  if (!SettingsIsPlainParameterType(parameterId)) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag,
                       "setParameter: parameter %d takes a record of its own, refused", parameterId);
    return;
  }
  const veld::MapParameter parameter = SettingsParameter(value1, value2, value3, value4);
  // Handed as the 24 bytes it is: the facet refuses a type whose record is
  // longer or no block of numbers.
  veld::CMapView* view = m_binding.findEntry(engineId) != nullptr ? m_binding.findEntry(engineId)->getView() : nullptr;
  // Without a view this is an empty pointer, so the one test below covers both a missing view and
  // a missing facet.
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet =
      view != nullptr ? veld::GetMapBusinessDataOperator(view) : vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl>();
  if (facet) facet->setRecord(parameterId, &parameter, sizeof parameter, nullptr, nullptr);
}

void OrvoEngineViewSettings::setMapBackgroundColor(int32_t engineId, float red, float green, float blue, float alpha) {
  // The order red, green, blue, alpha is part of the record: the facet gets only the address of
  // these four floats.
  const float color[4] = {red, green, blue, alpha};
  SettingsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_BACKGROUND_COLOR, color);
}

// The content switches below go through here. It acts on the view of the given engine id and does
// nothing when that id has no entry or view.
void OrvoEngineViewSettings::setSrvViewStateBoolValue(int32_t engineId, int32_t stateId, bool value) {
  SettingsSetViewState(m_binding.findEntry(engineId), stateId, value);
}

// Hands the state to the hub instead of the view's states facet, so it is a different route from
// `setSrvViewStateBoolValue`, even where both are called for one feature as in `setTrafficEnable`.
void OrvoEngineViewSettings::setControllerState(int32_t engineId, int32_t stateType, bool value) {
  OrvoControllerHub* hub = m_binding.hub();
  if (hub != nullptr) hub->setControllerState(engineId, stateType, value);
}

// Reads through the hub, the route that `setControllerState` writes through;
// `setSrvViewStateBoolValue` writes to the view's facet instead. A false answer can also mean that
// there is no hub.
bool OrvoEngineViewSettings::getSrvViewStateBoolValue(int32_t engineId, int32_t stateType) {
  OrvoControllerHub* hub = m_binding.hub();
  return hub != nullptr && hub->getControllerState(engineId, stateType);
}

void OrvoEngineViewSettings::setServiceViewRect(int32_t engineId, const OrvoServiceViewRect* rect) {
  if (rect == nullptr) return;
  // The record is copied first: the caller's may go away meanwhile.
  const OrvoServiceViewRect copy = *rect;
  // The size is kept even when the engine id has no view; the rectangle itself then goes nowhere.
  // Width and height come from the copy, so size and view port agree even if the caller's record
  // changes meanwhile.
  m_binding.setViewSize(static_cast<double>(copy.width), static_cast<double>(copy.height));
  SettingsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_VIEW_PORT, &copy);
}

// Any value but 0 switches the state on: 1, 2 and -1 have the same effect.
void OrvoEngineViewSettings::setRenderListenerStatus(int32_t engineId, int32_t status) {
  setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_RENDER_COMPLETE, status != 0);
}

// ---------------------------------------------------------------------------
// Content switches

void OrvoEngineViewSettings::setRoadArrowEnable(int32_t engineId, bool flag) {
  setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_ROAD_ARROW_ON, flag);
}

void OrvoEngineViewSettings::setLabelEnable(int32_t engineId, bool flag) {
  setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_POI_ON, flag);
}

void OrvoEngineViewSettings::setIndoorEnable(int32_t engineId, bool flag) {
  setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_INDOOR_ON, flag);
}

void OrvoEngineViewSettings::setBuildingTextureEnable(int32_t engineId, bool flag) {
  setSrvViewStateBoolValue(engineId, veld::kMapStateTypeBuildingTexture, flag);
}

void OrvoEngineViewSettings::setViewState105(int32_t engineId, bool flag) {
  setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_LABLE_POI_ON, flag);
}

// The flag travels as the first value of a plain parameter, so this switch is business data and
// not a view state like its neighbours.
void OrvoEngineViewSettings::setStyleChangeGradualEnable(int32_t engineId, bool flag) {
  setParameter(engineId, veld::MAP_BUSINESSDATA_TYPE_89, flag ? 1 : 0, 0, 0, 0);
}

// Buildings have two switches, the show content and the view state, and both are set to the same
// value. The content record holds the option in the first value and the switch in the second: true
// sends 2, 1, 0, 0.
void OrvoEngineViewSettings::setBuildingEnable(int32_t engineId, bool flag) {
  setParameter(engineId, veld::MAP_BUSINESSDATA_SHOW_CONTENT, 2, flag ? 1 : 0, 0, 0);
  setSrvViewStateBoolValue(engineId, veld::kMapStateTypeBuilding, flag);
}

void OrvoEngineViewSettings::setAllContentEnable(int32_t engineId, bool flag) {
  // As a 32-bit integer -1 has every bit set, so it includes the options that `setBuildingEnable`
  // and `setTrafficEnable` name one at a time. Their separate view states are not touched here:
  // after a call with false, `MAP_STATE_IS_TRAFFIC_ON` still has the value it was last given.
  const veld::MapParameter parameter = SettingsParameter(-1, flag ? 1 : 0, 0, 0);
  SettingsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_SHOW_CONTENT, &parameter);
}

void OrvoEngineViewSettings::setTrafficEnable(int32_t engineId, bool flag) {
  // The first of three places that keep the traffic switch; the hub's controller state is set
  // along with the two of the view. Changing one of them alone would leave hub and view with
  // different answers.
  setControllerState(engineId, veld::kMapStateTypeTraffic, flag);
  // The traffic content (show-option bit 3) and the view's traffic state:
  // the traffic layers draw while both are on.
  setParameter(engineId, veld::MAP_BUSINESSDATA_SHOW_CONTENT, static_cast<int32_t>(veld::kShowOptionTraffic),
               flag ? 1 : 0, 0, 0);
  setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_TRAFFIC_ON, flag);
}

void OrvoEngineViewSettings::setOfflineDataEnable(int32_t engineId, bool flag) {
  const veld::MapParameter parameter = SettingsParameter(flag ? 1 : 0);
  SettingsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_ON_OFF_DBLITE, &parameter);
}

void OrvoEngineViewSettings::setHighlightSubwayEnable(int32_t engineId, bool flag) {
  // Only switching off does anything: it clears the selected subways. A call with true returns at
  // once and highlights nothing, since no subway is named here.
  if (flag) return;
  const veld::MapParameter parameter = SettingsParameter(0);
  SettingsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_CLEAN_SELECTED_SUBWAY, &parameter);
}

void OrvoEngineViewSettings::setOpenLayerEnable(int32_t engineId, bool flag) {
  // The switch comes first and the layer id second, the reverse of the show-content record. True
  // sends 1, 9006, 0, 0 and false sends 0, 9006, 0, 0.
  const veld::MapParameter parameter = SettingsParameter(flag ? 1 : 0, kSettingsOpenLayerId, 0, 0);
  SettingsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_OPENLAYER_ON, &parameter);
}

// `a` and `b` are passed on unchanged as the second and third value, also when the flag is false.
void OrvoEngineViewSettings::setNaviLabelEnable(int32_t engineId, bool flag, int32_t a, int32_t b) {
  const veld::MapParameter parameter = SettingsParameter(flag ? 1 : 0, a, b);
  SettingsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_FORCE_NAVI_LABEL, &parameter);
}

void OrvoEngineViewSettings::initOpenLayer(int32_t engineId, const uint8_t* bytes, int32_t length) {
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  if (entry == nullptr) return;
  // Switches the open layer on with 0 as the second value, where `setOpenLayerEnable` names
  // `kSettingsOpenLayerId`.
  const veld::MapParameter on = SettingsParameter(1, 0, 0);
  // Sent before the bytes are tested, so a call without bytes still switches the layer on and only
  // skips the append.
  SettingsSetBusiness(entry, veld::MAP_BUSINESSDATA_OPENLAYER_ON, &on);
  // Business data 0 is a reference to the host's bytes, which the facet
  // copies (it refuses an empty buffer and one over its copy limit).
  if (bytes == nullptr || length <= 0) return;
  // The length is positive at this point, so the cast to unsigned keeps its value.
  const veld::ByteBufferRef buffer{bytes, static_cast<uint32_t>(length)};
  SettingsSetBusiness(entry, veld::MAP_BUSINESSDATA_APPEND_OPENLAYER, &buffer);
}

bool OrvoEngineViewSettings::setIndoorBuildingToBeActive(int32_t engineId, const char* textA, int32_t value,
                                                         const char* textB) {
  // Null texts become empty strings, because building a string from a null pointer is undefined.
  // The result is that of the facet, false without a view.
  veld::MsgDataIndoorBuilding record;
  record.buildingId = textA != nullptr ? textA : "";
  record.floor = value;
  record.floorName = textB != nullptr ? textB : "";
  return SettingsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_ACTIVE_INDOORBUILDING, &record);
}

int32_t OrvoEngineViewSettings::hideBuildings(const std::vector<veld::MapHidePoint>& polygon) {
  veld::MapViewEntry* entry = m_binding.findEntry(m_binding.engineId());
  // A polygon needs three corners to enclose an area; two points or fewer give -1, the same answer
  // as a missing entry or view.
  if (entry == nullptr || entry->getView() == nullptr || polygon.size() < 3) return -1;
  return entry->hideBuildings(polygon);
}

// Looks up the binding's own engine id just as `hideBuildings` does, so the id goes back to the
// entry of the same engine. Neither method takes an engine id from the host.
void OrvoEngineViewSettings::showHideBuildings(int32_t id) {
  veld::MapViewEntry* entry = m_binding.findEntry(m_binding.engineId());
  if (entry != nullptr) entry->showBuildings(id);
}

// ---------------------------------------------------------------------------
// Style data and textures

void OrvoEngineViewSettings::setCustomStyleData(int32_t engineId, const uint8_t* bytes, int32_t length, int32_t kind) {
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  if (entry == nullptr) return;
  // Goes out before the new style and without regard to `bytes`, so the indoor data is cleaned
  // even by a call that brings no style.
  const veld::MapParameter clean = SettingsParameter(1, 0, 0);
  SettingsSetBusiness(entry, veld::MAP_BUSINESSDATA_CLEAN_INDOOR_DATA, &clean);
  // The static base styles (scene 0) of `kind`.
  veld::MsgDataStyleData record;
  // The bytes are copied into the record, so the caller's buffer is not needed afterwards. With no
  // bytes the record is still posted, with an empty buffer and the given `kind`.
  if (bytes != nullptr && length > 0) record.bytes.assign(bytes, bytes + length);
  record.kind = kind;
  SettingsSetBusiness(entry, veld::MAP_BUSINESSDATA_SET_STYLE_DATA, &record);
}

bool OrvoEngineViewSettings::checkCustomStyleData(const uint8_t* bytes, int32_t length) {
  // Tested before the cast to `size_t`, which would turn a negative length into a huge one.
  if (length <= 0) return false;
  // Has no default on purpose of the result: a value outside the four cases leaves the switch and
  // meets the false at the end. Acceptance is the single way to true.
  switch (orvo_common::checkCustomStyleFile(bytes, static_cast<size_t>(length))) {
    case orvo_common::StyleFileCheck::kAccepted:
      return true;
    case orvo_common::StyleFileCheck::kNotParsed:
      fputs("style file parse error\n", stdout);
      // Flushed at once, since standard output may be buffered and the line would otherwise appear
      // late or be lost when the process dies.
      fflush(stdout);
      return false;
    case orvo_common::StyleFileCheck::kNoVersion:
      fputs("style file no version\n", stdout);
      fflush(stdout);
      return false;
    case orvo_common::StyleFileCheck::kNotReadable:
      return false;
  }
  return false;
}

// A null path is sent as an empty string and not skipped, so the record reaches the facet either
// way.
void OrvoEngineViewSettings::setVectorOverlayPath(int32_t engineId, const char* path) {
  veld::MsgDataCustomResPath record;
  record.value = 1;
  record.path = path != nullptr ? path : "";
  SettingsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_SET_CUSTOM_RES_PATH, &record);
}

void OrvoEngineViewSettings::setSkyTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  SettingsSetTexture(m_binding.findEntry(engineId), veld::kInternalTextureSky, bytes, length);
}

void OrvoEngineViewSettings::setTrafficTextureAllInOne(int32_t engineId, const uint8_t* bytes, int32_t length) {
  SettingsSetTexture(m_binding.findEntry(engineId), veld::kInternalTextureTraffic, bytes, length);
}

// `bytes` is not const because the five colours are painted into the caller's own buffer, which
// stays changed after the call. A host that wants the plain texture again has to keep its own
// copy.
void OrvoEngineViewSettings::setTrafficTexture(int32_t engineId, uint8_t* bytes, int32_t length, const OrvoColor4f& c1,
                                               const OrvoColor4f& c2, const OrvoColor4f& c3, const OrvoColor4f& c4,
                                               const OrvoColor4f& c5) {
  // The colour bands are painted in place, then the texture is posted.
  PaintTrafficBands(bytes, length, c1, c2, c3, c4, c5);
  // Posted after the painting, because the texture record carries a pointer to this same buffer;
  // the other order could hand over the unpainted bands.
  setTrafficTextureAllInOne(engineId, bytes, length);
}

void OrvoEngineViewSettings::setCustomStyleTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  SettingsSetTexture(m_binding.findEntry(engineId), veld::kInternalTextureCustomStyle, bytes, length);
}

void OrvoEngineViewSettings::setBackgroundTexture(int32_t engineId, const uint8_t* bytes, int32_t length) {
  SettingsSetTexture(m_binding.findEntry(engineId), veld::kInternalTextureBackground, bytes, length);
}

// ---------------------------------------------------------------------------
// POI filters and gestures

void OrvoEngineViewSettings::clearPoiFilter(int32_t engineId) {
  // The facet copies eight bytes of this record.
  const int32_t record[2] = {1, 0};
  // Sent through `SettingsSetBusiness`, which takes a record of any size; `setParameter` would
  // announce a 24-byte one.
  SettingsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_CLEAR_POIFILTER, record);
}

void OrvoEngineViewSettings::removePoiFilter(int32_t engineId, int32_t /*filterType*/, const std::string& keyword) {
  veld::MsgDataPoiFilterRemove record;
  // Cuts by bytes, not characters: a keyword of 25 bytes is sent as its first 19, one of 5 bytes
  // stays whole, and an empty one gives an empty name.
  record.name = keyword.substr(0, kSettingsPoiKeywordMax);
  // The caller's filter type is ignored; the record names type 1 for any call.
  record.filterType = 1;
  SettingsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_REMOVE_POIFILTER, &record);
}

void OrvoEngineViewSettings::addPoiFilter(int32_t engineId, int32_t /*filterType*/, const std::string& /*keyword*/,
                                          const OrvoPoiFilterRecord* record) {
  // Name, type and area come from `record` alone. The two unnamed parameters are not read, so a
  // call without a record has nothing to send.
  if (record == nullptr) return;
  // The facet copies business data 11 as the view's filter record: the
  // host's record is translated into one, never handed over as it is.
  veld::PoiFilterRecord filter;
  // At most one byte less than the field is copied, which leaves its last byte free for a
  // terminator. Without the limit a long keyword would write past `name`.
  const size_t nameBytes = std::min(record->keyword.size(), veld::kPoiFilterNameSize - 1);
  memcpy(filter.name, record->keyword.data(), nameBytes);
  filter.type = record->filterType;
  // `area` is a flat run of longitude and latitude in turn: point 0 takes elements 0 and 1, point
  // 1 takes 2 and 3. It must hold two numbers for each of the `kPoiFilterPointCount` points, since
  // its length is not tested here.
  for (size_t i = 0; i < veld::kPoiFilterPointCount; ++i) {
    filter.points[i].lon = record->area[2 * i];
    filter.points[i].lat = record->area[2 * i + 1];
  }
  SettingsSetBusiness(m_binding.findEntry(engineId), veld::MAP_BUSINESSDATA_ADD_POIFILTER, &filter);
}

void OrvoEngineViewSettings::addGestureMessage(int32_t engineId, const OrvoGestureTapRecord* tap) {
  if (tap == nullptr) return;
  // The type comes from the host and selects what message is built, so unknown values stop here,
  // before the look-up of the view.
  if (!IsSettingsGestureType(tap->type)) return;
  veld::MapViewEntry* entry = m_binding.findEntry(engineId);
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  if (view == nullptr) return;
  vitrel::SmartPtr<veld::CMapMessageManager> manager = veld::GetMapMessageManager(view);
  if (!manager) return;
  veld::MapGesturePayload payload;
  payload.type = tap->type;
  payload.value1 = tap->value1;
  payload.value2 = tap->value2;
  payload.value3 = tap->value3;
  payload.value4 = tap->value4;
  // Passed on as it came, without being read or copied in this method.
  payload.userData = tap->userData;
  manager->add(manager->buildGestureMessage(&payload));  // null: nothing is added
}
