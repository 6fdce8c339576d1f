/*
 * Guards the base theme's path and kind, and runs a theme made of bundles, one per resource type.
 * The main bundles come from the configuration table at construction, the dynamic ones are added
 * later by createDyNamicBundle. A request goes through requireBundleResource or requireAllBundles
 * to the bundle, and a non-zero id that comes back is recorded in the tracker.
 * handleCloudResUpdate then switches the bundle to the new package and refreshes the view.
 * mainBundles_ is read without a lock once initBundles has filled it, while dynamicBundles_ is
 * used under dynamicLock_.
 */
#include "style/cloud/cloud_res_theme.h"

#include <string.h>

#include <utility>

#include "qtk/clock.h"
#include "style/cloud/cloud_global_utils.h"
#include "style/cloud/cloud_res_messages.h"
#include "style/cloud/cloud_res_stats.h"
#include "style/framework/zv_style_log.h"
#include "style/service/style_service_host.h"

namespace style_cloud {

// ---------------------------------------------------------------------------
// Theme base

std::string CZvResThemeBase::path() const {
  qtk::AutoLock guard(lock_);
  return path_;
}

int32_t CZvResThemeBase::kind() const {
  qtk::AutoLock guard(lock_);
  return kind_;
}

void CZvResThemeBase::setPathAndKind(const std::string& path, int32_t kind) {
  // Both fields change under one hold of the lock, so two writers cannot leave the path of one
  // beside the kind of the other.
  qtk::AutoLock guard(lock_);
  path_ = path;
  kind_ = kind;
}

// ---------------------------------------------------------------------------
// Bundle theme

CZvCloudResTheme::CZvCloudResTheme(const std::string& themeID, CloudResRequestTracker* tracker,
                                   const std::string& rootDir, const MapBundleConfigTable& table)
    : CZvResThemeBase(themeID, std::string(), kThemeKindCloud), requestTracker_(tracker), rootDir_(rootDir) {
  initBundles(table);
}

CZvCloudResTheme::~CZvCloudResTheme() {
  {
    qtk::AutoLock guard(dynamicLock_);
    dynamicBundles_.clear();
  }
  mainBundles_.clear();
}

std::string CZvCloudResTheme::bundleNameSuffix() const {
  // A theme "night" turns bundle "icons" into "icons_night"; the default theme keeps the bare
  // name, so their bundle names differ.
  return themeID() == style_service::DefaultThemeId() ? std::string() : "_" + themeID();
}

CloudBundleSettings CZvCloudResTheme::baseSettings() const {
  CloudBundleSettings settings;
  settings.engineVer = kCloudEngineVersion;
  settings.rootDir = rootDir_;
  settings.themeID = themeID();
  return settings;
}

void CZvCloudResTheme::initBundles(const MapBundleConfigTable& table) {
  const bool isDefault = themeID() == style_service::DefaultThemeId();
  const std::string suffix = bundleNameSuffix();
  for (const auto& item : table) {
    const MapBundleConfigParams& entry = item.second;
    // Other themes get no bundle for an entry that is not themable, so findBundle returns null for
    // that type there.
    if (!isDefault && entry.themable == 0) continue;
    CloudBundleSettings settings = baseSettings();
    settings.resType = entry.resType;
    settings.dbPrefix = entry.dbPrefix;
    settings.bundleName = entry.bundleName + suffix;
    settings.maxRequestTimes = entry.maxRequestTimes;
    // Keyed by the entry's own type: a second entry of the same type would replace the first
    // bundle.
    mainBundles_[entry.resType] =
        std::make_unique<CZvCloudResBundle>(requestTracker_, entry.resType, settings, entry.limited, 0);
  }
  checkBundlesStatus();
}

void CZvCloudResTheme::checkBundlesStatus() {
  for (auto& item : mainBundles_) item.second->checkStatus();
  qtk::AutoLock guard(dynamicLock_);
  for (auto& item : dynamicBundles_) item.second->checkStatus();
}

bool CZvCloudResTheme::createDyNamicBundle(const MapBundleConfigParams& entry) {
  // The base itself is refused too: handleCloudResUpdate subtracts it from a dynamic type, and
  // this keeps the difference at 1 or more.
  if (entry.resType <= kResTypeDynamicBase) {
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] external bundle resType need larged than ResTypeMapAssetsDynamicBase",
               static_cast<void*>(this));
    return false;
  }
  CloudBundleSettings settings = baseSettings();
  settings.resType = entry.resType;
  settings.maxRequestTimes = entry.maxRequestTimes;
  // With no prefix given, type 1234 gets "1234_".
  settings.dbPrefix = !entry.dbPrefix.empty() ? entry.dbPrefix : std::to_string(entry.resType) + "_";
  // For bundleName "pack" and nameNumber 7, theme "night" gives "pack_night_7" and the default
  // theme "pack_7"; nameNumber 0 puts the type there instead.
  settings.bundleName = entry.bundleName + bundleNameSuffix() + "_" +
                        std::to_string(entry.nameNumber != 0 ? entry.nameNumber : entry.resType);
  auto bundle = std::make_unique<CZvCloudResBundle>(requestTracker_, entry.resType, settings, entry.limited, 1);
  bundle->checkStatus();
  bool inserted = false;
  {
    qtk::AutoLock guard(dynamicLock_);
    inserted = dynamicBundles_.emplace(entry.resType, std::move(bundle)).second;
  }
  // A bundle of that type existed already: the new one went with `bundle`.
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] create bundle result %d ", static_cast<void*>(this), inserted ? 1 : 0);
  // True also when the type was already present, in which case the existing bundle and its
  // settings stay; only a type at or below the base gives false.
  return true;
}

