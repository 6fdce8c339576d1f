// The life of a bundle after its store exists: the start-up status check,
// bundle requests, the switch to a new version, the on-demand list and the
// reads of single resources.
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <map>

#include "map_data/loader/runtime_cache_loader.h"
#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_global_utils.h"
#include "style/cloud/cloud_ondemand_constants.h"
#include "style/cloud/cloud_res_bundle.h"
#include "style/cloud/cloud_res_request_tracker.h"
#include "style/cloud/cloud_res_stats.h"
#include "style/framework/zv_style_log.h"
#include "style/service/orvo_srv_style_base.h"

namespace style_cloud {

namespace {

// Assembles the value from the lowest byte upward: bytes 01 02 followed by zeros give 0x0201,
// which is 513. The caller must have checked that at least kResVersionLength bytes are there.
uint64_t ReadLe64(const uint8_t* bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < kResVersionLength; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

// The size test comes first because text.size() - n would wrap around for a text shorter than the
// tail. A text equal to the tail counts as a match.
bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// A blob of `loader` into `out`; false when there is none.
bool ReadBlob(fsdata::IRuntimeCacheLoader* loader, const std::string& subDirectory, const std::string& store,
              uint64_t key, std::vector<uint8_t>& out) {
  out.clear();
  if (loader == nullptr) return false;
  veld::TileDataBuffer record;
  // An empty subDirectory selects the on-demand data type, which is read without a subdirectory;
  // otherwise the theme's subdirectory of the cloud store type is read.
  const bool found = subDirectory.empty()
                         ? loader->getBlobData(kOnDemandStoreDataType, store, key, record)
                         : loader->getBlobDataWithSubDirectory(kCloudStoreDataType, subDirectory, store, key, record);
  if (found && record.data != nullptr && record.size > 0) {
    out.assign(record.data, record.data + record.size);
  }
  // The loader's buffer is released on every path once its bytes are copied; free accepts null. A
  // blob that was found but has no bytes is reported as missing.
  free(record.data);
  return !out.empty();
}

// A malloc'ed copy of `size` bytes with a NUL behind them.
uint8_t* CopyOut(const uint8_t* bytes, size_t size) {
  // Comes from malloc because the buffer ends up with callers that release it with free. The extra
  // NUL is not part of the size they are told, so 100 bytes of data allocate 101.
  uint8_t* copy = static_cast<uint8_t*>(malloc(size + 1));
  if (copy == nullptr) return nullptr;
  if (size > 0) memcpy(copy, bytes, size);
  copy[size] = 0;
  return copy;
}

// Versions and theme ids from the bundle list and the host name files.
bool NamesFile(const std::string& themeID, const std::string& version) {
  // Both strings become parts of a path (the theme's directory and the store's file name), so each
  // has to pass before a store is looked up, deleted or switched to.
  return CZvCloudGlobalUtils::isSafeNamePart(themeID) && CZvCloudGlobalUtils::isSafeNamePart(version);
}

}  // namespace

// Works on a copy of the settings: the bundle list and the store are read without holding lock_,
// and the outcome is written back under it at the end. An unknown by-pack version returns before
// any field is touched.
bool CZvCloudResBundle::checkStatus() {
  if (CZvCloudGlobalUtils::getByPackVersion().empty()) return false;
  CloudBundleSettings config;
  {
    qtk::AutoLock guard(lock_);
    // A bundle that is loaded already is ready at once; neither the bundle list nor the store is
    // read again.
    if (config_.loaded != 0) {
      status_ = kBundleStatusReady;
      return true;
    }
    config = config_;
  }
  std::map<std::string, std::string> listed;
  // With a refused theme id the map stays empty, so version and engine come out empty and the
  // bundle takes the reset path below.
  if (CZvCloudGlobalUtils::isSafeNamePart(config.themeID)) {
    CZvCloudGlobalUtils::readKeyValueList(config.themeID, kBundleListStoreName, config.resType, listed);
  }
  const std::string listedEngine = listed.count("engineVer") != 0 ? listed["engineVer"] : std::string();
  const std::string listedVersion = listed.count("version") != 0 ? listed["version"] : std::string();
  // With the prefix "main_bundle_" and listed version "12" this gives "main_bundle_12.kpz".
  const std::string listedDb = config.dbPrefix + listedVersion + kBundleStoreSuffix;
  {
    qtk::AutoLock guard(lock_);
    // Set before the outcome is known because checkMatchByPackVersion takes the store to open from
    // dbName(). The reset at the end clears both fields again when the check fails.
    config_.version = listedVersion;
    dbName_ = listedDb;
  }
  // Ordered from cheap to costly: string comparisons, then the file's existence, and the store is
  // opened only when all of those hold.
  const bool usable =
      !config.engineVer.empty() && config.engineVer == listedEngine && NamesFile(config.themeID, listedVersion) &&
      CZvCloudGlobalUtils::fileExists(config.rootDir, config.themeID + "/", listedDb) && checkMatchByPackVersion();
  if (usable) {
    {
      qtk::AutoLock guard(lock_);
      config_.loaded = 1;
      status_ = kBundleStatusReady;
    }
    // Called after the guard's scope has ended, since it takes lock_ itself through config() and
    // dbName(). It also relies on dbName_ already naming the listed store.
    updateOnDemandInfo(listedVersion);
    TrackCloudResEvent("start app", {{"bundle", config.bundleName}, {"verion", listedVersion}});
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] start app bundle=%s, ver=%s, debug=%d", static_cast<void*>(this),
               config.bundleName.c_str(), listedVersion.c_str(), config.debug);
    return true;
  }
  // Back to the starting state. Clearing requestCount_ gives a limited bundle its full number of
  // requests again, and kBundleDLStateNone lets requireResourceImpl pass its state test.
  qtk::AutoLock guard(lock_);
  config_.version.clear();
  config_.expandCount = 0;
  config_.switchCount = 0;
  config_.loaded = 0;
  requestCount_ = 0;
  dlState_ = kBundleDLStateNone;
  dbName_.clear();
  status_ = kBundleStatusNotReady;
  return false;
}

