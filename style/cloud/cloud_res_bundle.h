// One cloud resource bundle of a theme: its settings, its current per-version
// store, and the unpacking of a downloaded package into a new store of the
// data engine's blob stores (data type 82, one subdirectory per theme).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_res_ondemand.h"
#include "style/cloud/cloud_res_view.h"

namespace style_cloud {

struct MapCloudResMessage;
class CloudResRequestTracker;
class ICloudResEngineProxy;
class ICloudResView;

struct CloudBundleSettings {
  std::string engineVer;   // "16.10.0" for every bundle
  std::string rootDir;     // directory of the cloud-resource data type, with a trailing "/"
  std::string bundleName;  // name of the bundle toward the cloud service
  std::string dbPrefix;    // prefix of the store names ("main_bundle_" and the like)
  std::string themeID;     // owning theme; the subdirectory of all its stores
  std::string version;     // current version; empty until one is known
  MapCloudResType resType = 0;
  uint32_t expandCount = 0;
  uint32_t switchCount = 0;
  uint32_t maxRequestTimes = 255;
  uint8_t loaded = 0;
  uint8_t debug = 0;
  uint8_t noRequest = 0;
};

class CZvCloudResBundle {
 public:
  // The tracker is the operator's and is not owned.
  CZvCloudResBundle(CloudResRequestTracker* tracker, MapCloudResType resType, const CloudBundleSettings& config,
                    uint32_t limited, uint32_t isDynamic);
  ~CZvCloudResBundle();
  CZvCloudResBundle(const CZvCloudResBundle&) = delete;
  CZvCloudResBundle& operator=(const CZvCloudResBundle&) = delete;

  // Unpacks the package of `message` (its "path" and "version") into a new
  // store; `state` becomes 4 when it is current afterwards, 3 when the
  // package could not be read or unpacked.
  bool expandBundleAndUnzip(const ICloudResView* view, const MapCloudResMessage& message,
                            const std::string& listStoreName, MapCloudResBundleDLState& state,
                            std::vector<std::string>& changedNames);
  // Unpacks zip bytes into the store dbPrefix + version + ".kpz" and lists
  // the version in the bundle list; the store is removed again when any
  // entry fails. Every entry is checked against "md5.json" first, so a
  // refused package writes nothing.
  bool writeBundleDB(const int8_t* bytes, int32_t size, const std::string& version, const std::string& listStoreName,
                     std::vector<std::string>& changedNames);
  // Stores one resource entry (version 0 names and "md5.json" are accepted
  // and not stored).
  bool writeResFileToDB(const int8_t* name, const uint8_t* bytes, int32_t length, const std::string& storeName,
                        const std::unordered_map<uint64_t, uint64_t>& oldKeys,
                        std::unordered_map<uint64_t, uint64_t>& newKeys, std::vector<std::string>& changedNames);
  void readResKeyListFromDB(std::unordered_map<uint64_t, uint64_t>& keys, const std::string& storeName);
  void writeResKeyListToDB(const std::unordered_map<uint64_t, uint64_t>& keys, const std::string& storeName);
  // Whether assets_info lets the package in: type 3 only with the process's
  // by-pack version, and nothing while that version is unknown.
  bool checkMatchByPackVersionFromBuffer(const uint8_t* bytes, int32_t length);
  void writeInfoDataToDB(const std::string& version, const std::string& listStoreName);
  void deleteResFromDB(const std::string& storeName);

  // The store name of a version: dbPrefix + version + ".kpz".
  std::string storeNameOf(const std::string& version) const;

