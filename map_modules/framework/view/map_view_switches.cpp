// The map view's switches: immersion, the GIS focus state, big icons, the
// map mode state and its restored copy, the dynamic light and the car
// display light, and the cloud-resource request of the view's style.
#include "map_modules/framework/view/map_view_switches.h"

#include "map_modules/business/map_business_data_types.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_cloud_res.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_machine.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/service/orvo_srv_style_base.h"

namespace veld {

namespace {

constexpr char kSwitchesTagMaps[] = "maps";
constexpr char kSwitchesTagMsg[] = "msg";

bool IsGisFeatureType(int32_t type) { return type == kGisTypeLine || type == kGisTypeArea; }

bool IsGisType(int32_t type) { return type == kGisTypePoi || IsGisFeatureType(type); }

int32_t GisStatusOf(int32_t type, bool focused) {
  if (type == kGisTypePoi) return focused ? kGisStatusPoiFocused : kGisStatusPoiUnfocused;
  return focused ? kGisStatusFeatureFocused : kGisStatusFeatureUnfocused;
}

}  // namespace

void MapViewSwitches::setImmersiveSwitch(const MsgDataImmersiveSwitch* msg) {
  if (msg == nullptr) return;
  m_immersiveType = msg->type;
  m_immersiveValue = msg->value;
  m_immersiveSet = false;
  CZvInnerMapEnv* env = m_view.getInnerMapEnv();
  IMapImmersive* immersive = env != nullptr ? env->getImmersive() : nullptr;
  // Placeholder: the immersion interface has no entry for the switch yet;
  // it is not handed the message and the flag stays clear.
  if (m_view.getViewLogFlag()) {
    VELD_LOGI(kSwitchesTagMaps,
              "[this=%p][engineid=%d]setImmersiveSwitch m_pInterfaceImmersive:%p type:%d value:%d bSet:%d",
              static_cast<void*>(&m_view), m_view.getEngineId(), static_cast<void*>(immersive), m_immersiveType,
              m_immersiveValue, m_immersiveSet ? 1 : 0);
  }
}

bool MapViewSwitches::getImmersiveSwitch(int32_t* type, int32_t* value) const {
  if (type != nullptr) *type = m_immersiveType;
  if (value != nullptr) *value = m_immersiveValue;
  return m_immersiveSet;
}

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
  if (IsGisType(type) && knownId && focused == record.focused && (type == record.gisType || record.pending)) return;

  if (focused && type == kGisTypePoi && isMsg) {
    record.counter = 0;
    record.interval = kGisFocusInterval;
    // Placeholder: the parameter table has no GIS entry (parameter 39) to
    // take the record's values yet.
  }
  record.focused = focused;
  if (IsGisFeatureType(record.gisType)) {
    if (!focused) {
      record.pending = false;
    } else if (type != record.gisType && !record.pending) {
      record.gisType = type;
    }
  } else {
    record.gisType = type;
  }
  record.status = GisStatusOf(record.gisType, focused);
  const bool sameAsCurrent = id == record.currentId;
  if (!sameAsCurrent) {
    record.previousId = record.currentId;
    record.currentId = id;
  }
  // Placeholder: for an unfocused message of the record's id the gesture
  // object has no selection to clear yet.
  CZvOrvoFramework* framework = m_view.getFramework();
  CZvLabelControler* labels = framework != nullptr ? framework->GetViewControlers()->GetLabelControler() : nullptr;
  if (labels != nullptr) {
    LabelHighlightRequest request;
    request.value = type;
    request.enable = focused ? 1 : 0;
    request.name = id;
    labels->SetHighlightName(request);
  }
  if (!focused) m_view.RequireMapRender(kViewRenderReasonGis);
  // Placeholder: the record keeps no highlight tables or pending name of
  // its own yet (the inner map environment has none), so there is nothing
  // to clear when it has no pending name or the message is not focused.
}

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
  // Placeholder: a forced change commits no fade render object around it
  // (the framework has no fade object yet); the change itself is applied.
  framework->GetMapOperations()->UpdateMapModeState(record.state);
  m_modeChanged.store(true, std::memory_order_release);
}

void MapViewSwitches::setRestoredMapModeState(const MapModeState& state) {
  if (CZvInnerMapEnv* env = m_view.getInnerMapEnv()) env->setRestoredModeState(state);
}

bool MapViewSwitches::SetBoolState275(bool on) {
  vitrel::StateMachine* states = m_view.getStateMachine();
  if (states == nullptr || states->GetBool(kViewBoolStateDynamicLight) == on) return false;
  states->SetBool(kViewBoolStateDynamicLight, on);
  if (COrvoSrvStyleBase* style = m_view.parts().styling.getStyleService()) style->SetDynamicLight(on);
  return true;
}

bool MapViewSwitches::getCarDisplayLightState() {
  if (m_view.getInitParam().renderMode != kViewRenderModeCarDisplay) return false;
  vitrel::StateMachine* states = m_view.getStateMachine();
  return states != nullptr && states->GetBool(kViewBoolStateCarDisplayLight);
}

void MapViewSwitches::requestCloudResUpdate(int32_t reqMode) {
  CMapStyle* style = m_view.parts().styling.getMapStyle();
  CMapViewCloudRes* cloudRes = style != nullptr ? style->getCloudResView() : nullptr;
  style_cloud::CZvCloudResUpdateOperator* op = cloudRes != nullptr ? cloudRes->updateOperator() : nullptr;
  if (op == nullptr) return;
  op->triggerCloudResUpdate(cloudRes->currentThemeId(), static_cast<uint32_t>(m_view.getEngineId()),
                            cloudRes->engineProxy(), reqMode, std::string(), false);
}

}  // namespace veld