// Reads the assets_info record of the store in dbName_ and hands on only the part behind the
// leading version bytes. A record that is no longer than those bytes has no content and counts as
// missing.
bool CZvCloudResBundle::checkMatchByPackVersion() {
  const std::string themeID = config().themeID;
  const std::string store = dbName();
  std::vector<uint8_t> record;
  const uint64_t key = CZvCloudGlobalUtils::resourceKeyOfName(kAssetsInfoRecordName, false, false);
  if (!ReadBlob(CZvCloudGlobalUtils::getRuntimeCacheLoader(), themeID, store, key, record) ||
      record.size() <= kResVersionLength) {
    STYLE_LOGI(kCloudLogTag, "[this=%p]assets_info not exist.", static_cast<void*>(this));
    return false;
  }
  return checkMatchByPackVersionFromBuffer(record.data() + kResVersionLength,
                                           static_cast<int32_t>(record.size() - kResVersionLength));
}

// The state test, the count and the limit are handled in one locked step, so parallel calls cannot
// share a count. dlState_ is only read here; a repeated call is held back once setDlState has
// recorded the request.
int32_t CZvCloudResBundle::requireResourceImpl(int32_t reqId, uint32_t engineId, ICloudResEngineProxy* proxy,
                                               uint32_t resType, MapCloudResourceRequestParam::ReqModeType reqMode,
                                               const std::string& resVer) {
  MapCloudResourceRequestParam param;
  {
    qtk::AutoLock guard(lock_);
    if (dlState_ == kBundleDLStateRequested || dlState_ == kBundleDLStateReceived ||
        dlState_ == kBundleDLStateRefused) {
      return 0;
    }
    // Counted before the limit is tested: with maxRequestTimes 3, calls one to three go on and the
    // fourth, with count 4, returns 0. Calls that then find no proxy have used up a count as well.
    // Only limited_ == 1 applies the limit.
    ++requestCount_;
    if (limited_ == 1 && requestCount_ > config_.maxRequestTimes) return 0;
    param.bundleName = config_.bundleName;
  }
  // Without a proxy nothing reaches the host: no request was made.
  if (proxy == nullptr) return 0;
  param.engineId = static_cast<int32_t>(engineId);
  param.resType = static_cast<int32_t>(resType);
  param.reqMode = reqMode;
  param.reqId = reqId;
  // The host is called with lock_ released, so it can call back into this bundle.
  proxy->requireCloudResource(param);
  TrackCloudResEvent("requireResImpl", {{"enginedId", std::to_string(engineId)},
                                        {"reqMode", std::to_string(reqMode)},
                                        {"resVer", resVer},
                                        {"bundle", param.bundleName}});
  STYLE_LOGI(kCloudLogTag,
             "[this=%p][cloudres] trigger resource require. enginedId = %d, resType = %d, reqMode = %d, resVer = %s, "
             "bundle = %s",
             static_cast<void*>(this), static_cast<int>(engineId), static_cast<int>(resType), reqMode, resVer.c_str(),
             param.bundleName.c_str());
  // The caller's own id is returned, so it has to be nonzero to be told apart from "no request
  // made".
  return reqId;
}

