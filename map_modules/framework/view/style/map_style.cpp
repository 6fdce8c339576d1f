/*
 * Acts as the style service of one map view: it answers the style engine's questions from the view
 * and carries style data, mode state and themes to the style framework, user parameters and
 * business data. bindView supplies the view, and calls made without one fall back to defaults or
 * leave the view alone. Style data may arrive on any thread, is applied on the logic thread and
 * enters the framework through UseStyleFramework, because the render thread may release it. Load
 * tasks go through m_cloudRes. The veld functions decide whether a theme request needs a switch,
 * and save and restore the mode state and base style name in a checksummed host file.
 */
#include "map_modules/framework/view/style/map_style.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "map_modules/base_api/host_file_store.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view_device_side.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_parts.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view/style/map_view_cloud_res.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/checksum.h"
#include "render/base/state_machine.h"
#include "style/cloud/cloud_res_update_operator.h"
#include "style/cloud/style_load_async_task.h"
#include "style/framework/map_style_controler_impl.h"
#include "style/framework/zv_style_framework.h"
#include "style/service/style_resource_utils.h"

namespace {

constexpr const char* kMapStyleTag = "style";
// The behaviour-log page and event of the resource usage report.
constexpr char kUsageReportPage[] = "style";
constexpr char kUsageReportEvent[] = "resource_usage";
// A style buffer (business data 9) above this size is refused.
constexpr size_t kMapStyleBufferLimit = size_t{64} << 20;

}  // namespace

// The current theme starts as the default one, so getRuntimeThemeId has an answer before any theme
// is set. m_cloudRes is made here, which lets the task methods use it without a null test.
CMapStyle::CMapStyle()
    : COrvoSrvStyleBase(this, 0),
      m_currentThemeId(style_service::DefaultThemeId()),
      m_cloudRes(std::make_unique<CMapViewCloudRes>(this, this)) {}

CMapStyle::~CMapStyle() {
  if (m_usageReport) veld::CancelHolder(m_usageReport);
  VELD_LOGI("lifecycle", "[this=%p]~CMapStyle", this);
}

// Keeps a plain pointer and does not own the view. m_engineId is a copy taken at this moment,
// whereas GetEngineId asks the view each time. Null unbinds the view and sets the copy to 0.
void CMapStyle::bindView(veld::IMapViewOwner* view) {
  m_view = view;
  m_engineId = view != nullptr ? view->getEngineId() : 0;
}

// ---------------------------------------------------------------- host

int32_t CMapStyle::GetEngineId() const { return m_view != nullptr ? m_view->getEngineId() : 0; }

bool CMapStyle::IsLogOn() const { return m_view != nullptr && m_view->getViewLogFlag(); }

bool CMapStyle::IsMainMap() const { return m_view != nullptr && m_view->deviceSide().isMainView(); }

// The id is checked against the bool table before it is read. False therefore means a stored
// false, an unknown id or no state machine, and the caller cannot tell which.
bool CMapStyle::GetBoolParam(int32_t id) const {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, id) && states->GetBool(id);
}

// A write to an id outside the bool table is dropped without a message.
void CMapStyle::SetBoolParam(int32_t id, bool value) {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  if (states != nullptr && states->IsValidId(vitrel::kStateTableBool, id)) states->SetBool(id, value);
}

int32_t CMapStyle::GetIntParam(int32_t id) const {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  return states != nullptr && states->IsValidId(vitrel::kStateTableInt, id) ? states->GetInt(id) : 0;
}

// The result is a plain pointer for immediate use. Code that can overlap with the release on the
// render thread goes through UseStyleFramework instead, as applyStyleData and SetCustomStyleData
// do.
CZvStyleFramework* CMapStyle::styleFramework() const {
  CZvOrvoFramework* framework = m_view != nullptr ? m_view->getFramework() : nullptr;
  return framework != nullptr ? framework->GetViewControlers()->GetStyleFramework() : nullptr;
}

