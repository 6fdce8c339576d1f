// The map view's switches: immersion, the GIS focus state, big icons, the
// map mode state and its restored copy, the dynamic light and the car
// display light, and the cloud-resource request of the view's style.
#include "map_modules/framework/view/map_view_switches.h"

#include "map_modules/base_api/map_gesture.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_tap_messages.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_cloud_res.h"
#include "map_modules/framework/view/style/map_view_styling.h"
#include "map_modules/framework/view_framework/controllers/zv_main_map_fbo_control.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/service/orvo_srv_style_base.h"

namespace veld {

namespace {

constexpr char kSwitchesTagMaps[] = "maps";
constexpr char kSwitchesTagMsg[] = "msg";

bool IsGisFeatureType(int32_t type) { return type == kGisTypeLine || type == kGisTypeArea; }

bool IsGisType(int32_t type) { return type == kGisTypePoi || IsGisFeatureType(type); }

// Only a POI gets the POI status pair; every other type, including one that IsGisType rejects,
// falls into the feature pair.
int32_t GisStatusOf(int32_t type, bool focused) {
  if (type == kGisTypePoi) return focused ? kGisStatusPoiFocused : kGisStatusPoiUnfocused;
  return focused ? kGisStatusFeatureFocused : kGisStatusFeatureUnfocused;
}

}  // namespace

void MapViewSwitches::setImmersiveSwitch(const MsgDataImmersiveSwitch* msg) {
  if (msg == nullptr) return;
  m_immersiveType = msg->type;
  m_immersiveValue = msg->value;
  // Cleared first, so without an immersive interface the request is remembered but reported as not
  // taken.
  m_immersiveSet = false;
  CZvInnerMapEnv* env = m_view.getInnerMapEnv();
  IMapImmersive* immersive = env != nullptr ? env->getImmersive() : nullptr;
  if (immersive != nullptr) m_immersiveSet = immersive->setImmersiveSwitch(msg->type, msg->value);
  if (m_view.getViewLogFlag()) {
    VELD_LOGI(kSwitchesTagMaps,
              "[this=%p][engineid=%d]setImmersiveSwitch m_pInterfaceImmersive:%p type:%d value:%d bSet:%d",
              static_cast<void*>(&m_view), m_view.getEngineId(), static_cast<void*>(immersive), m_immersiveType,
              m_immersiveValue, m_immersiveSet ? 1 : 0);
  }
}

// Returns whether the interface accepted the last request, while type and value repeat that
// request even if it was refused. Either pointer may be null.
bool MapViewSwitches::getImmersiveSwitch(int32_t* type, int32_t* value) const {
  if (type != nullptr) *type = m_immersiveType;
  if (value != nullptr) *value = m_immersiveValue;
  return m_immersiveSet;
}

// Moves the focus record on by one message, then brings the gesture selection, the labels and the
// rendering in line with it. The order matters: the repeat test and sameAsCurrent need the record
// as it was before this message. isMsg separates host messages from internal calls; only the
// former restart the focus counter or clear the selected POI.
void MapViewSwitches::setGisState(MsgDataSetGISState* msg, bool isMsg) {
  if (msg == nullptr) return;
  const std::string& id = msg->name;
  const bool focused = msg->flag;
  const int32_t type = msg->value;
  if (m_view.getViewLogFlag()) {
    VELD_LOGI(kSwitchesTagMsg,
              "[this=%p][engineid=%d]MsgDataSetGISState poiID = %s, isFocused = %d, gisType = %d, isMsg = %d",
              static_cast<void*>(&m_view), m_view.getEngineId(), id.c_str(), focused ? 1 : 0, type, isMsg ? 1 : 0);
  }
  if (id.empty()) return;
  MapViewGisRecord& record = m_gisRecord;
  // A repeat of what the record holds changes nothing.
  const bool knownId = id == record.currentId || id == record.previousId;
  // The previous id counts as known too. With current "b", previous "a" and a focused POI record,
  // focusing POI "a" again returns here, while unfocusing "a" continues because the focus differs.
  // A pending record accepts any GIS type as a repeat.
  if (IsGisType(type) && knownId && focused == record.focused && (type == record.gisType || record.pending)) return;

  if (focused && type == kGisTypePoi && isMsg) {
    record.counter = 0;
    record.interval = kGisFocusInterval;
    // The focused POI goes into the GIS entry of the parameter table
    // (value parameter 39), which a tap's focus record copies.
    if (vitrel::StateMachine* states = m_view.getStateMachine()) {
      vitrel::Value value;
      if (value.SetString(id.data(), id.size())) states->SetValue(kTapParamGisText, value);
    }
  }
  record.focused = focused;
  // A line or area type is sticky. Unfocusing keeps it and only ends the pending mark, and a focus
  // of another type replaces it only when nothing is pending: a line record focused as an area
  // becomes an area, but stays a line while pending.
  if (IsGisFeatureType(record.gisType)) {
    if (!focused) {
      record.pending = false;
    } else if (type != record.gisType && !record.pending) {
      record.gisType = type;
    }
  } else {
    record.gisType = type;
  }
  // Built from the record's type after the step above, not from the message's: unfocusing with a
  // POI type on a line record still gives the unfocused feature status.
  record.status = GisStatusOf(record.gisType, focused);
  const bool sameAsCurrent = id == record.currentId;
  // Keeps a history of two ids: after "a", a message for "b" leaves current "b" and previous "a".
  // An unfocus message for a new id shifts the history as well.
  if (!sameAsCurrent) {
    record.previousId = record.currentId;
    record.currentId = id;
  }
  // An unfocused message of the record's id ends the gesture object's
  // selection of it.
  CMapGesture* gesture = m_view.getMapGesture();
  // sameAsCurrent was taken before the shift, so a late unfocus for an older id can't clear the
  // selection of the id that is current.
  if (!focused && isMsg && sameAsCurrent && gesture != nullptr) gesture->gisSelection().selectedPoiId.clear();
  CZvOrvoFramework* framework = m_view.getFramework();
  CZvLabelControler* labels = framework != nullptr ? framework->GetViewControlers()->GetLabelControler() : nullptr;
  if (labels != nullptr) {
    LabelHighlightRequest request;
    // The labels get the message's own type, which may differ from the sticky type in the record.
    request.value = type;
    request.enable = focused ? 1 : 0;
    request.name = id;
    labels->SetHighlightName(request);
  }
  if (!focused) m_view.RequireMapRender(kViewRenderReasonGis);
  // Without a pending name (the focus the tap path took), or for an
  // unfocused message, the focus's highlight tables go.
  if (gesture != nullptr) {
    MapGisSelection& gis = gesture->gisSelection();
    if (gis.gisName.empty() || !focused) {
      gis.gisHighlightIds.clear();
      gis.gisHighlightTable.clear();
    }
  }
}

// The label controller is only told that something changed; the flag itself goes to the log.
void MapViewSwitches::notifyBigIconStatus(const bool& flag) {
  CZvOrvoFramework* framework = m_view.getFramework();
  CZvLabelControler* labels = framework != nullptr ? framework->GetViewControlers()->GetLabelControler() : nullptr;
  if (labels != nullptr) labels->NotifyBigIconStatus();
  VELD_LOGI(kSwitchesTagMaps, "[this=%p][engineid=%d]notifyBigIconStatus %d", static_cast<void*>(&m_view),
            m_view.getEngineId(), flag ? 1 : 0);
}

void MapViewSwitches::setMapModeState(const SetMapModeState& record) {
  CZvOrvoFramework* framework = m_view.getFramework();
  if (framework == nullptr) return;
  // A forced change fades the old frame out over the new one: the fade is
  // committed before and after the change.
  CZvMainMapFBOControl* fade = record.force != 0 ? framework->GetUserServices()->mapFBOControl.get() : nullptr;
  if (fade != nullptr) fade->CommitFade();
  framework->GetMapOperations()->UpdateMapModeState(record.state);
  if (fade != nullptr) {
    fade->CommitFade();
    // Asks for a frame so the fade is drawn even if nothing else on the map changes.
    m_view.RequireMapRender(kViewRenderReasonModeFade);
  }
  // Stored last with release order, so a thread that reads the flag with acquire also sees the
  // mode update made before it.
  m_modeChanged.store(true, std::memory_order_release);
}

void MapViewSwitches::setRestoredMapModeState(const MapModeState& state) {
  if (CZvInnerMapEnv* env = m_view.getInnerMapEnv()) env->setRestoredModeState(state);
}

// Returns true only for a real change; the same value again, or no state machine, gives false and
// leaves the style alone. A missing style service doesn't affect the result, since the state has
// already changed.
bool MapViewSwitches::SetBoolState275(bool on) {
  vitrel::StateMachine* states = m_view.getStateMachine();
  if (states == nullptr || states->GetBool(kViewBoolStateDynamicLight) == on) return false;
  states->SetBool(kViewBoolStateDynamicLight, on);
  if (COrvoSrvStyleBase* style = m_view.getStyleService()) style->SetDynamicLight(on);
  return true;
}

// The light state counts only in car display mode; any other render mode gives false whatever the
// state holds.
bool MapViewSwitches::getCarDisplayLightState() {
  if (m_view.getInitParam().renderMode != kViewRenderModeCarDisplay) return false;
  vitrel::StateMachine* states = m_view.getStateMachine();
  return states != nullptr && states->GetBool(kViewBoolStateCarDisplayLight);
}

void MapViewSwitches::requestCloudResUpdate(int32_t reqMode) {
  // Each link of the chain may be absent, for example before a style exists, and the request is
  // then dropped without being kept for later.
  CMapStyle* style = m_view.parts().styling.getMapStyle();
  CMapViewCloudRes* cloudRes = style != nullptr ? style->getCloudResView() : nullptr;
  style_cloud::CZvCloudResUpdateOperator* op = cloudRes != nullptr ? cloudRes->updateOperator() : nullptr;
  if (op == nullptr) return;
  // The theme id is read at the time of the request, so an update always concerns the theme
  // current at that moment, and the engine id ties it to this view.
  op->triggerCloudResUpdate(cloudRes->currentThemeId(), static_cast<uint32_t>(m_view.getEngineId()),
                            cloudRes->engineProxy(), reqMode, std::string(), false);
}

}  // namespace veld