// Runs in a fixed order: check the arguments, delete old stores, publish the new version and store
// name, then reload the on-demand list from the new store. A refused call returns before anything
// is deleted or changed.
bool CZvCloudResBundle::switchResPath(const std::string& bundleName, const std::string& newVersion, uint32_t resType) {
  if (resType != resType_) {
    TrackCloudResEvent("switchResPath check bundle", {{"bundleName no match", bundleName}});
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] bundleName no match, bundleName = %s", static_cast<void*>(this),
               bundleName.c_str());
    return false;
  }
  const CloudBundleSettings config = this->config();
  if (!NamesFile(config.themeID, newVersion)) {
    STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] unsafe version or theme id, bundleName = %s",
               static_cast<void*>(this), bundleName.c_str());
    return false;
  }
  std::map<std::string, std::string> listed;
  CZvCloudGlobalUtils::readKeyValueList(config.themeID, kBundleListStoreName, config.resType, listed);
  // The version in the bundle list may differ from newVersion, so both store names are worked out
  // and both are spared below. With 12 listed and 12 as the new version, the stores of 10 and 11
  // go.
  const std::string listedDb =
      config.dbPrefix + (listed.count("version") != 0 ? listed["version"] : std::string()) + kBundleStoreSuffix;
  const std::string newDb = config.dbPrefix + newVersion + kBundleStoreSuffix;

  // The stores of other versions go; the store switched to always stays.
  std::vector<std::string> stale;
  const std::string directory = config.rootDir + config.themeID;
  // When the directory cannot be opened nothing is deleted, and the switch still goes ahead.
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name(entry->d_name);
      if (name == "." || name == ".." || name == kBundleListStoreName) continue;
      // Names without this bundle's dbPrefix are left alone. Matches are only collected here and
      // deleted after closedir, so the directory does not change while it is being read.
      if (name.find(config.dbPrefix) == std::string::npos || name == listedDb || name == newDb) continue;
      stale.push_back(name);
    }
    closedir(dir);
  }
  for (const std::string& name : stale) {
    deleteResFromDB(name);
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] delete dbName = %s", static_cast<void*>(this), name.c_str());
  }
  {
    // Version, switch count and store name change together: a load task
    // reads them in one go.
    qtk::AutoLock guard(lock_);
    config_.version = newVersion;
    // A nonzero count makes getLoadedVersion report the version even when loaded is still 0.
    // status_ is not changed by a switch, and reads keep returning nothing while it says not
    // ready.
    ++config_.switchCount;
    dbName_ = newDb;
  }
  // Has to follow the update above, because the list is read from whatever store dbName() names at
  // that moment.
  updateOnDemandInfo(newVersion);
  TrackCloudResEvent("switchResPath finish", {{"bundle", config.bundleName}, {"version", newVersion}});
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] update bundle=%s, ver=%s", static_cast<void*>(this),
             config.bundleName.c_str(), newVersion.c_str());
  return true;
}

