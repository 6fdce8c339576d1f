/*
 * Connects the style service to one map view. Calls from the view are converted to the service's
 * own state types and passed to the base class, which calls back through the host methods for
 * parameters, resources, stored mode state and notifications. These callbacks reach the view
 * through m_view, so bindView has to come first; while no view is bound they return a default or
 * do nothing. Loaded style data goes on to the view's business data operator, and a summary of the
 * last post is kept per style type.
 */
#include "map_modules/framework/view/map_style.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/map_business_data_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/map_view_facets.h"
#include "map_modules/framework/config/zv_inner_map_env.h"
#include "map_modules/framework/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "render/base/state_machine.h"

namespace {

constexpr const char* kMapStyleTag = "style";

}  // namespace

// The base class receives this object before m_view and the other members are constructed, so it
// must not use them through that pointer during its own constructor.
CMapStyle::CMapStyle() : COrvoSrvStyleBase(this, 0), m_currentThemeId(style_service::DefaultThemeId()) {}

CMapStyle::~CMapStyle() { VELD_LOGI("lifecycle", "[this=%p]~CMapStyle", this); }

// Passing null unbinds the view and resets the stored engine id to 0.
void CMapStyle::bindView(veld::CMapView* view) {
  m_view = view;
  m_engineId = view != nullptr ? view->getEngineId() : 0;
}

// The force flag of the source state has no place in the result, so SetStyleByMapMode passes it on
// separately.
style_service::MapModeState CMapStyle::ToServiceState(const veld::MapModeState& state) {
  style_service::MapModeState ms;
  ms.mapMode = state.mode;
  ms.mapTime = state.time;
  ms.mapState = state.state;
  return ms;
}

bool CMapStyle::setStyleData(const veld::MapModeState& state, bool updateAnimation, bool* out) {
  const bool result = COrvoSrvStyleBase::setStyleData(ToServiceState(state), updateAnimation, nullptr);
  // The out parameter is optional and receives the same value as the return.
  if (out != nullptr) *out = result;
  return result;
}

bool CMapStyle::SetStyleByMapMode(const veld::MapModeState& state, uint8_t fadeOut, bool changeTheme) {
  style_service::SetMapModeState sms;
  sms.state = ToServiceState(state);
  sms.fadeOut = fadeOut;
  sms.force = state.force ? 1 : 0;
  return COrvoSrvStyleBase::SetStyleByMapMode(sms, changeTheme);
}

// ---------------------------------------------------------------- host

int32_t CMapStyle::GetEngineId() const { return m_view != nullptr ? m_view->getEngineId() : 0; }

bool CMapStyle::IsLogOn() const { return m_view != nullptr && m_view->getViewLogFlag(); }

bool CMapStyle::IsMainMap() const { return m_view != nullptr && m_view->isMainView(); }

bool CMapStyle::GetBoolParam(int32_t id) const {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  // The id is checked against the bool table before it is read. An unknown id reads as false, just
  // like an unbound view.
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, id) && states->GetBool(id);
}

void CMapStyle::SetBoolParam(int32_t id, bool value) {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  if (states != nullptr && states->IsValidId(vitrel::kStateTableBool, id)) states->SetBool(id, value);
}

int32_t CMapStyle::GetIntParam(int32_t id) const {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  // The fallback is 0, so a caller cannot tell an invalid id from a stored 0.
  return states != nullptr && states->IsValidId(vitrel::kStateTableInt, id) ? states->GetInt(id) : 0;
}

void CMapStyle::PostStyleData(style_service::StyleDataRecord record) {
  // The entry is keyed by style type, so a second post of the same type overwrites the first one's
  // summary.
  PostedStyle& posted = m_posted[record.styleType];
  posted.styleType = record.styleType;
  posted.nameHash = record.nameHash;
  posted.version = record.version;
  // The size is noted before the record is handed over below, since the operator gets a mutable
  // pointer to it.
  posted.size = record.data.size();
  posted.fromCache = record.fromCache != 0;
  // Stays false if there is no view or operator to take the data, although the post is still
  // counted.
  posted.taken = false;
  ++m_postedCount;
  if (m_view == nullptr) return;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(m_view);
  if (facet == nullptr) return;
  posted.taken = facet->set(veld::MAP_BUSINESSDATA_SET_STYLE_DATA, &record, nullptr, nullptr);
  if (!posted.taken) {
    VELD_LOGW(kMapStyleTag, "[this=%p][engineid=%d]style data of type %d not taken", this, GetEngineId(),
              record.styleType);
  }
}

void CMapStyle::PostStyleBuffer(std::vector<uint8_t> data, int32_t value, const std::string& path) {
  VELD_LOGI(kMapStyleTag, "[this=%p][engineid=%d]style buffer %zu bytes, value %d, path %s", this, GetEngineId(),
            data.size(), value, path.c_str());
}