// Notes the record in m_posted, which has one entry per style type, so a later post of the same
// type replaces the earlier note. The note is made before the record is moved into the task,
// because its size could not be read afterwards.
void CMapStyle::PostStyleData(style_service::StyleDataRecord record) {
  PostedStyle& posted = m_posted[record.styleType];
  posted.styleType = record.styleType;
  posted.nameHash = record.nameHash;
  posted.version = record.version;
  posted.size = record.data.size();
  posted.fromCache = record.fromCache != 0;
  // -1 means not applied yet. applyStyleData replaces it with the framework's code; it stays when
  // there is no view or the framework has already been released.
  posted.result = -1;
  ++m_postedCount;
  if (m_view == nullptr) return;
  // On the logic thread the record is applied at once, so its result is known when this method
  // returns.
  if (m_view->isOnLogicThread()) {
    applyStyleData(record);
    return;
  }
  // Off the logic thread the record is applied by a task there; the task
  // holds the style service.
  vitrel::SmartPtr<CMapStyle> self(this);
  // The record is moved into shared ownership, so copying the task copies a pointer and not the
  // style bytes.
  auto shared = std::make_shared<style_service::StyleDataRecord>(std::move(record));
  m_view->postTask(
      veld::kExecutorLogical, [self, shared]() { self->applyStyleData(*shared); }, 0, nullptr);
}

// Runs on the logic thread, either directly from PostStyleData or as the task it posted.
void CMapStyle::applyStyleData(const style_service::StyleDataRecord& record) {
  CZvOrvoFramework* owner = m_view != nullptr ? m_view->getFramework() : nullptr;
  if (owner == nullptr) return;
  int32_t result = 0;
  // The view's resources (the style framework among them) may be released
  // on the render thread while this runs on the logic thread.
  const bool applied = owner->GetViewControlers()->UseStyleFramework([&record, &result](CZvStyleFramework* framework) {
    // A record from the cache is applied by its cache key alone; any other record hands over its
    // bytes with version and name hash.
    if (record.fromCache != 0) {
      result = framework->SetStyleCacheData(record.sceneId, record.styleType, record.cacheKey);
    } else {
      result = framework->SetStyleData(record.data.data(), static_cast<int32_t>(record.data.size()), record.sceneId,
                                       record.styleType, record.version, record.nameHash, record.cacheKey);
    }
  });
  // Without a framework nothing was applied: the note keeps its -1 and no error goes to the
  // observers.
  if (!applied) return;
  // Uses find and not [], so a result is stored only for a type that was posted.
  auto it = m_posted.find(record.styleType);
  if (it != m_posted.end()) it->second.result = result;
  // Any result other than 0 is reported as a style error. The observers get the code with an empty
  // name here.
  if (result != 0) {
    VELD_LOGW(kMapStyleTag, "[this=%p][engineid=%d]style data of type %d: result %d", this, GetEngineId(),
              record.styleType, result);
    NotifyStyleError(result, std::string());
  }
}

// The size limit is inclusive: 64 << 20 is 67,108,864 bytes, so a buffer of exactly that size
// passes and one byte more is refused.
void CMapStyle::PostStyleBuffer(std::vector<uint8_t> data, int32_t value, const std::string& path) {
  // Business data 9: the buffer becomes the view's internal texture of type
  // `value`, named by the path; an empty buffer is refused.
  if (data.empty() || data.size() > kMapStyleBufferLimit) {
    VELD_LOGE(kMapStyleTag, "[this=%p][engineid=%d]style buffer of %zu bytes refused, value %d", this, GetEngineId(),
              data.size(), value);
    return;
  }
  VELD_LOGI(kMapStyleTag, "[this=%p][engineid=%d]style buffer %zu bytes, value %d, path %s", this, GetEngineId(),
            data.size(), value, path.c_str());
  if (m_view == nullptr) return;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(m_view);
  if (facet == nullptr) return;
  veld::MsgDataInternalTexture texture;
  texture.name = path;
  texture.type = value;
  texture.buffer = data.data();
  texture.bufferLen = data.size();
  // The business object copies the bytes before this returns.
  if (!facet->set(veld::MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE, &texture, nullptr, nullptr)) {
    VELD_LOGE(kMapStyleTag, "[this=%p][engineid=%d]style buffer of value %d not taken", this, GetEngineId(), value);
  }
}

// On false `out` is left as it was. SaveViewStyleState depends on the result to avoid saving a
// state that was never read.
bool CMapStyle::GetLastModeState(veld::MapModeState* out) {
  CZvInnerMapEnv* env = m_view != nullptr ? m_view->getInnerMapEnv() : nullptr;
  if (env == nullptr) return false;
  *out = env->getCurrentModeState();
  return true;
}

