#include "style/cloud/cloud_res_update_operator.h"

#include <stdlib.h>

#include <mutex>
#include <utility>

#include "map_base/core/data_access/data_service_links.h"
#include "map_data/loader/runtime_cache_loader.h"
#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_global_utils.h"
#include "style/cloud/cloud_res_bundle.h"
#include "style/cloud/cloud_res_path_theme.h"
#include "style/cloud/cloud_res_stats.h"
#include "style/framework/zv_style_log.h"

namespace style_cloud {

namespace {

// The built-in bundles: main, static, earth and shader.
struct BuiltinBundle {
  MapCloudResType resType;
  uint32_t limited;
  const char* dbPrefix;
  const char* bundleName;
  uint32_t maxRequestTimes;
  uint8_t themable;
};

constexpr BuiltinBundle kBuiltinBundles[] = {
    {1, 0, "main_bundle_", "orvo_bundle_cloud_map_res", 255, 1},
    {2, 0, "static_bundle_", "orvo_bundle_cloud_map_static_res", 255, 0},
    {3, 1, "earth_bundle_", "orvo_bundle_cloud_map_earth_res", 3, 0},
    {4, 1, "shader_bundle_", "orvo_bundle_cloud_shader_light_immersive", 255, 0},
};

const int8_t* AsResName(const std::string& name) { return reinterpret_cast<const int8_t*>(name.c_str()); }

}  // namespace

CZvCloudResUpdateOperator::CZvCloudResUpdateOperator(maco::DataServiceLinks* environment,
                                                     ICloudResDeviceRegistry* devices,
                                                     CloudResRequestTracker::Clock clock)
    : m_tracker(std::make_unique<CloudResRequestTracker>(environment, std::move(clock))), m_devices(devices) {
  initBundleConfigTable();
  fsdata::IRuntimeCacheLoader* loader = environment != nullptr ? environment->getRuntimeCacheLoader() : nullptr;
  if (loader != nullptr) m_rootDir = loader->getDataTypePath(kCloudStoreDataType);
  m_rootDir += "/";
  {
    std::unique_lock<std::shared_mutex> lock(m_themeLock);
    m_themes.emplace(kCloudDefaultThemeId, std::make_unique<CZvCloudResTheme>(kCloudDefaultThemeId, m_tracker.get(),
                                                                              m_rootDir, m_configTable));
  }
  CZvCloudGlobalUtils::setLocalCloudResDir(m_rootDir + kLocalCloudResDirName + "/");
}

CZvCloudResUpdateOperator::~CZvCloudResUpdateOperator() {
  std::unique_lock<std::shared_mutex> lock(m_themeLock);
  // Themes go before the tracker their bundles point to.
  m_themes.clear();
}

void CZvCloudResUpdateOperator::initBundleConfigTable() {
  for (const BuiltinBundle& entry : kBuiltinBundles) {
    MapBundleConfigParams params;
    params.resType = entry.resType;
    params.limited = entry.limited;
    params.dbPrefix = entry.dbPrefix;
    params.bundleName = entry.bundleName;
    params.maxRequestTimes = entry.maxRequestTimes;
    params.themable = entry.themable;
    m_configTable.emplace(entry.resType, params);
  }
}

// ---------------------------------------------------------------------------
// Themes

CZvResThemeBase* CZvCloudResUpdateOperator::findTheme(const std::string& themeID) const {
  std::shared_lock<std::shared_mutex> lock(m_themeLock);
  auto it = m_themes.find(themeID);
  return it == m_themes.end() ? nullptr : it->second.get();
}

CZvCloudResTheme* CZvCloudResUpdateOperator::findCloudTheme(const std::string& themeID) const {
  CZvResThemeBase* theme = findTheme(themeID);
  if (theme == nullptr || theme->isPathTheme() != 0) return nullptr;
  return static_cast<CZvCloudResTheme*>(theme);
}

CZvResThemeBase* CZvCloudResUpdateOperator::getOrCreateTheme(const std::string& themeID, int32_t kind,
                                                             const std::string& path) {
  // The id names the theme's store directory.
  if (!CZvCloudGlobalUtils::isSafeNamePart(themeID)) return nullptr;
  if (CZvResThemeBase* theme = findTheme(themeID)) {
    if (theme->isPathTheme() == 1) theme->setPathAndKind(path, kind);
    return theme;
  }
  std::unique_ptr<CZvResThemeBase> made;
  if (kind != kThemeKindCloud) {
    made = std::make_unique<CZvPathResTheme>(themeID, kind, path);
  } else {
    made = std::make_unique<CZvCloudResTheme>(themeID, m_tracker.get(), m_rootDir, m_configTable);
  }
  std::unique_lock<std::shared_mutex> lock(m_themeLock);
  auto inserted = m_themes.emplace(themeID, std::move(made));
  // Another thread made the theme meanwhile: `made` (if not moved) goes.
  return inserted.first->second.get();
}

// ---------------------------------------------------------------------------
// Requests

void CZvCloudResUpdateOperator::triggerCloudResUpdate(const std::string& themeID, uint32_t engineId,
                                                      ICloudResEngineProxy* proxy,
                                                      MapCloudResourceRequestParam::ReqModeType reqMode,
                                                      const std::string& resVer, bool reset) {
  CZvCloudResTheme* theme = findCloudTheme(themeID);
  if (theme == nullptr) return;
  theme->requireAllBundles(engineId, proxy, reqMode, resVer, reset, 0);
  STYLE_LOGI(kCloudLogTag,
             "[this=%p][cloudres] triggerCloudResUpdate. engineID = %d, resetBundleState = %d, themeID =  %s",
             static_cast<void*>(this), static_cast<int>(engineId), reset ? 1 : 0, themeID.c_str());
}

int32_t CZvCloudResUpdateOperator::requireThemeBundles(const std::string& themeID, uint32_t engineId,
                                                       ICloudResEngineProxy* proxy,
                                                       MapCloudResourceRequestParam::ReqModeType reqMode, int32_t reqId,
                                                       bool reset) {
  CZvCloudResTheme* theme = findCloudTheme(themeID);
  if (theme == nullptr) return 0;
  return theme->requireAllBundles(engineId, proxy, reqMode, std::string(), reset, reqId);
}

void CZvCloudResUpdateOperator::requestCloudBundleResource(const std::string& themeID, uint32_t engineId,
                                                           ICloudResEngineProxy* proxy, uint32_t resType) {
  CZvResThemeBase* theme = findTheme(themeID);
  if (theme == nullptr) {
    STYLE_LOGI(kCloudLogTag,
               "[this=%p][cloudres] requestCloudBundleResource error. themeID = %s, engineID = %d,type = %d",
               static_cast<void*>(this), themeID.c_str(), static_cast<int>(engineId), static_cast<int>(resType));
    return;
  }
  if (theme->isPathTheme() != 0) return;
  static_cast<CZvCloudResTheme*>(theme)->requireBundleResource(m_tracker->NextRequestId(), engineId, proxy, resType,
                                                               MapCloudResourceRequestParam::kReqModeExplicit,
                                                               std::string(), false);
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] requestCloudBundleResource. engineID = %d,type = %d",
             static_cast<void*>(this), static_cast<int>(engineId), static_cast<int>(resType));
}