bool CMapStyle::GetLastModeState(style_service::MapModeState* out) {
  CZvInnerMapEnv* env = m_view != nullptr ? m_view->getInnerMapEnv() : nullptr;
  // On failure the caller's state is left untouched.
  if (env == nullptr) return false;
  *out = ToServiceState(env->getCurrentModeState());
  return true;
}

void CMapStyle::SetLastModeState(const style_service::MapModeState& state) {
  // The service state carries no force flag, so that field keeps its default.
  veld::MapModeState value;
  value.mode = state.mapMode;
  value.time = state.mapTime;
  value.state = state.mapState;
  if (m_view == nullptr) return;
  // The state is written to two places, each skipped if absent. GetLastModeState reads back only
  // the inner map environment, so without that one the state is not found again.
  if (CZvInnerMapEnv* env = m_view->getInnerMapEnv()) env->setCurrentModeState(value);
  if (CZvMapUserParameter* params = m_view->GetFrameworkEnv()) params->setMapModeState(value);
}

void CMapStyle::PostNightTime(bool night) {
  if (m_view == nullptr) return;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(m_view);
  const int32_t value = night ? 1 : 0;
  // The message carries the address of a local variable, which is valid only until this method
  // returns.
  if (facet != nullptr) facet->sendBusinessMessage(veld::MAP_BUSINESSDATA_MAPMODE_NIGHT, &value);
}

void CMapStyle::PostStaticMode(bool isStatic, bool flag) {
  VELD_LOGI(kMapStyleTag, "[this=%p][engineid=%d]static mode %d, flag %d", this, GetEngineId(), isStatic ? 1 : 0,
            flag ? 1 : 0);
}

void CMapStyle::PostTmcChanged() {
  if (m_view == nullptr) return;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(m_view);
  if (facet != nullptr) facet->sendBusinessMessage(veld::MAP_BUSINESSDATA_REFRESH_BASEMAP, nullptr);
}

bool CMapStyle::GetRenderEffectLight(bool* /*value*/) const { return false; }

void CMapStyle::SetLightFlag(bool /*on*/) {}

void CMapStyle::SetTmcResourceName(const std::string& name) { m_tmcName = name; }

void CMapStyle::RequireRender(int32_t reason) {
  if (m_view != nullptr) m_view->RequireMapRender(reason);
}

uint64_t CMapStyle::GetStyleVersion(int32_t type) const {
  // Looks up with find so that asking for an unknown type adds no entry; such a type has version
  // 0.
  auto it = m_versions.find(type);
  return it == m_versions.end() ? 0 : it->second;
}

void CMapStyle::SetStyleVersion(int32_t type, uint64_t version) { m_versions[type] = version; }

bool CMapStyle::RequireMapResource(const style_service::HostResourceRequest& request, uint8_t** out,
                                   int32_t* length) {
  *out = nullptr;
  *length = 0;
  veld::IMapViewProxy* proxy = m_view != nullptr ? m_view->getMapViewProxy() : nullptr;
  if (proxy == nullptr) return false;
  std::vector<uint8_t> bytes;
  // The outputs were already set to null and 0, so each failure return from here on leaves them
  // that way.
  if (!proxy->requireMapResource(GetEngineId(), request.name.c_str(), &bytes)) return false;
  // An empty resource counts as a failure. The upper limit keeps the size plus kHostPadding within
  // int32_t, which also makes the later cast of the length exact.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX - style_service::kHostPadding)) return false;
  *out = static_cast<uint8_t*>(malloc(bytes.size()));
  if (*out == nullptr) return false;
  memcpy(*out, bytes.data(), bytes.size());
  *length = static_cast<int32_t>(bytes.size());
  // On success the buffer belongs to the caller and, having come from malloc, must be released
  // with free.
  return true;
}

void CMapStyle::NotifyStyleError(int32_t code, const std::string& name) {
  if (m_view == nullptr) return;
  int32_t count = 0;
  veld::IMapViewObserver* const* observers = m_view->getObservers(&count);
  // The observers are called one after another on the calling thread, in array order, so a slow
  // one delays the style service.
  for (int32_t i = 0; i < count; ++i) observers[i]->onStyleError(GetEngineId(), code, name);
}

void CMapStyle::NotifyMapEvent(int32_t event, int32_t value) {
  if (m_view == nullptr) return;
  int32_t count = 0;
  veld::IMapViewObserver* const* observers = m_view->getObservers(&count);
  for (int32_t i = 0; i < count; ++i) observers[i]->onMapEvent(GetEngineId(), event, value);
}

// Returns a copy of the id that starts as the service's default theme. SetRuntimeThemeId writes a
// separate field and does not change this answer.
std::string CMapStyle::GetCurrentThemeId() const { return m_currentThemeId; }

void CMapStyle::SetRuntimeThemeId(const std::string& themeId) { m_runtimeThemeId = themeId; }
