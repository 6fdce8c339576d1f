#include "map_modules/framework/view/style/map_style.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view/style/map_view_cloud_res.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_machine.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/cloud/style_load_async_task.h"
#include "style/framework/map_style_controler_impl.h"
#include "style/framework/zv_style_framework.h"

namespace {

constexpr const char* kMapStyleTag = "style";

}  // namespace

CMapStyle::CMapStyle()
    : COrvoSrvStyleBase(this, 0),
      m_currentThemeId(style_service::DefaultThemeId()),
      m_cloudRes(std::make_unique<CMapViewCloudRes>(this)) {}

CMapStyle::~CMapStyle() { VELD_LOGI("lifecycle", "[this=%p]~CMapStyle", this); }

void CMapStyle::bindView(veld::CMapView* view) {
  m_view = view;
  m_engineId = view != nullptr ? view->getEngineId() : 0;
}

// ---------------------------------------------------------------- host

int32_t CMapStyle::GetEngineId() const { return m_view != nullptr ? m_view->getEngineId() : 0; }

bool CMapStyle::IsLogOn() const { return m_view != nullptr && m_view->getViewLogFlag(); }

bool CMapStyle::IsMainMap() const { return m_view != nullptr && m_view->deviceSide().isMainView(); }

bool CMapStyle::GetBoolParam(int32_t id) const {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, id) && states->GetBool(id);
}

void CMapStyle::SetBoolParam(int32_t id, bool value) {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  if (states != nullptr && states->IsValidId(vitrel::kStateTableBool, id)) states->SetBool(id, value);
}

int32_t CMapStyle::GetIntParam(int32_t id) const {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  return states != nullptr && states->IsValidId(vitrel::kStateTableInt, id) ? states->GetInt(id) : 0;
}

CZvStyleFramework* CMapStyle::styleFramework() const {
  CZvOrvoFramework* framework = m_view != nullptr ? m_view->getFramework() : nullptr;
  return framework != nullptr ? framework->GetViewControlers()->GetStyleFramework() : nullptr;
}

void CMapStyle::PostStyleData(style_service::StyleDataRecord record) {
  PostedStyle& posted = m_posted[record.styleType];
  posted.styleType = record.styleType;
  posted.nameHash = record.nameHash;
  posted.version = record.version;
  posted.size = record.data.size();
  posted.fromCache = record.fromCache != 0;
  posted.result = -1;
  ++m_postedCount;
  if (m_view == nullptr) return;
  if (m_view->isOnLogicThread()) {
    applyStyleData(record);
    return;
  }
  // Off the logic thread the record is applied by a task there; the task
  // holds the style service.
  vitrel::SmartPtr<CMapStyle> self(this);
  auto shared = std::make_shared<style_service::StyleDataRecord>(std::move(record));
  m_view->postTask(
      veld::kExecutorLogical, [self, shared]() { self->applyStyleData(*shared); }, 0, nullptr);
}

void CMapStyle::applyStyleData(const style_service::StyleDataRecord& record) {
  CZvOrvoFramework* owner = m_view != nullptr ? m_view->getFramework() : nullptr;
  if (owner == nullptr) return;
  int32_t result = 0;
  // The view's resources (the style framework among them) may be released
  // on the render thread while this runs on the logic thread.
  const bool applied = owner->GetViewControlers()->UseStyleFramework([&record, &result](CZvStyleFramework* framework) {
    if (record.fromCache != 0) {
      result = framework->SetStyleCacheData(record.sceneId, record.styleType, record.cacheKey);
    } else {
      result = framework->SetStyleData(record.data.data(), static_cast<int32_t>(record.data.size()), record.sceneId,
                                       record.styleType, record.version, record.nameHash, record.cacheKey);
    }
  });
  if (!applied) return;
  auto it = m_posted.find(record.styleType);
  if (it != m_posted.end()) it->second.result = result;
  if (result != 0) {
    VELD_LOGW(kMapStyleTag, "[this=%p][engineid=%d]style data of type %d: result %d", this, GetEngineId(),
              record.styleType, result);
    NotifyStyleError(result, std::string());
  }
}

void CMapStyle::PostStyleBuffer(std::vector<uint8_t> data, int32_t value, const std::string& path) {
  VELD_LOGI(kMapStyleTag, "[this=%p][engineid=%d]style buffer %zu bytes, value %d, path %s", this, GetEngineId(),
            data.size(), value, path.c_str());
}

bool CMapStyle::GetLastModeState(veld::MapModeState* out) {
  CZvInnerMapEnv* env = m_view != nullptr ? m_view->getInnerMapEnv() : nullptr;
  if (env == nullptr) return false;
  *out = env->getCurrentModeState();
  return true;
}