bool CZvCloudResUpdateOperator::createDynamicBundleByTheme(const std::string& themeID,
                                                           const MapBundleConfigParams& entry) {
  CZvCloudResTheme* theme = findCloudTheme(themeID);
  if (theme == nullptr) {
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] createDynamicBundle error. themeID = %s", static_cast<void*>(this),
               themeID.c_str());
    return false;
  }
  const bool result = theme->createDyNamicBundle(entry);
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] createDynamicBundle result =  %d, themeID = %s",
             static_cast<void*>(this), result ? 1 : 0, themeID.c_str());
  return result;
}

// ---------------------------------------------------------------------------
// Messages

void CZvCloudResUpdateOperator::processCloudResMsg(ICloudResView* view, const char* text, int32_t reqId,
                                                   int32_t hostFlag) {
  std::shared_ptr<CloudResRequestRecord> record = m_tracker->FindRecord(reqId);
  if (!record) return;
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] process engineID = %d, theme = %s, resType = %d, reqId = %d",
             static_cast<void*>(this), view != nullptr ? static_cast<int>(view->engineId()) : -1,
             record->themeId.c_str(), static_cast<int>(record->resType), reqId);
  CZvCloudResTheme* theme = findCloudTheme(record->themeId);
  if (theme != nullptr && view != nullptr &&
      theme->postMsgProcessTask(view, text, reqId, static_cast<int32_t>(record->reqMode), hostFlag, record->resType)) {
    return;
  }
  // No task: the request ends here. A notify message without a result
  // reports status 0 when the record asks for it and removes the record.
  MapCloudResReqNotifyMsg notify(nullptr, m_tracker.get(), view != nullptr ? view->statusSink() : nullptr,
                                 view != nullptr ? view->engineId() : 0, reqId);
  notify.doNotifyAction();
}