// A main bundle hides a dynamic one of the same type. The pointer is used after the lock is
// released, which relies on entries being neither replaced nor erased while the theme lives; a
// rehash does not move what a unique_ptr points to.
CZvCloudResBundle* CZvCloudResTheme::findBundle(uint32_t resType) {
  auto main = mainBundles_.find(resType);
  if (main != mainBundles_.end()) return main->second.get();
  qtk::AutoLock guard(dynamicLock_);
  auto dynamic = dynamicBundles_.find(resType);
  // Dynamic bundles are never removed before the theme goes.
  return dynamic != dynamicBundles_.end() ? dynamic->second.get() : nullptr;
}

// Files the request under the id the bundle returned, stamped with the tracker's clock because
// ExpireRecords compares against that same clock. notifyAsync stays 0 here, so unless it is set
// later the notify message removes the record without calling the sink.
void CZvCloudResTheme::addRequestRecord(uint32_t resType, int32_t reqId,
                                        MapCloudResourceRequestParam::ReqModeType reqMode) {
  if (requestTracker_ == nullptr) return;
  auto record = std::make_shared<CloudResRequestRecord>();
  record->themeId = themeID();
  record->resType = resType;
  record->requestId = static_cast<uint32_t>(reqId);
  record->createTimeMs = requestTracker_->NowMs();
  record->reqMode = static_cast<uint32_t>(reqMode);
  requestTracker_->AddRecord(record);
}