// The state goes to three places: the inner environment, which GetLastModeState reads back, the
// user parameter, and the smart map. Each is tested by itself, so a missing one does not keep the
// others from getting the new state.
void CMapStyle::SetLastModeState(const veld::MapModeState& state) {
  if (m_view == nullptr) return;
  if (CZvInnerMapEnv* env = m_view->getInnerMapEnv()) env->setCurrentModeState(state);
  if (CZvMapUserParameter* params = m_view->getFrameworkEnv()) params->setMapModeState(state);
  // The smart map follows the view's mode state (its mode scenes).
  veld::MapViewSmartController* smartMap = m_view->getSmartMap();
  smartmap::CZvSmartInterfaceImpl* smart = smartMap != nullptr ? smartMap->smartInterface() : nullptr;
  if (smart != nullptr) smart->changeMapModeState({state.mapMode, state.mapTime, state.mapState});
}

void CMapStyle::PostNightTime(bool night) {
  if (m_view == nullptr) return;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(m_view);
  // The message takes the address of an int32_t, so the bool is first turned into 1 or 0.
  const int32_t value = night ? 1 : 0;
  if (facet != nullptr) facet->sendBusinessMessage(veld::MAP_BUSINESSDATA_MAPMODE_NIGHT, &value);
}

void CMapStyle::PostStaticMode(bool isStatic, bool flag) {
  VELD_LOGI(kMapStyleTag, "[this=%p][engineid=%d]static mode %d, flag %d", this, GetEngineId(), isStatic ? 1 : 0,
            flag ? 1 : 0);
  if (m_view == nullptr) return;
  // Business data 62: the static-mode flag and the second flag (the view's
  // message consumer sets boolean parameter 40 from the first).
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(m_view);
  if (facet == nullptr) return;
  veld::MapParameter record;
  record.value1 = isStatic ? 1 : 0;
  record.value2 = flag ? 1 : 0;
  facet->set(veld::MAP_BUSINESSDATA_MAPMODE_SATELLITE, &record, nullptr, nullptr);
}

void CMapStyle::PostTmcChanged() {
  if (m_view == nullptr) return;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> facet = veld::GetMapBusinessDataOperator(m_view);
  if (facet != nullptr) facet->sendBusinessMessage(veld::MAP_BUSINESSDATA_REFRESH_BASEMAP, nullptr);
}

// While the view's start-up render effect is on, the light value is its
// lighting bit (the init render effect's bit 4).
bool CMapStyle::GetRenderEffectLight(bool* value) const {
  // False means that no start-up effect is on and `value` was not written; the caller then has to
  // use its own light value.
  CZvMapUserParameter* params = m_view != nullptr ? m_view->getFrameworkEnv() : nullptr;
  if (params == nullptr || !params->HasRenderEffect()) return false;
  if (value != nullptr) *value = params->GetRenderEffects().GetStartupRecord().GetSceneEffectBit();
  return true;
}

void CMapStyle::SetLightFlag(bool on) {
  CZvMapUserParameter* params = m_view != nullptr ? m_view->getFrameworkEnv() : nullptr;
  if (params != nullptr) params->GetRenderEffects().GetStartupRecord().SetStyleFlag(on);
}

void CMapStyle::SetTmcResourceName(const std::string& name) {
  CZvMapUserParameter* params = m_view != nullptr ? m_view->getFrameworkEnv() : nullptr;
  if (params != nullptr) params->GetServiceLinks().SetTrafficStyleName(name);
}

std::string CMapStyle::getTmcResourceName() const {
  CZvMapUserParameter* params = m_view != nullptr ? m_view->getFrameworkEnv() : nullptr;
  return params != nullptr ? params->GetServiceLinks().GetTrafficStyleName() : std::string();
}

void CMapStyle::RequireRender(int32_t reason) {
  if (m_view != nullptr) m_view->RequireMapRender(reason);
}

// Without a style framework the version is 0.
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

// Reports a hit only while the cache is enabled, even if an entry is still stored. `theme` may be
// null when only the hit matters, and a miss leaves it untouched.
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