void CZvCloudResUpdateOperator::setCloudResData(ICloudResView* view, const MapCloudResMessage& message) {
  if (view == nullptr) return;
  auto update = std::make_shared<MapCloudResUpdateMsg>();
  update->success = expandByMessage(view, message, update->downloadState, update->changedNames);
  update->updateText = buildUpdateText(message);
  const int32_t reqId = static_cast<int32_t>(message.requestId);
  auto notify =
      std::make_shared<MapCloudResReqNotifyMsg>(nullptr, m_tracker.get(), view->statusSink(), view->engineId(), reqId);
  view->postCloudResUpdate(std::move(update), std::move(notify));
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] run task end, engineID = %d", static_cast<void*>(this),
             static_cast<int>(view->engineId()));
}

std::string CZvCloudResUpdateOperator::buildUpdateText(const MapCloudResMessage& message) {
  // The host names the bundle: a separator in the name would shift the
  // fields and make the text name another request.
  std::string bundleName = message.bundleName;
  for (char& c : bundleName) {
    if (c == kUpdateTextSeparator) c = kUpdateTextSeparatorStandIn;
  }
  return bundleName + kUpdateTextSeparator + message.version + kUpdateTextSeparator +
         std::to_string(static_cast<int32_t>(message.requestId));
}

bool CZvCloudResUpdateOperator::parseUpdateText(const std::string& text, CloudResUpdateFields* out) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(kUpdateTextSeparator, start);
    fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (fields.size() < 3) return false;
  const std::string& id = fields[2];
  size_t digits = 0;
  size_t i = 0;
  if (!id.empty() && id[0] == '-') i = 1;
  for (; i < id.size(); ++i, ++digits) {
    if (id[i] < '0' || id[i] > '9') return false;
  }
  if (digits == 0 || digits > kUpdateTextMaxIdDigits) return false;
  const long long value = strtoll(id.c_str(), nullptr, 10);
  if (value < INT32_MIN || value > INT32_MAX) return false;
  if (out != nullptr) {
    out->bundleName = fields[0];
    out->version = fields[1];
    out->requestId = static_cast<int32_t>(value);
  }
  return true;
}

bool CZvCloudResUpdateOperator::handleCloudResUpdate(ICloudResView* view, const MapCloudResUpdateMsg& update) {
  CloudResUpdateFields fields;
  if (!parseUpdateText(update.updateText, &fields)) {
    TrackCloudResEvent("switchResPath", {{"format error", update.updateText}});
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] msg format error, msg = %s", static_cast<void*>(this),
               update.updateText.c_str());
    return false;
  }
  std::shared_ptr<CloudResRequestRecord> record = m_tracker->FindRecord(fields.requestId);
  if (!record) return false;
  // The version names the bundle's new store.
  if (update.success && !CZvCloudGlobalUtils::isSafeNamePart(fields.version)) {
    STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] refused version, msg = %s", static_cast<void*>(this),
               update.updateText.c_str());
    return false;
  }
  CZvCloudResTheme* theme = findCloudTheme(record->themeId);
  if (theme == nullptr) return false;
  return theme->handleCloudResUpdate(fields.bundleName, fields.version, view, record->resType, update);
}

