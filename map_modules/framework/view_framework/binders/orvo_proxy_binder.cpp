/*
 * Answers the map core's questions about the view's map mode and passes its requests on to the
 * host's proxy. The mode questions share one path: ModeState gathers mode, state, time and flag
 * into a record, then a static rule decides from given values alone, so a rule can be tried
 * without a framework. The forwarding operations test the proxy reference at each call, because it
 * can be unset or already zeroed. The behaviour log takes another way, through a singleton
 * manager, and does not depend on the proxy.
 */
#include "map_modules/framework/view_framework/binders/orvo_proxy_binder.h"

#include "map_base/common/common_scene.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// Map states that count as special: 4, 15, 22 and 24.
constexpr int32_t kSpecialMapStates[] = {4, 15, 22, 24};
// Map modes of GetLayerAlpha's standard rule.
constexpr int32_t kMapModeStandard = 0;
constexpr int32_t kMapModeStandardAlt = 3;
constexpr int32_t kMapStateStandard = 0;
constexpr int32_t kMapStateStandardAlt = 10;
constexpr int32_t kMapStateFreeStandard = 8;
// IsStandardState: modes 1 and from 4 on are never standard.
constexpr uint32_t kMapModeNotStandard = 1;
constexpr uint32_t kMapModeFirstNotStandard = 4;

// The two values a behaviour log of the map core carries.
constexpr int32_t kBehaviorLogValue = 1;

// Both ends count: 1001 and 1998 are inside, 1000 and 1999 are not.
bool InNaviStates(int32_t state) { return state >= kMapStateNaviFirst && state <= kMapStateNaviLast; }

}  // namespace

OrvoProxyBinder::OrvoProxyBinder(vitrel::Framework* framework, int32_t engineId)
    : CZvRegisteredComponent(framework, kProxyBinderService, "OrvoProxyBinder"),
      m_engineId(engineId),
      m_framework(framework) {}

// The mode questions stay callable after this: without a framework, ModeState hands its
// default-constructed record to the rules.
void OrvoProxyBinder::Clear() {
  m_engineId = 0;
  m_framework = nullptr;
  m_proxy = nullptr;
}

CoreUserParameter* OrvoProxyBinder::UserParameter() const {
  return m_framework != nullptr ? maco::GetCoreUserParameter(m_framework) : nullptr;
}

veld::MapModeState OrvoProxyBinder::ModeState() const {
  // Engine parameters 19, 20 and 23 follow the map mode state; its flag
  // word lives with the user parameters only.
  veld::MapModeState state;
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  if (states != nullptr) {
    state.mapMode = states->GetInt(vitrel::kIntStateMapMode);
    state.mapState = states->GetInt(vitrel::kIntStateMapState);
    state.mapTime = states->GetInt(vitrel::kIntStateMapTime);
  }
  // The cast gives null for missing parameters as well as for parameters of another class; either
  // way bResignActive keeps the initial value of the record.
  if (auto* params = dynamic_cast<CZvMapUserParameter*>(UserParameter())) {
    state.bResignActive = params->getMapModeState().bResignActive;
  }
  return state;
}

void OrvoProxyBinder::ProxyNotify(int32_t first, int32_t second) {
  if (m_proxy != nullptr) m_proxy->hostNotify(m_engineId, first, second);
}

void OrvoProxyBinder::ProxyRequest(int64_t a, int64_t b, int64_t c, int64_t d) {
  if (m_proxy != nullptr) m_proxy->hostRequest(m_engineId, a, b, c, d);
}

bool OrvoProxyBinder::SendBehaviorLog(const std::string& first, const std::string& second, const std::string& third) {
  return veld::EventTrackManager::Instance().onSendBehaviorLog(m_engineId, first, second, third, kBehaviorLogValue,
                                                               kBehaviorLogValue);
}

void OrvoProxyBinder::RefreshLabelImediately() {
  auto* params = dynamic_cast<CZvMapUserParameter*>(UserParameter());
  if (params == nullptr) return;
  params->GetLabelState().GetRefreshController()->refreshLabelImmediately(kLabelRefreshSourceMapCore);
  VELD_LOGI("maps", "[this=%p]refreshLabelImmediately", static_cast<void*>(this));
}