int32_t CZvCloudResTheme::requirePass(std::unordered_map<uint32_t, std::unique_ptr<CZvCloudResBundle>>& bundles,
                                      bool mainPass, uint32_t engineId, ICloudResEngineProxy* proxy,
                                      MapCloudResourceRequestParam::ReqModeType reqMode, const std::string& resVer,
                                      bool reset, int32_t reqId) {
  int32_t answer = 0;
  for (auto& item : bundles) {
    CZvCloudResBundle& bundle = *item.second;
    const MapCloudResBundleDLState state = bundle.dlState();
    // A bundle with a request on its way or a package received is left alone, even with reset, so
    // the same download is not asked for twice.
    if (bundle.noRequest() || state == kBundleDLStateRequested || state == kBundleDLStateReceived) continue;
    if (reset) {
      bundle.setRequestCount(0);
      bundle.setDlState(kBundleDLStateNone);
    }
    bundle.resetOnDemandFailTime();
    if (bundle.limited() != 0 && bundle.status() == kBundleStatusNotReady) continue;
    // A bundle not yet expanded since start turns the rest of the pass into
    // explicit requests.
    if (bundle.expandCount() == 0) reqMode = MapCloudResourceRequestParam::kReqModeExplicit;
    const uint32_t type = bundle.resType();
    int32_t result = 0;
    if (mainPass && type == kResTypeMain) {
      // Only the main type of the main pass takes the caller's id; with reqId 0 it draws a fresh
      // one like the others. Without a tracker the fallback id is 0.
      const int32_t id = reqId != 0 ? reqId : (requestTracker_ != nullptr ? requestTracker_->NextRequestId() : 0);
      result = bundle.requireResourceImpl(id, engineId, proxy, type, reqMode, resVer);
      // The caller gets the id only if the bundle took it: id 42 answered by 42 gives 42, any
      // other result gives 0.
      answer = result == id ? result : 0;
    } else {
      const int32_t id = requestTracker_ != nullptr ? requestTracker_->NextRequestId() : 0;
      result = bundle.requireResourceImpl(id, engineId, proxy, type, reqMode, resVer);
    }
    if (result != 0) {
      addRequestRecord(type, result, reqMode);
      bundle.setDlState(kBundleDLStateRequested);
    }
  }
  return answer;
}

int32_t CZvCloudResTheme::requireAllBundles(uint32_t engineId, ICloudResEngineProxy* proxy,
                                            MapCloudResourceRequestParam::ReqModeType reqMode,
                                            const std::string& resVer, bool reset, int32_t reqId) {
  const int32_t answer = requirePass(mainBundles_, true, engineId, proxy, reqMode, resVer, reset, reqId);
  qtk::AutoLock guard(dynamicLock_);
  // reqMode was passed by value, so a switch to explicit mode in the main pass does not carry over
  // to this one. The lock is held until the whole pass is done.
  requirePass(dynamicBundles_, false, engineId, proxy, reqMode, resVer, reset, reqId);
  return answer;
}

int32_t CZvCloudResTheme::requireBundleResource(int32_t reqId, uint32_t engineId, ICloudResEngineProxy* proxy,
                                                uint32_t resType, MapCloudResourceRequestParam::ReqModeType reqMode,
                                                const std::string& resVer, bool reset) {
  CZvCloudResBundle* bundle = findBundle(resType);
  if (bundle == nullptr) {
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] find bundle failure type = %d", static_cast<void*>(this),
               static_cast<int>(resType));
    return 0;
  }
  // Unlike requirePass, this asks whatever the download state is and does not reset the request
  // count; reset clears only the state.
  if (reset) bundle->setDlState(kBundleDLStateNone);
  const int32_t result = bundle->requireResourceImpl(reqId, engineId, proxy, resType, reqMode, resVer);
  if (result != 0) {
    bundle->setDlState(kBundleDLStateRequested);
    addRequestRecord(resType, result, reqMode);
  }
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] requireBundleResource themeID = %s, resType = %d",
             static_cast<void*>(this), themeID().c_str(), static_cast<int>(resType));
  return result;
}

int32_t CZvCloudResTheme::loadCloudResource(const int8_t* name, uint32_t resType, uint8_t** buffer, uint64_t& version,
                                            bool& readBackup, const std::string& prefix,
                                            const RequiceResProxyFunc* /*request*/) {
  CZvCloudResBundle* bundle = findBundle(resType);
  if (bundle == nullptr) return 0;
  const int32_t size = bundle->loadCloudResource(name, resType, buffer, version, readBackup, prefix);
  // Before a bundle is ready a miss is expected, so only a ready one that fails to deliver is
  // recorded. A null name is sent as an empty key, since std::string cannot be built from null.
  if (size <= 0 && bundle->status() == kBundleStatusReady) {
    TrackCloudResEvent("load failure", {{"themeid", themeID()},
                                        {"bundletype", std::to_string(bundle->resType())},
                                        {"reskey", name != nullptr ? std::string(reinterpret_cast<const char*>(name))
                                                                   : std::string()}});
  }
  return size;
}