bool CZvCloudResUpdateOperator::expandByMessage(ICloudResView* view, const MapCloudResMessage& message,
                                                MapCloudResBundleDLState& state, std::vector<std::string>& names) {
  std::shared_ptr<CloudResRequestRecord> record = m_tracker->FindRecord(static_cast<int32_t>(message.requestId));
  if (!record) return false;
  CZvCloudResTheme* theme = findCloudTheme(record->themeId);
  if (theme == nullptr) return false;
  return theme->expandThemeAndUnzip(view, message, record->resType, state, names);
}

// ---------------------------------------------------------------------------
// Resources and status

std::shared_ptr<const RequiceResProxyFunc> CZvCloudResUpdateOperator::requestFunctionFor(const CZvResThemeBase* theme,
                                                                                         uint32_t engineId) const {
  if (theme->kind() != kThemeStorageByProxy) return nullptr;
  return m_tracker->FindProxyFunction(engineId);
}

int32_t CZvCloudResUpdateOperator::loadThemeResource(const std::string& themeID, MapCloudResType resType,
                                                     const int8_t* name, uint8_t** buffer, uint64_t& version,
                                                     bool& readBackup, uint32_t engineId, const std::string& prefix) {
  if (name == nullptr || buffer == nullptr) return 0;
  CZvResThemeBase* theme = findTheme(themeID);
  if (theme == nullptr) return 0;
  std::shared_ptr<const RequiceResProxyFunc> request = requestFunctionFor(theme, engineId);
  return theme->loadCloudResource(name, resType, buffer, version, readBackup, prefix, request.get());
}

int32_t CZvCloudResUpdateOperator::loadDefaultThemeResource(MapCloudResType resType, const int8_t* name,
                                                            uint8_t** buffer, uint64_t& version, uint32_t engineId) {
  bool readBackup = true;
  return loadThemeResource(kCloudDefaultThemeId, resType, name, buffer, version, readBackup, engineId, std::string());
}

bool CZvCloudResUpdateOperator::checkCloudResource(const std::string& themeID, MapCloudResType resType,
                                                   const int8_t* name, uint32_t engineId, ICloudResEngineProxy* proxy,
                                                   bool requestWhenMissing) {
  if (name == nullptr) return false;
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] checkCloudResource resName = %s, resType = %d",
             static_cast<void*>(this), reinterpret_cast<const char*>(name), static_cast<int>(resType));
  CZvResThemeBase* theme = findTheme(themeID);
  if (theme == nullptr) return false;
  std::shared_ptr<const RequiceResProxyFunc> request = requestFunctionFor(theme, engineId);
  const bool found = theme->checkCloudResource(name, resType, request.get());
  if (found || !requestWhenMissing) return found;
  if (isLimitedBundle(themeID, resType)) {
    static_cast<CZvCloudResTheme*>(theme)->requireBundleResource(m_tracker->NextRequestId(), engineId, proxy, resType,
                                                                 MapCloudResourceRequestParam::kReqModeExplicit,
                                                                 std::string(), false);
  }
  return false;
}

bool CZvCloudResUpdateOperator::isLimitedBundle(const std::string& themeID, MapCloudResType resType) const {
  CZvCloudResTheme* theme = findCloudTheme(themeID);
  if (theme == nullptr) return false;
  CZvCloudResBundle* bundle = theme->findBundle(resType);
  return bundle != nullptr && bundle->limited() == 1;
}

int32_t CZvCloudResUpdateOperator::getBundleStatus(const std::string& themeID, MapCloudResType resType) const {
  if (CZvResThemeBase* theme = findTheme(themeID)) {
    const int32_t status = theme->getBundleStatus(resType);
    if (status != kBundleStatusNone) return status;
  }
  auto entry = m_configTable.find(resType);
  const std::string dbPrefix = entry != m_configTable.end() ? entry->second.dbPrefix : std::string();
  // The id becomes part of a path below the root directory.
  if (CZvCloudGlobalUtils::isSafeNamePart(themeID) &&
      CZvCloudGlobalUtils::bundleStoreExists(m_rootDir, themeID, resType, dbPrefix)) {
    return kBundleStatusReady;
  }
  return kBundleStatusNotReady;
}