  // ---- status, requests, switching and loading ----
  // Start-up check: the bundle list's record of the bundle names this
  // engine's version and a store that exists and matches the by-pack
  // version. True (status 2) when usable; otherwise the bundle is reset to
  // not ready (status 1) with no version. False without a by-pack version.
  bool checkStatus();
  // assets_info of the current store against the by-pack version.
  bool checkMatchByPackVersion();
  // Hands a bundle request to the host unless the bundle is requested or
  // refused already (dlState 1, 2, 5) or a limited bundle ran out of
  // requests; every other call counts. The request id when a request was
  // made, else 0.
  int32_t requireResourceImpl(int32_t reqId, uint32_t engineId, ICloudResEngineProxy* proxy, uint32_t resType,
                              MapCloudResourceRequestParam::ReqModeType reqMode, const std::string& resVer);
  // Makes `newVersion` (unpacked already, and named by the bundle list)
  // current: the stores of other versions are deleted, and the version,
  // store name and on-demand list change together. False when `resType` is
  // not the bundle's or the version cannot name a store.
  bool switchResPath(const std::string& bundleName, const std::string& newVersion, uint32_t resType);
  // Reloads the on-demand list of the current store when `version` differs
  // from the list's.
  void updateOnDemandInfo(const std::string& version);
  // Reads resource `name` (key of prefix + "_" + name when a prefix is
  // given) of the current store into a new malloc'ed buffer (the caller
  // frees it) and its version; on-demand resources come from the on-demand
  // store or are requested. The data size, 0 when nothing was read.
  int32_t loadCloudResource(const int8_t* name, uint32_t resType, uint8_t** buffer, uint64_t& version, bool& readBackup,
                            const std::string& prefix);
  // Reads an on-demand resource from the on-demand store (a null buffer
  // only tests), or asks the requester for it. The size or 0. The entry is
  // shared: a download keeps it while a switch replaces the list.
  int32_t loadOnDemandResource(const std::shared_ptr<MapCloudResOnDemandInfo>& entry, const int8_t* name,
                               uint8_t** buffer, uint64_t& version);
  // Whether the ready bundle holds resource `name` (with the "_25" suffix
  // added when missing); a missing on-demand resource is requested.
  bool checkCloudResource(const int8_t* name);
  void resetOnDemandFailTime();
  // Hands the changed names of an update to the view's style service in
  // kind order: configuration, style rule, style material, group, icons,
  // style.
  void refreshViewStyle(const ICloudResView& view, const std::vector<std::string>& names);
  // The current version: true when the bundle has switched at least once,
  // or is loaded with a version.
  bool getLoadedVersion(std::string& version) const;
  std::shared_ptr<MapCloudResOnDemandInfo> findOnDemandInfo(const std::string& name) const;
  // Cancels the requester's downloads, empties the list and drops the
  // requester.
  void clearOnDemandInfo();

  // Fields read by the theme, the status check and the load tasks; the
  // guarded ones are copied out under the bundle's lock.
  MapCloudResType resType() const { return resType_; }
  CloudBundleSettings config() const;
  void setConfig(const CloudBundleSettings& config);
  std::string dbName() const;
  void setDbName(const std::string& name);
  MapCloudResBundleDLState dlState() const;
  void setDlState(MapCloudResBundleDLState state);
  uint32_t status() const;
  void setStatus(uint32_t status);
  uint32_t limited() const { return limited_; }
  uint32_t isDynamic() const { return isDynamic_; }
  uint32_t requestCount() const;
  void setRequestCount(uint32_t count);
  uint32_t expandCount() const;
  bool noRequest() const;
  CloudResRequestTracker* requestTracker() const { return requestTracker_; }
  // The on-demand list of the bundle and its requester (made with the list).
  // The requester is shared: a load task keeps the one it uses while a
  // switch replaces it.
  MapCloudResOnDemandListInfo& onDemand() { return onDemand_; }
  std::shared_ptr<CloudResOnDemandRequester> onDemandRequester() const;
  void setOnDemandRequester(std::unique_ptr<CloudResOnDemandRequester> requester);

 private:
  bool writeRecord(const std::string& storeName, uint64_t key, const std::vector<uint8_t>& bytes);

  const MapCloudResType resType_;
  // Guards config_, dbName_, dlState_, status_, requestCount_ and
  // onDemandRequester_.
  mutable qtk::Mutex lock_;
  CloudBundleSettings config_;
  std::string dbName_;
  const uint32_t limited_;
  uint32_t requestCount_ = 0;
  MapCloudResBundleDLState dlState_ = kBundleDLStateNone;
  uint32_t status_ = kBundleStatusNotReady;
  CloudResRequestTracker* requestTracker_;  // not owned
  const uint32_t isDynamic_;
  MapCloudResOnDemandListInfo onDemand_;
  std::shared_ptr<CloudResOnDemandRequester> onDemandRequester_;
};

}  // namespace style_cloud