void CMapStyle::SetLastModeState(const veld::MapModeState& state) {
  if (m_view == nullptr) return;
  if (CZvInnerMapEnv* env = m_view->getInnerMapEnv()) env->setCurrentModeState(state);
  if (CZvMapUserParameter* params = m_view->parts().config.GetFrameworkEnv()) params->setMapModeState(state);
  // The smart map follows the view's mode state (its mode scenes).
  veld::MapViewSmartController* smartMap = m_view->parts().resources.getSmartMap();
  smartmap::CZvSmartInterfaceImpl* smart = smartMap != nullptr ? smartMap->smartInterface() : nullptr;
  if (smart != nullptr) smart->changeMapModeState({state.mapMode, state.mapTime, state.mapState});
}

void CMapStyle::PostNightTime(bool night) {
  if (m_view == nullptr) return;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(m_view);
  const int32_t value = night ? 1 : 0;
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

// While the view's start-up render effect is on, the light value is its
// lighting bit (the init render effect's bit 4).
bool CMapStyle::GetRenderEffectLight(bool* value) const {
  CZvMapUserParameter* params = m_view != nullptr ? m_view->parts().config.GetFrameworkEnv() : nullptr;
  if (params == nullptr || !params->HasRenderEffect()) return false;
  if (value != nullptr) *value = params->GetRenderEffects().GetStartupRecord().GetSceneEffectBit();
  return true;
}

void CMapStyle::SetLightFlag(bool on) {
  CZvMapUserParameter* params = m_view != nullptr ? m_view->parts().config.GetFrameworkEnv() : nullptr;
  if (params != nullptr) params->GetRenderEffects().GetStartupRecord().SetStyleFlag(on);
}

void CMapStyle::SetTmcResourceName(const std::string& name) {
  CZvMapUserParameter* params = m_view != nullptr ? m_view->parts().config.GetFrameworkEnv() : nullptr;
  if (params != nullptr) params->GetServiceLinks().SetTrafficStyleName(name);
}

std::string CMapStyle::getTmcResourceName() const {
  CZvMapUserParameter* params = m_view != nullptr ? m_view->parts().config.GetFrameworkEnv() : nullptr;
  return params != nullptr ? params->GetServiceLinks().GetTrafficStyleName() : std::string();
}

void CMapStyle::RequireRender(int32_t reason) {
  if (m_view != nullptr) m_view->RequireMapRender(reason);
}

uint64_t CMapStyle::GetStyleVersion(int32_t type) const {
  CZvStyleFramework* framework = styleFramework();
  return framework != nullptr ? framework->GetStyleVersion(type) : 0;
}

void CMapStyle::SetStyleVersion(int32_t type, uint64_t version) {
  if (CZvStyleFramework* framework = styleFramework()) framework->SetStyleVersion(type, version);
}

void CMapStyle::SetStaticRuntimeCustomFlag(int32_t type, int8_t theme) {
  if (CZvStyleFramework* framework = styleFramework()) framework->SetStaticRuntimeCustomFlag(type, theme);
}

void CMapStyle::ChangeMode(bool forceClear, bool changed) {
  if (CZvStyleFramework* framework = styleFramework()) framework->ChangeMode(forceClear, changed);
}

void CMapStyle::PurgeStyleManagers() {
  if (CZvStyleFramework* framework = styleFramework()) framework->PurgeStyleManagers();
}

void CMapStyle::ApplyStyleRuleGroup() {
  if (CZvStyleFramework* framework = styleFramework()) framework->ApplyStyleRuleGroup(0, true);
}

void CMapStyle::NotifyStyleChanged() {
  if (CZvStyleFramework* framework = styleFramework()) framework->NotifyStyleChanged();
}

CMapStyleControlerImpl* CMapStyle::styleController() const {
  CZvStyleFramework* framework = styleFramework();
  return framework != nullptr ? framework->GetStyleControler() : nullptr;
}

bool CMapStyle::IsStyleCacheEnabled() const {
  CMapStyleControlerImpl* controller = styleController();
  return controller != nullptr && controller->IsStyleCacheEnabled();
}

bool CMapStyle::FindCachedStyle(uint64_t key, uint8_t* theme) {
  CMapStyleControlerImpl* controller = styleController();
  if (controller == nullptr || !controller->IsStyleCacheEnabled()) return false;
  StyleCacheEntry* entry = controller->FindCachedStyle(key);
  if (entry == nullptr) return false;
  if (theme != nullptr) *theme = entry->themeSelection;
  return true;
}

void CMapStyle::ClearStyleCache() {
  if (CMapStyleControlerImpl* controller = styleController()) controller->ClearStyleCache();
}

void CMapStyle::ResetLoadStates() {
  if (CMapStyleControlerImpl* controller = styleController()) controller->ResetLoadStates();
}

bool CMapStyle::RequireMapResource(const style_service::HostResourceRequest& request, uint8_t** out, int32_t* length) {
  *out = nullptr;
  *length = 0;
  veld::IMapViewProxy* proxy = m_view != nullptr ? m_view->getMapViewProxy() : nullptr;
  if (proxy == nullptr) return false;
  std::vector<uint8_t> bytes;
  if (!proxy->requireMapResource(GetEngineId(), request.name.c_str(), &bytes)) return false;
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX - style_service::kHostPadding)) return false;
  *out = static_cast<uint8_t*>(malloc(bytes.size()));
  if (*out == nullptr) return false;
  memcpy(*out, bytes.data(), bytes.size());
  *length = static_cast<int32_t>(bytes.size());
  return true;
}