int32_t CZvCloudResUpdateOperator::getDefaultBundleStatus(MapCloudResType resType) const {
  return getBundleStatus(kCloudDefaultThemeId, resType);
}

bool CZvCloudResUpdateOperator::getBundleVersion(const std::string& themeID, MapCloudResType resType,
                                                 std::string& version) const {
  CZvCloudResTheme* theme = findCloudTheme(themeID);
  if (theme == nullptr) return false;
  CZvCloudResBundle* bundle = theme->findBundle(resType);
  return bundle != nullptr && bundle->isDynamic() == 0 && bundle->getLoadedVersion(version);
}

void CZvCloudResUpdateOperator::checkAllThemesStatus() {
  std::shared_lock<std::shared_mutex> lock(m_themeLock);
  for (auto& entry : m_themes) entry.second->checkBundlesStatus();
}

void CZvCloudResUpdateOperator::UpdateMainBundleStatus(bool status) {
  STYLE_LOGI(kCloudLogTag, "[this=%p]update main bundle status=%d, deviceManager=%p", static_cast<void*>(this),
             status ? 1 : 0, static_cast<void*>(m_devices));
  if (m_devices == nullptr) return;
  for (int32_t deviceId = 0; deviceId <= kCloudResMaxDeviceId; ++deviceId) {
    const int32_t count = m_devices->forEachDeviceView(deviceId, [&](ICloudResView& view) {
      if (!view.isActive()) return;
      m_devices->setViewState(view, kViewStateMainBundleReady, status);
      STYLE_LOGI(kCloudLogTag, "[this=%p]engineId = %d, status = %d", static_cast<void*>(this),
                 static_cast<int>(view.engineId()), status ? 1 : 0);
      TrackCloudResEvent("updateStatus",
                         {{"engineID", std::to_string(view.engineId())}, {"status", std::to_string(status ? 1 : 0)}});
    });
    if (count >= 0) {
      STYLE_LOGI(kCloudLogTag, "[this=%p]deviceId = %d, viewCount = %d", static_cast<void*>(this), deviceId, count);
    }
  }
}

void CZvCloudResUpdateOperator::setEngineProxy(uint32_t engineId, ICloudResEngineProxy* proxy) {
  std::unique_lock<std::shared_mutex> lock(m_proxyLock);
  if (proxy == nullptr) {
    m_engineProxies.erase(engineId);
  } else {
    m_engineProxies[engineId] = proxy;
  }
}

ICloudResEngineProxy* CZvCloudResUpdateOperator::engineProxyOf(uint32_t engineId) const {
  std::shared_lock<std::shared_mutex> lock(m_proxyLock);
  auto it = m_engineProxies.find(engineId);
  return it == m_engineProxies.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// The style service's view

int32_t CZvCloudResUpdateOperator::loadThemeResource(const std::string& themeId, int32_t type,
                                                     const std::string& resKey, uint8_t** out, uint64_t* version,
                                                     bool* readBackup, int32_t engineId, const std::string& extra) {
  if (out == nullptr || version == nullptr || readBackup == nullptr) return 0;
  return loadThemeResource(themeId, static_cast<MapCloudResType>(type), AsResName(resKey), out, *version, *readBackup,
                           static_cast<uint32_t>(engineId), extra);
}

bool CZvCloudResUpdateOperator::checkCloudResource(const std::string& themeId, int32_t type, const std::string& resKey,
                                                   bool flag, int32_t engineId) {
  const uint32_t engine = static_cast<uint32_t>(engineId);
  return checkCloudResource(themeId, static_cast<MapCloudResType>(type), AsResName(resKey), engine,
                            engineProxyOf(engine), flag);
}

}  // namespace style_cloud