// Replaces the list as a whole: the old entries and requester go first, then the record is read,
// inflated and parsed. A store without the record therefore leaves the bundle with no on-demand
// resources rather than with those of the previous version.
void CZvCloudResBundle::updateOnDemandInfo(const std::string& version) {
  if (version == onDemand_.ListText()) {
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] version not change. updateVersion = %s", static_cast<void*>(this),
               version.c_str());
    return;
  }
  clearOnDemandInfo();
  const std::string themeID = config().themeID;
  const std::string bundleName = config().bundleName;
  // `version` serves only for the comparison above; the data comes from the current store, so
  // callers set dbName_ before calling.
  const std::string store = dbName();
  std::vector<uint8_t> record;
  const uint64_t key = CZvCloudGlobalUtils::resourceKeyOfName(kOnDemandListRecordName, false, false);
  if (!ReadBlob(CZvCloudGlobalUtils::getRuntimeCacheLoader(), themeID, store, key, record) ||
      record.size() <= kResVersionLength) {
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] ondemand res_ondemand file not exist. bundleName = %s dbName = %s",
               static_cast<void*>(this), bundleName.c_str(), store.c_str());
    return;
  }
  std::vector<uint8_t> list;
  // The list is stored compressed behind the version bytes. Inflating stops at kEntryCapDefault,
  // and the INT32_MAX test must stay ahead of Parse because the size is narrowed to int32_t for
  // it.
  const bool parsed = CZvCloudGlobalUtils::inflateCapped(record.data() + kResVersionLength,
                                                         record.size() - kResVersionLength, kEntryCapDefault, list) &&
                      list.size() <= static_cast<size_t>(INT32_MAX) &&
                      MapCloudResOnDemandPBParser::Parse(onDemand_, list.data(), static_cast<int32_t>(list.size()));
  if (!parsed) {
    STYLE_LOGE(kCloudLogTag, "[this=%p][cloudres] ondemand parse res_ondemand file failed. bundleName = %s dbName = %s",
               static_cast<void*>(this), bundleName.c_str(), store.c_str());
    return;
  }
  // Without a tracker there is no requester; on-demand resources already in the on-demand store
  // can still be read, but missing ones cannot be asked for.
  if (requestTracker_ != nullptr && onDemandRequester() == nullptr) {
    setOnDemandRequester(std::make_unique<CloudResOnDemandRequester>(requestTracker_));
  }
}

// Looks in the on-demand list first and in the bundle's store second. `buffer` and `version` are
// written only on success, so a caller must go by the returned size and not by the buffer.
int32_t CZvCloudResBundle::loadCloudResource(const int8_t* name, uint32_t resType, uint8_t** buffer, uint64_t& version,
                                             bool& readBackup, const std::string& prefix) {
  if (name == nullptr || buffer == nullptr || resType != resType_) return 0;
  std::string themeID;
  std::string store;
  std::string bundleName;
  {
    // One snapshot of the fields a switch writes.
    qtk::AutoLock guard(lock_);
    if (status_ == kBundleStatusNotReady) return 0;
    themeID = config_.themeID;
    bundleName = config_.bundleName;
    store = dbName_;
  }
  const std::string resName(reinterpret_cast<const char*>(name));
  // A listed name is settled here: a miss is not looked up in the bundle's store, and the prefix
  // is not applied. The shared entry stays valid even if a switch clears the list meanwhile.
  if (std::shared_ptr<MapCloudResOnDemandInfo> entry = onDemand_.Find(resName)) {
    readBackup = false;
    return loadOnDemandResource(entry, name, buffer, version);
  }
  // With prefix "day" and name "icons_1" the key is made from "day_icons_1"; without a prefix the
  // name is used as it is.
  const uint64_t key = prefix.empty() ? CZvCloudGlobalUtils::resourceKeyOfName(resName, false, false)
                                      : CZvCloudGlobalUtils::resourceKeyOfName(prefix + "_" + resName, false, true);
  std::vector<uint8_t> record;
  if (!ReadBlob(CZvCloudGlobalUtils::getRuntimeCacheLoader(), themeID, store, key, record) ||
      record.size() <= kResVersionLength) {
    STYLE_LOGI(kCloudLogTag,
               "[this=%p][cloudres] no find file in SQLite = %s, fileName = %s, hashKey = %llu, bundleName = %s",
               static_cast<void*>(this), store.c_str(), resName.c_str(), static_cast<unsigned long long>(key),
               bundleName.c_str());
    return 0;
  }
  const size_t size = record.size() - kResVersionLength;
  // Outputs are assigned only after the copy has succeeded, so a failed allocation leaves them
  // untouched. The version is taken from the record's leading bytes, which the returned size
  // leaves out.
  uint8_t* copy = CopyOut(record.data() + kResVersionLength, size);
  if (copy == nullptr) return 0;
  version = ReadLe64(record.data());
  *buffer = copy;
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] check cloud SQLiteName = %s,  fileName = %s, bundleName = %s",
             static_cast<void*>(this), store.c_str(), resName.c_str(), bundleName.c_str());
  return static_cast<int32_t>(size);
}