bool CZvCloudResTheme::checkCloudResource(const int8_t* name, uint32_t resType,
                                          const RequiceResProxyFunc* /*request*/) {
  CZvCloudResBundle* bundle = findBundle(resType);
  return bundle != nullptr && bundle->checkCloudResource(name);
}

int32_t CZvCloudResTheme::getBundleStatus(uint32_t resType) {
  CZvCloudResBundle* bundle = findBundle(resType);
  return bundle != nullptr ? static_cast<int32_t>(bundle->status()) : kBundleStatusNone;
}

bool CZvCloudResTheme::expandThemeAndUnzip(const ICloudResView* view, const MapCloudResMessage& message,
                                           uint32_t resType, MapCloudResBundleDLState& state,
                                           std::vector<std::string>& names) {
  CZvCloudResBundle* bundle = findBundle(resType);
  if (bundle == nullptr) {
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] find bundle failure type = %d", static_cast<void*>(this),
               static_cast<int>(resType));
    return false;
  }
  return bundle->expandBundleAndUnzip(view, message, kBundleListStoreName, state, names);
}

bool CZvCloudResTheme::handleCloudResUpdate(const std::string& bundleName, const std::string& version,
                                            ICloudResView* view, uint32_t resType, const MapCloudResUpdateMsg& update) {
  CZvCloudResBundle* bundle = findBundle(resType);
  if (bundle == nullptr) return false;
  STYLE_LOGI(kCloudLogTag,
             "[this=%p][cloudres] handleCloudResUpdate themeID = %s, bundleName = %s, bundleState = %d, resType = %d",
             static_cast<void*>(this), themeID().c_str(), bundleName.c_str(), static_cast<int>(bundle->status()),
             static_cast<int>(resType));
  const uint32_t engineId = view != nullptr ? view->engineId() : 0;
  // Runs before update.success is looked at, so a failed first package also leads to the repeat
  // request; reset is true so that the bundle starts from kBundleDLStateNone.
  if (bundle->expandCount() == 1) {
    // The first package of this run was just handled: ask again at once.
    const int32_t id = requestTracker_ != nullptr ? requestTracker_->NextRequestId() : 0;
    requireBundleResource(id, engineId, view != nullptr ? view->engineProxy() : nullptr, resType,
                          MapCloudResourceRequestParam::kReqModeRepeat, std::string(), true);
  }
  // A failure switches no path and refreshes no view; it still returns true when the reported
  // state is kBundleDLStateCurrent.
  if (!update.success) {
    bundle->setDlState(update.downloadState);
    return update.downloadState == kBundleDLStateCurrent;
  }
  // The switch comes first: if it fails, the count, state and status are not marked as updated and
  // no view is told to reload.
  if (!bundle->switchResPath(bundleName, version, resType)) return false;
  bundle->setRequestCount(0);
  bundle->setDlState(kBundleDLStateCurrent);
  bundle->setStatus(kBundleStatusReady);
  const bool isDefault = themeID() == style_service::DefaultThemeId();
  if (view != nullptr) {
    const bool current = view->currentThemeId() == themeID() || (isDefault && view->runtimeThemeId() == themeID());
    if (current) {
      if (bundle->isDynamic() != 0) {
        // The view is given the number above the base: type kResTypeDynamicBase + 5 is passed as
        // 5.
        view->reloadCustomStyle(static_cast<uint16_t>(resType - kResTypeDynamicBase));
      } else {
        bundle->refreshViewStyle(*view, update.changedNames);
      }
    }
    // Done for the default theme even when the view shows another one.
    if (resType == kResTypeMain && isDefault) view->updateMainBundle();
  }
  TrackCloudResEvent(
      "handleCloudResUpdate",
      {{"engineID", std::to_string(engineId)}, {"themeID", themeID()}, {"cloudResType", std::to_string(resType)}});
  return true;
}

}  // namespace style_cloud