// Style-load tasks report from their own threads while the host adds and
// removes observers: the view's observer list calls them (and waits for
// removals) itself.
void CMapStyle::NotifyStyleError(int32_t code, const std::string& name) {
  veld::MapViewObserverMgr* observers = m_view != nullptr ? m_view->parts().observerMgr.get() : nullptr;
  if (observers == nullptr) return;
  const int32_t engineId = GetEngineId();
  observers->notifyObservers(
      [engineId, code, &name](veld::IMapViewObserver* observer) { observer->onStyleError(engineId, code, name); });
}

void CMapStyle::NotifyMapEvent(int32_t event, int32_t value) {
  veld::MapViewObserverMgr* observers = m_view != nullptr ? m_view->parts().observerMgr.get() : nullptr;
  if (observers == nullptr) return;
  const int32_t engineId = GetEngineId();
  observers->notifyObservers(
      [engineId, event, value](veld::IMapViewObserver* observer) { observer->onMapEvent(engineId, event, value); });
}

std::string CMapStyle::GetCurrentThemeId() const { return m_currentThemeId; }

namespace veld {

std::string NormaliseThemeResPath(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

MapThemeChoice ChooseMapTheme(const MapThemeParameter& theme, const std::string& currentThemeId,
                              const MapThemeResourceState& resource) {
  if (theme.themeId.empty()) return MapThemeChoice::kRefused;
  const bool current = theme.themeId == currentThemeId;
  if (resource.exists && resource.ready) {
    const bool samePlace =
        resource.path == NormaliseThemeResPath(theme.resPath) && resource.storageMode == theme.storageMode;
    return current && samePlace ? MapThemeChoice::kRecordOnly : MapThemeChoice::kSwitch;
  }
  // A built-in theme that is current needs no resource of its own.
  if (theme.storageMode == kThemeStorageBuiltIn && current) return MapThemeChoice::kRecordOnly;
  return MapThemeChoice::kSwitch;
}

}  // namespace veld

void CMapStyle::SetRuntimeThemeId(const std::string& themeId) {
  m_runtimeThemeId = themeId;
  // The style framework reads it through the view's framework.
  if (m_view != nullptr && m_view->getFramework() != nullptr)
    m_view->getFramework()->GetHostSettings()->SetRuntimeThemeId(themeId);
}

std::string CMapStyle::getRuntimeThemeId() const {
  return m_runtimeThemeId.empty() ? m_currentThemeId : m_runtimeThemeId;
}

bool CMapStyle::SetCustomStyleData(const uint8_t* buffer, int32_t length, int32_t styleType, uint16_t customKey,
                                   uint64_t version, uint32_t nameHash, bool customTheme) {
  CZvOrvoFramework* owner = m_view != nullptr ? m_view->getFramework() : nullptr;
  if (owner == nullptr) return false;
  bool taken = false;
  // Style-load tasks call this on pool threads while the render thread may
  // release the style framework.
  owner->GetViewControlers()->UseStyleFramework([&](CZvStyleFramework* framework) {
    taken = framework->SetCustomStyleData(buffer, length, styleType, customKey, version, nameHash, customTheme ? 1 : 0);
  });
  return taken;
}

bool CMapStyle::AddStyleLoadTask(int32_t styleType, int32_t customKey, uint8_t taskFlag) {
  if (m_view == nullptr) return false;
  vitrel::SmartPtr<style_cloud::CZvStyleLoadAsyncTask> task = vitrel::MakeSmart<style_cloud::CZvStyleLoadAsyncTask>(
      m_cloudRes.get(), styleType, static_cast<uint16_t>(customKey), taskFlag);
  return m_cloudRes->addTask(task.Get());
}

void CMapStyle::setCloudResUpdateOperator(style_cloud::CZvCloudResUpdateOperator* op) {
  m_cloudRes->setOperator(op);
  SetCloudResOperator(op);
}