void OrvoProxyBinder::RequireMapRender(int32_t reason) {
  if (m_proxy != nullptr) m_proxy->requireMapRender(reason);
}

void OrvoProxyBinder::ForwardStyleRequest(const maco::RequireStyleParam& param) {
  if (m_proxy != nullptr) m_proxy->requireStyleData(param);
}

bool OrvoProxyBinder::LoadStyleResource(const char* name, int32_t /*option*/) {
  return m_proxy != nullptr && m_proxy->requireStyle(veld::kStyleRequestByName, name);
}

// The host writes into a local vector that is swapped in after success, which is what leaves the
// caller's buffer untouched on failure. An answer without bytes counts as a failure too, and the
// status is not looked at.
bool OrvoProxyBinder::RequireResource(const char* name, std::vector<uint8_t>* out) {
  if (m_proxy == nullptr || name == nullptr || out == nullptr) return false;
  veld::MapResourceRequest request;
  request.kind = veld::kMapResourceHost;
  request.name = name;
  int32_t status = 0;
  std::vector<uint8_t> bytes;
  if (!m_proxy->requireMapResource(request, &bytes, &status) || bytes.empty()) return false;
  out->swap(bytes);
  return true;
}

bool OrvoProxyBinder::IsNightMode() const { return ModeState().mapTime == kMapTimeNight; }

bool OrvoProxyBinder::IsSpecialMapState() const { return IsSpecialState(ModeState().mapState); }

// Missing parameters and a missing state machine both count as false, so without a framework the
// answer is 0.
float OrvoProxyBinder::GetLayerAlpha(bool flag) const {
  CoreUserParameter* params = UserParameter();
  const bool renderRequest = params != nullptr && params->GetStateValueIfEnabled();
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  const bool alphaParam = states != nullptr && states->GetBool(vitrel::kBoolStateTmc);
  return LayerAlpha(ModeState(), renderRequest, alphaParam, flag);
}

bool OrvoProxyBinder::IsStandardMapState() const { return IsStandardState(ModeState()); }

bool OrvoProxyBinder::IsSpecialState(int32_t mapState) {
  for (int32_t special : kSpecialMapStates) {
    if (mapState == special) return true;
  }
  return false;
}

// The order of the tests matters: a render request wins before alphaParam is looked at, and a set
// `flag` turns every case into 0. Without a request and with alphaParam true and `flag` false,
// mode 3 with state 1500 gives 0.7, while mode 1 with the same state gives 0.
float OrvoProxyBinder::LayerAlpha(const veld::MapModeState& modeState, bool renderRequestValue, bool alphaParam,
                                  bool flag) {
  if (renderRequestValue && !flag) return kLayerAlphaRenderRequest;
  if (!alphaParam || flag) return 0.0f;
  const bool standardMode = modeState.mapMode == kMapModeStandard || modeState.mapMode == kMapModeStandardAlt;
  const int32_t state = modeState.mapState;
  if (standardMode && (state == kMapStateStandard || state == kMapStateStandardAlt || InNaviStates(state))) {
    return kLayerAlphaStandard;
  }
  return 0.0f;
}

bool OrvoProxyBinder::IsStandardState(const veld::MapModeState& modeState) {
  // The unsigned cast turns a negative mode into a huge number, so -1 is refused by the same test
  // as 4 and above; modes 0, 2 and 3 go on.
  const uint32_t mode = static_cast<uint32_t>(modeState.mapMode);
  if (mode == kMapModeNotStandard || mode >= kMapModeFirstNotStandard) return false;
  const int32_t state = modeState.mapState;
  // Only state 0 depends on the flag; states 8, 10 and 1001 to 1998 are standard whatever it
  // holds.
  if (state == kMapStateStandard) return modeState.bResignActive != 0;
  return state == kMapStateFreeStandard || state == kMapStateStandardAlt || InNaviStates(state);
}