// On success the caller owns a malloc'ed copy of the bytes and has to release it with free. Both
// outputs are cleared first, so every failure leaves null and length 0.
bool CMapStyle::RequireMapResource(const style_service::HostResourceRequest& request, uint8_t** out, int32_t* length) {
  *out = nullptr;
  *length = 0;
  veld::IMapViewProxy* proxy = m_view != nullptr ? m_view->getMapViewProxy() : nullptr;
  if (proxy == nullptr) return false;
  std::vector<uint8_t> bytes;
  if (!proxy->requireMapResource(GetEngineId(), request.name.c_str(), &bytes)) return false;
  // An empty answer counts as a failure. The upper bound keeps the length plus kHostPadding within
  // an int32_t.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX - style_service::kHostPadding)) return false;
  *out = static_cast<uint8_t*>(malloc(bytes.size()));
  if (*out == nullptr) return false;
  // The copy is needed because `bytes` is destroyed on return.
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
  // The engine id is read once, so all observers get the same one. The lambda below borrows `name`
  // by reference and therefore must not be kept beyond this call.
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

// Gives a path its closing slash so that two spellings of one directory compare equal: "res/night"
// becomes "res/night/", and "res/night/" stays. An empty path stays empty, since a slash alone
// would mean the root directory.
std::string NormaliseThemeResPath(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

// Decides between refusing a request, only recording it, and switching. If "night" is current and
// ready at "res/night/", a request for "night" at "res/night" with the same storage mode is only
// recorded. The same request at "new/night" switches, because the files come from another place.
MapThemeChoice ChooseMapTheme(const MapThemeParameter& theme, const std::string& currentThemeId,
                              const MapThemeResourceState& resource) {
  if (theme.themeId.empty()) return MapThemeChoice::kRefused;
  const bool current = theme.themeId == currentThemeId;
  if (resource.exists && resource.ready) {
    // Only the requested path is normalised here, so resource.path has to be stored with its
    // closing slash already; otherwise equal places would look different and cause a switch.
    const bool samePlace =
        resource.path == NormaliseThemeResPath(theme.resPath) && resource.storageMode == theme.storageMode;
    return current && samePlace ? MapThemeChoice::kRecordOnly : MapThemeChoice::kSwitch;
  }
  // A built-in theme that is current needs no resource of its own.
  if (theme.storageMode == kThemeStorageBuiltIn && current) return MapThemeChoice::kRecordOnly;
  // Reached when the resource is missing or not ready. Even the current theme is switched to again
  // then, unless it is built in.
  return MapThemeChoice::kSwitch;
}

}  // namespace veld

// An empty id takes the runtime theme away: the hash becomes 0 and getRuntimeThemeId answers with
// the current theme again.
void CMapStyle::SetRuntimeThemeId(const std::string& themeId) {
  m_runtimeThemeId = themeId;
  // The theme's resources are the active resource set; textures made under
  // another set are dropped when they are asked for again.
  const int32_t hash = themeId.empty() ? 0 : static_cast<int32_t>(style_service::Djb2Hash(themeId.c_str()));
  m_resourceSetHash.store(hash, std::memory_order_release);
  // The style framework reads it through the view's framework.
  if (m_view != nullptr && m_view->getFramework() != nullptr)
    m_view->getFramework()->GetHostSettings()->SetRuntimeThemeId(themeId);
}

std::string CMapStyle::getRuntimeThemeId() const {
  return m_runtimeThemeId.empty() ? m_currentThemeId : m_runtimeThemeId;
}

// False covers both a framework that is gone and one that refused the data. `taken` starts as
// false because the lambda does not run at all in the first case.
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

// customKey is narrowed to 16 bits for the task, so it has to lie between 0 and 65535. The local
// pointer gives up its reference on return; a queued task lives on by the reference taken in the
// queue.
bool CMapStyle::AddStyleLoadTask(int32_t styleType, int32_t customKey, uint8_t taskFlag) {
  if (m_view == nullptr) return false;
  vitrel::SmartPtr<style_cloud::CZvStyleLoadAsyncTask> task = vitrel::MakeSmart<style_cloud::CZvStyleLoadAsyncTask>(
      m_cloudRes.get(), styleType, static_cast<uint16_t>(customKey), taskFlag);
  return m_cloudRes->addTask(task.Get());
}

// The operator is given to m_cloudRes, which serves the load tasks, and to SetCloudResOperator.
// Both have to be set together, or the two sides would work with different operators.
void CMapStyle::setCloudResUpdateOperator(style_cloud::CZvCloudResUpdateOperator* op) {
  m_cloudRes->setOperator(op);
  SetCloudResOperator(op);
}

bool CMapStyle::SendUsageLine(const std::string& line) {
  // Counts only: "key:count&" per loaded style file and icon set.
  return veld::EventTrackManager::Instance().onSendBehaviorLog(GetEngineId(), kUsageReportPage, kUsageReportEvent, line,
                                                               0, 0);
}

// Keeps at most one report pending. A negative delay counts as 0, because the cast to unsigned
// long would turn -1 into a huge wait.
void CMapStyle::ScheduleUsageReport(int64_t delayMs, std::function<void()> task) {
  // A pending report goes first; an empty task only cancels it.
  if (m_usageReport) veld::CancelHolder(m_usageReport);
  // Emptying the holder tells the destructor and the next call that nothing is pending, also when
  // this call posts no new task.
  m_usageReport.reset();
  if (m_view == nullptr || !task) return;
  // The view keeps the style for its whole life, and the view's life token
  // drops the task with the view; the style cancels it when it goes.
  m_view->postTask(veld::kExecutorLogical, task, static_cast<unsigned long>(delayMs > 0 ? delayMs : 0), &m_usageReport);
}

namespace veld {

namespace {

constexpr char kStyleStateTag[] = "style";
constexpr uint8_t kStyleStateMagic[4] = {'M', 'S', 'S', 'T'};
// DecodeStyleState accepts this value alone. A change of the layout needs a new number, and files
// saved under the old one are then refused.
constexpr uint8_t kStyleStateVersion = 1;
// Magic, version, three words, the name length.
constexpr size_t kStyleStateHeader = 4 + 1 + 3 * 4 + 2;
// The checksum that closes a record. The header takes 4 + 1 + 12 + 2 = 19 bytes, so the smallest
// record, with an empty name, has 19 + 4 = 23.
constexpr size_t kStyleStateCheck = 4;

// Writes the low byte first whatever the machine's own byte order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The inverse of PutU32. Reading single bytes matters because the words start at offset 5 and are
// not aligned. Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// Lays the record out as magic at 0, version at 4, map mode at 5, map time at 9, map state at 13,
// name length at 17, name from 19 on, then the checksum. DecodeStyleState reads by these fixed
// offsets, so both must change together.
std::vector<uint8_t> EncodeStyleState(const MapStyleSavedState& state) {
  // A name over the limit is cut, not refused. DecodeStyleState rejects longer names, so without
  // the cut such a record could be saved but never loaded.
  const size_t nameLength = std::min(state.baseStyleName.size(), kStyleStateNameLimit);
  std::vector<uint8_t> out;
  out.reserve(kStyleStateHeader + nameLength + kStyleStateCheck);
  out.insert(out.end(), kStyleStateMagic, kStyleStateMagic + sizeof kStyleStateMagic);
  out.push_back(kStyleStateVersion);
  // The signed fields travel as their bit pattern, so -1 is stored as four ff bytes and comes back
  // as -1.
  PutU32(&out, static_cast<uint32_t>(state.modeState.mapMode));
  PutU32(&out, static_cast<uint32_t>(state.modeState.mapTime));
  PutU32(&out, static_cast<uint32_t>(state.modeState.mapState));
  out.push_back(static_cast<uint8_t>(nameLength));
  out.push_back(static_cast<uint8_t>(nameLength >> 8));
  out.insert(out.end(), state.baseStyleName.begin(), state.baseStyleName.begin() + static_cast<ptrdiff_t>(nameLength));
  // The checksum is computed over all bytes written so far before PutU32 appends it, so it does
  // not cover itself.
  PutU32(&out, qtk::Crc32(out.data(), static_cast<uint32_t>(out.size())));
  return out;
}

// Checks everything before it writes: `out` changes only when the whole record is accepted, and a
// caller's defaults survive a refused one.
bool DecodeStyleState(const uint8_t* data, size_t size, MapStyleSavedState* out) {
  // The minimum of 23 bytes also makes sure that the version at 4 and the name length at 17 and 18
  // can be read.
  if (data == nullptr || out == nullptr || size < kStyleStateHeader + kStyleStateCheck) return false;
  if (memcmp(data, kStyleStateMagic, sizeof kStyleStateMagic) != 0 || data[4] != kStyleStateVersion) return false;
  const size_t nameLength = static_cast<size_t>(data[17]) | static_cast<size_t>(data[18]) << 8;
  // The size has to match exactly. A name of 5 bytes needs 19 + 5 + 4 = 28 bytes; a cut-off file
  // and one with extra bytes at the end are both refused.
  if (nameLength > kStyleStateNameLimit || size != kStyleStateHeader + nameLength + kStyleStateCheck) return false;
  const size_t body = kStyleStateHeader + nameLength;
  // Comes after the size check, which guarantees that four checksum bytes follow the body.
  if (GetU32(data + body) != qtk::Crc32(data, static_cast<uint32_t>(body))) return false;
  MapStyleSavedState state;
  state.modeState.mapMode = static_cast<int32_t>(GetU32(data + 5));
  state.modeState.mapTime = static_cast<int32_t>(GetU32(data + 9));
  state.modeState.mapState = static_cast<int32_t>(GetU32(data + 13));
  // The stored name has no terminator, so it is taken by its length.
  state.baseStyleName.assign(reinterpret_cast<const char*>(data + kStyleStateHeader), nameLength);
  *out = std::move(state);
  return true;
}

// One file per engine id: engine 3 gives map_style_state_3.dat. The longest possible int32_t makes
// 31 characters, well within the 64 bytes.
std::string StyleStateFileName(int32_t engineId) {
  char name[64];
  snprintf(name, sizeof name, "map_style_state_%d.dat", engineId);
  return name;
}

bool SaveStyleState(int32_t engineId, const MapStyleSavedState& state) {
  HostFileStore* store = GetHostFileStore();
  if (store == nullptr) return false;
  std::vector<uint8_t> bytes = EncodeStyleState(state);
  return store->write(kStyleStateFileModule, StyleStateFileName(engineId).c_str(), 0, bytes.data(),
                      static_cast<int64_t>(bytes.size()), false);
}

bool LoadStyleState(int32_t engineId, MapStyleSavedState* out) {
  HostFileStore* store = GetHostFileStore();
  if (store == nullptr || out == nullptr) return false;
  void* data = nullptr;
  int64_t length = 0;
  if (!store->read(kStyleStateFileModule, StyleStateFileName(engineId).c_str(), 0, &data, &length)) {
    // Frees the buffer on failure too, in case the store had set it before giving up. data starts
    // as null, and free does nothing with null.
    free(data);
    return false;
  }
  // The length is tested first, so a negative one never reaches the cast to size_t.
  const bool ok = length > 0 && DecodeStyleState(static_cast<const uint8_t*>(data), static_cast<size_t>(length), out);
  free(data);
  // Only a file that was read but not accepted is logged as damaged. A failed read, as when
  // nothing was saved yet, returns false without a message.
  if (!ok) {
    VELD_LOGE(kStyleStateTag, "[engineid=%d]saved style state of %lld bytes is damaged; ignored", engineId,
              static_cast<long long>(length));
  }
  return ok;
}

bool SaveViewStyleState(::CMapStyle* style) {
  if (style == nullptr) return false;
  MapStyleSavedState state;
  // Without a mode state nothing is written, and a file saved earlier stays as it is.
  if (!style->GetLastModeState(&state.modeState)) return false;
  MapModeState named = state.modeState;
  // The name is asked for with a copy, so the mode state that gets saved stays as it was read,
  // whatever GetStyleName does with its argument.
  state.baseStyleName = style->GetStyleName(named, style_service::kStyleTypeBase, false);
  const bool saved = SaveStyleState(style->GetEngineId(), state);
  VELD_LOGI(kStyleStateTag, "[engineid=%d]style state [%d, %d, %d] %s saved=%d", style->GetEngineId(),
            state.modeState.mapMode, state.modeState.mapTime, state.modeState.mapState, state.baseStyleName.c_str(),
            saved ? 1 : 0);
  return saved;
}

// Only reads the saved state into `out` and logs it. Nothing is applied to the style here; that is
// left to the caller.
bool LoadViewStyleState(::CMapStyle* style, MapStyleSavedState* out) {
  if (style == nullptr || out == nullptr || !LoadStyleState(style->GetEngineId(), out)) return false;
  VELD_LOGI(kStyleStateTag, "[engineid=%d]saved style state [%d, %d, %d] %s", style->GetEngineId(),
            out->modeState.mapMode, out->modeState.mapTime, out->modeState.mapState, out->baseStyleName.c_str());
  return true;
}

}  // namespace veld