// The entry's state picks the path: while requesting it returns 0 at once, after a failure it
// skips the store and goes straight to the requester, and otherwise it reads the store and
// requests only on a miss.
int32_t CZvCloudResBundle::loadOnDemandResource(const std::shared_ptr<MapCloudResOnDemandInfo>& entry,
                                                const int8_t* name, uint8_t** buffer, uint64_t& version) {
  if (entry == nullptr) return 0;
  // Read once into a local so that both tests below see the same value, even if a download changes
  // the state in between.
  const int32_t state = entry->state.load();
  if (state == kOnDemandStateRequesting) return 0;
  // Used for logging only; the record is found by entry->storeKey, so a null name is fine.
  const char* text = name != nullptr ? reinterpret_cast<const char*>(name) : "";
  const std::string bundleName = config().bundleName;
  if (state != kOnDemandStateFailed) {
    // The tracker's loader is preferred, and the global one stands in when there is no tracker or
    // it has none.
    fsdata::IRuntimeCacheLoader* loader = requestTracker_ != nullptr ? requestTracker_->RuntimeCacheLoader() : nullptr;
    if (loader == nullptr) loader = CZvCloudGlobalUtils::getRuntimeCacheLoader();
    std::vector<uint8_t> record;
    if (ReadBlob(loader, std::string(), kOnDemandStoreName, entry->storeKey, record) &&
        record.size() > kOnDemandVersionBytes) {
      const size_t size = record.size() - kOnDemandVersionBytes;
      // A call that only tests skips the copy, but still updates the state and the version and
      // returns the size.
      if (buffer != nullptr) {
        uint8_t* copy = CopyOut(record.data() + kOnDemandVersionBytes, size);
        if (copy == nullptr) return 0;
        *buffer = copy;
      }
      entry->state.store(kOnDemandStateReadFromStore);
      // A successful read wipes the earlier failures of this entry.
      entry->failCount.store(0);
      version = ReadLe64(record.data());
      STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] ondemand read success. cloud fileName = %s, bundleName = %s",
                 static_cast<void*>(this), text, bundleName.c_str());
      return static_cast<int32_t>(size);
    }
  }
  bool requested = false;
  // The local shared pointer keeps the requester alive through the call, even if clearOnDemandInfo
  // drops it on another thread.
  if (std::shared_ptr<CloudResOnDemandRequester> requester = onDemandRequester()) {
    requested = requester->Request(entry);
  }
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] onDemand request. bDoRequest = %d, strResKey = %s, onDemandInfo = %p",
             static_cast<void*>(this), requested ? 1 : 0, text, static_cast<void*>(entry.get()));
  // Zero also when a request has just been made: the data is not available in this call, and the
  // caller has to load again later.
  return 0;
}

bool CZvCloudResBundle::checkCloudResource(const int8_t* name) {
  if (name == nullptr) return false;
  std::string themeID;
  std::string store;
  std::string bundleName;
  {
    qtk::AutoLock guard(lock_);
    if (status_ == kBundleStatusNotReady) return false;
    themeID = config_.themeID;
    bundleName = config_.bundleName;
    store = dbName_;
  }
  std::string resName(reinterpret_cast<const char*>(name));
  // Names of kCheckNameMinChars characters or fewer are turned down before any lookup.
  if (resName.size() <= kCheckNameMinChars) return false;
  uint64_t key = 0;
  // The suffix is "_25": "icons_1" is looked up as "icons_1_25", while "icons_1_25" stays as it
  // is. The list lookup below uses the suffixed name too, whereas loadCloudResource searches for
  // the name exactly as given.
  if (EndsWith(resName, kBuiltinNameSuffix)) {
    key = CZvCloudGlobalUtils::resourceKeyOfName(resName, false, false);
  } else {
    resName += kBuiltinNameSuffix;
    key = CZvCloudGlobalUtils::resourceKeyOfName(resName, false, true);
  }
  if (std::shared_ptr<MapCloudResOnDemandInfo> entry = onDemand_.Find(resName)) {
    // The version is needed only to satisfy the signature and is dropped; the null buffer asks for
    // a test without a copy.
    uint64_t version = 0;
    return loadOnDemandResource(entry, reinterpret_cast<const int8_t*>(resName.c_str()), nullptr, version) > 0;
  }
  std::vector<uint8_t> record;
  const bool found = ReadBlob(CZvCloudGlobalUtils::getRuntimeCacheLoader(), themeID, store, key, record) &&
                     record.size() > kResVersionLength;
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] checkCloudResource [%d], resType = %d, resVer = %s, bundleName = %s",
             static_cast<void*>(this), found ? 1 : 0, static_cast<int>(resType_), resName.c_str(), bundleName.c_str());
  return found;
}

