// Cloud resource themes: the unit in which the engine asks for cloud
// resources. A bundle theme owns its bundles (main bundles from the
// operator's configuration table, dynamic bundles added on request), runs
// request passes over them, unpacks downloaded packages into the right
// bundle and applies the result on the view's logic thread. A path theme
// (cloud_res_path_theme.h) serves plain files instead.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "style/cloud/cloud_bundle_constants.h"
#include "style/cloud/cloud_res_bundle.h"
#include "style/cloud/cloud_res_request_tracker.h"
#include "style/cloud/cloud_res_view.h"

namespace style_cloud {

struct MapCloudResMessage;
struct MapCloudResUpdateMsg;
class CZvCloudResBundle;

// The configuration entry of a bundle: an entry of the operator's table,
// and the argument of dynamic bundle creation.
struct MapBundleConfigParams {
  MapCloudResType resType = 0;
  uint32_t limited = 0;
  std::string dbPrefix;
  std::string bundleName;  // the name toward the cloud service
  uint32_t maxRequestTimes = 255;
  uint8_t themable = 0;
  // Dynamic bundle names: 0 uses the resource type.
  uint32_t nameNumber = 0;
};

using MapBundleConfigTable = std::unordered_map<MapCloudResType, MapBundleConfigParams>;

// Theme kinds (the base's kind field): 0 a bundle theme; a path theme keeps
// its storage mode there (1 by proxy, any other value by path).
inline constexpr int32_t kThemeKindCloud = 0;
inline constexpr int32_t kThemeStorageByProxy = 1;

// Resource types above this are dynamic bundles (custom style key k uses
// k + this).
inline constexpr MapCloudResType kResTypeDynamicBase = 100;
// The main bundle of styles and icons.
inline constexpr MapCloudResType kResTypeMain = 1;

class CZvResThemeBase {
 public:
  CZvResThemeBase(const std::string& themeID, const std::string& path, int32_t kind)
      : themeID_(themeID), path_(path), kind_(kind) {}
  virtual ~CZvResThemeBase() = default;
  CZvResThemeBase(const CZvResThemeBase&) = delete;
  CZvResThemeBase& operator=(const CZvResThemeBase&) = delete;

  // Reads resource `name` of bundle type `resType` into a new malloc'ed
  // buffer (the caller frees it) and its version; the size, 0 when nothing
  // was read. `request` is the engine's resource proxy (path themes by
  // proxy only).
  virtual int32_t loadCloudResource(const int8_t* name, uint32_t resType, uint8_t** buffer, uint64_t& version,
                                    bool& readBackup, const std::string& prefix,
                                    const RequiceResProxyFunc* request) = 0;
  virtual bool checkCloudResource(const int8_t* name, uint32_t resType, const RequiceResProxyFunc* request) = 0;
  virtual int32_t getBundleStatus(uint32_t resType) = 0;
  virtual int32_t isPathTheme() = 0;
  virtual void checkBundlesStatus() = 0;

  const std::string& themeID() const { return themeID_; }
  std::string path() const;
  int32_t kind() const;
  // Replaces the path and the kind (a path theme selected again).
  void setPathAndKind(const std::string& path, int32_t kind);

 private:
  const std::string themeID_;
  mutable qtk::Mutex lock_;  // guards path_ and kind_
  std::string path_;
  int32_t kind_;
};

class CZvCloudResTheme : public CZvResThemeBase {
 public:
  // `tracker` is the operator's (not owned); the bundles are made from
  // `table` and checked at once.
  CZvCloudResTheme(const std::string& themeID, CloudResRequestTracker* tracker, const std::string& rootDir,
                   const MapBundleConfigTable& table);
  ~CZvCloudResTheme() override;

  int32_t loadCloudResource(const int8_t* name, uint32_t resType, uint8_t** buffer, uint64_t& version, bool& readBackup,
                            const std::string& prefix, const RequiceResProxyFunc* request) override;
  bool checkCloudResource(const int8_t* name, uint32_t resType, const RequiceResProxyFunc* request) override;
  int32_t getBundleStatus(uint32_t resType) override;
  int32_t isPathTheme() override { return 0; }
  // checkStatus of every bundle.
  void checkBundlesStatus() override;

  // Adds a dynamic bundle (type above 100); false for a lower type. A type
  // that has a bundle already keeps it (still true).
  bool createDyNamicBundle(const MapBundleConfigParams& entry);
  // One request pass over the main bundles, then one over the dynamic
  // ones; the id of the main bundle's (type 1) request when it was made
  // with the id the pass used, else 0. `reqId` 0: new ids.
  int32_t requireAllBundles(uint32_t engineId, ICloudResEngineProxy* proxy,
                            MapCloudResourceRequestParam::ReqModeType reqMode, const std::string& resVer, bool reset,
                            int32_t reqId);
  // Requests the bundle of `resType`; the request id or 0.
  int32_t requireBundleResource(int32_t reqId, uint32_t engineId, ICloudResEngineProxy* proxy, uint32_t resType,
                                MapCloudResourceRequestParam::ReqModeType reqMode, const std::string& resVer,
                                bool reset);
  // Unpacks the package of `message` into the bundle of `resType` (message
  // task thread).
  bool expandThemeAndUnzip(const ICloudResView* view, const MapCloudResMessage& message, uint32_t resType,
                           MapCloudResBundleDLState& state, std::vector<std::string>& names);
  // Applies a processed message on the view's logic thread: switch, view
  // refresh, main-bundle status.
  bool handleCloudResUpdate(const std::string& bundleName, const std::string& version, ICloudResView* view,
                            uint32_t resType, const MapCloudResUpdateMsg& update);
  // The bundle of `resType`, main first; null when none.
  CZvCloudResBundle* findBundle(uint32_t resType);
  // Queues the message task of a host answer on the view's task proxy.
  bool postMsgProcessTask(ICloudResView* view, const char* message, int32_t reqId, int32_t reqMode, int32_t hostFlag,
                          uint32_t resType);

  CloudResRequestTracker* requestTracker() const { return requestTracker_; }
  const std::string& rootDir() const { return rootDir_; }

 private:
  void initBundles(const MapBundleConfigTable& table);
  // "" for the default theme, else "_" + theme id.
  std::string bundleNameSuffix() const;
  CloudBundleSettings baseSettings() const;
  // One pass of requireAllBundles over `bundles` (the dynamic map is
  // passed with the mutex held).
  int32_t requirePass(std::unordered_map<uint32_t, std::unique_ptr<CZvCloudResBundle>>& bundles, bool mainPass,
                      uint32_t engineId, ICloudResEngineProxy* proxy, MapCloudResourceRequestParam::ReqModeType reqMode,
                      const std::string& resVer, bool reset, int32_t reqId);
  void addRequestRecord(uint32_t resType, int32_t reqId, MapCloudResourceRequestParam::ReqModeType reqMode);

  // Filled by the constructor; read without a lock afterwards.
  std::unordered_map<uint32_t, std::unique_ptr<CZvCloudResBundle>> mainBundles_;
  qtk::Mutex dynamicLock_;  // guards dynamicBundles_
  std::unordered_map<uint32_t, std::unique_ptr<CZvCloudResBundle>> dynamicBundles_;
  CloudResRequestTracker* requestTracker_;  // not owned
  const std::string rootDir_;
};

}  // namespace style_cloud