// Clears the counters only. An entry in the failed state keeps it, so its next load still goes to
// the requester without reading the store.
void CZvCloudResBundle::resetOnDemandFailTime() {
  onDemand_.ForEach([](const std::string&, MapCloudResOnDemandInfo& info) { info.failCount.store(0); });
  STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] onDemand reset fail times. bundleName = %s", static_cast<void*>(this),
             config().bundleName.c_str());
}

// Sorts by building a numeric key for each name: the kind's running number in the upper 32 bits
// and the kind itself in the lower 32. The names are then delivered in ascending key order, which
// keeps names of one kind in the order they came in.
void CZvCloudResBundle::refreshViewStyle(const ICloudResView& view, const std::vector<std::string>& names) {
  if (names.empty()) return;
  const std::string configName = view.configName();
  COrvoSrvStyleBase* styleService = view.styleService();
  struct KindCounter {
    int32_t kind;
    uint64_t next;
  };
  KindCounter configuration{kRefreshKindConfig, kRefreshBaseConfig};
  KindCounter rule{kRefreshKindRule, kRefreshBaseRule};
  KindCounter material{kRefreshKindMaterial, kRefreshBaseMaterial};
  KindCounter group{kRefreshKindGroup, kRefreshBaseGroup};
  KindCounter icons{kRefreshKindIcons, kRefreshBaseIcons};
  KindCounter style{kRefreshKindStyle, kRefreshBaseStyle};
  std::map<uint64_t, std::string> ordered;
  for (const std::string& name : names) {
    const std::string s = CZvCloudGlobalUtils::stripVersionSuffix(name);
    KindCounter* counter = nullptr;
    // The first match wins, so order matters: "style_rule" and "style_material" both contain
    // "style_" and must be tested before it. The empty check is needed because find with an empty
    // string matches every name. Names that match nothing are skipped.
    if (!configName.empty() && s.find(configName) != std::string::npos) {
      counter = &configuration;
    } else if (s.find("style_rule") != std::string::npos) {
      counter = &rule;
    } else if (s.find("style_material") != std::string::npos) {
      counter = &material;
    } else if (s.find("style_") != std::string::npos) {
      counter = &style;
    } else if (s.find("group_") != std::string::npos) {
      counter = &group;
    } else if (s.find("icons_") != std::string::npos) {
      counter = &icons;
    } else {
      continue;
    }
    // If a kind had base 100 and value 3, its first two names would get (100 << 32) + 3 and (101
    // << 32) + 3. The running number keeps the keys of one kind distinct, so a name listed twice
    // is delivered twice. Kinds stay apart as long as a counter does not reach another kind's
    // base.
    ordered.emplace((counter->next << 32) + static_cast<uint64_t>(counter->kind), s);
    ++counter->next;
  }
  const std::string bundleName = config().bundleName;
  for (const auto& entry : ordered) {
    // The lower half gives back the kind, so it need not be stored beside the name.
    const int32_t kind = static_cast<int32_t>(entry.first & 0xFFFFFFFFu);
    if (styleService != nullptr) styleService->DoCloudResourceUpdate(entry.second, kind);
    STYLE_LOGI(kCloudLogTag, "[this=%p][cloudres] refreshViewStyle name = %s, type = %d, bundleName = %s",
               static_cast<void*>(this), entry.second.c_str(), kind, bundleName.c_str());
  }
}

// `version` is left untouched when the result is false.
bool CZvCloudResBundle::getLoadedVersion(std::string& version) const {
  qtk::AutoLock guard(lock_);
  if (config_.switchCount == 0 && (config_.loaded == 0 || config_.version.empty())) return false;
  version = config_.version;
  return true;
}

std::shared_ptr<MapCloudResOnDemandInfo> CZvCloudResBundle::findOnDemandInfo(const std::string& name) const {
  return onDemand_.Find(name);
}

// The requester is moved out under lock_ but cancelled after the lock is released, so CancelAll
// does not run with lock_ held. From the move on, new loads find no requester and ask for nothing.
void CZvCloudResBundle::clearOnDemandInfo() {
  std::shared_ptr<CloudResOnDemandRequester> requester;
  {
    qtk::AutoLock guard(lock_);
    requester = std::move(onDemandRequester_);
  }
  if (requester != nullptr) requester->CancelAll();
  onDemand_.Clear();
  // Resetting the text along with the entries keeps updateOnDemandInfo from taking the emptied
  // list for one that is still current.
  onDemand_.SetListText(std::string());
  // A load task that still holds the requester keeps it until it returns.
  requester.reset();
}

}  // namespace style_cloud
